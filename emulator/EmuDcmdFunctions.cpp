// Controller-function firmware commands: the list of the controller's PCI
// functions (0x06010000) with its populated mask.
#include "emulator/EmuDcmd.h"

#include "storagelib/abi/Kv8CtrlFunc.h"

#include <cstring>

namespace vt8emu {

namespace {

// Function ids are 8-bit.
constexpr size_t kMaxFunctions = 255;

struct PciLocation {
    uint64_t segment = 0, bus = 0, device = 0, function = 0;
    bool operator==(const PciLocation& o) const
    {
        return segment == o.segment && bus == o.bus && device == o.device && function == o.function;
    }
};

PciLocation pciOf(const json& obj, const PciLocation& def, const std::string& where)
{
    PciLocation p;
    p.segment = getU64(obj, "segment", def.segment, where);
    p.bus = getU64(obj, "bus", def.bus, where);
    p.device = getU64(obj, "device", def.device, where);
    p.function = getU64(obj, "function", def.function, where);
    if (p.segment > 0xFFFF || p.bus > 0xFF || p.device > 31 || p.function > 7)
        fatal(where + ": PCI location out of range");
    return p;
}

uint8_t functionType(const json& f, const std::string& where)
{
    auto it = f.find("type");
    if (it == f.end() || it->is_null()) return KV8_CTRL_FUNC_TYPE_MPI;
    if (it->is_string()) {
        const std::string& s = it->get_ref<const std::string&>();
        if (s == "mpi" || s == "MPI") return KV8_CTRL_FUNC_TYPE_MPI;
        if (s == "nvme" || s == "NVMe") return KV8_CTRL_FUNC_TYPE_NVME;
    }
    uint64_t v = toU64(*it, where + ".type");
    if (v > 0xFF) fatal(where + ".type must fit in one byte");
    return static_cast<uint8_t>(v);
}

void putText(char* field, size_t width, const std::string& text)
{
    std::memset(field, 0, width);
    std::memcpy(field, text.data(), text.size() < width ? text.size() : width);
}

// One entry and its mask entry from a member of "functions" (or, for a
// controller without the section, from an empty object: the controller's
// own single function).
void buildFunction(const json& ctrl, const std::string& ctrlWhere, const json& f, size_t position,
                   const std::string& where, KV8_CTRL_FUNC_INFO& entry, KV8_CTRL_FUNC_INFO& mask)
{
    static const json empty = json::object();
    const json& id = ctrl.contains("identity") ? ctrl["identity"] : empty;
    const json& ctrlPci = ctrl.contains("pci") ? ctrl["pci"] : empty;
    const std::string wi = ctrlWhere + ".identity";

    PciLocation own = pciOf(ctrlPci, PciLocation(), ctrlWhere + ".pci");
    if (f.contains("pci") && !f["pci"].is_object()) fatal(where + ".pci must be an object");
    PciLocation loc = f.contains("pci") ? pciOf(f["pci"], own, where + ".pci") : own;

    std::memset(&entry, 0, sizeof entry);
    std::memset(&mask, 0, sizeof mask);
    uint64_t functionId = getU64(f, "id", position, where);
    if (functionId > 0xFF) fatal(where + ".id must be below 256");
    entry.functionId = static_cast<uint8_t>(functionId);
    uint64_t seqNum = getU64(f, "seqNum", 0, where);
    if (seqNum > 0xFFFF) fatal(where + ".seqNum must be below 65536");
    entry.seqNum = static_cast<uint16_t>(seqNum);
    entry.pciSegment = static_cast<uint16_t>(loc.segment);
    entry.pciBus = static_cast<uint8_t>(loc.bus);
    entry.pciDeviceFunction = static_cast<uint8_t>((loc.device & 0x1F) | ((loc.function & 7) << 5));
    entry.functionType = functionType(f, where);

    // The request came through the function at the controller's own PCI
    // location; the first function supervises the others.
    struct Flag {
        const char* name;
        uint8_t bit;
        bool def;
    };
    const Flag flags[] = {{"current", KV8_CTRL_FUNC_CURRENT, loc == own},
                          {"supervisor", KV8_CTRL_FUNC_SUPERVISOR, position == 0},
                          {"enabled", KV8_CTRL_FUNC_ENABLED, true},
                          {"ioCapable", KV8_CTRL_FUNC_IO_CAPABLE, true},
                          {"auAssign", KV8_CTRL_FUNC_AU_ASSIGN, false}};
    for (const Flag& x : flags)
        if (getBool(f, x.name, x.def, where)) entry.flags |= x.bit;

    uint64_t queues = getU64(f, "maxQueues", 0, where);
    uint64_t vectors = getU64(f, "maxMsix", 0, where);
    if (queues > 0xFFFF || vectors > 0xFFFF) fatal(where + ": maxQueues and maxMsix must be below 65536");
    entry.maxQueues = static_cast<uint16_t>(queues);
    entry.maxMsixVectors = static_cast<uint16_t>(vectors);
    // The name is zero-terminated unless it fills its field, as the serial
    // number may.
    std::string name = getString(f, "name", getString(id, "product", "", wi), where);
    putText(entry.name, KV8_CTRL_FUNC_NAME_BYTES, name);
    putText(entry.serialNumber, KV8_CTRL_FUNC_SERIAL_BYTES, getString(f, "serial", getString(id, "serial", "", wi), where));

    // Every field is populated (numbers 1, codes and flags by their bits,
    // texts 0x01 bytes) unless the entry is marked not valid, which the
    // mask says with a zero function-id byte.
    if (!getBool(f, "valid", true, where)) return;
    mask.functionId = 1;
    mask.seqNum = 1;
    mask.pciSegment = 1;
    mask.pciBus = 1;
    mask.pciDeviceFunction = 0xFF;
    mask.functionType = 0xFF;
    mask.flags = KV8_CTRL_FUNC_CURRENT | KV8_CTRL_FUNC_SUPERVISOR | KV8_CTRL_FUNC_ENABLED | KV8_CTRL_FUNC_IO_CAPABLE |
                 KV8_CTRL_FUNC_AU_ASSIGN;
    mask.maxQueues = 1;
    mask.maxMsixVectors = 1;
    std::memset(mask.name, 1, sizeof mask.name);
    std::memset(mask.serialNumber, 1, sizeof mask.serialNumber);
}

// 0x06010000: buffer 2 the function list, buffer 3 its populated mask, both
// arrays of 96-byte entries (the two-call protocol: as many whole entries as
// fit, the header telling how many there are).
void ctrlFuncListGet(DcmdContext& ctx)
{
    json& c = ctx.ctrl();
    static const json single = json::array({json::object()});
    const json* list = &single;
    auto it = c.find("functions");
    if (it != c.end()) {
        if (!it->is_array()) fatal(ctx.where + ".functions must be an array");
        if (it->size() > kMaxFunctions) fatal(ctx.where + ".functions holds more than 255 entries");
        list = &*it;
    }
    Bytes entries, masks;
    for (size_t i = 0; i < list->size(); ++i) {
        std::string w = ctx.where + ".functions[" + std::to_string(i) + "]";
        if (!(*list)[i].is_object()) fatal(w + " must be an object");
        KV8_CTRL_FUNC_INFO entry, mask;
        buildFunction(c, ctx.where, (*list)[i], i, w, entry, mask);
        const uint8_t* e = reinterpret_cast<const uint8_t*>(&entry);
        const uint8_t* m = reinterpret_cast<const uint8_t*>(&mask);
        entries.insert(entries.end(), e, e + sizeof entry);
        masks.insert(masks.end(), m, m + sizeof mask);
    }
    ctx.fillArray(2, list->size(), sizeof(KV8_CTRL_FUNC_INFO), entries);
    ctx.fillArray(3, list->size(), sizeof(KV8_CTRL_FUNC_INFO), masks);
}

}  // namespace

void addFunctionDcmds(DcmdTable& table)
{
    table[KV8_DCMD_CTRL_FUNC_LIST_GET] = ctrlFuncListGet;
}

}  // namespace vt8emu
