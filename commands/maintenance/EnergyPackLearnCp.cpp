// "/cx/ep start learn" and "/cx/ep set autolearnmode=<0-2>": starts a learn
// cycle, or changes the battery's auto-learn mode and sends the properties.
#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "datamgr/CtrlDataManager.h"
#include "output/ResultCatalogue.h"

namespace {

constexpr int kMsgNoEnergyPackSupport = 4127;
constexpr int kMsgNoEnergyPack = 4128;
constexpr int kMsgNonModifiable = 2319;
constexpr int kMsgNoLearnSupport = 20671;
constexpr uint8_t kBattery = 2;

// The mode is used as an index without a check, so the caller must have limited it to 0 to 2; 1
// gives "Disabled".
const char* autoLearnModeText(long long mode)
{
    static const char* const kModes[] = {"Auto", "Disabled", "Warning"};
    return kModes[mode];
}

// Works through the options one by one and collects a row for each outcome in failures_ or
// successes_. run turns both lists into the response at the end, so a failed option does not hide
// the result of another.
class EnergyPackLearnCp : public Processor<EnergyPackLearnCp> {
public:
    static constexpr const char* kLogName = "StEPackCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_CTRL_EPACK_SET};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID, CTRL_TYPE_HBA};

protected:
    int run(CpController* controller, CmdObject* cmd) override;

private:
    void failureRow(int code, const char* prop, const std::string& message, const std::string& errorType)
    {
        json::Object row;
        fillPropResultRow(code, prop, message, row, errorType);
        failures_.pushBack(row);
    }
    // Used where the controller returned a status: the text and the error type come from the
    // firmware lookup, unlike refusals made here, which carry -1 and "CLI".
    void firmwareFailureRow(uint32_t status, const char* prop)
    {
        std::string description, errorType;
        getfwerrordescription(static_cast<int>(status), description, errorType);
        failureRow(static_cast<int>(status), prop, description, errorType);
    }
    // Sets the mode; false when the command must end at once (its result
    // is then printed and in `code`).
    bool setAutoLearnMode(CtrlDataManager* m, const KeyValue& option, int& code);

