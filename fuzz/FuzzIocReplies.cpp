// The IOC's replies to the requests no other target answers, read as the
// program reads them, with the rest of an emulated controller behind them:
// the event log's answers to the read of the consistency check's
// inconsistencies (the numbers, the count and the batches of events), the
// IO Unit Control replies (MPI function 0x08: the firmware clock and the
// device handle of a persistent id), and the component image download's
// replies (MPI function 0x06: IOC status, flags, pending count), to an
// image's segments and to the other actions of the same request.
//
// Input: a scene byte, an object byte, then the scene's answers.
//   scene 0, the inconsistencies: the object picks the virtual drives asked
//     (all, or one to three by number) and the event class; up to eight
//     event log answers, each a mode byte: 0 the firmware's own answer;
//     1 a reply frame of IOC status (2 bytes), log info (4) and PEL status
//     (2), without data; 2 data (a 2-byte length and that many bytes) and
//     such a frame; 3 data and a reply frame given whole (a length byte
//     and that many bytes).
//   scene 1, IO Unit Control: two answers (the clock read, then the handle
//     lookup of the persistent id the object names), each a mode byte (0
//     the firmware's own) then data and a whole reply frame as above.
//   scene 2, the download: a count byte of replies (up to eight), each a
//     length byte and the reply frame; then the image, the rest of the
//     input. The replies answer the image's segments in order, and every
//     later one is a success without flags.
//   scene 3, the other actions (activation online or offline with its
//     flush option, status, cancel: the object picks them): one reply frame
//     as above.
#include "cmdline/CmdObject.h"
#include "cmdline/TokenIds.h"
#include "controller/Controller.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/CtrlDataManager.h"
#include "datamgr/DriveDataManager.h"
#include "datamgr/VolumeDataManager.h"
#include "fuzz/EmulatedController.h"
#include "storagelib/abi/Mpi3Internal.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// The library's lookup of a persistent id's device handle, declared here as
// its header and the facade's name the same opcodes: a handle (written) and
// the persistent id (read), 16 bits each.
struct Vt8Target;
uint32_t getDevHandleFromPersistentID(uint32_t ctrlId, Vt8Target* target, uint32_t* status);

