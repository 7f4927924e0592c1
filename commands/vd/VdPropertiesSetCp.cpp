// "/cx/vx set <property>=<value>": write, read and drive cache policy, name,
// power saving, automatic background initialisation, unmap, write-same
// unmap and cache bypass of one virtual drive, a list or all of them. Each
// property of each virtual drive is its own commit and its own row.
#include <cstring>
#include <memory>
#include <string>

#include "cmdline/NameText.h"
#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "commands/vd/VdCommon.h"
#include "commands/vd/VdTargets.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/CtrlDataManager.h"
#include "datamgr/VolumeDataManager.h"
#include "facade/VantorumFacade.h"
#include "model/PhysicalDevice.h"
#include "model/VirtualDisk.h"
#include "output/DebugLog.h"
#include "output/ResultCatalogue.h"

namespace {

// kMsgNoConfigInstance and kMsgBadCacheBypass are printed directly; the other texts pass through
// catalogueSubstitute, so they may hold [STR_...] placeholders.
const char kMsgNoConfigInstance[] = "Failed to get configuration instance.";
const char kMsgNotModifiable[] = "Non-Modifiable property";
const char kMsgInvalidVd[] = "Invalid [STR_VD_OBJ] number";
const char kMsgNoVds[] = "No [STR_VD_OBJ]s have been configured.";
const char kMsgNameTooLong[] = "[STR_VD_OBJ] name cannot exceed 15 characters.";
const char kMsgNameChars[] = "Invalid characters present in the [STR_VD_OBJ] name.";
const char kMsgUnsupported[] = "Unsupported operation";
const char kMsgGetPropFailed[] = "Failed to get [STR_VD_OBJ] property";
const char kMsgSetPropFailed[] = "Failed to set [STR_VD_OBJ] property";
const char kMsgGetCacheFailed[] = "Failed to get Cache policy";
const char kMsgSetCacheFailed[] = "Failed to set Cache policy";
const char kMsgPdCacheFailed[] = "Failed to set PDCache policy";
const char kMsgSsdPdCache[] = "SSD [STR_VD_OBJ] Disk cache change is not supported";
const char kMsgMultipleNames[] = "Multiple names not accepted.";
const char kMsgSetNameFailed[] = "Failed to set Name ";
const char kMsgSetPsFailed[] = "Failed to set PS policy";
const char kMsgBgiOnFailed[] = "Failed to enable AutoBGI";
const char kMsgBgiOffFailed[] = "Failed to disable AutoBGI";
const char kMsgNoUnmap[] = "SCSI Unmap not supported";
const char kMsgUnmapEnable[] = "SCSI Unmap Enable";
const char kMsgUnmapFailed[] = "Failed to set SCSI Unmap";
const char kMsgNoWsUnmap[] = "WriteSame Unmap not supported";
const char kMsgWsUnmapEnable[] = "WriteSame Unmap Enable";
const char kMsgWsUnmapFailed[] = "Failed to set WriteSame Unmap.";
const char kMsgNoCacheBypass[] = "Cachebypass is not supported on the [STR_CTRL_OBJ].";
const char kMsgCacheBypassFailed[] = "Failed to set Cachebypass";
const char kMsgWtMode[] = "[STR_VD_OBJ] is currently operating in WT mode.";
const char kMsgBadCacheBypass[] = "Invalid CacheByPass value";

// How a property branch leaves the option loop.
enum class Next { Option, Vd, End };

// run opens an update per option and hands the option to the branch method for its key; the branch
// checks support and changeability, calls the setter, commits and has the row written.
// controller_, ctrl_, config_ and vdId_ are set by run before a branch is entered, so the helpers
// take the current drive from there. The Next a branch returns says whether run goes on to the
// next option, to the next drive, or stops.
class VdPropertiesSetCp : public Processor<VdPropertiesSetCp> {
public:
    static constexpr const char* kLogName = "SetVdPropCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_SET_VD_PROPERTY};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID};

protected:
    int run(CpController* controller, CmdObject* cmd) override;

private:
    void fillVdPropResultRow(uint16_t vdId, const std::string& property, const std::string& value, int status,
                             const std::string& message, json::Object& row, const std::string& errType);
    // Appends a row for the VD.
    void success(const std::string& property, const std::string& value, const std::string& message = std::string());
    void refuse(const std::string& property, const std::string& value, const char* message);
    void fail(const std::string& property, const std::string& value, int status, const char* fallback);

