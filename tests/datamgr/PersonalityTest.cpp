// The personality group against a scripted firmware: the list read once,
// current / requested / named lookups, the personality section, the change
// request, and lists whose header claims more than the buffer holds.
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../controller/FakeLibrary.h"
#include "controller/Controller.h"
#include "controller/TriModeControllerExplorer.h"
#include "datamgr/CtrlDataManager.h"
#include "output/ResultReporter.h"
#include "output/DebugLog.h"
#include "storagelib/abi/Kv8Structs.h"
#include "tests/datamgr/EmulatorRun.h"

using njson = nlohmann::json;

namespace {

// Runs the real controller and personality code against a library entry point that answers from a
// script. The fixture points g_fw at its own ScriptedFirmware, installs entry() as the override
// and creates the controller and its data manager on top. A test fills the script before the first
// lookup, since the manager keeps the list once it has been read. It then checks statuses,
// outputs, the response section, and the reads and change frames that entry() recorded.
struct Entry {
    uint8_t flags;
    uint8_t id;
    std::string name;  // up to 32 bytes, no terminator when 32
};

// The header fields are kept apart from the entries so that a header can contradict the data
// behind it. listReads and setFrames are written by entry(); the rest is input from the test,
// except that listFailures counts down as it is used.
struct ScriptedFirmware {
    std::vector<Entry> entries;
    uint16_t claimedCount = 0xFFFF;   // header count; 0xFFFF: the real count
    uint16_t claimedPlaced = 0xFFFF;  // header placed count; 0xFFFF: the claimed count
    uint16_t elementSize = sizeof(KV8_PERSONALITY_INFO);
    uint16_t listFailures = 0;        // next list reads that fail with status 3
    unsigned listReads = 0;
    std::vector<VT8_DCMD_PASSTHRU_T> setFrames;
};
// entry() is installed as a plain function with no context argument, so it reaches the fixture's
// script through this pointer. It is valid only between SetUp and TearDown.
ScriptedFirmware* g_fw = nullptr;

uint32_t entry(LibCmdParam* p)
{
    using fake::buffer;
    if (!(p->cmdType == VT8_CMD_TYPE_MPI && p->cmd == VT8_DCMD_PASSTHRU))
        return fake::answer(p, 0);
    const VT8_DCMD_PASSTHRU_T* frame = fake::frame(p);
    if (frame->opcode == 0x01010000) {
        uint8_t* st = buffer(p, 2);
        st[0] = 0x39;
        // The change request test expects this same reference back in the first mailbox word.
        const uint32_t ref = 0x00AB0004;
        std::memcpy(st + 8, &ref, 4);
        // The fifth buffer exists only in some requests, so the count is checked before it is
        // touched.
        if (p->numDataBufElements > 4)
            buffer(p, 4)[0] = VT8_HEADER_FILLED_ARRAY;  // no receptacles
        for (unsigned i = 2; i < p->numDataBufElements; ++i)
            fake::markFilled(p, i);
    } else if (frame->opcode == KV8_DCMD_PERSONALITY_GET) {
        // Counted before the failure check, so a read that fails counts too.
        ++g_fw->listReads;
        if (g_fw->listFailures > 0) {
            --g_fw->listFailures;
            const uint8_t ext[8] = {};
            return fake::dcmdFailure(p, 3, ext);
        }
        uint8_t* list = buffer(p, 2);
        const uint32_t length = p->databuf[2].length;
        const uint16_t count =
            g_fw->claimedCount == 0xFFFF ? static_cast<uint16_t>(g_fw->entries.size()) : g_fw->claimedCount;
        list[0] = 0x3A;
        std::memcpy(list + 2, &count, 2);
        // Without its own override the placed count follows the claimed count, not the number of
        // entries: claiming 60000 alone would also place 60000.
        const uint16_t placed = g_fw->claimedPlaced == 0xFFFF ? count : g_fw->claimedPlaced;
        std::memcpy(list + 4, &placed, 2);
        std::memcpy(list + 6, &g_fw->elementSize, 2);
        for (size_t i = 0; i < g_fw->entries.size(); ++i) {
            // Records start after the 8-byte header and follow at the scripted element size. With
            // 48 bytes, the 21st starts at 968 and ends at 1016, inside a 1024-byte buffer; a 22nd
            // would end at 1064 and is not written.
            const size_t at = 8 + i * g_fw->elementSize;
            if (at + sizeof(KV8_PERSONALITY_INFO) > length)
                break;
            uint8_t* e = list + at;
            e[8] = g_fw->entries[i].flags;
            e[12] = g_fw->entries[i].id;
            // At most 32 bytes are copied and no terminator is added, so a full-length name ends
            // only by the size of its field.
            std::memcpy(e + 13, g_fw->entries[i].name.data(), std::min<size_t>(32, g_fw->entries[i].name.size()));
        }
        fake::markFilled(p, 2);
    } else if (frame->opcode == KV8_DCMD_PERSONALITY_SET) {
        // The frame is stored by value, so a test can inspect it after the call has returned.
        g_fw->setFrames.push_back(*frame);
    }
    return fake::answer(p, 0);
}

class PersonalityTest : public ::testing::Test {
protected:
    // The script and the override are in place before the controller is created, so whatever it
    // sends from then on reaches entry().
    void SetUp() override
    {
        debugLevel = 0;
        g_fw = &fw;
        TriModeControllerExplorer::getInstance()->resetForTests();
        TriModeControllerExplorer::setLibraryEntryOverride(&entry);
        controller = TriModeController::create(&id);
        m = CtrlDataManager::getInstance(controller);
        ResultReporter::resetForCommand();
    }
    // Undoes SetUp from the top down: the managers go before the controller they were obtained
    // for, and g_fw is cleared only after the override is gone, so entry() cannot run with a null
    // script.
    void TearDown() override
    {
        CtrlDataManager::freeAll();
        controller->release();
        TriModeControllerExplorer::setLibraryEntryOverride(nullptr);
        TriModeControllerExplorer::getInstance()->resetForTests();
        g_fw = nullptr;
    }
    // The response data the section filled.
    njson section()
    {
        json::Object out;
        // The response object is a member of ResultReporter that outsiders cannot read, hence the
        // derived type. A newly made Peek sees what the manager reported because reporters share
        // that object.
        struct Peek : ResultReporter {
            json::Object response() const { return *m_responseObject; }
        } peek;
        return dmtest::printed(peek.response());
    }
    std::string current(uint8_t& idOut)
    {
        std::string name;
        EXPECT_EQ(m->getCurrentPersonality(&idOut, &name), 0u);
        return name;
    }