namespace {

Controller* controller = nullptr;
constexpr const char* kEventFile = "events.txt";

CtrlDataManager* ctrl() { return CtrlDataManager::getInstance(controller); }

uint32_t libCtrlId() { return ConfigDataManager::getInstance(controller)->getCtrlId(); }

// One answer of MPI function `function` as a fault; null for the
// firmware's own.
vt8emu::json mpiAnswer(InputReader& in, const char* function, uint8_t code)
{
    const uint8_t mode = in.byte() & 3;
    if (mode == 0)
        return nullptr;
    const std::string data = mode == 1 ? std::string() : in.hex(in.word() % 8192);
    const std::string reply = mode == 3 ? in.hex(in.byte() % 64) : replyFrameHex(in, code);
    return {{"mpiFunction", function}, {"once", true}, {"data", {data}}, {"reply", reply}};
}

// Plants the answers in order, the firmware's own ones between them let
// through (by skipping as many requests).
void plantInOrder(const std::vector<vt8emu::json>& answers)
{
    vt8emu::json faults = vt8emu::json::array();
    unsigned passing = 0;
    for (vt8emu::json answer : answers) {
        if (answer.is_null()) {
            ++passing;
            continue;
        }
        if (passing)
            answer["skip"] = passing;
        passing = 0;
        faults.push_back(answer);
    }
    plantFaults(faults);
}

void inconsistencies(InputReader& in, uint8_t object)
{
    std::vector<vt8emu::json> answers;
    for (int k = 0; k < 8 && in.more(); ++k)
        answers.push_back(mpiAnswer(in, "0x09", 0x09));
    plantInOrder(answers);
    CmdObject cmd;
    std::vector<KeyValue*> options;
    if ((object & 3) == 0) {
        options.push_back(new KeyValue(TOKEN_OBJ_VD, std::to_string(TOKEN_OBJ_ALL)));
    } else {
        for (unsigned i = 0; i < (object & 3u); ++i)
            options.push_back(new KeyValue(TOKEN_OBJ_VD, std::to_string((object >> (2 + i)) & 3)));
    }
    for (KeyValue* option : options)
        cmd.getKeyValueList()->add(option);
    std::string error;
    ctrl()->getCCInconsistentEvents(&cmd, static_cast<uint8_t>(object >> 5), 1, kEventFile, error);
    for (KeyValue* option : options)
        delete option;
}

void ioUnitControl(InputReader& in, uint8_t object)
{
    std::vector<vt8emu::json> answers;
    for (int k = 0; k < 2; ++k)
        answers.push_back(mpiAnswer(in, "0x08", 0x08));
    plantInOrder(answers);
    uint64_t stamp = 0;
    ctrl()->getIOCTimestamp(&stamp);
    uint16_t target[2] = {0, object};
    uint32_t err = 0;
    getDevHandleFromPersistentID(libCtrlId(), reinterpret_cast<Vt8Target*>(target), &err);
}

// The download's replies: those of the input, then successes, so that the
// emulated controller never takes an image.
vt8emu::json downloadReplies(InputReader& in, unsigned count)
{
    vt8emu::json faults = vt8emu::json::array();
    for (unsigned k = 0; k < count; ++k)
        faults.push_back({{"mpiFunction", "0x06"}, {"once", true}, {"data", {""}}, {"reply", in.hex(in.byte() % 64)}});
    uint8_t success[28] = {};
    success[3] = 0x06;
    faults.push_back({{"mpiFunction", "0x06"}, {"data", {""}}, {"reply", hexText(success, sizeof success)}});
    return faults;
}

void download(InputReader& in)
{
    plantFaults(downloadReplies(in, in.byte() % 9));
    // The image in a buffer of exactly its size: a read past it is caught.
    const std::vector<uint8_t> image = in.bytes(in.size - in.at);
    uint64_t status = 0;
    std::vector<uint32_t> taken;
    uint32_t failed = 0;
    bool fmcLeftOut = false;
    ctrl()->downloadComponentImage(MPI3_CI_ACTION_DOWNLOAD, image.empty() ? nullptr : image.data(),
                                   static_cast<uint32_t>(image.size()), 0, &status, &taken, &failed, &fmcLeftOut);
}

void otherActions(InputReader& in, uint8_t object)
{
    plantFaults(downloadReplies(in, 1));
    static const uint8_t actions[] = {MPI3_CI_ACTION_ONLINE_ACTIVATION, MPI3_CI_ACTION_OFFLINE_ACTIVATION,
                                      MPI3_CI_ACTION_GET_STATUS, MPI3_CI_ACTION_CANCEL_OFFLINE};
    uint64_t status = 0;
    std::vector<uint32_t> taken;
    uint32_t failed = 0;
    bool fmcLeftOut = false;
    ctrl()->downloadComponentImage(actions[object % 4], nullptr, 0, static_cast<uint8_t>(object >> 2 & 3), &status,
                                   &taken, &failed, &fmcLeftOut);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    controller = openEmulatedController("ioc");
    rememberInitialController();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 17)
        return 0;
    InputReader in{data, size};
    const uint8_t scene = in.byte() % 4;
    const uint8_t object = in.byte();
    switch (scene) {
    case 0:
        inconsistencies(in, object);
        break;
    case 1:
        ioUnitControl(in, object);
        break;
    case 2:
        download(in);
        break;
    default:
        otherActions(in, object);
        break;
    }
    CtrlDataManager::freeAll();
    DriveDataManager::freeAll();
    VolumeDataManager::freeAll();
    ConfigDataManager::freeList();
    plantFaults(vt8emu::json::array());
    restoreController();
    std::remove(kEventFile);
    return 0;
}
