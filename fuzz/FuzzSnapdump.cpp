// The firmware's snapdump answers: the list of stored snapdumps (its two
// answers, the count and element size each claims) and the pieces of a
// snapdump's data (the length each piece claims), read into the list rows
// and copied into files as the program does, with the rest of an emulated
// controller behind them.
//
// Input: the list's first and second answer, then up to four pieces, each
// a 2-byte length and that many bytes. The list is read twice (shown, then
// copied): the same two answers serve both reads.
#include "controller/Controller.h"
#include "datamgr/CtrlDataManager.h"
#include "fuzz/EmulatedController.h"
#include "output/json/Json.h"

#include <dirent.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

Controller* controller = nullptr;

// Removes the snapdump files a run wrote into the working folder.
void removeSnapdumpFiles()
{
    DIR* d = ::opendir(".");
    if (!d)
        return;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d))
        if (std::strncmp(e->d_name, "snapdump_", 9) == 0)
            names.emplace_back(e->d_name);
    ::closedir(d);
    for (const std::string& n : names)
        ::unlink(n.c_str());
}

// A list answer of `length` bytes of the input. Its count is held to 64
// snapdumps (each is copied by pieces afterwards), the second answer's as
// the first's: a list that grows between the two reads is fed too.
std::vector<uint8_t> listAnswer(InputReader& in, const std::vector<uint8_t>*)
{
    std::vector<uint8_t> a = in.bytes(in.word());
    if (a.size() < 8)
        a.resize(8, 0);
    a[2] = static_cast<uint8_t>((a[2] | (a[3] << 8)) % 65);
    a[3] = 0;
    return a;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    controller = openEmulatedController("snapdump");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 16384)
        return 0;
    InputReader in{data, size};
    const std::vector<uint8_t> first = listAnswer(in, nullptr);
    const std::vector<uint8_t> second = listAnswer(in, &first);
    vt8emu::json faults = vt8emu::json::array();
    for (int read = 0; read < 2; ++read)
        for (const std::vector<uint8_t>* answer : {&first, &second})
            faults.push_back({{"dcmd", "0x010E0300"},
                              {"once", true},
                              {"data", {"", "", hexText(answer->data(), answer->size())}}});
    for (int i = 0; i < 4 && in.more(); ++i)
        faults.push_back({{"dcmd", "0x010E0400"}, {"once", true}, {"data", {"", "", "", in.hex(in.word())}}});
    plantFaults(faults);

    CtrlDataManager* m = CtrlDataManager::getInstance(controller);
    json::Array rows, copies;
    int count = 0;
    m->getSnapdumpInfo(rows, count);
    m->getAllSnapdumps(copies, nullptr);
    CtrlDataManager::freeAll();
    plantFaults(vt8emu::json::array());
    removeSnapdumpFiles();
    return 0;
}
