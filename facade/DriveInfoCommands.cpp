// Enclosure inventory and the per-drive reads: drive information, logical
// units, operation progress.
#include <cstddef>
#include <cstring>
#include <utility>

#include "output/DebugLog.h"
#include "transport/Vt8ResponseData.h"
#include "facade/FacadeCmd.h"
#include "facade/VantorumFacade.h"

namespace {
// A firmware answer that came back while a SCSI command to the drive
// failed: some drive properties may be missing.
constexpr uint16_t kExtPartialDriveAnswer = 0x35;
// The only reason code that re-issues the command. A partial answer with another reason skips the
// retry loop and is accepted as it stands.
constexpr uint8_t kReasonScsiRetry = 8;
// Bounds the extra issues, so one pass through partialAnswerRule sends at most two commands beyond
// the one whose answer it was given.
constexpr unsigned kPartialRetries = 2;

// The two fields lie side by side in the answer: the 16-bit status takes bytes 24 and 25, the
// reason code byte 26.
inline uint16_t cmdExtStatus(const uint8_t* rsp) { return facade::u16At(rsp, 24); }
inline uint8_t reasonCode(const uint8_t* rsp) { return rsp[26]; }

// The re-issue rule on a partial drive answer. driveInfo selects the
// drive-information variant (status lines and the description reset).
uint32_t partialAnswerRule(FacadeCmd& c, uint32_t ctrlId, uint32_t status, const char* name,
                           bool driveInfo)
{
    // Both values must be read before another issue, because FacadeCmd::issue() zeroes the answer
    // area before it sends.
    uint16_t ext = cmdExtStatus(c.rsp);
    uint8_t reason = reasonCode(c.rsp);
    debugLog(3, "%s - VT returns cmdExtStatus:0x%x, reasonCode:0x%x", name, ext, reason);
    if (ext != kExtPartialDriveAnswer)
        return status;
    // The reason is refreshed from each new answer, so the loop also ends when a retry is still
    // partial but gives another reason. With reason 8 in every answer it runs for retry 0 and 1
    // and then stops; with a first reason of 5 it does not run at all.
    for (unsigned retry = 0; retry < kPartialRetries && reason == kReasonScsiRetry; ++retry) {
        uint32_t again = c.issue(ctrlId);
        uint16_t ext2 = cmdExtStatus(c.rsp);
        reason = reasonCode(c.rsp);
        if (driveInfo) {
            debugLog(3, "%s-retryCnt:%d  cmdExtStatus:0x%x, reasonCode:0x%x", name, retry, ext2, reason);
            debugLog(3, "%s- Return value of issueVantorumCmd is (%d)", name, again);
        } else {
            debugLog(3, "%s - retryCnt:%d cmdExtStatus:0x%x, reasonCode:0x%x", name, retry, ext2, reason);
        }
        if (ext2 != kExtPartialDriveAnswer) {
            // A clean answer replaces the "try again" notice of the first one;
            // a failed retry keeps it, so the missing properties stay reported.
            if (driveInfo && again == 0)
                ResponseHandler::clearReasonCodeDesc();
            break;
        }
    }
    if (driveInfo)
        debugLog(4, "%s - resetting the retCode:0x%x", name, status);
    // The answer counts as a success: its lists are read as one.
    return c.acceptAnswer();
}
}  // namespace

// Reads five lists with one command. Every holder must be non-null, since c.array() puts a fresh
// buffer into each without a check. Only s[0] of the caller's mailbox is used.
uint32_t VantorumFacade::getEnclInfo(uint32_t ctrlId, fw::HeldAnswer* enclosures, fw::HeldAnswer* slotMap,
                                     fw::HeldAnswer* partners, fw::HeldAnswer* receptacles, KV8_DCMD_MBOX mbox,
                                     fw::HeldAnswer* oemInfo)
{
    debugLog(3, "VantorumFacade::getEnclInfo Entering");
    FacadeCmd c(this, KV8_DCMD_ENCL_INFO_GET);
    c.frame.mbox.s[0] = mbox.s[0];
    debugLog(3, "VantorumFacade::getEnclInfo DCMD OpCode: 0x%X", c.opcode());
    // A partner list and a receptacle map entry are as long as the ids they
    // carry: each needs its head.
    c.array(enclosures, sizeof(KV8_ENCL_INFO));
    // The order of these calls is the order of the buffers in the command, as issue() adds the
    // slots to the list in turn. Moving one would put an answer into the wrong holder.
    c.array(slotMap, sizeof(KV8_ENCL_SLOT));
    c.array(partners, offsetof(KV8_ENCL_PARTNERS, ids));
    c.array(receptacles, offsetof(KV8_ENCL_RECEPTACLES, indexes));
    c.array(oemInfo, sizeof(KV8_ENCL_OEM_INFO));
    // Every array, the OEM one included, gets room for all the elements its
    // reader walks (availableNumberOfElements).
    uint32_t status = c.issueTwoCall(ctrlId, [&] {
        // The lines below read list headers through the holders, which works because c.array() has
        // already given each one a buffer.
        debugLog(4,
               "VantorumFacade::getEnclInfo - EnclCount:%d EnclSlotMapCount:%d "
               "EnclPartnerListCount:%d SizeOfEachEnclPartnerList:%d EnclReceptacleMapCount:%d "
               "enclOEMCount:%d",
               facade::arrayCount(enclosures->bytes()), facade::arrayCount(slotMap->bytes()),
               facade::arrayCount(partners->bytes()), facade::arrayElement(partners->bytes()),
               facade::arrayCount(receptacles->bytes()), facade::arrayPlaced(oemInfo->bytes()));
    });
    debugLog(3, "VantorumFacade::getEnclInfo Exiting with retCode:0x%x", status);
    return status;
}

