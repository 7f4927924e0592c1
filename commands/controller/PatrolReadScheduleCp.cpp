// "/cx show pr|patrolread" and "/cx set pr|patrolread ...": the patrol-read
// schedule as property rows; the set form checks each option in turn,
// changes the cached schedule record and sends it in one command at the
// end, so that one refused option leaves the others applied (and, beside
// the refused ones' rows, a "Success" row says that the rest was sent).
#include <algorithm>
#include <cctype>
#include <ctime>
#include <string>

#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "commands/controller/CtrlPropTexts.h"
#include "commands/controller/ScheduleCp.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/CtrlDataManager.h"
#include "datamgr/VolumeDataManager.h"
#include "model/RaidElement.h"
#include "model/RaidElementId.h"
#include "model/VirtualDisk.h"
#include "output/ResultCatalogue.h"

namespace {

using ctrlprop::driveTerm;
using ctrlprop::format;

constexpr int kMsgConfigInstance = 2315;
constexpr int kMsgDataManager = 2317;
constexpr int kMsgInvalidVd = 8237;
constexpr int kMsgNoVds = 8238;
constexpr int kMsgNoPatrolRead = 20564;
constexpr int kMsgNoEnhanced = 20571;
constexpr int kMsgConcurrentRange = 20586;

const schedule::RowStyle kStyle = {"PR Property", false};

std::string message(int code) { return catalogueMessage(static_cast<uint32_t>(code)); }
std::string vdTerm() { return catalogueTerm("[STR_VD_OBJ]"); }

class PatrolReadScheduleCp : public ScheduleCp<PatrolReadScheduleCp> {
public:
    PatrolReadScheduleCp() : ScheduleCp(kStyle) {}
    static constexpr const char* kLogName = "SwStPRCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_CTRL_PR_PROP};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID, CTRL_TYPE_HBA};

protected:
    int run(CpController* controller, CmdObject* cmd) override
    {
        m_ = ctrlData(controller);
        if (!m_)
            return -1;
        bool supported = false;
        int status;
        if (m_->isPatrolReadSupported(supported) != 0 || !supported) {
            fail(-1, "Patrol Read", message(kMsgNoPatrolRead), "CLI");
            status = -1;
        } else if (cmd->getType() == TOKEN_SHOW) {
            status = show();
        } else {
            status = set(controller, cmd);
        }
        return end(status);
    }

private:
    static constexpr FrequencyReads<uint16_t> kReads = {
        &CtrlDataManager::getPrMode,          "",
        &CtrlDataManager::getPRSupportedUnits, &CtrlDataManager::getPrExecDelay,
        &CtrlDataManager::getPRClearFreq,      &CtrlDataManager::getPRMaxFreq,
        ""};

    int show()
    {
        uint8_t populated = 0, modifiable = 0;
        frequencyRows(kReads, populated, modifiable);
        int status;

        uint32_t iterations = 0;
        status = static_cast<int>(m_->getPrNumIteration(&iterations));
        if (status != 0)
            firmwareFailure("Iterations completed", status);
        else
            number("Iterations completed", static_cast<long>(iterations));

        const std::string maxName = format("Max Concurrent %s", driveTerm().c_str());
        uint16_t maxPd = 0;
        status = static_cast<int>(m_->getPrMaxPD(&maxPd, &populated, &modifiable));
        if (status != 0)
            firmwareFailure(maxName, status);
        else if (populated)
            value(maxName, format("%d", maxPd));

        char next[64] = {};
        uint8_t afterBoot = 0;
        populated = 0;
        status = m_->getPatrolReadSchedStartTime(next, sizeof next, &populated, &modifiable, &afterBoot);
        if (status != 0)
            firmwareFailure("Next Start time(LocalTime yyyy/mm/dd hh:mm:sec)", status);
        else if (populated)
            value(afterBoot ? "Next Start time(Milliseconds after boot)"
                            : "Next Start time(LocalTime yyyy/mm/dd hh:mm:sec)",
                  next);

        uint8_t ssdState = 0, ssdPopulated = 0, ssdModifiable = 0;
        if (m_->getSSDPatrolReadState(&ssdState, &ssdPopulated, &ssdModifiable) == 0 && ssdPopulated && ssdState) {
            uint8_t options = 0;
            if (m_->getSSDPrStatus(&options, &populated, &modifiable) == 0 && populated)
                value("Include SSD", (options & 1) ? "On" : "Off");
        }

        uint8_t state = 0;
        status = static_cast<int>(m_->getPrState(&state));
        if (status != 0) {
            firmwareFailure("Current State", status);
        } else {
            std::string text = "Unknown";
            switch (state) {
            case 0: text = "Stopped"; break;
            case 1: text = "Ready"; break;
            case 2: {
                uint16_t done = 0;
                text = m_->getPrNumPdComplete(&done) == 0 ? format("%s %d", "Active", done) : "Active (Unknown)";
                break;
            }
            case 3: text = "Suspended"; break;
            case 255: text = "Aborted"; break;
            default: break;
            }
            value("Current State", text);
        }

        const std::string pd = driveTerm();
        status = listRow(format("PR Cycle completed %ss before the last clear", pd.c_str()),
                         &CtrlDataManager::getPRLastPDList);
        status = listRow(format("PR Cycle completed %ss since the last clear", pd.c_str()),
                         &CtrlDataManager::getPRCurrentPDList);
        status = listRow(format("Excluded %ss", vdTerm().c_str()), &CtrlDataManager::getPRSchedExcludedLdList);
        return table("Patrol Read Properties", status);
    }

