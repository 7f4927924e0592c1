/*
 * Answers questions about the host from uname, the environment and the driver's sysfs file, and
 * gives fixed answers for the rest. One static instance serves every caller and holds no state.
 * The getters that fill a buffer cut text to kTextRoom bytes, terminator included, and skip a null
 * buffer.
 */
#include "output/os/System.h"

#include <dlfcn.h>
#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const int kTextRoom = 256;
const char kDriverName[] = "kelvoran_sas";
const char kDriverVersionFile[] = "/sys/bus/pci/drivers/kelvoran_sas/version";

}  // namespace

System* System::getInstance() {
    static SystemLinux instance;
    return &instance;
}

void* SystemLinux::loadLibrary(const char*) { return nullptr; }

int SystemLinux::unloadLibrary(void*) { return 0; }

// A null handle, as loadLibrary gives, is RTLD_DEFAULT to glibc's dlsym: the search then covers
// the program's global symbols.
void* SystemLinux::getSymbol(void* handle, const std::string& name) { return dlsym(handle, name.c_str()); }

void SystemLinux::logSystemEvent(int, int, const char*, ...) {}

std::string SystemLinux::getInstallDirectory() { return "/usr/bin"; }

int SystemLinux::checkAccess(const char*) { return 0; }

std::string SystemLinux::getEnv(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    // A std::string cannot be built from null, so an unset variable looks like one set to nothing.
    return value ? std::string(value) : std::string();
}

int SystemLinux::getHostName(char* buffer) {
    struct utsname names;
    int rc = uname(&names);
    if (rc == 0 && buffer) std::snprintf(buffer, kTextRoom, "%s", names.nodename);
    return rc;
}

int SystemLinux::getOSName(char* buffer) {
    struct utsname names;
    int rc = uname(&names);
    if (rc == 0 && buffer) std::snprintf(buffer, kTextRoom, "%s%s", names.sysname, names.release);
    return rc;
}

int SystemLinux::getDriverVersion(char* buffer) {
    FILE* file = std::fopen(kDriverVersionFile, "r");
    if (file == nullptr) return -1;
    char line[50] = {0};
    // Takes at most 49 characters of the first line; an empty file gives empty text and still
    // returns 0.
    if (std::fgets(line, sizeof(line), file) == nullptr) line[0] = '\0';
    std::fclose(file);
    size_t n = std::strlen(line);
    // Only the line's end is dropped: a line without one keeps its last character.
    if (n > 0 && line[n - 1] == '\n') line[n - 1] = '\0';
    if (buffer) std::snprintf(buffer, kTextRoom, "%s", line);
    return 0;
}

int SystemLinux::getDriverName(char* buffer) {
    if (buffer) std::snprintf(buffer, kTextRoom, "%s", kDriverName);
    return 0;
}
