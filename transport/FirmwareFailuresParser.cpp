// Decoding of firmware outcomes: the dispatch over the kinds of status, the
// RAID-management (DCMD) statuses and the other status classes.
#include <cstring>

#include "output/DebugLog.h"
#include "output/ResultCatalogue.h"
#include "transport/TransportHooks.h"
#include "transport/ScsiSense.h"
#include "transport/SentenceFormat.h"
#include "transport/StatusTables.h"
#include "transport/Vt8ResponseData.h"
#include "storagelib/abi/Vt8LibTypes.h"

namespace {

// The reply is reached through data->packet on each call, so the helpers below read whatever
// packet the record points to at that moment. lookupDrive puts the pointer back for this reason.
const VT8_CMD_RSP_T& rspOf(const Vt8ResponseData* data) { return data->packet->cmdRsp; }

// The eight extended-status bytes of a DCMD reply (E+0 to E+7).
const uint8_t* extBytes(const Vt8ResponseData* data)
{
    // The meaning of these bytes depends on the status: each handler picks its own offsets, and
    // the same offset can hold an id for one status and a type for another.
    return reinterpret_cast<const uint8_t*>(rspOf(data).fwStatus.extStatus.dcmdStat.fwExtStatus);
}
// The offset is not checked. Callers keep offset plus width within the eight bytes: at most 7
// here, 6 for e16 and 4 for e32.
uint8_t e8(const Vt8ResponseData* data, unsigned off) { return extBytes(data)[off]; }
uint16_t e16(const Vt8ResponseData* data, unsigned off)
{
    // Copied with memcpy because the bytes need not be aligned for a wider type; the value is
    // taken in the host's byte order.
    uint16_t v;
    std::memcpy(&v, extBytes(data) + off, sizeof(v));
    return v;
}
uint32_t e32(const Vt8ResponseData* data, unsigned off)
{
    uint32_t v;
    std::memcpy(&v, extBytes(data) + off, sizeof(v));
    return v;
}
uint16_t dcmdStatus(const Vt8ResponseData* data) { return rspOf(data).fwStatus.extStatus.dcmdStat.fwStatus; }

// A DCMD status answered by one fixed sentence.
int fixedSentence(Vt8ResponseData* data, SentenceList* list, const char* sentence)
{
    // The firmware's status becomes the error code unchanged; the extended bytes are not looked at
    // for these statuses.
    data->errorCode = dcmdStatus(data);
    list->push_back(sentence);
    return 0;
}

std::string pd() { return catalogueTerm("[STR_PD_OBJ]"); }
std::string vd() { return catalogueTerm("[STR_VD_OBJ]"); }
std::string vdd() { return catalogueTerm("[STR_VD_DET_OBJ]"); }
std::string dg() { return catalogueTerm("[STR_DG_OBJ]"); }

// A persistent id of this value means that the reply names no device. Handlers test for it before
// a lookup or before printing the id.
constexpr uint16_t kNoId = 0xFFFF;

// Catalogue messages naming the operation, limit and drive-mix types, indexed
// by the type byte of the reply.
const uint32_t kOperationNames[] = {
    0x5000, 0x5001, 0x5002, 0x5003, 0x5004, 0x5005, 0x5006, 0x5007, 0x5008, 0x5009,
    0x500A, 0x500B, 0x500C, 0x500D, 0x500E, 0x500F, 0x503B, 0x503C, 0x51B2,
};
// Here type 0 is a real entry, unlike the operation type, where GetOperationDescription treats 0
// as nothing to report.
const uint32_t kLimitNames[] = {
    0x5010, 0x5011, 0x5012, 0x5013, 0x5014, 0x5015, 0x5016, 0x5017,
    0x5018, 0x5019, 0x501A, 0x501B, 0x501C, 0x503E, 0x503F,
};
// Thirteen entries, so types 0 to 12 have a name: type 0 is message 0x501E and type 12 is 0x502A.
const uint32_t kPdMixNames[] = {
    0x501E, 0x501F, 0x5020, 0x5021, 0x5022, 0x5023, 0x5024,
    0x5025, 0x5026, 0x5027, 0x5028, 0x5029, 0x502A,
};

// The table's length is deduced from the array, so adding an entry extends the accepted range by
// itself. On a type beyond the end, name is left as it was and the caller writes the number
// instead. With the 19 operation names, index 18 gives message 0x51B2 and index 19 returns false.
template <size_t N>
bool nameOf(const uint32_t (&table)[N], unsigned index, std::string& name)
{
    if (index >= N)
        return false;
    name = catalogueMessage(table[index]);
    return true;
}

// Indexed by the reason byte, so the order is fixed and a new text can only go at the end. Entries
// 8 to 11 are whole sentences, which GetScsiFailReasonCodeDesc also uses; the other non-empty ones
// are clauses that continue a sentence.
const char* const kReasonTexts[] = {
    "",
    "because learn is already in progress.",
    "because a security key activation is pending.",
    "because a drive mode page has been modified.",
    "due to the personality change.",
    "due to the set factory default operation. Please wait for some time.",
    "due to a virtual drive unmap property change.",
    "due to a virtual drive initialization operation is in progress on this drive group.",
    "Some drive properties might not be available because a SCSI command has failed. Try again.",
    "Some drive properties might not be available because a SCSI command has failed. Wait a few minutes and retry.",
    "Some drive properties might not be available because a SCSI command has failed. Check the power state and retry.",
    "Some drive properties might not be available because a SCSI command has failed. A retry is not expected to succeed. Manual intervention might be necessary.",
    "due to the profile change.",
    "due to the smart poll parameter change.",
};

// A null handler, not the status, marks the end of the table, as GetFunctionHandle's loop tests
// the handler.
struct HandlerRow {
    uint32_t status;
    FirmwareFailuresParser::Handler handler;
};

// Maps a DCMD status to its handler. A status without a row, such as 0x85, is reported by number
// in GetFunctionHandle. Each status sent to HandleStatGeneric has a sentence in
// GenericStatusTable, except 2, which is explained by its extended reason. A new row for
// HandleStatGeneric therefore normally needs a sentence there as well.
const HandlerRow DcmdStatusHandlerTable[] = {
    {1, &FirmwareFailuresParser::HandleStatOkWithInfo},
    {2, &FirmwareFailuresParser::HandleStatGeneric},
    {3, &FirmwareFailuresParser::HandleStatHwError},
    {4, &FirmwareFailuresParser::HandleStatFwError},
    {5, &FirmwareFailuresParser::HandleInsufficientMemory},
    {6, &FirmwareFailuresParser::HandleUnknownCmd},
    {7, &FirmwareFailuresParser::HandleStatInvalidId},
    {8, &FirmwareFailuresParser::HandleStatDeviceNotFound},
    {9, &FirmwareFailuresParser::HandleStatInvalidSeqNum},
    {10, &FirmwareFailuresParser::HandleStatInvalidParameter},
    {11, &FirmwareFailuresParser::HandleStatPdUnsupportedCmd},
    {12, &FirmwareFailuresParser::HandleStatLdUnsupportedCmd},
    {13, &FirmwareFailuresParser::HandleStatCtrlUnsupportedCmd},
    {14, &FirmwareFailuresParser::HandleStatFwInitNotComplete},
    {15, &FirmwareFailuresParser::HandleStatMaxLimitExceeded},
    {16, &FirmwareFailuresParser::HandleStatPdMixNotAllowed},
    {17, &FirmwareFailuresParser::HandleStatGeneric},
    {18, &FirmwareFailuresParser::HandleStatGeneric},
    {19, &FirmwareFailuresParser::HandleStatGeneric},
    {20, &FirmwareFailuresParser::HandleStatGeneric},
    {21, &FirmwareFailuresParser::HandleStatDgUnsupportedCmd},
    {0x80, &FirmwareFailuresParser::HandleStatForeignConfigIncomplete},
    {0x81, &FirmwareFailuresParser::HandleStatLockKeyAlreadyPresent},
    {0x82, &FirmwareFailuresParser::HandleStatLockKeyNotPresent},
    {0x83, &FirmwareFailuresParser::HandleStatInvalidLockKey},
    {0x84, &FirmwareFailuresParser::HandleStatInvalidSecretKey},
    {0x86, &FirmwareFailuresParser::HandleStatGeneric},
    {0x87, &FirmwareFailuresParser::HandleStatPsecExportError},
    {0x88, &FirmwareFailuresParser::HandleStatPsecImportError},
    {0x89, &FirmwareFailuresParser::HandleStatPsecInvldCertError},
    {0x8A, &FirmwareFailuresParser::HandleStatGeneric},
    {0x8B, &FirmwareFailuresParser::HandleStatGeneric},
    {0x8C, &FirmwareFailuresParser::HandleStatGeneric},
    {0x8D, &FirmwareFailuresParser::HandleStatGeneric},
    {0x8E, &FirmwareFailuresParser::HandleStatGeneric},
    {0x8F, &FirmwareFailuresParser::HandleStatGeneric},
    {0x90, &FirmwareFailuresParser::HandleStatPsecSlotSealedError},
    {0x91, &FirmwareFailuresParser::HandleStatGeneric},
    {0x92, &FirmwareFailuresParser::HandleStatGeneric},
    {0x93, &FirmwareFailuresParser::HandleStatGeneric},
    {0x94, &FirmwareFailuresParser::HandleStatGeneric},
    {0x95, &FirmwareFailuresParser::HandleStatGeneric},
    {0x96, &FirmwareFailuresParser::HandleStatGeneric},
    {0, nullptr},
};

// Fixed sentences of the generic statuses.
const CodeText GenericStatusTable[] = {
    {17, "The requested operation cannot be completed without 'force' option"},
    {18, "The requested operation cannot be completed because the operation is applicable only when no configuration is present"},
    {19, "The requested operation cannot be completed because Firmware is not responding"},
    {20, "The requested operation cannot be completed because the persistent ID is not available. Try again later."},
    {0x86, "The requested operation cannot be completed because of unsupported query type"},
    {0x8A, "The requested operation cannot be completed because of existing snapdump, clear all snapdump(s) and re-initiate the operation"},
    {0x8B, "The requested operation cannot be completed because snapdump is not present"},
    {0x8C, "The requested operation cannot be completed because ondemand snapdump is not allowed"},
    {0x8D, "The requested operation cannot be completed because there is an ongoing ondemand snapdump request. Try after some time"},
    {0x8E, "The requested operation cannot be completed because combination of lane mapping is unsupported"},
    {0x8F, "The requested operation cannot be completed because of a conflicting lane mapping request"},
    {0x91, "The DPM data is not available."},
    {0x92, "The MPI3 SCSI IO request validation has failed."},
    {0x93, "KEK HMAC rekey is not possible since there is no available slot."},
    {0x94, "The requested operation cannot be completed because Firmware is failed to authenticate the drive with the provided PSID."},
    {0x95, "Controller does not have any escrow key."},
    {0x96, "The requested operation is not possible because the current SED state of drive."},
    {0, ""},
};
}  // namespace

