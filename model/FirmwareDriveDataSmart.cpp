// SMART data, log pages and error counters: one SCSI (or NVMe) command to
// the drive per operation, the reply handed back raw. Nothing is sent to a
// drive whose device id or interface could not be read.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "output/DebugLog.h"
#include "output/ResultCatalogue.h"
#include "facade/VantorumFacade.h"
#include "model/DriveRecords.h"
#include "model/FirmwareDriveData.h"
#include "output/os/System.h"
#include "storagelib/abi/Answer.h"
#include "storagelib/abi/ScsiDevice.h"

using namespace drv;

namespace {
// The interface type codes, the same values that PdInfo shows as SAS, SATA and NVMe.
constexpr uint8_t kSas = 1, kSata = 2, kNvme = 3;
// The direction is seen from the host: kFromDevice fills the caller's buffer, kToDevice sends it,
// and kNoData goes with a null buffer and length 0.
constexpr uint32_t kFromDevice = 2, kToDevice = 1, kNoData = 0;
// The self-test of the power-on-hours read is waited for at most this many
// polls, three seconds apart (a short self-test takes about two minutes).
constexpr unsigned kMaxSelfTestPolls = 200;
constexpr uint32_t kMsgUnsupportedOption = 0x519E;
constexpr uint32_t kMsgNoSenseData = 0x519F;
constexpr uint32_t kMsgSelfTestFailed = 0x51A0;
constexpr uint32_t kMsgNoPowerOnHours = 0x51A1;
}  // namespace

// The common path for commands that differ by interface: the caller gives one command block for
// SAS and one for SATA, and the drive's type picks which is sent. A null block means that the
// interface is not served. NVMe has no block here and ends with -1, so methods that serve NVMe
// call sendScsi or the NVMe passthrough themselves.
int FirmwareDriveData::smartPassthru(bool load, const uint8_t* sasCdb, uint8_t sasLength, const uint8_t* sataCdb,
                             uint8_t* buffer, uint32_t length, uint32_t direction, VT8_CMD_RSP_T* response)
{
    // With load false the drive's information must have been read already, by the method itself or
    // by its caller, since the type and id come from it.
    if (load) {
        int rc = getKvPdInfo(false, false, false);
        if (rc != 0)
            return rc;
    }
    uint8_t interfaceType = 0;
    uint16_t pid = kNoId16;
    int rc = getInterfaceType(&interfaceType);
    if (rc == 0)
        rc = getDeviceId(&pid);
    if (rc != 0)
        return rc;
    // The getter can succeed and still give no id; nothing may be sent then, as there is no drive
    // to address.
    if (pid == kNoId16)
        return -1;
    const uint8_t* cdb = nullptr;
    uint8_t cdbLength = 0;
    if (interfaceType == kSas && sasCdb) {
        cdb = sasCdb;
        cdbLength = sasLength;
    } else if (interfaceType == kSata && sataCdb) {
        cdb = sataCdb;
        // ATA commands travel in a 16-byte pass-through block, so the SATA side needs no length
        // argument.
        cdbLength = 16;
    }
    if (!cdb)
        return -1;   // not served for this interface: nothing is sent
    return sendScsi(pid, cdb, cdbLength, buffer, length, direction, response);
}

// On success the caller owns the 512-byte page and must free it with delete[]. On failure the page
// is freed here and *counters is not written.
int FirmwareDriveData::getDrvErrCounters(uint8_t** counters)
{
    // READ LOG EXT is a 48-bit command: EXTEND set. LOG SENSE asks for the
    // buffer's 512 bytes, no more: a drive may return all it is asked for.
    const uint8_t sata[16] = {0x85, 0x09, 0x0E, 0x00, 0x00, 0x00, 0x01, 0x00, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2F, 0x00};
    const uint8_t sas[10] = {0x4D, 0x00, 0x58, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00};
    uint8_t* page = new uint8_t[512]();
    int rc = smartPassthru(true, sas, 10, sata, page, 512, kFromDevice);
    if (rc == 0)
        *counters = page;
    else
        delete[] page;
    return rc;
}

