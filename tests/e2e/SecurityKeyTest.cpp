// "/cx set security ...", "/cx show security keyid" and "/cx delete security
// securitykey|escrowkey" in both editions: every form of the key command,
// the checks of keys, key ids and passphrases, security token files, the
// deletes and their firmware answers; each change followed by the key id
// the controller now reports. No key, passphrase or token-file value may
// reach the output, the logs or the state file.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;

// The defaults mark a run that gave no usable document: status and data then stay null, and
// indexing a non-const null json with [] yields null instead of throwing. A broken run therefore
// fails the comparisons of its test rather than ending the whole program.
struct KeyResult {
    int exitCode = -1;
    json status;
    json data;
};

// Takes the words between the controller and the output format: {"show", "security", "keyid"} runs
// as "/c0 show security keyid j". The vector is taken by value, so the caller's list stays as it
// was. Tests of another edition have to name it, since the default is marnexa2.
KeyResult runKeyJson(const e2e::System& sys, std::vector<std::string> args, const std::string& edition = "marnexa2")
{
    args.insert(args.begin(), "/c0");
    args.push_back("j");
    vttest::RunResult r = sys.run(edition, args);
    KeyResult out;
    out.exitCode = r.exitCode;
    json doc = e2e::parseDocument(r.out);
    // Exactly one controller is expected because the command names /c0. "Response Data" may be
    // absent, as with a refusal, and then becomes an empty object, whereas "Command Status" is
    // taken as it stands.
    if (doc.contains("Controllers") && doc["Controllers"].size() == 1) {
        out.status = doc["Controllers"][0]["Command Status"];
        out.data = doc["Controllers"][0].value("Response Data", json::object());
    }
    return out;
}

// Returns a reference into s, so an assignment through it edits the caller's state. It has to
// happen before an e2e::System is built from that state.
json& keyCtrl(json& s) { return s["controllers"][0]; }

// The whole table of an accepted command: one row with these two columns. The tests compare it
// with ==, so an additional row or column fails them as much as a wrong result does.
json ok(const std::string& title, const std::string& result = "Success")
{
    return json::array({{{"Operation", title}, {"Result", result}}});
}

// The defaults describe a refusal by the program itself (type CLI, code 255). A refusal by the
// firmware passes its status and "DCMD", as with 131 for a wrong old key, and the tests expect the
// same number as the exit code.
json refused(const std::string& title, const std::string& message, int code = 255, const std::string& type = "CLI")
{
    return json::array(
        {{{"Operation", title}, {"Result", "Failure"}, {"ErrType", type}, {"ErrCd", code}, {"ErrMsg", message}}});
}

// The key id the controller reports; null when it has no key.
json keyId(const e2e::System& sys)
{
    KeyResult r = runKeyJson(sys, {"show", "security", "keyid"});
    // Any failing show gives null, so disabled security looks the same here as a missing key. A
    // key that was set without an id is different: its show succeeds and the description is an
    // empty string. Expected values must keep null and "" apart.
    if (r.exitCode != 0)
        return nullptr;
    return r.data["Security Operation"][0]["Description"];
}

// Eight characters with an upper-case letter, a lower-case letter, a digit and a punctuation mark.
// The strength check refuses a key of seven characters or one without a digit, so a shorter or
// simpler value here would make the setups fail too.
const char kSecurityKey[] = "Abcdef1#";
const char kKey2[] = "Bcdefg2$";
const char kPass[] = "Pass1234#a";

std::string opt(const char* name, const std::string& value) { return std::string(name) + "=" + value; }

