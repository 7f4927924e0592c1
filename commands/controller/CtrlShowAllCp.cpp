// "/cx show all": the controller's basics, versions, interfaces, status,
// supported operations, hardware and limits, properties, capabilities,
// schedules, security details, then its configuration (foreign
// configurations, drive groups, virtual drives, missing drives, drives,
// enclosures, operations in progress) and its energy pack. A failing section
// is reported and the sections after it are still shown.
#include "commands/controller/CtrlShowAllCp.h"

#include <memory>

#include "commands/security/ForeignConfigCp.h"
#include "controller/Controller.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/CtrlDataManager.h"
#include "datamgr/DriveDataManager.h"
#include "datamgr/VolumeDataManager.h"
#include "output/ResultCatalogue.h"

namespace {

constexpr int kMsgCtrlInfo = 0x1000;
constexpr int kMsgVersion = 0x1001;
constexpr int kMsgBus = 0x1002;
constexpr int kMsgStatus = 0x1003;
constexpr int kMsgCtrlOps = 0x1006;
constexpr int kMsgPdOps = 0x1007;
constexpr int kMsgVdOps = 0x1008;
constexpr int kMsgHwCfg = 0x1009;
constexpr int kMsgMaxConfig = 0x100A;
constexpr int kMsgProperties = 0x100B;
constexpr int kMsgSchedule = 0x100C;
constexpr int kMsgCapabilities = 0x100D;
constexpr int kMsgForeign = 0x100E;
constexpr int kMsgSecureBoot = 0x100F;
constexpr int kMsgPlatformSecurity = 0x1010;
constexpr int kMsgDriveInfo = 0x1012;
constexpr int kMsgEnclosure = 0x1013;
constexpr int kMsgEnergyPack = 0x1014;
constexpr int kMsgMissingDrives = 0x1015;
constexpr int kMsgDriveGroups = 0x1016;
constexpr int kMsgVirtualDrives = 0x1017;
constexpr int kMsgKekHmac = 0x5042;
constexpr int kMsgDebugPort = 0x5043;
// Steps that record no failure, and the one step whose message is a text
// of its own rather than a catalogue entry.
constexpr int kNoMessage = 0;
constexpr int kMsgEkms = -1;

std::string stepMessage(int code)
{
    return code == kMsgEkms ? std::string("Failed to get EKMS details") : catalogueMessage(static_cast<uint32_t>(code));
}

// A capability flag that counts only when its read succeeded.
template <class Query>
bool supported(CtrlDataManager* m, Query query)
{
    bool flag = false;
    return (m->*query)(flag) == 0 && flag;
}

}  // namespace

int CtrlShowAllCp::run(CpController* controller, CmdObject* cmd)
{
    ctrl_ = controller != nullptr ? controller->getController() : nullptr;
    if (ctrl_ == nullptr)
        return CP_FAILURE;
    KeyValueFinder finder(cmd->getKeyValueList());
    ctrlData_ = CtrlDataManager::getInstance(ctrl_);
    driveData_ = DriveDataManager::getInstance(ctrl_);
    volumeData_ = VolumeDataManager::getInstance(ctrl_);
    configData_ = ConfigDataManager::getInstance(ctrl_);
    if (ctrlData_ == nullptr || driveData_ == nullptr || volumeData_ == nullptr || configData_ == nullptr)
        return CP_FAILURE;
    status_ = 0;
    failed_ = false;
    failureCode_ = 0;

    titledSections(finder);
    configurationSections(finder);

    if (!failed_) {
        fillOutcomeMembers(status_, std::string(), statusRow_, "-");
        m_detailedRows->pushBack(statusRow_);
    }
    // The printed status and the exit status agree: a run that reported a
    // failing section exits with that section's code.
    handleOutput(failed_ ? CP_FAILURE : 0, std::string());
    return failed_ ? failureCode_ : 0;
}

bool CtrlShowAllCp::step(uint32_t status, int messageCode)
{
    status_ = static_cast<int>(status & 0xFFu);
    if (status_ == 0 || messageCode == kNoMessage)
        return status_ != 0;
    std::string description;
    getfwerrordescription(status_, description, *m_errorType);
    if (description.empty())
        description = stepMessage(messageCode);
    fillOutcomeMembers(status_, description, statusRow_, *m_errorType);
    // "Detailed Status" holds the latest failure only.
    m_detailedRows->clear();
    m_detailedRows->pushBack(statusRow_);
    failed_ = true;
    failureCode_ = status_;
    return true;
}

template <class Build>
void CtrlShowAllCp::section(const std::string& title, Build build, int messageCode, bool onlyOnSuccess)
{
    json::Object rows;
    const bool failedNow = step(build(rows), messageCode);
    if (!rows.empty() && !(onlyOnSuccess && failedNow))
        (*m_responseObject)[title] = rows;
}

