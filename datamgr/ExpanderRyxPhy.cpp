// The phy registers of a Ryx chip: the per-phy register blocks (two
// layouts), the phy status blocks, the registers of the three tail phys,
// and the phy record the phy reports print.
#include <vector>

#include "datamgr/ExpanderChip.h"
#include "datamgr/ExpanderText.h"
#include "output/DebugLog.h"

using expander::le32;

namespace {

// Works out where the registers of a phy lie and decodes them into a RyxPhyRecord. ryxGetPhy
// drives the work: it finds the addresses, reads the status block, the enable word, the zoning
// word and four data words, and adds the EDFB details when asked. m_ryxLayout selects the address
// formula and the register offsets, so both must change together. Tail phys skip the status and
// zoning reads, which leaves those record fields as the caller passed them in.
constexpr uint32_t kEdfbMasks = 0xC3800054;
constexpr uint16_t kEdfbPage = 0xFF15;
constexpr uint32_t kLayout1Rows = 52;

}  // namespace

// The test for at least 3 phys keeps the unsigned subtraction from wrapping. With 40 phys the tail
// is 37 to 39; a number past the count also passes as tail.
int ExpanderChip::ryxIsTailPhy(uint8_t phy, uint32_t phyCount)
{
    return phyCount >= 3 && phy >= phyCount - 3 ? 1 : 0;
}

// Four phys share a 0x10000 step, and each takes 0x400 within it: phy 6 gives 0x50008000 + 0x10000
// + 2 * 0x400 = 0x50018800.
int ExpanderChip::ryxPhyBlockAddressLayout0(uint8_t phy, uint32_t* address)
{
    *address = 0x50008000u + (phy / 4u) * 0x10000u + (phy % 4u) * 0x400u;
    return 0;
}

int ExpanderChip::ryxPhyBlockAddressLayout1(uint8_t phy, uint32_t* address)
{
    // Rows 0-51 of the layout-1 phy table; a phy past them has no block.
    if (phy >= kLayout1Rows) {
        debugLog(3, "DriveDataManager::ryxPhyBlockAddressLayout1 phy %u is outside the phy table", phy);
        return -1;
    }
    uint32_t group, lane;
    // Group 3 is split: phys 0-3 take its lanes 4-7 and phys 28-31 its lanes 0-3. Phys 4-27 fill
    // groups 0-2 in order, so phy 10 is group 0, lane 6, at 0x50098000.
    if (phy < 4) {
        group = 3;
        lane = 4 + phy;
    } else if (phy < 28) {
        group = (phy - 4) / 8;
        lane = (phy - 4) % 8;
    } else if (phy < 32) {
        group = 3;
        lane = phy - 28;
    } else if (phy < 48) {
        group = 4 + (phy - 32) / 8;
        lane = (phy - 32) % 8;
    } else {
        group = 0;
        lane = phy - 48;
    }
    *address = 0x50080000u + group * 0x100000u + lane * 0x4000u;
    return 0;
}

int ExpanderChip::ryxPhyStatusBlockAddress(uint8_t phy, uint32_t* address, uint32_t phyCount)
{
    if (ryxIsTailPhy(phy, phyCount))
        *address = 0xB0000000u + (phy % 4u) * 0x100000u;
    else
        *address = 0xC0000000u + phy * 0x100000u;
    return 0;
}

// Unlike ryxIsTailPhy this also refuses a phy at or past the count. With 40 phys, 37, 38 and 39
// give 0xB0000000, 0xB0100000 and 0xB0200000.
int ExpanderChip::ryxiGetSxpGenRegsAddrFromPhy(uint8_t phy, uint32_t* address, uint32_t phyCount)
{
    if (phyCount < 3 || phy < phyCount - 3 || phy >= phyCount)
        return -1;
    *address = 0xB0000000u + (phy - (phyCount - 3)) * 0x100000u;
    return 0;
}

