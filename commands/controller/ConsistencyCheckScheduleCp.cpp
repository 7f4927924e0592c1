// "/cx show cc|consistencycheck" and "/cx set cc|consistencycheck ...": the
// consistency-check schedule as property rows; the set form checks each
// option in turn, changes the cached schedule record and sends it with the
// excluded-VD map in one command at the end.
#include <algorithm>
#include <string>

#include "cmdline/TokenIds.h"
#include "commands/controller/CtrlPropTexts.h"
#include "commands/controller/ScheduleCp.h"

namespace {

using ctrlprop::format;

constexpr int kMsgConfigRead = 2316;
constexpr int kMsgNoCcSchedule = 20570;

std::string message(int code) { return catalogueMessage(static_cast<uint32_t>(code)); }

// The state of one set line lives in the three members at the end of the class. prepareSet resets
// them and setOption reads and changes them, so prepareSet has to run before the first option.
class ConsistencyCheckScheduleCp : public ScheduleCp<ConsistencyCheckScheduleCp, uint32_t> {
public:
    ConsistencyCheckScheduleCp() : ScheduleCp(kSchedule) {}
    static constexpr const char* kLogName = "SwStCcCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_CTRL_CC_PROP};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID, CTRL_TYPE_HBA};

private:
    // The entries are matched by position, so a getter and a setter with the same signature could
    // be swapped here without a compile error.
    static constexpr Schedule kSchedule = {
        {"CC Property", true},
        "Consistency Check",
        kMsgNoCcSchedule,
        "Consistency Check Properties",
        "Set Consistency Check",
        {&CtrlDataManager::getCcSchedMode, "Unknown", &CtrlDataManager::getCCSupportedUnits,
         &CtrlDataManager::getCcSchedExecDelay, &CtrlDataManager::getCcClearFrequency,
         &CtrlDataManager::getCcMaxFrequency, "(seconds)"},
        "Next Start Time",
        &CtrlDataManager::getCcSchedStartTime,
        &CtrlDataManager::setCcScStartTime,
        &CtrlDataManager::setCcScExecDelay,
        20566,
        "Execution Frequency",
        &CtrlDataManager::setCcScFactoryDefaults,
        &CtrlDataManager::isCcPropertiesChanged,
        &CtrlDataManager::setCcScProperties,
        KV8_DCMD_CC_PROPERTIES_SET,
        false,
    };

    bool supported() override
    {
        uint8_t supported = 0;
        // A failed call counts as unsupported, and so does a flag value other than 1.
        return m_->isCCScheduleSupported(&supported) == 0 && supported == 1;
    }

    int show() override
    {
        // One pair of flags serves the frequency rows, the start time row and the maximum below;
        // each read is given them anew.
        uint8_t populated = 0, modifiable = 0;
        frequencyRows(populated, modifiable);
        startTimeRow(populated, modifiable);

        const std::string vd = vdTerm();
        const std::string maxName = format("Max %ss", vd.c_str());
        uint16_t maxVd = 0;
        int status = static_cast<int>(m_->getCCMaxVD(&maxVd, &populated, &modifiable));
        // There are three outcomes: a failed read gives a failure row, a populated field gives its
        // number, and a field the controller does not populate gives no row at all.
        if (status != 0)
            firmwareFailure(maxName, status);
        else if (populated)
            number(maxName, maxVd);

        static const char* const kStates[] = {"Stopped", "Ready", "Active", "Aborted", "Unknown"};
        uint8_t state = 0;
        status = static_cast<int>(m_->getCCScheduledState(&state));
        // The limit keeps the index inside the five texts: state 2 gives "Active", while 7 is cut
        // to 4 and gives "Unknown". A state added to the list must move the limit with it.
        result("Current State", status, kStates[std::min<unsigned>(state, 4)]);

        uint32_t iterations = 0;
        status = static_cast<int>(m_->getCCScheduledNumIteration(&iterations));
        result("Number of iterations", status, static_cast<long>(iterations));

        uint16_t done = 0;
        status = static_cast<int>(m_->getCCScheduledNumLdDone(&done));
        result(format("Number of %s completed", vd.c_str()), status, static_cast<long>(done));

        listRow(format("CC Scheduled Cycle completed %ss before the last clear", vd.c_str()),
                &CtrlDataManager::getCCLastPDList);
        listRow(format("CC Scheduled Cycle completed %ss since the last clear", vd.c_str()),
                &CtrlDataManager::getCCCurrentPDList);
        // The status handed to table() is the one of this last list; the reads above passed theirs
        // to their own rows.
        status = listRow(format("Excluded %ss", vd.c_str()), &CtrlDataManager::getCcSchedExcludedLdList);
        return table(kSchedule.table, status);
    }

