// Small drive and virtual-drive data objects with settable answers, and a
// configuration built from them, for the object-model tests.
#pragma once

#include <ctime>
#include <map>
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

// Answers come from public fields, so a test changes a field at any time and the next query
// returns the new value. A nonzero missingStatus, foreignStatus or blockSizeStatus stands in for a
// failed read. Operations not overridden here keep the failing answer of StubPdData.
struct FakePd : StubPdData {
    // The controller is null, so a fake drive has no controller to ask. The default enclosure 252
    // with slot 1 gives the "252:1" cell that the topology tests expect.
    FakePd(uint16_t pid, uint16_t encl = 252, uint16_t slot = 0)
        : StubPdData(nullptr, new FirmwareDriveId(encl, slot, pid, encl)), pid(pid) {}

    uint16_t pid;
    bool missing = false;
    int missingStatus = 0;         // the information read failed with it
    bool foreign = false;
    int foreignStatus = 0;
    uint16_t blockSize = 512;
    int blockSizeStatus = 0;
    uint64_t coerced = 1000;
    int progressStatus = 0;
    uint8_t pdOp = 0;              // 0: nothing running
    std::string state = "Conf";

    // As the drive data class: the answer from the configuration's id,
    // the failed read of the information beside it.
    int isMissing(bool* m) override { *m = missing; return missingStatus; }
    // On failure the output keeps the caller's value. isMissing differs: it writes its flag before
    // returning the status, so a caller can see a missing drive even when the read failed.
    int isForeign(bool* f) override { if (foreignStatus) return foreignStatus; *f = foreign; return 0; }
    int getBlockSize(uint16_t* b) override { if (blockSizeStatus) return blockSizeStatus; *b = blockSize; return 0; }
    int getCoercedSize(uint64_t* c) override { *c = coerced; return 0; }
    int getDeviceId(uint16_t* id) override { *id = pid; return 0; }
    int getProgress(fw::Answer* record) override;
    std::vector<uint8_t> progress;   // the last progress list answered
    int PdInfo(json::Object& row) override;
};

struct FakeVd : StubVdData {
    explicit FakeVd(uint16_t target) : StubVdData(nullptr, new FirmwareVdId(0, target, 1)) {}
    // The list belongs to this object. Deleting it while it is still nullptr does nothing, which
    // covers a virtual drive that was never given a span.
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
    // Only the primary level enters the text: primary 1 gives "RAID1" whatever secondary holds.
    // to_string promotes the uint8_t to int, so the digit is printed and not a character.
    int getVdInfo(json::Object& row) override { row["TYPE"] = json::String("RAID" + std::to_string(primary)); return 0; }
    // The third output is never written, so a caller must not read it without having set it first.
    int getDiskCachePolicy(uint8_t* v, bool* p, bool*) override { *v = cachePolicy; *p = cachePopulated; return 0; }
    int getProgress(uint8_t** p) override;
    int addSpan(Span* span) override;
    // Fails with -1 until a list exists. Afterwards the caller receives the fake's own list, not a
    // copy, and must not delete it because the destructor does.
    int getSpanList(ArrayList<Span*>** list) override { if (!spans) return -1; *list = spans; return 0; }
};

// Controller facts for the model without a controller data manager.
struct FakeCtrlLink : CtrlDataLink {
    struct Receptacle {
        std::string name;
        uint8_t location, type, connector;
    };
    uint8_t units = 1;
    bool srl03 = false;
    // A feature stored with the value 0 is a successful query that answers 0, which is not the
    // same as a feature left out.
    std::map<Feature, uint8_t> features;   // absent: the query fails
    uint8_t unmapVd = 1, wsUnmapVd = 1;
    bool hostSecurity = false, hostSecurityFilled = true;
    bool multiFunction = false, fips = false;
    std::map<uint8_t, Receptacle> receptacles;

    bool available(Controller*) override { return true; }
    uint32_t getSupportedSizeBaseUnits(Controller*, uint8_t& u) override { u = units; return 0; }
    uint32_t isSRL03Supported(Controller*, bool* s) override { *s = srl03; return 0; }
    uint32_t isFeatureSupported(Controller*, Feature f, uint8_t& flag) override
    {
        // find is needed here: operator[] would insert the absent feature with the value 0 and
        // turn the failing query into a successful one.
        auto it = features.find(f);
        if (it == features.end())
            return 0x10;
        flag = it->second;
        return 0;
    }
    uint32_t isUnmapVDSupported(Controller*, uint8_t* v) override { *v = unmapVd; return 0; }
    uint32_t isWSUnmapVDSupported(Controller*, uint8_t* v) override { *v = wsUnmapVd; return 0; }
    uint32_t isHostSecurityOnAdvHostPDEnabled(Controller*, bool& e, bool& p) override
    {
        e = hostSecurity;
        p = hostSecurityFilled;
        return 0;
    }
    bool isMultiFunctionSupported(Controller*) override { return multiFunction; }
    bool isFIPSComplianceDescriptorSupported(Controller*) override { return fips; }
    uint32_t getReceptacleInfo(Controller*, uint8_t index, bool& found, std::string& name, uint8_t& location,
                               uint8_t& type, uint8_t& connector) override
    {
        auto it = receptacles.find(index);
        // An index without a receptacle still returns 0 and leaves every output alone, so the
        // caller has to set found to false before the call and judge by it, not by the status.
        if (it != receptacles.end()) {
            found = true;
            name = it->second.name;
            location = it->second.location;
            type = it->second.type;
            connector = it->second.connector;
        }
        return 0;
    }
    // Converts to UTC, not to the zone of the machine, so expected texts hold wherever the tests
    // run: time 0 is 1970-01-01 00:00:00.
    bool localTime(time_t t, struct tm& out) override { return gmtime_r(&t, &out) != nullptr; }
};