TEST(SecurityKey, EveryFormSetsWhatTheShowReports)
{
    // Lets the program create the key in a System of its own, then takes over the state file which
    // that run left behind. The case thus starts from a key stored by the real command, and its id
    // "first" is what the show must still report when a later command is refused.
    auto withKey = [](json& s) {
        e2e::System setup(s);
        runKeyJson(setup, {"set", "security", opt("securitykey", kSecurityKey), opt("keyid", "first")});
        s = json::parse(setup.dir().read("state.json"));
    };
    // Works like withKey but gives no key id, which is why the cases that start from EKM and leave
    // the id alone expect "" afterwards and not null.
    auto withEkm = [](json& s) {
        e2e::System setup(s);
        runKeyJson(setup, {"set", "security", "useekms"});
        s = json::parse(setup.dir().read("state.json"));
    };
    // Allows both directions of the switch. The accepted switch cases run this step before the key
    // is created, so the flags must survive in the state file of that setup. The two "unsupported"
    // cases leave the step out and expect 255 with the key id unchanged.
    auto switches = [](json& s) {
        keyCtrl(s)["staticInfo"]["supportLkmToEkm"] = true;
        keyCtrl(s)["staticInfo"]["supportEkmToLkm"] = true;
    };
    struct Case {
        const char* what;
        // Steps run in list order on one state, each seeing what the step before it left.
        std::vector<std::function<void(json&)>> setup;
        std::vector<std::string> args;
        json rows;       // "Security Operation", or "Detailed Status" when failed
        int exitCode;
        // Null means that no key is reported, "" a key without an id. After a refusal this is the
        // value from before the command.
        json keyIdAfter;
    } cases[] = {
        {"create LKM", {}, {opt("securitykey", kSecurityKey), opt("passphrase", kPass), opt("keyid", "lkm-1")},
         ok("Set Security"), 0, "lkm-1"},
        {"create LKM without key id", {}, {opt("securitykey", kSecurityKey)}, ok("Set Security"), 0, ""},
        {"change the LKM key", {withKey},
         {"rekey", opt("oldsecuritykey", kSecurityKey), opt("securitykey", kKey2), opt("keyid", "second")},
         ok("Set Security"), 0, "second"},
        {"change with a wrong old key", {withKey}, {"rekey", opt("oldsecuritykey", kKey2), opt("securitykey", kSecurityKey)},
         refused("Set Security", "The requested operation cannot be completed because the Security key is incorrect.",
                 131, "DCMD"),
         131, "first"},
        {"EKM to LKM", {switches, withEkm}, {"rekey", opt("securitykey", kSecurityKey), opt("keyid", "back")},
         ok("Set Security"), 0, "back"},
        {"EKM to LKM unsupported", {withEkm}, {"rekey", opt("securitykey", kSecurityKey)},
         refused("Set Security", "Controller does not support EKM to LKM switch."), 255, ""},
        {"LKM to EKM", {switches, withKey}, {"rekey", "useekms", opt("oldsecuritykey", kSecurityKey)}, ok("Set Security"), 0,
         "first"},
        {"LKM to EKM unsupported", {withKey}, {"rekey", "useekms", opt("oldsecuritykey", kSecurityKey)},
         refused("Set Security", "Controller does not support LKM to EKM switch."), 255, "first"},
        {"create EKM", {}, {"useekms"}, ok("Set Security"), 0, ""},
        {"EKM not supported", {[](json& s) { keyCtrl(s)["staticInfo"]["supportEkm"] = 0; }}, {"useekms"},
         refused("Set Security", "Controller does not support EKM."), 255, nullptr},
        {"rekey under EKM", {withEkm}, {"rekey", "useekms"}, ok("Set Security"), 0, ""},
        {"passphrase alone", {withKey}, {opt("passphrase", kPass)}, ok("Set Passphrase"), 0, "first"},
        {"passphrase without a key", {}, {opt("passphrase", kPass)},
         refused("Set Passphrase",
                 "The requested operation cannot be completed because the Security key is not present.", 130, "DCMD"),
         130, nullptr},
        {"old key without rekey: the grammar has no such form, the file does", {withKey}, {}, json(), 0, "first"},
        {"security not enabled", {[](json& s) { keyCtrl(s)["staticInfo"]["supportSecurity"] = false; }},
         {opt("securitykey", kSecurityKey)}, refused("Set Security", "Security is not enabled on Controller"), 255, nullptr},
        {"same old and new key under binding 1", {withKey},
         {"rekey", opt("oldsecuritykey", kSecurityKey), opt("securitykey", kSecurityKey)},
         refused("Set Security", "Existing and new security keys are same"), 255, "first"},
    };
    for (const Case& c : cases) {
        // A row without arguments runs nothing; without this skip it would send a bare "set
        // security".
        if (c.args.empty())
            continue;
        json state = e2e::fixture("raid.json");
        for (const auto& step : c.setup)
            step(state);
        // Built only after all setup steps, because it starts from the state as it is now.
        e2e::System sys(state);
        std::vector<std::string> args = {"set", "security"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        KeyResult r = runKeyJson(sys, args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what;
        // The rows sit in different places: an accepted command reports under "Response Data", a
        // failed one under "Command Status". Looking in only one of them would compare a missing
        // table with the expected rows.
        if (c.exitCode == 0)
            EXPECT_EQ(r.data["Security Operation"], c.rows) << c.what;
        else
            EXPECT_EQ(r.status["Detailed Status"], c.rows) << c.what;
        // Read back by a separate run, so it shows what the controller holds and not what the
        // command claimed. For the wrong old key, the command ends with 131 and the id must still
        // be "first".
        EXPECT_EQ(keyId(sys), c.keyIdAfter) << c.what;
    }
}

TEST(SecurityKey, ValidatorsCheckLimitsClassesAndStrength)
{
    // 4 + 28 = 32 characters, with all four character classes in the first four. Only its length
    // can therefore be at fault: one more "k" makes 33 and must give the length message, not the
    // one about strength. The passphrase limit is tested in the same way with "p" added.
    const std::string key32 = "Aa1#" + std::string(28, 'k');
    struct Case {
        const char* what;
        std::function<void(json&)> edit;
        std::vector<std::string> args;
        json rows;   // null: accepted
    } cases[] = {
        {"key at its limit", nullptr, {opt("securitykey", key32)}, nullptr},
        {"key over its limit", nullptr, {opt("securitykey", key32 + "k")},
         refused("Set Security", "Maximum security key length is 32.")},
        {"key of seven characters", nullptr, {opt("securitykey", "Aa1#bcd")},
         refused("Set Security", "Security key strength is weak.")},
        {"key without a digit", nullptr, {opt("securitykey", "Aab#cdef")},
         refused("Set Security", "Security key strength is weak.")},
        {"key id at its limit", nullptr, {opt("securitykey", kSecurityKey), opt("keyid", std::string(255, 'i'))}, nullptr},
        {"key id over its limit", nullptr, {opt("securitykey", kSecurityKey), opt("keyid", std::string(256, 'i'))},
         refused("Set Security", "Maximum keyid length is 255.")},
        {"key id characters with useekms are not tested", nullptr, {"useekms"}, nullptr},
        {"passphrase over its limit", nullptr, {opt("securitykey", kSecurityKey), opt("passphrase", key32 + "p")},
         refused("Set Security", "Maximum passphrase length is 32.")},
        {"weak passphrase", nullptr, {opt("securitykey", kSecurityKey), opt("passphrase", "password")},
         refused("Set Security", "Passphrase strength is weak.")},
        {"limits 0", [](json& s) {
             // A limit of 0 is taken literally and refuses every key with "length is 0"; it does
             // not mean unlimited. The passphrase limit behaves differently: 0 there is reported
             // as a missing boot-time passphrase feature, which the next row tests.
             keyCtrl(s)["staticInfo"]["maxLockKeyLength"] = 0;
             keyCtrl(s)["staticInfo"]["maxKeyIdLength"] = 0;
         },
         {opt("securitykey", kSecurityKey)}, refused("Set Security", "Maximum security key length is 0.")},
        {"no boot-time passphrase", [](json& s) { keyCtrl(s)["staticInfo"]["maxSecretKeyLength"] = 0; },
         {opt("securitykey", kSecurityKey), opt("passphrase", kPass)},
         refused("Set Security", "Controller does not support boot time passphrase.")},
    };
    for (const Case& c : cases) {
        json state = e2e::fixture("raid.json");
        // Most rows give no edit, and calling an empty std::function would throw.
        if (c.edit)
            c.edit(state);
        e2e::System sys(state);
        std::vector<std::string> args = {"set", "security"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        KeyResult r = runKeyJson(sys, args);
        if (c.rows.is_null()) {
            EXPECT_EQ(r.exitCode, 0) << c.what << r.status.dump();
            // Compared with null and not with an id, since several accepted rows give no key id
            // and the show then reports "", which still proves that a key exists.
            EXPECT_NE(keyId(sys), json()) << c.what;
        } else {
            EXPECT_EQ(r.exitCode, 255) << c.what;
            EXPECT_EQ(r.status["Detailed Status"], c.rows) << c.what;
            EXPECT_EQ(keyId(sys), json()) << c.what;   // nothing was sent
        }
    }
}

TEST(SecurityKey, TokenFilesGiveTheKeys)
{
    struct Case {
        const char* what;
        // The content is written byte for byte, so line ends, tabs and lengths count. The 300
        // characters of "v" are one above the 299 named in that row, and 6 + 313 + 1 characters
        // make up the 320-character line.
        std::string file;
        // Words placed between "set security" and the file option, such as "rekey".
        std::vector<std::string> form;
        // Three values are not printed texts but markers that choose a branch in the loop below:
        // "CRLF", "long+chars" and "blank". Those files are read successfully and their key is
        // refused afterwards, so the message is in a "Detailed Status" row and not in the
        // description.
        const char* description;   // a refusal printed at once; null when accepted
        json keyIdAfter;
    } cases[] = {
        {"keys in any case, comments, later line wins",
         "# keys\nsecuritykey Wrong#1x\nSecurityKey " + std::string(kSecurityKey) + "\r\nKEYID from-file\n#KEYID not-this\n",
         {}, "CRLF", nullptr},
        {"LF line ends", "securitykey " + std::string(kSecurityKey) + "\nKEYID from-file\n", {}, nullptr, "from-file"},
        {"a tab is no separator", "SECURITYKEY\t" + std::string(kSecurityKey) + "\n", {}, "Invalid input", nullptr},
        {"two blanks: the value starts with a blank", "SECURITYKEY  " + std::string(kSecurityKey) + "\n", {}, nullptr, ""},
        {"a key this command does not know", "UNLOCKKEY " + std::string(kSecurityKey) + "\n", {}, "Invalid input", nullptr},
        {"a value over 299 characters", "SECURITYKEY " + std::string(300, 'v') + "\n", {}, "Invalid input", nullptr},
        {"a 320-character line is read in pieces", "KEYID " + std::string(313, 'i') + "x\nSECURITYKEY " + kSecurityKey + "\n",
         {}, "Invalid input", nullptr},
        {"passphrase and key id alone", "PASSPHRASE " + std::string(kPass) + "\nKEYID k\n", {},
         "Invalid options present in the file", nullptr},
        {"old key alone, rekey", "OLDSECURITYKEY " + std::string(kSecurityKey) + "\n", {"rekey"},
         "Invalid options present in the file", nullptr},
        {"missing file", "", {}, "Source file not found", nullptr},
        {"over the limit with a control character", "SECURITYKEY Aa1#\x01" + std::string(29, 'k') + "\n", {},
         "long+chars", nullptr},
        {"a blank counts for no class", "SECURITYKEY Aa1 bcde\n", {}, "blank", nullptr},
    };
    for (const Case& c : cases) {
        e2e::System sys(e2e::fixture("raid.json"));
        // The row is recognised by its exact name, so renaming it would create an empty file and
        // test something else.
        if (std::string(c.what) != "missing file")
            sys.dir().write("keys.txt", c.file);
        std::vector<std::string> args = {"set", "security"};
        args.insert(args.end(), c.form.begin(), c.form.end());
        args.push_back("file=keys.txt");
        KeyResult r = runKeyJson(sys, args);
        // A std::string must not be built from a null pointer, so an accepted row becomes "",
        // which matches none of the markers and ends in the last branch.
        const std::string expected = c.description ? c.description : "";
        if (expected == "CRLF") {
            // The carriage return stays in the value: a control character.
            EXPECT_EQ(r.exitCode, 255) << c.what;
            // This message also proves that the later line wins: the first key in the file ends
            // with a plain line feed and holds no control character, so only the second one can
            // cause it. The same key with LF line ends is accepted in the next row.
            EXPECT_EQ(r.status["Detailed Status"],
                      refused("Set Security", "Invalid characters present in the security key."))
                << c.what;
        } else if (expected == "long+chars") {
            EXPECT_EQ(r.exitCode, 255) << c.what;
            // The value has 4 + 1 + 29 = 34 characters, above the limit of 32, and one of them is
            // a control character. The length check does not stop the character check: both
            // messages arrive in one row, joined without a separator.
            EXPECT_EQ(r.status["Detailed Status"],
                      refused("Set Security",
                              "Maximum security key length is 32.Invalid characters present in the security key."))
                << c.what;
        } else if (expected == "blank") {
            EXPECT_EQ(r.exitCode, 255) << c.what;
            // The key has eight characters with upper case, lower case and a digit, so only the
            // fourth class is in question. If the blank counted as a special character, the key
            // would pass; the message also shows that a blank is not an invalid character.
            EXPECT_EQ(r.status["Detailed Status"], refused("Set Security", "Security key strength is weak."))
                << c.what;
        } else if (c.description) {
            EXPECT_EQ(r.exitCode, 255) << c.what;
            EXPECT_EQ(r.status["Status"], "Failure") << c.what;
            EXPECT_EQ(r.status["Description"], c.description) << c.what;
            // A file that cannot be used stops the command before there is an operation to report,
            // so the text is in the description and there is no row.
            EXPECT_FALSE(r.status.contains("Detailed Status")) << c.what;
        } else {
            EXPECT_EQ(r.exitCode, 0) << c.what << r.status.dump();
        }
        EXPECT_EQ(keyId(sys), c.keyIdAfter) << c.what;
    }
}

TEST(SecurityKey, OemEditionTakesAPassphraseOnlyFromAFile)
{
    json state = e2e::fixture("raid-oem.json");
    e2e::System sys(state);
    // The key has to exist first, since a passphrase alone needs one to belong to. The rest of the
    // test works on this same System, and a failure here would make it meaningless.
    ASSERT_EQ(runKeyJson(sys, {"set", "security", opt("securitykey", kSecurityKey), opt("keyid", "oem-1")}, "tovrise2").exitCode,
              0);
    vttest::RunResult option = sys.run("tovrise2", {"/c0", "set", "security", opt("passphrase", kPass)});
    EXPECT_EQ(option.exitCode, 1);
    // This run has no "j", so the plain text is searched, including the blank before the line end.
    // Exit code 1 sets this apart from the 255 of a value that was parsed and then refused.
    EXPECT_NE(option.out.find("Description = Invalid command option \n"), std::string::npos) << option.out;
    sys.dir().write("pass.txt", "PASSPHRASE " + std::string(kPass) + "\n");
    // The file holds only a passphrase, and the operation is titled "Set Passphrase" although the
    // command says "rekey": what the file contains decides what is done.
    KeyResult file = runKeyJson(sys, {"set", "security", "rekey", "file=pass.txt"}, "tovrise2");
    EXPECT_EQ(file.exitCode, 0);
    EXPECT_EQ(file.data["Security Operation"], ok("Set Passphrase"));
    // Called directly because keyId() would run the default edition. The id from the first step
    // must be unchanged, as only the passphrase was set.
    KeyResult shown = runKeyJson(sys, {"show", "security", "keyid"}, "tovrise2");
    EXPECT_EQ(shown.data["Security Operation"], json::array({{{"Prop", "KeyID"}, {"Description", "oem-1"}}}));
    // The show reports the key id alone, so the stored passphrase can only be seen in the state
    // file. Its presence is tested, not its value.
    json after = json::parse(sys.dir().read("state.json"));
    EXPECT_TRUE(keyCtrl(after)["security"].contains("passphrase"));
}

TEST(SecurityKey, DeletesAndTheirFirmwareAnswers)
{
    // The key is created first and the faults are added to the resulting state afterwards, so they
    // can only hit the delete under test and not this setup. One escrow key is put in by hand to
    // give the escrow delete something to clear.
    auto keyed = [](json& s, const json& faults) {
        e2e::System setup(s);
        runKeyJson(setup, {"set", "security", opt("securitykey", kSecurityKey), opt("keyid", "del-1")});
        s = json::parse(setup.dir().read("state.json"));
        keyCtrl(s)["security"]["escrowKeys"] = 1;
        if (!faults.is_null())
            keyCtrl(s)["faults"] = faults;
    };
    // The pair of statuses decides the outcome: fwStatus 3 with an extStatus of 2, 3 or 34 is a
    // notice and the command still exits 0, while fwStatus 4 with extStatus 0 is a failure and the
    // command exits 4.
    auto fault = [](const char* dcmd, int fw, int ext) {
        return json::array({{{"dcmd", dcmd}, {"fwStatus", fw}, {"extStatus", ext}}});
    };
    struct Case {
        const char* what;
        json faults;
        std::vector<std::string> args;
        int exitCode;
        // An array is compared as the whole table, a string only with the start of the row's
        // result. Null belongs to the refused case, where the row count and the result are tested
        // instead.
        json rows;
        json keyIdAfter;
    } cases[] = {
        {"delete the key", nullptr, {"securitykey"}, 0, ok("Delete security key"), nullptr},
        {"clear the escrow keys", nullptr, {"escrowkey"}, 0, ok("Clear Escrow key"), "del-1"},
        {"answered 2", fault("0x01090600", 3, 2), {"securitykey"}, 0, "Reboot the system", "del-1"},
        {"answered 3", fault("0x01090600", 3, 3), {"securitykey"}, 0, "A Controller reset is required", "del-1"},
        {"answered 34", fault("0x01090700", 3, 34), {"escrowkey"}, 0, "The Controller firmware is halted", "del-1"},
        {"refused", fault("0x01090600", 4, 0), {"securitykey"}, 4, json(), "del-1"},
    };
    for (const Case& c : cases) {
        json state = e2e::fixture("raid.json");
        keyed(state, c.faults);
        e2e::System sys(state);
        std::vector<std::string> args = {"delete", "security"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        KeyResult r = runKeyJson(sys, args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what;
        if (c.exitCode == 0) {
            EXPECT_EQ(r.status["Status"], "Success") << c.what;
            ASSERT_EQ(r.data["Security Operation"].size(), 1u) << c.what;
            // A notice status shows its text (which begins with the status's own) as the result.
            const std::string result = r.data["Security Operation"][0]["Result"];
            if (c.rows.is_string())
                EXPECT_EQ(result.rfind(c.rows.get<std::string>(), 0), 0u) << c.what << ": " << result;
            else
                EXPECT_EQ(r.data["Security Operation"], c.rows) << c.what;
        } else {
            EXPECT_EQ(r.status["Status"], "Failure") << c.what;
            ASSERT_EQ(r.status["Detailed Status"].size(), 1u) << c.what;
            EXPECT_EQ(r.status["Detailed Status"][0]["Result"], "Failure") << c.what;
        }
        // After a notice the key id is still "del-1" although the command reported success; only
        // the delete without a fault ends with null.
        EXPECT_EQ(keyId(sys), c.keyIdAfter) << c.what;
    }

    // Without security the escrow delete is refused under the key title.
    json off = e2e::fixture("raid.json");
    keyCtrl(off)["staticInfo"]["supportSecurity"] = false;
    e2e::System sys(off);
    KeyResult r = runKeyJson(sys, {"delete", "security", "escrowkey"});
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.status["Detailed Status"], refused("Delete security key", "Security Not Enabled"));
    // Run directly and not through keyId(), which would reduce this failure to null and hide its
    // row. That row has a "Prop" and a "Status" column, so refused() does not fit it.
    KeyResult show = runKeyJson(sys, {"show", "security", "keyid"});
    EXPECT_EQ(show.exitCode, 255);
    EXPECT_EQ(show.status["Detailed Status"],
              json::array({{{"Prop", "KeyID"}, {"Status", "Failed"}, {"ErrType", "CLI"}, {"ErrCd", 255},
                            {"ErrMsg", "Security is disabled."}}}));
}

// Every key command of these tests, with the library's debug log at its
// highest level and the request log on: no secret anywhere.
TEST(SecurityKey, SecretsReachNoOutputLogOrState)
{
    // Has to name every key and passphrase used in the commands and files below; a new one that is
    // missing here would go unnoticed. Key ids are left out, since the show prints them.
    const std::vector<std::string> secrets = {"Abcdef1#", "Bcdefg2$", "Pass1234#a", "Vault#Key-2026", "Filed#Key9"};
    e2e::System sys(e2e::fixture("foreign.json"));
    sys.dir().write("vantorum8conf.ini", "DEBUGLEVEL=2\n");
    sys.dir().write("keys.txt", "SECURITYKEY Filed#Key9\nPASSPHRASE Pass1234#a\n");
    sys.dir().write("foreign.txt", "SECURITYKEY Vault#Key-2026\n");
    const std::map<std::string, std::string> env = {{"VT8_EMULATOR_LOG", sys.dir().file("requests.log")}};
    // The order matters, as all commands share one System: each "oldsecuritykey" is the key that
    // an earlier command set, the import needs the foreign configuration of the fixture, and the
    // delete comes last.
    const std::vector<std::vector<std::string>> commands = {
        {"/c0", "set", "security", "securitykey=Abcdef1#", "passphrase=Pass1234#a", "keyid=s-1"},
        {"/c0", "set", "security", "rekey", "oldsecuritykey=Abcdef1#", "securitykey=Bcdefg2$"},
        {"/c0", "set", "security", "passphrase=Pass1234#a"},
        {"/c0", "set", "security", "rekey", "oldsecuritykey=Bcdefg2$", "securitykey=Bcdefg2$", "j"},
        {"/c0", "set", "security", "rekey", "oldsecuritykey=Bcdefg2$", "file=keys.txt"},
        {"/c0/fall", "show", "securitykey=Vault#Key-2026", "keyid=vault-key-7"},
        {"/c0/fall", "import", "file=foreign.txt", "j"},
        {"/c0", "delete", "security", "securitykey"},
    };
    std::string printed;
    for (const auto& args : commands) {
        vttest::RunResult r = sys.run("marnexa2", args, env);
        printed += r.out + r.err;
    }
    // Without these files the search below would have nothing to look through and would prove
    // nothing, so their absence ends the test.
    ASSERT_TRUE(sys.dir().exists("vantorum8debug.txt"));
    ASSERT_TRUE(sys.dir().exists("requests.log"));
    for (const std::string& s : secrets) {
        EXPECT_EQ(printed.find(s), std::string::npos) << s;
        for (const char* file : {"marnexa2.log", "vantorum8debug.txt", "requests.log", "state.json"})
            EXPECT_EQ(sys.dir().read(file).find(s), std::string::npos) << s << " in " << file;
    }
    // Null shows that the final delete took effect, so the commands did reach the controller and
    // were not all turned away early.
    EXPECT_EQ(keyId(sys), nullptr);
}

// The process waiting for the exclusive flock on the file with inode ino
// (a "->" line of /proc/locks); 0 while none waits.
long waiterOn(ino_t ino)
{
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f{std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
        // A waiting line splits into number, "->", "FLOCK", kind, mode, pid and
        // "major:minor:inode", so f[5] is the pid and f[6] ends with the inode. The colon in front
        // makes the match whole: inode 678 does not match a field ending in ":5678". The test that
        // f[6] is longer keeps the start position of the comparison from going below zero.
        const std::string file = ":" + std::to_string(ino);
        if (f.size() > 6 && f[1] == "->" && f[2] == "FLOCK" && f[6].size() > file.size() &&
            f[6].compare(f[6].size() - file.size(), file.size(), file) == 0)
            return std::stol(f[5]);
    }
    return 0;
}

// The arguments of a running program as every local user reads them
// (/proc/<pid>/cmdline, what ps shows), while the program waits at its first
// change: the emulator's lock is taken here first, so the program is past
// parsing and blocked before its change; then it is let go. Empty when the
// program never came to wait.
std::string argumentsWhileWaiting(const e2e::System& sys, const std::string& edition,
                                  const std::vector<std::string>& args, vttest::RunResult& result)
{
    // Taken before the program starts, or it could make its change and end before anyone looked.
    // The file is created if the emulator has not done so yet, and O_CLOEXEC keeps the descriptor
    // out of the programs that other threads start at the same time.
    const int lock = ::open(sys.dir().file("state.json.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    struct stat st {};
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0 || ::fstat(lock, &st) != 0) {
        ADD_FAILURE() << "cannot hold the emulator's lock";
        return std::string();
    }
    // Needs its own thread, since run() returns only when the program has ended, and the program
    // cannot end while this function holds the lock. The result may be read only after the join.
    std::thread run([&] { result = sys.run(edition, args); });
    std::string cmdline;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The limit keeps a program that ends early, for example on a parse error, from hanging the
    // test: the loop runs out, the lock is released and the empty string fails the caller's
    // comparison.
    while (std::chrono::steady_clock::now() < until) {
        if (const long pid = waiterOn(st.st_ino)) {
            // Read as raw bytes to the end, because the arguments are separated by zero bytes and
            // the erased values are zeros as well.
            std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
            cmdline.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::flock(lock, LOCK_UN);
    ::close(lock);
    // Comes after the unlock; joining first would wait for a program that waits for this lock.
    run.join();
    return cmdline;
}

// A key, pass phrase, old key, key id or PSID typed on the command line is
// not readable in the process's arguments once the program parsed them,
// however the line is split over arguments: each value's bytes are zeros,
// the option names and every length stay, the program still acts on what
// was typed, and the debug log holds none of them. The runs wait side by
// side.
TEST(SecurityKey, ValuesTypedOnTheCommandLineLeaveTheProcessArguments)
{
    // The key is created by a run that has finished before the lock is taken, so its arguments are
    // never the ones read.
    const auto withKey = [](json& s) {
        e2e::System setup(s);
        runKeyJson(setup, {"set", "security", opt("securitykey", "Old#Key-1234"), opt("keyid", "first")});
        s = json::parse(setup.dir().read("state.json"));
    };
    struct Case {
        const char* fixture;
        std::function<void(json&)> setup;
        std::vector<std::string> args;
        // Pieces exactly as they stand in the arguments: a quoted value split over two arguments
        // is listed as two pieces, each with its quotation mark.
        std::vector<std::string> secrets;   // the arguments' bytes that must not be readable
        int exitCode;
        std::string edition = "marnexa2";
    } cases[] = {
        {"raid.json", nullptr, {"/c0", "set", "security", "securitykey=Qz7#SecretKey-9931"}, {"Qz7#SecretKey-9931"}, 0},
        {"raid.json", nullptr,
         {"/c0", "set", "security", "securitykey=Qz7#SecretKey-9931", "passphrase=Pp9#Phrase-4417", "keyid=KeyIdent77"},
         {"Qz7#SecretKey-9931", "Pp9#Phrase-4417", "KeyIdent77"}, 0},
        {"raid.json", withKey, {"/c0", "set", "security", "PassPhrase=Pp9#Phrase-4417"}, {"Pp9#Phrase-4417"}, 0},
        // The old key is the one the controller holds: the program kept
        // its own copy of what was typed.
        {"raid.json", withKey,
         {"/c0", "set", "security", "rekey", "oldsecuritykey=Old#Key-1234", "securitykey=Qz7#SecretKey-9931",
          "keyid=KeyIdent77"},
         {"Old#Key-1234", "Qz7#SecretKey-9931", "KeyIdent77"}, 0},
        // The value as its own argument, after "=" or a lone "=", and a
        // quoted value over two arguments.
        {"raid.json", nullptr, {"/c0", "set", "security", "securitykey=", "Qz7#SecretKey-9931"}, {"Qz7#SecretKey-9931"}, 0},
        {"raid.json", nullptr, {"/c0", "set", "security", "SECURITYKEY", "=", "Qz7#SecretKey-9931", "keyid", "=", "Kid7"},
         {"Qz7#SecretKey-9931", "Kid7"}, 0},
        {"raid.json", nullptr, {"/c0", "set", "security", "securitykey=\"Qz7#Secret", "Key-9931\""},
         {"\"Qz7#Secret", "Key-9931\""}, 0},
        // The whole command in one argument, a leading blank, the name
        // after another word.
        {"raid.json", nullptr, {"/c0 set security securitykey=Qz7#SecretKey-9931 keyid=KeyIdent-5519"},
         {"Qz7#SecretKey-9931", "KeyIdent-5519"}, 0},
        {"raid.json", nullptr, {"/c0", "set", "security", " securitykey=Qz7#SecretKey-9931", "\tkeyid=KeyIdent-5519"},
         {"Qz7#SecretKey-9931", "KeyIdent-5519"}, 0},
        {"raid.json", withKey,
         {"/c0", "set", "security rekey oldsecuritykey=Old#Key-1234", "securitykey=Qz7#SecretKey-9931 keyid=KeyIdent77"},
         {"Old#Key-1234", "Qz7#SecretKey-9931", "KeyIdent77"}, 0},
        {"raid-oem.json", nullptr, {"/c0 set security securitykey=Qz7#SecretKey-9931 keyid=KeyIdent-5519"},
         {"Qz7#SecretKey-9931", "KeyIdent-5519"}, 0, "tovrise2"},
        {"raid-oem.json", nullptr, {"/c0", "set", "security securitykey=Qz7#SecretKey-9931"}, {"Qz7#SecretKey-9931"}, 0,
         "tovrise2"},
        // The foreign configuration's key and the PSID erase, as separate
        // arguments and in the same forms.
        {"foreign.json", nullptr, {"/c0/fall", "import", "securitykey=Vault#Key-2026", "keyid=vault-key-7"},
         {"Vault#Key-2026", "vault-key-7"}, 0},
        {"foreign.json", nullptr, {"/c0/fall import securitykey=Vault#Key-2026 keyid=vault-key-7"},
         {"Vault#Key-2026", "vault-key-7"}, 0},
        {"foreign.json", nullptr, {"/c0/fall", "import", " securitykey=Vault#Key-2026"}, {"Vault#Key-2026"}, 0},
        {"foreign.json", nullptr, {"/c0/e252/s12", "start", "erase", "type=reprovision", "psid=PsidSecret55", "force"},
         {"PsidSecret55"}, 0},
        {"foreign.json", nullptr, {"/c0/e252/s12 start erase type=reprovision psid=PsidSecret55 force"}, {"PsidSecret55"},
         0},
        {"foreign.json", nullptr, {"/c0/e252/s12", "start", "erase", "type=reprovision psid=PsidSecret55", "force"},
         {"PsidSecret55"}, 0},
    };
    const size_t count = std::size(cases);
    // Each case has a directory and thus a lock file of its own, which lets the runs wait at the
    // same time without waiterOn() confusing them.
    std::vector<std::unique_ptr<e2e::System>> systems;
    for (const Case& c : cases) {
        json state = e2e::fixture(c.fixture);
        if (c.setup)
            c.setup(state);
        systems.push_back(std::make_unique<e2e::System>(state));
    }
    // Both vectors get their full size before a thread starts, and each thread writes only its own
    // element, so no lock is needed. The index is captured by value because the loop changes it
    // while the threads run.
    std::vector<vttest::RunResult> results(count);
    std::vector<std::string> cmdlines(count);
    std::vector<std::thread> runs;
    for (size_t i = 0; i < count; ++i)
        runs.emplace_back([&, i] { cmdlines[i] = argumentsWhileWaiting(*systems[i], cases[i].edition, cases[i].args, results[i]); });
    for (std::thread& run : runs)
        run.join();

    for (size_t i = 0; i < count; ++i) {
        const Case& c = cases[i];
        std::string shown = c.edition;
        for (const std::string& arg : c.args)
            shown += " [" + arg + "]";
        SCOPED_TRACE(shown);
        EXPECT_EQ(results[i].exitCode, c.exitCode) << results[i].out;
        // What stays: the program, the words, the names; each value's bytes
        // read as zeros.
        std::string expected = vttest::program(c.edition) + '\0';
        // Every argument ends with a zero byte in /proc/<pid>/cmdline, the last one included.
        for (const std::string& arg : c.args)
            expected += arg + '\0';
        // Each piece is replaced by as many zeros as it had characters, so "keyid=" with a
        // ten-character id keeps its name and is followed by ten zeros and the terminator. The
        // search may go on from the same position, since the zeros no longer match.
        for (const std::string& secret : c.secrets)
            for (size_t at = expected.find(secret); at != std::string::npos; at = expected.find(secret, at))
                expected.replace(at, secret.size(), std::string(secret.size(), '\0'));
        // Compares the full length, so a value that was shortened, a name that was erased too or a
        // run that never came to wait all fail here.
        EXPECT_EQ(cmdlines[i], expected);
        // The debug log (the default edition's) shows the line, masked.
        if (c.edition == "marnexa2") {
            const std::string log = systems[i]->dir().read("marnexa2.log");
            // The command line must be in the log at all; otherwise the absence of the values
            // would say nothing about the masking.
            EXPECT_NE(log.find("processing for command="), std::string::npos);
            for (const std::string& secret : c.secrets)
                EXPECT_EQ(log.find(secret), std::string::npos) << secret;
        }
    }
}

}  // namespace
