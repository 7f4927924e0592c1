// Identifiers, the element factory, array space, drive-group sizes, spares
// and the cross-element queries of the storage object model.
#include <gtest/gtest.h>

#include <limits>
#include <tuple>

#include "model/RaidElementId.h"
#include "output/ResultCatalogue.h"
#include "tests/model/ModelFakes.h"

using namespace modeltest;

namespace {

// Equality rests on the target number alone: 5 against 0 in the first argument and 3 against 7 in
// the sequence number do not matter, while target 13 differs from 12. A null argument compares
// unequal instead of being dereferenced.
TEST(ElementIds, VirtualDriveIdsCompareByPersistentIdOnly)
{
    FirmwareVdId id(5, 12, 3);
    EXPECT_EQ(id.getTargetId(), 12);
    EXPECT_EQ(id.getPersistentId(), 12);
    EXPECT_EQ(id.getSeqNum(), 3);
    FirmwareVdId sameDrive(0, 12, 7);
    FirmwareVdId other(0, 13, 3);
    EXPECT_TRUE(id.isEqual(&sameDrive));
    EXPECT_FALSE(id.isEqual(&other));
    EXPECT_FALSE(id.isEqual(nullptr));
    // The target and the persistent id are one value seen through two getters, so setting the
    // target moves both. 0x1234 needs both bytes, so a setter that kept only 8 bits would show up
    // here.
    id.setTargetId(0x1234);
    EXPECT_EQ(id.getTargetId(), 0x1234);
    EXPECT_EQ(id.getPersistentId(), 0x1234);

    // A drive identifier may carry nothing but its persistent id, with kNoId16 in the other
    // places. Such an identifier has no text form, and neither have array and group identifiers.
    FirmwareDriveId lookup(kNoId16, kNoId16, 9, kNoId16);
    EXPECT_EQ(lookup.getEnclId(), kNoId16);
    EXPECT_EQ(lookup.getSlotNumber(), kNoId16);
    EXPECT_EQ(lookup.getPersistentId(), 9);
    EXPECT_EQ(lookup.toString(), "");
    EXPECT_EQ(FirmwareArrayId(3).toString(), "");
    EXPECT_EQ(DiskGroupId(1).toString(), "");
}

// An identifier that counts its deletions.
struct CountedId : FirmwareDriveId {
    // The counter belongs to the caller and must outlive the identifier, because the destructor
    // writes through this pointer.
    explicit CountedId(int* deletions) : FirmwareDriveId(1, 2, 3, 1), deletions_(deletions) {}
    // Runs even when the identifier is deleted through a base pointer, which is how the factory
    // test learns that ownership went down from element to data to id.
    ~CountedId() override { ++*deletions_; }
    int* deletions_;
};

// A null result is how a creator declines the data it is offered.
RaidElement* refuseAll(RaidElementData*, Controller*) { return nullptr; }

// Covers three outcomes of create(): an unknown type code, data of the wrong kind, and success.
// The ownership rule follows from them: a refused data object stays with the caller, an accepted
// one belongs to the new element.
TEST(ElementFactory, CreatorsByTypeCode)
{
    RaidElementFactory* factory = RaidElementFactory::getInstance();
    // The creators stay registered in the shared factory between runs of this test in one process,
    // so the flag keeps a repeated run from adding them a second time.
    static bool registered = false;
    if (!registered) {
        // A refusing creator first: the factory goes on to the next one.
        factory->registerCreator(RAID_ELEMENT_PD, RaidElementFactory::makeCreator(refuseAll));
        // Has to follow the refusing creator, otherwise the real drive creator would answer first
        // and the fallback would go untested.
        registerRaidElementCreators();
        registered = true;
    }
    int deletions = 0;
    // One drive data object serves five refused calls and is then deleted here, which is correct
    // only because a failed create() does not take it over.
    auto* pdData = new FakePd(3);
    EXPECT_EQ(factory->create(0, pdData, nullptr), nullptr);
    EXPECT_EQ(factory->create(7, pdData, nullptr), nullptr);
    EXPECT_EQ(factory->create(200, pdData, nullptr), nullptr);
    EXPECT_EQ(factory->create(RAID_ELEMENT_ARRAY, pdData, nullptr), nullptr);   // not array data
    EXPECT_EQ(factory->create(RAID_ELEMENT_SPARE, pdData, nullptr), nullptr);   // not spare data
    delete pdData;

    // The counting id shows who frees what: deleting the element must delete the data and, through
    // it, the id, exactly once. A count of 0 would be a leak.
    auto* counted = new StubPdData(nullptr, new CountedId(&deletions));
    RaidElement* pd = factory->create(RAID_ELEMENT_PD, counted, nullptr);
    ASSERT_NE(dynamic_cast<PhysicalDevice*>(pd), nullptr);
    EXPECT_EQ(pd->getId(), counted->getId());
    EXPECT_EQ(pd->toString(), "\n");   // not a spare
    json::Object rows;
    // Being no spare is not an error: the call returns 0 and adds no rows. getArray() below
    // follows the same rule, with status 0 and a null array for a drive that is in no array.
    EXPECT_EQ(static_cast<PhysicalDevice*>(pd)->getSpareInfo(rows), 0);
    EXPECT_TRUE(rows.empty());
    Array* array = nullptr;
    EXPECT_EQ(static_cast<PhysicalDevice*>(pd)->getArray(&array), 0);
    EXPECT_EQ(array, nullptr);
    delete pd;
    EXPECT_EQ(deletions, 1);

    auto* arrayData = new FirmwareArrayData(nullptr, new FirmwareArrayId(3));
    RaidElement* made = factory->create(RAID_ELEMENT_ARRAY, arrayData, nullptr);
    ASSERT_NE(dynamic_cast<HomogeneousArray*>(made), nullptr);
    EXPECT_EQ(made->getData(), arrayData);
    EXPECT_EQ(made->getId(), arrayData->getId());
    EXPECT_EQ(made->toString(), "Span Reference: 0x03\n");
    delete made;

    // The array creator turns this object down and the spare creator then accepts the same one, so
    // a refusal must leave the data usable. A null id is allowed and is handed back as null.
    auto* spareData = new FirmwareSpareData(nullptr, nullptr);
    EXPECT_EQ(factory->create(RAID_ELEMENT_ARRAY, spareData, nullptr), nullptr);
    RaidElement* spare = factory->create(RAID_ELEMENT_SPARE, spareData, nullptr);
    ASSERT_NE(spare, nullptr);
    EXPECT_EQ(spare->getId(), nullptr);
    delete spare;
    // Missing data gives no element, even for a valid type code.
    EXPECT_EQ(factory->create(RAID_ELEMENT_VD, nullptr, nullptr), nullptr);
    EXPECT_EQ(factory->create(RAID_ELEMENT_SPAN, nullptr, nullptr), nullptr);
}

TEST(ArrayData, WithoutRecordEveryQueryFails)
{
    FirmwareArrayData data(nullptr, new FirmwareArrayId(1));
    // The 7s are markers: a failed query must leave its output untouched, which the last two
    // checks confirm.
    uint64_t size = 7;
    uint16_t value = 7;
    bool missing = false;
    EXPECT_EQ(data.getSize(&size), -1);
    EXPECT_EQ(data.getArrayRef(&value), -1);
    EXPECT_EQ(data.getSeqNum(&value), -1);
    EXPECT_EQ(data.getBlockSize(&value), -1);
    EXPECT_EQ(data.reSizeArray(&size), -1);
    // The one query here that succeeds without a record, since the absence of the record is itself
    // the answer.
    EXPECT_EQ(data.isInfoMissing(&missing), 0);
    EXPECT_TRUE(missing);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(value, 7);
}

// ---- array space ------------------------------------------------------------

struct VdSpec {
    uint8_t primary, secondary, spanDepth, drivesPerSpan;
    // The size is the usable capacity of the whole virtual drive, while an Extent below counts
    // blocks per drive. A RAID 5 drive of 2400000 blocks over 4 drives therefore covers an extent
    // of 2400000 / 3 = 800000.
    uint64_t start, size;
};
// One stretch of the array in plain values, so that an expected layout can be written in the table
// without pointers to elements that exist only while a test runs.
struct Extent {
    uint64_t start, size;
    int vd;   // index into the case's virtual drives, -1 free
    bool operator==(const Extent& o) const { return start == o.start && size == o.size && vd == o.vd; }
};
// Lets a failed comparison print its extents as (start,size,vd). It has to be in the namespace of
// Extent for googletest to find it.
std::ostream& operator<<(std::ostream& os, const Extent& e) { return os << "(" << e.start << "," << e.size << "," << e.vd << ")"; }

struct SpaceCase {
    const char* name;
    // Drives put into the array, which is separate from the drives per span that the virtual drive
    // reports. With 0 the array counts as missing and the query fails.
    int drives;
    uint16_t blockSize;
    uint64_t arraySize;
    // The order is that of the table, not of the start blocks. TwoVdsWithAGap lists the drive at
    // 6000 before the one at 0, and the result must come back sorted: 0 to 2000 used, 4000 blocks
    // free, 6000 to 7000 used, 3000 free.
    std::vector<VdSpec> vds;
    // Controller setting under which a spanned virtual drive claims its whole array: a size of 100
    // still yields one extent of 5000 and no free remainder.
    bool srl03;
    // Expected return value; with anything but 0 the extents are not looked at. The -1 rows
    // include layouts whose data drive count comes to zero, such as RAID 5 with one drive per span
    // (1 - 1) or RAID 6 with two (2 - 2), which could not be used as a divisor.
    int status;
    std::vector<Extent> extents;
};

class ArraySpace : public ::testing::TestWithParam<SpaceCase> {};

TEST_P(ArraySpace, ExtentsInStartOrder)
{
    const SpaceCase& c = GetParam();
    // Declared before the Config so that it is destroyed after it: the elements go away while the
    // link scope is still in place.
    LinkScope links;
    links.ctrl.srl03 = c.srl03;
    Config config;
    std::vector<PhysicalDevice*> drives;
    for (int i = 0; i < c.drives; ++i)
        drives.push_back(config.pd(static_cast<uint16_t>(10 + i), static_cast<uint16_t>(i)));
    std::vector<VirtualDisk*> vds;
    // Target ids follow the table index, and the same order is kept in vds, so a pointer found in
    // the result can be turned back into the index that Extent uses.
    for (size_t i = 0; i < c.vds.size(); ++i) {
        VirtualDisk* vd = config.vd(static_cast<uint16_t>(i));
        FakeVd& d = config.vdData(vd);
        d.primary = c.vds[i].primary;
        d.secondary = c.vds[i].secondary;
        d.spanDepth = c.vds[i].spanDepth;
        d.drivesPerSpan = c.vds[i].drivesPerSpan;
        d.start = c.vds[i].start;
        d.size = c.vds[i].size;
        vds.push_back(vd);
    }
    HomogeneousArray* array = config.array(0, c.arraySize, drives, vds, c.blockSize);

    ArrayList<ArraySpaceInfo*>* list = nullptr;
    // On a failing row the test ends here, before the list is read or released.
    ASSERT_EQ(array->getSpaceUsageInfo(&list), c.status);
    if (c.status != 0)
        return;
    std::vector<Extent> got;
    for (unsigned short i = 0; i < list->getCount(); ++i) {
        ArraySpaceInfo* e = list->get(i);
        // Stays -1 when the extent's virtual drive matches none of the case, as with a free
        // extent.
        int vd = -1;
        for (size_t k = 0; k < vds.size(); ++k)
            if (vds[k] == e->getVd())
                vd = static_cast<int>(k);
        got.push_back({e->getStartBlock(), e->getSize(), vd});
    }
    // The extents were copied into got beforehand, because the list and its entries are gone after
    // this call.
    deleteSpaceList(list);
    EXPECT_EQ(got, c.extents);
}

// An extent is the size divided by the spans, then by the data drives of one span. Raid6TwoSpans:
// 16000 / 2 = 8000, 8000 / (6 - 2) = 2000, leaving 98000 of 100000 free. FillsTheArray: 9000 / 3 =
// 3000, the whole array, so no free extent of size 0 is added. OverlappingStartLaidAfter: the
// second drive claims block 500, inside the first one's 0 to 1000, and is placed at 1000.
// LoneSecondaryLevel3AsReported keeps start 16 and size 1234 undivided, with no free remainder.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArraySpace,
    ::testing::Values(
        // 512-byte blocks count in 4096-byte units: the array size and start
        // blocks are divided by 8.
        SpaceCase{"Raid5OneVd", 4, 512, 8000000, {{5, 0, 1, 4, 0, 2400000}}, false, 0,
                  {{0, 800000, 0}, {800000, 200000, -1}}},
        SpaceCase{"TwoVdsWithAGap", 2, 4096, 10000, {{1, 0, 1, 2, 6000, 1000}, {1, 0, 1, 2, 0, 2000}}, false, 0,
                  {{0, 2000, 1}, {2000, 4000, -1}, {6000, 1000, 0}, {7000, 3000, -1}}},
        SpaceCase{"FillsTheArray", 3, 4096, 3000, {{0, 0, 1, 3, 0, 9000}}, false, 0, {{0, 3000, 0}}},
        SpaceCase{"Raid6TwoSpans", 6, 4096, 100000, {{6, 0, 2, 6, 0, 16000}}, false, 0,
                  {{0, 2000, 0}, {2000, 98000, -1}}},
        SpaceCase{"SpannedSrl03TakesWholeArray", 4, 4096, 5000, {{1, 0, 2, 2, 0, 100}}, true, 0, {{0, 5000, 0}}},
        SpaceCase{"LoneSecondaryLevel3AsReported", 4, 512, 8000, {{1, 3, 2, 2, 16, 1234}}, false, 0,
                  {{16, 1234, 0}}},
        SpaceCase{"OverlappingStartLaidAfter", 2, 4096, 5000, {{1, 0, 1, 2, 0, 1000}, {1, 0, 1, 2, 500, 1000}},
                  false, 0, {{0, 1000, 0}, {1000, 1000, 1}, {2000, 3000, -1}}},
        SpaceCase{"UnknownLevel", 4, 4096, 1000, {{32, 0, 1, 4, 0, 100}}, false, -1, {}},
        SpaceCase{"Raid5OneDrivePerSpan", 1, 4096, 1000, {{5, 0, 1, 1, 0, 100}}, false, -1, {}},
        SpaceCase{"Raid6TwoDrives", 2, 4096, 1000, {{6, 0, 1, 2, 0, 100}}, false, -1, {}},
        SpaceCase{"Raid0NoDrivesPerSpan", 2, 4096, 1000, {{0, 0, 1, 0, 0, 100}}, false, -1, {}},
        SpaceCase{"ZeroSpanDepth", 2, 4096, 1000, {{1, 0, 0, 2, 0, 100}}, false, -1, {}},
        SpaceCase{"EmptyDriveListIsMissing", 0, 4096, 1000, {{1, 0, 1, 2, 0, 100}}, false, -1, {}},
        SpaceCase{"NoVirtualDrive", 2, 4096, 1000, {}, false, -1, {}}),
    [](const ::testing::TestParamInfo<SpaceCase>& info) { return info.param.name; });

