// The storage library's only door to the operating system for device access.
//
// Owned by the storage library; the emulator fills the same table. Keep it
// small: a new member must be added at the end and given a value by both
// tables (storagelib/platform/Platform.cpp and the emulator's).
//
// Every open/close/ioctl/read of a device node, disk or sysfs attribute, the
// /dev and sysfs directory scans, the few fixed /sys and /var/log paths and
// every pause go through this table. By default it calls the real system.
// When the emulator is compiled in and VT8_EMULATOR names a state file, the
// emulated driver and firmware serve the table instead; nothing above it
// knows which one it talks to.
#pragma once

#include <sys/types.h>

#include <cstddef>

struct Vt8Platform {
    int (*open)(const char* path, int flags);
    int (*close)(int fd);
    int (*ioctl)(int fd, unsigned long request, void* arg);   // -1 with errno on failure
    ssize_t (*read)(int fd, void* buf, size_t n);
    ssize_t (*readlink)(const char* path, char* buf, size_t n);
    int (*isDirectory)(const char* path);                      // 1 directory, 0 other, -1 missing
    void* (*opendir)(const char* path);
    const char* (*readdir)(void* dir);                         // entry name, or null at the end
    int (*closedir)(void* dir);
    // Maps one of the fixed absolute paths ("/dev/...", "/sys/...",
    // "/var/log/...") to where it really is; identity on a real system.
    const char* (*fixedPath)(const char* abs, char* buf, size_t n);
    void (*sleepMs)(unsigned ms);           // the library's pauses
    void (*sleepSeconds)(unsigned seconds); // the command layer's "sleep N"
};

// The table in force: the emulator's when it is compiled in and asked for by
// VT8_EMULATOR, the real system's otherwise. Chosen once, on first use.
const Vt8Platform& vt8Platform();

// The real system's table.
const Vt8Platform& vt8RealPlatform();

// Tests only: replace the table in force (null restores the default choice).
void vt8SetPlatform(const Vt8Platform* platform);

// True when the emulator serves the table.
bool vt8PlatformIsEmulated();
