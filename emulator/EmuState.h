// The emulated firmware's state: the JSON state file named by VT8_EMULATOR,
// loaded and checked once per process, read again when another process
// changed it, and written back atomically under a lock, once per request
// that changes it.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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
uint64_t getU64(const json& obj, std::string_view key, uint64_t def, std::string_view where);
std::string getString(const json& obj, std::string_view key, const std::string& def, std::string_view where);
bool getBool(const json& obj, std::string_view key, bool def, std::string_view where);
// Member `key` of `obj`, or null when `obj` is no object or has no such
// member (a cheaper lookup than json's own for the state's many reads).
const json* memberOf(const json& obj, std::string_view key);
inline bool hasMember(const json& obj, std::string_view key) { return memberOf(obj, key) != nullptr; }
// Member `key` of `obj` when it is an array, else an empty array.
const json& arrayMember(const json& obj, const char* key);
// The text of a value; bytes that are not UTF-8 (a hostile or damaged state)
// come out as U+FFFD instead of ending the process.
std::string jsonText(const json& value, int indent = -1, char indentChar = ' ');

// Checks the configuration sections (drives, drive groups, virtual drives,
// spares, enclosures, events) that `c` holds (fatal on error).
void checkConfigSections(const json& c, const std::string& where);

class State {
public:
    // The process-wide state; the first call loads and checks the file.
    static State& instance();

    // Loads and checks a state file; any problem is fatal. A refusal that
    // the fatal handler turns into an exception leaves nothing open.
    explicit State(const std::string& path);
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    const std::string& path() const { return path_; }
    json& root() { return root_; }
    size_t controllerCount() const { return root_["controllers"].size(); }
    json& controller(size_t index) { return (controllers_ ? *controllers_ : root_["controllers"])[index]; }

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

    // Answers one request of the emulated controller (a firmware command, an
    // MPI request, a driver command, a device command) as one step, as the
    // firmware serialises them: the request starts from the freshest state
    // (read again when another process saved since), its first change takes
    // the exclusive lock, and all its changes are saved together, in one
    // write, when it ends. `answer` returns 0 or an errno; a save that fails
    // makes it EIO, with the reason on stderr. When another process changed
    // the state between the start of the request and its first change,
    // `answer` runs again from the fresh state, now under the lock: it must
    // keep its effects to the state and to its answer buffers. A request
    // inside a request belongs to the outer one.
    int request(const std::function<int()>& answer);
    // Reads the state again when another process saved since (a request
    // does it itself): for the views of the state outside requests.
    void refresh();

    // Changes the state as part of the request being answered (see
    // `request`). `change` returns false when it changed nothing. Outside a
    // request the change is a request of its own, and a failed save is fatal.
    void update(const std::function<bool(json& root)>& change);

    // Whether the request being answered changed the state so far.
    bool changedInRequest() const { return inRequest_ && dirty_; }

    // Changes each time the state is (re)loaded or changed, so that views
    // derived from the whole state can be kept until it moves.
    uint64_t generation() const { return generation_; }

    // Whether the last load checked the text in full (false when the lock
    // file vouched for it: see `checkedText_`).
    bool checkedAtLoad() const { return checkedAtLoad_; }

private:
    void load();
    void parseAndCheck(const std::string& text);
    // The tree of a text into root_; a text that is not JSON, or nests too
    // deep, is fatal.
    void parseText(const std::string& text);
    // Parses a text the lock file vouches for (see `checkedText_`).
    void parseChecked(const std::string& text);
    // Records in the lock file that `text` was checked and found good (or
    // written by this emulator), so that the next load of the same text
    // needs no check.
    void vouchFor(const std::string& text);
    bool vouchedFor(const std::string& text) const;
    void check();
    // The lookup tables of nodes, hosts and positions (rebuilt whenever the
    // state changes), so that finding a controller does not walk the list.
    void buildIndex();

    // The lock file beside the state file (`<target>.lock`): its flock
    // serialises changes, and its first 8 bytes count the saves, so that a
    // process sees that the state moved by reading shared memory, without a
    // system call per request. The next 16 bytes vouch for one text (see
    // `checkedText_`).
    bool openLock(bool forWriting);
    // Unmaps and closes the lock file (nothing when none is open).
    void closeLock();
    uint64_t saveCount();
    // Takes the exclusive lock for the request being answered; false with
    // the reason in error_ when it cannot be taken.
    bool lockForChange();
    void refreshNow();
    // `request` without the message: `failed` tells a save or lock that
    // failed (EIO, the reason in error_).
    int answerRequest(const std::function<int()>& answer, bool& failed);
    void endRequest();
    // Writes the state (temporary file, fsync, rename) and counts the save;
    // false with the reason in error_.
    bool save();

    std::string path_;
    std::string target_;     // the file a save replaces (the link's target)
    json root_;

    int lockFd_ = -1;
    bool lockWritable_ = false;
    uint64_t* counter_ = nullptr;   // mapped from the lock file, or null
    // The last text that was checked and found good, or that this emulator
    // saved: its digest and its length, mapped from the lock file (null when
    // the lock file is too short and cannot be grown). A load whose text
    // has both skips the check; any other text is checked in full and, when
    // good, takes their place. One rule: the pair only ever names a text
    // that passed the check or that a save wrote.
    uint64_t* checkedText_ = nullptr;
    bool checkedAtLoad_ = false;
    uint64_t seen_ = 0;             // save count of the state read

    bool inRequest_ = false;
    bool locked_ = false;
    bool dirty_ = false;
    bool stale_ = false;            // the state in memory differs from the file's
    std::string error_;

    uint64_t generation_ = 0;
    // root_["controllers"], found by buildIndex and forgotten whenever root_
    // is read anew (until then `controller` looks it up).
    json* controllers_ = nullptr;
    std::vector<int> nodeOf_;      // by file index
    std::vector<int> hostOf_;      // by file index
    std::vector<int> osIndexOf_;   // by file index
    std::vector<int> byOsIndex_;   // file index by position
    std::unordered_map<int, int> byNode_;
    std::unordered_map<int, int> byHost_;
};

// Tells whether the state's generation moved since the last call (true on
// the first): the one rule by which the emulator's kept views are dropped.
class GenerationWatch {
public:
    bool moved()
    {
        const uint64_t generation = State::instance().generation();
        if (valid_ && generation == seen_) return false;
        seen_ = generation;
        valid_ = true;
        return true;
    }

private:
    uint64_t seen_ = 0;
    bool valid_ = false;
};

// A value derived from one controller's part of the state (a firmware's
// contract, its mode), made on first use and kept until the state's
// generation changes. The owner is the answer family that declares it.
template <typename T>
class KeptPerController {
public:
    template <typename Make>
    T get(size_t ctrl, Make&& make)
    {
        if (watch_.moved()) kept_.clear();
        if (ctrl >= kept_.size()) kept_.resize(ctrl + 1);
        if (!kept_[ctrl]) kept_[ctrl] = make();
        return *kept_[ctrl];
    }

private:
    std::vector<std::optional<T>> kept_;
    GenerationWatch watch_;
};

}  // namespace vt8emu