// Reads the drive records into the caller's buffers and the path list into a holder. A record
// pointer may be null or point to null, and its answer is then left out; paths must be non-null.
uint32_t VantorumFacade::getDriveInfo(uint32_t ctrlId, uint8_t** staticInfo, uint8_t** ddfType,
                                      uint8_t** dynamicInfo, uint8_t** second, KV8_DCMD_MBOX mbox,
                                      fw::HeldAnswer* paths, uint8_t** staticMask, uint8_t** dynamicMask,
                                      uint8_t** inquiry)
{
    debugLog(3, "VantorumFacade::getDriveInfo Entering");
    FacadeCmd c(this, KV8_DCMD_PD_INFO);
    // Only these two mailbox fields are carried over. The rest stays zero from the constructor.
    c.frame.mbox.s[0] = mbox.s[0];
    c.frame.mbox.b[2] = mbox.b[2];
    debugLog(3, "VantorumFacade::getDriveInfo DCMD OpCode: 0x%X", c.opcode());
    // An absent record still takes a slot, so those after it keep their positions. With just
    // staticInfo and inquiry given, inquiry is still the eighth buffer. A buffer that is given
    // must hold the full size named for it.
    auto record = [&](uint8_t** p, uint32_t size) {
        if (p && *p)
            c.from(*p, size);
        else
            c.empty();
    };
    record(staticInfo, KV8_PD_STATIC_INFO_SIZE);
    record(ddfType, KV8_PD_DDF_TYPE_SIZE);
    record(dynamicInfo, KV8_PD_DYNAMIC_INFO_SIZE);
    record(second, KV8_PD_SECOND_RECORD_SIZE);
    // The path list starts with a size of its own in place of the default first size.
    c.array(paths, sizeof(KV8_PD_PATH_INFO), KV8_PD_PATH_INFO_ARRAY_SIZE);
    record(staticMask, KV8_PD_STATIC_INFO_SIZE);
    record(dynamicMask, KV8_PD_DYNAMIC_INFO_SIZE);
    record(inquiry, KV8_PD_INQUIRY_SIZE);
    uint32_t status = c.issue(ctrlId);
    // The rule must run before the status is tested, because a partial drive answer is turned into
    // an accepted one here.
    status = partialAnswerRule(c, ctrlId, status, "VantorumFacade::getDriveInfo", true);
    // Every re-read can bring a partial answer of its own, so the same rule is handed in to judge
    // each new status.
    status = c.rereadWhileOutgrown(
        ctrlId, status, [&](uint32_t s) { return partialAnswerRule(c, ctrlId, s, "VantorumFacade::getDriveInfo", true); });
    // Only the path list is released on failure. The record buffers belong to the caller and stay
    // allocated.
    if (status != 0)
        c.freeArrays();
    debugLog(3, "VantorumFacade::getDriveInfo Exiting with retCode:0x%x", status);
    return status;
}

