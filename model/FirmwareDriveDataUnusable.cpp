// Why a drive is unusable, and the reconfiguration information of an NVMe
// drive as three tables.
#include "output/DebugLog.h"
#include "output/ResultCatalogue.h"
#include "facade/VantorumFacade.h"
#include "model/DriveRecords.h"
#include "model/ModelLinks.h"
#include "model/FirmwareDriveData.h"
#include "model/FirmwareDriveDataText.h"

using namespace drv;

namespace {

// Pairs an error code with the number of its catalogue message. errorText searches the table from
// the front, so the order of the entries does not matter as long as no code appears twice.
struct ErrorText {
    uint8_t code;
    uint32_t message;
};

// Error codes of the dynamic information (byte 50) and their catalogue messages.
const ErrorText kErrors[] = {
    {0x00, 0x5189}, {0x01, 0x518A}, {0x02, 0x518B}, {0x03, 0x518C}, {0x04, 0x518D}, {0x05, 0x518E}, {0x06, 0x5188},
    {0x10, 0x5179}, {0x11, 0x517A}, {0x12, 0x517B}, {0x1F, 0x517C}, {0x20, 0x517D}, {0x21, 0x517E}, {0x22, 0x517F},
    {0x23, 0x5180}, {0x24, 0x5181}, {0x25, 0x5182}, {0x26, 0x5183}, {0x27, 0x5184}, {0x28, 0x5185}, {0x29, 0x5186},
    {0x2F, 0x5187}, {0x30, 0x515D}, {0x31, 0x515E}, {0x32, 0x515F}, {0x33, 0x5160}, {0x34, 0x5161}, {0x40, 0x5162},
    {0x41, 0x5163}, {0x42, 0x5164}, {0x43, 0x5165}, {0x44, 0x5166}, {0x45, 0x5167}, {0x46, 0x5168}, {0x47, 0x5169},
    {0x48, 0x516A}, {0x49, 0x516B}, {0x4A, 0x516C}, {0x4B, 0x516D}, {0x4C, 0x516E}, {0x4D, 0x516F}, {0x4E, 0x5170},
    {0x4F, 0x5171}, {0x50, 0x5172},
};
// Code 0x51 (incompatible settings) by its recovery reason 0..5.
const uint32_t kIncompatible[] = {0x5173, 0x5174, 0x5175, 0x5176, 0x5177, 0x5178};

// Code 0x51 is the one code whose text depends on the reason, so it is handled before the table. A
// reason above 5 gives an empty text there, while a code missing from the table gives "Unknown".
std::string errorText(uint8_t code, uint8_t reason)
{
    if (code == 0x51)
        return reason <= 5 ? catalogueMessage(kIncompatible[reason]) : std::string();
    for (const ErrorText& e : kErrors)
        if (e.code == code)
            return catalogueMessage(e.message);
    return "Unknown";
}

// The metadata type's text; "-" for a type without one.
const char* metadataTextOrDash(uint16_t type)
{
    // The types are single bits, not a running number, so 0 and combinations such as 3 end in "-".
    switch (type) {
    case 1: return "None";
    case 2: return "PIType-1";
    case 4: return "PIType-2";
    case 8: return "PIType-3";
    default: return "-";
    }
}

}  // namespace

// Fills one row from the dynamic information. A value is shown if the twin record marks it as
// filled in and is "-" otherwise, so a missing flag is not mistaken for "No".
int FirmwareDriveData::getUnusableDriveDetails(json::Object& row)
{
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    const uint8_t* dyn = kvPdDynamicInfoPtr_;
    const uint8_t* twin = dynamicTwin_;
    if (filled(twin, 8, 2))
        row["PID"] = json::Number(u16(dyn, 8));
    else
        row["PID"] = json::String("-");
    row["Recoverable"] = bitFilled(twin, 48, 0) ? drvtext::yesNo(bit(dyn, 48, 0)) : json::String("-");
    row["Recovery in Progress"] = bitFilled(twin, 48, 1) ? drvtext::yesNo(bit(dyn, 48, 1)) : json::String("-");
    // The reason is the low four bits of byte 51. If it was not filled in, 0 is used, and code
    // 0x51 then shows the first of its texts.
    const uint8_t reason = filled(twin, 51, 1) ? (dyn[51] & 0x0F) : 0;
    // The JSON view lists several drives as one table: every row has the column.
    row["Error Details"] = json::String(filled(twin, 50, 1) ? errorText(dyn[50], reason) : std::string("-"));
    return 0;
}

