// Event descriptions: the firmware's print string of an event code filled
// with the event's arguments. The print string comes from the device, so it
// is never handed to printf: a small formatter of our own accepts only the
// integer conversions and %s, takes each value from the slot the argument
// map built (a string only where the map says string), writes nothing
// through a conversion, and copies everything it does not understand as it
// stands.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "storagelib/Vt8Internal.h"

namespace {

constexpr size_t kStringArgBytes = 256;   // a string argument: at most 255 characters
constexpr unsigned kMaxFormatArgs = 12;
constexpr char kCannotFormat[] = "Cannot format event, Upgrade Application.";

bool isFlag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0'; }

// One conversion of the print string, or nothing when the text at `at` is
// not one this formatter performs.
struct Conversion {
    std::string flags;
    int width = -1;
    int precision = -1;
    int length = 0;      // 0 int, 1 long / long long / size
    char type = 0;
    size_t end = 0;      // index after the conversion
};

bool parseConversion(const char* f, size_t n, size_t at, Conversion& c)
{
    size_t i = at + 1;
    // Each flag once however often the print string repeats it: the
    // conversion rebuilt from them stays a whole one.
    while (i < n && isFlag(f[i])) {
        if (c.flags.find(f[i]) == std::string::npos)
            c.flags += f[i];
        ++i;
    }
    auto number = [&](int& out) {
        if (i >= n || f[i] < '0' || f[i] > '9')
            return;
        long v = 0;
        while (i < n && f[i] >= '0' && f[i] <= '9') {
            v = v * 10 + (f[i++] - '0');
            if (v > 512)
                v = 512;   // no width or precision beyond the text's own bound
        }
        out = static_cast<int>(v);
    };
    number(c.width);
    if (i < n && f[i] == '.') {
        ++i;
        c.precision = 0;
        number(c.precision);
    }
    while (i < n && (f[i] == 'h' || f[i] == 'l' || f[i] == 'z' || f[i] == 'j' || f[i] == 't' || f[i] == 'q' ||
                     f[i] == 'L')) {
        if (f[i] != 'h')
            c.length = 1;
        ++i;
    }
    if (i >= n)
        return false;
    c.type = f[i];
    c.end = i + 1;
    return std::strchr("diuxXocps", c.type) != nullptr;
}

void appendFormatted(std::string& out, const Conversion& c, const Vt8EventArg& a)
{
    char spec[32];
    std::string head = "%" + c.flags;
    if (c.width >= 0)
        head += std::to_string(c.width);
    if (c.precision >= 0)
        head += "." + std::to_string(c.precision);
    char buffer[600];
    switch (c.type) {
    case 'd':
    case 'i':
        std::snprintf(spec, sizeof spec, "%slld", head.c_str());
        std::snprintf(buffer, sizeof buffer, spec,
                      c.length ? static_cast<long long>(a.value)
                               : static_cast<long long>(static_cast<int32_t>(static_cast<uint32_t>(a.value))));
        break;
    case 'u':
    case 'x':
    case 'X':
    case 'o':
        std::snprintf(spec, sizeof spec, "%sll%c", head.c_str(), c.type);
        std::snprintf(buffer, sizeof buffer, spec,
                      c.length ? static_cast<unsigned long long>(a.value)
                               : static_cast<unsigned long long>(static_cast<uint32_t>(a.value)));
        break;
    case 'c':
        std::snprintf(spec, sizeof spec, "%sc", head.c_str());
        std::snprintf(buffer, sizeof buffer, spec, static_cast<int>(static_cast<unsigned char>(a.value)));
        break;
    case 'p':
        std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(a.value));
        break;
    case 's':
        std::snprintf(spec, sizeof spec, "%ss", head.c_str());
        std::snprintf(buffer, sizeof buffer, spec, a.text.c_str());
        break;
    default:
        buffer[0] = '\0';
        break;
    }
    out += buffer;
}

}  // namespace