struct FakeConfigLink : ConfigDataLink {
    ArrayList<DiskGroup*>* groups = nullptr;
    std::vector<uint8_t> spareMap;
    ArrayList<PhysicalDevice*>* drives = nullptr;
    std::map<uint16_t, std::string> osNames;
    std::map<uint16_t, uint32_t> boxes;

    bool available(Controller*) override { return true; }
    ArrayList<DiskGroup*>* getDgList(Controller*) override { return groups; }
    fw::ReplyArrayView getSpareMap(Controller*) override
    {
        // spareMap holds raw bytes, and the view is given the size of one record to step by. A
        // test therefore fills the vector with whole KV8_CFG_SPARE_MAP records.
        return fw::ReplyArrayView(fw::Answer(spareMap.data(), spareMap.size()), sizeof(KV8_CFG_SPARE_MAP));
    }
    ArrayList<PhysicalDevice*>* getPdList(Controller*) override { return drives; }
    std::string getConnectorTypeName(Controller*, uint8_t type) override
    {
        return type == 0x20 ? "SFF-8643" : "0x" + std::to_string(type) + "(Unknown)";
    }
    int getEnclBoxNumber(Controller*, uint16_t encl, uint32_t* box) override
    {
        // An unknown enclosure is an error here, and box stays unwritten.
        auto it = boxes.find(encl);
        if (it == boxes.end())
            return -1;
        *box = it->second;
        return 0;
    }
    uint32_t getOSDriveName(Controller*, uint16_t pid, std::string& name) override
    {
        // A drive without a name is not an error: the status is still 0 and name keeps what the
        // caller put there.
        auto it = osNames.find(pid);
        if (it != osNames.end())
            name = it->second;
        return 0;
    }
    uint32_t getLunOSDriveName(Controller*, uint16_t pid, const uint8_t*, std::string& name) override
    {
        // The LUN is ignored, so all LUNs of a drive share its name. The controller can be nullptr
        // because getOSDriveName does not use it.
        return getOSDriveName(nullptr, pid, name);
    }
};

// Installs the fake links for the life of the object.
class LinkScope {
public:
    LinkScope() { setCtrlDataLink(&ctrl); setConfigDataLink(&config); }
    // The links are cleared before ctrl and config are destroyed, since a destructor's body runs
    // ahead of its members' destruction. It passes nullptr and not the earlier links, so scopes
    // must not be nested.
    ~LinkScope() { setCtrlDataLink(nullptr); setConfigDataLink(nullptr); }
    FakeCtrlLink ctrl;
    FakeConfigLink config;
};

// A configuration of elements that deletes them all at the end.
class Config {
public:
    // Pointers returned by the factory methods below end with this object, so a test must not use
    // them after it or delete them itself.
    ~Config();
    PhysicalDevice* pd(uint16_t pid, uint16_t slot = 0);
    // The cast is unchecked and holds only for a drive whose data object is a FakePd. vdData has
    // the same condition with FakeVd.
    FakePd& pdData(PhysicalDevice* pd) { return *static_cast<FakePd*>(pd->getPdData()); }
    VirtualDisk* vd(uint16_t target);
    FakeVd& vdData(VirtualDisk* vd) { return *static_cast<FakeVd*>(vd->getVdData()); }
    // An array of the given reference, size per drive and block size, with
    // its drives and virtual drives (each gets a span on it).
    HomogeneousArray* array(uint16_t ref, uint64_t size, const std::vector<PhysicalDevice*>& drives,
                    const std::vector<VirtualDisk*>& vds, uint16_t blockSize = 512);
    DiskGroup* group(uint8_t number, const std::vector<Array*>& arrays);
    Spare* spare(PhysicalDevice* pd, const std::vector<Array*>& dedicated, bool affinity);

private:
    std::vector<RaidElement*> elements_;
    std::vector<Spare*> spares_;
    std::vector<uint8_t*> records_;
};

}  // namespace modeltest
