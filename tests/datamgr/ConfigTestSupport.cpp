/*
 * Gives the manager tests a controller to work on and a way to compare results. runWithManagers
 * has runOnEmulatedController start the child, builds the controller and its managers there,
 * passes them to the body and then frees the configuration cache. The two renderers switch the
 * global outputFormat and put it back, so code that relies on that setting must not run alongside
 * them. The counting functions work in the parent, on the request log that EmuRun brings back.
 */
#include "tests/datamgr/ConfigTestSupport.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include <map>

#include "controller/Controller.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/DriveDataManager.h"
#include "datamgr/VolumeDataManager.h"
#include "grammar/ParseDriver.h"
#include "output/Output.h"
#include "output/json/Writer.h"

namespace dmtest {

EmuRun runWithManagers(const std::string& fixture, const std::function<void(nlohmann::json&)>& edit,
                       const std::function<void(Managers&, nlohmann::json&)>& body)
{
    return runOnEmulatedController(fixture, edit, [&](ControllerId* id, nlohmann::json& out) {
        Controller* controller = TriModeController::create(id);
        Managers m{controller, ConfigDataManager::getInstance(controller), DriveDataManager::getInstance(controller),
                   VolumeDataManager::getInstance(controller)};
        body(m, out);
        ConfigDataManager::freeList();
    });
}

ParsedLine::ParsedLine(const std::string& line)
{
    // Blanks around '/' as the normaliser leaves them.
    std::string text;
    // "/c0/e252" becomes " / c0 / e252", and characters other than the slash pass unchanged.
    for (char c : line)
        text += c == '/' ? std::string(" / ") : std::string(1, c);
    char* error = nullptr;
    // The parse fills this object; the token list comes back separately and is deleted here with
    // its tokens.
    ArrayList<Token*>* tokens = parseCommand(text.c_str(), this, &error);
    if (tokens) {
        for (unsigned short i = 0; i < tokens->getCount(); ++i)
            delete tokens->get(i);
        delete tokens;
    }
    delete[] error;
}

ParsedLine::~ParsedLine()
{
    std::vector<KeyValue*> options = grammarOptions(*this);
    deleteGrammarOptions(options);
}

size_t countWithMailbox(const EmuRun& run, const std::string& opcode, const std::string& mboxPrefix)
{
    size_t n = 0;
    // This is a prefix test: a mailbox shorter than mboxPrefix does not match, and an empty prefix
    // matches any mailbox.
    for (const auto& r : run.requests)
        if (r.value("kind", "") == "dcmd" && r.value("opcode", "") == opcode &&
            r.value("mbox", "").compare(0, mboxPrefix.size(), mboxPrefix) == 0)
            ++n;
    return n;
}

size_t mostRepeated(const EmuRun& run, const std::string& opcode)
{
    std::map<std::string, size_t> counts;
    size_t most = 0;
    // Mailboxes A, B, A count 1, 1, 2 and give 2; without a matching request the result is 0.
    for (const auto& r : run.requests)
        if (r.value("kind", "") == "dcmd" && r.value("opcode", "") == opcode)
            most = std::max(most, ++counts[r.value("mbox", "")]);
    return most;
}

size_t countScsi(const EmuRun& run, const std::string& cdbPrefix)
{
    size_t n = 0;
    for (const auto& r : run.requests)
        if (r.value("kind", "") == "scsi" && r.value("cdb", "").compare(0, cdbPrefix.size(), cdbPrefix) == 0)
            ++n;
    return n;
}

std::string renderText(const json::Object& document)
{
    int saved = outputFormat;
    outputFormat = 2;
    // Text already buffered must leave before descriptor 1 moves, or it would land in the
    // temporary file.
    std::fflush(stdout);
    char path[] = "/tmp/vt8-render-XXXXXX";
    int fd = mkstemp(path);
    int out = dup(1);
    dup2(fd, 1);
    writeObject(document);
    // Flushed while descriptor 1 is still the file; after the restore the listing would go to the
    // real output.
    std::fflush(stdout);
    dup2(out, 1);
    close(out);
    close(fd);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    unlink(path);
    outputFormat = saved;
    return text.str();
}

nlohmann::json renderJson(const json::Object& document)
{
    int saved = outputFormat;
    outputFormat = 1;
    getOutputWriter()->write(document);
    // A copy, because the shared text is cleared before the parse.
    std::string text = outputJsonText();
    outputFormat = saved;
    // The text gathered so far is this document alone.
    const_cast<std::string&>(outputJsonText()).clear();
    return nlohmann::json::parse(text);
}

}  // namespace dmtest