    int set(CpController* controller, CmdObject* cmd)
    {
        Controller* ctrl = controller->getController();
        ConfigDataManager* config = ConfigDataManager::getInstance(ctrl);
        if (!config)
            return printNow(-1, message(kMsgConfigInstance));
        VolumeDataManager* volumes = VolumeDataManager::getInstance(ctrl);
        if (!volumes)
            return printNow(-1, message(kMsgDataManager));
        KeyValueFinder finder(cmd->getKeyValueList());
        long long start[4] = {};
        int startCount = 0;
        for (int i = 0; i < finder.getCount(); ++i) {
            KeyValue* kv = finder.getAt(i);
            if (!kv)
                continue;
            switch (kv->getKey()) {
            case TOKEN_MODE: setMode(finder); break;
            case TOKEN_MAXCONCURRENT_PD: setMaxConcurrent(kv); break;
            case TOKEN_STARTTIME: setStartTime(kv, start, startCount, &CtrlDataManager::getPatrolReadSchedStartTime, &CtrlDataManager::setPrStartTime); break;
            case TOKEN_EXEC_FREQUENCY: setExecFrequency(finder.getAt(i + 1), kReads, &CtrlDataManager::setPrExecDelay, 20565, nullptr); break;
            case TOKEN_INCLUDESSDS: setIncludeSsds(kv); break;
            case TOKEN_EXCLUDE_VD: setExclusions(finder, kv, config, volumes); break;
            case TOKEN_FACTORY: {
                uint8_t enhanced = 0;
                if (m_->isEnhancedSchedulingSupported(&enhanced) != 0 || enhanced != 1) {
                    // Nothing is committed: the options before it are lost too.
                    return printNow(-1, message(kMsgNoEnhanced));
                }
                int rc = m_->setPRFactoryDefaults();
                if (rc != 0) {
                    firmwareFailure("Factory Defaults", rc);
                } else {
                    value("Factory Defaults", "Success");
                }
                break;
            }
            default: break;
            }
        }
        const bool changed = m_->isPrPropertiesChanged();
        int status = m_->setPrProperties();
        if (status != 0)
            firmwareFailure("Set Patrol Read", status);
        else if (changed)
            committedBeside("Set Patrol Read");
        return table("Patrol Read Properties", status);
    }

    void setMode(KeyValueFinder& finder)
    {
        uint8_t mode = 0, populated = 0, modifiable = 0;
        int status = static_cast<int>(m_->getPrMode(&mode, &populated, &modifiable));
        if (!changeable("Mode", status, modifiable))
            return;
        KeyValue* first = finder.find(TOKEN_MODE);
        int word = first ? first->getInt() : 0;
        if (word != TOKEN_ON && word != TOKEN_OFF)
            return;
        int rc = m_->setPrMode(word == TOKEN_ON ? 1 : 0);
        if (rc != 0)
            firmwareFailure("Mode", rc);
        else
            value("Mode", word == TOKEN_ON ? "On" : "Off");
    }

