// "/cx show": the controller summary (basics, foreign configurations, drive
// groups, virtual drives, missing drives, drives, enclosures, energy pack),
// or, as "/cx show <property>" (rebuildrate, bootmode, time, ...), the rows
// of that controller property.
#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "commands/controller/CtrlPropTexts.h"
#include "commands/security/ForeignConfigCp.h"
#include "controller/Controller.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/CtrlDataManager.h"
#include "datamgr/DriveDataManager.h"
#include "datamgr/VolumeDataManager.h"
#include "output/DebugLog.h"
#include "output/ResultCatalogue.h"

namespace {

using ctrlprop::driveTerm;
using ctrlprop::format;
using ctrlprop::jbodTerm;
using ctrlprop::onOff;

// The ids down to kMsgVirtualDrives go to sectionFailed, which uses one only when the firmware
// error lookup yields no text for the failing summary section.
constexpr int kMsgCtrlInfo = 2318;
constexpr int kMsgForeign = 4110;
constexpr int kMsgDriveInfo = 4114;
constexpr int kMsgEnclosure = 4115;
constexpr int kMsgEnergyPack = 4116;
constexpr int kMsgMissingDrives = 4117;
constexpr int kMsgDriveGroups = 4118;
constexpr int kMsgVirtualDrives = 4119;
// This id and the next two are the messages of unsupportedRow, shown in place of a property the
// controller cannot offer. The ids from kMsgMaintainJbodHistory on serve as row labels instead, so
// those labels come from the catalogue and not from literals in showProperty.
constexpr int kMsgEmergencySpare = 20551;
constexpr int kMsgDegradedMedia = 20556;
constexpr int kMsgSesMultipath = 20557;
constexpr int kMsgMaintainJbodHistory = 20558;
constexpr int kMsgFailJbodOnSmartError = 20559;
constexpr int kMsgSmartPollJbod = 20560;
constexpr int kMsgFwJbodSecurity = 20561;
constexpr int kMsgHostJbodSecurity = 20562;
constexpr int kMsgJbodSesManagement = 20563;
constexpr int kMsgUGoodSecurity = 20922;

// The code shown for a failing status: its low byte, or 255 when that byte
// alone would read as success. Failure itself is decided on the whole value.
int statusByte(uint32_t status)
{
    // Two examples: 0x0000010C gives 0x0C, so 12 is shown. 0x00000100 has a low byte of 0 and
    // gives 255, since a failure shown as 0 would look like success. Callers must test the whole
    // status for zero first, because a status of 0 would also come out as 255 here.
    const int low = static_cast<int>(status & 0xFFu);
    return low != 0 ? low : 0xFF;
}

// What a getter delivered: its load status, the value and whether the
// firmware filled it.
struct Reading {
    // The defaults describe a successful read of an unpopulated value, which view() reports as
    // "Unavailable". Code that fills a Reading by hand must therefore set populated itself if it
    // wants the value shown. The value means something only when status is 0 and populated is
    // true.
    uint32_t status = 0;
    uint64_t value = 0;
    bool populated = false;
};

// Adapts a getter with pointer parameters to the common Reading. T is deduced from the getter, so
// one function covers its various integer and enum widths and the views need to handle only
// uint64_t. The modifiable flag is required by the getter's signature but dropped, as showing a
// value does not depend on it.
template <typename T>
Reading read(CtrlDataManager* m, uint32_t (CtrlDataManager::*getter)(T*, uint8_t*, uint8_t*))
{
    // The value and both flags start at zero, so a getter that returns early without writing them
    // yields an unpopulated zero and not an indeterminate value.
    T value{};
    uint8_t populated = 0, modifiable = 0;
    Reading r;
    r.status = (m->*getter)(&value, &populated, &modifiable);
    r.value = static_cast<uint64_t>(value);
    r.populated = populated != 0;
    return r;
}

// The counterpart of read() for getters that take references and bool flags. It has its own name,
// so the call site shows which signature the getter has, while the resulting Reading is handled
// the same way.
template <typename T>
Reading readRef(CtrlDataManager* m, uint32_t (CtrlDataManager::*getter)(T&, bool&, bool&))
{
    T value{};
    bool populated = false, modifiable = false;
    Reading r;
    r.status = (m->*getter)(value, populated, modifiable);
    r.value = static_cast<uint64_t>(value);
    r.populated = populated;
    return r;
}

// Serves both forms of the command. run() stores the controller and its data managers in members,
// then takes one of two paths. The summary path lets the managers write their sections straight
// into the response object and keeps one status row. The property path turns each option into
// Readings, lets the views append to values_ and failures_, and publishes both arrays once at the
// end. Both paths share failed_, which decides the final result, so any new section or view must
// set it on failure, directly or through sectionFailed or failureRow.
class CtrlShowCp : public Processor<CtrlShowCp> {
public:
    static constexpr const char* kLogName = "SwCtPrCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_CTRL_INFO};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID, CTRL_TYPE_HBA};

protected:
    int run(CpController* controller, CmdObject* cmd) override;

private:
    // ---- summary ----
    int showSummary(KeyValueFinder& finder);
    // Records a failing section; false when the section succeeded.
    bool sectionFailed(uint32_t status, int message);
    // Shared by the failing and the succeeding summary, so both produce a status row with the same
    // members.
    static void fillStatusRow(int status, const std::string& message, json::Object& row, const std::string& errorType);

