#include "commands/system/ConfigPageDump.h"

#include "commands/controller/CtrlPropTexts.h"
#include "datamgr/CtrlDataManager.h"
#include "storagelib/abi/Mpi3.h"

#include <set>
#include <string>

namespace cfgdump {

namespace {

using namespace mpi3walk;
using ctrlprop::format;

// A value of the reply, or false when the page is too short to hold it: a
// walk never reads past the length the controller returned.
bool byteAt(const Page& p, size_t at, unsigned& out)
{
    if (!p.bytes || at >= p.length)
        return false;
    out = p.bytes[at];
    return true;
}

bool wordAt(const Page& p, size_t at, unsigned& out)
{
    if (!p.bytes || at + 2 > p.length)
        return false;
    out = static_cast<unsigned>(p.bytes[at] | (p.bytes[at + 1] << 8));
    return true;
}

class Dump {
public:
    Dump(const PageReader& read, std::FILE* out) : read_(read), out_(out) {}

    // Reads one page and writes it under the heading made from it; false
    // when it did not read.
    template <typename Heading>
    bool page(uint8_t number, uint8_t type, uint32_t address, Heading heading, Page* keep = nullptr)
    {
        Page p;
        if (read_(number, type, address, p) != 0)
            return false;
        if (p.length != 0 && !p.bytes)
            p.length = 0;
        writeRecord(out_, heading(p).c_str(), p.bytes.get(), p.length);
        if (keep)
            *keep = std::move(p);
        return true;
    }

    // Pages first..last at address 0 under "<prefix>%d".
    void numbered(const char* prefix, uint8_t type, unsigned first, unsigned last)
    {
        for (unsigned n = first; n <= last; ++n)
            page(static_cast<uint8_t>(n), type, 0, [&](const Page&) { return format("\n%s%u", prefix, n); });
    }

    // The element walks: Expander or switch page 0 with its PHYs or ports
    // (page 1) and page 2, then its page-250 walk when the walk ended on a
    // page that did not read.
    struct ElementWalk {
        uint8_t type;
        size_t handleAt, countAt, vendorHandleAt;
        const char* page0;    // takes the handle
        const char* page1;    // takes the handle and the PHY or port
        const char* page2;    // takes the handle
        const char* page250;  // takes the handle
    };

    void elements(const ElementWalk& w)
    {
        std::set<unsigned> seen;
        unsigned handle = kFirstHandle;
        bool endedOnFailure = false;
        for (bool first = true;; first = false) {
            Page p0;
            if (read_(0, w.type, handle, p0) != 0) {
                endedOnFailure = true;
                break;
            }
            unsigned next = 0, count = 0;
            // A reply without a handle, or with one seen before, ends the walk.
            if (!wordAt(p0, w.handleAt, next) || !seen.insert(next).second)
                break;
            handle = next;
            writeRecord(out_, format(w.page0, handle).c_str(), p0.bytes.get(), p0.length);
            if (!byteAt(p0, w.countAt, count))
                break;
            p0 = Page();
            for (unsigned i = 0; i < count; ++i)
                page(1, w.type, kFormIndexed + (i << 16) + handle,
                     [&](const Page&) { return format(w.page1, handle, i); });
            page(2, w.type, kFormHandle + handle, [&](const Page&) { return format(w.page2, handle); });
            if (handle == 0 && !first)
                return;
        }
        if (!endedOnFailure)
            return;
        std::set<unsigned> vendorSeen;
        unsigned vendor = kFirstHandle;
        for (;;) {
            Page p;
            if (read_(kVendorPage, w.type, vendor, p) != 0)
                break;
            unsigned next = 0;
            if (!wordAt(p, w.vendorHandleAt, next) || !vendorSeen.insert(next).second)
                break;
            vendor = next;
            writeRecord(out_, format(w.page250, vendor).c_str(), p.bytes.get(), p.length);
        }
    }

