// Bitmaps and single records that claim what did not arrive: the
// patrol-read and consistency-check maps whose count reaches past the words
// that arrived or past the buffer the first answer's count sized, and the
// virtual drive information whose records arrived short. The view or the
// set fails naming the read (exit 9, the library's "does not fit" status),
// nothing is written past a buffer (the sanitizer build stops on any such
// write or read), and a set that failed changed nothing.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nlohmann::json;

// The second read of a property group (sized by the first) answers map
// `buffer` claiming `bits` valid bits.
json secondMapClaims(const char* dcmd, int buffer, int bits)
{
    return {{"dcmd", dcmd}, {"once", true}, {"skip", 1}, {"bitmapBits", bits}, {"bitmapBuffer", buffer}};
}

// The second read answered whole by the fault: only the map at data index
// `buffer` arrives, claiming 8,192 bits with one word.
json secondAnswerGiven(const char* dcmd, int buffer)
{
    json data = json::array();
    for (int i = 0; i < buffer; ++i)
        data.push_back("");
    data.push_back("00200000ffffffff");
    return {{"dcmd", dcmd}, {"once", true}, {"skip", 1}, {"data", data}};
}

struct MapCase {
    const char* name;
    json fault;
    std::vector<std::string> words;
    const char* description;   // whole, or its start when it ends in ": "
};

void PrintTo(const MapCase& c, std::ostream* os) { *os << c.name; }

class ScheduleMapClaims : public ::testing::TestWithParam<MapCase> {};

TEST_P(ScheduleMapClaims, TheReadFailsNamingItAndNothingIsWrittenOrReadPastTheMap)
{
    const MapCase& c = GetParam();
    const json clean = e2e::fixture("raid.json");
    // The two schedules as the clean controller shows them.
    auto shown = [](const e2e::System& on, const char* which) {
        const vttest::RunResult r = on.run("marnexa2", {"/c0", "show", which, "j"});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        return e2e::dataOf(e2e::parseDocument(r.out)["Controllers"][0]);
    };
    const e2e::System cleanSystem(clean);
    const json before = shown(cleanSystem, "cc");
    const json beforePr = shown(cleanSystem, "pr");

    e2e::System sys(e2e::withFaults(clean, json::array({c.fault})));
    std::vector<std::string> args = c.words;
    args.push_back("j");
    const vttest::RunResult r = sys.run("marnexa2", args);
    EXPECT_EQ(r.exitCode, 9) << r.out << r.err;
    const json doc = e2e::parseDocument(r.out);
    const json status = doc["Controllers"][0]["Command Status"];
    EXPECT_EQ(status["Status"], "Failure") << r.out;
    const std::string description = status.value("Description", "");
    const std::string expected = c.description;
    if (expected.size() > 2 && expected.compare(expected.size() - 2, 2, ": ") == 0)
        EXPECT_EQ(description.rfind(expected, 0), 0u) << description;
    else
        EXPECT_EQ(description, expected);

    // Whatever the command was, the controller holds what it held: the
    // fault is spent, and both schedules show as before.
    EXPECT_EQ(shown(sys, "cc"), before);
    EXPECT_EQ(shown(sys, "pr"), beforePr);
}

