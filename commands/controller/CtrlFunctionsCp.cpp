// The PCI functions of a multi-function controller: "/cx/pf<list>|pfall
// show [map]", "set state=|iocapable=|name=", "/cx/pf<n> add|delete map
// vd=|drives=", the function profiles ("/cx show|set functionprofile"), the
// KEK/HMAC salt slots ("/cx show kekinfo", "/cx set kekrekey") and the debug
// state ("/cx show debuginfo").
#include <cstring>
#include <vector>

#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "datamgr/CtrlDataManager.h"
#include "facade/VantorumFacade.h"
#include "output/ResultCatalogue.h"
#include "storagelib/abi/Kv8Structs.h"

namespace {

constexpr int kMsgNonModifiable = 0x90F;
constexpr int kMsgFunctionNotFound = 0x5044;
constexpr int kMsgNoMultiFunction = 20662;
constexpr int kMsgNameTooLong = 20664;
constexpr int kMsgNameInvalid = 20665;
constexpr int kMsgMapNotPresent = 20672;
constexpr int kMsgRekeyDone = 20673;
constexpr int kMsgNoKekHmac = 20674;
constexpr int kMsgNoDebugState = 20675;
constexpr int kMsgNoProfiles = 20926;
constexpr int kStatusMapNotFound = 20663;
// Serves both as the selection of all functions and as the id on failure rows that belong to no
// single function, such as those of the profile and KEK reads.
constexpr uint8_t kAllFunctions = 255;
// The size of the name field with its closing zero, which leaves 31 bytes for the name itself.
constexpr size_t kNameBytes = 32;

// The return code of a failed read: the status itself, so that the process
// exits with it; -1 (exit 255) for the program's own "not found" answers,
// which carry no status of the controller.
int readFailureCode(uint32_t status)
{
    // For example, 20663 and 0x5044 both give -1, while a controller status of 3 is returned as 3.
    return status == kStatusMapNotFound || status == kMsgFunctionNotFound ? -1 : static_cast<int>(status);
}

// run() picks one action from the verb and the options. Most actions collect rows in failures_ and
// properties_ and end in report(), which moves them into the response; refusals and a few fixed
// answers go straight to handleOutput.
class CtrlFunctionsCp : public Processor<CtrlFunctionsCp> {
public:
    static constexpr const char* kLogName = "CtrlFunc";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_CTRL_FUNC};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID, CTRL_TYPE_HBA};

protected:
    int run(CpController* controller, CmdObject* cmd) override
    {
        CtrlDataManager* m = ctrlData(controller);
        KeyValueFinder options(cmd->getKeyValueList());
        KeyValue* first = options.find(TOKEN_OBJ_FUNC);
        // Without a function on the line the selection is all of them. With several ids this holds
        // just the first; setProperties walks the whole list itself.
        const uint8_t selected =
            options.find(TOKEN_OBJ_FUNC_ALL) || !first ? kAllFunctions : static_cast<uint8_t>(first->getInt());
        const bool multi = m->isMultiFunctionSupported();
        bool profiles = false;
        // A failed query may have written the flag already, so it is set back and profiles count
        // as unsupported.
        if (m->isFunctionProfileMgmtSupported(profiles) != 0)
            profiles = false;
        const unsigned short verb = cmd->getType();

        if (verb == TOKEN_SHOW) {
            // The specific show forms are tested before the plain function list, which is the
            // fallback for a show with none of these options.
            if (options.find(TOKEN_MAP))
                return multi ? showMaps(m, options) : refuse(kMsgNoMultiFunction);
            if (options.find(TOKEN_PROFILE))
                return profiles ? showProfiles(m) : refuse(kMsgNoProfiles);
            if (options.find(TOKEN_KEKINFO))
                return showKek(m);
            if (options.find(TOKEN_DEBUGINFO))
                return showDebug(m);
            return multi ? showFunctions(m, options, selected) : refuse(kMsgNoMultiFunction);
        }
        // Adding and deleting are recognised by option and not by verb, so this test has to stand
        // ahead of the one for set.
        if (options.find(TOKEN_ADD) || options.find(TOKEN_DELETE))
            return multi ? changeMap(m, options, selected) : refuse(kMsgNoMultiFunction);
        if (verb == TOKEN_SET) {
            if (options.find(TOKEN_PROFILE))
                return profiles ? selectProfile(m, options) : refuse(kMsgNoProfiles);
            return multi ? setProperties(m, options) : refuse(kMsgNoMultiFunction);
        }
        if (verb == TOKEN_KEKREKEY)
            return rekey(m);
        return handleOutput(-1, catalogueMessage(0x902));
    }