// ---- dispatch ---------------------------------------------------------------------

int FirmwareFailuresParser::GetErrorStrings(Vt8ResponseData* data, SentenceList* list)
{
    // The kind of extended status decides which member of the reply's status union is meaningful.
    // Error type and origin are set before the parser runs, because a parser may replace them when
    // it finds a more exact source, such as an IOC failure beneath a DCMD. An unlisted kind leaves
    // both the record and the list untouched.
    switch (rspOf(data).VTExtStat) {
    case VT8_EXT_STAT_NONE:
        return IgnoreStatusParser(data, list);
    case VT8_EXT_STAT_IOC:
        data->errorType = "IOC";
        data->origin = StatusOrigin::Ioc;
        return NoTaskStatusParser(data, list);
    case VT8_EXT_STAT_CONFIG_PAGE:
        data->errorType = "IOC";
        data->origin = StatusOrigin::Ioc;
        return ConfigPageInfoParser(data, list);
    case VT8_EXT_STAT_RAID_MGMT:
        data->errorType = "DCMD";
        data->origin = StatusOrigin::Firmware;
        return DcmdStatusParser(data, list);
    case VT8_EXT_STAT_SCSI:
        data->errorType = "SCSI";
        data->origin = StatusOrigin::Device;
        return ScsiStatusParser(data, list);
    case VT8_EXT_STAT_NVME:
        data->errorType = "NVMe";
        data->origin = StatusOrigin::Device;
        return NvmeStatusParser(data, list);
    case VT8_EXT_STAT_PEL:
        // The event log is the controller firmware's own service.
        data->errorType = "PEL";
        data->origin = StatusOrigin::Firmware;
        return PelStatusParser(data, list);
    case VT8_EXT_STAT_CI_DOWNLOAD:
        data->errorType = "DOWNLOAD";
        data->origin = StatusOrigin::Device;
        return DownloadCIStatusParser(data, list);
    default:
        return 0;
    }
}

