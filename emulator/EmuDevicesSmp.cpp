// SMP to the emulated expanders of a controller: the expanders of its
// enclosures (their phy model answers, EmuExpanders.cpp) and the plain
// "expanders" list of the state file (REPORT GENERAL, REPORT MANUFACTURER
// INFORMATION, DISCOVER and REPORT PHY ERROR LOG); any other function is
// answered "unknown function". Every response of one expander carries its
// one expander change count ("changeCount", 1). An "expander" fault makes
// the expander fail a function itself (its function result).
#include "emulator/EmuClaims.h"
#include "emulator/EmuDevices.h"
#include "emulator/EmuExpanders.h"
#include "emulator/EmuFaults.h"

#include "storagelib/abi/Mpi3.h"
#include "storagelib/abi/Mpi3Internal.h"
#include "storagelib/abi/ScsiDevice.h"
#include "storagelib/abi/Vt8Driver.h"

#include <algorithm>
#include <cstring>

namespace vt8emu {

namespace {

constexpr uint16_t kIocDeviceNotThere = 0x0043;
constexpr uint16_t kIocSmpDataOverrun = 0x0091;

// A nonzero ALLOCATED RESPONSE LENGTH cuts the response after that many
// dwords behind its header; its RESPONSE LENGTH still counts the whole. A
// zero one takes the response whole (the one function the program asks so,
// REPORT PHY ERROR LOG, is answered as long as SAS-1.1 made it).
void cutToAllocation(Bytes& response, uint8_t allocatedDwords)
{
    const size_t most = sizeof(SmpResponseHeader) + 4u * allocatedDwords;
    if (allocatedDwords != 0 && response.size() > most) response.resize(most);
}

MpiBuffer* first(MpiRequest& req, uint8_t type)
{
    for (MpiBuffer& b : req.buffers)
        if (b.type == type && b.data && b.length) return &b;
    return nullptr;
}

struct Expander {
    const json* j = nullptr;
    std::string where;
    uint64_t sasAddress = 0;
    unsigned phys = 24;
};

bool findExpander(size_t ctrl, uint64_t sas, Expander& out)
{
    const json& c = State::instance().controller(ctrl);
    auto it = c.find("expanders");
    if (it == c.end() || !it->is_array()) return false;
    for (size_t i = 0; i < it->size(); ++i) {
        const json& e = (*it)[i];
        std::string w = State::instance().path() + ": controllers[" + std::to_string(ctrl) + "].expanders[" +
                        std::to_string(i) + "]";
        if (getU64(e, "sasAddress", 0, w) != sas) continue;
        out.j = &e;
        out.where = w;
        out.sasAddress = sas;
        out.phys = static_cast<unsigned>(getU64(e, "phys", 24, w));
        return true;
    }
    return false;
}

Bytes reportGeneral(const Expander& x)
{
    Bytes r = smpResponse(SMP_REPORT_GENERAL, SMP_RESULT_ACCEPTED, sizeof(SmpReportGeneralResponse));
    auto* g = reinterpret_cast<SmpReportGeneralResponse*>(r.data());
    scsiPutBe16(g->routeIndexes, static_cast<uint16_t>(getU64(*x.j, "routeIndexes", 0, x.where)));
    g->longResponse = 0x80;
    g->numberOfPhys = static_cast<uint8_t>(x.phys);
    g->flags = SMP_GENERAL_EXTERNALLY_CONFIGURABLE_ROUTE_TABLE | SMP_GENERAL_CONFIGURES_OTHERS;
    scsiPutBe64(g->enclosureLogicalId, getU64(*x.j, "enclosureLogicalId", x.sasAddress, x.where));
    g->zoning = getBool(*x.j, "zoning", false, x.where) ? 0x01 : 0x00;
    return r;
}

Bytes reportManufacturer(const Expander& x)
{
    Bytes r = smpResponse(SMP_REPORT_MANUFACTURER, SMP_RESULT_ACCEPTED, sizeof(SmpReportManufacturerResponse));
    auto* m = reinterpret_cast<SmpReportManufacturerResponse*>(r.data());
    m->sas11Format = 0x01;
    putAscii(reinterpret_cast<uint8_t*>(m->vendor), 8, getString(*x.j, "vendor", "KESTAL", x.where));
    putAscii(reinterpret_cast<uint8_t*>(m->product), 16, getString(*x.j, "product", "EXPANDER", x.where));
    putAscii(reinterpret_cast<uint8_t*>(m->revision), 4, getString(*x.j, "revision", "0100", x.where));
    putAscii(reinterpret_cast<uint8_t*>(m->componentVendor), 8, getString(*x.j, "vendor", "KESTAL", x.where));
    scsiPutBe16(m->componentId, static_cast<uint16_t>(getU64(*x.j, "componentId", 0x0235, x.where)));
    m->componentRevision = static_cast<uint8_t>(getU64(*x.j, "componentRevision", 1, x.where));
    return r;
}

// The drive attached to phy `phy`: the one in that slot of the expander's
// enclosure.
const json* attachedDrive(size_t ctrl, const Expander& x, unsigned phy)
{
    if (!x.j->contains("enclosure")) return nullptr;
    uint64_t encl = getU64(*x.j, "enclosure", 0, x.where);
    const json& c = State::instance().controller(ctrl);
    auto it = c.find("drives");
    if (it == c.end()) return nullptr;
    for (const json& d : *it)
        if (d.contains("enclosure") && getU64(d, "enclosure", 0xFFFF, x.where) == encl &&
            getU64(d, "slot", 0xFFFF, x.where) == phy)
            return &d;
    return nullptr;
}

Bytes discover(size_t ctrl, const Expander& x, unsigned phy)
{
    if (phy >= x.phys) return smpResponse(SMP_DISCOVER, SMP_RESULT_PHY_DOES_NOT_EXIST, 8);
    Bytes r = smpResponse(SMP_DISCOVER, SMP_RESULT_ACCEPTED, 124);
    r[9] = static_cast<uint8_t>(phy);
    scsiPutBe64(r.data() + 16, x.sasAddress);
    if (const json* d = attachedDrive(ctrl, x, phy)) {
        std::string iface = getString(*d, "interface", "SAS", x.where);
        r[12] = 0x10;                                 // end device
        r[13] = iface == "SATA" ? 0x0A : 0x0B;        // 6 / 12 Gb/s
        r[15] = iface == "SATA" ? 0x01 : 0x08;        // SATA device / SSP target
        scsiPutBe64(r.data() + 24, getU64(*d, "sasAddress", 0, x.where));
    } else {
        r[13] = SMP_RATE_UNKNOWN;                     // phy enabled, no device
    }
    r[32] = static_cast<uint8_t>(phy);                // attached phy identifier
    return r;
}

}  // namespace

int answerSmp(MpiRequest& req, json& log)
{
    Mpi3SMPPassthroughRequest r;
    std::memset(&r, 0, sizeof r);
    std::memcpy(&r, req.message, std::min(req.messageLength, sizeof r));
    MpiBuffer* reply = first(req, VT8_BUF_TYPE_MPI_REPLY_OR_STATUS);
    MpiBuffer* request = first(req, VT8_BUF_TYPE_DATA_OUT);
    MpiBuffer* out = first(req, VT8_BUF_TYPE_DATA_IN);
    char sas[24];
    std::snprintf(sas, sizeof sas, "0x%016llX", static_cast<unsigned long long>(r.SASAddress));
    log["kind"] = "smp";
    log["sasAddress"] = sas;
    log["port"] = r.IOUnitPort;

    Mpi3SMPPassthroughReply frame;
    std::memset(&frame, 0, sizeof frame);
    frame.header.function = MPI3_FUNCTION_SMP_PASSTHROUGH;
    Expander x;
    Bytes answerFrame;
    const bool isRequest = request && request->length >= sizeof(SmpRequestHeader) && request->data[0] == SMP_FRAME_REQUEST;
    if (isRequest) log["smpFrame"] = toHex(request->data, request->length);
    if (out) log["dataLength"] = out->length;
    if (isRequest && answerModelSmp(req.index, r.SASAddress, request->data, request->length, answerFrame)) {
        log["smpFunction"] = request->data[1];
    } else if (expanderBySas(req.index, r.SASAddress) >= 0) {
        frame.header.IOCStatus = 0x0090;   // the SMP target did not accept it
    } else if (!findExpander(req.index, r.SASAddress, x)) {
        frame.header.IOCStatus = kIocDeviceNotThere;
    } else if (!request || request->length < sizeof(SmpRequestHeader) || request->data[0] != SMP_FRAME_REQUEST) {
        frame.header.IOCStatus = 0x0090;   // the SMP target did not accept it
    } else {
        uint8_t function = request->data[1];
        log["smpFunction"] = function;
        switch (function) {
        case SMP_REPORT_GENERAL: answerFrame = reportGeneral(x); break;
        case SMP_REPORT_MANUFACTURER: answerFrame = reportManufacturer(x); break;
        case SMP_DISCOVER:
            answerFrame = discover(req.index, x, request->length > 9 ? request->data[9] : 0xFF);
            break;
        case SMP_REPORT_PHY_ERROR_LOG: {
            unsigned phy = request->length > 9 ? request->data[9] : 0xFF;
            answerFrame = phy < x.phys ? smpResponse(function, SMP_RESULT_ACCEPTED, 28)
                                       : smpResponse(function, SMP_RESULT_PHY_DOES_NOT_EXIST, 8);
            if (phy < x.phys) answerFrame[9] = static_cast<uint8_t>(phy);
            break;
        }
        default: answerFrame = smpResponse(function, SMP_RESULT_UNKNOWN_FUNCTION, 4); break;
        }
        putExpanderChangeCount(answerFrame, static_cast<uint16_t>(getU64(*x.j, "changeCount", 1, x.where)));
    }
    if (!answerFrame.empty()) {
        // The expander's own failure of the function: the response frame
        // carries the fault's function result and nothing behind the
        // header (a response length of 0) but the CRC.
        const uint8_t function = request->data[1];
        FaultAnswer fault = takeExpanderFault(req.index, r.SASAddress, function);
        bool planted = false;
        if (fault.hit) {
            const std::string w = State::instance().path() + ": controllers[" + std::to_string(req.index) + "].faults";
            planted = fault.raw.contains("smpResponse");
            if (planted)
                answerFrame = fromHex(getString(fault.raw, "smpResponse", "", w), w + ".smpResponse");
            else if (fault.raw.contains("smpResult"))
                answerFrame = smpResponse(function, static_cast<uint8_t>(getU64(fault.raw, "smpResult", 0, w)),
                                          sizeof(SmpResponseHeader));
            log["fault"] = fault.describe;
        }
        // Planted bytes arrive as they are, CRC and all.
        if (!planted) {
            cutToAllocation(answerFrame, request->data[2]);
            // The expander's own answer, claiming what it does not carry.
            if (fault.hit) applySmpClaims(fault.raw, answerFrame);
            if (answerFrame.size() >= sizeof(SmpResponseHeader)) log["responseLength"] = answerFrame[3];
            answerFrame.insert(answerFrame.end(), SMP_CRC_BYTES, 0);
        }
    }
    if (out && !answerFrame.empty()) {
        size_t n = std::min<size_t>(out->length, answerFrame.size());
        std::memcpy(out->data, answerFrame.data(), n);
        frame.ResponseDataLength = static_cast<uint16_t>(n);
        // More than the response buffer holds: the controller takes what
        // fits and reports the overrun.
        if (answerFrame.size() > out->length) frame.header.IOCStatus = kIocSmpDataOverrun;
    }
    if (frame.header.IOCStatus) {
        char s[8];
        std::snprintf(s, sizeof s, "0x%04X", frame.header.IOCStatus);
        log["iocStatus"] = s;
    }
    if (reply && reply->length) {
        std::memset(reply->data, 0, reply->length);
        reply->data[0] = MPI3_REPLY_KIND_FRAME;
        if (reply->length > 4) std::memcpy(reply->data + 4, &frame, std::min<size_t>(reply->length - 4, sizeof frame));
    }
    return 0;
}

}  // namespace vt8emu
