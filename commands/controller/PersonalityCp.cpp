// "/cx show personality" shows the running personality, a pending request
// and the personalities the controller offers; "/cx set personality id=<n>
// [force]" asks the firmware for another one (it takes effect when the
// firmware says so; the command does not wait for it). The set echoes the
// id with its name from the personality list; when that list cannot be
// read after the change, a "Success" row says the change was made and a
// failed row beside it gives the read's error, which ends the command.
#include <string>

#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "datamgr/CtrlDataManager.h"
#include "facade/VantorumFacade.h"
#include "output/ResultCatalogue.h"

namespace {

constexpr int kMsgNotSupported = 0x1043;
constexpr char kProp[] = "Personality";

struct Options {
    bool force = false;
    std::string id;
};

constexpr OptionRow<Options> kOptions[] = {
    textOption(TOKEN_ID, &Options::id),
    flagOption(TOKEN_FORCE, &Options::force),
};

// A personality id as typed: decimal, 0 to 65535 on its full value.
bool parseId(const std::string& text, uint16_t& id)
{
    if (text.empty())
        return false;
    unsigned long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned long>(c - '0');
        if (value > 0xFFFF)
            return false;
    }
    id = static_cast<uint16_t>(value);
    return true;
}

class PersonalityCp : public Processor<PersonalityCp> {
public:
    static constexpr const char* kLogName = "PersonalityCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_CTRL_PERSONALITY};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID, CTRL_TYPE_HBA};

protected:
    int run(CpController* controller, CmdObject* cmd) override
    {
        CtrlDataManager* manager = ctrlData(controller);
        if (manager == nullptr)
            return handleOutput(-1, std::string());
        bool supported = false;
        manager->isPersonalityGetSupported(supported);
        if (!supported)
            return fail(-1, kProp, catalogueMessage(kMsgNotSupported), "CLI");
        if (cmd->getType() != TOKEN_SHOW)
            return setPersonality(manager, bindOptions<kOptions>(cmd));
        const int status = static_cast<int>(manager->getCtrlPersonalityInfo());
        if (status != 0) {
            std::string description, errorType;
            getfwerrordescription(status, description, errorType);
            return fail(status, "Personality Details", description, errorType);
        }
        return handleOutput(0, std::string());
    }

private:
    int fail(int status, const char* prop, const std::string& message, const std::string& errorType)
    {
        json::Object row;
        fillPropResultRow(status, prop, message, row, errorType);
        m_detailedRows->pushBack(row);
        return handleOutput(status, std::string());
    }

    int setPersonality(CtrlDataManager* manager, const Options& options)
    {
        uint16_t id = 0;
        if (!parseId(options.id, id))
            return fail(-1, kProp, "Invalid parameter", "CLI");
        int status = static_cast<int>(manager->setPersonality(id, options.force ? 1 : 0));
        // Done, with a reboot or a controller reset to follow; a halted
        // firmware has not taken the change.
        const bool notice = status != 34 && VantorumFacade::lastStatusIsNotice(status, KV8_DCMD_PERSONALITY_SET);
        std::string description, errorType;
        getfwerrordescription(status, description, errorType);
        if (status != 0 && !notice)
            return fail(status, kProp, description, errorType);
        std::string name;
        const int read = static_cast<int>(manager->getPersonalityName(id, &name));
        if (read != 0) {
            // The change was made; only its name could not be read. Both
            // are said, each in its row, and the read's failure is the
            // command's.
            json::Object made;
            made["Prop"] = json::String(kProp);
            fillOutcomeMembers(0, std::string(), made, std::string());
            if (!description.empty())
                made["ErrMsg"] = json::String(description);
            m_detailedRows->pushBack(made);
            std::string readText, readType;
            getfwerrordescription(read, readText, readType);
            json::Object failed;
            fillPropResultRow(read, "Personality Details", readText, failed, readType);
            m_detailedRows->pushBack(failed);
            return handleOutput(read, readText);
        }
        json::Object row;
        fillPropResultRow(0, kProp, std::to_string(id) + " (" + name + ")", row, std::string());
        json::Array table;
        table.pushBack(row);
        (*m_responseObject)["Controller Properties"] = table;
        return handleOutput(0, description);
    }
};

}  // namespace

VT_PROCESSOR(PersonalityCp)