// Two flags choose which groups of answers are read. The holders of a group that was not asked for
// are never touched, so they may be null; on failure no caller holder is changed.
uint32_t VantorumFacade::getDriveAUInfo(uint32_t ctrlId, fw::HeldAnswer* auRefs, fw::HeldAnswer* auInfo,
                                        uint8_t* scsiSizeRequest, fw::HeldAnswer* scsiData, KV8_DCMD_MBOX mbox,
                                        fw::HeldAnswer* inquiry, fw::HeldAnswer* vpd, fw::HeldAnswer* auPopulated,
                                        uint8_t getAUInfo, uint8_t getAUInquiryBuffers)
{
    const char* name = "VantorumFacade::getDriveAUInfo";
    debugLog(3, "%s Entering", name);
    FacadeCmd c(this, KV8_DCMD_PD_AU_INFO);
    c.frame.mbox.s[0] = mbox.s[0];
    debugLog(3, "%s DCMD OpCode: 0x%X", name, c.opcode());
    // The method's own answers, handed to the caller only on success. An
    // inquiry element starts with the header that says how much of it the
    // drive's answer filled.
    fw::HeldAnswer refs, infos, data, inq, vpdBuf, populated;
    // The command has seven buffers whatever the flags say: two here, four for the inquiry group
    // and one for the populated list. Empty slots keep the positions fixed.
    if (getAUInfo) {
        c.array(&refs, sizeof(KV8_PD_AU_REF));
        // The last argument fixes the element size used to grow this list, in place of the size
        // its header states.
        c.array(&infos, KV8_PD_AU_INFO_ELEMENT_SIZE, VT8_TWO_CALL_FIRST_SIZE, KV8_PD_AU_INFO_ELEMENT_SIZE);
    } else {
        c.empty();
        c.empty();
    }
    // The size request is sent as count times element size plus the 8-byte header, so 3 entries of
    // 12 bytes make 44 bytes.
    if (getAUInquiryBuffers) {
        // The size request goes to the library: its header and every entry.
        if (scsiSizeRequest)
            c.to(scsiSizeRequest, static_cast<uint32_t>(facade::arrayCount(scsiSizeRequest)) *
                                          facade::arrayElement(scsiSizeRequest) + 8u);
        else
            c.empty(VT8_DATA_FLAG_IN_TO_LIB);
        c.array(&data, sizeof(VT8_API_HEADER_SINGLE));
        c.array(&inq, sizeof(VT8_API_HEADER_SINGLE));
        c.array(&vpdBuf, sizeof(VT8_API_HEADER_SINGLE));
    } else {
        // Stands for the size request and the three inquiry arrays, so that the populated list
        // stays the seventh buffer.
        for (int i = 0; i < 4; ++i)
            c.empty();
    }
    if (getAUInfo)
        c.array(&populated, KV8_PD_AU_INFO_ELEMENT_SIZE);
    else
        c.empty();

    uint32_t status = c.issue(ctrlId);
    status = partialAnswerRule(c, ctrlId, status, name, false);
    // The first answer's headers tell how much room the lists need. They are only worth reading
    // after a success, so a failed first issue goes straight to the end.
    if (status == 0 && !c.fits()) {
        // A holder of a group that was not requested has no buffer and logs as 0.
        auto need = [](const fw::HeldAnswer& a) { return a ? facade::arrayNeed(a.bytes()) : 0u; };
        debugLog(4,
               "pdRefArraySize=%d, pdAuInfosize=%d, pdScsiBufSize=%d, pdInqBufSize=%d, "
               "pdVPDBufSize=%d, pdAuInfoPopsize=%d\n",
               need(refs),
               infos ? facade::arrayCount(infos.bytes()) * KV8_PD_AU_INFO_ELEMENT_SIZE + 8u : 0u,
               need(data), need(inq), need(vpdBuf), need(populated));
        // Growing replaces the buffers inside the local holders, so a pointer taken from one
        // before this call is stale afterwards.
        c.growArrays();
        status = c.issue(ctrlId);
        status = partialAnswerRule(c, ctrlId, status, name, false);
    }
    // Covers lists that grew between the two reads.
    status = c.rereadWhileOutgrown(ctrlId, status,
                                   [&](uint32_t s) { return partialAnswerRule(c, ctrlId, s, name, false); });
    if (status == 0) {
        // After these moves the slots of c still point at the emptied local holders, so c must not
        // be issued or grown again.
        if (getAUInfo) {
            *auRefs = std::move(refs);
            *auInfo = std::move(infos);
            *auPopulated = std::move(populated);
        }
        if (getAUInquiryBuffers) {
            *scsiData = std::move(data);
            *inquiry = std::move(inq);
            *vpd = std::move(vpdBuf);
        }
    } else {
        c.freeArrays();
    }
    debugLog(3, "%s Exiting with retCode:0x%x", name, status);
    return status;
}

// Reads the operations of one drive, chosen by the device id in the mailbox, as a single list
// sized by the two-call read.
uint32_t VantorumFacade::getDriveProgress(uint32_t ctrlId, uint16_t deviceId, fw::HeldAnswer* progress)
{
    debugLog(3, "VantorumFacade::getDriveProgress Entering");
    FacadeCmd c(this, KV8_DCMD_PD_PROGRESS_GET);
    c.frame.mbox.s[0] = deviceId;
    debugLog(3, "VantorumFacade::getDriveProgress DCMD OpCode: 0x%X", c.opcode());
    c.array(progress, sizeof(KV8_PD_PROGRESS));
    uint32_t status = c.issueTwoCall(ctrlId);
    debugLog(3, "VantorumFacade::getDriveProgress Exiting with retCode:0x%x", status);
    return status;
}
