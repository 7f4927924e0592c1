// The configuration records of one read (arrays, their drive map, virtual
// drives with properties and parameters, spans, spares, the spare map and
// the VPD, allocation-unit maps and the foreign bitmap) walked into the
// object model, then the model's sizes and topology, with the drives of an
// emulated controller behind it. With flag bit 2 the records are the
// firmware's two answers to the configuration read instead (counts and
// element sizes as each answer claims them, the first in buffers of one
// element each), read through the two-call rule as the program reads them.
#include "controller/Controller.h"
#include "fuzz/EmulatedController.h"
#include "controller/TriModeControllerExplorer.h"
#include "datamgr/ConfigDataManager.h"
#include "emulator/EmuState.h"
#include "emulator/EmulatorPlatform.h"
#include "frontend/ProgramEntry.h"
#include "model/DiskGroup.h"
#include "model/PhysicalDevice.h"
#include "output/DebugLog.h"
#include "output/json/Json.h"
#include "storagelib/platform/Vt8Platform.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

Controller* controller = nullptr;

using Reader = InputReader;

// A library array as the firmware writes it: 8-byte header, then as many
// elements as it placed; the elements' content comes from the input.
uint8_t* array(Reader& in, uint16_t maxElement)
{
    const uint16_t available = in.word();
    const uint16_t placed = in.byte() % 33;
    uint16_t element = in.byte();
    if (element > maxElement)
        element = maxElement;
    const size_t bytes = 8 + size_t(placed) * element;
    uint8_t* b = new uint8_t[bytes]();
    b[0] = 0x3A;
    std::memcpy(b + 2, &available, 2);
    std::memcpy(b + 4, &placed, 2);
    std::memcpy(b + 6, &element, 2);
    for (size_t i = 8; i < bytes; ++i)
        b[i] = in.byte();
    return b;
}

// The same array as the library hands it over: under any header type, in
// a buffer of its own size, of which a part may have arrived. A shape byte
// gives the header type (bit 3 set: bits 0-2) and how many bytes short of
// the buffer the transfer is (bits 4-7).
void heldArray(Reader& in, uint16_t maxElement, fw::HeldAnswer& out)
{
    uint8_t* b = array(in, maxElement);
    const size_t bytes = 8 + size_t(b[4] | (b[5] << 8)) * (b[6] | (b[7] << 8));
    const uint8_t shape = in.byte();
    if (shape & 0x08)
        b[0] = static_cast<uint8_t>((b[0] & ~0x07) | (shape & 0x07));
    const size_t shortBy = shape >> 4;
    out.take(b, bytes, shortBy < bytes ? bytes - shortBy : 0);
}

// The array as the firmware answers it, in hex.
std::string arrayHex(Reader& in, uint16_t maxElement)
{
    uint8_t* b = array(in, maxElement);
    const std::string out = hexText(b, 8 + size_t(b[4] | (b[5] << 8)) * (b[6] | (b[7] << 8)));
    delete[] b;
    return out;
}

constexpr uint16_t kMaxElements[] = {64, 32, 48, 64, 96, 16, 32, 16, 48, 48, 64};

// The model's sizes and topology over what was saved.
void walkModel(ConfigDataManager* config, uint16_t target, bool foreign)
{
    ArrayList<PhysicalDevice*> drives(4);
    config->getPdListInLD(&drives, target);
    if (ArrayList<DiskGroup*>* groups = config->getDgList()) {
        for (unsigned short i = 0; i < groups->getCount() && i < 8; ++i) {
            DiskGroup* dg = groups->get(i);
            dg->getMinArraySize();
            dg->getTotalSize();
            dg->getAvailableSize();
            json::Array rows;
            dg->getDgTopology(rows, static_cast<uint8_t>(i), foreign);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    controller = openEmulatedController("config");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 16384)
        return 0;
    Reader in{data, size};
    const uint8_t flags = in.byte();
    ConfigDataManager* config = ConfigDataManager::getInstance(controller);
    if (flags & 1)
        config->updateConfig(controller, false, true, false, false, false);
    if (flags & 4) {
        // Two answers of the configuration read: buffers 2 to 12 hold the
        // arrays (0 the frame, 1 an empty placeholder).
        vt8emu::json faults = vt8emu::json::array();
        for (int answer = 0; answer < 2; ++answer) {
            vt8emu::json buffers = vt8emu::json::array({"", ""});
            for (uint16_t element : kMaxElements)
                buffers.push_back(arrayHex(in, element));
            faults.push_back({{"dcmd", "0x04010000"}, {"once", true}, {"data", buffers}});
        }
        plantFaults(faults);
        config->updateConfig(controller, true, false, false, false, true);
        plantFaults(vt8emu::json::array());
        walkModel(config, in.word(), false);
        ConfigDataManager::freeList();
        return 0;
    }
    ConfigLists lists;
    for (unsigned i = 0; i < ConfigLists::kCount; ++i)
        heldArray(in, kMaxElements[i], lists.list[i]);
    const uint32_t bitmapBytes = in.byte();
    uint8_t* bitmap = new uint8_t[bitmapBytes ? bitmapBytes : 1]();
    for (uint32_t i = 0; i < bitmapBytes; ++i)
        bitmap[i] = in.byte();
    const uint8_t foreign = (flags >> 1) & 1;
    config->saveConfig(controller, &lists, bitmap, bitmapBytes, foreign);
    // The manager keeps the bitmap of a foreign configuration it took.
    if (config->getForeignDriveBitmap() != bitmap)
        delete[] bitmap;

    walkModel(config, in.word(), foreign != 0);
    ConfigDataManager::freeList();
    return 0;
}
