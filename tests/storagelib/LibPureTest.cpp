// Pure pieces of the storage library: the header-exception tree, print-string
// parsing, time-out merge, PCI capability walk, VPD serial search, the list
// sort, packet building and reply decoding.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "storagelib/Vt8DeviceText.h"
#include "storagelib/Vt8Internal.h"

namespace {

// ---------------------------------------------------------------------------
TEST(ExceptionTree, MiddleRowIsRootAndEveryListedOpcodeIsFound)
{
    // The tree pointer lives in process-wide state. It is cleared first so that the comparison
    // below proves the build itself stored the root there.
    gVT8System.exceptionHdrTree = nullptr;
    Vt8ExceptionNode* root =
        convertExceptionListArrayToBST(kDcmdExceptionList, 0, static_cast<int>(kDcmdExceptionCount) - 1);
    ASSERT_EQ(root, gVT8System.exceptionHdrTree);
    // The root is the middle of the range 0 to count - 1, rounded down: five rows would give row
    // 2, and six rows also row 2 (5 / 2).
    EXPECT_EQ(root->row.opcode, kDcmdExceptionList[(kDcmdExceptionCount - 1) / 2].opcode);
    for (unsigned i = 0; i < kDcmdExceptionCount; ++i) {
        // Starting from null in each round keeps a node found for the previous opcode from passing
        // for this one.
        Vt8ExceptionNode* n = nullptr;
        checkForHeader(kDcmdExceptionList[i].opcode, &n);
        ASSERT_NE(n, nullptr) << std::hex << kDcmdExceptionList[i].opcode;
        EXPECT_EQ(0, std::memcmp(n->row.noHeader, kDcmdExceptionList[i].noHeader, VT8_NO_HEADER_FLAGS));
    }
    // Flag k stands for databuf[k + 1]: the query list's bitmap (databuf[2])
    // and the lock-key command's fourth buffer carry no header.
    Vt8ExceptionNode* n = nullptr;
    checkForHeader(0x00010000, &n);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->row.noHeader[0], 0);
    EXPECT_EQ(n->row.noHeader[1], 1);
    checkForHeader(0x020D0400, &n);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->row.noHeader[4], 1);

    // On entry n still points at the node of the lookup above, so these checks also require a miss
    // to write null rather than leave the output alone.
    for (uint32_t between : {0x01090303u, 0x00000000u, 0x0B010001u, 0x01040201u}) {
        checkForHeader(between, &n);
        EXPECT_EQ(n, nullptr) << std::hex << between;
    }
    exceptionHdrTableCleanUp(root);
    // The global still names the tree just handed to the clean-up. Clearing it keeps later tests
    // in this process from starting a lookup there.
    gVT8System.exceptionHdrTree = nullptr;
}

// ---------------------------------------------------------------------------
struct PsEntry {
    uint16_t code;
    std::string text;
    // printStrings makes this many argument records whatever the text says: {2, "two", 2} gets two
    // although its text has no conversion.
    uint8_t args;
};

// Builds one answer: a 16-byte head with the count at 0 and "more" at 4, then per entry 8 bytes, 4
// bytes per argument and the bare text. {4, "Event %s", 1} takes 8 + 4 + 8 = 20 bytes, so the
// answer is 36 long. A nonzero claimedCount replaces the real count so that a case can claim more
// entries than it holds; 0 means the real count.
std::vector<uint8_t> printStrings(const std::vector<PsEntry>& entries, uint32_t more, uint32_t claimedCount = 0)
{
    std::vector<uint8_t> b(16, 0);
    uint32_t count = claimedCount ? claimedCount : static_cast<uint32_t>(entries.size());
    std::memcpy(b.data(), &count, 4);
    std::memcpy(b.data() + 4, &more, 4);
    for (const PsEntry& e : entries) {
        uint16_t len = static_cast<uint16_t>(e.text.size());
        // Code and text length go low byte first: code 1023 (0x03FF) is stored as FF 03.
        uint8_t head[8] = {static_cast<uint8_t>(e.code), static_cast<uint8_t>(e.code >> 8), static_cast<uint8_t>(len),
                           static_cast<uint8_t>(len >> 8), e.args, 0, 0, 0};
        b.insert(b.end(), head, head + 8);
        for (uint8_t a = 0; a < e.args; ++a) {
            // The first byte numbers the arguments from 1, which is the ArgType the lookup test
            // expects in map[0]. The third byte advances by 4 per argument.
            uint8_t arg[4] = {static_cast<uint8_t>(a + 1), 4, static_cast<uint8_t>(a * 4), 0};
            b.insert(b.end(), arg, arg + 4);
        }
        b.insert(b.end(), e.text.begin(), e.text.end());   // no terminator, as sent
    }
    return b;
}