int FirmwareFailuresParser::DcmdStatusParser(Vt8ResponseData* data, SentenceList* list)
{
    // A failure at the IOC comes first: when the IOC did not complete the request, its own status
    // explains the failure and the DCMD status is not consulted. The origin changes to match.
    if (rspOf(data).fwStatus.IOCStatus != 0) {
        data->origin = StatusOrigin::Ioc;
        return NoTaskStatusParser(data, list);
    }
    // This has to come before the test for status 0, since a reply can report success and still
    // lack its data.
    if (ResponseHandler::answeredWithoutData(data->packet))
        return HandleAnswerWithoutData(data, list);
    if (dcmdStatus(data) == 0)
        return 0;
    // GetFunctionHandle leaves this null for an unlisted status and has then already added the
    // sentence, so nothing more is done here.
    Handler handler = nullptr;
    GetFunctionHandle(data, list, &handler);
    if (handler)
        (this->*handler)(data, list);
    return 0;
}

int FirmwareFailuresParser::GetFunctionHandle(Vt8ResponseData* data, SentenceList* list, Handler* handler)
{
    uint16_t status = dcmdStatus(data);
    // The first matching row wins, so a second row for the same status would never be reached.
    for (const HandlerRow* row = DcmdStatusHandlerTable; row->handler; ++row) {
        if (row->status == status) {
            *handler = row->handler;
            return 0;
        }
    }
    // Fallback for statuses without a row: 0x85 gives "Failed with dcmd status 133 ".
    list->push_back(formatSentence("Failed with dcmd status %d ", status));
    data->errorCode = status;
    *handler = nullptr;
    return 0;
}

// Looks up the reason the caller has put in dcmd_stat_ext_error. On a match it adds the text and
// replaces both error code and origin, so callers store the plain DCMD status first and let this
// override it. A reason of 0 or an unknown one changes nothing, which lets unsupportedOn fall back
// to its general sentence when the list is still empty.
int FirmwareFailuresParser::HandleStatRaidStatusExt(Vt8ResponseData* data, SentenceList* list)
{
    const CodeText* row = findCodeText(RaidStatusExtTable, data->dcmd_stat_ext_error);
    if (row && row->code != 0) {
        list->push_back(row->text);
        data->errorCode = static_cast<int32_t>(row->code);
        data->origin = StatusOrigin::FirmwareExtended;
    }
    return 0;
}

Controller* FirmwareFailuresParser::getController(uint32_t ctrlId) { return controllerForLibraryId(ctrlId); }

// Turns a drive's persistent id into enclosure and slot by asking the controller, and returns
// false when the controller or the drive is not found. It empties the list and resets the origin
// in either case, so handlers call it before they add sentences or look up the extended reason.
// The error code and type are not restored here; callers set them afterwards.
bool FirmwareFailuresParser::lookupDrive(Vt8ResponseData* data, SentenceList* list, uint16_t persistentId,
                                         uint16_t* enclosureId, uint16_t* slot)
{
    // Kept aside because the lookup works through the same record; the caller goes on reading the
    // original reply's bytes after this returns.
    LibCmdParam* packet = data->packet;
    bool found = false;
    Controller* controller = getController(packet->ctrlId);
    if (controller)
        found = locateDrive(controller, persistentId, enclosureId, slot) == 0;
    // The lookup's own library commands refilled the shared record.
    list->clear();
    data->message.clear();
    data->origin = StatusOrigin::Firmware;
    data->packet = packet;
    return found;
}

// ---- DCMD handlers ------------------------------------------------------------------

