// "/cx show cc|consistencycheck" and "/cx set cc|consistencycheck ...": the
// consistency-check schedule as property rows; the set form checks each
// option in turn, changes the cached schedule record and sends it with the
// excluded-VD map in one command at the end.
#include <algorithm>
#include <cctype>
#include <ctime>
#include <string>

#include "cmdline/TokenIds.h"
#include "commands/controller/CtrlPropTexts.h"
#include "commands/controller/ScheduleCp.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/VolumeDataManager.h"
#include "model/RaidElement.h"
#include "model/RaidElementId.h"
#include "model/VirtualDisk.h"

namespace {

using ctrlprop::format;

constexpr int kMsgConfigInstance = 2315;
constexpr int kMsgConfigRead = 2316;
constexpr int kMsgDataManager = 2317;
constexpr int kMsgInvalidVd = 8237;
constexpr int kMsgNoVds = 8238;
constexpr int kMsgNoCcSchedule = 20570;
constexpr int kMsgNoEnhanced = 20571;

const schedule::RowStyle kStyle = {"CC Property", true};
const char* const kStartName = "Next Start time(LocalTime yyyy/mm/dd hh:mm:sec)";

std::string message(int code) { return catalogueMessage(static_cast<uint32_t>(code)); }
std::string vdTerm() { return catalogueTerm("[STR_VD_OBJ]"); }

class ConsistencyCheckScheduleCp : public ScheduleCp<ConsistencyCheckScheduleCp> {
public:
    ConsistencyCheckScheduleCp() : ScheduleCp(kStyle) {}
    static constexpr const char* kLogName = "SwStCcCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_CTRL_CC_PROP};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID, CTRL_TYPE_HBA};

protected:
    int run(CpController* controller, CmdObject* cmd) override
    {
        m_ = ctrlData(controller);
        if (!m_)
            return -1;
        uint8_t supported = 0;
        int status;
        if (m_->isCCScheduleSupported(&supported) != 0 || supported != 1) {
            fail(-1, "Consistency Check", message(kMsgNoCcSchedule), "CLI");
            status = -1;
        } else if (cmd->getType() == TOKEN_SHOW) {
            status = show();
        } else {
            status = set(controller, cmd);
        }
        return end(status);
    }

private:
    static constexpr FrequencyReads<uint32_t> kReads = {
        &CtrlDataManager::getCcSchedMode,     "Unknown",
        &CtrlDataManager::getCCSupportedUnits, &CtrlDataManager::getCcSchedExecDelay,
        &CtrlDataManager::getCcClearFrequency, &CtrlDataManager::getCcMaxFrequency,
        "(seconds)"};