    void setMaxConcurrent(KeyValue* kv)
    {
        const std::string name = format("Max Concurrent %s", driveTerm().c_str());
        uint16_t count = 0;
        uint8_t populated = 0, modifiable = 0;
        int status = static_cast<int>(m_->getPrMaxPD(&count, &populated, &modifiable));
        if (!changeable(name, status, modifiable))
            return;
        long long n = kv->getLongLong();
        uint16_t max = 0;
        m_->getMaxAllowedPD(&max);
        if (n < 1 || n > max) {
            fail(-1, name, format(message(kMsgConcurrentRange).c_str(), static_cast<int>(max)), "CLI");
            return;
        }
        int rc = m_->setMaxConcurrentPD(static_cast<uint16_t>(n));
        if (rc != 0)
            firmwareFailure(name, rc);
        else
            number(name, static_cast<long>(n));
    }

    void setIncludeSsds(KeyValue* kv)
    {
        uint8_t options = 0, populated = 0, modifiable = 0;
        int status = static_cast<int>(m_->getSSDPrStatus(&options, &populated, &modifiable));
        if (!changeable("Include SSD", status, modifiable))
            return;
        std::string word = kv->getValue();
        std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::toupper(c); });
        int rc;
        // The controller's property is sent now, the schedule's option with
        // the schedule.
        bool propertySent = false;
        if (word == "ON") {
            uint8_t on = 1;
            rc = static_cast<int>(m_->setSSDPatrolReadState(&on));
            if (rc == 0)
                rc = static_cast<int>(m_->endCtrlPropUpdate());
            propertySent = rc == 0;
            m_->beginCtrlPropUpdate();
            if (rc == 0)
                rc = m_->setSSDPrStatus(1);
        } else {
            // Both halves of "off" reach the controller: the schedule's option
            // with the schedule, the controller property now. SSDs already
            // left out by the controller leave nothing to change.
            uint8_t state = 0, statePopulated = 0, stateModifiable = 0;
            rc = static_cast<int>(m_->getSSDPatrolReadState(&state, &statePopulated, &stateModifiable));
            if (rc == 0 && state) {
                rc = m_->setSSDPrStatus(0);
                uint8_t off = 0;
                if (rc == 0)
                    rc = static_cast<int>(m_->setSSDPatrolReadState(&off));
                if (rc == 0)
                    rc = static_cast<int>(m_->endCtrlPropUpdate());
                propertySent = rc == 0;
                m_->beginCtrlPropUpdate();
            }
        }
        if (rc != 0) {
            firmwareFailure("Include SSD", rc);
        } else {
            value("Include SSD", word == "ON" ? "On" : "Off");
            if (propertySent)
                sentAtOnce("Support SSD Patrol Read");
        }
    }

    void setExclusions(KeyValueFinder& finder, KeyValue* kv, ConfigDataManager* config, VolumeDataManager* volumes)
    {
        const std::string name = format("Exclude %ss", vdTerm().c_str());
        uint32_t vdCount = 0;
        volumes->getVDCount(&vdCount);
        ArrayList<VirtualDisk*>* vds = config->getVdList();
        if (vdCount == 0 || !vds || vds->getCount() == 0) {
            fail(-1, name, message(kMsgNoVds), "CLI");
            return;
        }
        std::string word = kv->getValue();
        std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
        if (word == "none") {
            ArrayList<unsigned short> none(4);
            int rc = m_->setPRSchedExcludedLdList(none);
            if (rc != 0)
                firmwareFailure(name + "(None)", rc);
            else
                value(name + "(None)", "Success");
            return;
        }
        ArrayList<unsigned short> ids(4);
        for (int n = 0; n < finder.countKey(TOKEN_OBJ_VD); ++n) {
            long long id = finder.find(TOKEN_OBJ_VD, n)->getLongLong();
            const std::string idName = name + format("(%lld)", id);
            if (id < 0 || id > 0xFFFF || !volumes->isVdTargetIdValid(static_cast<uint16_t>(id), 0)) {
                fail(-1, idName, message(kMsgInvalidVd), "CLI");
                continue;
            }
            bool known = false;
            for (int i = 0; i < vds->getCount() && !known; ++i)
                known = static_cast<VdId*>(vds->getAt(i)->getId())->getTargetId() == id;
            if (!known) {
                fail(-1, idName, message(kMsgInvalidVd), "CLI");
                return;
            }
            ids.add(static_cast<unsigned short>(id));
        }
        if (ids.getCount() == 0)
            return;
        int refused = -1;
        int rc = m_->setPRSchedExcludedLdList(ids, &refused);
        if (rc == -1 && refused >= 0)
            fail(-1, name + format("(%d)", refused), message(kMsgInvalidVd), "CLI");
        else if (rc != 0)
            firmwareFailure(name, rc);
        else
            value(name, "Success");
    }

};

}  // namespace

VT_PROCESSOR(PatrolReadScheduleCp)
