#include "emulator/EmuFaults.h"

#include <cerrno>
#include <cstdint>
#include <map>
#include <vector>

namespace vt8emu {

namespace {

std::map<size_t, int>& faultStates()
{
    static std::map<size_t, int> states;
    return states;
}

// What every request asks of its controller's section: whether it lists
// faults, and the adapter state it gives. Owned here and kept for one state
// generation: a load, or the start of a change, makes a new one, so that
// the next request sees a fault taken or a state set.
struct RequestFacts {
    int8_t faults = -1;          // -1 not read yet
    bool stateRead = false;
    int adapterState = 0;
};

RequestFacts& requestFacts(size_t index)
{
    static std::vector<RequestFacts> facts;
    static GenerationWatch watch;
    if (watch.moved()) facts.clear();
    if (index >= facts.size()) facts.resize(index + 1);
    return facts[index];
}

int errnoValue(const json& v, const std::string& where)
{
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        if (s == "EAGAIN") return EAGAIN;
        if (s == "EFAULT") return EFAULT;
        if (s == "EIO") return EIO;
        if (s == "EINVAL") return EINVAL;
        if (s == "ENODEV") return ENODEV;
        if (s == "ENOMEM") return ENOMEM;
        if (s == "ETIMEDOUT") return ETIMEDOUT;
        if (s == "EBUSY") return EBUSY;
        if (s == "EPERM") return EPERM;
    }
    uint64_t n = toU64(v, where);
    if (n == 0 || n > 4095) fatal(where + ": not an errno");
    return static_cast<int>(n);
}

// Members that narrow a fault to some requests of its target.
const char* const kNarrowing[] = {"snapdumpId", "pageType", "pageNumber", "bufferType", "smpFunction",
                                 "functionId"};

bool matches(const json& f, FaultKind kind, uint32_t code, const json& facts, const std::string& where)
{
    const char* key = kind == FaultKind::Dcmd          ? "dcmd"
                      : kind == FaultKind::MpiFunction ? "mpiFunction"
                      : kind == FaultKind::ConfigPage  ? "configPage"
                      : kind == FaultKind::PelAction   ? "pelAction"
                                                       : "driverCommand";
    auto it = f.find(key);
    if (it == f.end() || toU64(*it, where + "." + key) != code) return false;
    for (const char* n : kNarrowing) {
        if (!f.contains(n)) continue;
        if (!facts.contains(n) || toU64(facts[n], n) != toU64(f[n], where + "." + n)) return false;
    }
    return true;
}

FaultAnswer answerOf(const json& f, const std::string& where)
{
    FaultAnswer a;
    a.hit = true;
    a.describe = jsonText(f);
    a.raw = f;
    if (f.contains("errno")) {
        a.err = errnoValue(f["errno"], where + ".errno");
        a.errnoGiven = true;
    }
    if (f.contains("iocStatus")) {
        a.hasIocStatus = true;
        a.iocStatus = static_cast<uint16_t>(getU64(f, "iocStatus", 0, where));
        a.iocLogInfo = static_cast<uint32_t>(getU64(f, "iocLogInfo", 0, where));
    }
    if (f.contains("pelStatus")) {
        a.hasPelStatus = true;
        a.pelStatus = static_cast<uint16_t>(getU64(f, "pelStatus", 0, where));
    }
    if (f.contains("fwStatus")) {
        a.hasFwStatus = true;
        a.fwStatus = static_cast<uint16_t>(getU64(f, "fwStatus", 0, where));
        // With a reason code the word is {extended status, reason}; without
        // one the extended status may use all 32 bits (an opcode, say).
        uint64_t ext = getU64(f, "extStatus", 0, where);
        a.fwExt0 = f.contains("reasonCode")
                       ? static_cast<uint32_t>((ext & 0xFFFF) | ((getU64(f, "reasonCode", 0, where) & 0xFF) << 16))
                       : static_cast<uint32_t>(ext);
        a.fwExt1 = static_cast<uint32_t>(getU64(f, "extStatus2", 0, where));
    }
    if (f.contains("adapterState")) {
        a.adapterState = static_cast<int>(getU64(f, "adapterState", 0, where));
        // The driver learns of a changed adapter state through a failed
        // request; EAGAIN unless the fault names another errno.
        if (a.err == 0) a.err = EAGAIN;
    }
    return a;
}


// The first fault of controller `index` that `applies` to the request
// decides it. A fault still counting requests it lets pass ("skip") lets
// this one pass and counts it; a one-shot fault is removed as it answers.
// Both change the saved state, so they are taken under the lock from the
// freshest state, and of several processes exactly one takes each.
FaultAnswer takeFirst(size_t index, const std::string& where, const std::function<bool(const json&)>& applies,
                      const std::function<FaultAnswer(const json&)>& answer)
{
    State& state = State::instance();
    const json& faults = state.controller(index).at("faults");
    bool changes = false;
    for (const json& f : faults) {
        if (!applies(f)) continue;
        if (!getBool(f, "once", false, where) && getU64(f, "skip", 0, where) == 0) {
            FaultAnswer a = answer(f);
            if (a.adapterState >= 0) faultStates()[index] = a.adapterState;
            return a;
        }
        changes = true;
        break;
    }
    if (!changes) return {};

    FaultAnswer taken;
    state.update([&](json& root) {
        json& list = root["controllers"][index]["faults"];
        for (size_t i = 0; i < list.size(); ++i) {
            if (!applies(list[i])) continue;
            uint64_t skip = getU64(list[i], "skip", 0, where);
            if (skip > 0) {
                if (skip == 1)
                    list[i].erase("skip");
                else
                    list[i]["skip"] = skip - 1;
                return true;
            }
            taken = answer(list[i]);
            if (getBool(list[i], "once", false, where)) {
                list.erase(i);
                return true;
            }
            return false;
        }
        return false;
    });
    if (taken.adapterState >= 0) faultStates()[index] = taken.adapterState;
    return taken;
}

}  // namespace