TEST(ArraySpaceFree, FreeExtentsAndTheirCapacity)
{
    LinkScope links;
    Config config;
    VirtualDisk* vd = config.vd(0);
    config.vdData(vd).size = 2400000;
    // 8000000 blocks of 512 bytes are 1000000 units of 4096. The virtual drive takes 2400000 / 3 =
    // 800000 of them, so the single free extent starts at 800000 and holds 200000.
    HomogeneousArray* array = config.array(0, 8000000, {config.pd(1), config.pd(2), config.pd(3), config.pd(4)}, {vd});
    ArrayList<ArraySpaceInfo*>* free = nullptr;
    ASSERT_EQ(array->getFreeSpaceList(&free), 0);
    ASSERT_EQ(free->getCount(), 1);
    EXPECT_EQ(free->get(0)->getStartBlock(), 800000u);
    uint64_t capacity = 0;
    // The extent is counted per drive and the capacity over the array: 200000 * 3 data drives of
    // RAID 5 = 600000.
    EXPECT_EQ(array->getFreeExtentCapacity(free->get(0), &capacity), 0);
    EXPECT_EQ(capacity, 600000u);
    EXPECT_EQ(free->get(0)->toString(), "Start: 0xc3500(390MB)\t Size: 0x30d40(97MB) \n");
    deleteSpaceList(free);

    // A full array has no free extent.
    config.vdData(vd).size = 3000000;
    // 3000000 / 3 = 1000000 uses up the array. The caller gets a status of its own for this, not
    // success with an empty list.
    EXPECT_EQ(array->getFreeSpaceList(&free), kArrayNoFreeSpace);
    // A lone virtual drive of secondary level 3 leaves no free extent either.
    config.vdData(vd).secondary = 3;
    EXPECT_EQ(array->getFreeSpaceList(&free), kArrayNoFreeSpace);
}