private:
    // Also handed to the data manager by showFunctions and showMaps, which lets it add failure
    // rows of its own.
    json::Array failures_;
    json::Array properties_;

    // Ends the command with -1 and a catalogue text. Its callers use it before they have collected
    // any rows, so it does not go through report().
    int refuse(int message) { return handleOutput(-1, catalogueMessage(message)); }

    // The common ending: success rows into "Controller Properties", failure
    // rows into "Detailed Status".
    int report(int code, const std::string& description)
    {
        // An empty table is left out of the response.
        if (!properties_.empty())
            (*m_responseObject)["Controller Properties"] = properties_;
        // Rows are appended, since the data manager may already have put some there, as it does
        // for members it could not map.
        for (size_t i = 0; i < failures_.size(); ++i)
            m_detailedRows->pushBack(failures_[i]);
        return handleOutput(code, description);
    }

    // The firmware's or catalogue's text of a failure, where it has one.
    std::string errorText(int code, std::string& type)
    {
        std::string text;
        // Text and type are both filled by this call; the type goes back through the reference.
        // The text can be empty, and callers that need a description must provide their own.
        getfwerrordescription(code, text, type);
        return text;
    }

    void failureRow(uint16_t id, int code, const std::string& prop, const std::string& text, const std::string& type)
    {
        json::Object row;
        formFunctionStatusObject(id, code, prop, text, row, type);
        failures_.pushBack(row);
    }

    int showFunctions(CtrlDataManager* m, KeyValueFinder& options, uint8_t selected)
    {
        // The failure rows arrive through failures_, so all that is left here is to find the
        // command's description for a non-zero code.
        const int code = m->getCtrlFunctionInfo(options, selected, failures_);
        std::string description, type;
        if (code != 0) {
            description = errorText(code, type);
            *m_errorType = type;
        }
        return report(code, description);
    }

    int showMaps(CtrlDataManager* m, KeyValueFinder& options)
    {
        int mapRows = 0;
        const int code = m->getCtrlFunctionMapInfo(options, failures_, mapRows);
        std::string description, type;
        // No rows is not an error in itself: with code 0 the command still succeeds and says that
        // no map is present.
        if (mapRows == 0)
            description = catalogueMessage(kMsgMapNotPresent);
        if (code != 0) {
            std::string text = errorText(code, type);
            // The firmware's text replaces the "not present" message when there is one; a failure
            // without a text keeps that message if no rows were found.
            if (!text.empty())
                description = text;
            *m_errorType = type;
        }
        return report(code, description);
    }

    int showProfiles(CtrlDataManager* m)
    {
        const uint32_t status = m->getCtrlFunctionProfileInfo();
        int code = 0;
        if (status != 0) {
            // The order within this declaration matters: type must exist before errorText fills
            // it. The same form is used throughout the class.
            std::string type, text = errorText(static_cast<int>(status), type);
            failureRow(kAllFunctions, static_cast<int>(status), "Function Profile Info", text, type);
            // The row keeps the raw status while the exit code is mapped, so 20663 is shown as
            // such and the command returns -1.
            code = readFailureCode(status);
        }
        return report(code, "");
    }

    int showKek(CtrlDataManager* m)
    {
        bool supported = false;
        // A failed query and a clear answer of "not supported" are refused alike, and the details
        // are not requested.
        if (m->isKekHmacInfoSupported(supported) != 0 || !supported)
            return refuse(kMsgNoKekHmac);
        json::Object details;
        const uint32_t status = m->getKekHmacDetails(details);
        int code = 0;
        if (status != 0) {
            std::string type, text = errorText(static_cast<int>(status), type);
            failureRow(kAllFunctions, static_cast<int>(status), "KEK Info", text, type);
            // A successful read with no details adds no section, and the command still ends with
            // code 0.
            code = readFailureCode(status);
        } else if (!details.empty()) {
            (*m_responseObject)["KEK and HMAC salt management Details"] = details;
        }
        return report(code, "");
    }

    int showDebug(CtrlDataManager* m)
    {
        bool supported = false;
        // Works as in showKek: first the support query, then the read, with a failure put on a row
        // for all functions.
        if (m->isDebugStateInfoSupported(supported) != 0 || !supported)
            return refuse(kMsgNoDebugState);
        json::Object details;
        const uint32_t status = m->getDebugPortStateDetails(details);
        int code = 0;
        if (status != 0) {
            std::string type, text = errorText(static_cast<int>(status), type);
            failureRow(kAllFunctions, static_cast<int>(status), "DEBUG Info", text, type);
            code = readFailureCode(status);
        } else if (!details.empty()) {
            (*m_responseObject)["Debug state and Port Details"] = details;
        }
        return report(code, "");
    }

    int changeMap(CtrlDataManager* m, KeyValueFinder& options, uint8_t selected)
    {
        std::string description;
        // On success the description is the text for the result row; on failure it is replaced by
        // the firmware's text.
        int code = m->setCtrlFunctionMapInfo(selected, options, description);
        // An unknown function was reported by the data manager itself.
        if (isErrorHandled())
            return code;
        // A notice from the firmware's extended status on the map change
        // itself: the map was changed, and the notice stands as the
        // command's description.
        const bool notice = code != 0 && (VantorumFacade::lastStatusIsNotice(code, KV8_DCMD_CTRL_FUNC_PD_MAP_SET) ||
                                          VantorumFacade::lastStatusIsNotice(code, KV8_DCMD_CTRL_FUNC_LD_MAP_SET));
        // A real failure ends up as the command's description and error type. Success and a notice
        // share the other branch, because in both the map was changed.
        if (code != 0 && !notice) {
            std::string type;
            description = errorText(code, type);
            *m_errorType = type;
        } else {
            json::Object row;
            formFunctionStatusObject(selected, 0, "Multi Function Map", description, row, "");
            properties_.pushBack(row);
            // The text now stands in the row, so it is cleared to keep it from appearing again as
            // the command's description.
            description.clear();
            if (notice) {
                std::string type;
                description = errorText(code, type);
                // A notice must not leave its status as the exit code, or a changed map would be
                // reported as failed.
                code = 0;
            }
        }
        // Members the data manager could not map stand in "Detailed Status".
        if (!m_detailedRows->empty())
            code = -1;
        // A request that was mapped in part therefore shows a success row and still returns -1.
        return report(code, description);
    }

    int selectProfile(CtrlDataManager* m, KeyValueFinder& options)
    {
        uint32_t status = m->setCtrlFunctionProfileInfo(options);
        const bool notice = VantorumFacade::lastStatusIsNotice(static_cast<int>(status), KV8_DCMD_CTRL_FUNC_PROFILE_SET);
        // The text is fetched while the status is still the original one; after it is set to 0
        // below, the text of a notice could no longer be looked up.
        std::string type, text = errorText(static_cast<int>(status), type);
        if (notice)
            status = 0;
        // A notice is answered with its own text, and the fixed sentence is used when there is
        // none.
        if (status == 0)
            return handleOutput(0, text.empty() ? std::string("Function profile change is successful") : text);
        *m_errorType = type;
        // A failed change returns the controller's status unchanged, unlike the reads, which pass
        // theirs through readFailureCode.
        failureRow(kAllFunctions, static_cast<int>(status), "Function Profile", text, type);
        return report(static_cast<int>(status), "");
    }

    int rekey(CtrlDataManager* m)
    {
        bool supported = false;
        if (m->isKekHmacInfoSupported(supported) != 0 || !supported)
            return refuse(kMsgNoKekHmac);
        uint32_t status = m->setHmacRekey();
        const bool notice = VantorumFacade::lastStatusIsNotice(static_cast<int>(status), KV8_DCMD_KEK_HMAC_REKEY);
        std::string type, text = errorText(static_cast<int>(status), type);
        // A notice counts as success here too, but its text is dropped in favour of the fixed
        // catalogue message.
        if (notice)
            status = 0;
        if (status == 0)
            return handleOutput(0, catalogueMessage(kMsgRekeyDone));
        *m_errorType = type;
        // The row names no function, so it is built without failureRow. It goes directly into the
        // detailed rows because this path ends in handleOutput, which is not preceded by the
        // copying that report() does.
        json::Object row;
        fillPropResultRow(static_cast<int>(status), "KEK HMAC Rekey", text, row, type);
        m_detailedRows->pushBack(row);
        return handleOutput(static_cast<int>(status), "KEK and HMAC salt update failed.");
    }

    // state=, iocapable= or name= on every selected function; one failure
    // does not stop the others.
    int setProperties(CtrlDataManager* m, KeyValueFinder& options)
    {
        std::vector<uint8_t> ids;
        // For all functions the ids are looked up by index, so they need not run from 0 without
        // gaps.
        if (options.find(TOKEN_OBJ_FUNC_ALL)) {
            uint16_t count = 0;
            const uint32_t status = m->getCtrlFunctionCount(count);
            if (status != 0) {
                std::string type, text = errorText(static_cast<int>(status), type);
                *m_errorType = type;
                // This return comes before the hold is taken, so there is nothing to release.
                return report(static_cast<int>(status), text);
            }
            // The bound of 255 keeps the index within what the cast to uint8_t can hold.
            for (uint16_t i = 0; i < count && i < kAllFunctions; ++i) {
                uint8_t id = kAllFunctions;
                m->getCtrlFunctionIDByIndex(static_cast<uint8_t>(i), id);
                ids.push_back(id);
            }
        } else {
            // The list ends at the first index for which no option is found.
            for (int n = 0; KeyValue* option = options.find(TOKEN_OBJ_FUNC, n); ++n)
                ids.push_back(static_cast<uint8_t>(option->getInt()));
        }
        KeyValue* state = options.find(TOKEN_STATE);
        KeyValue* io = options.find(TOKEN_IO_CAPABLE);
        KeyValue* name = options.find(TOKEN_NAME);
        // One property is changed per command. The order is state, then I/O capability, then name,
        // so state= wins if iocapable= is given as well; the branches below follow the same order.
        const std::string prop = state ? "State" : io ? "IO Capable" : "Name";
        // Holds the code of the latest failure, and a later success does not reset it: if function
        // 1 fails and function 2 succeeds, the command still returns the failure.
        int code = 0;
        std::string description;
        // Each function's record is read and sent back under the hold; a hold
        // that cannot be taken ends the command with nothing sent.
        if (const uint32_t held = m->beginCtrlFunctionUpdate())
            return endAtOnce(static_cast<int>(held));
        // Failures inside the loop use continue and not return, because the hold is released after
        // the loop and an early return would leave it taken.
        for (uint8_t id : ids) {
            // The whole record is read, one bit or the name is changed, and the whole record goes
            // back, so the other fields keep the values just read. With the modifiable buffer
            // zeroed, whatever the read does not mark as changeable is refused.
            uint8_t current[KV8_CTRL_FUNC_PROPERTIES_SIZE] = {}, populated[KV8_CTRL_FUNC_PROPERTIES_SIZE] = {},
                    modifiable[KV8_CTRL_FUNC_PROPERTIES_SIZE] = {};
            uint32_t status = m->getCtrlFunctionProperty(id, current, populated, modifiable);
            if (status != 0) {
                std::string type, text = errorText(static_cast<int>(status), type);
                failureRow(id, static_cast<int>(status), prop, text, type);
                code = readFailureCode(status);
                continue;
            }
            // The records are plain byte buffers, so the fields are reached by their offsets in
            // the structure.
            const size_t flags = offsetof(KV8_CTRL_FUNC_PROPERTIES, status);
            const size_t nameAt = offsetof(KV8_CTRL_FUNC_PROPERTIES, name);
            std::string value;
            if (state || io) {
                // Both switches share one byte, and the same bit in the modifiable record tells
                // whether the switch may be changed.
                const uint8_t bit = state ? 0x01 : 0x02;
                if (!(modifiable[flags] & bit)) {
                    failureRow(id, -1, prop, catalogueMessage(kMsgNonModifiable), "CLI");
                    code = -1;
                    continue;
                }
                const bool on = (state ? state : io)->getInt() == TOKEN_ON;
                // Just the one bit changes: with 0x03 in the byte, iocapable=off gives 0x03 &
                // ~0x02 = 0x01, and the state bit stays set.
                current[flags] = on ? (current[flags] | bit) : (current[flags] & ~bit);
                value = on ? "ON" : "OFF";
            } else {
                // A missing name option is treated as an empty name.
                const std::string text = name ? name->getValue() : std::string();
                // The first byte of the name field in the modifiable record decides for the whole
                // name.
                if (modifiable[nameAt] == 0) {
                    failureRow(id, -1, prop, catalogueMessage(kMsgNonModifiable), "CLI");
                    code = -1;
                    continue;
                }
                // A name of 31 bytes passes and one of 32 is refused. The test has to precede the
                // copy, which would otherwise fill the field without a closing zero or run past
                // its end.
                if (text.size() > kNameBytes - 1) {
                    // A name error also becomes the command's description, besides standing on the
                    // row of its function; with several, the last one remains.
                    description = catalogueMessage(kMsgNameTooLong);
                    failureRow(id, -1, prop, description, "CLI");
                    code = -1;
                    continue;
                }
                // The field starts as zeros and is copied in full below, so a short name leaves no
                // tail of a longer old one: "ab" over "alpha" does not become "abpha".
                char field[kNameBytes] = {};
                std::memcpy(field, text.data(), text.size());
                if (!isValidCharArrayRange(field, static_cast<int>(kNameBytes), CHARS_FROM_BLANK)) {
                    description = catalogueMessage(kMsgNameInvalid);
                    failureRow(id, -1, prop, description, "CLI");
                    code = -1;
                    continue;
                }
                std::memcpy(current + nameAt, field, sizeof field);
                value = text;
            }
            // Each function is sent on its own, so those already changed stay changed when a later
            // one fails.
            status = m->setCtrlFunctionProperty(current);
            if (status != 0) {
                std::string type, text = errorText(static_cast<int>(status), type);
                failureRow(id, static_cast<int>(status), prop, text, type);
                code = static_cast<int>(status);
                continue;
            }
            json::Object row;
            formFunctionStatusObject(id, 0, prop, value, row, "");
            properties_.pushBack(row);
        }
        // Reached after every pass through the loop, with or without failures, and before the
        // report is made.
        m->endCtrlFunctionUpdate();
        return report(code, description);
    }
};

}  // namespace

VT_PROCESSOR(CtrlFunctionsCp)