    // ---- property views ----
    // A failure row (status nonzero) or a text value row, and a number row.
    static void fillCtrlPropRow(int status, const std::string& label, const std::string& text, json::Object& row,
                                const std::string& errorType)
    {
        ctrlprop::fillCtrlPropRow(status, label, text, row, errorType, false);
    }
    static void fillCtrlPropNumberRow(const std::string& label, long value, json::Object& row)
    {
        ctrlprop::fillCtrlPropNumberRow(label, value, row);
    }
    int showProperties(KeyValueFinder& finder, int first, int last);
    void showProperty(unsigned short key);
    void failureRow(int status, const std::string& label, const std::string& message, const std::string& errorType);
    void valueRow(const std::string& label, const std::string& text);
    void numberRow(const std::string& label, long value);
    // The standard view: a failure row for a failed read, "Unavailable" for
    // an unpopulated value, else the value row that show() builds.
    void view(const std::string& label, const Reading& r, const std::function<void(uint64_t)>& show);
    void numberView(const std::string& label, const Reading& r);
    void textView(const std::string& label, const Reading& r, const std::function<std::string(uint64_t)>& text);
    void onOffView(const std::string& label, const Reading& r, bool onWhenNonzero = false);
    void unsupportedRow(const std::string& label, int message);
    void replaceDriveView();
    void timeView();
    void pciView();
    void secureBootView();
    void vpdView();

