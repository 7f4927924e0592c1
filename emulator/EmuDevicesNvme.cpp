// NVMe admin commands of NVMe drives: Identify (controller, namespace,
// active namespace list) and Get Log Page (SMART / health information).
#include "emulator/EmuDevices.h"

#include "storagelib/abi/ScsiDevice.h"

#include <algorithm>
#include <cstring>

namespace vt8emu {

namespace {

void putNvmeString(char* field, size_t width, const std::string& text)
{
    std::memset(field, ' ', width);
    std::memcpy(field, text.data(), std::min(width, text.size()));
}

void put128(uint8_t* p, uint64_t v)
{
    std::memset(p, 0, 16);
    for (int k = 0; k < 8; ++k) p[k] = static_cast<uint8_t>(v >> (8 * k));
}

uint64_t numberOf(const Device& d, const char* key, uint64_t def)
{
    return d.j ? getU64(*d.j, key, def, d.where) : def;
}

Bytes identifyController(const Device& d)
{
    Bytes b(sizeof(NvmeIdentifyController), 0);
    auto* c = reinterpret_cast<NvmeIdentifyController*>(b.data());
    c->vid = 0x1E3B;
    c->ssvid = 0x1E3B;
    putNvmeString(c->serial, sizeof c->serial, d.serial);
    putNvmeString(c->model, sizeof c->model, d.vendor.empty() ? d.product : d.vendor + " " + d.product);
    putNvmeString(c->firmware, sizeof c->firmware, d.revision);
    c->mdts = 5;
    c->cntlid = 1;
    c->version = 0x00010400;
    c->nn = d.luns;
    auto put16 = [&b](size_t at, uint16_t v) {
        b[at] = static_cast<uint8_t>(v);
        b[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    put16(266, 273 + 70);   // WCTEMP: warning composite temperature, kelvin
    put16(268, 273 + 85);   // CCTEMP: critical composite temperature
    b[512] = 0x66;          // SQES: 64-byte submission queue entries
    b[513] = 0x44;          // CQES: 16-byte completion queue entries
    return b;
}

// The unit (0-based) of a namespace: the one whose `nsid` it is, else the
// namespace's place in the list; -1 when the drive has no such namespace.
int unitOfNamespace(const Device& d, uint32_t nsid)
{
    if (nsid == 0 || nsid > d.luns) return -1;
    if (d.j && d.j->contains("units") && (*d.j)["units"].is_array()) {
        const json& units = (*d.j)["units"];
        for (size_t k = 0; k < units.size(); ++k)
            if (units[k].is_object() && units[k].contains("nsid") &&
                getU64(units[k], "nsid", 0, d.where) == nsid)
                return static_cast<int>(k);
    }
    return static_cast<int>(nsid - 1);
}

Bytes identifyNamespace(const Device& d, unsigned unit)
{
    Bytes b(sizeof(NvmeIdentifyNamespace), 0);
    auto* n = reinterpret_cast<NvmeIdentifyNamespace*>(b.data());
    n->nsze = n->ncap = n->nuse = unitBlocks(d, unit);
    n->nlbaf = 0;
    n->flbas = 0;
    uint32_t shift = 0;
    for (uint32_t s = d.sectorSize; s > 1; s >>= 1) ++shift;
    n->lbaf[0].lbaDataSizeShift = static_cast<uint8_t>(shift);
    if (d.protectionType) {
        // Formatted with protection information in the last 8 bytes of
        // 8 bytes of metadata: DPC (byte 28) names the type as supported,
        // DPS (byte 29) as the one in use.
        n->lbaf[0].metadataSize = 8;
        b[28] = static_cast<uint8_t>(0x10 | (1u << (d.protectionType - 1)));
        b[29] = d.protectionType;
    }
    return b;
}

Bytes smartHealth(const Device& d)
{
    Bytes b(sizeof(NvmeSmartHealthLog), 0);
    auto* h = reinterpret_cast<NvmeSmartHealthLog*>(b.data());
    // Critical warning bit 2: the subsystem's reliability is degraded.
    h->criticalWarning = d.failurePredicted ? 0x04 : 0x00;
    h->compositeTemperature = static_cast<uint16_t>(d.temperature + 273);
    h->availableSpare = 100;
    h->availableSpareThreshold = 10;
    h->percentageUsed = static_cast<uint8_t>(std::min<uint64_t>(numberOf(d, "enduranceUsed", 3), 255));
    put128(h->powerCycles, numberOf(d, "powerCycles", 100 + d.id));
    put128(h->powerOnHours, numberOf(d, "powerOnHours", 1000 + 37ULL * d.id));
    put128(h->mediaErrors, numberOf(d, "mediaErrors", 0));
    return b;
}

size_t give(uint8_t* in, size_t inLength, const Bytes& data)
{
    size_t n = std::min(inLength, data.size());
    if (in && n) std::memcpy(in, data.data(), n);
    return n;
}

}  // namespace

uint16_t runNvmeAdmin(const Device& d, const uint8_t* command64, uint8_t* in, size_t inLength, size_t* transferred)
{
    NvmeCommand c;
    std::memcpy(&c, command64, sizeof c);
    *transferred = 0;
    switch (c.opcode) {
    case NVME_ADMIN_IDENTIFY: {
        uint8_t cns = static_cast<uint8_t>(c.cdw10 & 0xFF);
        if (cns == NVME_CNS_CONTROLLER) {
            *transferred = give(in, inLength, identifyController(d));
            return 0;
        }
        if (cns == NVME_CNS_NAMESPACE) {
            const int unit = unitOfNamespace(d, c.nsid);
            if (unit < 0) return NVME_SC_INVALID_NAMESPACE;
            *transferred = give(in, inLength, identifyNamespace(d, static_cast<unsigned>(unit)));
            return 0;
        }
        if (cns == NVME_CNS_ACTIVE_NAMESPACES) {
            Bytes list(NVME_IDENTIFY_SIZE, 0);
            size_t k = 0;
            for (uint32_t ns = 1; ns <= d.luns && k < 1024; ++ns)
                if (ns > c.nsid) {
                    std::memcpy(list.data() + 4 * k, &ns, 4);
                    ++k;
                }
            *transferred = give(in, inLength, list);
            return 0;
        }
        return NVME_SC_INVALID_FIELD;
    }
    case NVME_ADMIN_GET_LOG_PAGE: {
        uint8_t lid = static_cast<uint8_t>(c.cdw10 & 0xFF);
        size_t dwords = ((c.cdw10 >> 16) & 0xFFFF) + 1;
        if (lid != NVME_LOG_SMART_HEALTH) return NVME_SC_INVALID_FIELD;
        Bytes log = smartHealth(d);
        *transferred = give(in, std::min(inLength, dwords * 4), log);
        return 0;
    }
    default:
        return NVME_SC_INVALID_OPCODE;
    }
}

}  // namespace vt8emu