struct CtrlFixture : ::testing::Test {
    VT8_CTRL_T ctrl;
    // Zeroing leaves the list and tree pointers null, which stand for "nothing built". Tests that
    // never convert the list rely on this, because TearDown passes both pointers on regardless.
    void SetUp() override { std::memset(static_cast<void*>(&ctrl), 0, sizeof ctrl); }
    void TearDown() override
    {
        // Both structures are freed after every test, so a node must hang from just one of them by
        // then. The conversion gets the address of the list pointer for that reason: it can take
        // the nodes over.
        freePrintStringList(ctrl.printStringListNode);
        freePrintStringTree(ctrl.printStringTree);
    }
    size_t listLength()
    {
        size_t n = 0;
        for (Vt8PrintStringNode* p = ctrl.printStringListNode; p; p = p->next)
            ++n;
        return n;
    }
};

using PrintStrings = CtrlFixture;

TEST_F(PrintStrings, EntriesAreCopiedTerminatedWithTheirArgumentMaps)
{
    std::vector<uint8_t> b = printStrings({{4, "Event %s", 1}, {5, "Plain", 0}}, 1);
    uint32_t next = 0, more = 0;
    int stop = 0;
    ASSERT_EQ(0u, parsePrintStringBuffer(&ctrl, b.data(), b.size(), &next, &more, &stop));
    // The next code to ask for is one past the last code read, 5 + 1, and not the number of
    // entries.
    EXPECT_EQ(next, 6u);
    EXPECT_EQ(more, 1u);
    EXPECT_EQ(stop, 0);
    // The parser fills the list while the lookup searches the tree, so the conversion has to come
    // between them.
    ctrl.printStringTree = convertSortedListToBTree(&ctrl.printStringListNode);
    uint16_t len;
    uint8_t args;
    Mpi3PrintStringArg* map;
    char* text;
    findPrintStringNode(&ctrl, 4, &len, &args, &map, &text);
    // The length is that of the text as sent, 8 characters, without the terminator. The string
    // comparison below then shows that the copy did get one.
    EXPECT_EQ(len, 8);
    EXPECT_EQ(args, 1);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map[0].ArgType, 1);
    EXPECT_STREQ(text, "Event %s");
    findPrintStringNode(&ctrl, 5, &len, &args, &map, &text);
    EXPECT_EQ(args, 0);
    EXPECT_STREQ(text, "Plain");
    // Code 6 was never sent. The variables still hold the results for code 5, so a miss has to
    // overwrite them with length 0 and a null map.
    findPrintStringNode(&ctrl, 6, &len, &args, &map, &text);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(map, nullptr);
}

TEST_F(PrintStrings, CodeAbove1024EndsTheBuildKeepingEarlierCodes)
{
    std::vector<uint8_t> b = printStrings({{1023, "a", 0}, {1024, "b", 0}, {1025, "c", 0}}, 1);
    uint32_t next = 0, more = 0;
    int stop = 0;
    EXPECT_EQ(0u, parsePrintStringBuffer(&ctrl, b.data(), b.size(), &next, &more, &stop));
    EXPECT_EQ(stop, 1);
    // 1024 itself is still kept: 1023 and 1024 make the two nodes, and 1025 raises stop while the
    // call still returns 0.
    EXPECT_EQ(listLength(), 2u);
}

