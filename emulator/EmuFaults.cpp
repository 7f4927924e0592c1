#include "emulator/EmuFaults.h"
#include "emulator/EmuClaims.h"
#include "emulator/EmuRecords.h"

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

// The objects a firmware status names in its two extended words, by the
// byte offset of their 16-bit field (-1: this status names no such object).
// Firmware fills a field with 0xFFFF when it names none.
struct ObjectFields {
    int pd = -1;         // the drive (status 16: the first of the two)
    int ld = -1;         // the virtual drive
    int secondPd = -1;   // status 16: the second drive
};

ObjectFields objectFieldsOf(uint16_t fwStatus)
{
    ObjectFields o;
    switch (fwStatus) {
    case 3:    // hardware error
        o.pd = 2;
        break;
    case 9:    // invalid sequence number: the element of the type in byte 4
        o.pd = o.ld = 2;
        break;
    case 11:   // not supported for the drive
        o.pd = 4;
        break;
    case 12:   // not supported for the virtual drive
        o.ld = 2;
        o.pd = 4;
        break;
    case 16:   // drive mix not allowed
        o.pd = 0;
        o.secondPd = 2;
        break;
    default:
        break;
    }
    return o;
}

// The fault members that name an object, and where each goes.
struct ObjectMember {
    const char* name;
    int ObjectFields::*field;
};
const ObjectMember kObjectMembers[] = {
    {"pdId", &ObjectFields::pd}, {"ldId", &ObjectFields::ld}, {"secondPdId", &ObjectFields::secondPd}};

// The two extended words of a firmware-status fault. "extStatus" up to
// 0xFFFF is the 16-bit extended status (bytes 0-1), a wider one fills the
// whole first word; with "reasonCode" bytes 0-1 hold the extended status and
// byte 2 the reason; "extStatus2" fills the second word. A field that names
// an object for this status and that none of these gives holds 0xFFFF, as
// firmware sends it for "none", unless the fault names the object itself
// ("pdId", "ldId", "secondPdId").
void extendedStatus(const json& f, uint16_t fwStatus, uint32_t& ext0, uint32_t& ext1, const std::string& where)
{
    uint8_t bytes[8] = {};
    bool given[8] = {};
    auto put = [&](int at, uint64_t value, int width) {
        for (int i = 0; i < width; ++i) {
            bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
            given[at + i] = true;
        }
    };
    if (f.contains("extStatus")) {
        const uint64_t ext = getU64(f, "extStatus", 0, where);
        if (f.contains("reasonCode")) {
            put(0, ext & 0xFFFF, 2);
            put(2, getU64(f, "reasonCode", 0, where) & 0xFF, 2);
        } else {
            put(0, ext, ext > 0xFFFF ? 4 : 2);
        }
    } else if (f.contains("reasonCode")) {
        put(2, getU64(f, "reasonCode", 0, where) & 0xFF, 2);
    }
    if (f.contains("extStatus2")) put(4, getU64(f, "extStatus2", 0, where), 4);

    const ObjectFields fields = objectFieldsOf(fwStatus);
    for (const ObjectMember& m : kObjectMembers) {
        const int at = fields.*m.field;
        if (at >= 0 && !given[at]) put(at, 0xFFFF, 2);
    }
    if (fwStatus == 9 && f.contains("pdId") && f.contains("ldId"))
        fatal(where + ": firmware status 9 names one element, pdId or ldId");
    for (const ObjectMember& m : kObjectMembers) {
        if (!f.contains(m.name)) continue;
        const int at = fields.*m.field;
        if (at < 0)
            fatal(where + "." + m.name + ": firmware status " + std::to_string(fwStatus) + " names no such object");
        const uint64_t id = getU64(f, m.name, 0, where);
        if (id > 0xFFFF) fatal(where + "." + m.name + " must be a 16-bit id");
        put(at, id, 2);
    }
    // An invalid sequence number names the type of its element in byte 4.
    if (fwStatus == 9 && !f.contains("extStatus2")) {
        if (f.contains("pdId")) put(4, 2, 1);
        if (f.contains("ldId")) put(4, 1, 1);
    }
    ext0 = static_cast<uint32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24);
    ext1 = static_cast<uint32_t>(bytes[4] | bytes[5] << 8 | bytes[6] << 16 | uint32_t(bytes[7]) << 24);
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
        extendedStatus(f, a.fwStatus, a.fwExt0, a.fwExt1, where);
    } else {
        for (const ObjectMember& m : kObjectMembers)
            if (f.contains(m.name)) fatal(where + "." + m.name + " goes with fwStatus");
    }
    if (f.contains("adapterState")) {
        a.adapterState = static_cast<int>(getU64(f, "adapterState", 0, where));
        // The driver learns of a changed adapter state through a failed
        // request; EAGAIN unless the fault names another errno.
        if (a.err == 0) a.err = EAGAIN;
    }
    // Only another program's change: the request itself is answered as usual.
    if (f.contains("meanwhile") && a.err == 0 && !a.hasIocStatus && !a.hasFwStatus && !a.hasPelStatus &&
        !f.contains("availableSizeInBytes") && !makesDcmdClaim(f) && !f.contains("data") && !f.contains("reply"))
        a.hit = false;
    return a;
}


