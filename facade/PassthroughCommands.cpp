// SCSI, NVMe, SMP and plain MPI 3 request pass-through. The caller owns every
// record and buffer; the facade completes the headers and orders the buffers.
#include <cstdio>
#include <cstring>
#include <string>

#include "output/DebugLog.h"
#include "output/FailedReads.h"
#include "output/ResultReporter.h"
#include "facade/FacadeCmd.h"
#include "facade/SmpResponse.h"
#include "facade/VantorumFacade.h"
#include "storagelib/abi/Answer.h"
#include "storagelib/abi/ScsiDevice.h"

namespace {
// Request and reply sizes of the MPI 3 functions the program sends.
struct MpiSizes {
    uint32_t request;
    uint32_t reply;
};
MpiSizes mpiMessageSizes(uint16_t mpiFunction)
{
    switch (mpiFunction) {
    case 0x08: return {64, 64};   // IO unit control
    case 0x01: return {32, 16};   // IOC facts
    case 0x82: return {16, 16};   // diagnostic buffer manage
    default: return {0, 0};
    }
}
constexpr uint32_t kDiagUploadRequest = 48;
constexpr uint32_t kDiagUploadReply = 32;
constexpr uint32_t kStatusReply = 16;

// Pass-through exit lines are details (level 4).
constexpr RunLog kLogPassthru = {"%s - Exiting with retCode:0x%x", 4, false, false};
constexpr RunLog kLogDriveCommand = {"%s -Exiting with retCode:0x%x", 4, false, false};

// A drive command (SCSI or NVMe): the request record, then the caller's data
// (of which *arrived, when asked, tells the bytes that arrived).
template <typename Request>
uint32_t driveCommand(VantorumFacade* f, uint32_t ctrlId, uint16_t cmd, const char* name,
                      Request* request, const _VT8_DATA_BUF_T& data, VT8_CMD_RSP_T* response = nullptr,
                      uint32_t* arrived = nullptr)
{
    debugLog(3, "%s Entering", name);
    FacadeCmd c(f, VT8_CMD_TYPE_MPI, cmd);
    if (response)
        c.response = reinterpret_cast<uint8_t*>(response);
    // The record's direction always agrees with the data descriptor.
    request->direction = static_cast<uint8_t>(data.flags & 0xFF);
    c.record(request, sizeof(*request));
    c.add(reinterpret_cast<void*>(data.u.address), data.length, data.flags);
    const uint32_t status = c.run(ctrlId, name, kLogDriveCommand);
    if (arrived)
        *arrived = c.arrived(1);
    return status;
}

// Why an answer that gives its own length (a VPD, log, diagnostic or mode
// page, the inquiry data) cannot be read: its header did not arrive, or it
// claims more than arrived within what was asked (its buffer and the
// command's allocation length). "" when it can.
std::string pageShortfall(const uint8_t* cdb, const uint8_t* data, uint32_t length, uint32_t arrived)
{
    return fw::deviceUnfitWords(fw::scsiAnswerView(cdb, fw::Answer(data, arrived), 0, length));
}

const char* smpFunctionName(uint8_t function)
{
    switch (function) {
    case SMP_REPORT_GENERAL: return " (REPORT GENERAL)";
    case SMP_REPORT_MANUFACTURER: return " (REPORT MANUFACTURER INFORMATION)";
    case SMP_DISCOVER: return " (DISCOVER)";
    case SMP_REPORT_PHY_ERROR_LOG: return " (REPORT PHY ERROR LOG)";
    case SMP_REPORT_ROUTE_TABLE_LIST: return " (REPORT EXPANDER ROUTE TABLE LIST)";
    default: return "";
    }
}

// Whether what arrived is a response frame to the function the request
// frame asked: anything else (nothing, another frame) is no answer of the
// expander's to read.
bool answersFunction(const uint8_t* frame, uint32_t frameLength, const uint8_t* response, uint32_t arrived)
{
    return frameLength >= 2 && arrived >= sizeof(SmpResponseHeader) && response[0] == SMP_FRAME_RESPONSE &&
           response[1] == frame[1];
}

// An SMP request that the driver and the IOC carried is answered by the
// expander itself, and judged here for every reader alike: a response that
// is no response to the function asked, or an accepted one that holds less
// than its function's reader reads (its RESPONSE LENGTH and the transfer
// both count), is no answer (false); a function result other than
// "accepted" is the expander's own failure of the function, which its
// reader sees in byte 2. Either is the expander's failed read, noted with
// the device-read status as an SES device's own failed answer is. The
// program asks no phy past the count its expander reports, so no function
// result reads as "not here". Bytes past what may be read are zeroed: no
// reader finds a byte the expander did not send.
bool judgeExpanderAnswer(const VT8_SMP_PASSTHRU_T& request, const uint8_t* frame, uint32_t frameLength,
                         uint8_t* response, uint32_t responseLength, uint32_t arrived)
{
    if (frameLength < 2 || responseLength < sizeof(SmpResponseHeader))
        return false;
    char reason[192] = "";
    bool answered = answersFunction(frame, frameLength, response, arrived);
    if (!answered) {
        std::snprintf(reason, sizeof reason, "the expander's answer is no response to the function (0x%02X 0x%02X)",
                      response[0], response[1]);
    } else if (response[2] != SMP_RESULT_ACCEPTED) {
        std::snprintf(reason, sizeof reason, "SMP Function Result 0x%02X", response[2]);
    } else {
        const std::string shortfall = smp::shortfall(response, arrived);
        answered = shortfall.empty();
        std::snprintf(reason, sizeof reason, "%s", shortfall.c_str());
    }
    if (answered) {
        const uint32_t held = smp::heldBytes(response, arrived);
        std::memset(response + held, 0, responseLength - held);
    }
    if (reason[0] == '\0' || !commandOnlyReads())
        return answered;
    const uint8_t function = frame[1];
    char what[128];
    std::snprintf(what, sizeof what, "SMP function 0x%02X%s of expander 0x%016llX", function,
                  smpFunctionName(function), static_cast<unsigned long long>(request.SASAddress));
    // One request, one entry: the expander, the port and the whole frame.
    uint64_t key = 0xCBF29CE484222325ull ^ request.SASAddress;
    auto mix = [&key](uint8_t byte) { key = (key ^ byte) * 0x100000001B3ull; };
    mix(request.physicalPort);
    for (uint32_t i = 0; i < frameLength; ++i)
        mix(frame[i]);
    noteFailedRead(key, kDeviceReadFailedStatus, what, reason);
    return answered;
}

}  // namespace

