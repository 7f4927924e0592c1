// The controller-function list (firmware command 0x06010000) as the
// emulated firmware serves it, read through the real library and facade.
#include "controller/ControllerId.h"
#include "controller/TriModeControllerExplorer.h"
#include "facade/VantorumFacade.h"
#include "storagelib/abi/Kv8CtrlFunc.h"
#include "storagelib/platform/Vt8Platform.h"
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Each test edits a JSON controller state, hands it to readFunctionList and checks the
// FunctionList it gets back. The read runs in a forked child, which passes the status and both
// arrays through result.bin, while its stderr and the emulator's request log come back as files in
// the same temporary directory. The exit status has to be checked first, since the other results
// are filled in only after a clean exit, apart from the stderr text and the requests.
struct FunctionList {
    int exitStatus = -1;
    std::string stderrText;
    // Stays at this value when the child failed or left no result, so an unread status cannot pass
    // for 0.
    uint32_t status = 0xFFFFFFFF;
    std::vector<uint8_t> list, mask;   // as the facade returned them
    std::vector<nlohmann::json> requests;

    // The reference points into the vector's own bytes, so it is good only while that vector lives
    // and is not resized.
    const VT8_API_HEADER_ARRAY& header(const std::vector<uint8_t>& a) const
    {
        return *reinterpret_cast<const VT8_API_HEADER_ARRAY*>(a.data());
    }
    // Entries follow the 8-byte header without gaps: at 96 bytes each, entry 2 starts at 8 + 2 *
    // 96 = 200. The index is not checked, so tests assert the array's size before they call this.
    const KV8_CTRL_FUNC_INFO& entry(const std::vector<uint8_t>& a, size_t i) const
    {
        return *reinterpret_cast<const KV8_CTRL_FUNC_INFO*>(a.data() + 8 + i * sizeof(KV8_CTRL_FUNC_INFO));
    }
};