TEST_F(PrintStrings, EntriesCrossingTheBufferAreNotRead)
{
    // The count claims more entries than the bytes hold, and the last text
    // runs past the end: only whole entries inside the buffer are taken.
    std::vector<uint8_t> b = printStrings({{1, "one", 0}, {2, "two", 2}}, 1, 40);
    // The first entry fills bytes 16 to 26 and the second would fill 27 to 45 (8 + 2 * 4 + 3). Cut
    // to 44 bytes, its text has one of three letters left.
    b.resize(b.size() - 2);
    uint32_t next = 0, more = 0;
    int stop = 0;
    EXPECT_EQ(0u, parsePrintStringBuffer(&ctrl, b.data(), b.size(), &next, &more, &stop));
    EXPECT_EQ(listLength(), 1u);
    // The answer itself says 1 here. A truncated walk reports 0 instead, so a caller that loops on
    // "more" stops asking.
    EXPECT_EQ(more, 0u);
}

// The texts come in ascending code order: an entry that goes back, or names
// a code read already (in this answer or an earlier one), ends the walk and
// the reads, and what was read before it stays.
TEST_F(PrintStrings, AnEntryOutOfCodeOrderEndsTheWalk)
{
    struct Case {
        // An empty second means the case has one answer; otherwise the second is parsed onto the
        // list the first one left.
        std::vector<PsEntry> first, second;
        std::vector<uint16_t> codes;   // the list after both answers
        uint32_t more;                 // the last answer's "more" word as read
    };
    const Case cases[] = {
        {{{5, "five", 0}, {3, "three", 0}, {7, "seven", 0}}, {}, {5}, 0},
        {{{5, "five", 0}, {5, "again", 0}}, {}, {5}, 0},
        {{{5, "five", 0}}, {{2, "two", 0}, {9, "nine", 0}}, {5}, 0},
        {{{5, "five", 0}}, {{6, "six", 0}, {6, "again", 0}}, {5, 6}, 0},
        {{{5, "five", 0}}, {{6, "six", 0}, {9, "nine", 0}}, {5, 6, 9}, 1},
    };
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(k);
        // The parser adds to the list it finds, and its order check looks at codes from earlier
        // answers, so each case must begin with an empty list.
        freePrintStringList(ctrl.printStringListNode);
        ctrl.printStringListNode = nullptr;
        uint32_t next = 0, more = 0;
        int stop = 0;
        std::vector<uint8_t> first = printStrings(c.first, 1);
        ASSERT_EQ(0u, parsePrintStringBuffer(&ctrl, first.data(), first.size(), &next, &more, &stop));
        if (!c.second.empty()) {
            std::vector<uint8_t> second = printStrings(c.second, 1);
            ASSERT_EQ(0u, parsePrintStringBuffer(&ctrl, second.data(), second.size(), &next, &more, &stop));
        }
        std::vector<uint16_t> codes;
        for (Vt8PrintStringNode* p = ctrl.printStringListNode; p; p = p->next)
            codes.push_back(p->eventCode);
        EXPECT_EQ(codes, c.codes);
        EXPECT_EQ(more, c.more);
        // A refused entry does not move the next code: in the first case 5 is kept and 3 refused,
        // which gives 6. In the last case 9 is kept, which gives 10.
        EXPECT_EQ(next, uint32_t(c.codes.back()) + 1);
        // Bad order is reported through "more" alone; stop stays clear, unlike for a code above
        // 1024.
        EXPECT_EQ(stop, 0);
    }
}