uint32_t VantorumFacade::issueSCSIPassthru(uint32_t ctrlId, VT8_SCSI_PASSTHRU_T* request,
                                           _VT8_DATA_BUF_T data, VT8_CMD_RSP_T* response, uint32_t* arrived)
{
    uint32_t got = 0;
    const uint32_t status = driveCommand(this, ctrlId, VT8_SCSI_PASSTHRU, "VantorumFacade::issueSCSIPassthru",
                                         request, data, response, &got);
    if (arrived)
        *arrived = status == 0 ? got : 0;
    if (status != 0 || data.flags != VT8_DATA_FLAG_OUT_OF_LIB)
        return status;
    // An answer of which nothing arrived is none; a page is read only as far
    // as it claims, its buffer holds and it arrived: one that claims more
    // than arrived is the device's failed answer, for every reader alike.
    const std::string shortfall =
        got == 0 && data.length != 0
            ? std::string("nothing of it arrived")
            : pageShortfall(request->cdb, reinterpret_cast<const uint8_t*>(data.u.address), data.length, got);
    return shortfall.empty() ? 0 : failShortDeviceAnswer(shortfall);
}

uint32_t VantorumFacade::issueNVMEPassthru(uint32_t ctrlId, VT8_NVME_PASSTHRU_T* request,
                                           _VT8_DATA_BUF_T data)
{
    uint32_t got = 0;
    const uint32_t status = driveCommand(this, ctrlId, VT8_NVME_PASSTHRU, "VantorumFacade::issueNVMEPassthru",
                                         request, data, nullptr, &got);
    if (status != 0 || data.flags != VT8_DATA_FLAG_OUT_OF_LIB || data.length == 0)
        return status;
    const fw::DeviceAnswerView answer(fw::Answer(reinterpret_cast<const uint8_t*>(data.u.address), got), data.length);
    return answer.fits() ? 0 : failShortDeviceAnswer(fw::deviceUnfitWords(answer), "NVMe");
}

