// Capability questions, limits, geometry rules and property accessors of
// the data manager, answered from records the emulated controller fills.
#include <gtest/gtest.h>

#include "model/ModelLinks.h"
#include "tests/datamgr/EmulatorRun.h"

using namespace dmtest;
using njson = nlohmann::json;

// Checks the calendar helpers without a controller, since they are static and depend on their
// arguments and the time zone alone.
TEST(CtrlDataManagerTime, LeapYearsDatesAndLocalTime)
{
    // Covers the century rule both ways: 2000 is divisible by 400 and is a leap year, while 1900
    // is divisible by 100 only and is not.
    for (const auto& c : std::vector<std::pair<int, int>>{{2000, 1}, {1900, 0}, {2024, 1}, {2023, 0}})
        EXPECT_EQ(CtrlDataManager::isLeapYear(c.first), c.second) << c.first;

    struct Case {
        uint32_t seconds;
        int year, month, day, hour, minute, second;
    };
    // Day numbers count from 0 on 1 January 2000. Day 59 is 31 + 28 and so 29 February, day 365 is
    // the last of that leap year and day 366 opens 2001. 63072000 is day 730 = 366 + 364, the last
    // day of 2001. The final case is the largest 32-bit value.
    const Case cases[] = {
        {0, 2000, 1, 1, 0, 0, 0},
        {86399, 2000, 1, 1, 23, 59, 59},
        {366u * 86400, 2001, 1, 1, 0, 0, 0},
        {365u * 86400, 2000, 12, 31, 0, 0, 0},
        {59u * 86400, 2000, 2, 29, 0, 0, 0},
        // The last day of years that are not leap years, and the day after
        // (values from a calendar, not from this code).
        {63072000u, 2001, 12, 31, 0, 0, 0},
        {63158400u, 2002, 1, 1, 0, 0, 0},
        {757339200u, 2023, 12, 31, 12, 0, 0},
        {3160857599u, 2100, 2, 28, 23, 59, 59},   // 2100 is no leap year
        {3160857600u, 2100, 3, 1, 0, 0, 0},
        {4294967295u, 2136, 2, 7, 6, 28, 15},
    };
    for (const Case& c : cases) {
        // Zeroed first, so a field that the conversion leaves out shows up as 0 and not as a
        // leftover of the previous case.
        CtrlDataManager::DateRecord d{};
        CtrlDataManager::secondsSince2000ToDate(c.seconds, &d);
        // All six fields are compared as one list, so a failure prints the whole date beside the
        // expected one.
        EXPECT_EQ((std::vector<int>{d.year, d.month, d.day, d.hour, d.minute, d.second}),
                  (std::vector<int>{c.year, c.month, c.day, c.hour, c.minute, c.second}))
            << c.seconds;
    }

    // Tests run with TZ=UTC: local time is UTC.
    const time_t t = 946080000;  // 1999-12-25 00:00:00 UTC
    struct tm* tm = CtrlDataManager::getLocalTime(&t);
    ASSERT_NE(tm, nullptr);
    // struct tm counts years from 1900 and months from 0, hence the two corrections.
    EXPECT_EQ(tm->tm_year + 1900, 1999);
    EXPECT_EQ(tm->tm_mon + 1, 12);
    EXPECT_EQ(tm->tm_mday, 25);
    EXPECT_EQ(tm->tm_hour, 0);
    EXPECT_EQ(CtrlDataManager::getDstOffset(), CtrlDataManager::getDstOffset32());
}

