// Decoding of library, driver and firmware outcomes into code, error type and
// message: one table of replies per status class.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "FakeLibrary.h"
#include "transport/StatusTables.h"
#include "transport/Vt8ResponseData.h"
#include "frontend/ControllerDispatcher.h"
#include "output/ResultCatalogue.h"
#include "storagelib/abi/Vt8LibTypes.h"

namespace {

// One library reply in flat form, which build turns into a packet. The defaults describe a
// successful DCMD with a frame, so a helper sets just the fields its kind of reply needs.
struct Reply {
    uint32_t vtStatus = 0;
    // Holds the errno for statuses 0x1041, 0x1042 and 0x1050. When nonzero it becomes the expected
    // code: 0x1041 with 16 gives 16, while 0x1041 with 0 gives 0x1041 itself.
    uint32_t comStatus = 0;
    // Chooses which part of the firmware status build fills: the SCSI fields, the event-log status
    // or, for other values, the DCMD fields.
    uint32_t extStat = 0;
    uint16_t cmd = VT8_DCMD_PASSTHRU;
    // The top bit flags log information and is not part of the code: 0x8022 is expected as 0x22.
    // On a DCMD a nonzero IOC status wins over the DCMD status, so 4 here beats DCMD status 2 with
    // reason 9.
    uint16_t iocStatus = 0;
    uint32_t logInfo = 0;
    // The layout of these bytes depends on dcmdStatus. Multi-byte values are little-endian: for
    // status 7, 0x2C 0x01 is ID 0x012C, which prints as 300; for status 4, four bytes of 0xFF
    // print as -1.
    uint8_t ext[8] = {};
    uint16_t dcmdStatus = 0;
    uint16_t scsiStatus = 0, scsiState = 0;
    // Raw sense bytes in either format. With 0x70 the key, ASC and ASCQ sit at bytes 2, 12 and 13;
    // with 0x72 they sit at bytes 1, 2 and 3, so {0x72, 0x03, 0x11, 0x04} reads as 0x3/0x11/0x4.
    // The unknown format 0x7F is expected to come out as 0x5/0x20/0x0.
    std::vector<uint8_t> sense;
    // False leaves databuf[0] zeroed, so the decoder has no opcode to name the parameter by and is
    // expected to fall back to the raw mailbox index and offset.
    bool withFrame = true;
    uint32_t opcode = 0;
    // Copied to the frame's mailbox from byte 0, so an argument in a later byte needs leading
    // zeros: the drive state 3 in InvParamDriveState is the fifth entry.
    std::vector<uint8_t> mbox;
    // Lengths alone are set, without addresses. They bound the named fields: in a 16-byte buffer
    // offset 14 still gets a field name, while offset 16 gets the bare message.
    std::vector<uint32_t> bufferLengths;   // data buffers 1.. (descriptors 2..)
};

struct Expect {
    // The code both returned and recorded. It need not be VTStatus: an errno, an IOC status, a
    // DCMD status or a reason byte may take its place.
    int32_t code;
    const char* type;
    // Compared in full, so trailing and doubled spaces count. Bracketed tokens stay in the library
    // and reason texts, because those are replaced when the record is copied out.
    const char* message;
};

struct Case {
    // Doubles as the GoogleTest name suffix, so it must be unique and hold just letters, digits
    // and underscores.
    const char* name;
    Reply reply;
    Expect expect;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in Case's
// namespace. Without it a failing case would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }


// A packet with a DCMD frame in databuf[0] (unless withFrame is false).
struct Packet {
    // The vector zero-fills its bytes, so a field that build leaves alone reads as 0. The tests
    // index databuf up to 5; a longer bufferLengths needs a matching size here.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(vt8LibCmdParamSize(8));
    // build stores this member's address in databuf[0], so a Packet must not be copied, moved or
    // destroyed between build and the check.
    VT8_DCMD_PASSTHRU_T frame{};
    LibCmdParam* get() { return reinterpret_cast<LibCmdParam*>(bytes.data()); }
};

void build(Packet& pk, const Reply& r)
{
    LibCmdParam* p = pk.get();
    p->cmdType = VT8_CMD_TYPE_MPI;
    p->cmd = r.cmd;
    // Descriptor 0 is the frame and 1 stays zeroed, so the reply's own buffers start at 2. A
    // bufferLengths of {16} gives three descriptors, with databuf[2].length 16.
    p->numDataBufElements = 2 + static_cast<uint32_t>(r.bufferLengths.size());
    if (r.withFrame) {
        p->databuf[0].u.address = reinterpret_cast<uint64_t>(&pk.frame);
        p->databuf[0].length = sizeof(pk.frame);
    }
    pk.frame.opcode = r.opcode;
    if (!r.mbox.empty())
        std::memcpy(pk.frame.mbox.b, r.mbox.data(), r.mbox.size());
    for (size_t i = 0; i < r.bufferLengths.size(); ++i)
        p->databuf[2 + i].length = r.bufferLengths[i];
    VT8_CMD_RSP_T& rsp = p->cmdRsp;
    rsp.VTStatus = r.vtStatus;
    rsp.comStatus = r.comStatus;
    rsp.VTExtStat = r.extStat;
    rsp.fwStatus.IOCStatus = r.iocStatus;
    rsp.fwStatus.IOCLogInfo = r.logInfo;
    // Kinds without a branch of their own, such as 0, 1, 2, 7 and 9, go through the last one. The
    // helpers for them leave ext and dcmdStatus at zero, so that branch then writes zeros.
    if (r.extStat == VT8_EXT_STAT_SCSI) {
        rsp.fwStatus.extStatus.scsiStat.scsiStatus = r.scsiStatus;
        rsp.fwStatus.extStatus.scsiStat.scsiState = r.scsiState;
        rsp.fwStatus.extStatus.scsiStat.senseDataLength = static_cast<uint32_t>(r.sense.size());
        if (!r.sense.empty())
            std::memcpy(rsp.fwStatus.extStatus.scsiStat.senseData, r.sense.data(), r.sense.size());
    } else if (r.extStat == VT8_EXT_STAT_PEL) {
        // The first two bytes of ext form the event-log status: {1, 0} reads as 1 on a
        // little-endian host.
        std::memcpy(&rsp.fwStatus.extStatus.PELogStatus, r.ext, 2);
    } else {
        std::memcpy(rsp.fwStatus.extStatus.dcmdStat.fwExtStatus, r.ext, 8);
        rsp.fwStatus.extStatus.dcmdStat.fwStatus = r.dcmdStatus;
    }
}

Reply lib(uint32_t status, uint32_t comStatus = 0)
{
    Reply r;
    r.vtStatus = status;
    r.comStatus = comStatus;
    return r;
}

// A failed DCMD; ext holds E+0..E+7.
Reply dcmd(uint16_t status, std::vector<uint8_t> ext = {}, uint32_t vtStatus = VT8_STATUS_FW_RAID_MGMT)
{
    Reply r;
    r.vtStatus = vtStatus;
    r.extStat = VT8_EXT_STAT_RAID_MGMT;
    // Status 1 is success with added information: its rows expect byte E+0 as the code, here 2, 0
    // or 53, rather than 1.
    r.dcmdStatus = status;
    // Stops at eight bytes and leaves the rest zero, so a row lists just the leading ones it
    // needs. dcmd(9, {7, 0, 2, 0, 3}) puts sequence number 7 at E+0, array index 2 at E+2, and at
    // E+4 the 3 that makes the index an array's.
    for (size_t i = 0; i < ext.size() && i < 8; ++i)
        r.ext[i] = ext[i];
    return r;
}

// extStat is passed in because the kind decides the expected type: 1 and 2 give "IOC", 7 gives
// "DOWNLOAD".
Reply ioc(uint32_t extStat, uint16_t cmd, uint16_t iocStatus, uint32_t logInfo, uint32_t vtStatus)
{
    Reply r;
    r.extStat = extStat;
    r.cmd = cmd;
    r.iocStatus = iocStatus;
    r.logInfo = logInfo;
    r.vtStatus = vtStatus;
    return r;
}

// cmd is a parameter so that a row can put a SCSI status on another command: on a successful DCMD
// the same check condition is expected to give code 0 and no message.
Reply scsi(uint16_t status, uint16_t state, std::vector<uint8_t> sense, uint32_t vtStatus, uint16_t cmd = VT8_SCSI_PASSTHRU)
{
    Reply r;
    r.extStat = VT8_EXT_STAT_SCSI;
    r.cmd = cmd;
    r.scsiStatus = status;
    r.scsiState = state;
    r.sense = sense;
    r.vtStatus = vtStatus;
    return r;
}

// DCMD status 10 for an opcode: offset, length 1, location byte (unit in bit 0).
Reply invalid(uint32_t opcode, uint32_t offset, uint8_t where, std::vector<uint8_t> mbox = {},
              std::vector<uint32_t> lengths = {})
{
    // The offset is split low byte first into E+0 and E+1, the length 1 goes to E+4 and the
    // location to E+6. With bit 0 of the location set the offset counts bits: 96 + 22 = 118 with
    // 0x43 is bit 22 counted from byte 12, since 12 * 8 = 96. A location of 0x08 points to mailbox
    // byte 4, as the message of InvalidParamNoFrame spells out.
    Reply r = dcmd(10, {static_cast<uint8_t>(offset), static_cast<uint8_t>(offset >> 8), 0, 0, 1, 0, where});
    r.opcode = opcode;
    r.mbox = mbox;
    r.bufferLengths = lengths;
    return r;
}

Reply noFrame(Reply r)
{
    r.withFrame = false;
    return r;
}

Reply pel(uint16_t status)
{
    Reply r;
    r.extStat = VT8_EXT_STAT_PEL;
    r.vtStatus = VT8_STATUS_FW_PEL;
    r.cmd = VT8_PEL_GET_LOG;
    // Just the low byte of status is stored, so a row must use a status up to 255.
    r.ext[0] = static_cast<uint8_t>(status);
    return r;
}

// For kinds whose outcome depends on VTStatus alone: kind 0 with status 0 gives code 0, and the
// unknown kind 9 hands VTStatus back as the code.
Reply extStat(uint32_t kind, uint32_t vtStatus)
{
    Reply r;
    r.extStat = kind;
    r.vtStatus = vtStatus;
    return r;
}

// For a failed DCMD a reason byte with a text of its own replaces the status as the code: status 2
// with reason 9 gives 9, but reason 60, which has no row, leaves 2. Reason 54 also leaves 2 and
// reads a bitmap from E+2, where 0x09 has bits 0 and 3 set and prints as "0, 3". A drive ID of
// 0xFFFF stands for no drive and drops out of the message.
const Case kCases[] = {
    // Library statuses.
    {"LibNotInitialised", lib(0x10000002), {0x10000002, "Library", "Initialization not completed."}},
    {"LibBadCtrlId", lib(0x10000003), {0x10000003, "Library", "Incorrect [STR_CTRL_OBJ] ID"}},
    {"LibNoRow", lib(0x10000015), {0x10000015, "Library", "The error returned is 0x10000015 "}},
    {"LibFactoryDefault", lib(0x10030005), {0x10030005, "Library", "The set factory default operation has failed."}},
    {"LibHostDiag", lib(0x1000003E), {0x1000003E, "Library", "Host Diagnostic Buffer Type is not supported"}},
    // Driver and ioctl failures: the code is the errno.
    {"IoctlBusy", lib(0x1041, 16), {16, "IOCTL", "Device or resource busy"}},
    {"IoctlNoMemory", lib(0x1041, 12), {12, "IOCTL", "The system cannot allocate more virtual memory because its capacity is full."}},
    {"IoctlNoErrno", lib(0x1041, 0), {0x1041, "IOCTL", "The error returned is 0x0 "}},
    {"DriverHandle", lib(0x1042, 2), {2, "Driver", "The error returned is 0x2 "}},
    {"OtherComm", lib(0x1050, 0), {0x1050, "Communication", "Communication failure"}},
    {"OtherCommErrno", lib(0x1050, 5), {5, "Communication", "Communication failure"}},
    // Statuses no parser knows.
    {"NoParser", lib(0x20000000), {0x20000000, "CLI", "Unknown error."}},
    {"NoDriverNode", lib(1), {1, "CLI", "Unknown error."}},
    // Firmware kinds.
    {"SuccessNoExtStatus", extStat(0, 0), {0, "Firmware", "Ignore extented status"}},
    {"UnknownKind", extStat(9, 0x40000004), {0x40000004, "Firmware", "Unknown error."}},
    // DCMD statuses.
    {"DcmdOk", dcmd(0, {}, 0), {0, "DCMD", ""}},
    {"DcmdIocWins", [] { Reply r = dcmd(2, {9}); r.iocStatus = 4; return r; }(),
     {4, "DCMD", "IOC Status: An internal IOC hardware problem exists or a processing error has occurred"}},
    {"DcmdNoRow", dcmd(0x42), {66, "DCMD", "Failed with dcmd status 66 "}},
    {"GenericNoReason", dcmd(2), {2, "DCMD", ""}},
    {"GenericReason9", dcmd(2, {9}), {9, "DCMD", "The requested operation is not possible because the [STR_PD_OBJ] is in the wrong state."}},
    {"GenericReasonNoRow", dcmd(2, {60}), {2, "DCMD", ""}},
    {"GenericLuIndexes", dcmd(2, {54, 0, 0x09, 0}),
     {2, "DCMD", "An individual logical unit or namespace command has failed for index , 0, 3"}},
    {"GenericLuNoIndex", dcmd(2, {54}), {2, "DCMD", "An individual logical unit or namespace command has failed"}},
    {"ForceNeeded", dcmd(17), {17, "DCMD", "The requested operation cannot be completed without 'force' option"}},
    {"SedState", dcmd(0x96), {0x96, "DCMD", "The requested operation is not possible because the current SED state of drive."}},
    {"FwError", dcmd(4, {0xFF, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0}),
     {4, "DCMD", "The requested operation cannot be completed because of a firmware error -1 and sub error code 7"}},
    {"UnknownOpcode", dcmd(6, {0x00, 0x03, 0x02, 0x01}),
     {6, "DCMD", "The command is unknown and not supported at this time. Dcmd opcode 0x1020300"}},
    {"InvalidId", dcmd(7, {0x2C, 0x01}), {7, "DCMD", "The requested operation cannot be completed because the ID is invalid 300"}},
    {"NotFound", dcmd(8), {8, "DCMD", "The requested operation cannot be completed because the device is not found."}},
    {"CtrlUnsupported", dcmd(13), {13, "DCMD", "The requested command is not supported on the controller."}},
    {"CtrlFunctionId", dcmd(13, {67, 0, 0, 0, 0, 0, 0, 5}),
     {67, "DCMD", "The requested operation is not possible because the Controller function does not support device manual assignment/un-assignment , Function Id:5,"}},
    {"DgUnsupported", dcmd(21), {21, "DCMD", "The requested command is not supported on the Drive Group."}},
    {"PdUnsupportedNoId", dcmd(11, {0, 0, 0, 0, 0xFF, 0xFF, 1, 0}),
     {11, "DCMD", "The requested command is not supported for the PD.   Operation type Patrol Read operation"}},
    {"PdUnsupportedReasonNoId", dcmd(11, {9, 0, 0, 0, 0xFF, 0xFF, 0, 0}),
     {9, "DCMD", "The requested operation is not possible because the [STR_PD_OBJ] is in the wrong state. The requested command is not supported for the PD "}},
    {"LdUnsupportedLd", dcmd(12, {0, 0, 4, 0, 0xFF, 0xFF, 99, 0}),
     {12, "DCMD", "The requested command is not supported for the Virtual Drive.  VD Persistent Id:4   Operation type  99 "}},
    {"HwErrorUnknownDrive", dcmd(3, {0, 0, 5, 0}), {3, "DCMD", "PD Persistent Id:5"}},
    {"HwErrorReasonNoDrive", dcmd(3, {8, 0, 0xFF, 0xFF}),
     {8, "DCMD", "The requested operation is not possible because an error is detected on the [STR_PD_OBJ]."}},
    {"SeqNumArray", dcmd(9, {7, 0, 2, 0, 3}),
     {9, "DCMD", "Check the configuration and retry the operation. Array Index:2, sequence number:7"}},
    {"SeqNumCtrl", dcmd(9, {7, 0, 0, 0, 0x10}),
     {9, "DCMD", "Check the configuration and retry the operation. Invalid Controller sequence number:7"}},
    {"SeqNumDriveUnknown", dcmd(9, {7, 0, 6, 0, 2}),
     {9, "DCMD", "Check the configuration and retry the operation. PD Persistent Id:6, sequence number:7"}},
    {"MaxLimit", dcmd(15, {0, 0, 32, 0, 40, 0, 1, 0}),
     {15, "DCMD", "The requested command cannot be completed because the maximum limit is exceeded.MaxValue 32, TryValue 40, MaxLimitType Maximum configurable LD"}},
    {"MaxLimitNoRow", dcmd(15, {0, 0, 1, 0, 2, 0, 40, 0}),
     {15, "DCMD", "The requested command cannot be completed because the maximum limit is exceeded.MaxValue 1, TryValue 2, MaxLimitType Limit type 40 "}},
    // Type names come from the catalogue, tokens replaced; the last row of
    // each name list and the first type past it.
    {"MaxLimitDriveTerm", dcmd(15, {0, 0, 8, 0, 9, 0, 2, 0}),
     {15, "DCMD", "The requested command cannot be completed because the maximum limit is exceeded.MaxValue 8, TryValue 9, MaxLimitType Maximum configurable PD"}},
    {"MaxLimitLastRow", dcmd(15, {0, 0, 1, 0, 2, 0, 14, 0}),
     {15, "DCMD", "The requested command cannot be completed because the maximum limit is exceeded.MaxValue 1, TryValue 2, MaxLimitType Limit type escrow keys"}},
    {"MaxLimitPastLastRow", dcmd(15, {0, 0, 1, 0, 2, 0, 15, 0}),
     {15, "DCMD", "The requested command cannot be completed because the maximum limit is exceeded.MaxValue 1, TryValue 2, MaxLimitType Limit type 15 "}},
    {"PdUnsupportedDriveTermOperation", dcmd(11, {0, 0, 0, 0, 0xFF, 0xFF, 3, 0}),
     {11, "DCMD", "The requested command is not supported for the PD.   Operation type Replace PD operation"}},
    {"PdUnsupportedLastOperation", dcmd(11, {0, 0, 0, 0, 0xFF, 0xFF, 18, 0}),
     {11, "DCMD", "The requested command is not supported for the PD.   Operation type Security"}},
    {"PdUnsupportedPastLastOperation", dcmd(11, {0, 0, 0, 0, 0xFF, 0xFF, 19, 0}),
     {11, "DCMD", "The requested command is not supported for the PD.   Operation type  19 "}},
    {"PdMixLastRow", dcmd(16, {0, 0, 0xFF, 0xFF, 12}),
     {16, "DCMD", "Mixing of the PD type is not supported. Add the same type of PD(s) to perform the operation. First PD Persistent Id : 0. Pdmix type PRP/SGL"}},
    {"PdMixPastLastRow", dcmd(16, {0, 0, 0xFF, 0xFF, 13}),
     {16, "DCMD", "Mixing of the PD type is not supported. Add the same type of PD(s) to perform the operation. First PD Persistent Id : 0. Operation performed is type 13 "}},
    {"PdMix", dcmd(16, {0, 0, 0xFF, 0xFF, 1}),
     {16, "DCMD", "Mixing of the PD type is not supported. Add the same type of PD(s) to perform the operation. First PD Persistent Id : 0. HDD and SSD mixing"}},
    {"PdMixBothIds", dcmd(16, {1, 1, 4, 0, 40}),
     {16, "DCMD", "First PD Persistent Id : 257, Second PD Persistent Id : 4. Operation performed is type 40 "}},
    {"LockKeyRetries", dcmd(0x83, {21, 0, 5, 3}),
     {21, "DCMD", "The requested command cannot be completed and you have exceeded the number of retries. MaxTryCount:5, TryCount:3"}},
    {"PassphraseWrong", dcmd(0x84), {0x84, "DCMD", "The requested operation cannot be completed because the passphrase is incorrect."}},
    {"OkWithInfoReboot", dcmd(1, {2}, 0), {2, "DCMD", "Reboot the system"}},
    {"OkWithInfoReason", dcmd(1, {0, 0, 4}, 0), {0, "DCMD", "due to the personality change."}},
    {"OkWithInfoScsiFail", dcmd(1, {53, 0, 9}, 0), {53, "DCMD", ""}},
    {"InvalidParamNoFrame", noFrame(dcmd(10, {0, 0, 0, 0, 1, 0, 8, 0})),
     {10, "DCMD", "The requested command has invalid arguments, mbox[4] at offset 0 of length 1 in byte(s)"}},
    // Invalid parameter named in the firmware interface's terms.
    {"InvParamCfgAdd", invalid(0x04020000, 12, 0x42), {10, "DCMD", "Invalid parameter StripSize"}},
    {"InvParamCtrlPropFlagBit", invalid(0x01020200, 100, 0x43),
     {10, "DCMD", "Invalid parameter  For tracking of bad adv-host Drives across reboot"}},
    {"InvParamCtrlPropJbodBit", invalid(0x01020200, 96 + 22, 0x43), {10, "DCMD", "Invalid parameter  For JBOD management"}},
    {"InvParamCtrlPropRef", invalid(0x01020200, 10, 0x42), {10, "DCMD", "Invalid parameter  SeqNum"}},
    {"InvParamCtrlPropByteAtFlags", invalid(0x01020200, 12, 0x42), {10, "DCMD", "Invalid parameter  Auto Rebuild"}},
    {"InvParamCtrlPropName", invalid(0x01020200, 94, 0x42), {10, "DCMD", "Invalid parameter  Name"}},
    {"InvParamHeaderStatusBits", invalid(0x030D0000, 4, 0x43, {}, {16}), {10, "DCMD", "Invalid parameter  Status"}},
    {"InvParamHeaderTypeBits", invalid(0x030D0000, 1, 0x43, {}, {16}), {10, "DCMD", "Invalid parameter  Type"}},
    {"InvParamElementRule", invalid(0x030D0000, 14, 0x42, {}, {16}), {10, "DCMD", "Invalid parameter  Reserved"}},
    {"InvParamElementPastBuffer", invalid(0x030D0000, 16, 0x42, {}, {16}), {10, "DCMD", "Invalid parameter"}},
    {"InvParamQueryType", invalid(0x00010000, 0, 0x00, {0x41}), {10, "DCMD", "Invalid parameter  Query type state"}},
    {"InvParamDriveState", invalid(0x02030100, 0, 0x08, {0, 0, 0, 0, 3, 0}),
     {10, "DCMD", "Invalid parameter  PD state hot spare"}},
    {"InvParamPatrolReadHeader", invalid(0x01040300, 2, 0x42), {10, "DCMD", "Invalid parameter  AvailableNumberOfElements"}},
    {"InvParamPatrolReadRecord", invalid(0x01040300, 12, 0x42), {10, "DCMD", "Invalid parameter  Mode"}},
    {"InvParamConsistencyCheckHeader", invalid(0x01080300, 2, 0x42), {10, "DCMD", "Invalid parameter  Reserved"}},
    {"InvParamConsistencyCheckBitmap", invalid(0x01080300, 0, 0x44), {10, "DCMD", "Invalid parameter  NumberOfValidBits"}},
    {"InvParamAutoCfgMailbox", invalid(0x04080200, 0, 0x00), {10, "DCMD", "Invalid parameter  Autoconfig Defaults"}},
    {"InvParamAutoCfgRecord", invalid(0x04080200, 16, 0x42), {10, "DCMD", "Invalid parameter  SecondaryAutoCfgOption"}},
    {"InvParamAutoCfgImmRecord", invalid(0x04080300, 12, 0x42), {10, "DCMD", "Invalid parameter  ImmediateAutoCfgOption"}},
    {"InvParamDeviceReference", invalid(0x03090000, 2, 0x00), {10, "DCMD", "Invalid parameter  SeqNum"}},
    {"InvParamFunctionReference", invalid(0x06030400, 0, 0x00), {10, "DCMD", "Invalid parameter  CtrlFuncId"}},
    {"InvParamUnlistedLocation", invalid(0x02030100, 0, 0x42), {10, "DCMD", "Invalid parameter"}},
    {"InvParamNoNamer", invalid(0x05010000, 0, 0x42), {10, "DCMD", "Invalid parameter"}},
    // IOC status and log information.
    {"IocWithLogInfo", ioc(1, VT8_CONFIG_PAGE_PASSTHRU, 0x8022, 0x30010420, VT8_STATUS_FW_CONFIG_PAGE),
     {0x22, "IOC", "IOC Status: The configuration page is not supported. Nothing needs activation"}},
    {"IocOnlyLogInfo", ioc(1, VT8_CONFIG_PAGE_PASSTHRU, 0x8000, 0x00001234, 0), {0, "IOC", " IOCLogInfo:0x1234"}},
    {"IocLogInfoNoRow", ioc(2, VT8_CONFIG_PAGE_PASSTHRU, 0x8007, 0x3FFFFFFF, VT8_STATUS_FW_CONFIG_PAGE),
     {7, "IOC", "IOC Status: A field in the message has an invalid value IOCLogInfo:0x3fffffff"}},
    {"IocNoRow", ioc(1, VT8_MPI_MESSAGE_PASSTHRU, 0x0005, 0, VT8_STATUS_FW_IO_UNIT_CONTROL), {5, "IOC", "The error returned is 5 "}},
    {"DownloadOkLogInfo", ioc(7, VT8_DOWNLOAD_CI, 0x8000, 0x30010420, 0), {0, "DOWNLOAD", ". Nothing needs activation"}},
    // SCSI pass-through.
    {"ScsiCheckCondition", scsi(2, 0, fake::fixedSense(6, 0x29, 0), VT8_STATUS_FW_SCSI_IO),
     {2, "SCSI", "SCSI Status: Check Condition (Key/ASC/ASCQ:0x6/0x29/0x0)"}},
    {"ScsiDescriptorSense", scsi(2, 0, {0x72, 0x03, 0x11, 0x04}, VT8_STATUS_FW_SCSI_IO),
     {2, "SCSI", "SCSI Status: Check Condition (Key/ASC/ASCQ:0x3/0x11/0x4)"}},
    {"ScsiUnknownSenseFormat", scsi(2, 0, {0x7F, 0x03, 0x11, 0x04}, VT8_STATUS_FW_SCSI_IO),
     {2, "SCSI", "SCSI Status: Check Condition (Key/ASC/ASCQ:0x5/0x20/0x0)"}},
    {"ScsiState3", scsi(0, 3, {}, 0), {0, "SCSI", "SCSI State: Sense Mask SCSI State: Sense Not Available"}},
    {"ScsiCombinedState", scsi(0x18, 0x0B, {}, VT8_STATUS_FW_SCSI_IO), {0x18, "SCSI", "SCSI Status: Reservation Conflict"}},
    {"ScsiOnSuccessfulDcmd", scsi(2, 0, fake::fixedSense(6, 0x29, 0), 0, VT8_DCMD_PASSTHRU), {0, "SCSI", ""}},
    // Persistent event log: its own status, with its words (a failed
    // event-log request says why); one without a row by its number.
    {"PelNotFound", pel(1), {1, "PEL", "PEL Status: No event was found at the sequence number asked"}},
    {"PelNotReady", pel(3), {3, "PEL", "PEL Status: The event log is not ready"}},
    {"PelNoRow", pel(9), {9, "PEL", "The error returned is 9 "}},
};

// Needs no set-up of its own: the decoding state belongs to ResponseHandler, and the test body
// builds a fresh packet for each case.
class StatusDecoding : public ::testing::TestWithParam<Case> {};

TEST_P(StatusDecoding, DecodesCodeTypeAndMessage)
{
    const Case& c = GetParam();
    Packet pk;
    build(pk, c.reply);
    // The result comes back two ways, as the return value and in a shared record that the next
    // check overwrites. Both codes must agree.
    int32_t code = ResponseHandler::checkVt8Response(pk.get());
    Vt8ResponseData* record = ResponseHandler::record();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(code, c.expect.code);
    EXPECT_EQ(record->errorCode, c.expect.code);
    EXPECT_EQ(record->errorType, c.expect.type);
    EXPECT_EQ(record->message, c.expect.message);
}

// The name generator turns a row into a name such as
// AllClasses/StatusDecoding.DecodesCodeTypeAndMessage/DcmdOk, so a single row can be picked with
// --gtest_filter.
INSTANTIATE_TEST_SUITE_P(AllClasses, StatusDecoding, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Reason 53 gives no message in the record. Its text is kept apart, so that it can still be
// fetched after later commands and lasts until it is cleared.
TEST(StatusDecodingRecord, ScsiFailureReasonKeptAcrossCommands)
{
    // The kept reason is process-wide, and the OkWithInfoScsiFail row may have set it earlier in
    // the same run, so the test starts from a cleared one.
    ResponseHandler::clearReasonCodeDesc();
    Packet failed;
    build(failed, dcmd(1, {53, 0, 9}, 0));
    EXPECT_EQ(ResponseHandler::checkVt8Response(failed.get()), 53);
    Packet next;
    // A plain success replaces the record but must leave the kept reason in place.
    build(next, extStat(0, 0));
    EXPECT_EQ(ResponseHandler::checkVt8Response(next.get()), 0);
    Vt8ResponseData out;
    ResponseHandler::getScsiFailReasonCodeDesc(out);
    EXPECT_EQ(out.reasonCodeDesc,
              "Some drive properties might not be available because a SCSI command has failed. Wait a few minutes and retry.");
    // Clearing here also keeps the reason from reaching later tests.
    ResponseHandler::clearReasonCodeDesc();
    Vt8ResponseData cleared;
    ResponseHandler::getScsiFailReasonCodeDesc(cleared);
    EXPECT_EQ(cleared.reasonCodeDesc, "");
}

TEST(StatusDecodingRecord, CopyOutReplacesTokensAndSkipsSuccess)
{
    // currentResource is global, so it is restored at the end. The checks in between are EXPECT,
    // which do not leave the function early, so the restore is reached.
    ResultCatalogue* saved = currentResource;
    currentResource = ResultCatalogue::getInstance();
    Packet pk;
    // The table row for this status expects "Incorrect [STR_CTRL_OBJ] ID" in the record; the
    // copy-out turns the token into "Controller" with the catalogue selected above.
    build(pk, lib(0x10000003));
    ResponseHandler::checkVt8Response(pk.get());
    Vt8ResponseData out;
    ResponseHandler::getVt8ResponseData(out);
    EXPECT_EQ(out.message, "Incorrect Controller ID");
    EXPECT_EQ(out.errorType, "Library");
    EXPECT_EQ(out.errorCode, 0x10000003);

    Packet ok;
    build(ok, extStat(0, 0));
    ResponseHandler::checkVt8Response(ok.get());
    Vt8ResponseData untouched;
    // A marker value: after a successful command the copy-out must not write to the caller's
    // object, so this text survives.
    untouched.message = "kept";
    ResponseHandler::getVt8ResponseData(untouched);
    EXPECT_EQ(untouched.message, "kept");
    EXPECT_EQ(untouched.errorCode, 0);
    currentResource = saved;
}

// A null packet returns -1 while the record is reset to code 0 and no message, so the record alone
// does not tell this failure from a success.
TEST(StatusDecodingRecord, NullPacketClearsRecord)
{
    EXPECT_EQ(ResponseHandler::checkVt8Response(nullptr), -1);
    EXPECT_EQ(ResponseHandler::record()->errorCode, 0);
    EXPECT_EQ(ResponseHandler::record()->message, "");
}

TEST(StatusTexts, ScsiAndIocLookups)
{
    EXPECT_EQ(ResponseHandler::getSCSIStatusMsg(0x02), "SCSI Status: Check Condition");
    EXPECT_EQ(ResponseHandler::getSCSIStatusMsg(0x00), "Success");
    // Code 1 has no row, so the fallback prints the number with a trailing space, which the
    // comparison includes.
    EXPECT_EQ(ResponseHandler::getSCSIStatusMsg(0x01), "SCSIStatus:1 ");
    // 0x8045 is 0x45 with the log-information bit 0x8000 set; the lookup ignores that bit.
    EXPECT_EQ(ResponseHandler::getIOCLogStatusText(0x8045),
              "IOC Status: The SCSI device transferred less data than the amount specified in the DataLength field in the request message");
    EXPECT_EQ(ResponseHandler::getIOCLogStatusText(5), "The error returned is 5 ");
}

// Every IOC status the firmware can return, with the text the program shows.
TEST(StatusTexts, EveryIocStatusText)
{
    // Order does not matter here, as a row is looked up by its code: 0xB4 stands before 0xB3.
    // Codes without a row, such as 5, get the numeric fallback tested above.
    const struct {
        uint16_t code;
        const char* text;
    } cases[] = {
        {0x0, "Success"},
        {0x1, "IOC Status: The Function code field is not supported by the IOC"},
        {0x2, "IOC Status: The IOC cannot process the request at this time"},
        {0x3, "IOC Status: The SGL is not supported or understood"},
        {0x4, "IOC Status: An internal IOC hardware problem exists or a processing error has occurred"},
        {0x6, "IOC Status: The IOC has insufficient resources to process the request at this time"},
        {0x7, "IOC Status: A field in the message has an invalid value"},
        {0x8, "IOC Status: The IOC is in the wrong state to process this request"},
        {0xA, "IOC Status: The IOC has insufficient power to process this command"},
        {0xB, "IOC Status: The ChangeCount value specified does not match the current IOC Configuration Change Count value"},
        {0xC, "IOC Status: The command is blocked"},
        {0xD, "IOC Status: The request is only supported by a Supervisor IOC"},
        {0x1F, "IOC Status: The request failed from the IOC standpoint"},
        {0x20, "IOC Status: The configuration action is not supported"},
        {0x21, "IOC Status: The configuration page type is not supported"},
        {0x22, "IOC Status: The configuration page is not supported"},
        {0x23, "IOC Status: The configuration has invalid data"},
        {0x24, "IOC Status: The IOC cannot set defaults for this page"},
        {0x25, "IOC Status: The configuration cannot be committed"},
        {0x40, "IOC Status: The I/O operation completed successfully after several retries"},
        {0x41, "IOC Status: The device does not support the task management function requested"},
        {0x42, "IOC Status: The request message contained an out of range device handle"},
        {0x43, "IOC Status: The specified device could not be selected or the device does not exist"},
        {0x44, "IOC Status: The SCSI device attempted to transfer more data than the amount specified by the byte count"},
        {0x45, "IOC Status: The SCSI device transferred less data than the amount specified in the DataLength field in the request message"},
        {0x46, "IOC Status: An unrecoverable parity or CRC error caused termination of the SCSI I/O"},
        {0x47, "IOC Status: An unrecoverable protocol error caused termination of the SCSI I/O"},
        {0x48, "IOC Status: A ScsiTaskManagement request terminated the SCSI I/O"},
        {0x49, "IOC Status: SCSI Residual mismatch and data Transfer is not reliable"},
        {0x4A, "IOC Status: The ScsiTaskManagement request failed"},
        {0x4B, "IOC Status: The IOC terminated the SCSI I/O"},
        {0x4C, "IOC Status: An external source caused termination of the SCSI I/O"},
        {0x4D, "IOC Status: The data in an EEDP I/O failed the logical block guard check"},
        {0x4E, "IOC Status: The logical block reference tag in the Protection Information of an EEDP I/O did not match the expected value"},
        {0x4F, "IOC Status: The logical block application tag in the Protection Information of an EEDP I/O did not match the expected value"},
        {0x62, "IOC Status: The target host driver used an IoIndex value that is invalid or not in use on the IOC"},
        {0x63, "IOC Status: The request was aborted at the request of the host using the TargetModeAbort request"},
        {0x64, "IOC Status: The target cannot communicate to the Initiator of this I/O"},
        {0x65, "IOC Status: The target cannot communicate to the Initiator of this I/O"},
        {0x6A, "IOC Status: The amount of data that the target actually transferred does not match the DataLength"},
        {0x6D, "IOC Status: Data was received with a data offset that was not expected"},
        {0x6E, "IOC Status: More than the expected amount of write data was received from the initiator"},
        {0x6F, "IOC Status: An information unit was received that was shorter than allowed by the protocol specification"},
        {0x70, "IOC Status: The IOC timed out while waiting for a protocol specified ACK or NAK"},
        {0x71, "IOC Status: The IOC received a NAK after sending a frame"},
        {0x90, "IOC Status: The SMP target did not accept the SMP function"},
        {0x91, "IOC Status: The SMP target attempted to transfer more data than the amount specified by the byte count"},
        {0xA0, "IOC Status: The IOC released the diagnostic buffer at the request of the host"},
        {0xB0, "IOC Status: The IOC does not support the specified Component Image"},
        {0xB1, "IOC Status: The IOC has detected an invalid Component Image update sequence error"},
        {0xB2, "IOC Status: The IOC has detected an error during Component Image validation"},
        {0xB4, "IOC Status: The Component Image activation containing a Public Key update failed due to insufficient I/O Unit eFUSE"},
        {0xB3, "IOC Status: The Component Image is unable to be updated due to a pending Public Key update"},
        {0xC0, "IOC Status: Encrypted devices require a security key"},
        {0xC1, "IOC Status: Request failed due to a security access violation"},
        {0xF00, "IOC Status: The specified queue identifier is not valid"},
        {0xF01, "IOC Status: The number of entries specified is not valid"},
        {0xF02, "IOC Status: The MSIxIndex value specified is not valid"},
        {0xF03, "IOC Status: The specified reply queue identifier is not valid"},
        {0xF04, "IOC Status: The queue is not able to be deleted"},
    };
    // Ties this list to the table: a row added to IocStatusTable fails here until its text is
    // added above. The count in TablesHoldEveryRow has to change with it.
    EXPECT_EQ(sizeof cases / sizeof cases[0], codeTableSize(IocStatusTable));
    for (const auto& c : cases) {
        // Adds the code to the failure output, in decimal: 0x22 shows as 34.
        SCOPED_TRACE(c.code);
        // With and without the log-information bit.
        EXPECT_EQ(ResponseHandler::getIOCLogStatusText(c.code), c.text);
        // For 0x45 this looks up 0x8045. The OR promotes to int, hence the cast back to 16 bits.
        EXPECT_EQ(ResponseHandler::getIOCLogStatusText(static_cast<uint16_t>(c.code | 0x8000)), c.text);
    }
}

// Fixed counts catch a row lost or added by accident; a deliberate change to a table must update
// its number here.
TEST(StatusTexts, TablesHoldEveryRow)
{
    EXPECT_EQ(codeTableSize(ScsiStatusTable), 11u);
    EXPECT_EQ(codeTableSize(ScsiStateTable), 8u);
    EXPECT_EQ(codeTableSize(IocStatusTable), 60u);
    EXPECT_EQ(codeTableSize(IocLogInfoTable), 84u);
    EXPECT_EQ(codeTableSize(RaidStatusExtTable), 60u);
    EXPECT_EQ(codeTableSize(LibraryStatusTable), 62u);
    // Spot checks at both ends of the sorted tables.
    EXPECT_STREQ(findCodeText(IocLogInfoTable, 0x103F7)->text,
                 "Activation validation - The update is not allowed: New FW does not have support for the Kioxia BICS5 NAND part installed on this board.");
    EXPECT_STREQ(findCodeText(IocStatusTable, 0xF04)->text, "IOC Status: The queue is not able to be deleted");
    EXPECT_STREQ(findCodeText(RaidStatusExtTable, 67)->text,
                 "The requested operation is not possible because the Controller function does not support device manual assignment/un-assignment");
    // Reason 53 has no row, and findCodeText answers nullptr for that. This fits the
    // OkWithInfoScsiFail row, which expects an empty message; getScsiFailReasonCodeDesc supplies
    // the text instead.
    EXPECT_EQ(findCodeText(RaidStatusExtTable, 53), nullptr);
}

// A buffer is expected to be zeroed when it sits at position 2 or later, has flag 2 and was not
// reported as filled. That keeps stale bytes from being read as reply data. By position the
// outcome is 1 and 2 kept, 3 and 4 zeroed, 5 kept.
TEST(BufferClearing, OnlyUnfilledReplyBuffersFromPositionTwo)
{
    Packet pk;
    LibCmdParam* p = pk.get();
    p->cmdType = VT8_CMD_TYPE_MPI;
    p->cmd = VT8_DCMD_PASSTHRU;
    p->numDataBufElements = 6;
    // Filling with 0xAA makes both outcomes visible: 0x00 means cleared, 0xAA means left alone.
    // bufs[0] is unused, as position 0 holds the frame.
    std::vector<std::vector<uint8_t>> bufs(6, std::vector<uint8_t>(16, 0xAA));
    // Flag 2 marks the buffers the library writes, flag 1 the ones it reads.
    const uint32_t flags[6] = {1, 1, 2, 2, 2, 1};
    // Status 7 at position 2 counts as filled; 2 and 0 at positions 3 and 4 do not.
    const uint32_t status[6] = {0, 0, 7, 2, 0, 0};
    p->databuf[0].u.address = reinterpret_cast<uint64_t>(&pk.frame);
    p->databuf[0].length = 112;
    for (unsigned i = 1; i < 6; ++i) {
        p->databuf[i].u.address = reinterpret_cast<uint64_t>(bufs[i].data());
        p->databuf[i].length = 16;
        p->databuf[i].flags = flags[i];
        p->cmdRsp.dataBufStatus.dataBuffer[i].status = status[i];
    }
    ResponseHandler::handleKV8BufferStatus(p);
    EXPECT_EQ(bufs[1][0], 0xAA);   // the placeholder position is never touched
    EXPECT_EQ(bufs[2][0], 0xAA);   // filled
    // Byte 15 is the last of 16, so this also checks that the clearing runs to the end of the
    // buffer.
    EXPECT_EQ(bufs[3][15], 0x00);  // returned nothing
    EXPECT_EQ(bufs[4][0], 0x00);   // untouched by the library
    EXPECT_EQ(bufs[5][0], 0xAA);   // a buffer the library reads

    // Other commands are left alone.
    bufs[4].assign(16, 0xAA);
    // Just the command changes, so descriptor 4 would be zeroed again if the command were not
    // checked. Assigning 16 bytes to a 16-byte vector keeps its storage, so the address in
    // databuf[4] is still valid.
    p->cmd = VT8_SCSI_PASSTHRU;
    ResponseHandler::handleKV8BufferStatus(p);
    EXPECT_EQ(bufs[4][0], 0xAA);
}

}  // namespace