TEST(ArraySpaceFree, UsableCapacityPerLevel)
{
    struct Row {
        uint8_t level;
        uint64_t blocks;
        uint32_t drives;
        bool ok;
        uint64_t capacity;
    };
    // The third column decides how many drives hold data: all for level 0, half for levels 1 and
    // 17, one less for 5, two less for 6. Rows with too few drives for their level fail, as does
    // level 10, which the function does not accept. The last row has a product far beyond 32 bits,
    // so the multiplication must be done in 64 bits.
    const Row rows[] = {
        {0, 1000, 3, true, 3000}, {1, 1000, 2, true, 1000}, {17, 1000, 4, true, 2000}, {5, 1000, 4, true, 3000},
        {6, 1000, 6, true, 4000}, {0, 1000, 0, false, 0},   {1, 1000, 1, false, 0},    {5, 1000, 1, false, 0},
        {5, 1000, 0, false, 0},   {6, 1000, 2, false, 0},   {10, 1000, 4, false, 0},
        {0, 0xFFFFFFFFFFull, 240, true, 0xFFFFFFFFFFull * 240},
    };
    for (const Row& r : rows) {
        uint64_t capacity = 0;
        EXPECT_EQ(raidUsableCapacity(r.level, r.blocks, r.drives, &capacity), r.ok)
            << "level " << int(r.level) << " drives " << r.drives;
        // For a refused row only the return value is checked; the capacity is not part of the
        // contract tested here.
        if (r.ok) {
            EXPECT_EQ(capacity, r.capacity);
        }
    }
}