TEST(CtrlDataManagerEmulated, GeometryRules)
{
    // Drive-count words: minimum in bits 0-3, maximum in bits 4-15.
    auto raw = [](njson& state, njson bytes, njson statics = njson::object()) {
        njson& st = state["controllers"][0]["staticInfo"];
        // Named fields are set first and the byte patches stored beside them under "raw". A patch
        // list is a JSON object from byte offset to hex text.
        for (auto it = statics.begin(); it != statics.end(); ++it)
            st[it.key()] = it.value();
        st["raw"] = bytes;
    };
    EmuRun r5 = runWithEmulator(
        "raid.json",
        [&](njson& s) {
            // The hex texts are bytes in memory order, so "0401" is the word 0x0104: minimum 4 and
            // maximum 0x10 = 16. "0302" is 0x0203 with minimum 3 and maximum 32. The span limit
            // 0x108 is chosen above one byte: the count comes back as its low byte, 8.
            raw(s, {{"116", "3F"}, {"117", "04"}, {"186", "0202"}, {"188", "0302"}, {"194", "0401"}, {"200", "0302"},
                    {"204", "0208"}, {"244", "F000"}},
                {{"maxPdsPerArray", 32}, {"maxSpansPerLd", 0x108}});
        },
        [](CtrlDataManager* m, njson& out) {
            for (uint8_t level : {0x05, 0x01, 0x20, 0x24, 0x21, 0x23, 0x02}) {
                // 99 marks an output that was not written, so the rows below tell a refused level
                // from one that was answered.
                uint8_t minD = 99, minSpan = 99, maxSpan = 99, spans = 99, minSpans = 99;
                njson row;
                row.push_back(m->getMinimumDrives(&minD, level));
                row.push_back(minD);
                row.push_back(m->getMinPdPerSpan(&minSpan, level));
                row.push_back(minSpan);
                row.push_back(m->getMaxPdPerSpan(&maxSpan, level));
                row.push_back(maxSpan);
                m->getMaxSpanCount(&spans, level);
                m->getMinSpanCount(&minSpans, level);
                row.push_back(spans);
                row.push_back(minSpans);
                // The key is the level in decimal, so 0x20 is found as "32" and 0x24 as "36".
                out[std::to_string(level)] = row;
            }
        });
    const njson& o = r5.results;
    // The status is unsigned, so the failure value is written as 0xFFFFFFFF and not as -1, which
    // JSON would hold as a different number.
    const njson fail = 0xFFFFFFFFu;
    // level: status, min, status, min/span, status, max/span, max spans, min spans
    EXPECT_EQ(o["5"], njson({0, 3, 0, 3, 0, 32, 1, 1}));
    EXPECT_EQ(o["1"], njson({0, 2, 0, 2, 0, 32, 1, 1}));  // maximum from the r1E word 0x0203
    // RAID10 family with RAID10 (0x0104) and r1E (0x0203): smallest minimum
    // of 4 and 3; per span 4/2 against 3 (r1E is not halved); largest
    // maximum of 16/2 and 32.
    EXPECT_EQ(o["32"], njson({0, 3, 0, 2, 0, 32, 8, 2}));
    EXPECT_EQ(o["36"], njson({0, 2, 0, 1, 0, 16, 8, 2}));
    // Only the maximum per span is of interest for this level; the other columns are left
    // unchecked.
    EXPECT_EQ(o["33"][4], 0);
    EXPECT_EQ(o["33"][5], 32);
    // A level without a rule fails and leaves the three drive counts at 99. The span questions
    // still answer 1 and 1.
    EXPECT_EQ(o["35"], njson({fail, 99, fail, 99, fail, 99, 1, 1}));
    EXPECT_EQ(o["2"], njson({fail, 99, fail, 99, fail, 99, 1, 1}));

    EmuRun none = runWithEmulator(
        "raid.json", [&](njson& s) { raw(s, {{"116", "00"}, {"117", "00"}, {"244", "F000"}}); },
        [](CtrlDataManager* m, njson& out) {
            // maxSpan starts at 99, so the 0 expected below must have been written by the call.
            uint8_t minD = 0, minSpan = 0, maxSpan = 99;
            m->getMinimumDrives(&minD, 0x20);
            m->getMinPdPerSpan(&minSpan, 0x20);
            m->getMaxPdPerSpan(&maxSpan, 0x20);
            out = {minD, minSpan, maxSpan};
        });
    // With bytes 116 and 117 at zero, level 0x20 gets 240 for both minimums, the same number as
    // the F0 at byte 244, and 0 as the maximum per span.
    EXPECT_EQ(none.results, njson({240, 240, 0}));
}