    Next cachePolicy(VirtualDisk* vd, KeyValue* option, bool write);
    Next driveCache(VirtualDisk* vd, KeyValue* option);
    Next name(VirtualDisk* vd, KeyValue* option, KeyValueFinder& finder);
    Next powerSave(VirtualDisk* vd, KeyValue* option);
    Next autoBgi(VirtualDisk* vd, KeyValue* option);
    Next cacheBypass(VirtualDisk* vd, KeyValue* option);
    // wsOption is null when unmap is set alone; skipNext is set to true when the branch has dealt
    // with wsOption as well, so that run passes over it.
    Next unmap(VirtualDisk* vd, KeyValue* option, KeyValue* wsOption, bool& skipNext);
    Next wsUnmap(VirtualDisk* vd, KeyValue* option);
    // The common tail: setter status, then the commit.
    void setAndCommit(VirtualDisk* vd, const std::string& property, const std::string& value, int setStatus,
                      const char* setFallback, const char* commitFallback);
    // Whether a property read with that status and changeable flag may be
    // set; the failed or refused row otherwise.
    bool modifiable(const std::string& property, const std::string& value, int getStatus, bool changeable,
                    const char* getFallback);
    // Whether the controller answers its unmap capabilities; the command
    // ends with the failed status otherwise.
    bool unmapCapability(bool& unmapSupported, bool& wsSupported);
    // Whether status is the reboot notice (2) the firmware gave as its
    // extended status; its own status 2 (refused) is a failure.
    static bool isNotice(int status)
    {
        return status == 2 && VantorumFacade::lastStatusIsNotice(status, KV8_DCMD_LD_PROPERTIES_SET);
    }
    // The tail of the unmap settings, where the reboot notice counts as done:
    // setter status, commit, and the row whose message is enabledText (or
    // the firmware's text for a commit of 2); commitLog heads the debug
    // line of the commit's status.
    void commitUnmap(VirtualDisk* vd, const std::string& property, const char* value, int setStatus,
                     const char* enabledText, const char* commitFallback, const char* commitLog);