int FirmwareFailuresParser::HandleStatGeneric(Vt8ResponseData* data, SentenceList* list)
{
    // Shared by the statuses with a fixed sentence and by those explained only by their reason.
    // The fixed sentence wins; without one, the 16-bit reason at offset 0 is used.
    // HandleStatOkWithInfo also comes through here, since status 1 has no fixed sentence.
    uint16_t status = dcmdStatus(data);
    data->errorCode = status;
    const CodeText* row = findCodeText(GenericStatusTable, status);
    if (row) {
        list->push_back(row->text);
        return 0;
    }
    uint16_t reason = e16(data, 0);
    if (reason == 54) {
        std::string sentence = "An individual logical unit or namespace command has failed";
        std::string indexes;
        // Bit n of this mask stands for index n, so 0x0005 selects 0 and 2. A zero mask leaves the
        // sentence without an index part.
        uint16_t bitmap = e16(data, 2);
        for (int bit = 0; bit < 16; ++bit) {
            if (bitmap & (1u << bit))
                indexes += formatSentence(", %d", bit);
        }
        if (!indexes.empty())
            sentence += " for index " + indexes;
        list->push_back(sentence);
        return 0;
    }
    // HandleStatRaidStatusExt takes the reason from the record and not as an argument, so it must
    // be stored first.
    data->dcmd_stat_ext_error = reason;
    return HandleStatRaidStatusExt(data, list);
}

int FirmwareFailuresParser::HandleStatOkWithInfo(Vt8ResponseData* data, SentenceList* list)
{
    HandleStatGeneric(data, list);
    // Replaces the status 1 that HandleStatGeneric stored. The command itself succeeded, so the
    // error code carries the extended reason instead, and is 0 when there is none.
    data->errorCode = static_cast<int32_t>(data->dcmd_stat_ext_error);
    // Reason 53 puts its explanation in reasonCodeDesc, apart from the sentences; the other
    // reasons add theirs to the list.
    if (data->dcmd_stat_ext_error == 53)
        GetScsiFailReasonCodeDesc(data);
    else
        GetReasonCodeDescription(data, list);
    return 0;
}

// A command the firmware carried out (status 0 or 1) whose records did not
// arrive: a failed read, never a record of zeros. Its status is the
// firmware's own (255 when that says nothing failed); whatever else the
// answer says (a notice included) is no longer true of a read that failed.
int FirmwareFailuresParser::HandleAnswerWithoutData(Vt8ResponseData* data, SentenceList* list)
{
    const uint16_t status = dcmdStatus(data);
    data->errorCode = status != 0 ? status : 255;
    data->origin = StatusOrigin::Firmware;
    list->push_back("The firmware's answer did not carry the data asked for.");
    return 0;
}

int FirmwareFailuresParser::GetReasonCodeDescription(Vt8ResponseData* data, SentenceList* list)
{
    // Byte 2 selects the text: 12 gives "due to the profile change.", while 0 adds nothing at all.
    // From 14 on, past the end of the table, an empty sentence is added.
    uint8_t reason = e8(data, 2);
    if (reason == 0)
        return 0;
    if (reason < sizeof(kReasonTexts) / sizeof(kReasonTexts[0]))
        list->push_back(kReasonTexts[reason]);
    else
        list->push_back("");
    return 0;
}

int FirmwareFailuresParser::GetScsiFailReasonCodeDesc(Vt8ResponseData* data)
{
    // Only 0 and 8 to 11 concern failed SCSI commands; another value leaves reasonCodeDesc as it
    // was. The result goes to the record, so the sentence list is not touched.
    uint8_t reason = e8(data, 2);
    if (reason == 0)
        data->reasonCodeDesc = "Some drive properties might not be available because a SCSI command has failed.";
    else if (reason >= 8 && reason <= 11)
        data->reasonCodeDesc = kReasonTexts[reason];
    return 0;
}

int FirmwareFailuresParser::HandleStatHwError(Vt8ResponseData* data, SentenceList* list)
{
    uint16_t id = e16(data, 2);
    uint16_t enclosure = 0, slot = 0;
    // The lookup runs before the extended reason is read into the record, because it empties the
    // list and resets the origin. An id of 0xFFFF skips it, so no library command is sent for a
    // missing drive.
    bool found = id != kNoId && lookupDrive(data, list, id, &enclosure, &slot);
    data->errorCode = dcmdStatus(data);
    data->dcmd_stat_ext_error = e16(data, 0);
    HandleStatRaidStatusExt(data, list);
    std::string sentence;
    // The reason's text and the drive's position are joined into one list entry. For a drive found
    // in enclosure 252, slot 3, the second part reads "Enclosure Persistent Id:252, Slot
    // Number:3"; if the lookup failed, the persistent id is shown instead.
    if (!list->empty())
        sentence = list->front();
    list->clear();
    if (id != kNoId)
        sentence += found ? formatSentence("Enclosure Persistent Id:%d, Slot Number:%d", enclosure, slot)
                          : formatSentence("%s Persistent Id:%d", pd().c_str(), id);
    list->push_back(sentence);
    // Set again because the lookup's own commands may have refilled the record since the dispatch
    // set it.
    data->errorType = "DCMD";
    return 0;
}

int FirmwareFailuresParser::HandleStatFwError(Vt8ResponseData* data, SentenceList* list)
{
    data->errorCode = dcmdStatus(data);
    // The error fills bytes 0 to 3 and the sub error bytes 4 to 7. Both are printed as signed
    // numbers, so 0xFFFFFFFF appears as -1.
    list->push_back(formatSentence("The requested operation cannot be completed because of a firmware error %d and sub error code %d",
                                   static_cast<int32_t>(e32(data, 0)), static_cast<int32_t>(e32(data, 4))));
    return 0;
}

int FirmwareFailuresParser::HandleInsufficientMemory(Vt8ResponseData* data, SentenceList* list)
{
    return fixedSentence(data, list, "Insufficient memory to process the operation. Try again later.");
}