int ExpanderChip::ryxiIsPhyEnabled(uint8_t phy)
{
    uint32_t block = 0;
    int status = m_ryxLayout == 1 ? ryxPhyBlockAddressLayout1(phy, &block) : ryxPhyBlockAddressLayout0(phy, &block);
    uint8_t word[4] = {};
    if (status != 0 || quorvaneScsiMemoryRead(block + (m_ryxLayout == 1 ? 0x60 : 0x18), word, 4) != 0) {
        debugLog(3, "DriveDataManager::ryxiIsPhyEnabled MemoryRead failed.");
        return 0;
    }
    // The value 3 means disabled and every other value enabled. A failed read also returns 0
    // above, so callers cannot tell it from a disabled phy.
    return le32(word) == 3 ? 0 : 1;
}

int ExpanderChip::ryxFillEDFBDetails(RyxPhyRecord& record, uint8_t phy, uint32_t phyCount)
{
    std::vector<uint8_t> page;
    if (ryxiGetConfigPage(kEdfbPage, 0, page) != 0) {
        debugLog(3, "DriveDataManager::ryxFillEDFBDetails Unable to read config page.");
        return -1;
    }
    uint8_t masks[16] = {};
    if (quorvaneScsiMemoryRead(kEdfbMasks, masks, sizeof masks) != 0)
        return -1;
    // One bit per phy: phys 0-31 in the first word, 32-40 in bits 0-8 of the second. For higher
    // phys the field keeps its value.
    if (phy < 32)
        record.edfb = (le32(masks) >> phy) & 1;
    else if (phy <= 40)
        record.edfb = (le32(masks + 4) >> (phy - 32)) & 1;
    bool tail = ryxIsTailPhy(phy, phyCount);
    if (!tail && record.edfb) {
        // The error-log masks are the page's last words; a page too short
        // to hold them sets no ERRL.
        size_t words = page.size() / 4;
        // Counted from the end of the page: with 10 words, layout 0 uses words 8 and 9, layout 1
        // words 6 and 7. Phy 35 is bit 3 of the second of the pair.
        size_t first = m_ryxLayout == 1 ? 4 : 2;
        if (words >= first && phy < 64) {
            size_t word = words - first + (phy < 32 ? 0 : 1);
            record.errl = (le32(page.data() + 4 * word) >> (phy % 32)) & 1;
        }
    }
    if (!tail) {
        uint32_t status = 0;
        ryxPhyStatusBlockAddress(phy, &status, phyCount);
        uint8_t extra[12] = {};
        if (quorvaneScsiMemoryRead(status + 0x1E0, extra, sizeof extra) != 0)
            return -1;
        // Three fields share the first word: 0x05012034 gives 0x034, 0x012 and 0x05.
        uint32_t w = le32(extra);
        record.extra[0] = static_cast<uint16_t>(w & 0x1FF);
        record.extra[1] = static_cast<uint16_t>((w >> 12) & 0x1FF);
        record.extra[2] = static_cast<uint16_t>(w >> 24);
    }
    return 0;
}