TEST_F(PrintStrings, SortedListBecomesABalancedSearchTree)
{
    // Each of the 601 codes comes in an answer of its own, so the list must stay sorted and linked
    // across calls before the conversion.
    for (uint16_t code = 0; code <= 600; ++code) {
        std::vector<uint8_t> b = printStrings({{code, "t" + std::to_string(code), 0}}, 0);
        uint32_t next, more;
        int stop;
        ASSERT_EQ(0u, parsePrintStringBuffer(&ctrl, b.data(), b.size(), &next, &more, &stop));
    }
    ctrl.printStringTree = convertSortedListToBTree(&ctrl.printStringListNode);
    int depth = 0;
    for (Vt8PrintStringNode* n = ctrl.printStringTree; n; n = n->left)
        ++depth;
    // 601 nodes need at least 10 levels, since 9 levels hold 511. The limit of 11 leaves one
    // spare, while a tree that had degenerated into a left chain would be 601 deep.
    EXPECT_LE(depth, 11);
    // Both ends, their neighbours and the middle of the range, where an off-by-one in splitting
    // the list would lose a node.
    for (uint16_t code : {0, 1, 300, 301, 599, 600}) {
        uint16_t len;
        uint8_t args;
        Mpi3PrintStringArg* map;
        char* text;
        findPrintStringNode(&ctrl, code, &len, &args, &map, &text);
        ASSERT_NE(text, nullptr) << code;
        EXPECT_EQ(std::string(text), "t" + std::to_string(code));
    }
}

// ---------------------------------------------------------------------------
VT8_CMD_TIMEOUT_T timeouts(uint16_t f, uint16_t t, uint16_t s, uint16_t smp, uint16_t m, uint16_t n)
{
    // Serves for limits and for bitmaps alike. In a bitmap, 1 marks the field as given in the
    // value structure and 0 as missing.
    VT8_CMD_TIMEOUT_T x;
    std::memset(&x, 0, sizeof x);
    x.header.info = VT8_HEADER_FILLED_SINGLE;
    x.mpi3FUNCTimeout = f;
    x.mpi3TaskMgmtTimeout = t;
    x.mpi3SCSIIOTimeout = s;
    x.mpi3SMPTimeout = smp;
    x.mpi3MgmtTimeout = m;
    x.mpi3NVMeTimeout = n;
    return x;
}

// A print string comes from the device: flags repeated past any sense
// (as many as the string holds) still make one whole conversion, formatted as
// the flags said once.
TEST(EventText, RepeatedFlagsMakeOneWholeConversion)
{
    Vt8EventArg arg;
    arg.value = 7;
    // The flags collapse to a single 0, leaving %04d, so 7 is padded to "0007" and the text around
    // it survives.
    const std::string zeros = "then %" + std::string(40, '0') + "4d end";
    EXPECT_EQ(vt8FormatEventText(zeros.data(), zeros.size(), &arg, 1), "then 0007 end");
    // As in printf, the minus flag overrides the zero flag: 7 is left-aligned in width 3 and
    // filled with blanks.
    const std::string mixed = "[%-0-0-0-0-0-0-0-0-0-0-0-0-0-0-0-0-3u]";
    EXPECT_EQ(vt8FormatEventText(mixed.data(), mixed.size(), &arg, 1), "[7  ]");
}