int FirmwareFailuresParser::HandleUnknownCmd(Vt8ResponseData* data, SentenceList* list)
{
    data->errorCode = dcmdStatus(data);
    // For this status the first four extended bytes repeat the opcode that was refused.
    list->push_back(formatSentence("The command is unknown and not supported at this time. Dcmd opcode 0x%x", e32(data, 0)));
    return 0;
}

int FirmwareFailuresParser::HandleStatInvalidId(Vt8ResponseData* data, SentenceList* list)
{
    data->errorCode = dcmdStatus(data);
    list->push_back(formatSentence("The requested operation cannot be completed because the ID is invalid %d", e16(data, 0)));
    return 0;
}

int FirmwareFailuresParser::HandleStatDeviceNotFound(Vt8ResponseData* data, SentenceList* list)
{
    return fixedSentence(data, list, "The requested operation cannot be completed because the device is not found.");
}

int FirmwareFailuresParser::HandleStatFwInitNotComplete(Vt8ResponseData* data, SentenceList* list)
{
    return fixedSentence(data, list, "The requested command is not supported because firmware initialization is not complete.");
}

int FirmwareFailuresParser::HandleStatForeignConfigIncomplete(Vt8ResponseData* data, SentenceList* list)
{
    return fixedSentence(data, list, "The foreign configuration cannot be imported because the configuration is not complete.");
}

int FirmwareFailuresParser::HandleStatLockKeyAlreadyPresent(Vt8ResponseData* data, SentenceList* list)
{
    return fixedSentence(data, list, "The requested operation cannot be completed because the controller already has the Security key.");
}

int FirmwareFailuresParser::HandleStatLockKeyNotPresent(Vt8ResponseData* data, SentenceList* list)
{
    return fixedSentence(data, list, "The requested operation cannot be completed because the Security key is not present.");
}

int FirmwareFailuresParser::HandleStatPsecExportError(Vt8ResponseData* data, SentenceList* list)
{
    return fixedSentence(data, list, "The requested operation cannot be performed because another export operation is in progress.");
}

int FirmwareFailuresParser::HandleStatPsecImportError(Vt8ResponseData* data, SentenceList* list)
{
    return fixedSentence(data, list, "The requested operation cannot be performed because another import is in progress or another import was initiated without the export.");
}

int FirmwareFailuresParser::HandleStatPsecInvldCertError(Vt8ResponseData* data, SentenceList* list)
{
    return fixedSentence(data, list, "The requested operation cannot be performed because the controller firmware validation has failed due to an invalid certificate.");
}

int FirmwareFailuresParser::HandleStatPsecSlotSealedError(Vt8ResponseData* data, SentenceList* list)
{
    return fixedSentence(data, list, "The requested operation cannot be performed because contents of the specified slot cannot be altered.");
}

int FirmwareFailuresParser::HandleStatInvalidSeqNum(Vt8ResponseData* data, SentenceList* list)
{
    // Only the low four bits of byte 4 hold the type, so 0x12 counts as type 2, a drive. Type,
    // sequence number and id are read into locals before the switch, and type 2 alone needs a
    // lookup.
    uint8_t type = e8(data, 4) & 0x0F;
    uint16_t seq = e16(data, 0);
    uint16_t id = e16(data, 2);
    switch (type) {
    case 0:
        list->push_back(formatSentence("Check the configuration and retry the operation. Invalid Controller sequence number:%d", seq));
        break;
    case 1:
        list->push_back(formatSentence("Check the configuration and retry the operation. %s Persistent Id:%d, sequence number:%d",
                                       vd().c_str(), id, seq));
        break;
    case 2: {
        uint16_t enclosure = 0, slot = 0;
        // The position is preferred to the persistent id when it can be found. Its sentence is
        // added only after the lookup, which empties the list.
        if (id != kNoId && lookupDrive(data, list, id, &enclosure, &slot))
            list->push_back(formatSentence("Check the configuration and retry the operation. Enclosure Persistent Id:%d, Slot Number:%d, Sequence Number:%d",
                                           enclosure, slot, seq));
        else
            list->push_back(formatSentence("Check the configuration and retry the operation. %s Persistent Id:%d, sequence number:%d",
                                           pd().c_str(), id, seq));
        break;
    }
    case 3:
        list->push_back(formatSentence("Check the configuration and retry the operation. Array Index:%d, sequence number:%d", id, seq));
        break;
    default:
        list->push_back("");
        break;
    }
    // Set after the switch and not before, because the lookup for type 2 may change the record.
    data->errorCode = dcmdStatus(data);
    data->errorType = "DCMD";
    return 0;
}

int FirmwareFailuresParser::HandleStatPdUnsupportedCmd(Vt8ResponseData* data, SentenceList* list)
{
    // The drive's id stands at offset 4 for this status, not at offset 2 as for a hardware error.
    uint16_t id = e16(data, 4);
    uint16_t enclosure = 0, slot = 0;
    bool found = id != kNoId && lookupDrive(data, list, id, &enclosure, &slot);
    data->errorCode = dcmdStatus(data);
    uint16_t reason = e16(data, 0);
    data->dcmd_stat_ext_error = reason;
    HandleStatRaidStatusExt(data, list);
    // The general sentence appears at most once: here when there is no reason, or below when there
    // is a reason but no drive to name. With reason 0 and drive 5 not found, the list gets the
    // general sentence and then the line with Persistent Id 5.
    if (reason == 0)
        list->push_back(formatSentence("The requested command is not supported for the %s. ", pd().c_str()));
    if (id != kNoId)
        list->push_back(found ? formatSentence("Enclosure Persistent Id:%d, Slot Number:%d", enclosure, slot)
                              : formatSentence("%s Persistent Id:%d", pd().c_str(), id));
    else if (reason != 0)
        list->push_back(formatSentence("The requested command is not supported for the %s ", pd().c_str()));
    GetOperationDescription(data, list);
    data->errorType = "DCMD";
    return 0;
}