// Discovers the system and reads the first controller's function list in a
// child process (the emulator binds to one state file per process).
FunctionList readFunctionList(const nlohmann::json& state)
{
    vttest::TempDir dir;
    dir.write("state.json", state.dump(1));
    const std::string statePath = dir.file("state.json");
    const std::string log = dir.file("requests.log");

    // The child leaves through _exit on each of its paths, so it never returns into the test
    // runner, and neither the destructor of dir nor the exit handlers copied from the parent run
    // in it.
    pid_t pid = fork();
    if (pid == 0) {
        // Exit codes tell the stages apart: 2 for this setup, 3 when no controller was found, 4
        // when linkLibrary does not return 0.
        if (chdir(dir.path().c_str()) != 0 || !std::freopen(dir.file("stderr.txt").c_str(), "w", stderr))
            _exit(2);
        // Set after the fork, so the parent's environment stays as it was for the next test.
        setenv("VT8_EMULATOR", statePath.c_str(), 1);
        setenv("VT8_EMULATOR_LOG", log.c_str(), 1);
        // The fork copies whatever state earlier tests left in the parent's singletons, so
        // platform, library override and explorer are reset before explore() runs.
        vt8SetPlatform(nullptr);
        TriModeControllerExplorer::setLibraryEntryOverride(nullptr);
        TriModeControllerExplorer::getInstance()->resetForTests();
        ArrayList<ControllerId*>* ids = TriModeControllerExplorer::getInstance()->explore();
        if (!ids || ids->getCount() == 0)
            _exit(3);
        uint32_t ctrlId = static_cast<TriModeCtrlId*>(ids->get(0))->getCtrlId();
        fw::HeldAnswer list, mask;
        uint32_t status = VantorumFacade::getInstance()->getControllerFunctionInfo(ctrlId, &list, &mask);
        // Layout of result.bin: the 4-byte status, then for the list and for the mask a 4-byte
        // length followed by that many bytes. The reading side below takes them in the same order.
        std::ofstream out(dir.file("result.bin"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(&status), sizeof status);
        for (const fw::HeldAnswer* answer : {&list, &mask}) {
            const uint8_t* a = answer->bytes();
            const uint32_t bytes = static_cast<uint32_t>(answer->arrived());
            out.write(reinterpret_cast<const char*>(&bytes), sizeof bytes);
            // An empty answer is written as its zero length alone.
            if (bytes)
                out.write(reinterpret_cast<const char*>(a), bytes);
        }
        // Closed by hand because _exit runs no destructors, and buffered bytes would be lost.
        out.close();
        _exit(TriModeControllerExplorer::getInstance()->linkLibrary() == 0 ? 0 : 4);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);

    FunctionList result;
    // A child killed by a signal is told as 128 plus its number, as shells do: signal 11 gives
    // 139.
    result.exitStatus = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    // Both texts are read before the exit status is looked at, because the tests of failing runs
    // need them.
    if (dir.exists("stderr.txt"))
        result.stderrText = dir.read("stderr.txt");
    if (dir.exists("requests.log"))
        result.requests = e2e::requestLog(log);
    if (result.exitStatus != 0 || !dir.exists("result.bin"))
        return result;
    std::string bytes = dir.read("result.bin");
    size_t at = 0;
    auto take = [&](void* to, size_t n) {
        // A short file copies nothing and leaves the target as it was.
        if (at + n > bytes.size())
            return false;
        std::memcpy(to, bytes.data() + at, n);
        at += n;
        return true;
    };
    take(&result.status, sizeof result.status);
    for (std::vector<uint8_t>* a : {&result.list, &result.mask}) {
        uint32_t n = 0;
        // A zero length leaves the vector empty, and the next length follows at once.
        if (take(&n, sizeof n) && n) {
            a->resize(n);
            take(a->data(), n);
        }
    }
    return result;
}

// Stops at the field's width, so a name or serial that fills its field without a terminator is not
// read past its end.
std::string text(const char* field, size_t width)
{
    return std::string(field, strnlen(field, width));
}

TEST(FunctionList, AControllerWithoutTheSectionListsItselfAsItsOnlyFunction)
{
    FunctionList f = readFunctionList(e2e::fixture("raid.json"));
    ASSERT_EQ(f.exitStatus, 0) << f.stderrText;
    ASSERT_EQ(f.status, 0u);
    // Room for the header and one entry, 8 + 96 = 104 bytes, is all that the checks below read.
    ASSERT_GE(f.list.size(), 8 + sizeof(KV8_CTRL_FUNC_INFO));
    ASSERT_GE(f.mask.size(), 8 + sizeof(KV8_CTRL_FUNC_INFO));
    EXPECT_EQ(f.list[0], VT8_HEADER_FILLED_ARRAY);
    EXPECT_EQ(f.header(f.list).availableNumberOfElements, 1);
    EXPECT_EQ(f.header(f.list).sizeOfEachElementInBytes, 96);

    const KV8_CTRL_FUNC_INFO& e = f.entry(f.list, 0);
    EXPECT_EQ(e.functionId, 0);
    EXPECT_EQ(e.pciSegment, 0);
    EXPECT_EQ(e.pciBus, 0x3B);
    EXPECT_EQ(e.pciDeviceFunction, 0);
    EXPECT_EQ(e.functionType, KV8_CTRL_FUNC_TYPE_MPI);
    EXPECT_EQ(e.flags, KV8_CTRL_FUNC_CURRENT | KV8_CTRL_FUNC_SUPERVISOR | KV8_CTRL_FUNC_ENABLED |
                           KV8_CTRL_FUNC_IO_CAPABLE);
    EXPECT_EQ(text(e.name, sizeof e.name), "Vantorum 9680-8i");
    EXPECT_EQ(text(e.serialNumber, sizeof e.serialNumber), "SK04512345");

    const KV8_CTRL_FUNC_INFO& m = f.entry(f.mask, 0);
    EXPECT_EQ(f.header(f.mask).availableNumberOfElements, 1);
    EXPECT_NE(m.functionId, 0);
    EXPECT_EQ(m.flags, 0x1F);
    // Compared over the full 32 bytes, as the mask marks every byte of the field and not just
    // those the serial uses.
    EXPECT_EQ(std::string(m.serialNumber, sizeof m.serialNumber), std::string(32, '\x01'));
}

TEST(FunctionList, ALongListComesBackWholeThroughTheSecondIssue)
{
    // Twelve functions of 96 bytes need 1160 bytes: the first 1024-byte
    // issue reports the count, the facade issues again with room for all.
    nlohmann::json state = e2e::fixture("raid.json");
    nlohmann::json functions = nlohmann::json::array();
    // No entry names a bus, and the PCI function number wraps after 7, so entries 8 to 11 repeat 0
    // to 3.
    for (int i = 0; i < 12; ++i)
        functions.push_back({{"id", 10 + i}, {"seqNum", 100 + i}, {"pci", {{"device", 1}, {"function", i % 8}}},
                             {"current", false}, {"name", "function " + std::to_string(i)},
                             {"serial", "SK0000" + std::to_string(i)}});
    functions[0]["current"] = true;
    functions[1]["type"] = "nvme";
    functions[1]["enabled"] = false;
    functions[1]["auAssign"] = true;
    functions[2]["valid"] = false;
    functions[3]["name"] = std::string(40, 'n');     // cut to the 32 bytes of its field
    functions[4]["serial"] = std::string(32, 's');   // fills the field, no terminator
    functions[5]["maxQueues"] = 64;
    functions[5]["maxMsix"] = 65;
    state["controllers"][0]["functions"] = functions;

    FunctionList f = readFunctionList(state);
    ASSERT_EQ(f.exitStatus, 0) << f.stderrText;
    ASSERT_EQ(f.status, 0u);
    ASSERT_EQ(f.list.size(), 8 + 12 * sizeof(KV8_CTRL_FUNC_INFO));
    ASSERT_EQ(f.mask.size(), 8 + 12 * sizeof(KV8_CTRL_FUNC_INFO));
    EXPECT_EQ(f.header(f.list).availableNumberOfElements, 12);
    EXPECT_EQ(f.header(f.list).numberOfArrayElements, 12);

    for (size_t i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        const KV8_CTRL_FUNC_INFO& e = f.entry(f.list, i);
        EXPECT_EQ(e.functionId, 10 + i);
        EXPECT_EQ(e.seqNum, 100 + i);
        EXPECT_EQ(e.pciBus, 0x3B);   // the controller's, where the entry does not say
        // The device sits in the low five bits and the function in the three above: entry 9 gives
        // 1 | (1 << 5) = 0x21.
        EXPECT_EQ(e.pciDeviceFunction, 1 | ((i % 8) << 5));
    }
    // The state never sets supervisor: entry 0, the current one, is expected to have the flag and
    // entry 1 is not.
    EXPECT_EQ(f.entry(f.list, 0).flags,
              KV8_CTRL_FUNC_CURRENT | KV8_CTRL_FUNC_SUPERVISOR | KV8_CTRL_FUNC_ENABLED | KV8_CTRL_FUNC_IO_CAPABLE);
    EXPECT_EQ(f.entry(f.list, 1).flags, KV8_CTRL_FUNC_IO_CAPABLE | KV8_CTRL_FUNC_AU_ASSIGN);
    EXPECT_EQ(f.entry(f.list, 1).functionType, KV8_CTRL_FUNC_TYPE_NVME);
    EXPECT_EQ(f.entry(f.list, 0).functionType, KV8_CTRL_FUNC_TYPE_MPI);
    // Entry 1 is disabled but still valid, so its mask is set. Entry 2 keeps its place and id in
    // the list, and only its mask is zero.
    EXPECT_EQ(f.entry(f.mask, 1).functionId, 1);
    EXPECT_EQ(f.entry(f.mask, 2).functionId, 0);   // not valid
    EXPECT_EQ(std::string(f.entry(f.list, 3).name, 32), std::string(32, 'n'));   // fills its field
    EXPECT_EQ(std::string(f.entry(f.list, 4).serialNumber, 32), std::string(32, 's'));
    EXPECT_EQ(text(f.entry(f.list, 5).serialNumber, 32), "SK00005");
    EXPECT_EQ(f.entry(f.list, 5).maxQueues, 64);
    EXPECT_EQ(f.entry(f.list, 5).maxMsixVectors, 65);

    // Two issues: 1024-byte arrays, then 1160-byte arrays.
    std::vector<std::vector<uint32_t>> lengths;
    // The log holds the discovery's requests too, so lines of another kind or opcode, or without
    // these fields, are passed over.
    for (const nlohmann::json& r : f.requests) {
        if (r.value("kind", "") != "dcmd" || r.value("opcode", "") != "0x06010000")
            continue;
        // One inner vector for each issue, in the order sent, so the comparison below checks the
        // number of issues as well as the sizes.
        std::vector<uint32_t> in;
        for (const nlohmann::json& b : r["buffers"])
            if (b["type"] == 3)
                in.push_back(b["length"].get<uint32_t>());
        lengths.push_back(in);
    }
    const std::vector<std::vector<uint32_t>> expected = {{1024, 1024}, {1160, 1160}};
    EXPECT_EQ(lengths, expected);
}

TEST(FunctionList, WrongTypesInTheSectionEndTheEmulatorWithOneLine)
{
    const struct {
        nlohmann::json functions;
        // Matched as a part of the line, so it may leave out the end of the message, as the "type"
        // case does.
        const char* what;
    } cases[] = {
        {"none", "controllers[0].functions must be an array"},
        {nlohmann::json::array({1}), "controllers[0].functions[0] must be an object"},
        {nlohmann::json::array({{{"id", 256}}}), "controllers[0].functions[0].id must be below 256"},
        {nlohmann::json::array({{{"current", "yes"}}}), "controllers[0].functions[0].current: expected true or false"},
        {nlohmann::json::array({{{"type", "scsi"}}}), "controllers[0].functions[0].type"},
        {nlohmann::json::array({{{"pci", {{"device", 32}}}}}), "controllers[0].functions[0].pci: PCI location out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        nlohmann::json state = e2e::fixture("raid.json");
        state["controllers"][0]["functions"] = c.functions;
        FunctionList f = readFunctionList(state);
        // 1 is none of the child's own codes (2, 3 and 4), so the run ended inside the library
        // calls and not at one of the checks in readFunctionList.
        EXPECT_EQ(f.exitStatus, 1);
        // rfind from position 0 can match only at the very start, which makes this a prefix check.
        EXPECT_EQ(f.stderrText.rfind("vt8 emulator: ", 0), 0u) << f.stderrText;
        EXPECT_NE(f.stderrText.find(c.what), std::string::npos) << f.stderrText;
        EXPECT_EQ(std::count(f.stderrText.begin(), f.stderrText.end(), '\n'), 1) << f.stderrText;
    }
}

}  // namespace