TEST(TimeoutMerge, MissingValuesFallBackToTheFunctionTimeout)
{
    // The management default of 520 differs from the other defaults on purpose: with an empty
    // bitmap the result is 180 there too, so a missing field takes the function time-out and not
    // its own default.
    const VT8_CMD_TIMEOUT_T defaults = timeouts(180, 180, 180, 180, 520, 180);
    const VT8_CMD_TIMEOUT_T value = timeouts(240, 11, 60, 12, 600, 13);
    // The function time-out is settled first, from value if its bit is set and otherwise from the
    // defaults, and fills each missing field. In the first row it is 240, the SCSI I/O bit brings
    // 60, and the other four become 240. In the second it stays 180 and the management field alone
    // is 600.
    struct Case {
        VT8_CMD_TIMEOUT_T bitmap;
        VT8_CMD_TIMEOUT_T expected;
    } cases[] = {
        {timeouts(1, 0, 1, 0, 0, 0), timeouts(240, 240, 60, 240, 240, 240)},
        {timeouts(0, 0, 0, 0, 1, 0), timeouts(180, 180, 180, 180, 600, 180)},
        {timeouts(0, 0, 0, 0, 0, 0), timeouts(180, 180, 180, 180, 180, 180)},
        {timeouts(1, 1, 1, 1, 1, 1), timeouts(240, 11, 60, 12, 600, 13)},
    };
    for (const Case& c : cases) {
        VT8_CMD_TIMEOUT_T w = mergeCommandTimeouts(defaults, value, c.bitmap);
        // Compares the six 16-bit time-outs as one run of 12 bytes, leaving the header out.
        EXPECT_EQ(0, std::memcmp(&w.mpi3FUNCTimeout, &c.expected.mpi3FUNCTimeout, 12));
    }
}

// ---------------------------------------------------------------------------
TEST(PciCapabilities, WalkFindsPcieCapabilityAndStopsOnCyclesAndBounds)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> caps;   // offset -> next
        int pcieAt;                              // -1 none
        int expectedBase;
    } cases[] = {
        {"only capability", {{0x40, 0}}, 0x40, 0x40},
        {"behind power management", {{0x40, 0x50}, {0x50, 0}}, 0x50, 0x50},
        {"list ends without it", {{0x40, 0x50}, {0x50, 0}}, -1, 0},
        {"cycle", {{0x40, 0x48}, {0x48, 0x40}}, -1, 0},
        {"pointer leaving the image", {{0x40, 0xF0}}, -1, 0},
    };
    for (const Case& c : cases) {
        // Each byte holds its own offset, so a value read tells where it came from: the word at
        // 0x40 + 0x12 consists of bytes 52 53 54 55.
        uint8_t cfg[256];
        for (int i = 0; i < 256; ++i)
            cfg[i] = static_cast<uint8_t>(i);
        // Offset 0x34 of PCI configuration space points to the first capability. Each capability
        // starts with its id (0x10 is PCI Express, 0x01 power management) and the offset of the
        // next; 0 ends the list.
        cfg[0x34] = static_cast<uint8_t>(c.caps.front().first);
        for (auto& cap : c.caps) {
            cfg[cap.first] = cap.first == c.pcieAt ? 0x10 : 0x01;
            cfg[cap.first + 1] = static_cast<uint8_t>(cap.second);
        }
        // A valid id sits at 0xF0, but the word at 0xF0 + 0x18 = 0x108 would lie past the 256
        // bytes, so this capability must not be used.
        if (std::string(c.what) == "pointer leaving the image")
            cfg[0xF0] = 0x10;
        uint32_t a = 0, b = 0, ea, eb;
        vt8PcieCapabilityValues(cfg, &a, &b);
        // Without a usable capability the expected base is 0, so the words at 0x12 and 0x18 are
        // expected and not the zeros a and b start with.
        std::memcpy(&ea, cfg + c.expectedBase + 0x12, 4);
        std::memcpy(&eb, cfg + c.expectedBase + 0x18, 4);
        EXPECT_EQ(a, ea) << c.what;
        EXPECT_EQ(b, eb) << c.what;
    }
}

// ---------------------------------------------------------------------------
std::vector<uint8_t> vpd(const std::vector<std::vector<uint8_t>>& resources)
{
    // The image opens with an identifier string: tag 0x82, length 3 low byte first, then the text.
    // No end tag is added, so a search that finds nothing has to stop at the image size.
    std::vector<uint8_t> v = {0x82, 3, 0, 'B', 'r', 'd'};
    for (auto& r : resources)
        v.insert(v.end(), r.begin(), r.end());
    return v;
}

