#include "commands/security/TokenFile.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "base/SecretText.h"
#include "output/DebugLog.h"
#include "output/os/FileIO.h"

namespace tokenfile {

namespace {

// Wipes the file's bytes and the line buffer, whatever way the reading ends.
struct Reading {
    std::string bytes;
    std::vector<char> line;
    ~Reading()
    {
        if (!bytes.empty())
            secureWipe(&bytes[0], bytes.size());
        if (!line.empty())
            secureWipe(line.data(), line.size());
    }
    // The next piece of the file as a line buffer of this size takes it: up
    // to and with the line feed, at most size - 1 characters; false at the
    // end.
    bool next(std::size_t& at)
    {
        if (at >= bytes.size())
            return false;
        std::size_t n = 0;
        while (n + 1 < line.size() && at + n < bytes.size()) {
            const char c = bytes[at + n++];
            if (c == '\n')
                break;
        }
        std::memcpy(line.data(), bytes.data() + at, n);
        line[n] = '\0';
        at += n;
        return true;
    }
};

}  // namespace

Result read(const std::string& path, const Limits& limits, const Field* fields, std::size_t fieldCount,
            std::string& refusal)
{
    Reading r;
    const NamedFileStatus status = FileIO::readNamed(path.c_str(), FileIO::kMaxKeyFile, r.bytes);
    if (status != NamedFileStatus::Ok) {
        refusal = FileIO::namedFileRefusal(status, path, FileIO::kMaxKeyFile);
        debugLog(3, "tokenfile::read the token file could not be read");
        return refusal.empty() ? Result::NotFound : Result::Refused;
    }
    r.line.assign(limits.lineBuffer, '\0');
    bool anyKey = false;
    std::size_t at = 0;
    while (r.next(at)) {
        const char* text = r.line.data();
        if (text[0] == '#' || text[0] == '\n' || text[0] == '\0')
            continue;
        const std::size_t length = std::strlen(text);
        std::size_t keyEnd = 0;
        while (keyEnd < length && text[keyEnd] != ' ' && text[keyEnd] != '\n')
            ++keyEnd;
        std::size_t valueStart = length, valueEnd = length;
        if (keyEnd < length && text[keyEnd] == ' ') {
            valueStart = keyEnd + 1;
            valueEnd = valueStart;
            while (valueEnd < length && text[valueEnd] != '\n')
                ++valueEnd;
        }
        // A line without a value is skipped, unless a tab shows that a value
        // was meant: the key then holds the tab and is no key.
        if (keyEnd == 0 || (valueEnd == valueStart && !std::memchr(text, '\t', keyEnd)))
            continue;
        if (keyEnd > limits.keyMax || valueEnd - valueStart > limits.valueMax) {
            debugLog(3, "tokenfile::read a key or value longer than its field");
            return Result::InvalidInput;
        }
        std::string key(text, keyEnd);
        for (char& c : key)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const Field* field = nullptr;
        for (std::size_t i = 0; i < fieldCount && !field; ++i)
            if (key == fields[i].key)
                field = &fields[i];
        if (!field) {
            debugLog(3, "tokenfile::read a key the command does not take");
            return Result::InvalidInput;
        }
        field->target->assign(text + valueStart, valueEnd - valueStart);
        anyKey = true;
        debugLog(3, "tokenfile::read %s read", field->key);
    }
    // A file that gives no key would have the command send empty keys.
    if (!anyKey) {
        debugLog(3, "tokenfile::read no key in the token file");
        return Result::InvalidInput;
    }
    return Result::Read;
}

}  // namespace tokenfile