    Controller* controller_ = nullptr;
    CtrlDataManager* ctrl_ = nullptr;
    ConfigDataManager* config_ = nullptr;
    // The drive the row helpers write for; run sets it before the first row of a drive.
    uint16_t vdId_ = 0;
    json::Object row_;
    // Set by a refused or failed row and kept across drives; it turns the command's result into 1.
    bool failed_ = false;
    // Set when write-back was committed but the drive still reports otherwise; kept across drives,
    // so one such drive is enough for the closing message.
    bool wtNotice_ = false;
    // Used only along with Next::End: the branch that returns End has set it first, and run
    // returns it as the command's result.
    int endCode_ = 0;
};

// The status shapes the whole row. Status 0 reads Success with dashes in the error columns unless
// a message is given; -1 from refuse reads Failed with type CLI; a reboot notice of 2 reads
// Success but still shows code 2 and the firmware's text.
void VdPropertiesSetCp::fillVdPropResultRow(uint16_t vdId, const std::string& property, const std::string& value,
                                      int status, const std::string& message, json::Object& row,
                                      const std::string& errType)
{
    const bool ok = status == 0 || isNotice(status);
    row[vdcmd::vdTerm()] = json::Number(vdId);
    row["Property"] = json::String(property.empty() ? std::string("-") : property);
    row["Value"] = json::String(value.empty() ? std::string("-") : value);
    row["Status"] = json::String(ok ? "Success" : "Failed");
    row["ErrType"] = json::String(status == 0 || errType.empty() ? std::string("-") : errType);
    // Both arms are wrapped in UnknownElement because ?: needs one common type and the column
    // holds either a number or a string.
    row["ErrCd"] = status != 0 ? json::UnknownElement(json::Number(status, 1)) : json::UnknownElement(json::String("-"));
    // A message is kept even at status 0, which is how commitUnmap shows its text in a successful
    // row.
    row["ErrMsg"] = json::String(status == 0 && message.empty() ? std::string("-") : message);
}

void VdPropertiesSetCp::success(const std::string& property, const std::string& value, const std::string& message)
{
    fillVdPropResultRow(vdId_, property, value, 0, message, row_, "-");
    m_detailedRows->pushBack(row_);
}

// For refusals decided here and not by the firmware, hence the fixed -1 and the type CLI.
void VdPropertiesSetCp::refuse(const std::string& property, const std::string& value, const char* message)
{
    fillVdPropResultRow(vdId_, property, value, -1, catalogueSubstitute(message), row_, "CLI");
    m_detailedRows->pushBack(row_);
    failed_ = true;
}

// Turns a firmware status into a row: the firmware's description first, then fallback if that is
// empty. fallback may be null, as cacheBypass passes it for the read, and the message is then left
// empty.
void VdPropertiesSetCp::fail(const std::string& property, const std::string& value, int status, const char* fallback)
{
    std::string message;
    getfwerrordescription(status, message, *m_errorType);
    if (message.empty() && fallback != nullptr)
        message = catalogueSubstitute(fallback);
    fillVdPropResultRow(vdId_, property, value, status, message, row_, *m_errorType);
    m_detailedRows->pushBack(row_);
    // The firmware's notice on the commit (a reboot is needed) tells of a
    // change that was made: its row reads Success, and the command has not
    // failed over it.
    if (!isNotice(status))
        failed_ = true;
}

// The setter has already run when this is entered, since its result is an argument. endUpdate is
// called only if that result is 0, so a rejected value is not committed; one row is written on
// each path.
void VdPropertiesSetCp::setAndCommit(VirtualDisk* vd, const std::string& property, const std::string& value,
                               int setStatus, const char* setFallback, const char* commitFallback)
{
    if (setStatus != 0)
        return fail(property, value, setStatus, setFallback);
    const int commit = vd->endUpdate();
    if (commit != 0)
        return fail(property, value, commit, commitFallback);
    success(property, value);
}

// Tests the status before the flag, so that a failed read is reported with its own status and not
// as a non-modifiable property. When false comes back the row is already written and the caller
// just returns.
bool VdPropertiesSetCp::modifiable(const std::string& property, const std::string& value, int getStatus, bool changeable,
                             const char* getFallback)
{
    if (getStatus != 0) {
        fail(property, value, getStatus, getFallback);
        return false;
    }
    if (!changeable) {
        refuse(property, value, kMsgNotModifiable);
        return false;
    }
    return true;
}

// The status of the capability call is stored in endCode_ so that the caller can return Next::End
// and run can pass it on. The caller uses the two flags on a true return alone.
bool VdPropertiesSetCp::unmapCapability(bool& unmapSupported, bool& wsSupported)
{
    const uint32_t capability = ctrl_->doesCtrlSupportUnmap(unmapSupported, wsSupported);
    if (capability != 0)
        endCode_ = static_cast<int>(capability);
    return capability == 0;
}

// Differs from setAndCommit in two ways: a setter status of 2 still goes on to the commit, and a
// commit answered by the reboot notice is written through success, so its row shows no error code
// but has the firmware's text as its message.
void VdPropertiesSetCp::commitUnmap(VirtualDisk* vd, const std::string& property, const char* value, int setStatus,
                              const char* enabledText, const char* commitFallback, const char* commitLog)
{
    if (setStatus != 0 && setStatus != 2)
        return fail(property, value, setStatus, enabledText);
    const int commit = vd->endUpdate();
    debugLog(4, "%s retCode:%d", commitLog, commit);
    if (commit != 0 && !isNotice(commit))
        return fail(property, value, commit, commitFallback);
    std::string message;
    std::string type;
    getfwerrordescription(commit, message, type);
    if (commit == 0 || message.empty())
        message = catalogueSubstitute(enabledText);
    success(property, value, message);
}

// Read and write policy share one byte: bits 0x03 hold the write part and 0x04 the read part. The
// current byte is read first and only the requested part changed, so the other setting survives.
// Starting from 0x05, WT gives 0x04, AWB gives 0x07 and NoRA gives 0x01.
Next VdPropertiesSetCp::cachePolicy(VirtualDisk* vd, KeyValue* option, bool write)
{
    const char* property = write ? "Write Cache Policy" : "Read Cache Policy";
    const int token = option->getInt();
    bool supported = false;
    if (write)
        ctrl_->isLdWritePolicyChangeSupported(supported);
    else
        ctrl_->isLdReadPolicyChangeSupported(supported);
    // supported starts false, so a query that does not set it ends in this refusal.
    if (!supported) {
        refuse(property, "", kMsgUnsupported);
        return Next::Option;
    }
    uint8_t policy = 0;
    bool populated = false, changeable = false;
    const int get = vd->getCachePolicy(&policy, &populated, &changeable);
    if (!modifiable(property, "", get, changeable, kMsgGetCacheFailed))
        return Next::Option;
    debugLog(4, "SetVdCp - Process - Cache policy:%d", policy);
    std::string value;
    if (write) {
        // Both write bits are cleared before the new ones are set; going from AWB to WB would
        // otherwise leave 0x02 behind.
        policy &= static_cast<uint8_t>(~0x03);
        if (token == TOKEN_WB) {
            policy |= 0x01;
            value = "WB";
        } else if (token == TOKEN_AWB || token == TOKEN_FWB) {
            policy |= 0x03;
            value = "AWB";
        } else {
            value = "WT";
        }
    } else if (token == TOKEN_RAN) {
        policy &= static_cast<uint8_t>(~0x04);
        value = "NoRA";
    } else {
        policy |= 0x04;
        value = "RA";
    }
    debugLog(4, "SetVdCp - Process - New cache policy:%d", policy);
    // The set and the commit are spelled out because the read-back below must run only after a
    // commit that returned 0, which setAndCommit does not report.
    const int set = vd->setCurrentCachePolicy(policy);
    if (set != 0) {
        fail(property, value, set, kMsgSetCacheFailed);
        return Next::Option;
    }
    const int commit = vd->endUpdate();
    if (commit != 0) {
        fail(property, value, commit, write ? kMsgSetPropFailed : kMsgSetCacheFailed);
        return Next::Option;
    }
    // Write-back can be accepted and still not be in effect, so the current policy is read again
    // after the commit. A clear 0x01 bit leaves the row a success and only raises the notice that
    // the drive is operating in WT mode.
    if (write && token == TOKEN_WB) {
        uint8_t current = 0;
        vd->getUpdatedCurrentWritePolicy(&current);
        debugLog(3, "SetVdCp::process - getUpdatedCachePolicy - CachePolicy:%d", current);
        if ((current & 0x01) == 0) {
            debugLog(3, "SetVdCp::process - getUpdatedCachePolicy - currentPolWT is set");
            wtNotice_ = true;
        }
    }
    success(property, value);
    return Next::Option;
}

// Sets the cache policy of the physical drives behind the virtual drive. For on and off it first
// works out whether these are all SSDs, since the controller may not support a change there; the
// default setting goes straight to the policy.
Next VdPropertiesSetCp::driveCache(VirtualDisk* vd, KeyValue* option)
{
    const char* property = "Drive Write Cache Policy";
    const int token = option->getInt();
    bool supported = false;
    ctrl_->isLdDiscCachePolicyChangeSupported(supported);
    if (!supported) {
        refuse(property, "", kMsgUnsupported);
        return Next::Option;
    }
    if (token == TOKEN_ON || token == TOKEN_OFF) {
        uint8_t ssdChange = 0;
        int status = static_cast<int>(ctrl_->isLDSSDWriteCacheChangeSupported(&ssdChange));
        // The configuration is updated before the drive list is taken from it, and each step runs
        // only while the earlier ones returned 0, so a single test below covers the three.
        if (status == 0)
            status = static_cast<int>(config_->updateConfig(controller_, false, false, true, false, false));
        ArrayList<PhysicalDevice*> drives(32);
        if (status == 0)
            status = config_->getPdListInLD(&drives, vdId_);
        if (status != 0) {
            fail(property, "", status, kMsgPdCacheFailed);
            return Next::Option;
        }
        // Stays true only if every listed drive reports media type 2. A null entry or a type left
        // unset keeps 255 and counts as not SSD, so types 2, 2, 1 give false; an empty list leaves
        // it true.
        bool ssd = true;
        for (unsigned short i = 0; i < drives.getCount(); ++i) {
            uint8_t media = 255;
            if (drives.get(i) != nullptr)
                drives.get(i)->getMediaType(&media);
            if (media != 2)
                ssd = false;
        }
        debugLog(4, "SetVdCp - Process - isSSDVD:%d", ssd);
        if (ssd && !ssdChange) {
            refuse(property, "", kMsgSsdPdCache);
            return Next::Option;
        }
    }
    uint8_t policy = 0;
    bool populated = false, changeable = false;
    const int get = vd->getDiskCachePolicy(&policy, &populated, &changeable);
    if (!modifiable(property, "", get, changeable, kMsgPdCacheFailed))
        return Next::Option;
    // Tokens other than on and off become 0, the default; on is 1 and off is 2, so off must not be
    // sent as 0.
    const uint8_t code = token == TOKEN_ON ? 1 : token == TOKEN_OFF ? 2 : 0;
    const char* value = code == 1 ? "On" : code == 2 ? "Off" : "Default";
    setAndCommit(vd, property, value, vd->setDiskCachePolicy(code), kMsgPdCacheFailed, kMsgSetPropFailed);
    return Next::Option;
}

Next VdPropertiesSetCp::name(VirtualDisk* vd, KeyValue* option, KeyValueFinder& finder)
{
    const char* property = "Name";
    const char* current = nullptr;
    bool populated = false, changeable = false;
    // The current name itself is not used; the read is made for its status and the changeable
    // flag.
    const int get = vd->getName(&current, &populated, &changeable);
    if (!modifiable(property, "", get, changeable, kMsgPdCacheFailed))
        return Next::Option;
    // A second name stops the whole command, not just this drive: the row shows the second name
    // and -1 becomes the result. This is tested before the first name is written.
    if (finder.countKey(TOKEN_NAME) > 1) {
        refuse(property, finder.find(TOKEN_NAME, 1)->getString(), kMsgMultipleNames);
        endCode_ = -1;
        return Next::End;
    }
    const std::string text = option->getString();
    if (text.size() > 15) {
        refuse(property, "", kMsgNameTooLong);
        return Next::Option;
    }
    if (!isStorableName(text, NameChars::AsciiWord)) {
        refuse(property, "", kMsgNameChars);
        return Next::Option;
    }
    // Zero-filled and two bytes longer than the longest name of 15, so the copy leaves a
    // terminator in place without writing one.
    char buffer[17] = {};
    std::memcpy(buffer, text.data(), text.size());
    setAndCommit(vd, property, text, vd->setName(buffer), kMsgSetNameFailed, kMsgSetPropFailed);
    return Next::Option;
}

Next VdPropertiesSetCp::powerSave(VirtualDisk* vd, KeyValue* option)
{
    const char* property = "Power Saving Policy";
    uint8_t value = 0;
    bool populated = false, changeable = false;
    const int get = vd->getPowerSavePolicy(&value, &populated, &changeable);
    if (!modifiable(property, "", get, changeable, kMsgPdCacheFailed))
        return Next::Option;
    const int token = option->getInt();
    // Another token returns without a row and without a commit. Of the two accepted ones, default
    // is sent as 2 and none as 1.
    if (token != TOKEN_DEFAULT && token != TOKEN_NONE)
        return Next::Option;
    const bool dflt = token == TOKEN_DEFAULT;
    setAndCommit(vd, property, dflt ? "Default" : "None", vd->setPowerSavePolicy(dflt ? 2 : 1), kMsgSetPsFailed,
                 kMsgSetPropFailed);
    return Next::Option;
}

Next VdPropertiesSetCp::autoBgi(VirtualDisk* vd, KeyValue* option)
{
    const char* property = "Auto BGI";
    uint8_t value = 0;
    bool populated = false, changeable = false;
    const int get = vd->getNoBgi(&value, &populated, &changeable);
    if (!modifiable(property, "", get, changeable, kMsgPdCacheFailed))
        return Next::Option;
    const int token = option->getInt();
    if (token != TOKEN_ON && token != TOKEN_OFF)
        return Next::Option;
    const bool on = token == TOKEN_ON;
    const char* fallback = on ? kMsgBgiOnFailed : kMsgBgiOffFailed;
    // The setting is a negative, no BGI, so the user's on is sent as 0 and off as 1.
    setAndCommit(vd, property, on ? "On" : "Off", vd->setNoBgi(on ? 0 : 1), fallback, fallback);
    return Next::Option;
}

Next VdPropertiesSetCp::cacheBypass(VirtualDisk* vd, KeyValue* option)
{
    const char* property = "Cachebypass";
    const std::string value = vdcmd::upper(option->getString());
    uint8_t supported = 0;
    ctrl_->isCbsupported(&supported);
    if (!supported) {
        refuse(property, value, kMsgNoCacheBypass);
        return Next::Option;
    }
    uint8_t mode = 0;
    bool populated = false, changeable = false;
    const int get = vd->getCbMode(&mode, &populated, &changeable);
    if (!modifiable(property, value, get, changeable, nullptr))
        return Next::Option;
    struct Choice {
        const char* text;
        uint8_t size;
        uint8_t mode;
    };
    // size is the power of two by which 64 is multiplied: 64 has 0, 256 has 2 and 1024 has 4.
    // These sizes go with mode 1, while ALL and NONE are modes 2 and 0 with size 0. The value was
    // put in capitals before, so all matches ALL.
    static const Choice kChoices[] = {{"ALL", 0, 2},  {"NONE", 0, 0}, {"64", 0, 1},  {"128", 1, 1},
                                      {"256", 2, 1}, {"512", 3, 1},  {"1024", 4, 1}};
    const Choice* chosen = nullptr;
    for (const Choice& c : kChoices)
        if (chosen == nullptr && value == c.text)
            chosen = &c;
    if (chosen == nullptr) {
        fillVdPropResultRow(vdId_, property, value, -1, kMsgBadCacheBypass, row_, "CLI");
        m_detailedRows->pushBack(row_);
        failed_ = true;
        // Leaves the option loop for this drive; its remaining options are not looked at, and run
        // carries on with the next drive.
        return Next::Vd;
    }
    debugLog(3, "SetVdCp::process - cbSize:%d cbMode:%d", chosen->size, chosen->mode);
    setAndCommit(vd, property, value, vd->setCbbypass(chosen->size, chosen->mode), kMsgCacheBypassFailed,
                 kMsgCacheBypassFailed);
    return Next::Option;
}

// Sets unmap alone or together with write-same unmap. In the combined case both setters run under
// the one update that run opened and share one commit and one row.
Next VdPropertiesSetCp::unmap(VirtualDisk* vd, KeyValue* option, KeyValue* wsOption, bool& skipNext)
{
    const bool on = option->getInt() == TOKEN_ON;
    const char* value = on ? "On" : "Off";
    bool unmapSupported = false, wsSupported = false;
    if (!unmapCapability(unmapSupported, wsSupported))
        return Next::End;
    debugLog(4, "SetVdPropCp::process - isUnmapVDSupported:%d", unmapSupported);
    if (!unmapSupported) {
        refuse("Unmap", value, kMsgNoUnmap);
        return Next::Option;
    }
    int status = vd->setUnmap(on);
    debugLog(4, "SetVdPropCp::process - setScsiUnmap retCode:%d", status);
    std::string property = "Unmap";
    if (wsOption != nullptr) {
        // Set before the support test, so that run passes over the write-same option even when it
        // is refused here; it would otherwise be handled a second time.
        skipNext = true;
        debugLog(4, "SetVdPropCp::process -wsUnmapSupported:%d", wsSupported);
        if (!wsSupported) {
            refuse("WSUnmap", value, kMsgNoWsUnmap);
            return Next::Option;
        }
        status = vd->setWSUnmap(wsOption->getInt() == TOKEN_ON);
        debugLog(4, "SetVdPropCp::process -setWSUnmap retCode:%d wsUnmaptype:%d", status,
                 wsOption->getInt() == TOKEN_ON);
        property = "Unmap/Writesame unmap";
    }
    commitUnmap(vd, property, value, status, kMsgUnmapEnable, kMsgUnmapFailed,
                "SetVdPropCp::process - endUpdate");
    return Next::Option;
}

// Reached when unmap has not already taken this option along. It needs just the write-same
// capability; the unmap flag is fetched because both come from one call.
Next VdPropertiesSetCp::wsUnmap(VirtualDisk* vd, KeyValue* option)
{
    const char* property = "Writesame Unmap";
    const bool on = option->getInt() == TOKEN_ON;
    const char* value = on ? "On" : "Off";
    bool unmapSupported = false, wsSupported = false;
    if (!unmapCapability(unmapSupported, wsSupported))
        return Next::End;
    if (!wsSupported) {
        refuse(property, value, kMsgNoWsUnmap);
        return Next::Option;
    }
    commitUnmap(vd, property, value, vd->setWSUnmap(on), kMsgWsUnmapEnable, kMsgWsUnmapFailed,
                "SetVdPropCp::process -endUpdate");
    return Next::Option;
}

int VdPropertiesSetCp::run(CpController* cpController, CmdObject* cmd)
{
    KeyValueFinder finder(cmd->getKeyValueList());
    showDetailsAlways = true;
    controller_ = cpController->getController();
    ctrl_ = CtrlDataManager::getInstance(controller_);
    config_ = ConfigDataManager::getInstance(controller_);
    // The branches use both instances without testing them again, so the command stops here if one
    // is missing.
    if (config_ == nullptr || ctrl_ == nullptr) {
        debugLog(3, "SetVdPropCp::process ConfigDataManager instance failed");
        return handleOutput(-1, kMsgNoConfigInstance);
    }
    int rc = 0;
    if (!vdcmd::readVdList(*this, config_, kLogName, rc))
        return rc;
    ArrayList<VirtualDisk*>* vdList = config_->getVdList();
    const unsigned short vdCount = vdList != nullptr ? vdList->getCount() : 0;
    debugLog(4, "SetVdPropCp::process - logDrvCnt:%d", vdCount);
    vdcmd::VdSelection selection = vdcmd::selectVds(finder, vdList);
    if (selection.all && vdCount == 0)
        return handleOutput(-1, catalogueSubstitute(kMsgNoVds));
    debugLog(4, "SetVdPropCp::process - userLdCount:%d", static_cast<int>(selection.targets.size()));

    for (const vdcmd::VdTarget& target : selection.targets) {
        // Rows are built in the one row_ object; fillVdPropResultRow assigns all seven columns, so
        // an earlier option's values do not show up in the next row.
        row_.clear();
        vdId_ = target.targetId;
        VirtualDisk* vd = target.vd;
        if (vd == nullptr) {
            refuse("", "", kMsgInvalidVd);
            continue;
        }
        const int options = finder.getCount();
        bool skipNext = false;
        Next next = Next::Option;
        for (int i = 0; i < options && next == Next::Option; ++i) {
            KeyValue* option = finder.getAt(i);
            const unsigned short key = option->getKey();
            // The address keys sit in the same list as the properties; they are passed over before
            // an update is opened.
            if (key == TOKEN_OBJ_CONTROLLER || key == TOKEN_OBJ_SAS || key == TOKEN_OBJ_VD)
                continue;
            if (skipNext) {
                skipNext = false;
                continue;
            }
            // Opened anew for each option because the branches commit or fail one property at a
            // time. A failure that does not end the command costs one row and this option, and the
            // loop goes on.
            const int begin = vd->beginUpdate();
            // A hold of the controller that cannot be taken ends the command
            // with nothing sent.
            if (begin != 0 && lastFailureIsOwnStep(begin))
                return endAtOnce(begin);
            if (begin != 0) {
                fail("", "", begin, kMsgGetPropFailed);
                continue;
            }
            switch (key) {
            case TOKEN_WRITE_CACHE: next = cachePolicy(vd, option, true); break;
            case TOKEN_RC: next = cachePolicy(vd, option, false); break;
            case TOKEN_PDCACHE: next = driveCache(vd, option); break;
            case TOKEN_NAME: next = name(vd, option, finder); break;
            case TOKEN_PS: next = powerSave(vd, option); break;
            case TOKEN_AUTOBGI: next = autoBgi(vd, option); break;
            case TOKEN_CACHEBYPASS: next = cacheBypass(vd, option); break;
            case TOKEN_UNMAP: {
                KeyValue* ws = nullptr;
                if (finder.countKey(TOKEN_WSUNMAP) > 0 && i + 1 < options)
                    ws = finder.getAt(i + 1);
                next = unmap(vd, option, ws, skipNext);
                break;
            }
            case TOKEN_WSUNMAP: next = wsUnmap(vd, option); break;
            default: break;
            }
        }
        // Next::Vd has merely left the inner loop and falls through to the next target; End
        // returns at once, so later drives are not touched.
        if (next == Next::End)
            return endCode_;
    }
    const std::string description = wtNotice_ ? catalogueSubstitute(kMsgWtMode) : std::string();
    // A property of any VD that failed or was refused fails the command
    // with 1 (a refusal's code); a failed row that carries the firmware's
    // status decides the exit.
    return handleOutput(failed_ ? 1 : 0, description);
}

}  // namespace

VT_PROCESSOR(VdPropertiesSetCp)