void checkFaults(const json& ctrl, const std::string& where)
{
    auto it = ctrl.find("faults");
    if (it == ctrl.end()) return;
    for (size_t i = 0; i < it->size(); ++i) {
        const json& f = (*it)[i];
        std::string w = where + ".faults[" + std::to_string(i) + "]";
        if (!f.is_object()) fatal(w + " must be an object");
        int targets = f.contains("dcmd") + f.contains("mpiFunction") + f.contains("driverCommand") +
                      f.contains("configPage") + f.contains("pelAction") + f.contains("device");
        if (targets != 1)
            fatal(w + " must name exactly one of dcmd, mpiFunction, pelAction, driverCommand, configPage, device");
        for (const char* k : {"dcmd", "mpiFunction", "pelAction", "driverCommand", "configPage"})
            if (f.contains(k)) toU64(f[k], w + "." + k);
        if (f.contains("device")) {
            checkDeviceFault(f, w);
            getBool(f, "once", false, w);
            getU64(f, "skip", 0, w);
            continue;
        }
        FaultAnswer a = answerOf(f, w);
        for (const char* n : kNarrowing)
            if (f.contains(n)) toU64(f[n], w + "." + n);
        // availableSizeInBytes: a snapdump piece, signing request or chain
        // claims that many bytes.
        if (f.contains("availableSizeInBytes")) getU64(f, "availableSizeInBytes", 0, w);
        if (a.err == 0 && !a.hasIocStatus && !a.hasFwStatus && !a.hasPelStatus && !f.contains("availableSizeInBytes"))
            fatal(w + " gives no answer (errno, iocStatus, pelStatus, fwStatus, adapterState or availableSizeInBytes)");
        getBool(f, "once", false, w);
        getU64(f, "skip", 0, w);
        if (getBool(f, "carriedOut", false, w) && !(a.hasFwStatus && f.contains("dcmd")))
            fatal(w + ": carriedOut goes with a dcmd fault's fwStatus");
    }
}

bool faultsListed(size_t index)
{
    RequestFacts& facts = requestFacts(index);
    if (facts.faults < 0) {
        const json* faults = memberOf(State::instance().controller(index), "faults");
        facts.faults = faults && !faults->empty() ? 1 : 0;
    }
    return facts.faults != 0;
}

FaultAnswer takeFault(size_t index, FaultKind kind, uint32_t code, const json& facts)
{
    State& state = State::instance();
    const json& ctrl = state.controller(index);
    auto it = ctrl.find("faults");
    if (it == ctrl.end() || it->empty()) return {};
    std::string where = state.path() + ": controllers[" + std::to_string(index) + "].faults";
    return takeFirst(
        index, where, [&](const json& f) { return matches(f, kind, code, facts, where); },
        [&](const json& f) { return answerOf(f, where); });
}

FaultAnswer takeDeviceFault(size_t index, const std::function<bool(const json& fault)>& match)
{
    State& state = State::instance();
    const json& ctrl = state.controller(index);
    auto it = ctrl.find("faults");
    if (it == ctrl.end() || it->empty()) return {};
    std::string where = state.path() + ": controllers[" + std::to_string(index) + "].faults";
    return takeFirst(
        index, where, [&](const json& f) { return f.contains("device") && match(f); },
        [](const json& f) {
            FaultAnswer a;
            a.hit = true;
            a.describe = jsonText(f);
            a.raw = f;
            return a;
        });
}

int adapterState(size_t index)
{
    auto it = faultStates().find(index);
    if (it != faultStates().end()) return it->second;
    RequestFacts& facts = requestFacts(index);
    if (!facts.stateRead) {
        State& state = State::instance();
        facts.adapterState = static_cast<int>(getU64(state.controller(index), "adapterState", 0, state.path()));
        facts.stateRead = true;
    }
    return facts.adapterState;
}

void clearFaultAdapterState(size_t index) { faultStates().erase(index); }

}  // namespace vt8emu