// Sets fields in the record and then takes the population mark from some of them, to show which
// questions look at the mark and which read the field regardless.
TEST(CtrlDataManagerEmulated, CapabilityQuestionsFollowTheMask)
{
    EmuRun run = runWithEmulator(
        "raid.json",
        [](njson& s) {
            njson& c = s["controllers"][0];
            c["staticInfo"]["supportPatrolRead"] = true;
            c["staticInfo"]["supportEkm"] = 2;
            c["staticInfo"]["supportOce"] = 1;
            c["staticInfo"]["maxParallelFwDwlndDrives"] = 300;
            c["staticInfo"]["maxPersistentId"] = 0x00010005;
            c["staticInfo"]["supportKekHmacSaltMgmt"] = true;
            c["staticInfo"]["supportDebugStateSettings"] = false;
            c["staticInfo"]["supportPowerStateChange"] = 2;
            c["staticInfo"]["maxPds"] = 200;
            c["staticInfo"]["hddSupported"] = true;
            c["staticInfo"]["ssdSupported"] = false;
            // Values set above stay in the record, but these fields count as not filled in. Patrol
            // read is thus true in the record and still reported as unsupported.
            c["staticInfoUnpopulated"] = {"supportPatrolRead", "maxHostPds", "supportLdUnmap", "maxPds",
                                          "hddSupported"};
        },
        [](CtrlDataManager* m, njson& out) {
            // debug and addition start as true because false is expected for them. They prove that
            // these questions write their output in the negative case too.
            bool pr = false, ekm = false, kek = false, debug = true, addition = true, expansion = false;
            bool unmap = false, wsUnmap = false;
            m->isPatrolReadSupported(pr);
            m->isEKMSupported(ekm);
            m->isKekHmacInfoSupported(kek);
            m->isDebugStateInfoSupported(debug);
            m->isOCESupportedWithDriveAddition(addition);
            m->isOCESupportedWithVDExpansion(expansion);
            m->doesCtrlSupportUnmap(unmap, wsUnmap);
            uint8_t parallel = 0, power = 0;
            m->getMaxParallelFwDwlndDrives(parallel);
            m->isManualPDPowerStateSupported(&power);
            // 7 is a marker: it survives for the host-drive limit, whose question writes nothing,
            // and is replaced in the other two.
            uint16_t persistent = 7, hostPds = 7, maxPds = 7;
            m->getMaxPersistentId(&persistent);
            m->getMaxHostPDs(&hostPds);
            m->getMaxAllowedPD(&maxPds);
            bool found = false;
            std::string name;
            uint8_t loc = 0, type = 0, id = 0;
            // An unknown receptacle is not an error: the call returns 0 and reports through found
            // that there is none.
            out["receptacle"] = m->getReceptacleInfo(0, found, name, loc, type, id);
            out["found"] = found;
            out["flags"] = {pr, ekm, kek, debug, addition, expansion, unmap};
            out["numbers"] = {parallel, power, persistent, hostPds, maxPds};
            out["yesNo"] = {m->isMultiFunctionSupported(), m->isCtrlSupportsHDD(), m->isDegradedMediaSupported()};
            json::Object caps;
            out["capsStatus"] = m->getShowCapabilities(caps);
            out["caps"] = rowsJson(caps);
        });
    const njson& o = run.results;
    // Unmarked patrol read leaves false; EKM code 2 counts; KEK/HMAC is byte
    // 133 bit 7 and debug state byte 134 bit 0; expansion mode 1.
    EXPECT_EQ(o["flags"], njson({false, true, true, false, false, true, false}));
    // 300 delivered as its low byte; power-state code 2; persistent id low
    // 16 bits; unmarked host-drive limit left alone; drive limit copied
    // without a mask test.
    EXPECT_EQ(o["numbers"], njson({44, 1, 5, 7, 200}));
    EXPECT_EQ(o["receptacle"], 0);
    EXPECT_EQ(o["found"], false);
    EXPECT_EQ(o["capsStatus"], 0);
    // The level codes in words, joined in the order of the codes that the level list returns for
    // the same fixture.
    EXPECT_EQ(valueIn(o["caps"], "Supported RAID Levels"), "S:RAID0, RAID1, RAID5, RAID6, RAID10, RAID50, RAID60");
    EXPECT_EQ(valueIn(o["caps"], "Mix of SSD/HDD in VD"), "S:Not Allowed");
    // The HDD bit is in the record but not marked: the row stays, empty.
    EXPECT_EQ(valueIn(o["caps"], "Supported Drive Media Types"), "S:");
}