// lengthOverride writes a length that disagrees with the bytes that follow: 0x7FFF is stored as FF
// 7F in front of four real bytes. -1 means the true length.
std::vector<uint8_t> resource(uint8_t tag, const std::string& keywords, int lengthOverride = -1)
{
    size_t n = lengthOverride >= 0 ? static_cast<size_t>(lengthOverride) : keywords.size();
    std::vector<uint8_t> r = {tag, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)};
    r.insert(r.end(), keywords.begin(), keywords.end());
    return r;
}

// A keyword is its two-letter name, one length byte and the data: PN with "123" becomes P, N, 3,
// 1, 2, 3.
std::string kw(const std::string& name, const std::string& data)
{
    return name + static_cast<char>(data.size()) + data;
}

TEST(VpdSerial, KeywordSearchStaysInsideTheVpd)
{
    // The overlong keyword claims 0x40 = 64 bytes where three remain in its resource, and is still
    // found, cut to "ABC". The small tag 0x78 hides the valid SN behind it.
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        bool found;
        std::string serial;
    } cases[] = {
        {"SN after PN in a read-only resource", vpd({resource(0x90, kw("PN", "123") + kw("SN", "SK01234567"))}), true,
         "SK01234567"},
        {"S2 keyword", vpd({resource(0x90, kw("S2", "ZZ9"))}), true, "ZZ9"},
        {"second resource", vpd({resource(0x91, kw("EC", "A")), resource(0x90, kw("SN", "X1"))}), true, "X1"},
        {"first tag not 0x82", {0x90, 2, 0, 'S', 'N'}, false, ""},
        {"small tag ends the search", vpd({{0x78}, resource(0x90, kw("SN", "X1"))}), false, ""},
        {"keyword longer than the resource", vpd({resource(0x90, "SN" + std::string(1, '\x40') + "ABC")}), true,
         "ABC"},
        {"resource length beyond the vpd", vpd({resource(0x90, kw("PN", "1"), 0x7FFF)}), false, ""},
    };
    for (const Case& c : cases) {
        const uint8_t* s = nullptr;
        size_t n = 0;
        bool found = vt8FindVpdSerial(c.image.data(), c.image.size(), &s, &n);
        EXPECT_EQ(found, c.found) << c.what;
        if (found) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(s), n), c.serial) << c.what;
        }
    }
}

// ---------------------------------------------------------------------------
TEST(ControllerListSort, SegmentFirstThenPairwiseBusDeviceFunction)
{
    // A row of in begins with the controller id, followed by bus and device; order lists the ids
    // as they should stand after both passes. The row with buses 0x86 and 0x18 shows that a bus
    // above 0x7F must not compare as negative.
    struct Case {
        std::vector<Vt8BdfEntry> in;
        std::vector<uint32_t> order;
    } cases[] = {
        {{{0, 5, 0, 0, 1}, {1, 2, 0, 0, 0}}, {1, 0}},
        {{{0, 3, 0, 0, 0}, {1, 2, 0, 0, 0}}, {1, 0}},
        // Each of bus, device and function is compared on its own: bus 1
        // device 5 is put after bus 2 device 0.
        {{{0, 1, 5, 0, 0}, {1, 2, 0, 0, 0}}, {1, 0}},
        {{{0, 1, 0, 0, 0}, {1, 2, 0, 0, 0}, {2, 0x86, 0, 0, 0}}, {0, 1, 2}},
        {{{0, 0x86, 0, 0, 0}, {1, 0x18, 0, 0, 0}}, {1, 0}},
    };
    for (Case& c : cases) {
        std::vector<VT8_CTRL_LIST_ENTRY_T> list(c.in.size());
        std::memset(list.data(), 0, list.size() * sizeof list[0]);
        // At the start, row i of both arrays names the same controller. Writing the low id byte is
        // enough because the entries are zeroed and the ids are small.
        for (size_t i = 0; i < list.size(); ++i)
            list[i].ctrlId[0] = static_cast<uint8_t>(c.in[i].ctrlID);
        uint32_t n = static_cast<uint32_t>(list.size());
        // The segment pass goes first and the second pass continues on the arrays it leaves.
        SortCtrlListBasedOnSegmentNo(n, c.in.data(), list.data());
        SortCtrlListBasedOnBDFPasses(n, c.in.data(), list.data());
        for (size_t i = 0; i < n; ++i)
            EXPECT_EQ(vt8ListEntryCtrlId(list[i]), c.order[i]);
    }
}