    json::Array failures_;
    json::Array successes_;
};

// Two kinds of failure are kept apart. A pack type that cannot be read or a hold that cannot be
// taken returns false and ends the command; the other refusals and failures only add a row and
// return true, so the loop goes on.
bool EnergyPackLearnCp::setAutoLearnMode(CtrlDataManager* m, const KeyValue& option, int& code)
{
    const char* prop = "autolearnmode";
    uint8_t type = 0;
    const uint32_t status = m->getEnergyPackType(type);
    if (status != 0) {
        code = endAtOnce(static_cast<int>(status));
        return false;
    }
    // Only a battery has a learn mode to set. This is tested before the hold is taken, so another
    // kind of pack never causes one.
    if (type != kBattery) {
        failureRow(-1, prop, "Setting of AutoLearnMode is not supported on this energy pack.", "CLI");
        return true;
    }
    uint8_t mode = 0;
    bool populated = false, modifiable = false;
    // The properties go back whole: they are read with the controller held,
    // up to the commit; a hold that cannot be taken ends the command.
    if (const uint32_t held = m->beginEPackUpdate()) {
        code = endAtOnce(static_cast<int>(held));
        return false;
    }
    const uint32_t read = m->getEPackAutoLearnMode(mode, populated, modifiable);
    if (read != 0) {
        firmwareFailureRow(read, prop);
        return true;
    }
    // Being readable does not make the mode changeable; the pack's own flag decides before the new
    // value is even looked at.
    if (!modifiable) {
        failureRow(-1, prop, ResultCatalogue::getInstance()->getMessage(kMsgNonModifiable), "CLI");
        return true;
    }
    // The whole value is checked: a negative or a wide number is refused,
    // never cut to a byte.
    const long long value = option.getLongLong();
    // Tested before the cast to a byte: 258 would be cut to 2 and pass as a valid mode.
    if (value < 0 || value > 2) {
        failureRow(-1, prop, "AutoLearnMode range should be between 0 and 2", "CLI");
        return true;
    }
    // This changes the mode only in the properties being prepared; run sends them with
    // setEPackProperties after the loop.
    const uint32_t set = m->setEPackAutoLearnMode(static_cast<uint8_t>(value), kBattery);
    if (set != 0) {
        firmwareFailureRow(set, prop);
        return true;
    }
    json::Object row;
    fillPropResultRow(0, prop, autoLearnModeText(value), row, "");
    successes_.pushBack(row);
    return true;
}

int EnergyPackLearnCp::run(CpController* controller, CmdObject* cmd)
{
    CtrlDataManager* m = ctrlData(controller);
    ResultCatalogue* catalogue = ResultCatalogue::getInstance();
    // Each check answers from a record; a record that could not be read
    // says nothing about the controller or its pack.
    bool flag = false;
    // The three checks run from general to specific: controller support, a pack present, learn
    // support. Each ends the command on its own, with one message for a record that could not be
    // read and another for a clear no.
    if (const uint32_t read = m->isEnergyPackSupported(flag))
        return failedReadBeforeAction(static_cast<int>(read), "Energy Pack", "the controller information");
    if (!flag)
        return handleOutput(-1, catalogue->getMessage(kMsgNoEnergyPackSupport));
    // Reset before each check, so that a true left by the previous one cannot pass for the answer
    // of the next.
    flag = false;
    if (const uint32_t read = m->isEnergyPackPresent(flag))
        return failedReadBeforeAction(static_cast<int>(read), "Energy Pack", "the controller information");
    if (!flag)
        return handleOutput(-1, catalogue->getMessage(kMsgNoEnergyPack));
    flag = false;
    if (const uint32_t read = m->isManuaEPackLearnSupported(flag))
        return failedReadBeforeAction(static_cast<int>(read), "Energy Pack", "the energy pack status");
    if (!flag)
        return handleOutput(-1, catalogue->getMessage(kMsgNoLearnSupport));

    bool learn = false;
    KeyValueFinder options(cmd->getKeyValueList());
    // Options are handled in command-line order, and keys other than the two below are passed
    // over.
    for (int i = 0; i < options.getCount(); ++i) {
        KeyValue* option = options.getAt(i);
        if (option == nullptr)
            continue;
        if (option->getKey() == TOKEN_BBUAUTOLEARNMODE) {
            int code = 0;
            // The result is already printed at this point, so the code is returned without
            // building a response.
            if (!setAutoLearnMode(m, *option, code))
                return code;
        } else if (option->getKey() == TOKEN_LEARNJOB) {
            const uint32_t status = m->startEnergyPackLearn();
            if (status != 0) {
                firmwareFailureRow(status, "Start Learn");
            } else {
                json::Object row;
                fillPropResultRow(0, "Start Learn", "Success", row, "");
                successes_.pushBack(row);
            }
            // Set whether or not the cycle started: a learn request changes no properties, so the
            // commit below is skipped in both cases.
            learn = true;
        }
    }

    std::string description;
    if (!learn) {
        const uint32_t status = m->setEPackProperties();
        if (status != 0) {
            std::string errorType;
            getfwerrordescription(static_cast<int>(status), description, errorType);
            // The row belongs to no single property, hence the "-". It carries a fixed sentence,
            // while the firmware's own words go into the command's description.
            failureRow(static_cast<int>(status), "-", "Failed to set Energy Pack properties", errorType);
        }
    }
    // Failure rows must be shown even where details are normally left out, since they are the only
    // place that names the failed property.
    if (!failures_.empty()) {
        showDetailsAlways = true;
        *m_detailedRows = failures_;
    }
    if (!successes_.empty())
        (*m_responseObject)["Energy Pack Property"] = successes_;
    // One failure is enough for a result of 1, even when other options succeeded; their rows are
    // still in the response.
    return handleOutput(failures_.empty() ? 0 : 1, description);
}

}  // namespace

VT_PROCESSOR(EnergyPackLearnCp)