// The configuration sections another program may replace just before a
// request ("meanwhile"), and the lists the firmware keeps beside them that
// may grow between the two reads of a list (the controller's receptacles
// and functions; the snapdump member, an object whose members given replace
// the controller's of the same name).
const char* const kMeanwhileSections[] = {"enclosures",  "drives",    "driveGroups", "virtualDrives",
                                          "spares",      "receptacles", "functions"};
const char* const kMeanwhileObjects[] = {"snapdump"};

// Another program's change that lands just before the request: the
// sections the fault's "meanwhile" names replace the controller's.
void applyMeanwhile(json& ctrl, const json& fault)
{
    auto it = fault.find("meanwhile");
    if (it == fault.end()) return;
    for (const auto& section : it->items()) {
        if (section.value().is_object()) {
            for (const auto& member : section.value().items()) ctrl[section.key()][member.key()] = member.value();
            continue;
        }
        ctrl[section.key()] = section.value();
    }
}

void checkMeanwhile(const json& f, const std::string& where)
{
    auto it = f.find("meanwhile");
    if (it == f.end()) return;
    const std::string w = where + ".meanwhile";
    if (!it->is_object()) fatal(w + " must be an object");
    for (const auto& section : it->items()) {
        bool list = false, object = false;
        for (const char* name : kMeanwhileSections) list = list || section.key() == name;
        for (const char* name : kMeanwhileObjects) object = object || section.key() == name;
        if (!list && !object) fatal(w + "." + section.key() + ": not a configuration section");
        if (list && !section.value().is_array()) fatal(w + "." + section.key() + " must be an array");
        if (object && !section.value().is_object()) fatal(w + "." + section.key() + " must be an object");
    }
    checkConfigSections(*it, w);
    if (!getBool(f, "once", false, where)) fatal(w + " goes with \"once\": true");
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
                applyMeanwhile(root["controllers"][index], list[i]);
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

// An expander's own failure of an SMP function: it answers the function
// (all of them without "smpFunction") with the function result
// "smpResult", anything but "accepted", or with the bytes "smpResponse".
void checkExpanderFault(const json& f, const std::string& w)
{
    toU64(f["expander"], w + ".expander");
    if (f.contains("smpFunction") && toU64(f["smpFunction"], w + ".smpFunction") > 0xFF)
        fatal(w + ".smpFunction must be an SMP function (0 to 0xFF)");
    const bool claims = checkSmpClaims(f, w);
    if (!claims && f.contains("smpResult") == f.contains("smpResponse"))
        fatal(w + " gives one answer (smpResult, smpResponse, or the claims smpResponseLength and smpDwords)");
    if (f.contains("smpResponse")) {
        if (!f["smpResponse"].is_string()) fatal(w + ".smpResponse must be a hexadecimal text");
        fromHex(f["smpResponse"].get<std::string>(), w + ".smpResponse");
    } else if (f.contains("smpResult")) {
        const uint64_t result = toU64(f["smpResult"], w + ".smpResult");
        if (result == 0 || result > 0xFF)
            fatal(w + ".smpResult must be a function result other than accepted (1 to 0xFF)");
    }
    for (const char* k : {"errno", "iocStatus", "fwStatus", "sense", "mpiFunction"})
        if (f.contains(k)) fatal(w + "." + k + " does not go with an expander's own answer");
    getBool(f, "once", false, w);
    getU64(f, "skip", 0, w);
}

// A device's or an expander's fault: the device answers it itself from the
// fault's members, so the answer carries the fault as given.
FaultAnswer rawAnswerOf(const json& f)
{
    FaultAnswer a;
    a.hit = true;
    a.describe = jsonText(f);
    a.raw = f;
    return a;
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
                      f.contains("configPage") + f.contains("pelAction") + f.contains("device") +
                      f.contains("expander");
        if (targets != 1)
            fatal(w + " must name exactly one of dcmd, mpiFunction, pelAction, driverCommand, configPage, device, "
                      "expander");
        for (const char* k : {"dcmd", "mpiFunction", "pelAction", "driverCommand", "configPage"})
            if (f.contains(k)) toU64(f[k], w + "." + k);
        checkMeanwhile(f, w);
        if (f.contains("expander")) {
            checkExpanderFault(f, w);
            continue;
        }
        if (f.contains("device")) {
            checkDeviceFault(f, w);
            getBool(f, "once", false, w);
            getU64(f, "skip", 0, w);
            continue;
        }
        FaultAnswer a = answerOf(f, w);
        for (const char* n : kNarrowing)
            if (f.contains(n)) toU64(f[n], w + "." + n);
        // availableSizeInBytes: a snapdump piece, signing request or chain,
        // or a diagnostic buffer upload reply claims that many bytes.
        if (f.contains("availableSizeInBytes")) getU64(f, "availableSizeInBytes", 0, w);
        // arrayCount, arrayElement, arrayPlaced, arrayType, transfer,
        // bitmapBits: the answer of a dcmd claims what it does not carry.
        const bool claims = checkDcmdClaims(f, w);
        // data: a firmware command's answer given whole, one hex string per
        // data buffer.
        if (f.contains("data")) {
            const json& d = f["data"];
            const bool mpi = f.contains("mpiFunction") || f.contains("pelAction");
            if (!(f.contains("dcmd") || mpi || f.contains("driverCommand")) || !d.is_array())
                fatal(w + ".data goes with a dcmd, mpiFunction, pelAction or driverCommand fault, as an array of hex");
            for (size_t k = 0; k < d.size(); ++k) {
                if (!d[k].is_string()) fatal(w + ".data must hold hex strings");
                fromHex(d[k].get<std::string>(), w + ".data[" + std::to_string(k) + "]");
            }
            if (mpi && !f.contains("reply")) fatal(w + ".data of an MPI function goes with reply");
        }
        // reply: an MPI function's reply frame given whole, in hex.
        if (f.contains("reply")) {
            if (!(f.contains("mpiFunction") || f.contains("pelAction")) || !f["reply"].is_string())
                fatal(w + ".reply goes with an mpiFunction or pelAction fault, as hex");
            fromHex(f["reply"].get<std::string>(), w + ".reply");
        }
        if (a.err == 0 && !a.hasIocStatus && !a.hasFwStatus && !a.hasPelStatus && !f.contains("availableSizeInBytes") &&
            !claims && !f.contains("meanwhile") && !f.contains("data") && !f.contains("reply"))
            fatal(w + " gives no answer (errno, iocStatus, pelStatus, fwStatus, adapterState, availableSizeInBytes, "
                      "arrayCount, arrayElement, arrayPlaced, arrayType, transfer, bitmapBits, data, reply or "
                      "meanwhile)");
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
        rawAnswerOf);
}

FaultAnswer takeExpanderFault(size_t index, uint64_t sasAddress, uint8_t function)
{
    if (!faultsListed(index)) return {};
    State& state = State::instance();
    std::string where = state.path() + ": controllers[" + std::to_string(index) + "].faults";
    return takeFirst(
        index, where,
        [&](const json& f) {
            return f.contains("expander") && toU64(f["expander"], where) == sasAddress &&
                   (!f.contains("smpFunction") || toU64(f["smpFunction"], where) == function);
        },
        rawAnswerOf);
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