    ScriptedFirmware fw;
    TriModeCtrlId id{4, 0, 0, 0, 2, 1, 0, "", 0, 0, 0, 255, 0, ""};
    Controller* controller = nullptr;
    CtrlDataManager* m = nullptr;
};

// Bits of the flags byte in a list record. MUT | CUR is 5 and gives Yes for IsCurrent and
// IsMutable; FORCE | REQ is 10 and gives Yes for IsRequested and IsMutableWithForce.
enum : uint8_t { MUT = 1, FORCE = 2, CUR = 4, REQ = 8 };

TEST_F(PersonalityTest, SectionWithCurrentRequestedAndAvailable)
{
    // The tab in the second name shows where filtering happens: the section prints a space in its
    // place, while the lookup by id returns the tab.
    fw.entries = {{MUT | CUR, 2, "RAID"}, {FORCE | REQ, 1, "HBA\tmode"}, {0, 5, "JBOD-only"}};
    ASSERT_EQ(m->getCtrlPersonalityInfo(), 0u);
    EXPECT_EQ(section(), njson::parse(R"J([
        ["Personality Information",[[["Prop","Controller Personality"],["Description","RAID"]],
                                    [["Prop","Requested Personality"],["Description","HBA mode"]]]],
        ["Available Personality Information",[
            [["ID",2],["Name","RAID"],["IsCurrent","Yes"],["IsRequested","No"],["IsMutable","Yes"],["IsMutableWithForce","No"]],
            [["ID",1],["Name","HBA mode"],["IsCurrent","No"],["IsRequested","Yes"],["IsMutable","No"],["IsMutableWithForce","Yes"]],
            [["ID",5],["Name","JBOD-only"],["IsCurrent","No"],["IsRequested","No"],["IsMutable","No"],["IsMutableWithForce","No"]]]]])J"));

    // The name by id comes unchanged; the lookups use the cached list.
    std::string name;
    EXPECT_EQ(m->getPersonalityName(1, &name), 0u);
    EXPECT_EQ(name, "HBA\tmode");
    name.clear();
    // No entry has id 9, and an unknown id yields the text "Unknown" rather than an empty name.
    m->getPersonalityName(9, &name);
    EXPECT_EQ(name, "Unknown");
    uint8_t requestedId = 0;
    std::string requested;
    m->getRequestedPersonality(&requestedId, &requested);
    EXPECT_EQ(requestedId, 1);
    bool withForce = false, withoutForce = false, raid = false;
    std::string changeName;
    // Entry 1 carries FORCE without MUT, so a change to it is possible only with force.
    m->isPersonalityChangeSupportedWithoutForce(1, withForce, withoutForce, &changeName);
    EXPECT_TRUE(withForce);
    EXPECT_FALSE(withoutForce);
    m->isRAIDPersonalitySupported(raid);
    EXPECT_TRUE(raid);
    // One read serves the section and the five lookups after it.
    EXPECT_EQ(fw.listReads, 1u);
}

TEST_F(PersonalityTest, EdgeLists)
{
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        uint8_t id;
        std::string current;
        bool availableShown;
    };
    const std::string name32(32, 'N');
    const Case cases[] = {
        {"none marked current", {{MUT, 2, "RAID"}}, 255, "Unknown", true},
        {"two marked current: the first wins", {{CUR, 1, "HBA"}, {CUR, 2, "RAID"}}, 1, "HBA", true},
        {"a name of 32 characters without terminator", {{CUR, 7, name32}}, 7, name32, true},
        {"no entries", {}, 255, "Unknown", false},
    };
    for (const Case& c : cases) {
        // The framework has already run SetUp once, so each round first takes that down. Without a
        // new manager, a later case would still see the list cached by an earlier one. The
        // framework's own TearDown then closes the last round.
        TearDown();
        fw = ScriptedFirmware();
        fw.entries = c.entries;
        SetUp();
        uint8_t currentId = 0;
        EXPECT_EQ(current(currentId), c.current) << c.name;
        EXPECT_EQ(currentId, c.id) << c.name;
        ASSERT_EQ(m->getCtrlPersonalityInfo(), 0u);
        const njson s = section();
        EXPECT_EQ(s[0], njson::parse(R"J(["Personality Information",[[["Prop","Controller Personality"],["Description",")J" +
                                    c.current + R"J("]]]])J"))
            << c.name;
        // With no entries the table of available personalities is left out altogether, not printed
        // empty.
        EXPECT_EQ(s.size(), c.availableShown ? 2u : 1u) << c.name;
    }
}

