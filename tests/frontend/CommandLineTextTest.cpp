#include "cmdline/RunMode.h"
#include "frontend/CommandLineText.h"
#include "frontend/Normaliser.h"
#include "output/DebugLog.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct ReadResult {
    std::vector<std::string> args;  // the arguments afterwards, '*' for a zero byte
    CommandLineText text;
};

// Reads the arguments as the program reads its own (after the program's
// name), in help mode when asked.
ReadResult readArguments(std::vector<std::string> args, bool help = false)
{
    std::string program = "psid-tool";
    std::vector<char*> argv = {&program[0]};
    for (std::string& arg : args)
        argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    helpMode = help ? 1 : 0;
    ReadResult result;
    result.text = readCommandLine(static_cast<int>(args.size() + 1), argv.data());
    helpMode = 0;
    for (std::string& arg : args)
        for (char& c : arg)
            if (c == '\0')
                c = '*';
    result.args = args;
    // The program's name is never looked at.
    EXPECT_EQ(program, "psid-tool");
    return result;
}

// The line the parser reads of these arguments, normalised.
std::string lineOf(const std::vector<std::string>& args, bool help = false)
{
    std::string joined;
    for (const std::string& arg : args)
        joined += arg + ' ';
    helpMode = help ? 1 : 0;
    std::string line;
    normaliseCommandLine(joined.c_str(), line);
    helpMode = 0;
    return line;
}