// Walks through the property setters that depend on other fields: read-only marks, security
// settings that switch each other off, narrow bit fields and the name. One commit at the end
// carries the result of all of them.
TEST(CtrlDataManagerEmulated, PropertyAccessorsAndSetters)
{
    EmuRun run = runWithEmulator(
        "raid.json",
        [](njson& s) {
            njson& p = s["controllers"][0]["properties"];
            // These three cannot be changed. Two of them are copyback settings, which leaves the
            // SSD one open to setAllCopyback.
            p["readOnly"] = {"bootMode", "replaceDrive", "hddSmarterEnabled"};
            p["unpopulated"] = {"rebuildRate"};
            p["current"]["orvantineOnJbod"] = false;
            p["current"]["hostSecurityOnJbod"] = true;
            p["current"]["securityOnUnconfigured"] = false;
            // Fills the name field to its last byte, so reading has to stop at the field's width
            // and cannot rely on a terminator.
            p["current"]["name"] = "Ctrl\tName-0123456789abcdefghijkl";  // 32 bytes, no terminator
        },
        [](CtrlDataManager* m, njson& out) {
            uint8_t rate = 0, pop = 9, mod = 9;
            m->getRebuildRate(&rate, &pop, &mod);
            out["rebuildRate"] = {rate, pop, mod};
            uint8_t replace = 0, hdd = 0, ssd = 0;
            uint32_t two = 2;
            // One request for all copyback settings. The three outputs tell which of them could be
            // changed: 0 for the two read-only ones and 1 for the SSD setting, which is then read
            // back as 1 while the HDD state stays 0.
            m->setAllCopyback(&two, &replace, &hdd, &ssd);
            uint32_t ssdState = 0, hddState = 0;
            uint8_t p = 0, md = 0;
            m->getSSDSMARTCopyBackState(&ssdState, &p, &md);
            m->getSMARTCopyBackState(&hddState, &p, &md);
            out["copyback"] = {replace, hdd, ssd, ssdState, hddState};

            // Reads all three settings after a step, because a setter may change a neighbour as
            // well as its own field.
            auto security = [&]() {
                uint32_t orv = 0, host = 0, uncfg = 0;
                m->getOrvantinOnAdvHostPD(&orv, &p, &md);
                m->getHostSecurityOnAdvHostPD(&host, &p, &md);
                m->getOrvantinOnUnconfiguredPD(&uncfg, &p, &md);
                return njson({orv, host, uncfg});
            };
            uint8_t one = 1, zero = 0, twoByte = 2;
            // Host security is on at the start. Turning this setting on switches it off, so the
            // state goes from 0, 1, 0 to 1, 0, 0.
            m->setOrvantinOnAdvHostPD(&one);
            out["orv1"] = security();
            m->setHostSecurityOnAdvHostPD(&one);
            // Switching off has no effect on host security, which was turned on just before and
            // stays on: 0, 1, 0.
            m->setOrvantinOnAdvHostPD(&zero);
            out["orv0"] = security();
            // The value 2 reads back as 0 here, yet host security goes from 1 to 0. The neighbour
            // is cleared by a nonzero argument, not by the stored result.
            m->setOrvantinOnAdvHostPD(&twoByte);
            out["orv2"] = security();
            m->setHostSecurityOnAdvHostPD(&one);
            // Turning on security for unconfigured drives also switches host security off.
            m->setOrvantinOnUnconfiguredPD(&one);
            out["uncfg1"] = security();
            // The other direction differs: host security comes back on and the unconfigured
            // setting stays, giving 0, 1, 1.
            m->setHostSecurityOnAdvHostPD(&one);
            out["host1"] = security();

            uint8_t detection = 6;
            m->setPDDgdDetectionType(&detection);  // two-bit field keeps 6 & 3
            uint8_t dt = 0;
            m->getPDDgdDetectionType(&dt, &p, &md);
            out["detection"] = dt;

            std::string name = "x:";
            // getName appends to the string it is given, so the prefix stays in front. The tab in
            // the stored name comes out as a space.
            m->getName(&name, &p, &md);
            out["name"] = name;
            // Shorter than the old name, so leftovers of the 32 bytes would show behind it if the
            // field were not cut off properly.
            m->setName("Renamed");
            std::string renamed;
            m->getName(&renamed, &p, &md);
            out["renamed"] = renamed;
            out["commit"] = m->endCtrlPropUpdate();
        });
    const njson& o = run.results;
    EXPECT_EQ(o["rebuildRate"], njson({30, 0, 1}));  // value even when unpopulated
    EXPECT_EQ(o["copyback"], njson({0, 0, 1, 1, 0}));  // only the SSD bit is modifiable
    EXPECT_EQ(o["orv1"], njson({1, 0, 0}));
    EXPECT_EQ(o["orv0"], njson({0, 1, 0}));
    EXPECT_EQ(o["orv2"], njson({0, 0, 0}));
    EXPECT_EQ(o["uncfg1"], njson({0, 0, 1}));
    EXPECT_EQ(o["host1"], njson({0, 1, 1}));
    EXPECT_EQ(o["detection"], 2);
    EXPECT_EQ(o["name"], "x:Ctrl Name-0123456789abcdefghijkl");
    EXPECT_EQ(o["renamed"], "Renamed");
    EXPECT_EQ(o["commit"], 0);
    // All the setters above end up in a single write.
    EXPECT_EQ(countDcmd(run, "0x01020200"), 1u);
    const njson& current = run.state["controllers"][0]["properties"]["current"];
    EXPECT_EQ(current["name"], "Renamed");
    EXPECT_EQ(current["ssdSmarterEnabled"], true);
    EXPECT_EQ(current["hostSecurityOnJbod"], true);
    EXPECT_EQ(current["securityOnUnconfigured"], true);
}