    // Set by run() before either path starts. The summary and the views use this pointer and the
    // four managers without further null checks, so they must not be called ahead of run().
    Controller* ctrl_ = nullptr;
    CtrlDataManager* ctrlData_ = nullptr;
    DriveDataManager* driveData_ = nullptr;
    VolumeDataManager* volumeData_ = nullptr;
    ConfigDataManager* configData_ = nullptr;
    // Goes from false to true on the first failure and is not cleared by later successes, so one
    // failing section or property makes the whole command end with 255.
    bool failed_ = false;
    // The overall message handed to handleOutput by the property path. Only pciView writes it; for
    // other properties it stays empty and the failure rows carry the text.
    std::string description_;
    json::Object statusRow_;
    // Value rows collect here in the order of the options on the command line. Failure rows go to
    // failures_ instead, because the two are published in different places: the response object
    // and the detailed rows.
    json::Array values_;
    json::Array failures_;
};

int CtrlShowCp::run(CpController* controller, CmdObject* cmd)
{
    debugLog(4, "SwCtPrCp::process - ENTERING");
    ctrl_ = controller != nullptr ? controller->getController() : nullptr;
    // Without a controller there is nothing to ask for data managers, so the command ends here
    // with -1.
    if (ctrl_ == nullptr)
        return handleOutput(-1, std::string());
    KeyValueFinder finder(cmd->getKeyValueList());
    ctrlData_ = CtrlDataManager::getInstance(ctrl_);
    driveData_ = DriveDataManager::getInstance(ctrl_);
    volumeData_ = VolumeDataManager::getInstance(ctrl_);
    configData_ = ConfigDataManager::getInstance(ctrl_);

    // The properties to show are the list positions from s up to, but not including, n. That holds
    // as long as the object selectors come first and the logging options last. With a controller
    // key, one property and a nolog key, the count is 3, s is 1 and n drops to 2, so only position
    // 1 is shown. With the controller key alone, n and s are both 1 and the summary is shown.
    int n = finder.getCount();
    const int s = finder.countKey(TOKEN_OBJ_CONTROLLER) + finder.countKey(TOKEN_OBJ_SAS);
    if (finder.countKey(TOKEN_LOG_FILE) > 0)
        --n;
    if (finder.countKey(TOKEN_NOLOG) > 0)
        --n;
    if (n <= s)
        return showSummary(finder);
    return showProperties(finder, s, n);
}

// ---------------------------------------------------------------------------
// Summary
// ---------------------------------------------------------------------------

void CtrlShowCp::fillStatusRow(int status, const std::string& message, json::Object& row, const std::string& errorType)
{
    fillOutcomeMembers(status, message, row, errorType);
}

// Takes the whole status, since a value such as 0x100 is a failure although its low byte is 0. On
// failure it looks up the firmware text for the reduced code, falls back to the section's
// catalogue message if that is empty, and replaces the detailed rows. Most callers ignore the
// result, because failed_ already records the failure.
bool CtrlShowCp::sectionFailed(uint32_t status, int message)
{
    if (status == 0)
        return false;
    const int code = statusByte(status);
    std::string description;
    getfwerrordescription(code, description, *m_errorType);
    if (description.empty())
        description = catalogueMessage(static_cast<uint32_t>(message));
    fillStatusRow(code, description, statusRow_, *m_errorType);
    // Only the last failing section's row is kept.
    *m_detailedRows = json::Array();
    m_detailedRows->pushBack(statusRow_);
    failed_ = true;
    return true;
}

int CtrlShowCp::showSummary(KeyValueFinder& finder)
{
    json::Object& data = *m_responseObject;
    // The basics are the only section whose failure ends the summary: none of the later sections
    // is attempted. From here on a failing section is recorded and the next one still runs.
    uint32_t status = static_cast<uint32_t>(ctrlData_->readBasicCtrlInfo(data));
    if (sectionFailed(status, kMsgCtrlInfo))
        return statusByte(status);

    // Foreign configurations: the foreign-configuration display, embedded,
    // for this command only. Its tables and legend join the summary's own.
    std::unique_ptr<CommandProcessor> made(ForeignConfigCp::create(ctrl_->getType()));
    // The factory may deliver no processor for this controller type. The section is then left out
    // without counting as a failure.
    if (ForeignConfigCp* foreign = static_cast<ForeignConfigCp*>(made.get())) {
        const int foreignStatus = foreign->process_show(ctrl_, &finder, true);
        // The members are merged before the status is looked at, so whatever the foreign display
        // did produce appears even when it also reports a failure.
        data.merge(foreign->foreignMembers());
        sectionFailed(static_cast<uint32_t>(foreignStatus), kMsgForeign);
    }

    // These sections are independent and each one is tried whatever happened before. If both the
    // virtual drives and the enclosures fail, the status row describes the enclosures, as the
    // later of the two, and the command ends with 255.
    sectionFailed(static_cast<uint32_t>(configData_->getDGInfo(data)), kMsgDriveGroups);
    sectionFailed(static_cast<uint32_t>(volumeData_->readBasicVolumeInfo(data)), kMsgVirtualDrives);
    sectionFailed(static_cast<uint32_t>(driveData_->getMissingDrvTable(data)), kMsgMissingDrives);
    sectionFailed(static_cast<uint32_t>(driveData_->readBasicDriveInfo(data)), kMsgDriveInfo);
    sectionFailed(static_cast<uint32_t>(driveData_->readBasicEnclInfo(data)), kMsgEnclosure);

    // Starts as false, so the energy pack section is read only when the controller reports a pack.
    // A controller without one still gives a successful summary.
    bool present = false;
    status = ctrlData_->isEnergyPackPresent(present);
    if (present) {
        status = ctrlData_->getEnergyPackStatusInfo(data);
        sectionFailed(status, kMsgEnergyPack);
    }
    // When no section has failed, the detailed rows still get one status row. After a failure
    // sectionFailed has already placed its own row, and a second one must not join it.
    if (!failed_) {
        fillStatusRow(static_cast<int>(status & 0xFFu), std::string(), statusRow_, "CLI");
        m_detailedRows->pushBack(statusRow_);
    }
    return handleOutput(failed_ ? 255 : 0, std::string());
}

// ---------------------------------------------------------------------------
// Property views
// ---------------------------------------------------------------------------

void CtrlShowCp::failureRow(int status, const std::string& label, const std::string& message,
                          const std::string& errorType)
{
    json::Object row;
    fillCtrlPropRow(status, label, message, row, errorType);
    failures_.pushBack(row);
    failed_ = true;
}

// The "-" stands in the error type position, as a value row has no error to classify.
void CtrlShowCp::valueRow(const std::string& label, const std::string& text)
{
    json::Object row;
    fillCtrlPropRow(0, label, text, row, "-");
    values_.pushBack(row);
}

void CtrlShowCp::numberRow(const std::string& label, long value)
{
    json::Object row;
    fillCtrlPropNumberRow(label, value, row);
    values_.pushBack(row);
}

// The order of the tests matters: a failed read usually leaves populated false as well, and
// testing populated first would hide the firmware's error behind "Unavailable". A status of 0x200,
// for instance, is a failure shown with code 255. show() runs only for a populated value and has
// to add the row itself, since view() adds none on success.
void CtrlShowCp::view(const std::string& label, const Reading& r, const std::function<void(uint64_t)>& show)
{
    if (r.status != 0) {
        const int code = statusByte(r.status);
        std::string description, errorType;
        getfwerrordescription(code, description, errorType);
        *m_errorType = errorType;
        failureRow(code, label, description, errorType);
    } else if (r.populated) {
        show(r.value);
    } else {
        // An unpopulated value counts as a failure although the read itself succeeded, so the
        // command ends with 255. Views for which a missing value is normal have to check populated
        // before calling view().
        failureRow(-1, label, "Unavailable", "CLI");
    }
}

void CtrlShowCp::numberView(const std::string& label, const Reading& r)
{
    view(label, r, [&](uint64_t v) { numberRow(label, static_cast<long>(v)); });
}

void CtrlShowCp::textView(const std::string& label, const Reading& r, const std::function<std::string(uint64_t)>& text)
{
    view(label, r, [&](uint64_t v) { valueRow(label, text(v)); });
}

// By default only the value 1 reads as on; with onWhenNonzero any value other than 0 does. A value
// of 2 therefore shows as off in the first case and as on in the second, so the flag has to match
// how the getter encodes its setting.
void CtrlShowCp::onOffView(const std::string& label, const Reading& r, bool onWhenNonzero)
{
    textView(label, r, [&](uint64_t v) { return std::string(onOff(onWhenNonzero ? v != 0 : v == 1)); });
}

// For properties ruled out by a capability check. The 255 is set here and is not a firmware
// status, hence the "CLI" error type and the catalogue text in place of a firmware error lookup.
void CtrlShowCp::unsupportedRow(const std::string& label, int message)
{
    failureRow(255, label, catalogueMessage(static_cast<uint32_t>(message)), "CLI");
}

// Shows the options at positions first to last - 1 and publishes the rows only after the loop, so
// several properties end up in one table. A failing property does not stop the ones after it:
// their values are still shown, but the result is 255.
int CtrlShowCp::showProperties(KeyValueFinder& finder, int first, int last)
{
    for (int p = first; p < last; ++p) {
        KeyValue* option = finder.getAt(p);
        if (option != nullptr)
            showProperty(option->getKey());
    }
    *m_detailedRows = failures_;
    // The table is added only when it has rows. Secure boot and VPD details go to the response
    // object under their own headings, so showing just those must not leave an empty property
    // table beside them.
    if (values_.size() > 0)
        (*m_responseObject)["Controller Properties"] = values_;
    return handleOutput(failed_ ? 255 : 0, description_);
}

// Maps one option to its rows. A key may produce several rows, and each of them reads, succeeds or
// fails on its own. Most cases need just a getter and a formatter; those whose getter or output
// does not fit a single Reading have a view function of their own.
void CtrlShowCp::showProperty(unsigned short key)
{
    CtrlDataManager* m = ctrlData_;
    using M = CtrlDataManager;
    const std::string pd = driveTerm();
    const std::string jbod = jbodTerm();
    switch (key) {
    case TOKEN_REBUILDRATE: numberView("Rebuild Rate(%)", read(m, &M::getRebuildRate)); break;
    case TOKEN_BGIRATE: numberView("BGI Rate(%)", read(m, &M::getBGIRate)); break;
    case TOKEN_CCRATE: numberView("Consistency Check Rate(%)", read(m, &M::getCCRate)); break;
    case TOKEN_PATROLREADRATE: numberView("Patrol Read Rate(%)", read(m, &M::getPatrolReadRate)); break;
    case TOKEN_OCERATE: numberView("OCE Rate(%)", read(m, &M::getOCERate)); break;
    case TOKEN_SPINUPDRVCNT: numberView("Spinup Drive Count", read(m, &M::getSpinupDriveCount)); break;
    case TOKEN_SPINUPDELAY: numberView("Spinup Delay(second(s))", read(m, &M::getSpinupDelay)); break;
    case TOKEN_ECCBUCKETSIZE: numberView("Ecc Bucket Size(Entries)", read(m, &M::getECCBucketSize)); break;
    case TOKEN_ECCBUCKETLEAKRATE:
        numberView("Ecc Bucket Leak Rate(minute(s))", read(m, &M::getECCBucketLeakRate));
        break;
    case TOKEN_FIRSTDEVICEID: {
        const std::string label = "First Reporting Device Persistent Id";
        view(label, readRef(m, &M::getFirstDevicePersistentId), [&](uint64_t v) {
            // 0xFFFF marks that no device is set and shows as "None". Any other value, such as 12,
            // is shown as a number.
            if (v == 0xFFFF)
                valueRow(label, "None");
            else
                numberRow(label, static_cast<long>(v));
        });
        break;
    }
    case TOKEN_SMARTPOLLINTERVAL:
        numberView(format("SMART/Temperature Poll Interval-For Internal %ss only(second(s))", pd.c_str()),
                   read(m, &M::getSmartPollIntervalInternal));
        numberView(format("SMART/Temperature Poll Interval-For External %ss only(second(s))", pd.c_str()),
                   read(m, &M::getSmartPollIntervalExternal));
        break;
    case TOKEN_AUTOREBUILD: onOffView("Auto Rebuild", read(m, &M::getAutoRebuildState)); break;
    case TOKEN_EXPOSEENCLOSUREDEVICES: onOffView("Expose Enclosure Device", read(m, &M::getExposeEnclDevices)); break;
    case TOKEN_PRCORRECTCONFGUREDAREAS:
        onOffView("Patrol Read Correct UnConfigured Areas", read(m, &M::getPrCorrectUncfgdAreas));
        break;
    case TOKEN_MAINTAINPDFAILHISTORY:
        onOffView("Maintain Drive Fail History", read(m, &M::getMaintainPdFailHistory));
        break;
    case TOKEN_EPACKWARNING: onOffView("Energy Pack Warning", read(m, &M::getEnergyPackWarningState)); break;
    case TOKEN_DATA_LOSS_WARNING: onOffView("Data Loss Warning", read(m, &M::getDataLossWarningState)); break;
    case TOKEN_ABORTCCONERROR: onOffView("Abort CC On Error", read(m, &M::getAbortCCOnError)); break;
    case TOKEN_ALLOWBOOTWITHPRESERVEDCACHE:
        onOffView("Boot With Preserved Cache", read(m, &M::getBootWithPreservedCacheState));
        break;
    case TOKEN_SUPPORTSSDPATROLREAD: onOffView("Support SSD Patrol Read", read(m, &M::getSSDPatrolReadState)); break;
    case TOKEN_DRIVEWCEFOREBUILD: onOffView("Drive WCE For Rebuild", read(m, &M::getDriveWCEforRebuild)); break;
    case TOKEN_MAINTAINJBODDFAILHISTORY:
        onOffView(catalogueMessage(kMsgMaintainJbodHistory), read(m, &M::getMaintainJbodFailHistory));
        break;
    case TOKEN_JBODLEDMGMT: onOffView(catalogueMessage(kMsgJbodSesManagement), read(m, &M::getAdvHostPdSesMgmt)); break;
    case TOKEN_SECURITY_JBOD: onOffView(catalogueMessage(kMsgFwJbodSecurity), read(m, &M::getOrvantinOnAdvHostPD)); break;
    case TOKEN_HOST_SECURITY_JBOD:
        onOffView(catalogueMessage(kMsgHostJbodSecurity), read(m, &M::getHostSecurityOnAdvHostPD));
        break;
    case TOKEN_SECURITY_UGOOD:
        onOffView(catalogueMessage(kMsgUGoodSecurity), read(m, &M::getOrvantinOnUnconfiguredPD));
        break;
    case TOKEN_SMART_POLL:
        onOffView(format("SmartPoll-RAID %ss", pd.c_str()), read(m, &M::getSmartPollOnRAIDDrive));
        onOffView(catalogueMessage(kMsgSmartPollJbod), read(m, &M::getSmartPollOnJBODDrive));
        break;
    case TOKEN_SMARTERROR:
        // Passes true for onWhenNonzero, so any nonzero setting counts as on, unlike the smart
        // poll rows above, where only 1 does.
        onOffView(format("Fail On Smart Error-RAID %ss", pd.c_str()), read(m, &M::getFailRAIDPdOnSmartError), true);
        onOffView(catalogueMessage(kMsgFailJbodOnSmartError), read(m, &M::getFailJBODPdOnSmartError), true);
        break;
    case TOKEN_OCR: {
        // A set bit disables that kind of online controller reset.
        auto ocr = [](uint64_t v) { return std::string(onOff(v == 0)); };
        // The sense is inverted against onOffView: a value of 0 shows as on and 1 as off. Using
        // onOffView here would report the opposite.
        textView("Auto Online Controller Reset", read(m, &M::getAutoOnlineCtrlResetState), ocr);
        textView("All Online Controller Reset", read(m, &M::getAllOnlineCtrlResetState), ocr);
        break;
    }
    case TOKEN_PDTEMPPOLL: {
        onOffView(format("%s Temperature Poll", pd.c_str()), read(m, &M::getPdTempPoll));
        // The rows per drive kind are optional. One that reads correctly but is unpopulated is
        // skipped, because passing it to view() would add an "Unavailable" row and fail the
        // command. A failed read still goes through, so its error is shown.
        const Reading raid = read(m, &M::getPdTempPollOnRAIDDrive);
        if (raid.status != 0 || raid.populated)
            onOffView(format("%s Temperature Poll - RAID", pd.c_str()), raid);
        const Reading jb = read(m, &M::getPdTempPollOnJBODDrive);
        if (jb.status != 0 || jb.populated)
            onOffView(format("%s Temperature Poll - %s", pd.c_str(), jbod.c_str()), jb);
        break;
    }
    case TOKEN_BOOTMODE:
        textView("Boot Mode", read(m, &M::getBootMode), [](uint64_t v) { return ctrlprop::bootModeText(v); });
        break;
    case TOKEN_COERCIONMODE:
        textView("Drive Coercion Mode", read(m, &M::getCoercionMode),
                 [](uint64_t v) { return ctrlprop::coercionText(static_cast<unsigned>(v)); });
        break;
    case TOKEN_CACHEOFFLOADENCTYPE:
        textView("Cache Offload Encryption Type", read(m, &M::getCacheOffloadEncryptionType),
                 [](uint64_t v) { return ctrlprop::cacheOffloadText(static_cast<unsigned>(v)); });
        break;
    case TOKEN_BASEENCLLEVEL:
        textView("Base Enclosure Level", read(m, &M::getBaseEnclLevel),
                 [](uint64_t v) { return ctrlprop::baseEnclLevelText(static_cast<unsigned>(v)); });
        break;
    case TOKEN_REBUILDOPERATINGMODE:
        textView("Rebuild Operating Mode Priority", readRef(m, &M::getRebuildOperatingMode),
                 [](uint64_t v) { return ctrlprop::rebuildModeText(static_cast<unsigned>(v)); });
        break;
    case TOKEN_DEVCEREPORTINGORDER:
        textView("Device Reporting Order", readRef(m, &M::getDeviceReportingOrder),
                 [](uint64_t v) { return ctrlprop::reportingOrderText(static_cast<unsigned>(v)); });
        break;
    case TOKEN_REFCLK:
        textView("PCIe Reference Clock", read(m, &M::getPcieRefClkOverride),
                 [](uint64_t v) { return ctrlprop::refClkText(static_cast<unsigned>(v)); });
        break;
    case TOKEN_PERST:
        textView("PERST", read(m, &M::getpciePERSTOverride),
                 [](uint64_t v) { return ctrlprop::perstText(static_cast<unsigned>(v)); });
        break;
    case TOKEN_SESVPDASSOCIATION:
        // The capability is checked before the getter is called, so an unsupported controller
        // yields one clear message and not whatever the read would return.
        if (!m->isSesMultipathConfigSupported())
            unsupportedRow("SES VPD Association", kMsgSesMultipath);
        else
            textView("SES VPD Association", read(m, &M::getSesMultiPathConfig),
                     [](uint64_t v) { return std::string(v == 1 ? "LUN" : "TargetPort"); });
        break;
    case TOKEN_PDFAILEVENT_OPT:
        if (!m->isDegradedMediaSupported()) {
            unsupportedRow("Drive Failure Event Options", kMsgDegradedMedia);
        } else {
            // Three separate reads, so one that fails gives its own failure row while the other
            // two still show their values.
            textView("Drive Detection Type", read(m, &M::getPDDgdDetectionType),
                     [](uint64_t v) { return ctrlprop::detectionTypeText(static_cast<unsigned>(v)); });
            textView("Drive Corrective Action", read(m, &M::getPDDgdCorrectiveAction),
                     [](uint64_t v) { return ctrlprop::correctiveActionText(static_cast<unsigned>(v)); });
            textView("Drive Error Threshold", read(m, &M::getPDDgdErrorThreshold),
                     [](uint64_t v) { return ctrlprop::errorThresholdText(static_cast<unsigned>(v)); });
        }
        break;
    // Both keys depend on the same capability, so they share the check, and the key then selects
    // the label or the rows. Since supported starts as false, the unsupported row is the result
    // unless the query sets it.
    case TOKEN_EMERGENCY:
    case TOKEN_ENBL_SMARTER: {
        bool supported = false;
        m->isEmergencySparesSupported(supported);
        if (!supported) {
            unsupportedRow(key == TOKEN_EMERGENCY ? "Emergency" : "Emergency SMARTer", kMsgEmergencySpare);
        } else if (key == TOKEN_EMERGENCY) {
            onOffView("Emergency GHS", read(m, &M::getUseGlobalSparesForEmergency), true);
            onOffView("Emergency UG", read(m, &M::getUseUnconfGoodForEmergency), true);
        } else {
            onOffView("Emergency SMARTer", read(m, &M::getUseEmergencySparesForSMARTer), true);
        }
        break;
    }
    case TOKEN_REPLACE_DRIVE: replaceDriveView(); break;
    case TOKEN_NAME: {
        std::string name;
        uint8_t populated = 0, modifiable = 0;
        // A name cannot pass through read(), which converts the value to an integer. The Reading
        // is filled by hand to reuse the failure handling of view(), and the row builder ignores
        // the numeric argument and takes the captured string.
        Reading r;
        r.status = m->getName(&name, &populated, &modifiable);
        r.populated = populated != 0;
        view("Name", r, [&](uint64_t) { valueRow("Name", name); });
        break;
    }
    case TOKEN_TIME: timeView(); break;
    case TOKEN_PCI: pciView(); break;
    case TOKEN_SECUREINFO: secureBootView(); break;
    case TOKEN_VPD: vpdView(); break;
    // This manager call fills both arrays itself and so bypasses failureRow. Its result and the
    // size of failures_ have to be checked here, or its failure rows would appear beside a
    // successful result. Failures left by earlier options have set failed_ already, so counting
    // them again changes nothing.
    case TOKEN_PS: {
        // Its failure rows, like every other view's, fail the command.
        if (m->processShowPSCmd(values_, failures_) != 0 || failures_.size() > 0)
            failed_ = true;
        break;
    }
    // An option with no case here is skipped without a row and does not fail the command.
    default:
        break;
    }
}

// Reads the main setting first, since it decides which SMART rows follow and how they are
// labelled. If it fails or is unpopulated, onOffView writes the one failure row and the SMART
// settings are not read.
void CtrlShowCp::replaceDriveView()
{
    CtrlDataManager* m = ctrlData_;
    using M = CtrlDataManager;
    const Reading copyback = read(m, &M::getCopyBackState);
    if (copyback.status != 0 || !copyback.populated) {
        onOffView("Replace Drive", copyback);
        return;
    }
    const bool on = copyback.value == 1;
    valueRow("Replace Drive", onOff(on));
    // The SMART rows: their value rows carry their own names; a failed read,
    // and an unpopulated value after "Off", are reported under "Replace Drive".
    auto smartRow = [&](const std::string& label, const Reading& r) {
        // With a nonzero status view() takes its failure branch, so the empty row builder never
        // runs.
        if (r.status != 0)
            view("Replace Drive", r, [](uint64_t) {});
        else if (!r.populated)
            failureRow(-1, on ? label : "Replace Drive", "Unavailable", "CLI");
        else
            valueRow(label, onOff(r.value == 1));
    };
    // The SSD row is produced whether the main setting is on or off. The HDD row is left out only
    // when the setting is on and the controller does not support HDDs; when it is off, the support
    // query is not even made.
    smartRow("SSD SMARTer Enabled", read(m, &M::getSSDSMARTCopyBackState));
    if (!on || m->isCtrlSupportsHDD())
        smartRow("HDD SMARTer Enabled", read(m, &M::getSMARTCopyBackState));
}

// The getter delivers no populated flag, so the flag is set by hand; otherwise view() would report
// every successful read as "Unavailable".
void CtrlShowCp::timeView()
{
    const std::string label = "Controller Time(Local Time yyyy/mm/dd hh:mm:sec)";
    uint64_t ms = 0;
    Reading r;
    r.status = ctrlData_->getIOCTimestamp(&ms);
    r.populated = true;
    r.value = ms;
    view(label, r, [&](uint64_t v) {
        // The timestamp is in milliseconds while time_t counts seconds, so the division drops the
        // fraction: 86400999 becomes 86400.
        const time_t seconds = static_cast<time_t>(v / 1000u);
        struct tm* t = CtrlDataManager::getLocalTime(&seconds);
        if (t == nullptr) {
            valueRow(label, "Unknown");
            return;
        }
        // struct tm counts years from 1900 and months from 0, hence the offsets: tm_year 124 and
        // tm_mon 0 print as 2024/01.
        valueRow(label, format("%02d/%02d/%02d %02d:%02d:%02d", t->tm_year + 1900, t->tm_mon + 1, t->tm_mday,
                               t->tm_hour, t->tm_min, t->tm_sec));
    });
}

void CtrlShowCp::pciView()
{
    // The manager appends its rows straight to values_, so on success they join the common
    // property table and nothing is left to do here.
    const uint32_t status = ctrlData_->getPCIInformation(values_);
    if (status == 0)
        return;
    const int code = statusByte(status);
    std::string errorType;
    getfwerrordescription(code, description_, errorType);
    *m_errorType = errorType;
    // The fallback is set before failureRow, so the row and the overall message passed on by
    // showProperties carry the same text.
    if (description_.empty())
        description_ = "Failed to get PCI Information.";
    failureRow(code, "PCI Information", description_, errorType);
}

void CtrlShowCp::secureBootView()
{
    json::Object details;
    const uint32_t status = ctrlData_->getSecureBootDetails(details, true);
    if (status == 0) {
        (*m_responseObject)["Secure Boot Details"] = details;
        return;
    }
    // Only the status is filled in. Being nonzero, it leads view() to its failure branch, so the
    // populated flag and the empty row builder play no part.
    Reading r;
    r.status = status;
    view("Secure Boot Details", r, [](uint64_t) {});
}

void CtrlShowCp::vpdView()
{
    json::Object vpd;
    std::string text;
    const int status = ctrlData_->getVpdInfo(vpd, text);
    if (status == 0) {
        (*m_responseObject)["VPD Information"] = vpd;
        return;
    }
    // For -1 the manager supplies its own explanation in text, which is shown as it is. Other
    // statuses are looked up as firmware errors. Success adds the details under their own heading
    // and leaves values_ alone.
    if (status == -1) {
        failureRow(-1, "VPD Information", text, "-");
        return;
    }
    std::string description, errorType;
    getfwerrordescription(status, description, errorType);
    *m_errorType = errorType;
    failureRow(status, "VPD Information", description, errorType);
}

}  // namespace

VT_PROCESSOR(CtrlShowCp)