TEST_F(PersonalityTest, AHeaderThatDoesNotFitWhatArrivedIsAFailedRead)
{
    // 21 entries of 48 bytes fit in the 1024 bytes the list is read into.
    // A count the controller claims beyond that room is read again with
    // room for all: still placing 21, it withheld some, and like any other
    // header that does not fit it fails the read.
    struct Case {
        const char* name;
        uint16_t count, placed, element;
        uint32_t status;
    };
    // A header is accepted only if all the entries it counts were placed and its elements can hold
    // a full record. Placing 20 of 21 fails because 21 would have fitted, in 1016 of 1024 bytes.
    const Case cases[] = {
        {"claims more than fits, places 21 however large its buffer", 60000, 21, 48, 0x10000009},
        {"claims what it has", 21, 21, 48, 0},
        {"places more than arrived", 60000, 60000, 48, 0x10000009},
        {"places fewer than it has, with room", 21, 20, 48, 0x10000009},
        {"places more than it has", 20, 21, 48, 0x10000009},
        {"elements smaller than a record", 21, 21, 12, 0x10000009},
    };
    for (const Case& c : cases) {
        TearDown();
        fw = ScriptedFirmware();
        for (int i = 0; i < 21; ++i)
            fw.entries.push_back({0, static_cast<uint8_t>(i), "P" + std::to_string(i)});
        // The requested mark sits on the last entry, so finding P20 proves that the list was kept
        // to its end.
        fw.entries.back().flags = REQ;
        fw.claimedCount = c.count;
        fw.claimedPlaced = c.placed;
        fw.elementSize = c.element;
        SetUp();
        EXPECT_EQ(m->getCtrlPersonalityInfo(), c.status) << c.name;
        // No entry has id 77, so finding it and "preset" again after a failure shows that neither
        // output was written.
        uint8_t id = 77;
        std::string name = "preset";
        EXPECT_EQ(m->getRequestedPersonality(&id, &name), c.status) << c.name;
        if (c.status == 0) {
            const njson s = section();
            EXPECT_EQ(s[1][1].size(), 21u) << c.name;
            EXPECT_EQ(name, "presetP20") << c.name;   // appended to what the caller holds
        } else {
            EXPECT_EQ(id, 77) << c.name;
            EXPECT_EQ(name, "preset") << c.name;
        }
    }
}

// A failed load is not cached: the first call fails with status 3, the second reads again, and the
// third is served from the cache, which makes two reads.
TEST_F(PersonalityTest, FailedLoadIsTriedAgainAndLeavesOutputs)
{
    fw.entries = {{CUR, 2, "RAID"}};
    fw.listFailures = 1;
    uint8_t currentId = 77;
    std::string name = "preset";
    EXPECT_EQ(m->getCurrentPersonality(&currentId, &name), 3u);
    EXPECT_EQ(currentId, 77);
    EXPECT_EQ(name, "preset");
    EXPECT_EQ(m->getCtrlPersonalityInfo(), 0u);
    EXPECT_EQ(m->getCtrlPersonalityInfo(), 0u);
    EXPECT_EQ(fw.listReads, 2u);
}

TEST_F(PersonalityTest, ChangeRequestCarriesReferenceIdAndForce)
{
    // The two bytes of the id differ, so an exchange of them would show up as 0x0201. It lies in
    // mailbox bytes 4 and 5, right after the four-byte reference, with the force flag in byte 6.
    EXPECT_EQ(m->setPersonality(0x0102, 1), 0u);
    ASSERT_EQ(fw.setFrames.size(), 1u);
    const VT8_DCMD_PASSTHRU_T& f = fw.setFrames[0];
    EXPECT_EQ(f.mbox.w[0], 0x00AB0004u);
    EXPECT_EQ(f.mbox.s[2], 0x0102);
    EXPECT_EQ(f.mbox.b[6], 1);
}

}  // namespace
