// The hex dump of a controller's MPI 3 configuration pages (config_pages.txt
// of the support bundle): a fixed list of pages, then the "get next" walks
// over expanders, ports, switches, links, enclosures and devices. Each page
// that reads is written under a heading that names it, 16 bytes a line;
// pages that do not read are left out.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>

class CtrlDataManager;

namespace cfgdump {

// One page as read: its bytes (null for a page of length 0) and length.
struct Page {
    std::unique_ptr<uint8_t[]> bytes;
    uint16_t length = 0;
};

// Reads page `number` of `type` at `address` (action "read current"); 0 on
// success.
using PageReader = std::function<uint32_t(uint8_t number, uint8_t type, uint32_t address, Page& page)>;

// The pages of a controller as its data manager reads them (header, then
// the page at the length the header claims).
PageReader controllerPages(CtrlDataManager* manager);

// Writes every page that reads into out, each right after it is read.
// Returns 0, or -1 when the file did not take what was written.
int dumpConfigPages(const PageReader& read, std::FILE* out);

// One record: the heading, the bytes as "%02x " with a new line before
// every 16th byte, and a closing new line.
void writeRecord(std::FILE* out, const char* heading, const uint8_t* bytes, size_t length);

}  // namespace cfgdump