// Follows one array of three drives as they turn missing, unreadable or foreign. The steps build
// on each other, so moving one changes what the later ones prove.
TEST(ArrayQueries, MissingForeignBlockSizeAndSmallestDrive)
{
    LinkScope links;
    Config config;
    PhysicalDevice* a = config.pd(1);
    PhysicalDevice* b = config.pd(2);
    PhysicalDevice* c = config.pd(3);
    HomogeneousArray* array = config.array(7, 5000, {a, b, c}, {config.vd(0)});
    config.pdData(a).missing = true;
    config.pdData(a).blockSizeStatus = 5;
    config.pdData(b).coerced = 900;
    // Must come after config.array(), which writes the array's own block size into its drives and
    // would overwrite this value.
    config.pdData(b).blockSize = 4096;
    config.pdData(c).coerced = 1200;
    // Starts at the opposite of the expected answer, so the check fails if the call returns 0
    // without writing. The other flags are preset in the same way.
    bool missing = true;
    EXPECT_EQ(array->isArrMissing(&missing), 0);
    EXPECT_FALSE(missing);
    uint64_t min = 0;
    // The smaller of 900 and 1200. The first drive also has a failing block size read, but as it
    // is missing it is passed over and its status 5 does not surface.
    EXPECT_EQ(array->getMinPdSzInArr(&min), 0);
    EXPECT_EQ(min, 900u);   // the missing drive does not count
    // A present drive whose size cannot be read fails the answer: its own
    // size could be the smallest.
    config.pdData(c).blockSizeStatus = 5;
    min = 0;
    EXPECT_EQ(array->getMinPdSzInArr(&min), 5);
    uint16_t blockSize = 0;
    // Unlike the smallest size, one answer is enough here: the first drive is missing, the third
    // cannot be read, and the second supplies 4096.
    EXPECT_EQ(array->getArrBlockSize(&blockSize), 0);
    EXPECT_EQ(blockSize, 4096);   // the first drive that answers
    uint16_t ref = 0;
    EXPECT_EQ(array->getArrayRef(&ref), 0);
    EXPECT_EQ(ref, 7);

    bool foreign = true;
    EXPECT_EQ(array->isArrForeign(&foreign), 0);
    EXPECT_FALSE(foreign);
    config.pdData(a).foreign = true;   // missing drives are not asked
    EXPECT_EQ(array->isArrForeign(&foreign), 0);
    EXPECT_FALSE(foreign);
    PhysicalDevice* spareDrive = config.pd(9);
    config.pdData(spareDrive).foreign = true;
    config.spare(spareDrive, {array}, false);
    EXPECT_EQ(array->isArrForeign(&foreign), 0);
    EXPECT_TRUE(foreign);   // through its dedicated spare

    // A drive whose information cannot be read is there (the configuration
    // names it): even as the only one, it keeps the array present, and the
    // array's own record answers; what needs the drive's information fails
    // with that read.
    config.pdData(c).missingStatus = 0x0C;
    // Now two drives are missing and the third cannot say whether it is, so the array's presence
    // hangs on that unreadable drive alone.
    config.pdData(b).missing = true;
    missing = true;
    EXPECT_EQ(array->isArrMissing(&missing), 0);
    EXPECT_FALSE(missing);
    EXPECT_EQ(array->getArrayRef(&ref), 0);
    EXPECT_EQ(ref, 7);
    EXPECT_EQ(array->getMinPdSzInArr(&min), 0x0C);
    uint64_t size = 0;
    EXPECT_EQ(array->getSize(&size), 0);
    EXPECT_EQ(size, 5000u);

    // The read works again and reports the drive as missing. With all three drives gone the array
    // is missing, and even its reference, which the record still holds, is refused with -1.
    config.pdData(c).missingStatus = 0;
    config.pdData(c).missing = true;
    EXPECT_EQ(array->isArrMissing(&missing), 0);
    EXPECT_TRUE(missing);
    EXPECT_EQ(array->getArrayRef(&ref), -1);
    EXPECT_EQ(array->getArrBlockSize(&blockSize), -1);
}

