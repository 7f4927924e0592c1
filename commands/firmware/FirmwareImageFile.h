// A firmware file read into memory (one component image, a file of
// several, or a PLDM firmware update package) and the component image
// headers found in it. It talks to no controller and prints nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "output/os/FileIO.h"

// One component found in the file.
struct FlashHeader {
    uint8_t header[256];           // a copy of the component header
    const char* header_ptr;        // the header inside file_buffer
    char name[32];                 // printable component name, empty when the kind has none
};

class FirmwareImageFile {
public:
    static constexpr unsigned kMaxHeaders = 64;
    static constexpr uint32_t kImageCheckword = 0xEB00003E;

    FirmwareImageFile() = default;
    FirmwareImageFile(const FirmwareImageFile&) = delete;
    FirmwareImageFile& operator=(const FirmwareImageFile&) = delete;

    // Reads the whole file into file_buffer and returns it; null when the
    // file cannot be opened, is no regular file, is empty or larger than a
    // controller's flash, or cannot be read whole (read_status tells which;
    // Ok for an empty file).
    char* readFile2Buffer(const char* path);
    // What a command says of the last read's refusal when the file was no
    // regular file or too large; empty for every other outcome (the command
    // words those itself).
    std::string refusal(const std::string& path) const;
    // Scans the file from byte offset for component headers (at most 64);
    // a PLDM package is scanned from its package header size on.
    int getFlashHeadersFromOffset(unsigned offset);
    // The same scan from byte 0, stepping 256 bytes past a header of an
    // unknown kind and leaving every name empty.
    int getFlashHeadersInMem();
    // The printable name of a component checkword; nothing is written for
    // a checkword without one.
    static void getComponentName(uint32_t componentCheckword, char* name);

    FlashHeader flash_headers[kMaxHeaders] = {};
    uint32_t total_flash_headers = 0;
    char* file_buffer = nullptr;
    uint32_t file_size = 0;
    NamedFileStatus read_status = NamedFileStatus::Ok;
    // The longest image file taken.
    static const unsigned long kMaxImageFile;

private:
    int scan(unsigned offset, bool named);

    std::unique_ptr<char[]> owned_;
};