// ---------------------------------------------------------------------------
TEST(BsgPacket, CallerEntriesThenTheRequestMessage)
{
    // The list ends in a variable number of entries, so zeroed bytes of the computed size back the
    // structure.
    std::vector<uint8_t> listBytes(vt8BufEntryListSize(3), 0);
    auto* list = reinterpret_cast<Vt8BufEntryList*>(listBytes.data());
    list->numOfEntries = 3;
    const uint8_t types[3] = {VT8_BUF_TYPE_RAID_MGMT_CMD, VT8_BUF_TYPE_RAID_MGMT_RESPONSE,
                              VT8_BUF_TYPE_MPI_REPLY_OR_STATUS};
    const uint32_t lengths[3] = {80, 28, 20};
    for (int i = 0; i < 3; ++i) {
        list->bufEntry[i].bufType = types[i];
        list->bufEntry[i].bufLength = lengths[i];
        list->bufEntry[i].buffer = 0x1234;
    }
    // The 0xEE fill makes untouched bytes visible: the zeros expected at 56 to 63 must have been
    // written by the builder.
    std::vector<uint8_t> packet(100, 0xEE);
    // Entries of 8 bytes start at 24: the caller's at 24, 32 and 40, the request's at 48. With the
    // 8 zero bytes from 56 on, the packet is 64 long.
    ASSERT_EQ(vt8BuildBsgMpiPacket(packet.data(), packet.size(), 7, 520, list, 32), 64u);
    EXPECT_EQ(packet[0], 2);
    EXPECT_EQ(packet[8], 7);
    EXPECT_EQ(packet[10] | (packet[11] << 8), 520);
    // The count covers the caller's three entries plus the one added for the request, which has
    // type 0xFE and the 32 bytes of the last argument.
    EXPECT_EQ(packet[16], 4);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(packet[24 + 8 * i], types[i]);
        EXPECT_EQ(packet[24 + 8 * i + 4], lengths[i]);
    }
    EXPECT_EQ(packet[48], 0xFE);
    EXPECT_EQ(packet[52], 32);
    for (int i = 56; i < 64; ++i)
        EXPECT_EQ(packet[i], 0) << i;
    // One byte short of the 64 needed: the result is 0, not a shortened packet.
    EXPECT_EQ(vt8BuildBsgMpiPacket(packet.data(), 63, 7, 520, list, 32), 0u);
}

TEST(ReplyDecoding, StatusIsReadWhereTheReplyKindPutsIt)
{
    // Byte 0 gives the kind. Kind 1 has the status at 4 and the log word at 8, low byte first, so
    // 78 56 34 12 reads as 0x12345678. Kind 2 has them at 14 and 16.
    uint8_t kind1[20] = {1, 0, 0, 0, 0x22, 0x00, 0, 0, 0x78, 0x56, 0x34, 0x12};
    uint8_t kind2[24] = {2};
    kind2[4 + 10] = 0x45;
    kind2[4 + 12] = 0x01;
    uint8_t other[20] = {0xFF};
    uint16_t ioc = 0;
    uint32_t log = 0;
    ASSERT_TRUE(vt8ReplyIOCStatus(kind1, sizeof kind1, &ioc, &log));
    EXPECT_EQ(ioc, 0x22);
    EXPECT_EQ(log, 0x12345678u);
    ASSERT_TRUE(vt8ReplyIOCStatus(kind2, sizeof kind2, &ioc, &log));
    EXPECT_EQ(ioc, 0x45);
    EXPECT_EQ(log, 1u);
    EXPECT_FALSE(vt8ReplyIOCStatus(other, sizeof other, &ioc, &log));
    // Twelve bytes end before the status of kind 2 at offset 14, so the decoder must refuse
    // although the kind is known.
    EXPECT_FALSE(vt8ReplyIOCStatus(kind2, 12, &ioc, &log));
}

