// The controller data manager answers the object model's controller
// questions (model/ModelLinks.h).
#include "datamgr/CtrlDataManager.h"
#include "model/ModelLinks.h"

#include <string>
#include <vector>

namespace {

class CtrlDataManagerLink : public CtrlDataLink {
public:
    bool available(Controller* controller) override
    {
        if (!controller)
            return false;
        Answer* held = find(controller, kAvailable, 0, 0);
        if (held)
            return held->out != 0;
        bool made = manager(controller) != nullptr;
        remember(controller, kAvailable, 0, 0, 0, made ? 1 : 0);
        return made;
    }

    uint32_t getSupportedSizeBaseUnits(Controller* controller, uint8_t& units) override
    {
        uint64_t out = units;
        uint32_t status = ask(controller, kSizeUnits, 0, units, out, [&](CtrlDataManager* m, uint64_t& value) {
            uint8_t v = static_cast<uint8_t>(value);
            uint32_t rc = m->getSupportedSizeBaseUnits(v);
            value = rc == 0 ? v : kSizeUnitsUnread;
            return rc;
        });
        units = static_cast<uint8_t>(out);
        return status;
    }

    uint32_t isFeatureSupported(Controller* controller, Feature feature, uint8_t& flag) override
    {
        uint64_t out = flag;
        uint32_t status = ask(controller, kFeature, feature, flag, out, [&](CtrlDataManager* m, uint64_t& value) {
            bool supported = value != 0;
            uint32_t rc = kFailed;
            switch (feature) {
            case FEATURE_SHIELD_STATE: rc = m->isShieldStateSupported(supported); break;
            case FEATURE_DRIVE_TEMPERATURE: rc = m->isDriveTemperatureSupported(supported); break;
            case FEATURE_DRIVE_ERASE: rc = m->isDriveEraseSupported(supported); break;
            case FEATURE_T10_POWER_STATE: rc = m->isT10PowerStateSupported(supported); break;
            case FEATURE_EKM: rc = m->isEKMSupported(supported); break;
            case FEATURE_SSD_WEAR_GAUGE: rc = m->isSSDWearGaugeSupported(supported); break;
            case FEATURE_WCE: rc = m->isWCESupported(supported); break;
            case FEATURE_DRIVE_REPROVISION_PSID: rc = m->isDriveReprovisionWithPSIDSupported(supported); break;
            }
            if (rc == 0)
                value = supported ? 1 : 0;
            return rc;
        });
        flag = static_cast<uint8_t>(out);
        return status;
    }

    uint32_t isUnmapVDSupported(Controller* controller, uint8_t* value) override
    {
        return byteAnswer(controller, kUnmap, value, &CtrlDataManager::isUnmapVDSupported);
    }

    uint32_t isWSUnmapVDSupported(Controller* controller, uint8_t* value) override
    {
        return byteAnswer(controller, kWsUnmap, value, &CtrlDataManager::isWSUnmapVDSupported);
    }

    uint32_t isHostSecurityOnAdvHostPDEnabled(Controller* controller, bool& enabled, bool& populated) override
    {
        uint64_t in = (enabled ? 1u : 0u) | (populated ? 2u : 0u);
        uint64_t out = in;
        uint32_t status = ask(controller, kHostSecurity, 0, in, out, [](CtrlDataManager* m, uint64_t& value) {
            bool e = (value & 1) != 0, p = (value & 2) != 0;
            uint32_t rc = m->isHostSecurityOnAdvHostPDEnabled(e, p);
            value = (e ? 1u : 0u) | (p ? 2u : 0u);
            return rc;
        });
        enabled = (out & 1) != 0;
        populated = (out & 2) != 0;
        return status;
    }

    bool isMultiFunctionSupported(Controller* controller) override
    {
        return flagAnswer(controller, kMultiFunction, &CtrlDataManager::isMultiFunctionSupported);
    }

    bool isFIPSComplianceDescriptorSupported(Controller* controller) override
    {
        return flagAnswer(controller, kFipsDescriptor, &CtrlDataManager::isFIPSComplianceDescriptorSupported);
    }

    uint32_t getReceptacleInfo(Controller* controller, uint8_t index, bool& found, std::string& name,
                               uint8_t& location, uint8_t& type, uint8_t& connectorId) override
    {
        // The outputs are written only when the controller lists the
        // receptacle, and then all of them: the answer is whether it is
        // listed and, if so, its four values.
        if (!controller)
            return kFailed;
        if (Answer* held = find(controller, kReceptacle, index, 0)) {
            if (held->out != 0) {
                found = true;
                name = held->text;
                location = static_cast<uint8_t>(held->out >> 8);
                type = static_cast<uint8_t>(held->out >> 16);
                connectorId = static_cast<uint8_t>(held->out >> 24);
            }
            return 0;
        }
        CtrlDataManager* m = manager(controller);
        if (!m)
            return kFailed;
        bool listed = false;
        std::string text;
        uint8_t where = 0, kind = 0, id = 0;
        uint32_t status = m->getReceptacleInfo(index, listed, text, where, kind, id);
        if (status != 0)
            return status;
        uint64_t out = 0;
        if (listed) {
            found = true;
            name = text;
            location = where;
            type = kind;
            connectorId = id;
            out = 1 | (uint64_t(where) << 8) | (uint64_t(kind) << 16) | (uint64_t(id) << 24);
        }
        remember(controller, kReceptacle, index, 0, 0, out).text = std::move(text);
        return 0;
    }

