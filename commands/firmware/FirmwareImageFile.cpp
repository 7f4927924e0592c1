#include "commands/firmware/FirmwareImageFile.h"

#include <cstring>

#include "output/DebugLog.h"
#include "output/os/FileIO.h"
#include "storagelib/abi/FirmwareImage.h"

namespace {

constexpr uint64_t kUnknownKindStep = 1084;
constexpr uint64_t kUnknownKindStepInMem = 256;

struct Checkword {
    char word[5];
    const char* name;
};

// The component checkwords in the order they are tried.
const Checkword kCheckwords[] = {
    {"CBB ", nullptr}, {"APP ", "APP"},   {"FMC ", "FMC"},   {"BSP ", "BSP"},  {"BIOS", "BIOS"},
    {"HIIM", "HIIM"},  {"HIIA", "HIIA"},  {"CPLD", nullptr}, {"SPD ", nullptr}, {"GAS ", nullptr},
    {"PBLP", "PBLP"},  {"OEM ", "OEM"},   {"MANF", "MANF"},
};

uint32_t wordAt(const char* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

const Checkword* findCheckword(uint32_t value)
{
    for (const Checkword& c : kCheckwords)
        if (wordAt(c.word) == value)
            return &c;
    return nullptr;
}

}  // namespace

const unsigned long FirmwareImageFile::kMaxImageFile = fwimage::kMaxFlashBytes;

char* FirmwareImageFile::readFile2Buffer(const char* path)
{
    FileIO* io = FileIO::getInstance();
    unsigned long size = 0;
    FileHandle* file = FileIO::openNamed(path, kMaxImageFile, &read_status, &size);
    if (file == nullptr) {
        debugLog(4, "ImageHandler::readFile2Buffer - cannot open the file");
        return nullptr;
    }
    if (size == 0) {
        io->close(file);
        return nullptr;
    }
    // The one copy of the image in memory: the library reads it from here.
    std::unique_ptr<char[]> buffer(new char[size]);
    if (io->read(buffer.get(), static_cast<int>(size), 1, file) != 1) {
        debugLog(4, "ImageHandler::readFile2Buffer - reading the file failed");
        read_status = NamedFileStatus::ReadFailed;
        io->close(file);
        return nullptr;
    }
    io->close(file);
    owned_ = std::move(buffer);
    file_buffer = owned_.get();
    file_size = static_cast<uint32_t>(size);
    return file_buffer;
}

std::string FirmwareImageFile::refusal(const std::string& path) const
{
    return FileIO::namedFileRefusal(read_status, path, kMaxImageFile);
}

int FirmwareImageFile::getFlashHeadersFromOffset(unsigned offset) { return scan(offset, true); }

int FirmwareImageFile::getFlashHeadersInMem() { return scan(0, false); }

void FirmwareImageFile::getComponentName(uint32_t componentCheckword, char* name)
{
    const Checkword* c = findCheckword(componentCheckword);
    if (c != nullptr && c->name != nullptr)
        std::strcpy(name, c->name);
}

int FirmwareImageFile::scan(unsigned offset, bool named)
{
    total_flash_headers = 0;
    std::memset(flash_headers, 0, sizeof flash_headers);
    if (file_buffer == nullptr)
        return 0;
    // The cursor never reads past the file: a word needs 4 bytes, a header 256.
    uint64_t cursor = offset;
    const uint64_t end = file_size;
    while (cursor + 4 <= end && total_flash_headers < kMaxHeaders) {
        const char* at = file_buffer + cursor;
        if (wordAt(at) != kImageCheckword) {
            cursor += 4;
            continue;
        }
        if (cursor + sizeof(FlashHeader::header) > end)
            break;
        FlashHeader& record = flash_headers[total_flash_headers];
        std::memcpy(record.header, at, sizeof record.header);
        const uint32_t checkword = wordAt(at + 16);
        if (findCheckword(checkword) == nullptr) {
            std::memset(&record, 0, sizeof record);
            cursor += named ? kUnknownKindStep : kUnknownKindStepInMem;
            continue;
        }
        record.header_ptr = at;
        if (named)
            getComponentName(checkword, record.name);
        ++total_flash_headers;
        cursor += wordAt(at + 24);
    }
    return static_cast<int>(total_flash_headers);
}
