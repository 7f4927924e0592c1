#include "tests/e2e_drivefw/DriveFwRun.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace drivefw {

std::string image(size_t size, const std::string& head)
{
    std::string out(size, '\0');
    for (size_t i = 0; i < size; ++i)
        out[i] = static_cast<char>(i < head.size() ? head[i] : (i * 7 + 3) & 0xFF);
    for (size_t i = 4; i < 8 && i < size; ++i)
        out[i] = static_cast<char>((size >> (8 * (7 - i))) & 0xFF);
    return out;
}

std::string System::put(const std::string& name, const std::string& bytes) const
{
    sys_.dir().write(name, bytes);
    return name;
}

Run System::run(const std::string& words, bool asJson) const
{
    std::vector<std::string> args = vdtest::split(words);
    if (asJson)
        args.push_back("j");
    const std::string logFile = sys_.dir().file("requests.log");
    std::remove(logFile.c_str());
    vttest::RunResult r = sys_.run("marnexa2", args, {{"VT8_EMULATOR_LOG", logFile}});
    Run out;
    out.exitCode = r.exitCode;
    out.out = r.out;
    if (sys_.dir().exists("requests.log"))
        out.log = e2e::requestLog(logFile);
    if (asJson) {
        json doc = e2e::parseDocument(r.out);
        if (doc.contains("Controllers") && doc["Controllers"].size() == 1) {
            out.doc = doc["Controllers"][0];
            out.status = out.doc["Command Status"];
        } else {
            ADD_FAILURE() << "not one controller document:\n" << r.out;
        }
    }
    return out;
}

json System::state() const { return json::parse(sys_.dir().read("state.json"))["controllers"][0]; }

std::string System::driveRevision(int slot) const
{
    const std::string name = "/c0/e252/s" + std::to_string(slot);
    Run r = run(name + " show all");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    const json detail = r.response()["Drives List"][0]["Drive Detailed Information"];
    std::string revision = detail.value("Firmware Revision Level", std::string("?"));
    // SATA and NVMe drives report an eight-character field.
    while (!revision.empty() && revision.back() == ' ')
        revision.pop_back();
    return revision;
}

namespace {

std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

unsigned long hexAt(const std::string& hex, size_t byte, size_t count)
{
    return std::stoul(hex.substr(2 * byte, 2 * count), nullptr, 16);
}

std::string ids(const json& line)
{
    std::string out;
    for (const json& id : line.value("targets", json::array()))
        out += (out.empty() ? "" : ",") + std::to_string(id.get<int>());
    return out;
}

std::string transfer(const std::string& cdb)
{
    char text[64];
    std::snprintf(text, sizeof text, "%lX %lu+%lu", hexAt(cdb, 1, 1), hexAt(cdb, 3, 3), hexAt(cdb, 6, 3));
    return text;
}

}  // namespace

std::vector<std::string> steps(const std::vector<json>& log)
{
    std::vector<std::string> out;
    for (const json& line : log) {
        const std::string kind = line.value("kind", std::string());
        if (kind == "dcmd") {
            const std::string op = lower(line.value("opcode", std::string()));
            if (op == "0x020f0100")
                out.push_back("P " + ids(line));
            else if (op == "0x020f0200")
                out.push_back("C " + ids(line));
            else if (op == "0x020f0300") {
                std::string t = transfer(lower(line.value("cdb", std::string())));
                out.push_back("M" + t + " " + ids(line));
            }
        } else if (kind == "scsi") {
            const std::string cdb = lower(line.value("cdb", std::string()));
            if (cdb.rfind("3b", 0) == 0 && cdb.size() >= 20) {
                std::string t = transfer(cdb);
                const size_t blank = t.find(' ');
                out.push_back("WB" + t.substr(0, blank) + " " + std::to_string(line.value("device", -1)) +
                              t.substr(blank));
            }
        }
    }
    return out;
}

std::vector<std::string> stepsStarting(const std::vector<json>& log, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& s : steps(log))
        if (s.rfind(prefix, 0) == 0)
            out.push_back(s);
    return out;
}

}  // namespace drivefw
