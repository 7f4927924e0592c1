// Small drive and virtual-drive data objects with settable answers, and a
// configuration built from them, for the object-model tests.
#pragma once

#include <string>
#include <vector>

#include "model/Array.h"
#include "model/DiskGroup.h"
#include "model/ModelLinks.h"
#include "model/PhysicalDevice.h"
#include "model/Spare.h"
#include "model/VirtualDisk.h"
#include "tests/model/StubData.h"

namespace modeltest {

struct FakePd : StubPdData {
    FakePd(uint16_t pid, uint16_t encl = 252, uint16_t slot = 0)
        : StubPdData(nullptr, new PdIdKfi(encl, slot, pid, encl)), pid(pid) {}

    uint16_t pid;
    bool missing = false;
    bool foreign = false;
    int foreignStatus = 0;
    uint16_t blockSize = 512;
    int blockSizeStatus = 0;
    uint64_t coerced = 1000;
    int progressStatus = 0;
    uint8_t pdOp = 0;              // 0: nothing running
    std::string state = "Conf";

    int isMissing(bool* m) override { *m = missing; return 0; }
    int isForeign(bool* f) override { if (foreignStatus) return foreignStatus; *f = foreign; return 0; }
    int getBlockSize(uint16_t* b) override { if (blockSizeStatus) return blockSizeStatus; *b = blockSize; return 0; }
    int getCoercedSize(uint64_t* c) override { *c = coerced; return 0; }
    int getDeviceId(uint16_t* id) override { *id = pid; return 0; }
    int getProgress(uint8_t** record) override;
    int PdInfo(json::Object& row) override;
};

struct FakeVd : StubVdData {
    explicit FakeVd(uint16_t target) : StubVdData(nullptr, new VdIdKfi(0, target, 1)) {}
    ~FakeVd() override { delete spans; }

    uint8_t primary = 5, secondary = 0, spanDepth = 1, drivesPerSpan = 4, state = 3;
    uint64_t start = 0, size = 0;
    bool secured = false;
    uint8_t cachePolicy = 0;
    bool cachePopulated = true;
    bool running = false;          // a background operation on the virtual drive
    ArrayList<Span*>* spans = nullptr;

    int getPrimaryRaidLevel(uint8_t* v) override { *v = primary; return 0; }
    int getSecondaryRaidLevel(uint8_t* v) override { *v = secondary; return 0; }
    int getSpanDepth(uint8_t* v) override { *v = spanDepth; return 0; }
    int getNumDrivesPerSpan(uint8_t* v) override { *v = drivesPerSpan; return 0; }
    int getState(uint8_t* v) override { *v = state; return 0; }
    int getStartBlock(uint64_t* v) override { *v = start; return 0; }
    int getSize(uint64_t* v) override { *v = size; return 0; }
    int isSecured(bool* v) override { *v = secured; return 0; }
    int getVdInfo(json::Object& row) override { row["TYPE"] = json::String("RAID" + std::to_string(primary)); return 0; }
    int getDiskCachePolicy(uint8_t* v, bool* p, bool*) override { *v = cachePolicy; *p = cachePopulated; return 0; }
    int getProgress(uint8_t** p) override;
    int addSpan(Span* span) override;
    int getSpanList(ArrayList<Span*>** list) override { if (!spans) return -1; *list = spans; return 0; }
};

// Controller facts for the model without a controller data manager.
struct FakeCtrlLink : CtrlDataLink {
    uint8_t units = 1;
    bool srl03 = false;
    bool available(Controller*) override { return true; }
    uint32_t getSupportedSizeBaseUnits(Controller*, uint8_t& u) override { u = units; return 0; }
    uint32_t isSRL03Supported(Controller*, bool* s) override { *s = srl03; return 0; }
};

struct FakeConfigLink : ConfigDataLink {
    bool available(Controller*) override { return true; }
};

// Installs the fake links for the life of the object.
class LinkScope {
public:
    LinkScope() { setCtrlDataLink(&ctrl); setConfigDataLink(&config); }
    ~LinkScope() { setCtrlDataLink(nullptr); setConfigDataLink(nullptr); }
    FakeCtrlLink ctrl;
    FakeConfigLink config;
};

// A configuration of elements that deletes them all at the end.
class Config {
public:
    ~Config();
    PhysicalDevice* pd(uint16_t pid, uint16_t slot = 0);
    FakePd& pdData(PhysicalDevice* pd) { return *static_cast<FakePd*>(pd->getPdData()); }
    VirtualDisk* vd(uint16_t target);
    FakeVd& vdData(VirtualDisk* vd) { return *static_cast<FakeVd*>(vd->getVdData()); }
    // An array of the given reference, size per drive and block size, with
    // its drives and virtual drives (each gets a span on it).
    ArrayHmg* array(uint16_t ref, uint64_t size, const std::vector<PhysicalDevice*>& drives,
                    const std::vector<VirtualDisk*>& vds, uint16_t blockSize = 512);
    DiskGroup* group(uint8_t number, const std::vector<Array*>& arrays);
    Spare* spare(PhysicalDevice* pd, const std::vector<Array*>& dedicated, bool affinity);

private:
    std::vector<RaidElement*> elements_;
    std::vector<Spare*> spares_;
    std::vector<uint8_t*> records_;
};

}  // namespace modeltest