INSTANTIATE_TEST_SUITE_P(
    Maps, ScheduleMapClaims,
    ::testing::Values(
        // The sets: the excluded-VD map is cleared in its buffer and sent
        // back as long as its count says.
        MapCase{"SetCcExcludedMap", secondMapClaims("0x01080200", 3, 8192), {"/c0", "set", "cc", "excludevd=none"},
                "Could not read the consistency check properties (0x01080200): its excluded virtual drive map "
                "claims 8192 bits, more than its buffer of 36 bytes holds."},
        MapCase{"SetPrExcludedMap", secondMapClaims("0x01040200", 3, 8192),
                {"/c0", "set", "patrolread", "excludevd=none"},
                "Could not read the patrol read properties (0x01040200): its excluded virtual drive map claims 8192 "
                "bits, more than its buffer of 36 bytes holds."},
        MapCase{"SetCcAnswerGiven", secondAnswerGiven("0x01080200", 3), {"/c0", "set", "cc", "excludevd=none"},
                "Could not read the consistency check properties (0x01080200): "},
        MapCase{"SetPrAnswerGiven", secondAnswerGiven("0x01040200", 3), {"/c0", "set", "patrolread", "excludevd=none"},
                "Could not read the patrol read properties (0x01040200): "},
        // The views: the ids are read from the words that arrived only.
        MapCase{"ShowCcExcludedMap", secondMapClaims("0x01080200", 3, 8192), {"/c0", "show", "cc"},
                "Could not read the consistency check properties (0x01080200): its excluded virtual drive map "
                "claims 8192 bits, more than its buffer of 36 bytes holds."},
        MapCase{"ShowPrExcludedMap", secondMapClaims("0x01040200", 3, 8192), {"/c0", "show", "pr"},
                "Could not read the patrol read properties (0x01040200): its excluded virtual drive map claims 8192 "
                "bits, more than its buffer of 36 bytes holds."},
        MapCase{"ShowPrCurrentDriveMap", secondMapClaims("0x01040200", 4, 8192), {"/c0", "show", "pr"},
                "Could not read the patrol read properties (0x01040200): its current drive map claims 8192 bits, "
                "more than its buffer of 132 bytes holds."},
        MapCase{"ShowCcAnswerGiven", secondAnswerGiven("0x01080200", 3), {"/c0", "show", "cc"},
                "Could not read the consistency check properties (0x01080200): "},
        MapCase{"ShowPrAnswerGiven", secondAnswerGiven("0x01040200", 3), {"/c0", "show", "pr"},
                "Could not read the patrol read properties (0x01040200): "},
        MapCase{"ShowPrCurrentDriveMapGiven", secondAnswerGiven("0x01040200", 4), {"/c0", "show", "pr"},
                "Could not read the patrol read properties (0x01040200): "},
        // One bit more than the buffer the first count sized has words for.
        MapCase{"ShowPrOneBitMore",
                {{"dcmd", "0x01040200"}, {"bitmapBits", "bits+1"}, {"bitmapBuffer", 3}, {"once", true}, {"skip", 1}},
                {"/c0", "show", "pr"},
                "Could not read the patrol read properties (0x01040200): its excluded virtual drive map claims 257 "
                "bits, more than its buffer of 36 bytes holds."}),
    [](const ::testing::TestParamInfo<MapCase>& i) { return std::string(i.param.name); });

// A record with the header of the bytes a reader reads, zeros after it.
std::string ldRecordHex(size_t bytes)
{
    std::string hex = "39000000";   // a single record the firmware filled
    const char digits[] = "0123456789abcdef";
    for (int shift = 0; shift < 32; shift += 8) {
        const unsigned byte = static_cast<unsigned>(bytes >> shift) & 0xFF;
        hex += digits[byte >> 4];
        hex += digits[byte & 0xF];
    }
    hex += std::string(2 * (bytes - 8), '0');
    return hex;
}

struct LdInfoCase {
    const char* name;
    json data;
    const char* description;
};

void PrintTo(const LdInfoCase& c, std::ostream* os) { *os << c.name; }

class LdInfoRecords : public ::testing::TestWithParam<LdInfoCase> {};

// The virtual drive information read only when its three records arrived
// whole: a record shorter than its reader is the failed read of it, never a
// record of zeros (nor a copy from what never arrived).
TEST_P(LdInfoRecords, ARecordThatDidNotArriveWholeFailsTheRead)
{
    const LdInfoCase& c = GetParam();
    const json fault = {{"dcmd", "0x03020000"}, {"data", c.data}};
    e2e::System sys(e2e::withFaults(e2e::fixture("raid.json"), json::array({fault})));
    const vttest::RunResult r = sys.run("marnexa2", {"/c0/v0", "show", "all", "j"});
    EXPECT_EQ(r.exitCode, 9) << r.out << r.err;
    const json status = e2e::parseDocument(r.out)["Controllers"][0]["Command Status"];
    EXPECT_EQ(status["Status"], "Failure");
    EXPECT_EQ(status["Description"], c.description);
}

INSTANTIATE_TEST_SUITE_P(
    Records, LdInfoRecords,
    ::testing::Values(
        LdInfoCase{"EntryHeaderOnly", json::array({"", "", "3a00010000000000"}),
                   "Could not read the virtual drive information (0x03020000): only 8 bytes of its LD list entry "
                   "arrived, of the 24 it is read from."},
        LdInfoCase{"ParametersShort", json::array({"", "", ldRecordHex(24), ldRecordHex(40), ldRecordHex(8)}),
                   "Could not read the virtual drive information (0x03020000): only 8 bytes of its LD parameters "
                   "record arrived, of the 64 it is read from."},
        LdInfoCase{"PropertiesMissing", json::array({"", "", ldRecordHex(24), "", ldRecordHex(64)}),
                   "Could not read the virtual drive information (0x03020000): its LD properties record did not "
                   "arrive."}),
    [](const ::testing::TestParamInfo<LdInfoCase>& i) { return std::string(i.param.name); });