    uint32_t isSRL03Supported(Controller* controller, bool* supported) override
    {
        uint64_t out = *supported ? 1 : 0;
        uint32_t status = ask(controller, kSrl03, 0, out, out, [](CtrlDataManager* m, uint64_t& value) {
            bool v = value != 0;
            uint32_t rc = m->isSRL03Supported(&v);
            value = v ? 1 : 0;
            return rc;
        });
        *supported = out != 0;
        return status;
    }

    uint32_t getMaxLdPerArray(Controller* controller, uint8_t* value) override
    {
        return byteAnswer(controller, kMaxLdPerArray, value, &CtrlDataManager::getMaxLdPerArray);
    }

    bool localTime(time_t t, struct tm& out) override
    {
        struct tm* local = CtrlDataManager::getLocalTime(&t);
        if (!local)
            return false;
        out = *local;
        return true;
    }

private:
    static constexpr uint32_t kFailed = 0xFFFFFFFFu;

    enum Question : uint8_t {
        kAvailable,
        kSizeUnits,
        kFeature,
        kUnmap,
        kWsUnmap,
        kHostSecurity,
        kMultiFunction,
        kFipsDescriptor,
        kReceptacle,
        kSrl03,
        kMaxLdPerArray,
    };

    // One answer of a controller data manager: the question, its argument
    // and the value the caller preset (a getter may leave it as it was), the
    // status and the value it leaves.
    struct Answer {
        Controller* controller;
        Question question;
        uint32_t argument;
        uint64_t in;
        uint32_t status;
        uint64_t out;
        std::string text;
    };

    // The answers given in this command line, so that the drives and virtual
    // drives of one command ask the controller data manager each question
    // once. Owned by this link. Invalidation: all are dropped when
    // CtrlDataManager::recordsGeneration() moves (a manager made or freed,
    // its controller information or property records dropped, re-read or
    // changed). Only answers read from those records are kept: a question
    // that failed is asked again.
    std::vector<Answer> answers_;
    uint64_t generation_ = 0;

    // Drops the answers read under another generation of the records.
    void dropStale()
    {
        if (generation_ == CtrlDataManager::recordsGeneration())
            return;
        answers_.clear();
        generation_ = CtrlDataManager::recordsGeneration();
    }

    Answer* find(Controller* controller, Question question, uint32_t argument, uint64_t in)
    {
        dropStale();
        for (Answer& a : answers_)
            if (a.controller == controller && a.question == question && a.argument == argument && a.in == in)
                return &a;
        return nullptr;
    }

    // Kept under the generation the answer was read in.
    Answer& remember(Controller* controller, Question question, uint32_t argument, uint64_t in, uint32_t status,
                     uint64_t out)
    {
        dropStale();
        answers_.push_back(Answer{controller, question, argument, in, status, out, std::string()});
        return answers_.back();
    }

    // A question whose answer is a status and one value (preset in `in`).
    template <typename Ask>
    uint32_t ask(Controller* controller, Question question, uint32_t argument, uint64_t in, uint64_t& out, Ask ask)
    {
        if (!controller)
            return kFailed;
        if (Answer* held = find(controller, question, argument, in)) {
            out = held->out;
            return held->status;
        }
        CtrlDataManager* m = manager(controller);
        if (!m)
            return kFailed;
        uint64_t value = in;
        uint32_t status = ask(m, value);
        out = value;
        if (status == 0)
            remember(controller, question, argument, in, status, value);
        return status;
    }

    uint32_t byteAnswer(Controller* controller, Question question, uint8_t* value,
                        uint32_t (CtrlDataManager::*getter)(uint8_t*))
    {
        uint64_t out = *value;
        uint32_t status = ask(controller, question, 0, *value, out, [&](CtrlDataManager* m, uint64_t& v) {
            uint8_t b = static_cast<uint8_t>(v);
            uint32_t rc = (m->*getter)(&b);
            v = b;
            return rc;
        });
        *value = static_cast<uint8_t>(out);
        return status;
    }

    // A yes/no question answered from the controller information: false also
    // when that could not be read, which is then not kept.
    bool flagAnswer(Controller* controller, Question question, bool (CtrlDataManager::*getter)())
    {
        if (!controller)
            return false;
        if (Answer* held = find(controller, question, 0, 0))
            return held->out != 0;
        CtrlDataManager* m = manager(controller);
        if (!m)
            return false;
        bool yes = (m->*getter)();
        if (m->staticInfo())
            remember(controller, question, 0, 0, 0, yes ? 1 : 0);
        return yes;
    }

    static CtrlDataManager* manager(Controller* controller)
    {
        return controller ? CtrlDataManager::getInstance(controller) : nullptr;
    }
};

}  // namespace

void registerModelCtrlLink()
{
    static CtrlDataManagerLink link;
    setCtrlDataLink(&link);
}
