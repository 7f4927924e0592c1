// The configuration records of one read (arrays, their drive map, virtual
// drives with properties and parameters, spans, spares, the spare map and
// the VPD, allocation-unit maps and the foreign bitmap) walked into the
// object model, then the model's sizes and topology, with the drives of an
// emulated controller behind it.
#include "controller/Controller.h"
#include "fuzz/EmulatedController.h"
#include "controller/TriModeControllerExplorer.h"
#include "datamgr/ConfigDataManager.h"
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

// Reads bytes of the input in order; past its end, zeros.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint16_t word() { return static_cast<uint16_t>(byte() | (byte() << 8)); }
};

// A library array as the library hands it over: 8-byte header, then as many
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
    uint8_t* arrays = array(in, 64);
    uint8_t* arrayPdMap = array(in, 32);
    uint8_t* lds = array(in, 48);
    uint8_t* ldProps = array(in, 64);
    uint8_t* ldParams = array(in, 96);
    uint8_t* spans = array(in, 16);
    uint8_t* spares = array(in, 32);
    uint8_t* spareMap = array(in, 16);
    uint8_t* ldVpd = array(in, 64);
    uint8_t* pdAuMap = array(in, 48);
    uint8_t* spareAuMap = array(in, 48);
    const uint32_t bitmapBytes = in.byte();
    uint8_t* bitmap = new uint8_t[bitmapBytes ? bitmapBytes : 1]();
    for (uint32_t i = 0; i < bitmapBytes; ++i)
        bitmap[i] = in.byte();
    const uint8_t foreign = (flags >> 1) & 1;
    config->saveConfig(controller, arrays, arrayPdMap, lds, ldProps, ldParams, spans, spares, spareMap, ldVpd,
                       pdAuMap, spareAuMap, bitmap, bitmapBytes, foreign);
    if (!foreign)
        delete[] bitmap;

    ArrayList<PhysicalDevice*> drives(4);
    config->getPdListInLD(&drives, in.word());
    if (ArrayList<DiskGroup*>* groups = config->getDgList()) {
        for (unsigned short i = 0; i < groups->getCount() && i < 8; ++i) {
            DiskGroup* dg = groups->get(i);
            dg->getMinArraySize();
            dg->getTotalSize();
            dg->getAvailableSize();
            json::Array rows;
            dg->getDgTopology(rows, static_cast<uint8_t>(i), foreign != 0);
        }
    }
    ConfigDataManager::freeList();
    return 0;
}
