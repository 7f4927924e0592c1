#include "commands/system/SupportBundle.h"

#include "output/os/WholeFile.h"
#include "storagelib/platform/Vt8Platform.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace bundle {

const char kDefaultFolder[] = "cli_logs";

namespace {

// The longest name the bundle adds below its base folder: a controller
// folder (named by SAS address while no number is certain) and an
// enclosure folder with its largest number, and the longest file name (a
// snapdump zip named by SAS address, id and a boot-relative time).
constexpr size_t kLongestTail = sizeof("/0XFFFFFFFFFFFFFFFF-HBA/65535-Enclosure/") - 1 +
                                sizeof("snapdump_0XFFFFFFFFFFFFFFFF_id255_0xFFFFFFFFFFFFFFFF.zip") - 1;

}  // namespace

bool pathsFit(const std::string& base)
{
    return !base.empty() && base.size() + kLongestTail < PATH_MAX;
}

bool writeFile(int folder, const char* name, const void* bytes, size_t length, const std::string& shown,
               std::string* failure)
{
    WholeFile file(folder, name ? name : "", WholeFile::Name::Own);
    if (file.open() && file.write(bytes, length) && file.commit())
        return true;
    if (failure != nullptr)
        *failure = file.failureText(shown);
    return false;
}

std::string driverLines(const char* log, size_t length)
{
    std::string out;
    size_t start = 0;
    while (start < length) {
        const void* nl = std::memchr(log + start, '\n', length - start);
        const size_t end = nl ? static_cast<size_t>(static_cast<const char*>(nl) - log) : length;
        for (size_t i = start; i + 4 <= end; ++i) {
            if ((log[i] | 0x20) == 'm' && (log[i + 1] | 0x20) == 'p' && (log[i + 2] | 0x20) == 'i' &&
                log[i + 3] == '3') {
                out.append(log + start, end - start);
                out += '\n';
                break;
            }
        }
        start = end + 1;
    }
    return out;
}

std::string driverLog()
{
    char* raw = nullptr;
    size_t length = 0;
    const Vt8Platform& platform = vt8Platform();
    if (platform.kernelLog == nullptr || platform.kernelLog(&raw, &length) != 0 || raw == nullptr)
        return std::string();
    std::unique_ptr<char, void (*)(void*)> log(raw, std::free);
    return driverLines(log.get(), length);
}

}  // namespace bundle