int FirmwareFailuresParser::HandleStatLdUnsupportedCmd(Vt8ResponseData* data, SentenceList* list)
{
    // This reply can name a virtual drive at offset 2, a physical drive at offset 4 and an
    // operation at offset 6. The physical drive is preferred, then the virtual drive, and the
    // general sentence is left for when neither is given.
    uint16_t ld = e16(data, 2);
    uint16_t id = e16(data, 4);
    uint8_t op = e8(data, 6);
    uint16_t enclosure = 0, slot = 0;
    bool found = id != kNoId && lookupDrive(data, list, id, &enclosure, &slot);
    data->errorCode = dcmdStatus(data);
    uint16_t reason = e16(data, 0);
    data->dcmd_stat_ext_error = reason;
    HandleStatRaidStatusExt(data, list);
    if (reason == 0)
        list->push_back(formatSentence("The requested command is not supported for the %s. ", vdd().c_str()));
    if (id != kNoId)
        list->push_back(found ? formatSentence("Enclosure Persistent Id:%d Slot Number:%d%s", enclosure, slot, op ? ", " : ".")
                              : formatSentence("%s Persistent Id:%d ", pd().c_str(), id));
    else if (ld != kNoId)
        list->push_back(formatSentence("%s Persistent Id:%d ", vd().c_str(), ld));
    else if (reason != 0)
        list->push_back(formatSentence("The requested command is not supported for the %s.", vdd().c_str()));
    GetOperationDescription(data, list);
    data->errorType = "DCMD";
    return 0;
}

int FirmwareFailuresParser::HandleStatCtrlUnsupportedCmd(Vt8ResponseData* data, SentenceList* list)
{
    // Must run first, since it stores the extended reason that is tested next. Its return value
    // says nothing about whether a reason was found.
    unsupportedOn(data, list, "The requested command is not supported on the controller.");
    // For reason 67 byte 7 holds a function id, which is added after the other sentences.
    if (data->dcmd_stat_ext_error == 67)
        list->push_back(formatSentence(", Function Id:%d,", e8(data, 7)));
    return 0;
}

int FirmwareFailuresParser::HandleStatDgUnsupportedCmd(Vt8ResponseData* data, SentenceList* list)
{
    return unsupportedOn(data, list,
                         formatSentence("The requested command is not supported on the %s.", dg().c_str()));
}

int FirmwareFailuresParser::unsupportedOn(Vt8ResponseData* data, SentenceList* list, const std::string& sentence)
{
    // The plain status goes in first, so that an extended reason known to the table can replace
    // it.
    data->errorCode = dcmdStatus(data);
    data->dcmd_stat_ext_error = e16(data, 0);
    HandleStatRaidStatusExt(data, list);
    // The general sentence is only a fallback: an extended reason with a text of its own says
    // more.
    if (list->empty())
        list->push_back(sentence);
    if (e8(data, 6) != 0)
        GetOperationDescription(data, list);
    return 0;
}

int FirmwareFailuresParser::HandleStatMaxLimitExceeded(Vt8ResponseData* data, SentenceList* list)
{
    // The reason is stored for the caller but not turned into a sentence; the limit values in the
    // same reply make up the message.
    data->dcmd_stat_ext_error = e16(data, 0);
    data->errorCode = dcmdStatus(data);
    return GetLimitTypeDescription(data, list);
}

int FirmwareFailuresParser::HandleStatPdMixNotAllowed(Vt8ResponseData* data, SentenceList* list)
{
    uint16_t first = e16(data, 0);
    uint16_t second = e16(data, 2);
    data->errorCode = dcmdStatus(data);
    data->dcmd_stat_ext_error = first;
    const std::string term = pd();
    const std::string mixing = formatSentence("Mixing of the %s type is not supported. Add the same type of %s(s) to perform the operation.",
                                              term.c_str(), term.c_str());
    if (first != 0)
        HandleStatRaidStatusExt(data, list);
    else
        list->push_back(mixing);
    // Each id is printed only if it is not 0xFFFF, so the sentence names both drives, one of them
    // or neither. The kind of mix is added last, from its own byte.
    if (first != kNoId && second != kNoId)
        list->push_back(formatSentence("First %s Persistent Id : %d, Second %s Persistent Id : %d.", term.c_str(), first,
                                       term.c_str(), second));
    else if (first != kNoId)
        list->push_back(formatSentence("First %s Persistent Id : %d.", term.c_str(), first));
    else if (second != kNoId)
        list->push_back(formatSentence("Second %s Persistent Id : %d.", term.c_str(), second));
    else
        list->push_back(mixing);
    return GetPdMixTypeDescription(data, list);
}

int FirmwareFailuresParser::HandleStatInvalidLockKey(Vt8ResponseData* data, SentenceList* list)
{
    // Wrong security key and wrong passphrase differ only in the sentence used when the reply
    // gives no extended reason.
    return keyRefused(data, list, "The requested operation cannot be completed because the Security key is incorrect.");
}

int FirmwareFailuresParser::HandleStatInvalidSecretKey(Vt8ResponseData* data, SentenceList* list)
{
    return keyRefused(data, list, "The requested operation cannot be completed because the passphrase is incorrect.");
}

