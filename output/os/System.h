// Host facts and a few host services for the command layer.
#pragma once

#include <string>

class System {
public:
    static System* getInstance();

    virtual void* loadLibrary(const char* name) = 0;
    virtual int unloadLibrary(void* handle) = 0;
    virtual void* getSymbol(void* handle, const std::string& name) = 0;
    virtual void logSystemEvent(int type, int id, const char* format, ...) = 0;
    // Every pause of the command layer ("sleep N") goes through here, so
    // that the emulated platform can make it instant.
    virtual void sleep(int seconds) = 0;
    virtual std::string getInstallDirectory() = 0;
    virtual int checkAccess(const char* what) = 0;
    // The variable's value, or an empty string when it is not set.
    virtual std::string getEnv(const std::string& name) = 0;
    // The buffers below hold at least 256 characters; on failure they are
    // left as they were and the result is not 0.
    virtual int getHostName(char* buffer) = 0;
    // The system name immediately followed by the release.
    virtual int getOSName(char* buffer) = 0;
    virtual int getDriverVersion(char* buffer) = 0;
    virtual int getDriverName(char* buffer) = 0;
    virtual ~System() {}

    // Where pauses go: a function taking whole seconds (the program routes
    // them through the storage library's platform seam, so that the
    // emulated platform makes them instant). Null: a real pause.
    typedef void (*Sleeper)(unsigned seconds);
    static void setSleeper(Sleeper sleeper);
    static Sleeper getSleeper();
};

class SystemLinux : public System {
public:
    void* loadLibrary(const char* name) override;
    int unloadLibrary(void* handle) override;
    void* getSymbol(void* handle, const std::string& name) override;
    void logSystemEvent(int type, int id, const char* format, ...) override;
    void sleep(int seconds) override;
    std::string getInstallDirectory() override;
    int checkAccess(const char* what) override;
    std::string getEnv(const std::string& name) override;
    int getHostName(char* buffer) override;
    int getOSName(char* buffer) override;
    int getDriverVersion(char* buffer) override;
    int getDriverName(char* buffer) override;
};
