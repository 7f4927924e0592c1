// Library commands 0/4 and 0/5: reading and changing the debug-log settings.
#include <cstdlib>
#include <cstring>

#include "storagelib/Vt8Internal.h"

namespace {

// Writes a text block (header, then the text without terminator) into a
// caller buffer of the given length; returns the block's full size.
uint32_t writeTextBlock(uint8_t* out, uint32_t length, const char* text)
{
    // The header carries the full size even when the text is cut, so a caller with a short buffer
    // learns how much it needs: "/var/log" into 12 bytes copies 4 characters and returns 16.
    uint32_t textLength = static_cast<uint32_t>(std::strlen(text));
    VT8_API_HEADER_SINGLE h;
    std::memset(&h, 0, sizeof h);
    h.info = VT8_HEADER_FILLED_SINGLE;
    h.availableSizeInBytes = 8 + textLength;
    std::memcpy(out, &h, sizeof h);
    // The subtraction is unsigned, so a length below 8 would wrap to a huge room; getLibParameters
    // refuses such buffers before it calls.
    uint32_t room = length - 8;
    std::memcpy(out + 8, text, textLength < room ? textLength : room);
    return 8 + textLength;
}

// Finds the file name by skipping the directory and one separator: with directory "/tmp" and path
// "/tmp/a.log", n is 4 and the result starts at offset 5, "a.log". A name found this way points
// into gVT8Debug.path, so it is good only while that path stays unchanged.
const char* fileNameOfPath()
{
    const char* dir = gVT8Debug.directory;
    const char* path = gVT8Debug.path;
    if (path[0] == '\0')
        return "";
    // A root directory is itself the separator, so one character is skipped instead of two.
    if (std::strcmp(dir, "/") == 0 || std::strcmp(dir, "\\") == 0)
        return path + 1;
    size_t n = std::strlen(dir);
    if (std::strlen(path) <= n)
        return "";
    return path + n + 1;
}

}  // namespace

// Checks the first three buffers before it fills one, so a refused request leaves no data half
// written. A buffer without address or length is skipped and keeps its EMPTY result; one too short
// for its data gets the leading part.
uint32_t getLibParameters(LibCmdParam* plcp)
{
    VT8_CMD_RSP_T& rsp = plcp->cmdRsp;
    uint32_t count = plcp->numDataBufElements;
    vt8DebugLog(VT8_DBG_DETAIL, "%s: plcp->numDataBufElements 0x%x", __func__, count);
    if (count == 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Exit, plcp->cmdRsp.VTStatus=0x%x", __func__, VT8_STATUS_DATA_BUF_COUNT_INVALID);
        rsp.VTStatus = VT8_STATUS_DATA_BUF_COUNT_INVALID;
        return VT8_STATUS_DATA_BUF_COUNT_INVALID;
    }
    for (uint32_t i = 0; i < count && i < VT8_MAX_DATA_BUFS; ++i)
        vt8SetBufResult(rsp, i, 0, VT8_BUF_STATUS_EMPTY);
    rsp.dataBufStatus.numberOfElements = count;

    auto wanted = [&](uint32_t i) {
        // The index test comes first, so that entries beyond the caller's count are not looked at.
        return i < count && plcp->databuf[i].u.address != 0 && plcp->databuf[i].length != 0;
    };
    static const char* const names[3] = {"libParamSize", "genDataSize", "genDataSize"};
    // Runs from the last buffer to the first: when several are bad, the highest index decides the
    // status.
    for (int i = 2; i >= 0; --i) {
        if (!wanted(static_cast<uint32_t>(i)))
            continue;
        const VT8_DATA_BUF_T& b = plcp->databuf[i];
        if (b.flags != VT8_DATA_FLAG_OUT_OF_LIB) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: buffer[%d] data flag is invalid", __func__, i);
            rsp.VTStatus = VT8_STATUS_INVALID_DATA_BUF_FLAG;
            return VT8_STATUS_INVALID_DATA_BUF_FLAG;
        }
        if (b.length < 8) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: Insufficient length [%s:size] [%u:%lu]", __func__, names[i], b.length, 8ul);
            rsp.VTStatus = VT8_STATUS_DATA_BUF_LENGTH;
            return VT8_STATUS_DATA_BUF_LENGTH;
        }
    }
    if (wanted(0)) {
        VT8_LIB_PARAMETERS_T p;
        std::memset(&p, 0, sizeof p);
        p.header.info = VT8_HEADER_FILLED_SINGLE;
        p.header.availableSizeInBytes = sizeof p;
        p.debugLevel = gVT8Debug.debugLevel;
        p.debugLevel2Mask = gVT8Debug.level2Mask;
        p.overwrite = gVT8Debug.append ? 0 : 1;
        p.printStringSwitch = gVT8Debug.printStringSwitch;
        p.debugLogFileCount = gVT8Debug.fileCount;
        p.rotateLogSize = gVT8Debug.rotateSize;
        uint32_t len = plcp->databuf[0].length;
        // The copy stops at the caller's length, while the header and the buffer result both give
        // the full structure size.
        std::memcpy(vt8BufPtr(plcp->databuf[0]), &p, len < sizeof p ? len : sizeof p);
        vt8SetBufResult(rsp, 0, sizeof p, VT8_BUF_STATUS_FILLED);
        vt8DebugLog(VT8_DBG_DETAIL, "%s: Filled VT8 LIB PARAMETERS", __func__);
    }
    if (wanted(1)) {
        uint32_t n = writeTextBlock(vt8BufPtr(plcp->databuf[1]), plcp->databuf[1].length, gVT8Debug.directory);
        vt8SetBufResult(rsp, 1, n, VT8_BUF_STATUS_FILLED);
        vt8DebugLog(VT8_DBG_DETAIL, "%s: Filled VT8 debug directory path pLibGenericData->lengthInBytes=%u path=%s",
                    __func__, n, gVT8Debug.directory);
    }
    if (wanted(2)) {
        const char* name = fileNameOfPath();
        uint32_t n = writeTextBlock(vt8BufPtr(plcp->databuf[2]), plcp->databuf[2].length, name);
        vt8SetBufResult(rsp, 2, n, VT8_BUF_STATUS_FILLED);
        vt8DebugLog(VT8_DBG_DETAIL, "%s: Filled VT8 debug file name pLibGenericData2->lengthInBytes=%u FileName =%s",
                    __func__, n, name);
    }
    for (uint32_t i = 3; i < count && i < VT8_MAX_DATA_BUFS; ++i)
        vt8SetBufResult(rsp, i, 0, VT8_BUF_STATUS_UNTOUCHED);
    rsp.VTStatus = 0;
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Exit, rval=0x%x", __func__, 0);
    return 0;
}

