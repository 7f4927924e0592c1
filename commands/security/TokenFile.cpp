#include "commands/security/TokenFile.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/SecretText.h"
#include "output/DebugLog.h"

namespace tokenfile {

namespace {

// Closes the file and wipes the line buffer, whatever way the reading ends.
struct Reading {
    std::FILE* file = nullptr;
    std::vector<char> line;
    ~Reading()
    {
        if (!line.empty())
            secureWipe(line.data(), line.size());
        if (file)
            std::fclose(file);
    }
};

}  // namespace

Result read(const std::string& path, const Limits& limits, const Field* fields, std::size_t fieldCount)
{
    Reading r;
    r.file = std::fopen(path.c_str(), "r");
    if (!r.file) {
        debugLog(3, "tokenfile::read the token file could not be opened");
        return Result::NotFound;
    }
    r.line.assign(limits.lineBuffer, '\0');
    while (std::fgets(r.line.data(), static_cast<int>(r.line.size()), r.file)) {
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
        debugLog(3, "tokenfile::read %s read", field->key);
    }
    return Result::Read;
}

}  // namespace tokenfile