std::string vt8FormatEventText(const char* format, size_t formatLength, const Vt8EventArg* args, unsigned count)
{
    std::string out;
    unsigned next = 0;
    size_t i = 0;
    while (i < formatLength && format[i] != '\0') {
        char ch = format[i];
        if (ch != '%') {
            out += ch;
            ++i;
            continue;
        }
        if (i + 1 < formatLength && format[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        Conversion c;
        bool usable = parseConversion(format, formatLength, i, c) && next < count &&
                      (c.type != 's' || args[next].kind == Vt8EventArg::Text);
        if (!usable) {
            // Not ours to perform (or no value left for it): the text stays.
            out += ch;
            ++i;
            continue;
        }
        appendFormatted(out, c, args[next++]);
        i = c.end;
    }
    return out;
}

std::vector<Vt8EventArg> vt8ExtractEventArgs(const Mpi3PrintStringArg* maps, unsigned count, const uint8_t* argData,
                                             uint32_t argSize, const uint8_t* fixedFormat, uint32_t fixedSize)
{
    // The fixed-format data: zero-terminated strings, one per append-string
    // argument at most, as long as the running total (each length + 1,
    // rounded up to 4) stays inside the data.
    std::vector<std::string> appended;
    unsigned wanted = 0;
    for (unsigned j = 0; j < count; ++j)
        if (maps[j].ArgType == MPI3_PEL_ARG_APPEND_STRING)
            ++wanted;
    size_t total = 0;
    while (fixedFormat != nullptr && appended.size() < wanted && total < fixedSize) {
        const char* s = reinterpret_cast<const char*>(fixedFormat + total);
        size_t room = fixedSize - total;
        size_t len = strnlen(s, room);
        appended.emplace_back(s, len);
        total += len + 1;
        if ((total + 3) / 4 * 4 >= fixedSize)
            break;
    }
    std::vector<Vt8EventArg> slots(count);
    for (unsigned j = 0; j < count; ++j) {
        const Mpi3PrintStringArg& m = maps[j];
        vt8DebugLog(VT8_DBG_DETAIL, "%s: ArgType = 0x%x", __func__, m.ArgType);
        vt8DebugLog(VT8_DBG_DETAIL, "%s: Length = 0x%x", __func__, m.Length);
        vt8DebugLog(VT8_DBG_DETAIL, "%s: StartLocation = 0x%x", __func__, m.StartLocation);
        Vt8EventArg& a = slots[j];
        // Every read stays inside the event's argument data.
        size_t start = m.StartLocation;
        size_t inside = start < argSize ? argSize - start : 0;
        switch (m.ArgType) {
        case MPI3_PEL_ARG_STRING: {
            // A string outside the data (or no data at all) stays empty:
            // its place is never computed from the data's start.
            size_t n = argData != nullptr ? std::min<size_t>({m.Length, inside, kStringArgBytes - 1}) : 0;
            a.kind = Vt8EventArg::Text;
            if (n > 0) {
                const char* s = reinterpret_cast<const char*>(argData + start);
                a.text.assign(s, strnlen(s, n));
            }
            break;
        }
        case MPI3_PEL_ARG_INTEGER:
            if (argData != nullptr && (m.Length == 1 || m.Length == 2 || m.Length == 4 || m.Length == 8) &&
                m.Length <= inside)
                for (unsigned b = 0; b < m.Length; ++b)
                    a.value |= uint64_t(argData[start + b]) << (8 * b);
            break;
        case MPI3_PEL_ARG_APPEND_STRING:
            vt8DebugLog(VT8_DBG_DETAIL, "%s: pArgMap[j].startLocation %d", __func__, m.StartLocation);
            if (m.StartLocation < appended.size()) {
                a.kind = Vt8EventArg::Text;
                a.text = appended[m.StartLocation].substr(0, kStringArgBytes - 1);
            } else {
                a.kind = Vt8EventArg::Empty;
            }
            break;
        case MPI3_PEL_ARG_BIT_FIELD:
            vt8DebugLog(VT8_DBG_DETAIL, "BitField argType, yet to implement");
            break;
        default:
            break;
        }
    }
    return slots;
}

std::string vt8EventDescription(const char* format, size_t formatLength, const std::vector<Vt8EventArg>& args)
{
    if (args.empty() || args.size() > kMaxFormatArgs) {
        if (!args.empty())
            vt8DebugLog(VT8_DBG_ERROR, "%s: Cannot format event, upgrade application", __func__);
        return args.empty() ? std::string(format, strnlen(format, formatLength)) : std::string(kCannotFormat);
    }
    return vt8FormatEventText(format, formatLength, args.data(), static_cast<unsigned>(args.size()));
}