// The model asks its controller questions through the link, which keeps
// each answer for the rest of the command line: a property changed in
// between is seen by the next question.
TEST(CtrlDataManagerEmulated, ModelQuestionsSeeAPropertyChangedInTheSameRun)
{
    // The flag starts as false, so the change made later in the run is visible.
    EmuRun run = runWithEmulator(
        "raid.json", [](njson& s) { s["controllers"][0]["properties"]["current"]["hostSecurityOnJbod"] = false; },
        [](CtrlDataManager* m, njson& out) {
            CtrlDataLink& link = ctrlDataLink();
            Controller* c = m->getController();
            auto hostSecurity = [&]() {
                // Both start as the opposite of the first answers, so the values returned are
                // those the link wrote.
                bool enabled = true, populated = false;
                uint32_t status = link.isHostSecurityOnAdvHostPDEnabled(c, enabled, populated);
                return njson({status, enabled, populated});
            };
            // Asked twice: the second answer has to equal the first. Braces evaluate from left to
            // right, so the order of the two questions is fixed.
            out["before"] = {hostSecurity(), hostSecurity()};
            uint8_t one = 1;
            m->setHostSecurityOnAdvHostPD(&one);
            // Still before the commit, so the link must see the value in the manager's changed
            // record and not what the controller last confirmed.
            out["after"] = {hostSecurity(), hostSecurity()};
            m->endCtrlPropUpdate();
            // 7 is a marker, and the checks below want the two answers to be equal and different
            // from it.
            uint8_t units = 7;
            link.getSupportedSizeBaseUnits(c, units);
            uint8_t again = 7;
            link.getSupportedSizeBaseUnits(c, again);
            out["units"] = {units, again};
        });
    const njson& o = run.results;
    EXPECT_EQ(o["before"], njson({{0, false, true}, {0, false, true}}));
    EXPECT_EQ(o["after"], njson({{0, true, true}, {0, true, true}}));
    EXPECT_EQ(o["units"][0], o["units"][1]);
    EXPECT_NE(o["units"][0], 7);
    EXPECT_EQ(countDcmd(run, "0x01010000"), 1u);
}