// The answers commands that act hand back: a record whose header says it is
// whole at 8 bytes, shorter than the fields read from it, or a map of
// unlocked drives whose count reaches past the one word that arrived. The
// command fails naming the answer, never reads zeros as the record or bits
// that did not arrive.
struct ActionCase {
    const char* name;
    const char* fixture;
    json fault;
    std::vector<std::string> words;
    int exitCode;
    const char* told;
};

void PrintTo(const ActionCase& c, std::ostream* os) { *os << c.name; }

class ActionAnswers : public ::testing::TestWithParam<ActionCase> {};

TEST_P(ActionAnswers, AnAnswerShorterThanItsReaderFailsNamingIt)
{
    const ActionCase& c = GetParam();
    e2e::System sys(e2e::withFaults(e2e::fixture(c.fixture), json::array({c.fault})));
    std::vector<std::string> args = c.words;
    args.push_back("j");
    const vttest::RunResult r = sys.run("marnexa2", args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    const json doc = e2e::parseDocument(r.out);
    EXPECT_EQ(doc["Controllers"][0]["Command Status"]["Status"], "Failure") << r.out;
    EXPECT_NE(r.out.find(c.told), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Unlocked Drive Information"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("NVCache Information"), std::string::npos) << r.out;
}

json shortRecord(const char* dcmd, size_t buffer, const char* hex)
{
    json data = json::array();
    for (size_t i = 0; i < buffer; ++i)
        data.push_back("");
    data.push_back(hex);
    return {{"dcmd", dcmd}, {"once", true}, {"data", data}};
}

const char kHeaderOnly[] = "3900000008000000";   // a record that says it is 8 bytes long

INSTANTIATE_TEST_SUITE_P(
    Records, ActionAnswers,
    ::testing::Values(
        ActionCase{"FlashErase", "raid.json", shortRecord("0x01070100", 2, kHeaderOnly),
                   {"/c0", "start", "nvcacheerase"}, 9,
                   "Could not read the flash erase's answer (0x01070100): only 8 bytes of its NVCache record "
                   "arrived, of the 40 it is read from."},
        ActionCase{"OndemandSnapdump", "maintenance.json", shortRecord("0x010E0600", 2, kHeaderOnly),
                   {"/c0", "get", "snapdump", "ondemand", "force"}, 9,
                   "Could not read the on-demand snapdump's answer (0x010E0600): only 8 bytes of its snapdump "
                   "record arrived, of the 24 it is read from."},
        ActionCase{"OndemandFunctionsPastArrived", "maintenance.json",
                   {{"dcmd", "0x010E0600"}, {"once", true}, {"arrayPlaced", 3}},
                   {"/c0", "get", "snapdump", "ondemand", "pf=0-1", "force"}, 9,
                   "Could not read the on-demand snapdump's answer (0x010E0600): its answer claims 3 elements of 4 "
                   "bytes, but 16 bytes arrived."},
        ActionCase{"UnlockMapPastArrived", "foreign.json", shortRecord("0x020D0400", 5, "00010000"),
                   {"/c0/fall", "show", "securitykey=Vault#Key-2026", "keyid=vault-key-7"}, 9,
                   "Could not read the foreign drive unlock's answer (0x020D0400): its unlocked drive map claims 256 "
                   "drives, but 4 bytes arrived."}),
    [](const ::testing::TestParamInfo<ActionCase>& i) { return std::string(i.param.name); });

// A map of unlocked drives read within its count and the buffer the request
// handed over. A count past that buffer, its words all there: the bits past
// the buffer name no drive the request asked about and are not read. A
// count that stops short of a drive's bit leaves that drive locked as the
// answer tells it (its row fails), though the bit after the count is set.
TEST(ActionAnswers, TheUnlockMapIsReadWithinItsCountAndItsBuffer)
{
    const struct {
        const char* what;
        json bits;                    // the count the map claims
        int exitCode;
        std::vector<int> unlocked;    // the PIDs "Unlocked Drive Information" lists
        const char* failed;           // the ErrMsg of the "Unlock Drive" row, or none
    } cases[] = {
        {"a count past its buffer", 65535, 0, {22, 23}, nullptr},
        {"a count that ends with drive 23's bit", 24, 0, {22, 23}, nullptr},
        {"a count that ends before drive 23's bit", 23, 255, {22},
         "Could not set PD lock key Enclosure Persistent Id:252, Slot Number:13"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const json fault = {{"dcmd", "0x020D0400"}, {"once", true}, {"bitmapBits", c.bits}, {"bitmapBuffer", 5}};
        e2e::System sys(e2e::withFaults(e2e::fixture("foreign.json"), json::array({fault})));
        const vttest::RunResult r =
            sys.run("marnexa2", {"/c0/fall", "show", "securitykey=Vault#Key-2026", "keyid=vault-key-7", "j"});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
        const json data = e2e::parseDocument(r.out)["Controllers"][0]["Response Data"];
        std::vector<int> unlocked;
        for (const json& row : data.value("Unlocked Drive Information", json::array()))
            unlocked.push_back(row.value("PID", -1));
        EXPECT_EQ(unlocked, c.unlocked) << r.out;
        const json rows = data.value("Unlock drive status", json::array());
        if (c.failed) {
            ASSERT_EQ(rows.size(), 1u) << r.out;
            EXPECT_EQ(rows[0]["ErrMsg"], c.failed);
        } else {
            EXPECT_TRUE(rows.empty()) << r.out;
        }
    }
}

// An unlock whose answer cannot be read may have been carried out all the
// same: the foreign drives are scanned again, and the failed row says that
// drives were unlocked when the scan finds fewer locked ones; an answer of
// an unlock that was not carried out leaves the row as it is.
TEST(ActionAnswers, AnUnreadableUnlockAnswerIsFollowedByAScanThatTellsWhatItDid)
{
    const std::string told = "Could not read the foreign drive unlock's answer (0x020D0400): ";
    const struct {
        const char* what;
        json fault;
        std::string message;   // the "Unlock Drive" row's ErrMsg
        json importable;       // "Total Importable Foreign PDs" of the show that follows
    } cases[] = {
        {"carried out, its map cut short", {{"dcmd", "0x020D0400"}, {"once", true}, {"transfer", "short"}},
         "Drives Unlocked. " + told + "its unlocked drive map claims 1024 drives, but 131 bytes arrived.", 5},
        // A count past the buffer is read as the buffer's bits only when
        // their words arrived.
        {"carried out, its count past its buffer and its words cut short",
         {{"dcmd", "0x020D0400"}, {"once", true}, {"bitmapBits", 65535}, {"bitmapBuffer", 5}, {"transfer", "short"}},
         "Drives Unlocked. " + told + "its unlocked drive map claims 65535 drives, but 131 bytes arrived.", 5},
        {"not carried out", shortRecord("0x020D0400", 5, "00010000"),
         told + "its unlocked drive map claims 256 drives, but 4 bytes arrived.", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        e2e::System sys(e2e::withFaults(e2e::fixture("foreign.json"), json::array({c.fault})));
        const vttest::RunResult r =
            sys.run("marnexa2", {"/c0/fall", "show", "securitykey=Vault#Key-2026", "keyid=vault-key-7", "j"});
        EXPECT_EQ(r.exitCode, 9) << r.out;
        const json data = e2e::parseDocument(r.out)["Controllers"][0]["Response Data"];
        ASSERT_EQ(data["Unlock drive status"].size(), 1u) << r.out;
        EXPECT_EQ(data["Unlock drive status"][0]["ErrMsg"], c.message);
        EXPECT_EQ(data["Total Importable Foreign PDs"], c.importable) << r.out;
        const json after = e2e::parseDocument(sys.run("marnexa2", {"/c0/fall", "show", "j"}).out);
        EXPECT_EQ(after["Controllers"][0]["Response Data"]["Total Importable Foreign PDs"], c.importable);
    }
}

// The library's query of the virtual drives the host sees, answered with a
// map that claims one bit more than arrived (or more than its buffer): that
// list could not be read, so the drive's operating-system name is Unknown
// and the view says something could not be read, never a name paired from
// bits that did not arrive.
TEST(DeviceMap, AQueryMapThatClaimsMoreThanArrivedLeavesTheOsNameUnknown)
{
    // The sixth query: the library's, of the virtual drives (type 64).
    for (const json& claim : {json("bits+1"), json(65535)}) {
        const json fault = {{"dcmd", "0x00010000"}, {"skip", 5}, {"once", true}, {"bitmapBits", claim}};
        e2e::System sys(e2e::withFaults(e2e::fixture("raid.json"), json::array({fault})));
        const vttest::RunResult r = sys.run("marnexa2", {"/c0/v0", "show", "all", "j"});
        EXPECT_EQ(r.exitCode, 53) << claim << r.out;
        const std::string out = r.out;
        EXPECT_NE(out.find("\"OS Drive Name\" : \"Unknown\""), std::string::npos) << claim << out;
        EXPECT_EQ(out.find("/dev/sd"), std::string::npos) << claim << out;
    }
}

}  // namespace
