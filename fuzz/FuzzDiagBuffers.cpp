// The host diagnostic buffers and the terminal log as the driver and the
// firmware answer them: the driver's buffer list (its two answers, the
// number of buffers each claims), the driver's read of a buffer, the pieces
// of a terminal-log upload (data, the length and next place each reply
// claims) and the trigger page as it stands, shown, saved and walked as the
// program does, with the rest of an emulated controller behind them.
//
// Input: a selector byte (buffer type: bit 0 trace or firmware, bit 1 TTY
// or FDL terminal log), the driver list's two answers, the driver's read
// answer, the trigger page, then up to four upload pieces as data and
// reply frame; each a 2-byte length and that many bytes.
#include "cmdline/CmdObject.h"
#include "controller/Controller.h"
#include "datamgr/CtrlDataManager.h"
#include "fuzz/EmulatedController.h"
#include "output/json/Json.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

Controller* controller = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    controller = openEmulatedController("diag");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 16384)
        return 0;
    InputReader in{data, size};
    const uint8_t selector = in.byte();
    const uint8_t hostType = (selector & 1) ? 2 : 1;
    const uint8_t logType = (selector & 2) ? 0x20 : 0x30;
    // The list's two answers as they come: a list that grows between the
    // two reads is fed too.
    const std::string firstList = in.hex(in.word());
    const std::string secondList = in.hex(in.word());
    vt8emu::json faults = vt8emu::json::array();
    for (const std::string& answer : {firstList, secondList})
        faults.push_back({{"driverCommand", 9}, {"once", true}, {"data", {answer}}});
    faults.push_back({{"driverCommand", 11}, {"once", true}, {"data", {in.hex(in.word())}}});
    const std::string triggerPage = in.hex(in.word());
    for (int i = 0; i < 4 && in.more(); ++i) {
        const std::string piece = in.hex(in.word());
        faults.push_back({{"mpiFunction", "0x83"}, {"once", true}, {"data", {piece}}, {"reply", in.hex(in.word())}});
    }
    plantFaults(faults);
    vt8emu::State::instance().controller(0)["configPages"] =
        vt8emu::json::array({{{"type", 3}, {"number", 2}, {"raw", true}, {"hex", triggerPage}}});

    CtrlDataManager* m = CtrlDataManager::getInstance(controller);
    json::Object query;
    std::string message;
    m->getDiagBufferQuery(query, message);
    uint32_t sizeKiB = 0;
    m->getDiagBufferSizeKiB(hostType, sizeKiB);
    m->isDiagBufferAllocated(hostType, nullptr);
    m->getDiagBufferRead(hostType, in.word(), in.byte() * 4u, "diag.bin", message);
    m->issueDiagBufferUpload(logType, "termlog.txt", message);
    CmdObject cmd;
    KeyValueFinder options(cmd.getKeyValueList());
    m->getDiagTriggerElementInfo(options, message);
    CtrlDataManager::freeAll();
    plantFaults(vt8emu::json::array());
    ::unlink("diag.bin");
    ::unlink("termlog.txt");
    return 0;
}