int ExpanderChip::ryxGetPhy(RyxPhyRecord& record, uint8_t phy, uint32_t phyCount, uint8_t edfb)
{
    uint32_t status = 0;
    ryxPhyStatusBlockAddress(phy, &status, phyCount);
    record.tail = static_cast<uint8_t>(ryxIsTailPhy(phy, phyCount));
    record.phy = phy;
    if (!record.tail) {
        uint8_t s[52] = {};
        if (quorvaneScsiMemoryRead(status + 0x40, s, sizeof s) != 0) {
            debugLog(3, "DriveDataManager::ryxGetPhy quorvaneScsiMemoryRead failed..");
            return -1;
        }
        auto w = [&](int k) { return le32(s + 4 * k); };
        record.phy = static_cast<uint8_t>(w(0) >> 16);
        uint32_t w1 = w(1);
        // protocols[i] comes from bit bits[i], and the direct attached table prints the flags in
        // this order under fixed headings, so reordering the list would mislabel its columns.
        static const int bits[8] = {9, 10, 11, 1, 2, 3, 0, 7};
        for (int i = 0; i < 8; ++i)
            record.protocols[i] = (w1 >> bits[i]) & 1;
        // For example 0x100B0000 gives link rate code 11 and attached type 1, an end device.
        record.linkRate = (w1 >> 16) & 0x0F;
        record.attachedReason = (w1 >> 24) & 0x0F;
        record.attachedType = (w1 >> 28) & 0x07;
        // The first of the two words is the upper half of the SAS address.
        record.ownSas = static_cast<uint64_t>(w(2)) << 32 | w(3);
        record.attachedSas = static_cast<uint64_t>(w(4)) << 32 | w(5);
        record.attachedPhy = static_cast<uint8_t>(w(6) >> 24);
        record.rateWord = w(8);
        record.hwMinRate = (w(8) >> 24) & 0x0F;
        record.hwMaxRate = (w(8) >> 16) & 0x0F;
        record.route = (w(9) >> 24) & 0x0F;
        record.word11Flags[0] = w(11) & 1;
        record.word11Flags[1] = (w(11) >> 1) & 1;
        record.word11Flags[2] = (w(11) >> 2) & 1;
        record.word11Code = static_cast<uint8_t>(w(11) >> 16);
    }
    record.enabled = static_cast<uint8_t>(ryxiIsPhyEnabled(phy));
    if (!record.tail) {
        uint8_t zoning[4] = {};
        if (quorvaneScsiMemoryRead(status + 0x154, zoning, 4) != 0) {
            debugLog(3, "DriveDataManager::ryxGetPhy quorvaneScsiMemoryRead failed..");
            return -1;
        }
        uint32_t z = le32(zoning);
        record.zoning = (z >> 24) & 1;
        // The group number counts only while the zoning bit is set; otherwise it is stored as 0.
        record.zoneGroup = record.zoning ? static_cast<uint8_t>(z) : 0;
    }
    uint32_t block = 0;
    int mapped = m_ryxLayout == 1 ? ryxPhyBlockAddressLayout1(phy, &block) : ryxPhyBlockAddressLayout0(phy, &block);
    uint8_t data[16] = {};
    if (mapped != 0 || quorvaneScsiMemoryRead(block + (m_ryxLayout == 1 ? 0x60 : 0x30), data, sizeof data) != 0) {
        debugLog(3, "DriveDataManager::ryxGetPhy quorvaneScsiMemoryRead failed..");
        return -1;
    }
    for (int i = 0; i < 4; ++i)
        record.data[i] = le32(data + 4 * i);
    if (edfb == 1 && ryxFillEDFBDetails(record, phy, phyCount) != 0) {
        debugLog(3, "DriveDataManager::ryxGetPhy ryxFillEDFBDetails failed.");
        return -1;
    }
    return 0;
}

int ExpanderChip::ryxGetProgrammedMaxMinLinkRates(uint8_t phy, uint8_t* minimum, uint8_t* maximum,
                                                  uint32_t phyCount)
{
    uint8_t word[4] = {};
    if (ryxIsTailPhy(phy, phyCount)) {
        uint32_t regs = 0;
        if (ryxiGetSxpGenRegsAddrFromPhy(phy, &regs, phyCount) != 0 ||
            quorvaneScsiMemoryRead(regs + 0x60, word, 4) != 0)
            return -1;
        *minimum = (le32(word) >> 28) & 0x0F;
        *maximum = (le32(word) >> 16) & 0x0F;
        return 0;
    }
    uint32_t block = 0;
    ryxPhyBlockAddressLayout0(phy, &block);
    if (quorvaneScsiMemoryRead(block + 0x08, word, 4) != 0)
        return -1;
    // Bits 16-23 of the word hold a pair of bits per rate: 0x30 for code 9, 0x0C for 10 and 0x03
    // for 11. The minimum looks from the slowest pair, the maximum from the fastest: 0x0F gives 10
    // and 11. With no pair set the range is 9 to 11.
    uint8_t mask = word[2];
    *minimum = (mask & 0x30) ? 9 : (mask & 0x0C) ? 10 : (mask & 0x03) ? 11 : 9;
    *maximum = (mask & 0x03) ? 11 : (mask & 0x0C) ? 10 : (mask & 0x30) ? 9 : 11;
    return 0;
}