// Validates the required buffers, then applies level and mask, and only on a first configuration
// also the file settings, the directory and the name. configSource records how far that went: 1
// for the parameters, 2 for the directory, 4 for the file name.
uint32_t setLibParameters(LibCmdParam* plcp)
{
    VT8_CMD_RSP_T& rsp = plcp->cmdRsp;
    auto fail = [&](uint32_t rc) {
        rsp.VTStatus = rc;
        return rc;
    };
    if (!gVT8Debug.mutexCreated) {
        uint32_t rc = initMutex(&gVT8Debug.m_mutex);
        if (rc != 0)
            return fail(rc);
        gVT8Debug.mutexCreated = 1;
        vt8DebugLog(VT8_DBG_DETAIL, "%s: [gVT8Debug.m_mutex] created", __func__);
    }
    uint32_t count = plcp->numDataBufElements;
    if (count == 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Exit, plcp->cmdRsp.VTStatus=0x%x", __func__, VT8_STATUS_INVALID_DATA_BUF);
        return fail(VT8_STATUS_INVALID_DATA_BUF);
    }
    vt8SetBufResult(rsp, 0, 0, VT8_BUF_STATUS_PENDING);
    uint32_t required;
    // 7 is 1 | 2 | 4, a finished configuration. Only level and mask are still taken then, so fewer
    // buffers will do: a count of 2 requires 2, a count of 5 requires 3.
    if (gVT8Debug.configSource == 7)
        required = count >= 3 ? 3 : count;
    else if (count < 3)
        return fail(VT8_STATUS_INVALID_DATA_BUF);
    else
        required = 3;
    rsp.dataBufStatus.numberOfElements = count;

    static const char* const names[3] = {"libParamSize", "genDataSize", "length"};
    for (int i = static_cast<int>(required) - 1; i >= 0; --i) {
        const VT8_DATA_BUF_T& b = plcp->databuf[i];
        if (b.u.address == 0 || b.length == 0)
            return fail(VT8_STATUS_INVALID_DATA_BUF);
        if (b.flags != VT8_DATA_FLAG_IN_TO_LIB) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: buffer[%d] data flag is invalid", __func__, i);
            return fail(VT8_STATUS_INVALID_DATA_BUF_FLAG);
        }
        // The length is tested first, so the header is read only when its 8 bytes are there; the
        // second test then tells the two failures apart.
        if (b.length < 8 || validateVT8APIHeaderInfo(vt8BufPtr(b)) != 0)
            return fail(b.length < 8 ? VT8_STATUS_DATA_BUF_LENGTH : VT8_STATUS_INVALID_PARAMETER);
        uint32_t avail;
        std::memcpy(&avail, vt8BufPtr(b) + 4, 4);
        if (avail == 0) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: Insufficient length [availableSizeInBytes] [%u]", __func__, avail);
            return fail(VT8_STATUS_DATA_BUF_LENGTH);
        }
        // avail counts the header too. Keeping it between 8 and the buffer length lets textOf
        // subtract 8 and copy without leaving the buffer: with a length of 20, an avail of 21 is
        // refused.
        if (avail < 8 || avail > b.length) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: Insufficient length [%s:actualSize:availSize] [%u:%lu:%u]", __func__,
                        names[i], b.length, 8ul, avail);
            return fail(VT8_STATUS_DATA_BUF_LENGTH);
        }
    }
    VT8_LIB_PARAMETERS_T p;
    std::memset(&p, 0, sizeof p);
    // A shorter structure is accepted; the fields it does not reach stay zero and are applied as
    // zero.
    std::memcpy(&p, vt8BufPtr(plcp->databuf[0]),
                plcp->databuf[0].length < sizeof p ? plcp->databuf[0].length : sizeof p);
    if (p.debugLevel > 3 || setDebugLevel(p.debugLevel) != 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Exit, plcp->cmdRsp.VTStatus=0x%x", __func__, VT8_STATUS_INVALID_PARAMETER);
        return fail(VT8_STATUS_INVALID_PARAMETER);
    }
    setDebugLevel2Mask(p.debugLevel2Mask);

    // After a first configuration the file settings are fixed. The call still succeeds, and the
    // buffers after the first are reported EMPTY because they were not used.
    if (gVT8Debug.configSource != 0) {
        vt8SetBufResult(rsp, 0, plcp->databuf[0].length, VT8_BUF_STATUS_FILLED);
        for (uint32_t i = 1; i < count && i < VT8_MAX_DATA_BUFS; ++i)
            vt8SetBufResult(rsp, i, 0, VT8_BUF_STATUS_EMPTY);
        rsp.VTStatus = 0;
        vt8DebugLog(VT8_DBG_WARN, "%s: Only debug level and mask parameter is set   Exit, rval=0x%x", __func__, 0);
        return 0;
    }
    if (p.overwrite > 1)
        return fail(VT8_STATUS_INVALID_PARAMETER);
    setDebugOverwrite(p.overwrite);
    setDebugLogFileCount(p.debugLogFileCount);
    // configSource is still 0 on this refusal, so a later call can set everything again; the
    // settings applied above are not rolled back.
    if (setRotateLogSize(p.rotateLogSize) != 0)
        return fail(VT8_STATUS_INVALID_PARAMETER);
    vt8SetBufResult(rsp, 0, plcp->databuf[0].length, VT8_BUF_STATUS_FILLED);
    gVT8Debug.printStringSwitch = p.printStringSwitch;
    gVT8Debug.configSource = 1;

    // Copies the text behind a block's header, cut to size - 1 characters and terminated here,
    // since the block need not hold a terminator. An avail of 20 gives 12 characters. Returns the
    // caller's avail, not the cut length.
    auto textOf = [&](uint32_t i, char* out, size_t size) {
        uint32_t avail;
        std::memcpy(&avail, vt8BufPtr(plcp->databuf[i]) + 4, 4);
        size_t n = avail - 8;
        if (n >= size)
            n = size - 1;
        std::memcpy(out, vt8BufPtr(plcp->databuf[i]) + 8, n);
        out[n] = '\0';
        return avail;
    };
    char text[1025];
    uint32_t avail = textOf(1, text, 257);
    if (setDebugDirectory(text, std::strlen(text)) != 0)
        gVT8Debug.debugLevel = 0;
    else
        vt8SetBufResult(rsp, 1, avail, VT8_BUF_STATUS_FILLED);
    // The bit is set even when the directory was refused, so this command will not take another
    // one later.
    gVT8Debug.configSource |= 2;
    avail = textOf(2, text, sizeof text);
    if (setDebugFileName(text, std::strlen(text)) != 0)
        gVT8Debug.debugLevel = 0;
    else
        vt8SetBufResult(rsp, 2, avail, VT8_BUF_STATUS_FILLED);
    gVT8Debug.configSource |= 4;
    for (uint32_t i = 3; i < count && i < VT8_MAX_DATA_BUFS; ++i)
        vt8SetBufResult(rsp, i, 0, VT8_BUF_STATUS_UNTOUCHED);
    // Comes after both name setters, because either may have put debugLevel to 0, and then no file
    // is removed. Otherwise a log that is not appended to starts afresh.
    if (gVT8Debug.debugLevel != 0 && gVT8Debug.append == 0)
        std::remove(gVT8Debug.path);
    // A refused directory or name does not fail the command; the caller can tell only from a
    // buffer result that was not set to FILLED.
    rsp.VTStatus = 0;
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Exit, rval=0x%x", __func__, 0);
    return 0;
}
