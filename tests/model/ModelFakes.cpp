/*
 * Builds small storage configurations in memory for the model tests, with fakes that answer from
 * plain fields a test can change at any time. Config creates the elements without a controller,
 * links them in both directions and keeps them in lists, so that its destructor can free them in a
 * workable order. Drives and virtual drives have to exist before the array that joins them, and
 * arrays before the group or the dedicated spare that refers to them.
 */
#include "tests/model/ModelFakes.h"

#include <cstring>

namespace modeltest {

int FakePd::getProgress(fw::Answer* record)
{
    // A status set by the test is returned before the record is touched.
    if (progressStatus)
        return progressStatus;
    // The buffer is a member, so the bytes outlive this call; assign() also clears what an earlier
    // call left behind.
    progress.assign(8 + 48, 0);
    progress[0] = 2;   // an array of one 48-byte element
    progress[2] = progress[4] = 1;
    progress[6] = 48;
    // Byte 24 of the element, counted after the 8 header bytes.
    progress[8 + 24] = pdOp;
    *record = fw::Answer(progress.data(), progress.size());
    return 0;
}

int FakePd::PdInfo(json::Object& row)
{
    row["EID:Slt"] = json::String("252:" + std::to_string(static_cast<FirmwareDriveId*>(getId())->getSlotNumber()));
    row["PID"] = json::Number(pid);
    row["State"] = json::String(state);
    row["Status"] = json::String("Online");
    row["Size"] = json::String("1.000 TB");
    return 0;
}

int FakeVd::getProgress(uint8_t** p)
{
    // One zeroed buffer shared by all fakes; the caller must not free it. With nothing running the
    // answer is a null pointer and still status 0.
    static uint8_t element[48];
    *p = running ? element : nullptr;
    return 0;
}

int FakeVd::addSpan(Span* span)
{
    // Created with the first span, so a virtual drive without spans keeps no list.
    if (!spans)
        spans = new ArrayList<Span*>(4);
    spans->add(span);
    return 0;
}

Config::~Config()
{
    // Arrays first (they unlink from spares), then the rest, then spares.
    std::vector<RaidElement*> rest;
    for (RaidElement* e : elements_) {
        if (dynamic_cast<Array*>(e))
            delete e;
        else
            rest.push_back(e);
    }
    for (RaidElement* e : rest)
        delete e;
    for (Spare* s : spares_)
        delete s;
    // Records go last, after the array and spare data that were given pointers to them.
    for (uint8_t* r : records_)
        delete[] r;
}

PhysicalDevice* Config::pd(uint16_t pid, uint16_t slot)
{
    auto* element = new PhysicalDevice(new FakePd(pid, 252, slot), nullptr);
    elements_.push_back(element);
    return element;
}

VirtualDisk* Config::vd(uint16_t target)
{
    auto* element = new VirtualDisk(new FakeVd(target), nullptr);
    elements_.push_back(element);
    return element;
}

HomogeneousArray* Config::array(uint16_t ref, uint64_t size, const std::vector<PhysicalDevice*>& drives,
                        const std::vector<VirtualDisk*>& vds, uint16_t blockSize)
{
    uint8_t* record = new uint8_t[32]();
    // Copied bytewise because the record is a raw byte buffer: reference at 8, block size at 14,
    // size at 16.
    std::memcpy(record + 8, &ref, 2);
    std::memcpy(record + 14, &blockSize, 2);
    std::memcpy(record + 16, &size, 8);
    records_.push_back(record);
    auto* data = new FirmwareArrayData(nullptr, new FirmwareArrayId(ref));
    data->setArrayInfo(record);
    auto* array = new HomogeneousArray(data, nullptr);
    elements_.push_back(array);
    for (PhysicalDevice* pd : drives) {
        pdData(pd).blockSize = blockSize;
        array->addPd(pd);
        pd->setArray(array);
    }
    for (VirtualDisk* vd : vds) {
        array->addVd(vd);
        // One span per pairing, so a virtual drive passed to two arrays ends up with two spans.
        auto* span = new Span(new FirmwareSpanData(nullptr, nullptr), nullptr);
        span->setArray(array);
        vd->addSpan(span);
        elements_.push_back(span);
    }
    return array;
}

DiskGroup* Config::group(uint8_t number, const std::vector<Array*>& arrays)
{
    auto* dg = new DiskGroup(new DgData(nullptr, new DiskGroupId(number)), nullptr);
    elements_.push_back(dg);
    for (Array* a : arrays) {
        dg->addArray(a);
        a->setDiskGroup(dg);
    }
    return dg;
}

Spare* Config::spare(PhysicalDevice* pd, const std::vector<Array*>& dedicated, bool affinity)
{
    uint8_t* record = new uint8_t[16]();
    // Bit 0 marks a dedicated spare, bit 1 enclosure affinity: both together give 3, a global
    // spare without affinity 0.
    record[12] = static_cast<uint8_t>((dedicated.empty() ? 0 : 1) | (affinity ? 2 : 0));
    records_.push_back(record);
    auto* data = new FirmwareSpareData(nullptr, nullptr);
    data->setSpareInfo(record);
    auto* spare = new Spare(data, nullptr);
    // Kept apart from the other elements because spares must outlive the arrays that unlink from
    // them.
    spares_.push_back(spare);
    spare->setPd(pd);
    pd->setSpare(spare);
    for (Array* a : dedicated) {
        spare->addDedicatedArray(a);
        a->addSpare(spare);
    }
    return spare;
}

}  // namespace modeltest