TEST(ArrayQueries, MissingArrayBorrowsTheSizeOfItsGroup)
{
    LinkScope links;
    Config config;
    PhysicalDevice* gone = config.pd(1);
    config.pdData(gone).missing = true;
    // The record says 777, yet that figure is not reported while the array's only drive is
    // missing.
    HomogeneousArray* missing = config.array(1, 777, {gone}, {config.vd(0)});
    uint64_t size = 42;
    // Status 0 does not promise that a size was written: the 42 is still there. A caller has to
    // initialise the variable to tell the cases apart.
    EXPECT_EQ(missing->getSize(&size), 0);   // no group: nothing to borrow
    EXPECT_EQ(size, 42u);
    HomogeneousArray* present = config.array(2, 5000, {config.pd(2)}, {});
    // The group is the link between the two arrays: through it the missing one finds the 5000 of
    // the present one.
    config.group(0, {missing, present});
    EXPECT_EQ(missing->getSize(&size), 0);
    EXPECT_EQ(size, 5000u);
}

TEST(ArrayLifetime, DestroyedArrayLeavesItsSpares)
{
    LinkScope links;
    Config config;
    HomogeneousArray* first = config.array(1, 100, {config.pd(1)}, {});
    auto* data = new FirmwareArrayData(nullptr, new FirmwareArrayId(2));
    // Built by hand because Config deletes the arrays it makes, and this one is deleted within the
    // test. Its drive still belongs to Config, so destroying the array must not delete the drive.
    auto* second = new HomogeneousArray(data, nullptr);
    second->addPd(config.pd(2));
    Spare* spare = config.spare(config.pd(3), {first, second}, false);
    // The spare is still alive at this point. Without the unlinking, its list would keep a pointer
    // to freed memory and the count below would be 2.
    delete second;
    ArrayList<Array*>* dedicated = nullptr;
    ASSERT_EQ(spare->getDedicatedArrayList(&dedicated), 0);
    ASSERT_EQ(dedicated->getCount(), 1);
    EXPECT_EQ(dedicated->get(0), first);
}