int FirmwareFailuresParser::keyRefused(Vt8ResponseData* data, SentenceList* list, const char* sentence)
{
    data->errorCode = dcmdStatus(data);
    data->dcmd_stat_ext_error = e16(data, 0);
    // The try counters are reported only together with an extended reason: bytes 2 and 3 holding 5
    // and 2 give "MaxTryCount:5, TryCount:2". If the reason is not in the table, the counters are
    // the only sentence added.
    if (data->dcmd_stat_ext_error != 0) {
        HandleStatRaidStatusExt(data, list);
        list->push_back(formatSentence("MaxTryCount:%d, TryCount:%d", e8(data, 2), e8(data, 3)));
    } else {
        list->push_back(sentence);
    }
    return 0;
}

int FirmwareFailuresParser::GetOperationDescription(Vt8ResponseData* data, SentenceList* list)
{
    // Adds nothing for 0, so handlers may call this without knowing whether an operation was
    // named. Type 16 takes its name from message 0x503B; from 19 on, past the end of the names,
    // the number itself is printed.
    uint8_t op = e8(data, 6);
    if (op == 0)
        return 0;
    std::string name;
    if (!nameOf(kOperationNames, op, name))
        name = formatSentence(" %d ", op);
    list->push_back(formatSentence(" Operation type %s", name.c_str()));
    return 0;
}

int FirmwareFailuresParser::GetLimitTypeDescription(Vt8ResponseData* data, SentenceList* list)
{
    // The limit type is in byte 6, after the maximum at offset 2 and the attempted value at offset
    // 4. Type 13 is named by message 0x503E, while 15 is past the table and prints as "Limit type
    // 15 ".
    uint8_t type = e8(data, 6);
    std::string name;
    if (!nameOf(kLimitNames, type, name))
        name = formatSentence("Limit type %d ", type);
    list->push_back(formatSentence("The requested command cannot be completed because the maximum limit is exceeded.MaxValue %d, TryValue %d, MaxLimitType %s",
                                   e16(data, 2), e16(data, 4), name.c_str()));
    return 0;
}

int FirmwareFailuresParser::GetPdMixTypeDescription(Vt8ResponseData* data, SentenceList* list)
{
    // The mix type is in byte 4, after the two 16-bit ids. Type 13 is the first without a name and
    // gives "Operation performed is type 13 ".
    uint8_t type = e8(data, 4);
    std::string name;
    if (!nameOf(kPdMixNames, type, name))
        name = formatSentence("Operation performed is type %d ", type);
    list->push_back(name);
    return 0;
}

// ---- other status classes ----------------------------------------------------------

int FirmwareFailuresParser::IgnoreStatusParser(Vt8ResponseData* data, SentenceList* list)
{
    list->push_back("Ignore extented status");
    // Error code 0 marks this as no failure, although a sentence is added.
    data->errorCode = 0;
    return 0;
}

int FirmwareFailuresParser::HandleIOCStatus(Vt8ResponseData* data, SentenceList* list)
{
    // The top bit only says that log information came along, which HandleIOCInfo tests; it is
    // masked off so that 0x8004 is looked up as status 4.
    uint16_t status = rspOf(data).fwStatus.IOCStatus & 0x7FFF;
    const CodeText* row = findCodeText(IocStatusTable, status);
    if (row) {
        list->push_back(row->text);
        data->errorCode = static_cast<int32_t>(row->code);
    } else {
        list->push_back(formatSentence("The error returned is %d ", status));
        data->errorCode = status;
    }
    return 0;
}

int FirmwareFailuresParser::HandleIOCInfo(Vt8ResponseData* data, SentenceList* list)
{
    const VT8_FW_STATUS_T& fw = rspOf(data).fwStatus;
    // Without the top bit the log information field is not valid, so nothing is added.
    if (!(fw.IOCStatus & 0x8000))
        return 0;
    // The top four bits give the kind of log information, and the table covers kind 3, keyed by
    // the other 28 bits. 0x31120303 is thus looked up as 0x1120303. Another kind, or a code
    // without a row, is shown in hexadecimal in full.
    if ((fw.IOCLogInfo >> 28) == 3) {
        const CodeText* row = findCodeText(IocLogInfoTable, fw.IOCLogInfo & 0x0FFFFFFF);
        if (row) {
            list->push_back(formatSentence(". %s", row->text));
            return 0;
        }
    }
    list->push_back(formatSentence(" IOCLogInfo:0x%x", fw.IOCLogInfo));
    return 0;
}

int FirmwareFailuresParser::NoTaskStatusParser(Vt8ResponseData* data, SentenceList* list)
{
    // A pass-through command that the library reports as carried out has nothing to explain here;
    // list and error code stay as they are.
    if (data->packet->cmd == VT8_DCMD_PASSTHRU && rspOf(data).VTStatus == 0)
        return 0;
    // Builds one sentence from the IOC status and the log information, using the list as scratch
    // space between the two. Sentences already in the list are lost, so callers add theirs
    // afterwards. The result is pushed even when it is empty.
    std::string combined;
    HandleIOCStatus(data, list);
    // The text of a successful status is dropped. With IOCStatus 0x8000 and a status row whose
    // code is 0, only the log information remains.
    if (data->errorCode != 0 && !list->empty())
        combined = list->front();
    list->clear();
    HandleIOCInfo(data, list);
    if (!list->empty())
        combined += list->front();
    list->clear();
    list->push_back(combined);
    return 0;
}

int FirmwareFailuresParser::ConfigPageInfoParser(Vt8ResponseData* data, SentenceList* list)
{
    NoTaskStatusParser(data, list);
    // The page's number, type and action go to the debug log only; the message is the same as for
    // another IOC failure.
    const VT8_CONFIG_STAT_T& cfg = rspOf(data).fwStatus.extStatus.cfgStat;
    debugLog(4, "FirmwareFailuresParser::ConfigPageInfoParser PageNumber:%d PageType:%d PageAction:%d",
           cfg.pageNumber, cfg.pageType, cfg.action);
    return 0;
}