TEST(OutgoingHeader, SizesAreCheckedAgainstTheBuffer)
{
    // A single header (type 1) holds its total size at byte 4. An array header (type 2) holds two
    // counts at 2 and 4, which must agree and not be 0, and the element size at 6. Two elements of
    // 8 plus the 8-byte header exactly fill 24; four of 16 need 72 and exceed 32.
    struct Case {
        const char* what;
        std::vector<uint8_t> header;
        uint32_t length;
        uint32_t expected;
    } cases[] = {
        {"single fits", {0x01, 0, 0, 0, 32, 0, 0, 0}, 32, 0},
        {"single too large", {0x01, 0, 0, 0, 64, 0, 0, 0}, 32, VT8_STATUS_INVALID_PARAMETER},
        {"array fits", {0x02, 0, 2, 0, 2, 0, 8, 0}, 24, 0},
        {"array counts differ", {0x02, 0, 3, 0, 2, 0, 8, 0}, 64, VT8_STATUS_INVALID_PARAMETER},
        {"array empty", {0x02, 0, 0, 0, 0, 0, 8, 0}, 64, VT8_STATUS_INVALID_PARAMETER},
        {"array too large", {0x02, 0, 4, 0, 4, 0, 16, 0}, 32, VT8_STATUS_INVALID_PARAMETER},
        {"unknown type", {0x03, 0, 0, 0, 8, 0, 0, 0}, 32, VT8_STATUS_INVALID_PARAMETER},
    };
    for (Case& c : cases) {
        std::vector<uint8_t> buf(c.length > 8 ? c.length : 8, 0);
        std::memcpy(buf.data(), c.header.data(), 8);
        EXPECT_EQ(vt8CheckOutgoingHeader(buf.data(), c.length), c.expected) << c.what;
    }
}

TEST(BusId, SegmentBusDeviceFunctionAreParsedAsHex)
{
    struct Case {
        const char* text;
        uint32_t segment;
        uint32_t bus;
        uint8_t device;
        uint8_t function;
    } cases[] = {
        {"0001:3b:00.1", 1, 0x3b, 0, 1},
        {"10000:00:1f.0", 0x10000, 0, 0x1f, 0},   // a volume-management domain, whole
        {"0100:3b:00.0", 0x100, 0x3b, 0, 0},
        {"0000:86:00.0", 0, 0x86, 0, 0},
    };
    for (Case& c : cases) {
        char text[64];
        // The parser takes a plain char pointer, so it gets a writable copy instead of the
        // literal.
        std::snprintf(text, sizeof text, "%s", c.text);
        // No case expects 99, so an output the parser leaves unwritten fails its comparison.
        uint32_t bus = 99;
        uint8_t dev = 99, fn = 99;
        uint32_t seg = 99;
        EXPECT_EQ(GetBDFfromBusId(&bus, &dev, &fn, text, &seg), 0u);
        EXPECT_EQ(seg, c.segment) << c.text;
        EXPECT_EQ(bus, c.bus) << c.text;
        EXPECT_EQ(dev, c.device) << c.text;
        EXPECT_EQ(fn, c.function) << c.text;
    }
    EXPECT_EQ(GetBDFfromBusId(nullptr, nullptr, nullptr, nullptr, nullptr), VT8_STATUS_NULL_POINTER);
}

}  // namespace
