// The boot-device check: the library's reading of a disk's first blocks
// (the MBR, a protective entry's GPT header and the partition entries it
// claims) with the block size and the disk size the drive claims, and the
// data manager's reading of the check's answer with the entry count and the
// entry size that answer claims.
//
// Input: bytes 0-1 the block size, 2-9 the disk size in blocks, byte 10
// the first block whose read fails (0xFF: none); the rest is the disk from
// block 0 on (blocks past it read as zeros) and, on its own, the check's
// answer (a buffer of exactly that size).
#include "datamgr/BootDeviceAnswer.h"
#include "output/DebugLog.h"
#include "storagelib/Vt8Devices.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

// A disk of the input's bytes; reads past them give zeros, as a blank disk.
class InputDisk : public Vt8BlockReader {
public:
    InputDisk(const uint8_t* bytes, size_t size, uint16_t blockSize, uint64_t failingBlock)
        : bytes_(bytes), size_(size), blockSize_(blockSize), failingBlock_(failingBlock)
    {
    }
    uint32_t read(uint64_t firstBlock, uint16_t count, uint8_t* buffer) override
    {
        if (firstBlock <= failingBlock_ && failingBlock_ - firstBlock < count)
            return 0x10000001;
        const uint64_t length = uint64_t(count) * blockSize_;
        std::memset(buffer, 0, length);
        if (firstBlock < size_ / blockSize_ + 1) {
            const uint64_t from = firstBlock * blockSize_;
            if (from < size_) {
                const uint64_t n = size_ - from < length ? size_ - from : length;
                std::memcpy(buffer, bytes_ + from, n);
            }
        }
        return 0;
    }

private:
    const uint8_t* bytes_;
    size_t size_;
    uint16_t blockSize_;
    uint64_t failingBlock_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    debugLevel = 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 11 || size > (1u << 20))
        return 0;
    uint16_t blockSize;
    uint64_t sizeInBlocks;
    std::memcpy(&blockSize, data, 2);
    std::memcpy(&sizeInBlocks, data + 2, 8);
    const uint64_t failingBlock = data[10] == 0xFF ? UINT64_MAX : data[10];
    const uint8_t* disk = data + 11;
    const size_t diskSize = size - 11;

    InputDisk reader(disk, diskSize, blockSize == 0 ? 1 : blockSize, failingBlock);
    uint8_t indicator = 0xEE;
    vt8BootIndicator(reader, sizeInBlocks, blockSize, &indicator);
    if (indicator == 0xEE)
        __builtin_trap();

    // A buffer of exactly the answer's size, so that a read past it is seen.
    std::unique_ptr<uint8_t[]> answer(new uint8_t[diskSize ? diskSize : 1]);
    std::memcpy(answer.get(), disk, diskSize);
    bootcheck::stateOfAnswer(answer.get(), diskSize);
    return 0;
}
