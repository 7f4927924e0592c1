/*
 * Turns the PHY, lane and link entries of a controller's JSON state into connection entries and
 * configuration pages, and writes a host's disable flags back into that state. buildPhyPage picks
 * a page by type, number and address; the page builders get a zeroed page with its header from
 * pageOf before they fill in their bytes. writePhyPage goes the other way for page 1 of either IO
 * unit, inside State::update. On both paths an entry without a "phy" member takes its list index
 * as its PHY number, so the order of a list matters.
 */
#include "emulator/EmuPhys.h"

#include "storagelib/abi/Mpi3.h"

#include <algorithm>
#include <cstring>

namespace vt8emu {

// Checks the 64-bit value before narrowing it, so 256 stops with the member's path in the message
// instead of wrapping to 0.
uint8_t byteOf(const json& o, const char* key, uint64_t def, const std::string& where)
{
    uint64_t v = getU64(o, key, def, where);
    if (v > 0xFF) fatal(where + "." + key + " must fit in one byte");
    return static_cast<uint8_t>(v);
}

uint16_t wordOf(const json& o, const char* key, uint64_t def, const std::string& where)
{
    uint64_t v = getU64(o, key, def, where);
    if (v > 0xFFFF) fatal(where + "." + key + " must fit in 16 bits");
    return static_cast<uint16_t>(v);
}

const json& phyArray(const json& ctrl, const char* key, const std::string& where)
{
    // Static because the function returns a reference, which has to outlive the call.
    static const json none = json::array();
    auto it = ctrl.find(key);
    if (it == ctrl.end()) return none;
    if (!it->is_array()) fatal(where + "." + key + " must be an array");
    if (it->size() > 255) fatal(where + "." + key + " holds more than 255 entries");
    for (size_t i = 0; i < it->size(); ++i)
        if (!(*it)[i].is_object()) fatal(where + "." + key + "[" + std::to_string(i) + "] must be an object");
    return *it;
}

namespace {

constexpr uint16_t kSasSpeeds = 0x07;    // 6, 12 and 22.5 Gb/s
constexpr uint16_t kPcieSpeeds = 0x1F;   // 2.5 to 32 GT/s

std::string itemWhere(const std::string& where, const char* key, size_t i)
{
    return where + "." + key + "[" + std::to_string(i) + "]";
}

void put32(uint8_t* p, uint64_t v)
{
    uint32_t w = static_cast<uint32_t>(v);
    std::memcpy(p, &w, sizeof w);
}

// The PHY numbers of a list and whether each is disabled.
struct PhyFlag {
    uint8_t phy;
    bool set;
};

// IO Unit Page 1 (SAS or PCIe): one 12-byte entry per PHY number up to the
// highest listed one; the disable flag of the listed ones.
Bytes unitPage1(uint8_t type, const std::vector<PhyFlag>& phys)
{
    // PHYs 0 and 5 give a count of 6; entries 1 to 4 stay zero, which reads as not disabled. If a
    // number is listed twice, the later one sets the flag.
    size_t count = 0;
    for (const PhyFlag& p : phys) count = std::max<size_t>(count, p.phy + 1u);
    Bytes page = pageOf(type, 1, mpi3phy::kUnit1PhyData + mpi3phy::kUnit1PhyEntry * count);
    page[mpi3phy::kUnit1NumPhys] = static_cast<uint8_t>(count);
    for (const PhyFlag& p : phys) {
        uint8_t* entry = page.data() + mpi3phy::kUnit1PhyData + mpi3phy::kUnit1PhyEntry * p.phy;
        entry[mpi3phy::kPhyFlagsInEntry] = p.set ? mpi3phy::kPhyFlagDisable : 0;
    }
    return page;
}

// The order is the page layout: name k fills the 32-bit counter at kSasPhyCounters + 4 * k, so
// "phyResetProblems" (k = 3) lands 12 bytes after the first. kLinkCounters follows the same rule.
const char* const kSasCounters[mpi3phy::kSasPhyCounterCount] = {"invalidDwords", "disparityErrors", "syncLosses",
                                                                "phyResetProblems"};
const char* const kLinkCounters[mpi3phy::kPcieLinkCounterCount] = {
    "receiverErrors", "recoveries",  "correctableErrorMessages", "nonFatalErrorMessages", "fatalErrorMessages",
    "nonFatalErrors", "fatalErrors", "badDllps",                 "badTlps"};

// Finds the entry by its resolved PHY number, not by its place: an entry at index 2 with "phy" 5
// answers address 5. The first match wins, absent counters read 0, and without a match the page is
// left alone.
bool sasPhyPage1(const json& ctrl, uint32_t address, const std::string& w, Bytes& page)
{
    if (address > 0xFF) return false;
    const json& list = phyArray(ctrl, "sasPhys", w);
    for (size_t i = 0; i < list.size(); ++i) {
        std::string wi = itemWhere(w, "sasPhys", i);
        if (byteOf(list[i], "phy", i, wi) != address) continue;
        page = pageOf(MPI3_CONFIG_PAGETYPE_SAS_PHY, 1, mpi3phy::kSasPhyCounters + 4 * mpi3phy::kSasPhyCounterCount);
        for (size_t k = 0; k < mpi3phy::kSasPhyCounterCount; ++k) {
            uint64_t v = getU64(list[i], kSasCounters[k], 0, wi);
            if (v > 0xFFFFFFFFu) fatal(wi + "." + kSasCounters[k] + " must fit in 32 bits");
            put32(page.data() + mpi3phy::kSasPhyCounters + 4 * k, v);
        }
        return true;
    }
    return false;
}

// PCIe Link Page 0 of a link some lane belongs to; its counters from
// "pcieLinks" [{"link", counters...}] (0 when the link has no entry).
bool pcieLinkPage0(const json& ctrl, uint32_t address, const std::string& w, Bytes& page)
{
    // The top four bits must hold the link address form and the low byte is the link number; a bit
    // set between them refuses the request.
    if ((address & 0xF0000000u) != mpi3phy::kPcieLinkAddressForm || (address & 0x0FFFFF00u)) return false;
    uint8_t link = static_cast<uint8_t>(address & 0xFF);
    const json& lanes = phyArray(ctrl, "pcieLanes", w);
    bool known = false;
    for (size_t i = 0; i < lanes.size(); ++i)
        known = known || laneOf(lanes[i], i, itemWhere(w, "pcieLanes", i)).linkNumber == link;
    if (!known) return false;
    page = pageOf(MPI3_CONFIG_PAGETYPE_PCIE_LINK, 0, mpi3phy::kPcieLinkCounters + 4 * mpi3phy::kPcieLinkCounterCount);
    page[8] = link;
    auto links = ctrl.find("pcieLinks");
    if (links == ctrl.end()) return true;
    if (!links->is_array()) fatal(w + ".pcieLinks must be an array");
    for (size_t i = 0; i < links->size(); ++i) {
        const json& l = (*links)[i];
        std::string wi = itemWhere(w, "pcieLinks", i);
        // The default 256 lies outside the byte range, so an entry without "link" matches no link.
        // The loop goes on after a match: a later entry for the same link overwrites the counters
        // of an earlier one, with 0 for those it leaves out.
        if (getU64(l, "link", 256, wi) != link) continue;
        for (size_t k = 0; k < mpi3phy::kPcieLinkCounterCount; ++k) {
            uint64_t v = getU64(l, kLinkCounters[k], 0, wi);
            if (v > 0xFFFFFFFFu) fatal(wi + "." + kLinkCounters[k] + " must fit in 32 bits");
            put32(page.data() + mpi3phy::kPcieLinkCounters + 4 * k, v);
        }
    }
    return true;
}

}  // namespace

// PageLength counts 4-byte words, header included: a size of 13 becomes 16 bytes and a length of
// 4. The size asked for has to cover at least the header.
Bytes pageOf(uint8_t type, uint8_t number, size_t size)
{
    Bytes page((size + 3) & ~size_t(3), 0);
    auto* h = reinterpret_cast<Mpi3ConfigPageHeader*>(page.data());
    h->PageNumber = number;
    h->PageLength = static_cast<uint16_t>(page.size() / 4);
    h->PageType = type;
    return page;
}

KV8_SAS_PHY_CONNECTION sasPhyOf(const json& p, size_t i, const std::string& w)
{
    KV8_SAS_PHY_CONNECTION e;
    std::memset(&e, 0, sizeof e);
    e.phy = byteOf(p, "phy", i, w);
    e.minLinkSpeed = byteOf(p, "minLinkSpeed", 1, w);
    e.maxLinkSpeed = byteOf(p, "maxLinkSpeed", 4, w);
    e.receptacleIndex = byteOf(p, "receptacleIndex", 0, w);
    // The flag tells port 0 apart from no port at all.
    if (p.contains("portNumber")) {
        e.flags |= KV8_PHY_FLAG_PORT_VALID;
        e.portNumber = byteOf(p, "portNumber", 0, w);
    }
    e.supportedLinkSpeeds = wordOf(p, "supportedLinkSpeeds", kSasSpeeds, w);
    // Returning here keeps the link members zero from the memset; for a disabled PHY they are not
    // even read.
    if (getBool(p, "disabled", false, w)) {
        e.flags |= KV8_PHY_FLAG_DISABLED;
        return e;
    }
    e.negotiatedLinkSpeed = byteOf(p, "negotiatedLinkSpeed", 0, w);
    e.attachedSasAddress = getU64(p, "attachedSasAddress", 0, w);
    e.attachedDeviceInfo = byteOf(p, "attachedDeviceInfo", 0, w);
    e.attachedTargets = byteOf(p, "attachedTargets", 0, w);
    return e;
}

KV8_PCIE_LANE_CONNECTION laneOf(const json& p, size_t i, const std::string& w)
{
    KV8_PCIE_LANE_CONNECTION e;
    std::memset(&e, 0, sizeof e);
    e.phy = byteOf(p, "phy", i, w);
    e.maxLaneSpeed = byteOf(p, "maxLaneSpeed", 16, w);
    e.receptacleIndex = byteOf(p, "receptacleIndex", 0, w);
    uint8_t clock = byteOf(p, "clockMode", 1, w);
    // The mode goes into bits 1 to 3 of the flags, so it has to fit in three bits: the default 1
    // gives 0x02, 7 gives 0x0E.
    if (clock > 7) fatal(w + ".clockMode must be below 8");
    bool disabled = getBool(p, "disabled", false, w);
    e.flags = static_cast<uint8_t>((disabled ? KV8_PHY_FLAG_DISABLED : 0) | (clock << 1));
    e.supportedLaneSpeeds = wordOf(p, "supportedLaneSpeeds", kPcieSpeeds, w);
    // Has to be set before the return for disabled lanes, because pcieLinkPage0 finds its links by
    // this number.
    e.linkNumber = byteOf(p, "linkNumber", 0, w);
    if (disabled) return e;
    e.negotiatedLaneSpeed = byteOf(p, "negotiatedLaneSpeed", 0, w);
    e.attachedWwid = getU64(p, "attachedWwid", 0, w);
    e.attachedDeviceType = byteOf(p, "attachedDeviceType", 0, w);
    return e;
}

// The action matters for IO Unit Page 1 alone. The unit pages want address 0, while SAS PHY Page 1
// and PCIe Link Page 0 take the PHY or link from the address. False means the request names none
// of these pages, or a PHY or link the state does not list.
bool buildPhyPage(size_t ctrl, uint8_t type, uint8_t number, uint32_t address, uint8_t action, Bytes& page)
{
    const json& c = State::instance().controller(ctrl);
    std::string w = "controllers[" + std::to_string(ctrl) + "]";
    const bool persistent = action == MPI3_CONFIG_ACTION_READ_PERSISTENT;
    if ((type == MPI3_CONFIG_PAGETYPE_SAS_IO_UNIT || type == MPI3_CONFIG_PAGETYPE_PCIE_IO_UNIT) && number == 1 &&
        address == 0) {
        // The persistent values keep the PHYs disabled across restarts
        // ("persistentDisabled"); a host's writes change the current ones.
        const char* key = type == MPI3_CONFIG_PAGETYPE_SAS_IO_UNIT ? "sasPhys" : "pcieLanes";
        const json& list = phyArray(c, key, w);
        std::vector<PhyFlag> phys;
        for (size_t i = 0; i < list.size(); ++i) {
            std::string wi = itemWhere(w, key, i);
            phys.push_back({byteOf(list[i], "phy", i, wi),
                            getBool(list[i], persistent ? "persistentDisabled" : "disabled", false, wi)});
        }
        page = unitPage1(type, phys);
        return true;
    }
    if (type == MPI3_CONFIG_PAGETYPE_PCIE_IO_UNIT && number == 0 && address == 0) {
        // The lanes that carry the host's own link ("hostPhy").
        const json& list = phyArray(c, "pcieLanes", w);
        size_t count = 0;
        for (size_t i = 0; i < list.size(); ++i)
            count = std::max<size_t>(count, byteOf(list[i], "phy", i, itemWhere(w, "pcieLanes", i)) + 1u);
        page = pageOf(type, 0, mpi3phy::kPcieUnit0PhyData + mpi3phy::kPcieUnit0PhyEntry * count);
        page[mpi3phy::kPcieUnit0NumPhys] = static_cast<uint8_t>(count);
        for (size_t i = 0; i < list.size(); ++i) {
            std::string wi = itemWhere(w, "pcieLanes", i);
            uint8_t phy = byteOf(list[i], "phy", i, wi);
            if (getBool(list[i], "hostPhy", false, wi))
                page[mpi3phy::kPcieUnit0PhyData + mpi3phy::kPcieUnit0PhyEntry * phy + mpi3phy::kPhyFlagsInEntry] =
                    mpi3phy::kPhyFlagHostPhy;
        }
        return true;
    }
    if (type == MPI3_CONFIG_PAGETYPE_SAS_PHY && number == 1) return sasPhyPage1(c, address, w, page);
    if (type == MPI3_CONFIG_PAGETYPE_PCIE_LINK && number == 0) return pcieLinkPage0(c, address, w, page);
    return false;
}

// True says the page was recognised, not that a flag changed; it also comes back when the
// controller has no such list.
bool writePhyPage(size_t ctrl, uint8_t type, uint8_t number, uint32_t address, const Bytes& page)
{
    if ((type != MPI3_CONFIG_PAGETYPE_SAS_IO_UNIT && type != MPI3_CONFIG_PAGETYPE_PCIE_IO_UNIT) || number != 1 ||
        address != 0)
        return false;
    const char* key = type == MPI3_CONFIG_PAGETYPE_SAS_IO_UNIT ? "sasPhys" : "pcieLanes";
    // A page too short to hold the count byte counts as 0 PHYs and changes nothing.
    size_t count = page.size() > mpi3phy::kUnit1NumPhys ? page[mpi3phy::kUnit1NumPhys] : 0;
    State::instance().update([&](json& root) {
        json& c = root["controllers"][ctrl];
        std::string w = "controllers[" + std::to_string(ctrl) + "]";
        if (!c.contains(key)) return false;
        json& list = c[key];
        phyArray(c, key, w);
        bool changed = false;
        for (size_t i = 0; i < list.size(); ++i) {
            uint8_t phy = byteOf(list[i], "phy", i, itemWhere(w, key, i));
            size_t at = mpi3phy::kUnit1PhyData + mpi3phy::kUnit1PhyEntry * phy + mpi3phy::kPhyFlagsInEntry;
            // PHYs past the host's count or past the end of its page keep their state: a count of
            // 4 leaves PHY 4 and above alone.
            if (phy >= count || at >= page.size()) continue;
            bool disabled = (page[at] & mpi3phy::kPhyFlagDisable) != 0;
            // Equal flags are skipped so that the result handed to update reports real differences
            // only.
            if (getBool(list[i], "disabled", false, w) == disabled) continue;
            list[i]["disabled"] = disabled;
            changed = true;
        }
        return changed;
    });
    return true;
}

}  // namespace vt8emu