    // The configuration is read afresh, and the mode read once for every
    // "cc=on|off" of the line.
    bool prepareSet(Controller* ctrl, int& early) override
    {
        // Ids left from an earlier line would otherwise be sent with this line's mode.
        exclusions_ = ArrayList<unsigned short>(4);
        haveExclusions_ = false;
        int status = static_cast<int>(config_->updateConfig(ctrl, false, false, true, false, false));
        // setExclusions checks ids against the drive list of this configuration, so it must be
        // current before the first option is handled.
        if (status != 0) {
            firmwareFailure("ConsistencyCheck", status);
            early = printNow(status, message(kMsgConfigRead));
            return false;
        }
        uint8_t mode = 0, populated = 0;
        modeModifiable_ = 0;
        status = static_cast<int>(m_->getCcSchedMode(&mode, &populated, &modeModifiable_));
        if (status != 0) {
            firmwareFailure("Consistency Check", status);
            // When false is returned, early carries the code to end with. Here it is the plain
            // status, while the failed configuration read above also prints a message.
            early = status;
            return false;
        }
        return true;
    }

    void setOption(KeyValueFinder& finder, KeyValue* kv) override
    {
        switch (kv->getKey()) {
        case TOKEN_MODE:
            // The mode is sent with the excluded ids given before it.
            if (changeable("Mode", 0, modeModifiable_)) {
                // A null list means the line has named no exclusions so far, which differs from a
                // list that is present but empty.
                ArrayList<unsigned short>* ids = haveExclusions_ ? &exclusions_ : nullptr;
                setModeWord(finder, [&](uint8_t on) { return m_->setCcSchedMode(on, ids); });
            }
            break;
        case TOKEN_MAX_VD: setMaxVd(kv); break;
        case TOKEN_EXCLUDE_VD:
            haveExclusions_ = true;
            setExclusions(finder, kv);
            break;
        default: break;
        }
    }

    // The number of virtual drives checked at once: a 16-bit field, checked
    // on the whole value given.
    void setMaxVd(KeyValue* kv)
    {
        const std::string name = format("Max %ss", vdTerm().c_str());
        setCount(
            name, kv, &CtrlDataManager::getCCMaxVD,
            [&](long long n) {
                // The test runs on the long long, before any narrowing: 65535 passes, while 65536
                // is refused instead of wrapping to 0 in 16 bits.
                if (n >= 0 && n <= 0xFFFF)
                    return true;
                fail(-1, name, format("Valid range for %s is from 0 to 65535.", name.c_str()), "CLI");
                return false;
            },
            [&](long long n) { return static_cast<int>(m_->setCCMaxVD(static_cast<int>(n))); });
    }

    // An id that names no virtual drive of the configuration is refused on
    // its own row; the others are sent.
    void setExclusions(KeyValueFinder& finder, KeyValue* kv)
    {
        const std::string name = format("Excluded %ss", vdTerm().c_str());
        ArrayList<VirtualDisk*>* vds = config_->getVdList();
        if (!vdsConfigured(name, true, vds))
            return;
        // A later exclude option replaces the ids of an earlier one instead of adding to them. The
        // list is left alone when vdsConfigured has already said no.
        exclusions_ = ArrayList<unsigned short>(4);
        if (excludesNone(kv)) {
            // Excluding none is expressed by sending an empty list. The 0xFF stands where
            // setOption passes the on or off value.
            result(name + "(None)", m_->setCcSchedMode(0xFF, &exclusions_), "Success");
            return;
        }
        for (int n = 0; n < finder.countKey(TOKEN_OBJ_VD); ++n) {
            long long id = finder.find(TOKEN_OBJ_VD, n)->getLongLong();
            // The range test must come first, because the cast to 16 bits would turn 65537 into 1
            // and check a different drive.
            if (!(id >= 0 && id <= 0xFFFF && volumes_->isVdTargetIdValid(static_cast<uint16_t>(id), 0) &&
                  listedVd(vds, id))) {
                // The refused id is added to the row name, as in "(300)", so that several refusals
                // on one line can be told apart.
                fail(-1, name + format("(%lld)", id), message(kMsgInvalidVd), "CLI");
                continue;
            }
            exclusions_.add(static_cast<unsigned short>(id));
        }
        // With every id refused the list is empty, and sending it would mean the same as excluding
        // none, so nothing is sent.
        if (exclusions_.getCount() == 0)
            return;
        // Stays -1 unless the call writes a value through the pointer; exclusionsSent gets it
        // together with the return code.
        int refused = -1;
        int rc = m_->setCcSchedMode(0xFF, &exclusions_, &refused);
        exclusionsSent(name, rc, refused);
    }

    uint8_t modeModifiable_ = 0;
    ArrayList<unsigned short> exclusions_{4};
    // Set as soon as an exclude option is seen, before its ids are checked.
    bool haveExclusions_ = false;
};

}  // namespace

VT_PROCESSOR(ConsistencyCheckScheduleCp)
