// The command layer's file service: every file it touches goes through
// FileIO::getInstance(), which hands out FileHandle objects.
#pragma once

#include <cstdio>
#include <string>

class FileHandle {
public:
    virtual ~FileHandle() {}
};

// A stdio file; the destructor does not close it (FileIO::close does).
class FileHandleLibStdC : public FileHandle {
public:
    FileHandleLibStdC() : file_(nullptr) {}
    ~FileHandleLibStdC() override {}
    FILE* getFile() const { return file_; }
    void setFile(FILE* file) { file_ = file; }

private:
    FILE* file_;
};

// What became of a file the user named for the program to read (a firmware
// image, a token, key, subject or debug file).
enum class NamedFileStatus {
    Ok,
    CannotOpen,      // missing, not permitted: each command words this itself
    NotRegularFile,  // a FIFO, a device, a directory, a socket
    TooLarge,        // longer than the command takes
    ReadFailed,      // opened, but not read whole
};

// Every operation that takes a handle returns 0 (null for pointers) for a
// null handle or one this service did not make, without touching any file.
class FileIO {
public:
    // Seek origins of this service besides the system's own values.
    enum { kSeekFromStart = -2, kSeekFromEnd = -1 };
    // The longest key, token or subject file taken: a few lines of text.
    static constexpr unsigned long kMaxKeyFile = 8192;

    static FileIO* getInstance();

    // The length of a file: opened through openNamed, so that only a
    // regular file is measured. 0 with the length in size, -1 when the file
    // cannot be opened or is no regular file.
    static int getFileSize(const char* path, long* size);

    // Opens a file the user named, to be read in binary: nothing but a
    // regular file of at most maxBytes is taken, and the open never waits (a
    // FIFO under the name is refused, not waited on; a device is not
    // opened). The handle, with the file's length in size; or null with the
    // reason in status.
    static FileHandle* openNamed(const char* name, unsigned long maxBytes, NamedFileStatus* status,
                                 unsigned long* size);
    // Such a file read whole into out (replaced; at most maxBytes long). The
    // bytes pass through no other buffer, so that a caller holding a secret
    // has the only copy to wipe.
    static NamedFileStatus readNamed(const char* name, unsigned long maxBytes, std::string& out);
    // The text of the refusals no command words itself: a file that is not
    // a regular file, or longer than maxBytes; empty for the other statuses.
    static std::string namedFileRefusal(NamedFileStatus status, const std::string& name, unsigned long maxBytes);

    // A new handle, or null when the file cannot be opened.
    virtual FileHandle* open(const char* name, const char* mode) = 0;
    // Closes the file and deletes the handle.
    virtual int close(FileHandle* handle) = 0;
    virtual int read(void* buffer, int itemSize, int itemCount, FileHandle* handle) = 0;
    virtual int write(const void* buffer, int itemSize, int itemCount, FileHandle* handle) = 0;
    // origin: kSeekFromStart, kSeekFromEnd, or a system origin (SEEK_CUR).
    virtual int seek(FileHandle* handle, long offset, int origin) = 0;
    virtual long tell(FileHandle* handle) = 0;
    virtual int printf(FileHandle* handle, const char* format, ...) __attribute__((format(printf, 3, 4))) = 0;
    virtual char* gets(char* buffer, int size, FileHandle* handle) = 0;
    virtual int error(FileHandle* handle) = 0;
    virtual int scanf(FileHandle* handle, const char* format, ...) __attribute__((format(scanf, 3, 4))) = 0;
    virtual int eof(FileHandle* handle) = 0;
    virtual int remove(const char* name) = 0;
    virtual int rename(const char* oldName, const char* newName) = 0;
    virtual int flush(FileHandle* handle) = 0;

    // Files and folders the program names by itself: its default files in
    // the working directory and what it writes inside a folder it creates
    // or fills (the support bundle, snapdumps). folder is a descriptor from
    // openOwnFolder, or kWorkingFolder for a name taken as a path. The last
    // place of a name is never followed through a symbolic link, and
    // nothing but a regular file (a directory, for a folder) is taken: a
    // link, FIFO or device planted under the name neither redirects nor
    // blocks the program; it is refused (null, or -1).
    static constexpr int kWorkingFolder = -100;   // the system's AT_FDCWD

    // Opens a file for appending; a new one is made exclusively. mineOnly:
    // an existing file must also belong to this user (effective id) and
    // have no other name (hard link).
    virtual FileHandle* openOwnAppend(int folder, const char* name, bool mineOnly) = 0;
    // Opens a file the program writes whole: a new one is made exclusively,
    // an existing regular file with no other name is emptied.
    virtual FileHandle* openOwnWrite(int folder, const char* name) = 0;
    // Makes the folder when it is missing and opens it: its descriptor, or
    // -1. A name of several levels is made level by level ("mkdir -p");
    // the levels before the last are followed as named. mineOnly: an
    // existing folder must belong to this user. On -1 errno says why: the
    // system's reason, ELOOP or ENOTDIR for a link or something else than
    // a folder under the last level's name, EPERM for another user's.
    virtual int openOwnFolder(int folder, const char* name, bool mineOnly) = 0;
    virtual void closeOwnFolder(int folder) = 0;
    // Removes a file of a folder (never a folder); 0 when it is gone.
    virtual int removeOwn(int folder, const char* name) = 0;
    // The stdio file of a handle this service made, for writers that take
    // one; null for any other handle. FileIO::close still closes it.
    static std::FILE* stdioFile(FileHandle* handle);
    // Writes what is buffered, then the bytes in as few system writes as the
    // system allows (one, for a file opened to append); 0 when all went out.
    virtual int writeWhole(FileHandle* handle, const void* data, size_t length) = 0;
    virtual ~FileIO() {}
};

class FileIOLibStdC : public FileIO {
public:
    FileHandle* open(const char* name, const char* mode) override;
    int close(FileHandle* handle) override;
    int read(void* buffer, int itemSize, int itemCount, FileHandle* handle) override;
    int write(const void* buffer, int itemSize, int itemCount, FileHandle* handle) override;
    int seek(FileHandle* handle, long offset, int origin) override;
    long tell(FileHandle* handle) override;
    int printf(FileHandle* handle, const char* format, ...) override __attribute__((format(printf, 3, 4)));
    char* gets(char* buffer, int size, FileHandle* handle) override;
    int error(FileHandle* handle) override;
    int scanf(FileHandle* handle, const char* format, ...) override __attribute__((format(scanf, 3, 4)));
    int eof(FileHandle* handle) override;
    int remove(const char* name) override;
    int rename(const char* oldName, const char* newName) override;
    int flush(FileHandle* handle) override;
    FileHandle* openOwnAppend(int folder, const char* name, bool mineOnly) override;
    FileHandle* openOwnWrite(int folder, const char* name) override;
    int openOwnFolder(int folder, const char* name, bool mineOnly) override;
    void closeOwnFolder(int folder) override;
    int removeOwn(int folder, const char* name) override;
    int writeWhole(FileHandle* handle, const void* data, size_t length) override;
};
