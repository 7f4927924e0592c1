// The host diagnostic buffers and the terminal log as the driver and the
// firmware answer them: the driver's buffer list (its two answers, the
// number of buffers each claims), the driver's read of a buffer, the pieces
// of a terminal-log upload (data, the length and next place each reply
// claims) and the trigger page as it stands, shown for the trigger kinds a
// command line names, then the triggers of those kinds deleted and a
// trigger added over it as the program does (each a read of the page and a
// write of it back), with the rest of an emulated controller behind them.
//
// Input: a selector byte (buffer type: bit 0 trace or firmware, bit 1 TTY
// or FDL terminal log), the driver list's two answers, the driver's read
// answer, the trigger page, a trigger byte (bits 0-3 the kinds named:
// global, event, MPI, SCSI; bit 4, or none of them, all; bit 5 the delete of
// those kinds; bit 6 the add, followed by its form byte, 0 global, 1 event,
// 2 MPI, 3 SCSI, and each of that form's values as a length byte and that
// many characters), then up to four upload pieces as data and reply frame;
// each answer a 2-byte length and that many bytes. After a change the page
// is shown again, as a later command shows it; the controller's pages are
// put back after each run.
#include "cmdline/CmdObject.h"
#include "cmdline/TokenIds.h"
#include "controller/Controller.h"
#include "datamgr/CtrlDataManager.h"
#include "fuzz/EmulatedController.h"
#include "output/json/Json.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>

namespace {

Controller* controller = nullptr;

// The options of one trigger command as the command line's grammar appends
// them (the command refers to them while it runs).
struct TriggerOptions {
    std::list<KeyValue> held;
    CmdObject cmd;
    void add(unsigned short key, const std::string& value = "")
    {
        held.emplace_back(key, value);
        cmd.getKeyValueList()->add(&held.back());
    }
};

// The kinds `named` names (bits 0-3: global, event, MPI, SCSI; bit 4, or
// none of them, all), in the command line's order.
void nameKinds(TriggerOptions& options, uint8_t named)
{
    if ((named & 0x10) || !(named & 0x0F)) {
        options.add(TOKEN_ALL);
        return;
    }
    static const unsigned short kinds[] = {TOKEN_MASTER, TOKEN_EVENT, TOKEN_TYPE_MPI, TOKEN_SCSI};
    for (int k = 0; k < 4; ++k)
        if (named & (1u << k))
            options.add(kinds[k]);
}

// A value as typed: a length byte, then that many characters, each byte
// taken into the characters of hexadecimal numbers (with "0x", a stray
// letter and a sign), so that values are both read and refused.
std::string typedValue(InputReader& in)
{
    static const char characters[] = "0123456789abcdefABCDEFxXg-";
    std::string text;
    for (size_t n = in.byte() % 24; n > 0 && in.more(); --n)
        text += characters[in.byte() % (sizeof characters - 1)];
    return text;
}

// The add in one of the command line's four forms, its values typed.
void addForm(TriggerOptions& options, InputReader& in)
{
    switch (in.byte() % 4) {
    case 0:
        options.add(TOKEN_MASTER, typedValue(in));
        break;
    case 1:
        options.add(TOKEN_EVENT);
        options.add(TOKEN_EVENTVALUE, typedValue(in));
        break;
    case 2:
        options.add(TOKEN_TYPE_MPI);
        options.add(TOKEN_IOCLOGINFO, typedValue(in));
        options.add(TOKEN_IOCSTATUS, typedValue(in));
        break;
    default:
        options.add(TOKEN_SCSI);
        options.add(TOKEN_SENSEKEY, typedValue(in));
        options.add(TOKEN_ASC, typedValue(in));
        options.add(TOKEN_ASCQ, typedValue(in));
        break;
    }
    options.add(TOKEN_SET);
    options.add(TOKEN_TRIGGER);
}

// Sets the controller's configuration pages given whole (null: the
// fixture's own, none).
void plantPages(const vt8emu::json& pages)
{
    vt8emu::State::instance().update(
        [&](vt8emu::json& root) { return replaceMember(root["controllers"][0], "configPages", pages); });
}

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
    const uint8_t trigger = in.byte();
    TriggerOptions shown, deleted, added;
    nameKinds(shown, trigger);
    shown.add(TOKEN_GET);
    shown.add(TOKEN_TRIGGER);
    nameKinds(deleted, trigger);
    deleted.add(TOKEN_DELETE);
    deleted.add(TOKEN_TRIGGER);
    if (trigger & 0x40)
        addForm(added, in);
    for (int i = 0; i < 4 && in.more(); ++i) {
        const std::string piece = in.hex(in.word());
        faults.push_back({{"mpiFunction", "0x83"}, {"once", true}, {"data", {piece}}, {"reply", in.hex(in.word())}});
    }
    plantFaults(faults);
    plantPages(vt8emu::json::array({{{"type", 3}, {"number", 2}, {"raw", true}, {"hex", triggerPage}}}));

    CtrlDataManager* m = CtrlDataManager::getInstance(controller);
    json::Object query;
    std::string message;
    m->getDiagBufferQuery(query, message);
    uint32_t sizeKiB = 0;
    m->getDiagBufferSizeKiB(hostType, sizeKiB);
    m->isDiagBufferAllocated(hostType, nullptr);
    m->getDiagBufferRead(hostType, in.word(), in.byte() * 4u, "diag.bin", message);
    m->issueDiagBufferUpload(logType, "termlog.txt", message);
    KeyValueFinder show(shown.cmd.getKeyValueList());
    m->getDiagTriggerElementInfo(show, message);
    if (trigger & 0x20) {
        KeyValueFinder options(deleted.cmd.getKeyValueList());
        m->deleteDiagTriggerElements(options, message);
    }
    if (trigger & 0x40) {
        KeyValueFinder options(added.cmd.getKeyValueList());
        m->addDiagTriggerElement(options, message);
    }
    if (trigger & 0x60)
        m->getDiagTriggerElementInfo(show, message);
    CtrlDataManager::freeAll();
    plantFaults(vt8emu::json::array());
    plantPages(nullptr);
    ::unlink("diag.bin");
    ::unlink("termlog.txt");
    return 0;
}