// The value of every secret option leaves the arguments wherever the
// scanner finds its name in the joined line, however the line is split over
// arguments: exactly the value's bytes become zeros (written '*' here), the
// names, signs, blanks and other words stay. The logged line masks the same
// bytes, and the parser still reads what was typed.
TEST(SecretArguments, EveryValueIsBlankedWhereTheScannerFindsIt)
{
    struct Case {
        std::vector<std::string> in, out;
    };
    const Case cases[] = {
        {{"/c0", "set", "security", "securitykey=Abc1", "keyid=k9"},
         {"/c0", "set", "security", "securitykey=****", "keyid=**"}},
        // The whole command in one argument, a leading blank or tab, the
        // name after another word, two secrets in one argument.
        {{"/c0 set security securitykey=Qz7#SecretKey-9931 keyid=KeyIdent-5519"},
         {"/c0 set security securitykey=****************** keyid=*************"}},
        {{"/c0", "set", "security", " securitykey=Qz7#Key"}, {"/c0", "set", "security", " securitykey=*******"}},
        {{"/c0", "set", "security", "\tsecuritykey=Qz7#Key"}, {"/c0", "set", "security", "\tsecuritykey=*******"}},
        {{"/c0", "set security securitykey=Qz7#Key"}, {"/c0", "set security securitykey=*******"}},
        {{"/c0", "set", "security", "securitykey=Qz7#Key passphrase=Pp9#Phrase  keyid=K1"},
         {"/c0", "set", "security", "securitykey=******* passphrase=**********  keyid=**"}},
        // The value on its own, after "=" or a lone "=", and a name split
        // from its sign.
        {{"/c0", "set", "security", "securitykey=", "Qz7#Key"}, {"/c0", "set", "security", "securitykey=", "*******"}},
        {{"/c0", "set", "security", "SECURITYKEY", "=", "Qz7#Key", "keyid", "=", "Kid7"},
         {"/c0", "set", "security", "SECURITYKEY", "=", "*******", "keyid", "=", "****"}},
        {{"/c0", "set", "security securitykey", "=Qz7#Key keyid", "= Kid7"},
         {"/c0", "set", "security securitykey", "=******* keyid", "= ****"}},
        // A quoted value to its closing quote, over arguments or within one.
        {{"/c0", "set", "security", "securitykey=\"Qz7#Secret", "Key-9931\"", "j"},
         {"/c0", "set", "security", "securitykey=***********", "*********", "j"}},
        {{"/c0 set security keyid=\"k 1\" j"}, {"/c0 set security keyid=***** j"}},
        // Control characters other than a tab or a line end belong to the
        // value, as the scanner reads it.
        {{"/c0", "set", "security", "PassPhrase=Pp9\rPhrase\x01x"}, {"/c0", "set", "security", "PassPhrase=************"}},
        // The foreign configuration's key and the PSID erase.
        {{"/c0/fall import securitykey=Vault#Key-2026 keyid=vault-key-7"},
         {"/c0/fall import securitykey=************** keyid=***********"}},
        {{"/c0/fall", "show", " securitykey=Vault#Key", "keyid=v7"}, {"/c0/fall", "show", " securitykey=*********", "keyid=**"}},
        {{"/c0/e252/s12 start erase type=reprovision psid=PsidSecret55 force"},
         {"/c0/e252/s12 start erase type=reprovision psid=************ force"}},
        {{"/c0/e252/s12", "start", "erase type=reprovision", "PSID=", "PsidSecret55", "force"},
         {"/c0/e252/s12", "start", "erase type=reprovision", "PSID=", "************", "force"}},
        // A name with no sign: the word after it, unless that is a keyword.
        {{"/c0", "set", "security", "securitykey", "TopSecret1", "j"}, {"/c0", "set", "security", "securitykey", "**********", "j"}},
        {{"/c0 set security securitykey all2gether"}, {"/c0 set security securitykey **********"}},
        {{"/c0", "show", "security", "keyid", "j"}, {"/c0", "show", "security", "keyid", "j"}},
        {{"/c0", "delete", "security", "securitykey"}, {"/c0", "delete", "security", "securitykey"}},
        // A name the scanner reads as another option's value is no name.
        {{"/c0/v0", "set", "name=securitykey", "j"}, {"/c0/v0", "set", "name=securitykey", "j"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(lineOf(c.in));
        const ReadResult r = readArguments(c.in);
        EXPECT_EQ(r.args, c.out);
        EXPECT_EQ(r.text.line, lineOf(c.in));
        EXPECT_EQ(r.text.logged, lineOf(c.out));
    }
}

// Every name of the secret list, whatever its spelling, guards its value
// both ways: the value leaves the process's arguments (lower and upper case,
// with the sign in the name's argument or apart), and a line that holds it
// reaches the debug log masked.
TEST(SecretArguments, EveryNameOfTheSecretListIsBlankedAndMaskedInTheLog)
{
    vttest::TempDir dir;
    const int level = debugLevel;
    const std::string logName = debugLogFileName, configName = debugConfigFileName;
    DebugLogger::destroy();
    debugLevel = 3;
    debugLogFileName = dir.file("walk.log");
    debugConfigFileName = dir.file("walkconf.ini");
    dir.write("walkconf.ini", "");
    DebugLogger::getInstance(false);

    ASSERT_FALSE(secretOptionNames().empty());
    std::vector<std::string> values;
    for (std::string_view view : secretOptionNames()) {
        const std::string name(view);
        std::string upper = name;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const std::string value = "Sv" + std::to_string(values.size()) + "#Walk";
        const std::string stars(value.size(), '*');
        values.push_back(value);
        SCOPED_TRACE(name);

        const ReadResult joined = readArguments({"/c0", "set", "security", name + "=" + value, "j"});
        EXPECT_EQ(joined.args, (std::vector<std::string>{"/c0", "set", "security", name + "=" + stars, "j"}));
        const ReadResult apart = readArguments({"/c0", "set", "security", upper + " =", value});
        EXPECT_EQ(apart.args, (std::vector<std::string>{"/c0", "set", "security", upper + " =", stars}));

        EXPECT_EQ(maskSecrets("x " + upper + "=" + value + " y"), "x " + upper + "=" + stars + " y");
        debugLog(1, "cmd: %s", joined.text.line.c_str());
        debugLog(1, "cmd: %s", apart.text.line.c_str());
    }
    const std::string log = vttest::readFile(debugLogFileName);
    DebugLogger::destroy();
    debugLevel = level;
    debugLogFileName = logName;
    debugConfigFileName = configName;
    for (const std::string& value : values)
        EXPECT_EQ(log.find(value), std::string::npos) << value << " written in clear:\n" << log;
    EXPECT_NE(log.find("=" + std::string(values.back().size(), '*')), std::string::npos) << log;
}

// In help mode the line is rebuilt word by word and objects become
// placeholders: a value read as a placeholder still blanks what was typed.
TEST(SecretArguments, HelpModeBlanksTheValuesTypedAsTheyWereTyped)
{
    const ReadResult r = readArguments({"/c0", "set", "security", "securitykey=", "c1x", "keyid=Kid7", "help"}, true);
    EXPECT_EQ(r.args, (std::vector<std::string>{"/c0", "set", "security", "securitykey=", "***", "keyid=****", "help"}));
    EXPECT_EQ(r.text.line, "/ cx set security securitykey= cx keyid=Kid7 help ");
    EXPECT_EQ(r.text.logged, "/ cx set security securitykey= ** keyid=**** help ");
}

}  // namespace