// Asks the controller for the drive's reconfiguration record and its two lists, and turns them
// into rows for three tables. Rows are added after the last call that can end the function early,
// so on an error the three arrays are as the caller passed them.
int FirmwareDriveData::showDriveReconfigInfo(uint8_t mode, json::Array& summary, json::Array& formats, json::Array& options)
{
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    uint8_t units = 1;
    ctrlDataLink().getSupportedSizeBaseUnits(controller_, units);
    // These start as "no id" because the return codes of the three getters are not checked.
    uint16_t deviceId = kNoId16, enclId = kNoId16, slot = kNoId16;
    getDeviceId(&deviceId);
    getEnclDeviceId(&enclId);
    VantorumFacadeKV* facade = VantorumFacadeKV::getInstance();
    if (!facade)
        return -1;
    rc = getKvPdInfo(true, true, false);
    if (rc != 0)
        return rc;

    uint8_t info[KV8_PD_RECONFIG_RECORD_SIZE] = {};
    uint8_t twin[KV8_PD_RECONFIG_RECORD_SIZE] = {};
    fw::HeldAnswer optionArray;
    fw::HeldAnswer formatArray;
    KV8_DCMD_MBOX mbox;
    std::memset(&mbox, 0, sizeof mbox);
    // The device id goes in the low 16 bits and the mode above it: device 0x0012 with mode 1 gives
    // 0x00010012.
    mbox.w[0] = static_cast<uint32_t>(deviceId) + (static_cast<uint32_t>(mode) << 16);
    uint32_t status = facade->getReconfigurInfo(getLibCtrlId(), info, &optionArray, &formatArray, twin, mbox);
    if (status != 0)
        return static_cast<int>(status);

    const bool slotKnown = filled(staticTwin_, 20, 2);
    getSlotNumber(&slot);
    const std::string place = drvtext::enclSlotText(enclId, slotKnown, slot);
    // Halving turns a count of 512-byte units into KiB, so 2048 becomes 1024. A field that was not
    // filled in shows "-".
    auto size = [&](size_t at) {
        return filled(twin, at, 8) ? json::String(drvtext::sizeKiB(u64(info, at) >> 1, units)) : json::String("-");
    };
    // Bits 3, 4 and 5 must all be set for a summary row; 0x18 is not enough. The other two tables
    // are filled either way.
    if ((info[0] & 0x38) == 0x38) {
        json::Object row;
        row["EID:Slt"] = json::String(place);
        row["PID"] = json::Number(deviceId);
        row["TotalCapacity"] = size(8);
        row["RemainingSize"] = size(16);
        // Every row has every column; a value the record leaves out shows "-".
        row["MgmtSupported"] = bitFilled(twin, 24, 0) ? drvtext::yesNo(bit(info, 24, 0)) : json::String("-");
        // Byte 24 holds two values: bit 0 is the management flag and the upper seven bits are the
        // namespace count. 0x81 means "Yes" and 64. The mask keeps the flag's twin bit from
        // vouching for the count.
        if (twin[24] & 0xFE)
            row["MaxSupNS"] = json::Number(info[24] >> 1);
        else
            row["MaxSupNS"] = json::String("-");
        row["UnfrmFmtReq"] = bitFilled(twin, 25, 0) ? drvtext::yesNo(bit(info, 25, 0)) : json::String("-");
        summary.pushBack(row);
    }

    const ReplyArrayView optionList(optionArray, KV8_PD_RECONFIG_OPTION_SIZE);
    for (size_t i = 0; i < optionList.count(); ++i) {
        const uint8_t* e = optionList.at(i);
        json::Object row;
        row["PID"] = json::Number(deviceId);
        row["NSID"] = json::Number(u32(e, 0));
        static const char* const kOptions[] = {"512", "512-PI8", "4096", "4096-PI8"};
        std::string text;
        // The options are a bit mask and several may apply: 0x05 gives "512,4096". With none of
        // the four bits set the text is empty.
        for (unsigned b = 0; b < 4; ++b)
            if (u16(e, 4) >> b & 1u)
                text += (text.empty() ? "" : ",") + std::string(kOptions[b]);
        row["ReconfigOptions"] = json::String(text);
        row["MetaDataType"] = json::String(metadataTextOrDash(u16(e, 6)));
        options.pushBack(row);
    }

    const ReplyArrayView formatList(formatArray, KV8_PD_RECONFIG_FORMAT_SIZE);
    for (size_t i = 0; i < formatList.count(); ++i) {
        const uint8_t* e = formatList.at(i);
        json::Object row;
        row["PID"] = json::Number(deviceId);
        row["NSID"] = json::Number(u32(e, 0));
        row["Size"] = json::String(drvtext::sizeKiB(u64(e, 8) >> 1, units));
        static const char* const kConfigs[] = {"512", "512-PI", "4096", "4096-PI"};
        const char* config = "-";
        // Here one format is shown, so the lowest set bit wins: 0x06 gives "512-PI". Without any
        // of the four bits the "-" stays.
        for (unsigned b = 0; b < 4; ++b) {
            if (e[16] >> b & 1u) {
                config = kConfigs[b];
                break;
            }
        }
        row["Config"] = json::String(config);
        row["MetaDataType"] = json::String(metadataTextOrDash(e[17]));
        formats.pushBack(row);
    }
    return 0;
}