uint32_t VantorumFacade::issueMPIMessagePassthru(uint32_t ctrlId, uint8_t* request, uint8_t* reply,
                                                 uint16_t mpiFunction, uint8_t direction,
                                                 uint8_t* data, uint32_t dataLength)
{
    debugLog(3, "VantorumFacade::issueMPIMessagePassthru Entering");
    FacadeCmd c(this, VT8_CMD_TYPE_MPI, VT8_MPI_MESSAGE_PASSTHRU);
    MpiSizes sizes = mpiMessageSizes(mpiFunction);
    c.to(request, sizes.request);
    c.add(reply, sizes.reply, direction);
    if (data)
        c.add(data, dataLength, direction);
    return c.run(ctrlId, "VantorumFacade::issueMPIMessagePassthru", kLogPassthru);
}

uint32_t VantorumFacade::issueMPIMessagePassthruDiagBufferUpload(uint32_t ctrlId, uint8_t* request,
                                                                 uint8_t* reply, uint8_t*,
                                                                 uint8_t* data, uint32_t dataLength,
                                                                 uint32_t* arrived)
{
    debugLog(3, "VantorumFacade::issueMPIMessagePassthruDiagBufferUpload Entering");
    FacadeCmd c(this, VT8_CMD_TYPE_MPI, VT8_MPI_MESSAGE_PASSTHRU);
    c.to(request, kDiagUploadRequest);
    c.from(reply, kDiagUploadReply);
    if (data)
        c.from(data, dataLength);
    debugLog(3, "VantorumFacade::issueMPIMessagePassthruDiagBufferUpload requestSize:%d replySize:%d "
              "mpi3StatusReplySize:%d",
           kDiagUploadRequest, kDiagUploadReply, kStatusReply);
    debugLog(3, "VantorumFacade::issueMPIMessagePassthruDiagBufferUpload dataBufElements:%d dataBufSize:%d",
           c.count(), dataLength);
    const uint32_t status = c.run(ctrlId, "VantorumFacade::issueMPIMessagePassthruDiagBufferUpload", kLogPassthru);
    if (arrived)
        *arrived = status == 0 && data ? c.arrived(2) : 0;
    return status;
}

uint32_t VantorumFacade::issueSMPPassthru(uint32_t ctrlId, VT8_SMP_PASSTHRU_T* request,
                                          uint8_t* requestFrame, uint32_t requestLength,
                                          uint8_t* responseFrame, uint32_t responseLength)
{
    debugLog(3, "VantorumFacade::issueSMPPassthru Entering");
    FacadeCmd c(this, VT8_CMD_TYPE_MPI, VT8_SMP_PASSTHRU);
    c.record(request, sizeof(*request));
    // The library takes each frame's role from its position, both marked 2.
    c.from(requestFrame, requestLength);
    c.from(responseFrame, responseLength);
    const uint32_t status = c.run(ctrlId, "VantorumFacade::issueSMPPassthru", kLogPassthru);
    if (status != 0 || !requestFrame || !responseFrame)
        return status;
    // A reader takes a zeroed buffer for "accepted": an answer it cannot
    // read fails the request.
    return judgeExpanderAnswer(*request, requestFrame, requestLength, responseFrame, responseLength, c.arrived(2))
               ? 0
               : VT8_STATUS_UNKNOWN_REPLY_TYPE;
}
