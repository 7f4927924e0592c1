// Raw controller records as the firmware answers them: the controller
// information, personality, auto-configuration, PHY and lane lists,
// controller functions, energy pack, DPM, debug ports, key and platform
// security records, with whatever counts, element sizes and lengths their
// headers claim, read and shown by the controller's data manager, with the
// rest of an emulated controller behind them.
//
// Input: up to six answers, each a command selector byte, a buffer count
// byte and, per data buffer, a 2-byte length and that many bytes. Each
// answers the first request of its command (a command named again keeps its
// first answer); other requests are answered by the emulated firmware as
// usual.
#include "cmdline/CmdObject.h"
#include "controller/Controller.h"
#include "datamgr/CtrlDataManager.h"
#include "fuzz/EmulatedController.h"
#include "output/json/Json.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

Controller* controller = nullptr;

struct Command {
    const char* opcode;
    unsigned arrays;  // bit k: buffer k of the packet is an array
};

constexpr Command kCommands[] = {
    {"0x01010000", 1u << 4},          // controller information (4: receptacles)
    {"0x010A0100", 1u << 2},          // personality list
    {"0x04080100", 3u << 5},          // auto-configuration
    {"0x08010000", 1u << 2},          // SAS PHY list
    {"0x09010000", 1u << 2},          // PCIe lane list
    {"0x06020100", 0},                // controller function properties
    {"0x06040100", 1u << 2},          // controller function profiles
    {"0x07010000", 0},                // energy pack status
    {"0x07020000", 0},                // energy pack VPD
    {"0x07040100", 0},                // energy pack properties
    {"0x0B020000", 0},                // DPM properties
    {"0x010F0200", 0},                // debug ports
    {"0x01100100", 0},                // key HMAC information
    {"0x01060100", 15u << 3},         // platform security information
    {"0x01070000", 0},                // NV cache information
    {"0x010E0100", 0},                // snapdump properties
};

// One data buffer's answer of `length` bytes of the input, whatever header
// type and count it claims (an array buffer answered under another header
// type too).
std::string bufferAnswer(InputReader& in, bool)
{
    std::vector<uint8_t> a = in.bytes(in.word());
    return hexText(a.data(), a.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    controller = openEmulatedController("records");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 16384)
        return 0;
    InputReader in{data, size};
    vt8emu::json faults = vt8emu::json::array();
    // One answer per command: a second read of a list (the two-call rule)
    // is answered by the emulated firmware, never by a list that grew.
    unsigned planted = 0;
    for (int i = 0; i < 6 && in.more(); ++i) {
        const unsigned pick = in.byte() % (sizeof kCommands / sizeof kCommands[0]);
        const Command& command = kCommands[pick];
        const bool again = (planted >> pick) & 1;
        planted |= 1u << pick;
        const unsigned buffers = in.byte() % 7;
        // Buffer 0 is the frame, 1 the placeholder: data buffers from 2.
        vt8emu::json answer = vt8emu::json::array({"", ""});
        for (unsigned b = 2; b < buffers + 2; ++b)
            answer.push_back(bufferAnswer(in, (command.arrays >> b) & 1));
        if (!again)
            faults.push_back({{"dcmd", command.opcode}, {"once", true}, {"data", answer}});
    }
    plantFaults(faults);

    CtrlDataManager* m = CtrlDataManager::getInstance(controller);
    json::Object basics, summary, status, ops, hw, max, props, caps, epack, vpd, eprops, dpm, ports, kek, defaults;
    m->getBasics(basics);
    m->getCtrlSummary(summary);
    m->getShowStatus(status);
    m->getShowSupportedCtrlOps(ops);
    m->getShowHwCfg(hw);
    m->getShowMaxSupportedConfig(max);
    m->getShowProperties(props);
    m->getShowCapabilities(caps);
    m->getEnergyPackStatusInfo(epack);
    m->getEPackVPDInfo(vpd);
    m->getEPackPropInfo(eprops);
    m->getDPMProperties(dpm);
    m->getDebugPortStateDetails(ports);
    m->getKekHmacDetails(kek);
    m->getDefaultCtrlProps(defaults);
    json::Array snapdump, phys, lanes, failures;
    m->readSnapdumpProp(snapdump);
    CmdObject cmd;
    KeyValueFinder options(cmd.getKeyValueList());
    m->readSASPhyInfo(options, phys, failures);
    m->readPCIeLaneInfo(options, lanes, failures);
    json::Object security;
    m->getPlatformSecurityInfo(security, true);
    CtrlDataManager::freeAll();
    plantFaults(vt8emu::json::array());
    return 0;
}
