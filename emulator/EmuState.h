// The emulated firmware's state: the JSON state file named by VT8_EMULATOR,
// loaded once per process, checked, and written back atomically under a
// lock whenever a command changes it.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vt8emu {

using json = nlohmann::json;

// Prints "vt8 emulator: <text>" on stderr and ends the process with status 1.
[[noreturn]] void fatal(const std::string& text);
// A handler fatal calls first (it may throw to take the error instead of
// ending the process: the fuzzing of the state loader does); null: none.
using FatalHandler = void (*)(const std::string& text);
void setFatalHandler(FatalHandler handler);

// Reads an unsigned value that the file may give as a number or as a text in
// decimal or 0x-hexadecimal; a wrong type is a fatal state-file error.
uint64_t toU64(const json& value, const std::string& where);
// Member `key` of `obj`, or `def` when absent.
uint64_t getU64(const json& obj, const char* key, uint64_t def, const std::string& where);
std::string getString(const json& obj, const char* key, const std::string& def, const std::string& where);
bool getBool(const json& obj, const char* key, bool def, const std::string& where);
// The text of a value; bytes that are not UTF-8 (a hostile or damaged state)
// come out as U+FFFD instead of ending the process.
std::string jsonText(const json& value, int indent = -1, char indentChar = ' ');

class State {
public:
    // The process-wide state; the first call loads and checks the file.
    static State& instance();

    // Loads and checks a state file; any problem is fatal.
    explicit State(const std::string& path);

    const std::string& path() const { return path_; }
    json& root() { return root_; }
    size_t controllerCount() const { return root_["controllers"].size(); }
    json& controller(size_t index) { return root_["controllers"][index]; }

    // File index of the controller behind /dev/bsg/mpi3kvctl<node>, or -1.
    int findByBsgNode(int node) const;
    int bsgNode(size_t index) const;
    // Position of a controller among the opened bsg nodes (the library's
    // candidate index, matched against the SCSI host's unique_id).
    int osIndex(size_t index) const;
    int scsiHost(size_t index) const;
    // File index of the controller at this position among the nodes, or -1.
    int findByOsIndex(int position) const;
    // File index of the controller behind SCSI host <host>, or -1.
    int findByScsiHost(int host) const;
    // The driver's node kind: bsg nodes (the default) or the single legacy
    // control node.
    bool legacyTransport() const;

    // Applies a change to the freshest state under the exclusive file lock and
    // saves the result (temp file + rename). `change` returns false when it
    // changed nothing, and then nothing is written.
    void update(const std::function<bool(json& root)>& change);

    // Changes each time the state is (re)loaded or changed, so that views
    // derived from the whole state can be kept until it moves.
    uint64_t generation() const { return generation_; }

private:
    void load();
    void parseAndCheck(const std::string& text);
    void check();
    // The lookup tables of nodes, hosts and positions (rebuilt whenever the
    // state changes), so that finding a controller does not walk the list.
    void buildIndex();

    std::string path_;
    json root_;
    // Identity of the file last read, to re-read only when another process
    // replaced it.
    uint64_t inode_ = 0;
    int64_t mtimeNs_ = 0;
    int64_t size_ = -1;

    uint64_t generation_ = 0;
    std::vector<int> nodeOf_;      // by file index
    std::vector<int> hostOf_;      // by file index
    std::vector<int> osIndexOf_;   // by file index
    std::vector<int> byOsIndex_;   // file index by position
    std::unordered_map<int, int> byNode_;
    std::unordered_map<int, int> byHost_;
};

}  // namespace vt8emu
