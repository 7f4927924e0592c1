// The controller's key and debug state as rows: external key management,
// the KEK/HMAC key slots, the debug state with the hardware debug ports;
// and the KEK/HMAC rekey. Every call reads its records again.
#include "datamgr/CtrlDataManager.h"

#include <cstring>
#include <memory>
#include <string>

#include "facade/VantorumFacade.h"
#include "output/DebugLog.h"
#include "storagelib/abi/Kv8Structs.h"

namespace ao = kv8si::adapterOperations;

namespace {

// Offsets inside the 16-byte debug records (after their 8-byte header).
constexpr size_t kDebugHistory = 12;   // bit 0 since the last reset, bit 1 in the device's lifetime
constexpr size_t kDebugAuthMethods = 14;
// Same offset as kDebugHistory but in the other record: getDebugPortStateDetails takes the history
// byte from its info record and this 32-bit word from its ports record.
constexpr size_t kDebugPorts = 12;
constexpr size_t kHostEkmStatus = offsetof(KV8_HOST_INFO, ekmStatus);
// Bits 1 and 5; either one alone makes the boot agent row read Available.
constexpr uint8_t kBootAgentBits = 0x22;
constexpr uint8_t kSecurityTypeEkm = 3;

// The index is the bit number in the method word, so the order is fixed and debugAuthMethodText
// must stop at bit 5, the last entry.
const char* const kAuthMethods[] = {"Disabled", "Configurable secure", "Secure debug",
                                    "Node-locked debug authorization", "SPDM encrypted session",
                                    "Token based debug"};

// The index is the bit number in the port word and in its mask: bit 2 is the Manufacturing JTAG
// Port. The fifteen names cover bits 0 to 14; higher bits get no row.
const char* const kDebugPortNames[] = {
    "MDIO Port",          "SRK JTAG Port",           "Manufacturing JTAG Port",     "Serial Debug Port",
    "I2C Slave Port",     "PCIe Diagnostic Port",    "MDIO Data Path",              "CoreSight JTAG Port",
    "CoreSight Device",   "Non-secure invasive debug", "Non-secure non-invasive debug", "Secure invasive debug",
    "Secure non-invasive debug", "Global TestMux",   "Global PTRACE Buffer Read"};

uint16_t le16(const uint8_t* p, size_t at) { return static_cast<uint16_t>(p[at] | (p[at + 1] << 8)); }

uint32_t le32(const uint8_t* p, size_t at)
{
    // Copying avoids a misaligned read. The value takes the host's byte order, unlike le16, which
    // takes the low byte first on any host.
    uint32_t v;
    std::memcpy(&v, p + at, sizeof v);
    return v;
}

// A zero-filled record buffer that goes with its scope.
struct Record {
    explicit Record(size_t size) : bytes(new uint8_t[size]()) {}
    ~Record() { delete[] bytes; }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    // Callers hand the address of this pointer to the facade, and the destructor applies delete[]
    // to whatever it holds by then, so it may only point to an array from new[].
    uint8_t* bytes;
};

}  // namespace

// Methods of the 16-bit word: "Disabled" for bit 0, then the texts of bits
// 1 to 5 joined by ", "; "Unknown" when none of them is set.
std::string CtrlDataManager::debugAuthMethodText(uint16_t methods)
{
    // 0x0006 gives "Configurable secure, Secure debug" and 0x0003 gives "Disabled, Configurable
    // secure". Bits above 5 are not looked at, so 0x0040 alone gives "Unknown".
    std::string text;
    if (methods & 1u)
        text = kAuthMethods[0];
    for (unsigned bit = 1; bit <= 5; ++bit) {
        if (!(methods & (1u << bit)))
            continue;
        if (!text.empty())
            text += ", ";
        text += kAuthMethods[bit];
    }
    return text.empty() ? std::string("Unknown") : text;
}