// A rejected write is reported once. The change is then no longer waiting, so another commit has
// nothing to send.
TEST(CtrlDataManagerEmulated, FailedCommitIsNotRepeated)
{
    EmuRun run = runWithEmulator(
        "raid.json",
        [](njson& s) {
            // There is no "once" mark here, so a second write would fail with 3 as well. The 0
            // from the second commit therefore means that nothing was sent.
            s["controllers"][0]["faults"] = njson::array({{{"dcmd", "0x01020200"}, {"fwStatus", 3}}});
        },
        [](CtrlDataManager* m, njson& out) {
            uint8_t rate = 50;
            m->setRebuildRate(&rate);
            out["first"] = m->endCtrlPropUpdate();
            out["second"] = m->endCtrlPropUpdate();
            uint8_t now = 0, p = 0, md = 0;
            // The manager's copy still has the new rate although the controller refused it, so
            // later questions in this run answer 50.
            m->getRebuildRate(&now, &p, &md);
            out["kept"] = now;
        });
    EXPECT_EQ(run.results["first"], 3);
    EXPECT_EQ(run.results["second"], 0);
    EXPECT_EQ(run.results["kept"], 50);
    EXPECT_EQ(countDcmd(run, "0x01020200"), 1u);
}

TEST(CtrlDataManagerAutoConfig, OptionTexts)
{
    // The top bit marks the secure form of an option: 0x00000005 is "R0WB" and 0x80000005
    // "SecureR0WB". It makes no difference for option 1, which stays "UGood", and a number without
    // a text gives "Unknown".
    const std::pair<uint32_t, const char*> cases[] = {
        {0x80000002u, "SecureJBOD"}, {0x80000004u, "SecureR0"}, {0x80000001u, "UGood"}, {0x00000003u, "JBOD"},
        {0x00000005u, "R0WB"},       {0x80000005u, "SecureR0WB"}, {0x00000000u, "None"}, {0x00000009u, "Unknown"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CtrlDataManager::autoConfigOptionText(c.first), c.second) << std::hex << c.first;
}

// The show, the check and the set each depend on the same read, so all three must cope with its
// failure and none may go on to the write.
TEST(CtrlDataManagerEmulated, AutoConfigReadFailureMakesNoRowsAndNothingSettable)
{
    // This controller does not answer the auto-configuration read.
    EmuRun run = runWithEmulator("raid.json", nullptr, [](CtrlDataManager* m, njson& out) {
        out["show"] = m->getAutoConfigInfo();
        // Starts as false, so the true expected below was set by the failing check.
        bool notModifiable = false;
        uint32_t option = 4;
        out["settable"] = m->isUsrAutoCfgSupp(&option, false, true, notModifiable);
        out["notModifiable"] = notModifiable;
        uint8_t setting[24] = {};
        // Stays empty when the set fails, so the caller can test it before looking for a result
        // map.
        fw::HeldAnswer result;
        out["set"] = m->setAutoConfigInfo(false, false, false, setting, nullptr, &result);
        out["resultMap"] = static_cast<bool>(result);
    });
    EXPECT_NE(run.results["show"], 0);
    EXPECT_EQ(run.results["settable"], false);
    EXPECT_EQ(run.results["notModifiable"], true);
    EXPECT_NE(run.results["set"], 0);
    EXPECT_EQ(run.results["resultMap"], false);   // nothing handed over
    EXPECT_EQ(countDcmd(run, "0x04080200"), 0u);  // nothing sent after the failed read
}