void CtrlShowAllCp::titledSections(KeyValueFinder&)
{
    CtrlDataManager* m = ctrlData_;
    json::Object& data = *m_responseObject;

    section("Basics", [m](json::Object& o) { return static_cast<uint32_t>(m->getBasics(o)); }, kMsgCtrlInfo);
    section("Version", [m](json::Object& o) { return m->getVersion(o); }, kMsgVersion);

    json::Object host, device;
    step(m->readCtrlBus(host, device), kMsgBus);
    if (!host.empty())
        data["HostInterface"] = host;
    if (!device.empty())
        data["DeviceInterface"] = device;

    section("Status", [m](json::Object& o) { return m->getShowStatus(o); }, kMsgStatus);
    section("Supported Controller operations", [m](json::Object& o) { return m->getShowSupportedCtrlOps(o); },
            kMsgCtrlOps);
    section("External Key Management", [m](json::Object& o) { return m->getSecureEKMSDetails(o); }, kMsgEkms, true);
    section("Supported " + catalogueTerm("[STR_PD_OBJ]") + " operations",
            [m](json::Object& o) { return m->getShowSupportedPdOps(o); }, kMsgPdOps);
    section("Supported " + catalogueTerm("[STR_VD_OBJ]") + " operations",
            [m](json::Object& o) { return m->getShowSupportedVdOps(o); }, kMsgVdOps);
    section("HwCfg", [m](json::Object& o) { return m->getShowHwCfg(o); }, kMsgHwCfg);
    section("Max. Supported Config", [m](json::Object& o) { return m->getShowMaxSupportedConfig(o); },
            kMsgMaxConfig);
    section("Properties", [m](json::Object& o) { return m->getShowProperties(o); }, kMsgProperties);
    section("Capabilities", [m](json::Object& o) { return m->getShowCapabilities(o); }, kMsgCapabilities);

    // The NV cache's bad-block rows: shown only when they could be read, and
    // never a failure of this command.
    if (supported(m, &CtrlDataManager::isNVCacheInfoGetSupported))
        section("NVCache Information", [m](json::Object& o) { return m->getBadBlockCount(o); }, kNoMessage, true);

    bool patrolRead = false;
    if (m->isPatrolReadSupported(patrolRead) == 0 && patrolRead)
        section("Scheduled Tasks", [m](json::Object& o) { return static_cast<uint32_t>(m->getShowNextSchdTask(o)); },
                kMsgSchedule);
    // A controller without IO unit page 8 has no secure boot section.
    section("Secure Boot Details",
            [m](json::Object& o) {
                const uint32_t status = m->getSecureBootDetails(o, false);
                return m->lastPageAbsent() ? 0u : status;
            },
            kMsgSecureBoot);
    if (supported(m, &CtrlDataManager::isKekHmacInfoSupported))
        section("KEK and HMAC salt management Details", [m](json::Object& o) { return m->getKekHmacDetails(o); },
                kMsgKekHmac);
    if (supported(m, &CtrlDataManager::isDebugStateInfoSupported))
        section("Current Debug State settings", [m](json::Object& o) { return m->getDebugPortStateDetails(o); },
                kMsgDebugPort);
    if (supported(m, &CtrlDataManager::isSPDMSupported))
        section("Security Protocol Details", [m](json::Object& o) { return m->getPlatformSecurityInfo(o, false); },
                kMsgPlatformSecurity);
}

void CtrlShowAllCp::configurationSections(KeyValueFinder& finder)
{
    json::Object& data = *m_responseObject;

    // Foreign configurations: the basic foreign view, embedded.
    std::unique_ptr<CommandProcessor> made(ForeignConfigCp::create(ctrl_->getType()));
    if (ForeignConfigCp* foreign = static_cast<ForeignConfigCp*>(made.get())) {
        const int foreignStatus = foreign->process_show(ctrl_, &finder, true);
        data.merge(foreign->foreignMembers());
        step(static_cast<uint32_t>(foreignStatus), kMsgForeign);
    }

    step(static_cast<uint32_t>(configData_->getDGInfo(data)), kMsgDriveGroups);
    step(static_cast<uint32_t>(volumeData_->readBasicVolumeInfo(data)), kMsgVirtualDrives);
    step(static_cast<uint32_t>(driveData_->getMissingDrvTable(data)), kMsgMissingDrives);
    step(static_cast<uint32_t>(volumeData_->readVolumeProgressInfo(data)), kMsgVirtualDrives);
    step(static_cast<uint32_t>(driveData_->readBasicDriveInfo(data)), kMsgDriveInfo);
    step(static_cast<uint32_t>(driveData_->readDriveProgInfo(data)), kMsgDriveInfo);
    step(static_cast<uint32_t>(driveData_->readBasicEnclInfo(data)), kMsgEnclosure);

    // An energy pack whose presence cannot be read is a failure of its
    // section, not an absent pack.
    bool present = false;
    if (!step(ctrlData_->isEnergyPackPresent(present), kMsgEnergyPack) && present)
        step(ctrlData_->getEnergyPackStatusInfo(data), kMsgEnergyPack);

    // Every host function of a multi-function controller; its status only
    // becomes the current one.
    if (ctrlData_->isMultiFunctionSupported()) {
        constexpr uint8_t kAllFunctions = 255;
        json::Array notFound;
        step(static_cast<uint32_t>(ctrlData_->getCtrlFunctionInfo(finder, kAllFunctions, notFound)), kNoMessage);
    }
}

VT_PROCESSOR(CtrlShowAllCp)
