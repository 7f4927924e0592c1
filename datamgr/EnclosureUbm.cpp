// The text command interface of an enclosure processor (vendor buffer
// 0xC4): a command written as one parameter block, its answer read back in
// chunks and kept as printable text.
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "datamgr/DriveDataManager.h"
#include "model/ReplyArray.h"
#include "output/DebugLog.h"
#include "output/os/System.h"
#include "storagelib/abi/Vt8LibTypes.h"

namespace {

constexpr uint8_t kUbmBuffer = 0xC4;
constexpr uint8_t kModeVendor = 0x01;
// The whole block is sent whatever the command's length: four lead bytes, then room for 81 bytes
// of text.
constexpr size_t kCommandBlock = 85;
constexpr size_t kCommandText = kCommandBlock - 4;
constexpr uint32_t kChunkRequest = 1024;
// The loop below reads byte 0 of the header for the last-chunk flag and the 16-bit text length at
// offset 4; the text starts at byte 6.
constexpr size_t kChunkHeader = 6;
constexpr uint8_t kLastChunk = 0x08;
// Counts empty chunks in a row; a chunk with text restores the full budget.
constexpr int kIdleBudget = 32;
constexpr int kIdlePauseSeconds = 100;
constexpr uint16_t kTimeoutSeconds = 10;
constexpr uint32_t kLargestOffset = 0xFFFFFF;

// Big-endian, and bits above 23 are dropped, so a caller must keep v at or below 0xFFFFFF.
// 0x012345 becomes 01 23 45.
void put24(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 16);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v);
}

}  // namespace

// Returns the request's status, 0 for success. A short transfer can still come with status 0, so
// the caller has to judge the data by arrived.
int DriveDataManager::readCurrentBuffer(uint16_t sesPersistentId, uint32_t offset, uint32_t length, uint8_t* out,
                                        uint32_t* arrived)
{
    uint8_t cdb[10] = {0x3C, kModeVendor, kUbmBuffer};
    put24(cdb + 3, offset);
    put24(cdb + 6, length);
    return static_cast<int>(sesRequest(sesPersistentId, cdb, sizeof cdb, out, length, VT8_DATA_FLAG_OUT_OF_LIB,
                                       kTimeoutSeconds, arrived));
}

int DriveDataManager::processUbmInfoCommand(uint16_t sesPersistentId, std::ostream& out, const char* command,
                                            size_t length)
{
    debugLog(3, "DriveDataManager::processUbmInfoCommand Entering");
    // Zero filling pads a short command to the end of the block; a command longer than 81 bytes is
    // cut without an error.
    uint8_t block[kCommandBlock] = {0, 0, 0, 1};
    std::memcpy(block + 4, command, length < kCommandText ? length : kCommandText);
    uint8_t cdb[10] = {0x3B, kModeVendor, kUbmBuffer};
    put24(cdb + 6, kCommandBlock);
    if (sesRequest(sesPersistentId, cdb, sizeof cdb, block, sizeof block, VT8_DATA_FLAG_IN_TO_LIB,
                    kTimeoutSeconds) != 0) {
        debugLog(3, "DriveDataManager::processUbmInfoCommand - the command was refused");
        return -1;
    }
    std::vector<uint8_t> chunk(kChunkRequest);
    uint32_t offset = 0;
    int idle = kIdleBudget;
    bool last = false;
    while (!last && idle != 0) {
        // The length below is read before the status is looked at, so a header left from the
        // previous chunk must not remain here.
        std::fill(chunk.begin(), chunk.end(), 0);
        uint32_t arrived = 0;
        int status = readCurrentBuffer(sesPersistentId, offset, kChunkRequest, chunk.data(), &arrived);
        size_t textLength = fw::u16(chunk.data(), 4);
        // A chunk must hold the text it announces: its header and its text
        // arrived, or it is a failed read of the buffer.
        if (status == 0 && (arrived < kChunkHeader || textLength > arrived - kChunkHeader)) {
            uint8_t cdb[10] = {0x3C, kModeVendor, kUbmBuffer};
            put24(cdb + 3, offset);
            put24(cdb + 6, kChunkRequest);
            // The header test comes first, in the condition and in the message, so that arrived -
            // kChunkHeader cannot wrap below zero.
            refuseSesAnswer(sesPersistentId, cdb, sizeof cdb,
                            arrived < kChunkHeader ? "the chunk's header did not arrive"
                                                   : "the chunk announces " + std::to_string(textLength) +
                                                         " bytes of text and " +
                                                         std::to_string(arrived - kChunkHeader) + " arrived");
            status = -1;
        }
        if (status != 0) {
            debugLog(3, "DriveDataManager::processUbmInfoCommand - ERROR ERROR status:0x%x length:%u",
                     static_cast<unsigned>(status), static_cast<unsigned>(textLength));
            out << "ERROR ERROR \n";
            return -1;
        }
        // Noted before the copy, so the last chunk's own text is still written.
        last = (chunk[0] & kLastChunk) != 0;
        for (size_t i = 0; i < textLength; ++i) {
            char c = static_cast<char>(chunk[kChunkHeader + i]);
            if (c == '\n' || (c >= 0x20 && c < 0x7F))
                out << c;
        }
        // Summed in 64 bits and checked before the step, because put24 would silently cut a larger
        // offset.
        if (uint64_t(offset) + textLength + kChunkHeader > kLargestOffset) {
            debugLog(3, "DriveDataManager::processUbmInfoCommand - the answer passes the buffer's end");
            break;
        }
        // The next read starts behind this chunk's header and text: 200 bytes of text at offset 0
        // lead to offset 206. An empty chunk still moves it by 6.
        offset += static_cast<uint32_t>(textLength + kChunkHeader);
        if (textLength > 0) {
            idle = kIdleBudget;
        } else {
            --idle;
            System::getInstance()->sleep(kIdlePauseSeconds);
        }
    }
    // Reached after the last chunk, a spent idle budget or the offset limit alike; all three
    // return 0.
    out << '\n';
    debugLog(3, "DriveDataManager::processUbmInfoCommand Exiting retCode:0");
    return 0;
}
