// "/cx show pr|patrolread" and "/cx set pr|patrolread ...": the patrol-read
// schedule as property rows; the set form checks each option in turn,
// changes the cached schedule record and sends it in one command at the
// end, so that one refused option leaves the others applied (and, beside
// the refused ones' rows, a "Success" row says that the rest was sent).
#include <algorithm>
#include <cctype>
#include <string>

#include "cmdline/TokenIds.h"
#include "commands/controller/CtrlPropTexts.h"
#include "commands/controller/ScheduleCp.h"

namespace {

using ctrlprop::driveTerm;
using ctrlprop::format;

constexpr int kMsgNoPatrolRead = 20564;
constexpr int kMsgConcurrentRange = 20586;

std::string message(int code) { return catalogueMessage(static_cast<uint32_t>(code)); }

class PatrolReadScheduleCp : public ScheduleCp<PatrolReadScheduleCp, uint16_t> {
public:
    PatrolReadScheduleCp() : ScheduleCp(kSchedule) {}
    static constexpr const char* kLogName = "SwStPRCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_CTRL_PR_PROP};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID, CTRL_TYPE_HBA};

private:
    static constexpr Schedule kSchedule = {
        {"PR Property", false},
        "Patrol Read",
        kMsgNoPatrolRead,
        "Patrol Read Properties",
        "Set Patrol Read",
        {&CtrlDataManager::getPrMode, "", &CtrlDataManager::getPRSupportedUnits, &CtrlDataManager::getPrExecDelay,
         &CtrlDataManager::getPRClearFreq, &CtrlDataManager::getPRMaxFreq, ""},
        "Next Start time",
        &CtrlDataManager::getPatrolReadSchedStartTime,
        &CtrlDataManager::setPrStartTime,
        &CtrlDataManager::setPrExecDelay,
        20565,
        nullptr,
        &CtrlDataManager::setPRFactoryDefaults,
        &CtrlDataManager::isPrPropertiesChanged,
        &CtrlDataManager::setPrProperties,
        KV8_DCMD_PR_PROPERTIES_SET,
        true,
    };

    bool supported() override
    {
        bool supported = false;
        return m_->isPatrolReadSupported(supported) == 0 && supported;
    }

    int show() override
    {
        uint8_t populated = 0, modifiable = 0;
        frequencyRows(populated, modifiable);

        uint32_t iterations = 0;
        int status = static_cast<int>(m_->getPrNumIteration(&iterations));
        result("Iterations completed", status, static_cast<long>(iterations));

        const std::string maxName = format("Max Concurrent %s", driveTerm().c_str());
        uint16_t maxPd = 0;
        status = static_cast<int>(m_->getPrMaxPD(&maxPd, &populated, &modifiable));
        if (status != 0)
            firmwareFailure(maxName, status);
        else if (populated)
            value(maxName, format("%d", maxPd));

        startTimeRow(populated, modifiable);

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
        listRow(format("PR Cycle completed %ss before the last clear", pd.c_str()), &CtrlDataManager::getPRLastPDList);
        listRow(format("PR Cycle completed %ss since the last clear", pd.c_str()), &CtrlDataManager::getPRCurrentPDList);
        status = listRow(format("Excluded %ss", vdTerm().c_str()), &CtrlDataManager::getPRSchedExcludedLdList);
        return table(kSchedule.table, status);
    }

    void setOption(KeyValueFinder& finder, KeyValue* kv) override
    {
        switch (kv->getKey()) {
        case TOKEN_MODE: setMode(finder); break;
        case TOKEN_MAXCONCURRENT_PD: setMaxConcurrent(kv); break;
        case TOKEN_INCLUDESSDS: setIncludeSsds(kv); break;
        case TOKEN_EXCLUDE_VD: setExclusions(finder, kv); break;
        default: break;
        }
    }

    void setMode(KeyValueFinder& finder)
    {
        uint8_t mode = 0, populated = 0, modifiable = 0;
        int status = static_cast<int>(m_->getPrMode(&mode, &populated, &modifiable));
        if (changeable("Mode", status, modifiable))
            setModeWord(finder, [&](uint8_t on) { return m_->setPrMode(on); });
    }

    // From one drive to as many as the controller allows.
    void setMaxConcurrent(KeyValue* kv)
    {
        const std::string name = format("Max Concurrent %s", driveTerm().c_str());
        setCount(
            name, kv, &CtrlDataManager::getPrMaxPD,
            [&](long long n) {
                uint16_t max = 0;
                m_->getMaxAllowedPD(&max);
                if (n >= 1 && n <= max)
                    return true;
                fail(-1, name, format(message(kMsgConcurrentRange).c_str(), static_cast<int>(max)), "CLI");
                return false;
            },
            [&](long long n) { return m_->setMaxConcurrentPD(static_cast<uint16_t>(n)); });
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
        result("Include SSD", rc, word == "ON" ? "On" : "Off");
        if (rc == 0 && propertySent)
            sentAtOnce("Support SSD Patrol Read");
    }

    // An id out of range, or not a virtual drive's, is refused on its own
    // row; one that the driver knows but the configuration lacks ends the
    // option with nothing sent.
    void setExclusions(KeyValueFinder& finder, KeyValue* kv)
    {
        const std::string name = format("Exclude %ss", vdTerm().c_str());
        uint32_t vdCount = 0;
        // A configuration that cannot be read says nothing of its virtual
        // drives: the option fails with that read, never "none configured".
        if (const int counted = volumes_->getVDCount(&vdCount)) {
            readFailure(name, counted);
            return;
        }
        ArrayList<VirtualDisk*>* vds = config_->getVdList();
        if (!vdsConfigured(name, vdCount != 0, vds))
            return;
        if (excludesNone(kv)) {
            ArrayList<unsigned short> none(4);
            result(name + "(None)", m_->setPRSchedExcludedLdList(none), "Success");
            return;
        }
        ArrayList<unsigned short> ids(4);
        for (int n = 0; n < finder.countKey(TOKEN_OBJ_VD); ++n) {
            long long id = finder.find(TOKEN_OBJ_VD, n)->getLongLong();
            const std::string idName = name + format("(%lld)", id);
            if (id < 0 || id > 0xFFFF || !volumes_->isVdTargetIdValid(static_cast<uint16_t>(id), 0)) {
                fail(-1, idName, message(kMsgInvalidVd), "CLI");
                continue;
            }
            if (!listedVd(vds, id)) {
                fail(-1, idName, message(kMsgInvalidVd), "CLI");
                return;
            }
            ids.add(static_cast<unsigned short>(id));
        }
        if (ids.getCount() == 0)
            return;
        int refused = -1;
        int rc = m_->setPRSchedExcludedLdList(ids, &refused);
        exclusionsSent(name, rc, refused);
    }
};

}  // namespace

VT_PROCESSOR(PatrolReadScheduleCp)