int FirmwareDriveData::resetDrvErrCounters()
{
    // The same command as the read in getDrvErrCounters except for byte 4, which is 1 here.
    const uint8_t sata[16] = {0x85, 0x09, 0x0E, 0x00, 0x01, 0x00, 0x01, 0x00, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2F, 0x00};
    const uint8_t sas[10] = {0x4C, 0x02, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    uint8_t interfaceType = 0;
    getInterfaceType(&interfaceType);
    uint8_t page[512] = {};
    if (interfaceType == kSas)
        return smartPassthru(false, sas, 10, nullptr, nullptr, 0, kNoData);
    // Anything but SAS comes here, and smartPassthru refuses what is not SATA. The ATA command
    // still transfers a sector, so it needs a buffer, whose content is dropped.
    return smartPassthru(false, nullptr, 0, sata, page, sizeof page, kFromDevice);
}

// The buffer must hold 512 bytes, whichever interface the drive has.
int FirmwareDriveData::getDriveSmartInfo(uint8_t* buffer)
{
    // SMART READ DATA moves one sector: COUNT 1 (the transfer length).
    const uint8_t sata[16] = {0x85, 0x08, 0x0E, 0x00, 0xD0, 0x00, 0x01, 0x00, 0x00, 0x00, 0x4F, 0x00, 0xC2, 0x00, 0xB0, 0x00};
    const uint8_t logSense[10] = {0x4D, 0x00, 0x6F, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00};
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    uint8_t interfaceType = 0;
    uint16_t pid = kNoId16;
    getInterfaceType(&interfaceType);
    getDeviceId(&pid);
    // smartPassthru would refuse an NVMe drive, so the log page is requested directly. Without an
    // id the call falls through and fails there.
    if (interfaceType == kNvme && pid != kNoId16)
        return sendScsi(pid, logSense, 10, buffer, 512, kFromDevice);   // same page as SAS
    return smartPassthru(false, logSense, 10, sata, buffer, 512, kFromDevice);
}

// The page is used for SAS alone; a SATA drive gets a fixed command that ignores it. The buffer
// must hold 512 bytes for SATA and 64 for SAS, where byte 4 of the command asks for 0x40, that is
// 64. The drive's information must be loaded first.
int FirmwareDriveData::getSmartDataInfo(uint8_t* buffer, uint8_t page)
{
    const uint8_t sas[6] = {0x1A, 0x00, page, 0x00, 0x40, 0x00};
    const uint8_t sata[16] = {0x85, 0x08, 0x0E, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xEC, 0x00};
    uint8_t interfaceType = 0;
    int rc = getInterfaceType(&interfaceType);
    if (rc != 0)
        return rc;
    return smartPassthru(false, sas, 6, sata, buffer, interfaceType == kSata ? 512 : 64, kFromDevice);
}

// Sends SATA drives the command that getDriveSmartInfo uses for them, but neither loads the
// drive's information nor serves another interface.
int FirmwareDriveData::getATASmartReadValues(uint8_t* buffer)
{
    const uint8_t sata[16] = {0x85, 0x08, 0x0E, 0x00, 0xD0, 0x00, 0x01, 0x00, 0x00, 0x00, 0x4F, 0x00, 0xC2, 0x00, 0xB0, 0x00};
    return smartPassthru(false, nullptr, 0, sata, buffer, 512, kFromDevice);
}

// Does not look at the interface type, so the caller must know that the drive is NVMe. The buffer
// must hold 512 bytes.
int FirmwareDriveData::getnvmeSmartStateInfo(uint8_t* buffer)
{
    uint16_t pid = kNoId16;
    int rc = getDeviceId(&pid);
    if (rc != 0)
        return rc;
    if (pid == kNoId16)
        return -1;
    VT8_NVME_PASSTHRU_T request;
    // The request is written by byte offset, so fields not set below rely on being zero.
    std::memset(&request, 0, sizeof request);
    uint8_t* raw = reinterpret_cast<uint8_t*>(&request);
    raw[0] = 0x39;
    put16(raw, 10, pid);
    put16(raw, 12, 10);
    raw[14] = 2;
    put16(raw, 16, 1);
    put16(raw, 18, 0x0400);
    put16(raw, 20, 64);
    // The NVMe command itself starts at offset 24 of the request; the offsets added to 24 are
    // those within the command, with 40 being command dword 10.
    put32(raw, 24 + 0, 0x00000002);       // Get Log Page
    put32(raw, 24 + 4, 0xFFFFFFFF);       // every namespace
    // The dword count is held less one: 0x7F is 127, so 128 dwords of 4 bytes give the 512 bytes
    // of the buffer.
    put32(raw, 24 + 40, 0x007F0002);      // SMART / health, 128 dwords
    _VT8_DATA_BUF_T data = VantorumFacade::getInstance()->makeDataBuf(buffer, 512, kFromDevice);
    return static_cast<int>(VantorumFacade::getInstance()->issueNVMEPassthru(getLibCtrlId(), &request, data));
}

// The action byte is passed on unchanged, as byte 1 for SAS and byte 8 for SATA, so the caller
// must choose a code that suits the drive's interface.
int FirmwareDriveData::startstopSmartSelftest(uint8_t action)
{
    const uint8_t sas[6] = {0x1D, action, 0x00, 0x00, 0x00, 0x00};
    const uint8_t sata[16] = {0x85, 0x06, 0x0C, 0x00, 0xD4, 0x00, 0x00, 0x00, action, 0x00, 0x4F, 0x00, 0xC2, 0x00, 0xB0, 0x00};
    return smartPassthru(false, sas, 6, sata, nullptr, 0, kNoData);
}

// SAS only, like the two methods after it. Bytes 7 and 8 ask the drive for 16 bytes, but the
// length handed down is 252, so the caller's buffer must hold that many.
int FirmwareDriveData::getSmartTemperature(uint8_t* buffer)
{
    const uint8_t sas[10] = {0x4D, 0x00, 0x4D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00};
    return smartPassthru(false, sas, 10, nullptr, buffer, 252, kFromDevice);
}

int FirmwareDriveData::getSmartAccumulatePower(uint8_t* buffer)
{
    const uint8_t sas[10] = {0x4D, 0x00, 0x55, 0x00, 0x00, 0x00, 0x00, 0x00, 0x14, 0x00};
    return smartPassthru(false, sas, 10, nullptr, buffer, 252, kFromDevice);
}

int FirmwareDriveData::getSmartStartStopCycleCounterLog(uint8_t* buffer)
{
    const uint8_t sas[10] = {0x4D, 0x00, 0x4E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x38, 0x00};
    return smartPassthru(false, sas, 10, nullptr, buffer, 252, kFromDevice);
}

// The selector reaches SATA drives only. The SAS command asks for 0x0194, that is 404 bytes, which
// fits the 512 required of the buffer for both interfaces.
int FirmwareDriveData::getSmartSelfTestLogInfo(uint8_t* buffer, uint8_t selector)
{
    const uint8_t sas[10] = {0x4D, 0x00, 0x50, 0x00, 0x00, 0x00, 0x00, 0x01, 0x94, 0x00};
    const uint8_t sata[16] = {0x85, 0x08, 0x0E, 0x00, 0xD5, 0x00, 0x01, 0x00, selector, 0x00, 0x4F, 0x00, 0xC2, 0x00, 0xB0, 0x00};
    return smartPassthru(false, sas, 10, sata, buffer, 512, kFromDevice);
}

// The page byte goes out whole, so the caller includes its upper bits: log page 0x10 is requested
// elsewhere here as 0x50. The allocation is what the drive may return and the length is the size
// of the buffer, so the allocation must not exceed the length.
int FirmwareDriveData::getSmartErrorCounterLog(uint8_t* buffer, uint8_t page, uint16_t allocation, uint16_t length)
{
    const uint8_t sas[10] = {0x4D,
                             0x00,
                             page,
                             0x00,
                             0x00,
                             0x00,
                             0x00,
                             static_cast<uint8_t>(allocation >> 8),
                             static_cast<uint8_t>(allocation),
                             0x00};
    return smartPassthru(false, sas, 10, nullptr, buffer, length, kFromDevice);
}

int FirmwareDriveData::getSmartReturnStatus(bool* exceeded)
{
    // Non-data, CK_COND: the drive's registers come back in the sense data
    // (a recovered error). LBA mid/high 4Fh/C2h: no threshold exceeded;
    // F4h/2Ch: one is.
    const uint8_t sata[16] = {0x85, 0x06, 0x20, 0x00, 0xDA, 0x00, 0x00, 0x00, 0x00, 0x00, 0x4F, 0x00, 0xC2, 0x00, 0xB0, 0x00};
    VT8_CMD_RSP_T response;
    std::memset(&response, 0, sizeof response);
    // A nonzero result does not end the method here: the check condition that carries the
    // registers can itself be reported as a failure. The sense data decides, and rc is used only
    // if that gives no answer.
    const int rc = smartPassthru(true, nullptr, 0, sata, nullptr, 0, kNoData, &response);
    const VT8_SCSI_STAT_T& scsi = response.fwStatus.extStatus.scsiStat;
    const uint8_t* sense = scsi.senseData;
    // The reported length is capped at the array's size, so the parsing below stays within the
    // bytes held.
    const size_t held = std::min<size_t>(scsi.senseDataLength, sizeof scsi.senseData);
    uint8_t mid = 0, high = 0;
    bool found = false;
    if (held >= 8 && (sense[0] & 0x7F) == 0x72) {
        // Descriptor format: the ATA Status Return descriptor (09h).
        const size_t end = std::min<size_t>(held, 8 + size_t(sense[7]));
        // Each descriptor is its length byte plus 2 long, so the step is at least 2 and the loop
        // ends. One with length 12 takes 14 bytes: at offset 8 it needs end to be 22 or more, and
        // its registers are read from bytes 17 and 19.
        for (size_t at = 8; at + 2 <= end; at += size_t(sense[at + 1]) + 2) {
            if (sense[at] == 0x09 && sense[at + 1] >= 12 && at + 14 <= end) {
                mid = sense[at + 9];
                high = sense[at + 11];
                found = true;
                break;
            }
        }
    } else if (held >= 12 && (sense[0] & 0x7F) == 0x70) {
        // Fixed format: LBA 15:8 and 23:16 in the command-specific bytes.
        mid = sense[10];
        high = sense[11];
        found = true;
    }
    // Without registers *exceeded is not set, so a command that itself succeeded must still return
    // -1 rather than 0.
    if (!found)
        return rc != 0 ? rc : -1;   // the drive's registers did not come back
    if (mid == 0x4F && high == 0xC2)
        *exceeded = false;
    else if (mid == 0xF4 && high == 0x2C)
        *exceeded = true;
    else
        return rc != 0 ? rc : -1;
    return 0;
}

// SAS and SATA take different inputs: for SAS the caller prepares 24 bytes of data, matching 0x18
// in the command, and enable is ignored; for SATA enable goes into the command and the buffer is
// ignored.
int FirmwareDriveData::setSmartState(uint8_t* buffer, uint8_t enable)
{
    const uint8_t sas[6] = {0x15, 0x10, 0x00, 0x00, 0x18, 0x00};
    const uint8_t sata[16] = {0x85, 0x06, 0x0C, 0x00, enable, 0x00, 0x01, 0x00, 0x00, 0x00, 0x4F, 0x00, 0xC2, 0x00, 0xB0, 0x00};
    uint8_t interfaceType = 0;
    int rc = getInterfaceType(&interfaceType);
    if (rc != 0)
        return rc;
    if (interfaceType == kSas)
        return smartPassthru(false, sas, 6, nullptr, buffer, 24, kToDevice);
    return smartPassthru(false, nullptr, 0, sata, nullptr, 0, kNoData);
}

int FirmwareDriveData::getSmartParamsCompliance(uint8_t* buffer)
{
    const uint8_t sas[6] = {0x12, 0x00, 0x00, 0x00, 0x24, 0x00};
    return smartPassthru(false, sas, 6, nullptr, buffer, 64, kFromDevice);
}

int FirmwareDriveData::getSmartFormFactor(uint8_t* buffer)
{
    const uint8_t sas[6] = {0x12, 0x01, 0xB1, 0x00, 0x40, 0x00};
    return smartPassthru(false, sas, 6, nullptr, buffer, 64, kFromDevice);
}

int FirmwareDriveData::getSmartTransportProtocol(uint8_t* buffer)
{
    const uint8_t sas[6] = {0x12, 0x01, 0x83, 0x00, 0xFC, 0x00};
    return smartPassthru(false, sas, 6, nullptr, buffer, 252, kFromDevice);
}

// ---- power-on hours ---------------------------------------------------------------

int FirmwareDriveData::requestSenseData(uint16_t deviceId, uint8_t* senseKey, uint8_t* asc, uint8_t* ascq,
                                std::string& message)
{
    // 20 bytes are requested, enough for the fields read below, the last of which is byte 13. On
    // failure the three outputs keep their earlier values, which getPDPowerOnHours relies on.
    const uint8_t cdb[6] = {0x03, 0x00, 0x00, 0x00, 0x14, 0x00};
    uint8_t sense[256] = {};
    int rc = sendScsi(deviceId, cdb, 6, sense, sizeof sense, kFromDevice);
    if (rc != 0) {
        message = catalogueMessage(kMsgNoSenseData);
        return rc;
    }
    *senseKey = sense[2] & 0x0F;
    *asc = sense[12];
    *ascq = sense[13];
    return 0;
}

// Reads the drive's list of supported log pages and looks for the code. A failed request also
// gives false, so the caller cannot tell it from a page that is not supported.
bool FirmwareDriveData::isDriveLogPageSupported(uint8_t pageCode)
{
    uint16_t pid = kNoId16;
    if (getDeviceId(&pid) != 0 || pid == kNoId16)
        return false;
    const uint8_t cdb[10] = {0x4D, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00};
    uint8_t page[32] = {};
    if (sendScsi(pid, cdb, 10, page, sizeof page, kFromDevice) != 0)
        return false;
    // The list's length is a big-endian number in bytes 2 and 3, after which the 4 header bytes
    // are added: length 10 puts the codes at 4 to 13. The cap keeps the loop inside the page, so
    // at most 28 codes are looked at.
    size_t end = std::min<size_t>(4 + (static_cast<size_t>(page[2]) << 8 | page[3]), sizeof page);
    for (size_t i = 4; i < end; ++i)
        if (page[i] == pageCode)
            return true;
    return false;
}

// The buffer must hold 32 bytes, which is also what the command asks for.
int FirmwareDriveData::getSASPdPOH(uint8_t* buffer)
{
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    uint16_t pid = kNoId16;
    getDeviceId(&pid);
    if (pid == kNoId16)
        return -1;
    const uint8_t cdb[10] = {0x4D, 0x00, 0x50, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00};
    return sendScsi(pid, cdb, 10, buffer, 32, kFromDevice);
}

// Runs a self-test, waits for its end and reads the hours from the self-test log page;
// ignoreSelfTest goes straight to the page. *hours is written on success only. The first two
// failures, no drive information and no id, leave the message unset.
int FirmwareDriveData::getPDPowerOnHours(uint64_t* hours, std::string& message, bool ignoreSelfTest)
{
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    uint16_t pid = kNoId16;
    getDeviceId(&pid);
    if (pid == kNoId16)
        return -1;
    if (!ignoreSelfTest) {
        const uint8_t selfTest[6] = {0x1D, 0x20, 0x00, 0x00, 0x00, 0x00};
        rc = sendScsi(pid, selfTest, 6, nullptr, 0, kNoData);
        if (rc != 0) {
            message = catalogueMessage(kMsgSelfTestFailed);
            return rc;
        }
        // Wait while the drive reports its self-test in progress (NOT READY,
        // 04/09), for a bounded time.
        uint8_t key = 0xFF, asc = 0, ascq = 0;
        unsigned polls = 0;
        while (requestSenseData(pid, &key, &asc, &ascq, message) == 0 && key == 2 && asc == 0x04 && ascq == 0x09) {
            // The 200th busy answer gives up without another pause, so the wait comes to at most
            // 199 pauses of 3 seconds, just under ten minutes.
            if (++polls >= kMaxSelfTestPolls) {
                key = 0xFF;
                break;
            }
            System::getInstance()->sleep(3);
        }
        // Only sense key 0 means that the test is over without a complaint. This message replaces
        // the one requestSenseData may have left.
        if (key != 0) {
            message = catalogueMessage(kMsgSelfTestFailed);
            return -1;
        }
    }
    // Checked before the read, so that a drive without the page gets the message for an
    // unsupported option rather than the one for missing hours.
    if (!isDriveLogPageSupported(0x10)) {
        message = catalogueMessage(kMsgUnsupportedOption);
        return -1;
    }
    uint8_t page[32] = {};
    rc = getSASPdPOH(page);
    // The first parameter's value ends at byte 11 of the page.
    if (rc == 0 && fw::pageHeld(page, sizeof page) < 12)
        rc = static_cast<int>(VantorumFacade::failShortDeviceAnswer(
            "log page 0x10 holds " + std::to_string(fw::pageHeld(page, sizeof page)) + " bytes, short of its hours"));
    if (rc != 0) {
        message = catalogueMessage(kMsgNoPowerOnHours);
        return rc;
    }
    const uint8_t* result = page + 4;
    // Bytes 10 and 11 of the page, high byte first: 0x12 and 0x34 give 0x1234, or 4660 hours. The
    // value cannot exceed 65535.
    const uint64_t value = static_cast<uint64_t>(result[6]) << 8 | result[7];
    // Zero hours are believed only if byte 8 of the page is 0x20; otherwise zero is taken as no
    // value recorded.
    if (value == 0 && result[4] != 0x20) {
        message = catalogueMessage(kMsgNoPowerOnHours);
        return -1;
    }
    *hours = value;
    return 0;
}