int FirmwareFailuresParser::setSCSIStatusErrorMsg(uint16_t scsiStatus, uint16_t scsiState, SentenceList* list)
{
    // Values outside 1 to 64 are not looked up at all, nor are states outside 1 to 16 below. Both
    // tables are walked to their end row, so every row with the code adds its text.
    if (scsiStatus >= 1 && scsiStatus <= 64) {
        for (const CodeText* row = ScsiStatusTable; !isEndRow(*row); ++row)
            if (row->code == scsiStatus)
                list->push_back(row->text);
    }
    // The state is compared as a whole number and not bit by bit, so it matches only a row with
    // exactly that value.
    if (scsiState >= 1 && scsiState <= 16) {
        for (const CodeText* row = ScsiStateTable; !isEndRow(*row); ++row)
            if (row->code == scsiState)
                list->push_back(row->text);
    }
    return 0;
}

int FirmwareFailuresParser::ScsiStatusParser(Vt8ResponseData* data, SentenceList* list)
{
    const VT8_CMD_RSP_T& rsp = rspOf(data);
    if (data->packet->cmd == VT8_DCMD_PASSTHRU && rsp.VTStatus == 0)
        return 0;
    const VT8_SCSI_STAT_T& scsi = rsp.fwStatus.extStatus.scsiStat;
    // An IOC failure is described first, because NoTaskStatusParser empties the list; the SCSI
    // sentences follow it. With no IOC failure the SCSI status itself is the error code.
    if (rsp.fwStatus.IOCStatus != 0) {
        data->errorCode = rsp.fwStatus.IOCStatus;
        NoTaskStatusParser(data, list);
    } else {
        data->errorCode = scsi.scsiStatus;
    }
    debugLog(4, "FirmwareFailuresParser::ScsiStatusParser SCSI opcode:0x%x", scsi.cdb[0]);
    if (scsi.scsiStatus != 0 || scsi.scsiState != 0)
        setSCSIStatusErrorMsg(scsi.scsiStatus, scsi.scsiState, list);
    // SCSI status 2 is CHECK CONDITION, the status that comes with sense data. An illegal request
    // for an unsupported opcode ends as "(Key/ASC/ASCQ:0x5/0x20/0x0)".
    if (scsi.scsiStatus == 2 && scsi.senseDataLength != 0) {
        const SenseCodes sense = senseCodes(scsi);
        list->push_back(formatSentence("(Key/ASC/ASCQ:0x%x/0x%x/0x%x)", sense.key, sense.asc, sense.ascq));
    }
    return 0;
}

int FirmwareFailuresParser::NvmeStatusParser(Vt8ResponseData* data, SentenceList* list)
{
    const VT8_CMD_RSP_T& rsp = rspOf(data);
    if (data->packet->cmd == VT8_DCMD_PASSTHRU && rsp.VTStatus == 0)
        return 0;
    // Only an IOC failure gives a sentence here; the NVMe opcode and the response count are
    // written to the debug log.
    if (rsp.fwStatus.IOCStatus != 0)
        NoTaskStatusParser(data, list);
    debugLog(4, "NVMe opcode %d, errorResponseCount %d", rsp.fwStatus.extStatus.nvmeStat.encapsulatedNVMeCmd[0],
           rsp.fwStatus.extStatus.nvmeStat.errorResponseCount);
    return 0;
}

int FirmwareFailuresParser::PelStatusParser(Vt8ResponseData* data, SentenceList* list)
{
    // The IOC failed the event log's request: its status, as for any
    // request the IOC carries.
    if (rspOf(data).fwStatus.IOCStatus != 0) {
        // Replaces the "PEL" type and the firmware origin that the dispatch set, since the request
        // did not get as far as the event log.
        data->errorType = "IOC";
        data->origin = StatusOrigin::Ioc;
        return NoTaskStatusParser(data, list);
    }
    uint16_t status = rspOf(data).fwStatus.extStatus.PELogStatus;
    data->errorCode = status;
    if (status == 1)
        debugLog(4, "Event not found");
    else
        debugLog(4, "PELogStatus %d", status);
    // A failed event-log command says why, as every failed request does.
    const CodeText* row = findCodeText(PelStatusTable, status);
    // A status without a row is reported by number, so the list gains a sentence in either case.
    list->push_back(row ? std::string(row->text) : formatSentence("The error returned is %d ", status));
    return 0;
}

int FirmwareFailuresParser::DownloadCIStatusParser(Vt8ResponseData* data, SentenceList* list)
{
    const VT8_CMD_RSP_T& rsp = rspOf(data);
    // When the library reports success the IOC status text is left out, and only log information,
    // if flagged, is added.
    if (rsp.VTStatus != 0)
        NoTaskStatusParser(data, list);
    else
        HandleIOCInfo(data, list);
    const uint8_t* b = rsp.fwStatus.extStatus.raw;   // bytes 24 to 26 of the response
    // Byte 0 packs three fields: bit 0, bits 1 to 3, and bit 7. A value of 0x85 is logged as
    // compatible 1, activationStatus 2 and downloadInProgress 1. These values do not affect the
    // sentences or the error code.
    debugLog(4, "compatible %d, activationStatus %d, downloadInProgress %d, cacheDirty %d, pendingCount %d",
           b[0] & 1, (b[0] >> 1) & 7, (b[0] >> 7) & 1, b[1], b[2]);
    return 0;
}