    int show()
    {
        uint8_t populated = 0, modifiable = 0;
        frequencyRows(kReads, populated, modifiable);
        int status;

        char next[64] = {};
        uint8_t afterBoot = 0;
        populated = 0;
        status = m_->getCcSchedStartTime(next, sizeof next, &populated, &modifiable, &afterBoot);
        if (status != 0)
            firmwareFailure("Next Start Time(LocalTime yyyy/mm/dd hh:mm:sec)", status);
        else if (populated)
            value(afterBoot ? "Next Start Time(Milliseconds after boot)"
                            : "Next Start Time(LocalTime yyyy/mm/dd hh:mm:sec)",
                  next);

        const std::string vd = vdTerm();
        const std::string maxName = format("Max %ss", vd.c_str());
        uint16_t maxVd = 0;
        status = static_cast<int>(m_->getCCMaxVD(&maxVd, &populated, &modifiable));
        if (status != 0)
            firmwareFailure(maxName, status);
        else if (populated)
            number(maxName, maxVd);

        static const char* const kStates[] = {"Stopped", "Ready", "Active", "Aborted", "Unknown"};
        uint8_t state = 0;
        status = static_cast<int>(m_->getCCScheduledState(&state));
        if (status != 0)
            firmwareFailure("Current State", status);
        else
            value("Current State", kStates[std::min<unsigned>(state, 4)]);

        uint32_t iterations = 0;
        status = static_cast<int>(m_->getCCScheduledNumIteration(&iterations));
        if (status != 0)
            firmwareFailure("Number of iterations", status);
        else
            number("Number of iterations", static_cast<long>(iterations));

        const std::string doneName = format("Number of %s completed", vd.c_str());
        uint16_t done = 0;
        status = static_cast<int>(m_->getCCScheduledNumLdDone(&done));
        if (status != 0)
            firmwareFailure(doneName, status);
        else
            number(doneName, done);

        listRow(format("CC Scheduled Cycle completed %ss before the last clear", vd.c_str()),
                &CtrlDataManager::getCCLastPDList);
        listRow(format("CC Scheduled Cycle completed %ss since the last clear", vd.c_str()),
                &CtrlDataManager::getCCCurrentPDList);
        status = listRow(format("Excluded %ss", vd.c_str()), &CtrlDataManager::getCcSchedExcludedLdList);
        return table("Consistency Check Properties", status);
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
        int status = static_cast<int>(config->updateConfig(ctrl, false, false, true, false, false));
        if (status != 0) {
            firmwareFailure("ConsistencyCheck", status);
            return printNow(status, message(kMsgConfigRead));
        }
        uint8_t mode = 0, populated = 0, modeModifiable = 0;
        status = static_cast<int>(m_->getCcSchedMode(&mode, &populated, &modeModifiable));
        if (status != 0) {
            firmwareFailure("Consistency Check", status);
            return status;
        }

        KeyValueFinder finder(cmd->getKeyValueList());
        ArrayList<unsigned short> exclusions(4);
        bool haveExclusions = false;
        long long start[4] = {};
        int startCount = 0;
        for (int i = 0; i < finder.getCount(); ++i) {
            KeyValue* kv = finder.getAt(i);
            if (!kv)
                continue;
            switch (kv->getKey()) {
            case TOKEN_MODE:
                setMode(finder, modeModifiable, haveExclusions ? &exclusions : nullptr);
                break;
            case TOKEN_STARTTIME: setStartTime(kv, start, startCount, &CtrlDataManager::getCcSchedStartTime, &CtrlDataManager::setCcScStartTime); break;
            case TOKEN_EXEC_FREQUENCY: setExecFrequency(finder.getAt(i + 1), kReads, &CtrlDataManager::setCcScExecDelay, 20566, "Execution Frequency"); break;
            case TOKEN_MAX_VD: setMaxVd(kv); break;
            case TOKEN_EXCLUDE_VD:
                haveExclusions = true;
                setExclusions(finder, kv, config, volumes, exclusions);
                break;
            case TOKEN_FACTORY: {
                uint8_t enhanced = 0;
                if (m_->isEnhancedSchedulingSupported(&enhanced) != 0 || enhanced != 1)
                    return printNow(-1, message(kMsgNoEnhanced));
                int rc = m_->setCcScFactoryDefaults();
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
        const bool changed = m_->isCcPropertiesChanged();
        status = m_->setCcScProperties();
        if (status != 0)
            firmwareFailure("Set Consistency Check", status);
        else if (changed)
            committedBeside("Set Consistency Check");
        return table("Consistency Check Properties", status);
    }

    void setMode(KeyValueFinder& finder, uint8_t modifiable, ArrayList<unsigned short>* exclusions)
    {
        if (!modifiable) {
            fail(-1, "Mode", message(kMsgNonModifiable), "CLI");
            return;
        }
        KeyValue* first = finder.find(TOKEN_MODE);
        int word = first ? first->getInt() : 0;
        if (word != TOKEN_ON && word != TOKEN_OFF)
            return;
        int rc = m_->setCcSchedMode(word == TOKEN_ON ? 1 : 0, exclusions);
        if (rc != 0)
            firmwareFailure("Mode", rc);
        else
            value("Mode", word == TOKEN_ON ? "On" : "Off");
    }

    // The number of virtual drives checked at once: a 16-bit field, checked
    // on the whole value given.
    void setMaxVd(KeyValue* kv)
    {
        const std::string name = format("Max %ss", vdTerm().c_str());
        uint16_t current = 0;
        uint8_t populated = 0, modifiable = 0;
        int status = static_cast<int>(m_->getCCMaxVD(&current, &populated, &modifiable));
        if (!changeable(name, status, modifiable))
            return;
        long long n = kv->getLongLong();
        if (n < 0 || n > 0xFFFF) {
            fail(-1, name, format("Valid range for %s is from 0 to 65535.", name.c_str()), "CLI");
            return;
        }
        int rc = static_cast<int>(m_->setCCMaxVD(static_cast<int>(n)));
        if (rc != 0)
            firmwareFailure(name, rc);
        else
            number(name, static_cast<long>(n));
    }

    void setExclusions(KeyValueFinder& finder, KeyValue* kv, ConfigDataManager* config, VolumeDataManager* volumes,
                       ArrayList<unsigned short>& ids)
    {
        const std::string name = format("Excluded %ss", vdTerm().c_str());
        ArrayList<VirtualDisk*>* vds = config->getVdList();
        if (!vds || vds->getCount() == 0) {
            fail(-1, name, message(kMsgNoVds), "CLI");
            return;
        }
        std::string word = kv->getValue();
        std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
        ids = ArrayList<unsigned short>(4);
        if (word == "none") {
            int rc = m_->setCcSchedMode(0xFF, &ids);
            if (rc != 0)
                firmwareFailure(name + "(None)", rc);
            else
                value(name + "(None)", "Success");
            return;
        }
        for (int n = 0; n < finder.countKey(TOKEN_OBJ_VD); ++n) {
            long long id = finder.find(TOKEN_OBJ_VD, n)->getLongLong();
            const std::string idName = name + format("(%lld)", id);
            bool known = false;
            if (id >= 0 && id <= 0xFFFF && volumes->isVdTargetIdValid(static_cast<uint16_t>(id), 0))
                for (int i = 0; i < vds->getCount() && !known; ++i)
                    known = static_cast<VdId*>(vds->getAt(i)->getId())->getTargetId() == id;
            if (!known) {
                fail(-1, idName, message(kMsgInvalidVd), "CLI");
                continue;
            }
            ids.add(static_cast<unsigned short>(id));
        }
        if (ids.getCount() == 0)
            return;
        int refused = -1;
        int rc = m_->setCcSchedMode(0xFF, &ids, &refused);
        if (rc == -1 && refused >= 0)
            fail(-1, name + format("(%d)", refused), message(kMsgInvalidVd), "CLI");
        else if (rc != 0)
            firmwareFailure(name, rc);
        else
            value(name, "Success");
    }
};

}  // namespace

VT_PROCESSOR(ConsistencyCheckScheduleCp)