    // A walk of single pages: each reply names the element the next read
    // starts after. Ends at the first page that does not read, one without
    // the value, one seen before, and (when stopAtZero) after a zero that
    // did not come first.
    template <typename Each>
    void chain(uint8_t number, uint8_t type, unsigned start, size_t at, bool wide, bool stopAtZero,
               const char* heading, Each each)
    {
        std::set<unsigned> seen;
        unsigned current = start;
        for (bool first = true;; first = false) {
            Page p;
            if (read_(number, type, current, p) != 0)
                return;
            unsigned next = 0;
            if (!(wide ? wordAt(p, at, next) : byteAt(p, at, next)) || !seen.insert(next).second)
                return;
            current = next;
            writeRecord(out_, format(heading, current).c_str(), p.bytes.get(), p.length);
            p = Page();
            each(current);
            if (stopAtZero && current == 0 && !first)
                return;
        }
    }

private:
    const PageReader& read_;
    std::FILE* out_;
};

}  // namespace

void writeRecord(std::FILE* out, const char* heading, const uint8_t* bytes, size_t length)
{
    std::fputs(heading, out);
    static const char digits[] = "0123456789abcdef";
    std::string line;
    line.reserve(16 * 3 + 1);
    for (size_t i = 0; i < length; ++i) {
        if (i % 16 == 0) {
            std::fputs(line.c_str(), out);
            line.assign(1, '\n');
        }
        line += digits[bytes[i] >> 4];
        line += digits[bytes[i] & 15];
        line += ' ';
    }
    line += '\n';
    std::fputs(line.c_str(), out);
}

PageReader controllerPages(CtrlDataManager* manager)
{
    return [manager](uint8_t number, uint8_t type, uint32_t address, Page& page) {
        uint8_t* bytes = nullptr;
        uint16_t length = 0;
        const uint32_t status =
            manager->GetConfigPageByPagenum(number, MPI3_CONFIG_ACTION_READ_CURRENT, type, &bytes, &length, address);
        page.bytes.reset(bytes);
        page.length = bytes != nullptr ? length : 0;
        return status;
    };
}

int dumpConfigPages(const PageReader& read, std::FILE* out)
{
    Dump d(read, out);
    d.numbered("Manufacturing Page ", MPI3_CONFIG_PAGETYPE_MANUFACTURING, 0, 63);
    d.numbered("IO Unit Page ", MPI3_CONFIG_PAGETYPE_IO_UNIT, 0, 16);
    d.numbered("IOC  Page ", MPI3_CONFIG_PAGETYPE_IOC, 0, 2);
    d.numbered("Driver Page ", MPI3_CONFIG_PAGETYPE_DRIVER, 0, 3);
    for (unsigned n : {10u, 20u, 30u})
        d.numbered("Driver Page ", MPI3_CONFIG_PAGETYPE_DRIVER, n, n);
    d.numbered("SAS IO Unit Page ", MPI3_CONFIG_PAGETYPE_SAS_IO_UNIT, 0, 3);

    d.elements({MPI3_CONFIG_PAGETYPE_SAS_EXPANDER, kExpanderHandle, kExpanderPhys, kExpanderHandle,
                "\nSAS Expander Page 0 / %04X", "\nSAS Expander Page 1 / Handle %04x / Phy %d",
                "\nSAS Expander Page 2 / Handle %04x", "\nSAS Expander Page 0 / %04X"});

    for (unsigned phy = 0; phy <= 32; ++phy)
        for (unsigned n = 0; n <= 4; ++n)
            d.page(static_cast<uint8_t>(n), MPI3_CONFIG_PAGETYPE_SAS_PHY, phy,
                   [&](const Page&) { return format("\nSAS Phy Page %u / Phy %02X", n, phy); });

    d.chain(0, MPI3_CONFIG_PAGETYPE_SAS_PORT, kFirstNumber, kPortNumber, false, true, "\nSAS Port Page 0 / %04X",
            [](unsigned) {});

    d.numbered("PCIe IO Unit Page ", MPI3_CONFIG_PAGETYPE_PCIE_IO_UNIT, 0, 3);
    d.numbered("PCIe IO Unit Page ", MPI3_CONFIG_PAGETYPE_PCIE_IO_UNIT, kVendorPage, kVendorPage);

    d.elements({MPI3_CONFIG_PAGETYPE_PCIE_SWITCH, kSwitchHandle, kSwitchPorts, kSwitch250Handle,
                "\nPCIe Switch Page 0 / Handle %04x", "\nPCIe Switch Page 1 / Handle %04x / Port %0d",
                "\nPCIe Switch Page 2 / Handle %04x", "\nPCIe Switch Page 250 / Handle %04x"});

    // Page 0 of every PCIe link, each read asking for the link after the
    // previous one.
    d.chain(0, MPI3_CONFIG_PAGETYPE_PCIE_LINK, kFirstNumber, kLinkNumber, false, false,
            "\nPCIe Link Page 0 / Link %02x", [](unsigned) {});

    d.chain(0, MPI3_CONFIG_PAGETYPE_ENCLOSURE, kFirstHandle, kEnclosureHandle, true, true,
            "\nEnclosure Page 0 / %04x", [](unsigned) {});

    d.chain(0, MPI3_CONFIG_PAGETYPE_DEVICE, kFirstHandle, kDeviceHandle, true, false, "\nDevice Page 0 / Handle %04x",
            [&](unsigned handle) {
                d.page(1, MPI3_CONFIG_PAGETYPE_DEVICE, kFormHandle + handle,
                       [&](const Page&) { return format("\nDevice Page 1 / Handle %04x", handle); });
            });
    d.chain(kVendorPage, MPI3_CONFIG_PAGETYPE_DEVICE, kFirstHandle, kDeviceHandle, true, false,
            "\nDevice Page 250 / Handle %04x", [](unsigned) {});

    d.numbered("OOB Cfg Page ", MPI3_CONFIG_PAGETYPE_OOB, 0, 2);
    d.numbered("Security Page ", MPI3_CONFIG_PAGETYPE_SECURITY, 0, 2);
    return std::ferror(out) ? -1 : 0;
}

}  // namespace cfgdump