uint32_t CtrlDataManager::getSecureEKMSDetails(json::Object& out)
{
    debugLog(3, "CtrlDataManager getSecureEKMSDetails Entering");
    uint32_t status = getKvCtrlInfo(false);
    if (status != 0)
        return status;
    const Kv8MaskedView st(staticInfoBytes(), staticInfoMask());
    // Without security support the section stays empty and the call still succeeds.
    if (!st.flag(ao::supportSecurity))
        return 0;
    // The value alone decides whether to go on, while the row needs the mask too: a set value with
    // a clear mask reads Not Supported and still gets the later rows.
    const bool ekmInValues = st.value(ao::supportEkm) != 0;
    out["Capability"] = json::String(ekmInValues && st.maskValue(ao::supportEkm) != 0 ? "Supported" : "Not Supported");
    if (!ekmInValues)
        return 0;
    status = getKvCtrlProp();
    if (status != 0)
        return status;
    const uint8_t* host = nullptr;
    // A failed host read costs only the boot agent row: Configured is still written and the
    // failure is returned at the end, so out can hold rows beside a nonzero status.
    status = getHostInfo(&host);
    if (status == 0)
        out["Boot Agent Status"] = json::String((host[kHostEkmStatus] & kBootAgentBits) ? "Available" : "Not Available");
    const uint64_t type = kv8Value(dynamicInfoBytes(), kv8di::securityType);
    out["Configured"] = json::String(type == kSecurityTypeEkm ? "Yes" : "No");
    return status;
}

uint32_t CtrlDataManager::getKekHmacDetails(json::Object& out)
{
    debugLog(3, "CtrlDataManager getKekHmacDetails Entering");
    Record info(KV8_KEK_HMAC_INFO_SIZE);
    uint32_t status = VantorumFacade::getInstance()->getCtrlKekHmacKeyInformation(m_ctrlId, &info.bytes);
    if (status != 0)
        return status;
    out["Total Number of Key Slots"] = json::Number(info.bytes[offsetof(KV8_KEK_HMAC_INFO, totalSlots)]);
    out["Number of Key Slots Used"] = json::Number(info.bytes[offsetof(KV8_KEK_HMAC_INFO, usedSlots)]);
    return 0;
}

uint32_t CtrlDataManager::getDebugPortStateDetails(json::Object& out)
{
    debugLog(3, "CtrlDataManager getDebugPortStateDetails Entering");
    Record info(KV8_DEBUG_PORT_RECORD_SIZE), ports(KV8_DEBUG_PORT_RECORD_SIZE);
    Record infoMask(KV8_DEBUG_PORT_RECORD_SIZE), portsMask(KV8_DEBUG_PORT_RECORD_SIZE);
    uint32_t status = VantorumFacade::getInstance()->getCtrlDebugPortInformation(m_ctrlId, &info.bytes, &ports.bytes,
                                                                                 &infoMask.bytes, &portsMask.bytes);
    if (status != 0)
        return status;

    const uint32_t portBits = le32(ports.bytes, kDebugPorts), portMaskBits = le32(portsMask.bytes, kDebugPorts);
    // A clear mask leaves its row out altogether, so a missing row is not the same as No or
    // Disabled.
    if (portMaskBits != 0)
        out["Debug Status"] = json::String(portBits != 0 ? "Enabled" : "Disabled");
    const uint8_t history = info.bytes[kDebugHistory], historyMask = infoMask.bytes[kDebugHistory];
    if (historyMask & 1u)
        out["Debug enabled since last reset"] = json::String((history & 1u) ? "Yes" : "No");
    if (historyMask & 2u)
        out["Debug enabled in this device lifetime"] = json::String((history & 2u) ? "Yes" : "No");
    if (le16(infoMask.bytes, kDebugAuthMethods) != 0)
        out["Debug authorization method"] = json::String(debugAuthMethodText(le16(info.bytes, kDebugAuthMethods)));

    json::Object states;
    // With mask 0x5 and value 0x4, bit 0 gives MDIO Port Disabled, bit 2 gives Manufacturing JTAG
    // Port Enabled, and SRK JTAG Port (bit 1) gets no row. With no masked port the whole nested
    // object is left out.
    for (unsigned bit = 0; bit < sizeof kDebugPortNames / sizeof kDebugPortNames[0]; ++bit)
        if (portMaskBits & (1u << bit))
            states[kDebugPortNames[bit]] = json::String((portBits & (1u << bit)) ? "Enabled" : "Disabled");
    if (!states.empty())
        out["Hardware Debug Port States"] = states;
    return 0;
}

uint32_t CtrlDataManager::setHmacRekey()
{
    debugLog(3, "CtrlDataManager setHmacRekey Entering");
    // Only the status matters here: a controller whose info can't be read is not sent the rekey.
    uint32_t status = getKvCtrlInfo(false);
    if (status != 0)
        return status;
    return VantorumFacade::getInstance()->setKekHmacRekey(m_ctrlId);
}