// ---- drive groups -----------------------------------------------------------

TEST(DriveGroupSizes, LowerTotalAndFreeSizes)
{
    LinkScope links;
    Config config;
    VirtualDisk* vd = config.vd(0);
    config.vdData(vd).primary = 1;
    config.vdData(vd).drivesPerSpan = 2;
    config.vdData(vd).spanDepth = 2;
    config.vdData(vd).size = 1800;
    HomogeneousArray* a0 = config.array(0, 1000, {config.pd(1), config.pd(2)}, {vd}, 4096);
    HomogeneousArray* a1 = config.array(1, 900, {config.pd(3), config.pd(4)}, {vd}, 4096);
    DiskGroup* dg = config.group(0, {a0, a1});
    // The smallest array sets the measure for the whole group. Each span counts 900 blocks on 2
    // drives, halved for RAID 1, so even the array of 1000 has a lower size of 900, and the total
    // is 900 + 900 = 1800.
    EXPECT_EQ(dg->getMinArraySize(), 900u);
    EXPECT_EQ(dg->getLowerSize(0), 900u);
    EXPECT_EQ(dg->getLowerSize(1), 900u);
    EXPECT_EQ(dg->getTotalSize(), 1800u);
    EXPECT_EQ(dg->toString(), "Number of Spans: 2\n");
    EXPECT_EQ(dg->getArrayBlockSize(1), 4096);

    // The second array goes missing: the first one's lower size counts twice.
    ArrayList<PhysicalDevice*>* drives = nullptr;
    a1->getPdList(&drives);
    for (unsigned short i = 0; i < drives->getCount(); ++i)
        config.pdData(drives->get(i)).missing = true;
    EXPECT_EQ(dg->getTotalSize(), 2 * dg->getLowerSize(0));
    // A missing array has no block size to offer, and the group reports 0 for it.
    EXPECT_EQ(dg->getArrayBlockSize(1), 0);

    // A RAID 1 array of three drives counts one mirrored pair: the drive
    // count is halved before the multiplication.
    HomogeneousArray* odd = config.array(2, 1000, {config.pd(5), config.pd(6), config.pd(7)}, {vd}, 4096);
    DiskGroup* oddGroup = config.group(1, {odd});
    // 3 / 2 = 1 in integer division, times 1000 blocks. Multiplying first would give 1500.
    EXPECT_EQ(oddGroup->getLowerSize(0), 1000u);

    // Without arrays the smallest size and the total are both the largest 64-bit value, so they
    // must be recognised before any arithmetic. The available size is a plain 0 instead.
    DiskGroup empty(new DgData(nullptr, new DiskGroupId(1)), nullptr);
    EXPECT_EQ(empty.getMinArraySize(), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(empty.getTotalSize(), static_cast<uint64_t>(-1));
    EXPECT_EQ(empty.toString(), "");
    EXPECT_EQ(empty.getAvailableSize(), 0u);
}

TEST(DriveGroupSizes, LowerSizeOfEachLevel)
{
    // Drives of 1000 blocks (the smallest array's size): RAID 0 holds them
    // all, RAID 1 half, RAID 5 one drive less, RAID 6 two drives less.
    struct Row {
        uint8_t level;
        unsigned drives;
        uint64_t lower;
    };
    const Row rows[] = {{0, 3, 3000}, {1, 4, 2000}, {5, 4, 3000}, {6, 6, 4000}, {6, 3, 1000}};
    for (const Row& r : rows) {
        // A fresh scope and configuration for each row, so that no drive or array of one level is
        // left over for the next.
        LinkScope links;
        Config config;
        VirtualDisk* vd = config.vd(0);
        config.vdData(vd).primary = r.level;
        config.vdData(vd).drivesPerSpan = static_cast<uint8_t>(r.drives);
        std::vector<PhysicalDevice*> drives;
        for (unsigned i = 0; i < r.drives; ++i)
            drives.push_back(config.pd(static_cast<uint16_t>(i + 1)));
        DiskGroup* dg = config.group(0, {config.array(0, 1000, drives, {vd}, 4096)});
        EXPECT_EQ(dg->getLowerSize(0), r.lower) << "RAID " << int(r.level) << " of " << r.drives;
        // With a single span the total is the lower size of that one array.
        EXPECT_EQ(dg->getTotalSize(), r.lower) << "RAID " << int(r.level) << " of " << r.drives;
    }
}

TEST(DriveGroupSizes, FreeSpaceOfASpannedGroupIsTheSumOverItsArrays)
{
    LinkScope links;
    Config config;
    // A RAID 1 virtual drive of 1200 blocks over two spans of two drives
    // takes 600 blocks of each drive; each array keeps 400 free blocks per
    // drive, 400 usable (mirrored), 800 in the group.
    VirtualDisk* vd = config.vd(0);
    config.vdData(vd).primary = 1;
    config.vdData(vd).drivesPerSpan = 2;
    config.vdData(vd).spanDepth = 2;
    config.vdData(vd).size = 1200;
    HomogeneousArray* a0 = config.array(0, 1000, {config.pd(1), config.pd(2)}, {vd}, 4096);
    HomogeneousArray* a1 = config.array(1, 1000, {config.pd(3), config.pd(4)}, {vd}, 4096);
    DiskGroup* dg = config.group(0, {a0, a1});
    EXPECT_EQ(dg->getArrayFreeSpace(0), 400u);
    EXPECT_EQ(dg->getArrayFreeSpace(1), 400u);
    EXPECT_EQ(dg->getAvailableSize(), 800u);
}

TEST(DriveGroupSizes, FreeSpaceCountsUsableCapacity)
{
    LinkScope links;
    Config config;
    VirtualDisk* vd = config.vd(0);
    config.vdData(vd).size = 2400000;   // RAID 5 over 4 drives
    HomogeneousArray* array = config.array(0, 8000000, {config.pd(1), config.pd(2), config.pd(3), config.pd(4)}, {vd});
    DiskGroup* dg = config.group(0, {array});
    // 1000000 units less the 800000 in use leave 200000 per drive, and three data drives make
    // 600000. Reporting the raw space of four drives would give 800000.
    EXPECT_EQ(dg->getArrayFreeSpace(0), 600000u);
    EXPECT_EQ(dg->getAvailableSize(), 600000u);
    config.vdData(vd).size = 3000000;
    // The array's status for having no free space becomes a plain 0 at group level, so the sum
    // over the arrays still works.
    EXPECT_EQ(dg->getArrayFreeSpace(0), 0u);
    EXPECT_EQ(dg->getAvailableSize(), 0u);
}

TEST(DriveGroupTests, ForeignAndOptimal)
{
    LinkScope links;
    Config config;
    VirtualDisk* vd = config.vd(0);
    PhysicalDevice* gone = config.pd(1);
    PhysicalDevice* alien = config.pd(2);
    config.pdData(gone).missing = true;
    // Foreign but missing: the group does not ask the drives of a missing array, so this mark must
    // not make the group foreign. Only the drive of the present array does so below.
    config.pdData(gone).foreign = true;
    HomogeneousArray* missingArray = config.array(0, 100, {gone}, {vd});
    HomogeneousArray* present = config.array(1, 100, {alien}, {vd});
    DiskGroup* dg = config.group(0, {missingArray, present});
    bool foreign = true;
    EXPECT_EQ(dg->isDiskGrpForeign(&foreign), 0);
    EXPECT_FALSE(foreign);
    config.pdData(alien).foreign = true;
    EXPECT_EQ(dg->isDiskGrpForeign(&foreign), 0);
    EXPECT_TRUE(foreign);

    bool optimal = false;
    // The state of the virtual drive decides, not that of the arrays: the group counts as optimal
    // although one of its arrays is missing.
    EXPECT_EQ(dg->isDgOptimal(&optimal), 0);
    EXPECT_TRUE(optimal);
    config.vdData(vd).state = 2;
    EXPECT_EQ(dg->isDgOptimal(&optimal), 0);
    EXPECT_FALSE(optimal);

    EXPECT_EQ(DiskGroup::getLabelForCode(1), "none");
    EXPECT_EQ(DiskGroup::getLabelForCode(4), "T10");
    // Codes without a label of their own fall back to "dflt"; 2 shows that this also holds between
    // two known codes.
    EXPECT_EQ(DiskGroup::getLabelForCode(0), "dflt");
    EXPECT_EQ(DiskGroup::getLabelForCode(2), "dflt");
}

// ---- spares and cross-element queries --------------------------------------

TEST(Spares, RowsAndTextInTheDefaultTerms)
{
    LinkScope links;
    Config config;
    HomogeneousArray* a2 = config.array(2, 100, {config.pd(1)}, {});
    HomogeneousArray* a5 = config.array(5, 100, {config.pd(2)}, {});
    PhysicalDevice* globalDrive = config.pd(3);
    Spare* global = config.spare(globalDrive, {}, false);
    json::Object rows;
    // Asked through the drive, which passes the question on to the spare linked to it. A global
    // spare has no row for dedicated arrays at all, not an empty one.
    EXPECT_EQ(globalDrive->getSpareInfo(rows), 0);
    EXPECT_EQ(static_cast<json::String&>(rows["Type"]).value(), "Global Hot Spare");
    EXPECT_EQ(static_cast<json::String&>(rows["Enclosure Affinity"]).value(), "No");
    EXPECT_EQ(rows.find("Dedicated Array(s)"), rows.end());
    EXPECT_EQ(global->toString(), "HotSpare Information: \nType: Global\n");

    PhysicalDevice* dedicatedDrive = config.pd(4);
    // The arrays are named by their references, in the order in which they were added, hence "2,
    // 5".
    Spare* dedicated = config.spare(dedicatedDrive, {a2, a5}, true);
    json::Object dRows;
    EXPECT_EQ(dedicated->getSpareRows(&dRows), 0);
    EXPECT_EQ(static_cast<json::String&>(dRows["Type"]).value(), "Dedicated Hot Spare");
    EXPECT_EQ(static_cast<json::String&>(dRows["Enclosure Affinity"]).value(), "Yes");
    EXPECT_EQ(static_cast<json::String&>(dRows["Dedicated Array(s)"]).value(), "2, 5");
    // The drive has no text of its own here; what it returns is the text of its spare.
    EXPECT_EQ(dedicatedDrive->toString(),
              "HotSpare Information: \nType: Dedicated, with enclosure affinityArray #: 2, 5\n");
}

TEST(CrossElement, ForeignVirtualDriveAndItsDedicatedSpares)
{
    LinkScope links;
    Config config;
    VirtualDisk* vd = config.vd(0);
    PhysicalDevice* gone = config.pd(1);
    config.pdData(gone).missing = true;
    config.pdData(gone).foreign = true;
    HomogeneousArray* missingArray = config.array(0, 100, {gone}, {vd});
    bool foreign = true;
    EXPECT_EQ(vd->isVdForeign(&foreign), 0);
    EXPECT_FALSE(foreign);   // only array missing: its drives are not asked

    // A non-null marker that is never dereferenced. It proves that the call itself sets the
    // pointer to null when there are no spares.
    ArrayList<Spare*>* spares = reinterpret_cast<ArrayList<Spare*>*>(1);
    EXPECT_EQ(vd->getDedicatedSpareList(&spares), 0);
    EXPECT_EQ(spares, nullptr);   // none yet, and nothing is kept

    PhysicalDevice* alien = config.pd(2);
    config.pdData(alien).foreign = true;
    // Adds a second span to the same virtual drive. This array is present, so its foreign drive is
    // asked and makes the virtual drive foreign.
    HomogeneousArray* second = config.array(1, 100, {alien}, {vd});
    EXPECT_EQ(vd->isVdForeign(&foreign), 0);
    EXPECT_TRUE(foreign);

    // One spare on both arrays of the virtual drive is listed once.
    Spare* shared = config.spare(config.pd(7), {missingArray, second}, false);
    Spare* own = config.spare(config.pd(8), {second}, false);
    // The spares come in the order of the arrays: the shared one is met on the first array and
    // skipped on the second, where the other one follows.
    ASSERT_EQ(vd->getDedicatedSpareList(&spares), 0);
    ASSERT_NE(spares, nullptr);
    ASSERT_EQ(spares->getCount(), 2);
    EXPECT_EQ(spares->get(0), shared);
    EXPECT_EQ(spares->get(1), own);

    // Never put on an array, so it has no spans. That is a failure with -1, unlike a virtual drive
    // with spans but no spares, which returns 0; the list is null in both cases.
    VirtualDisk* noSpans = config.vd(5);
    EXPECT_EQ(noSpans->getSpanList(&config.vdData(noSpans).spans), -1);
    EXPECT_EQ(noSpans->getDedicatedSpareList(&spares), -1);
    EXPECT_EQ(spares, nullptr);
}

}  // namespace
