// The storage library's only door to the operating system for device access.
//
// Owned by the storage library; the emulator fills the same table. Keep it
// small: a new member must be added at the end and given a value by both
// tables (storagelib/platform/Platform.cpp and the emulator's).
//
// Every open/close/ioctl/read of a device node, disk or sysfs attribute, the
// /dev and sysfs directory scans, the few fixed /sys, /var/log and /run/vt8ctl
// paths and every pause go through this table. By default it calls the real system.
// A program may install a provider (the executables install the emulator's,
// which offers the emulated driver and firmware when VT8_EMULATOR names a
// state file); nothing above the seam knows which one it talks to.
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
    // "/var/log/...", "/run/vt8ctl/...") to where it really is; identity on a
    // real system.
    const char* (*fixedPath)(const char* abs, char* buf, size_t n);
    void (*sleepMs)(unsigned ms);           // the library's pauses
    void (*sleepSeconds)(unsigned seconds); // the command layer's "sleep N"
    // The kernel's message log as "dmesg -T" prints it: 0 with a buffer
    // from malloc (the caller frees it) and its length, -1 when the log
    // cannot be read. Runs no shell.
    int (*kernelLog)(char** text, size_t* length);
};

// The table in force: the one the installed provider offers, the real
// system's when there is no provider or it offers none. Chosen once, on
// first use.
const Vt8Platform& vt8Platform();

// A provider answers the table to use instead of the real system's, or null.
typedef const Vt8Platform* (*Vt8PlatformProvider)();
// Installs the provider (null removes it); the choice is made again on next use.
void vt8SetPlatformProvider(Vt8PlatformProvider provider);

// The real system's table.
const Vt8Platform& vt8RealPlatform();

// Tests only: replace the table in force (null restores the default choice).
void vt8SetPlatform(const Vt8Platform* platform);

// True when a table other than the real system's serves.
bool vt8PlatformIsEmulated();
