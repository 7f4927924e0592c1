#include "output/os/FileIO.h"

#include <cstdarg>

namespace {

FILE* fileOf(FileHandle* handle) {
    FileHandleLibStdC* own = dynamic_cast<FileHandleLibStdC*>(handle);
    return own ? own->getFile() : nullptr;
}

}  // namespace

FileIO* FileIO::getInstance() {
    static FileIOLibStdC instance;
    return &instance;
}

FileHandle* FileIOLibStdC::open(const char* name, const char* mode) {
    if (name == nullptr || mode == nullptr) return nullptr;
    FILE* file = std::fopen(name, mode);
    if (file == nullptr) return nullptr;
    FileHandleLibStdC* handle = new FileHandleLibStdC();
    handle->setFile(file);
    return handle;
}

int FileIOLibStdC::close(FileHandle* handle) {
    FileHandleLibStdC* own = dynamic_cast<FileHandleLibStdC*>(handle);
    if (own == nullptr) return 0;
    int rc = own->getFile() ? std::fclose(own->getFile()) : 0;
    delete own;
    return rc;
}

int FileIOLibStdC::read(void* buffer, int itemSize, int itemCount, FileHandle* handle) {
    FILE* file = fileOf(handle);
    if (file == nullptr || buffer == nullptr || itemSize <= 0 || itemCount <= 0) return 0;
    return static_cast<int>(std::fread(buffer, static_cast<size_t>(itemSize), static_cast<size_t>(itemCount), file));
}

int FileIOLibStdC::write(const void* buffer, int itemSize, int itemCount, FileHandle* handle) {
    FILE* file = fileOf(handle);
    if (file == nullptr || buffer == nullptr || itemSize <= 0 || itemCount <= 0) return 0;
    return static_cast<int>(std::fwrite(buffer, static_cast<size_t>(itemSize), static_cast<size_t>(itemCount), file));
}

int FileIOLibStdC::seek(FileHandle* handle, long offset, int origin) {
    FILE* file = fileOf(handle);
    if (file == nullptr) return 0;
    if (origin == kSeekFromStart) {
        origin = SEEK_SET;
    } else if (origin == kSeekFromEnd) {
        origin = SEEK_END;
    }
    return std::fseek(file, offset, origin);
}

long FileIOLibStdC::tell(FileHandle* handle) {
    FILE* file = fileOf(handle);
    return file ? std::ftell(file) : 0;
}

int FileIOLibStdC::printf(FileHandle* handle, const char* format, ...) {
    FILE* file = fileOf(handle);
    if (file == nullptr || format == nullptr) return 0;
    va_list args;
    va_start(args, format);
    int rc = std::vfprintf(file, format, args);
    va_end(args);
    return rc;
}

char* FileIOLibStdC::gets(char* buffer, int size, FileHandle* handle) {
    FILE* file = fileOf(handle);
    if (file == nullptr || buffer == nullptr || size <= 0) return nullptr;
    return std::fgets(buffer, size, file);
}

int FileIOLibStdC::error(FileHandle* handle) {
    FILE* file = fileOf(handle);
    return file ? std::ferror(file) : 0;
}

int FileIOLibStdC::scanf(FileHandle* handle, const char* format, ...) {
    FILE* file = fileOf(handle);
    if (file == nullptr || format == nullptr) return 0;
    va_list args;
    va_start(args, format);
    int rc = std::vfscanf(file, format, args);
    va_end(args);
    return rc;
}

int FileIOLibStdC::eof(FileHandle* handle) {
    FILE* file = fileOf(handle);
    return file ? std::feof(file) : 0;
}

int FileIOLibStdC::remove(const char* name) { return name ? std::remove(name) : -1; }

int FileIOLibStdC::rename(const char* oldName, const char* newName) {
    return (oldName && newName) ? std::rename(oldName, newName) : -1;
}

int FileIOLibStdC::flush(FileHandle* handle) {
    FILE* file = fileOf(handle);
    return file ? std::fflush(file) : 0;
}
