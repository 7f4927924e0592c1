// Placeholder expansion: each placeholder once, in its supported and its
// unsupported form, and the separators that depend on what stands in front.
#include "commands/help/HelpExpansion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Records of a controller that offers nothing but what the case sets.
HelpCtrlRecords nothing()
{
    HelpCtrlRecords r;
    // Clears the record and its populated masks together, so no static feature counts as present
    // until a case adds it. Writing over the object byte by byte is only valid while the struct
    // holds plain data; a member with a constructor or owned storage would be destroyed by it.
    std::memset(&r, 0, sizeof r);
    return r;
}

HelpCtrlRecords everything()
{
    HelpCtrlRecords r;
    // The record is not cleared first, so the caller depends on fillSupported() to set everything
    // that expansion reads, the masks and the snapdump record included.
    r.fillSupported();
    return r;
}

// Sets bits m of static byte n in the record and its populated mask.
void offer(HelpCtrlRecords& r, int n, std::uint8_t m)
{
    // Both arrays must get the bit, since a static bit counts only when its mask bit is set too.
    // The case that fills byte 116 of the information with 0xFF but offers just 0x02 therefore
    // expands to "r[1]". OR-ing lets several calls on one record add up, and no call clears a bit.
    // Snapdump bits lie outside these arrays, so the cases set them directly.
    r.staticInfo[n] |= m;
    r.staticMask[n] |= m;
}

// The outer brackets are literal text, so a "[" that opens no placeholder stands right in front of
// one. The first level offered follows that bracket and takes no bar; later ones do. With 0x06 in
// byte 116, RAID 0 expands to nothing, RAID 1 gives "1" and RAID 5 gives "|5", hence "r[1|5]".
// With no level offered the brackets stay, as "r[]".
const char kRaidLevels[] = "r[[STR_RAID0][STR_RAID1][STR_RAID5][STR_RAID6][STR_RAID10][STR_RAID50][STR_RAID60]]";
// A fixed word stands in front of the modes, so each mode offered brings its own bar, and leaving
// one out must not leave a stray bar behind.
const char kPrimaryModes[] =
    "option=UGood[STR_ACFG_JBOD][STR_ACFG_SECJBOD][STR_ACFG_R0][STR_ACFG_SECR0][STR_ACFG_R0WB][STR_ACFG_SECR0WB] ";
// Here the first mode offered follows the equals sign directly and must have no bar. Which mode
// that is depends on the records: without JBOD it is R0, giving "option=R0|R0WB drives=", so the
// bar cannot be tied to a particular placeholder.
const char kImmediateModes[] =
    "option=[STR_ACFG_JBOD][STR_ACFG_SECJBOD][STR_ACFG_R0][STR_ACFG_SECR0][STR_ACFG_R0WB][STR_ACFG_SECR0WB] drives=";

struct Case {
    const char* name;
    // Several calls to offer() may stand in one function, and an empty one tests the form for a
    // controller without the feature.
    std::function<void(HelpCtrlRecords&)> offers;   // applied to records that offer nothing
    // Selects the drive term: "JBOD" when false, "NonRAID" when true, also inside the secure modes
    // and the descriptions.
    bool oem;
    const char* text;
    // The whole expanded text, so blanks, line breaks and separators count as much as the words.
    const char* expected;
};

TEST(HelpExpansion, PlaceholdersTakeTheControllersForm)
{
    // Modes combine conditions: the R0 forms need bit 0 of byte 116, the secure forms also bit 0
    // of byte 125, and bit 0 of byte 240, 242 or 243 is each enough for JBOD. The on-demand
    // options need bit 3 of static byte 130 as well as their own bit in snapdump byte 14: 0x20 for
    // ExtTty, 0x10 for pf. With 0x30 both appear, joined by " | "; with neither, the brackets go
    // too. The last case shows that "%s" and unknown bracketed words pass through unchanged.
    const std::vector<Case> cases = {
        {"all RAID levels", [](HelpCtrlRecords& r) { offer(r, 116, 0xF7); }, false, kRaidLevels,
         "r[0|1|5|6|10|50|60]"},
        {"RAID 6 only", [](HelpCtrlRecords& r) { offer(r, 116, 0x10); }, false, kRaidLevels, "r[6]"},
        {"RAID 1 and 5", [](HelpCtrlRecords& r) { offer(r, 116, 0x06); }, false, kRaidLevels, "r[1|5]"},
        {"no RAID level", [](HelpCtrlRecords&) {}, false, kRaidLevels, "r[]"},
        {"RAID 10 by bit 3 of byte 117", [](HelpCtrlRecords& r) { offer(r, 117, 0x08); }, false, kRaidLevels,
         "r[10]"},
        {"RAID 10 by bit 2 of byte 117", [](HelpCtrlRecords& r) { offer(r, 117, 0x04); offer(r, 116, 0x01); },
         false, kRaidLevels, "r[0|10]"},
        {"RAID level without its mask bit",
         [](HelpCtrlRecords& r) { r.staticInfo[116] = 0xFF; offer(r, 116, 0x02); }, false, kRaidLevels, "r[1]"},
        {"policies of a creation line",
         [](HelpCtrlRecords& r) { offer(r, 125, 0x11); offer(r, 144, 0x0B); offer(r, 132, 0x30); offer(r, 129, 0x01); },
         false, "[STR_SED] [STR_PDCACHE] [STR_WRCACHE] [STR_RDCACHE] [STR_UNMAP] [STR_WSUNMAP] [STR_CBSIZE] "
                "[STR_REUSEPERSITENTID]",
         "[secure [cryptoerase]] [pdcache=on|off|default] [WT|WB|AWB] [nora|ra] [unmap] [wsunmap] "
         "[cachebypass=None|All|64|128|256|512|1024] [ReusePersistentid]"},
        {"policies not offered", [](HelpCtrlRecords&) {}, false,
         "a[STR_SED][STR_PDCACHE][STR_WRCACHE][STR_RDCACHE][STR_UNMAP][STR_WSUNMAP][STR_CBSIZE][STR_REUSEPERSITENTID]b",
         "ab"},
        {"policy descriptions",
         [](HelpCtrlRecords& r) { offer(r, 125, 0x11); offer(r, 144, 0x0B); offer(r, 132, 0x30); offer(r, 129, 0x01); },
         false,
         "[STR_SED_DET][STR_PDCACHE_DET][STR_WRCACHE_DET][STR_RDCACHE_DET][STR_UNMAP_DET][STR_WSUNMAP_DET]"
         "[STR_CBSIZE_DET][STR_REUSEPERSITENTID_DET]",
         "secure - Creates security enabled VD.\ncryptoerase - perform the cryptographic erase operation\n"
         "pdcache - Enables or disables PD cache. (on|off|default)\n"
         "WT|WB|AWB - Enables write through.\n    wt: Write through, wb: Write back, Awb: Always write back\n"
         "nora|ra - Disables or Enables read ahead policy. \n          ra: Read ahead, nora: No read ahead\n"
         "unmap - Creates a unmap capable VD\nwsunmap - Creates a writesame unmap capable VD\n"
         "cachebypass : \n  None - Cache bypass not performed for any IOs \n  All - Cache bypass all write IOs \n"
         "  64 - 64k cachebypass \n 128 - 128k cachebypass \n 256 - 256k cachebypass  \n  512 - 512k cachebypass  \n"
         "  1024 - 1024k cachebypass  \n"
         "ReusePersistentId - Disables the cool-off period of two minutes to reuse a persistent id \n"},
        {"policy descriptions not offered", [](HelpCtrlRecords&) {}, false,
         "x\n[STR_SED_DET][STR_PDCACHE_DET][STR_WRCACHE_DET][STR_RDCACHE_DET][STR_UNMAP_DET][STR_WSUNMAP_DET]"
         "[STR_CBSIZE_DET][STR_REUSEPERSITENTID_DET]y\n",
         "x\ny\n"},
        {"drive words of the default edition", [](HelpCtrlRecords&) {}, false,
         "pdtype=RAID|[STR_DRV_JBOD] on [STR_DRV_JBOD]", "pdtype=RAID|JBOD on JBOD"},
        {"drive words of the OEM edition", [](HelpCtrlRecords&) {}, true, "pdtype=RAID|[STR_DRV_JBOD]",
         "pdtype=RAID|NonRAID"},
        {"RAID drive word", [](HelpCtrlRecords& r) { offer(r, 218, 0x01); offer(r, 219, 0x00); }, false,
         "[STR_DRV_RAID]/[STR_RAID00]", "RAID/"},
        {"primary modes, default edition", [](HelpCtrlRecords& r) { offer(r, 116, 0x01); offer(r, 125, 0x01); offer(r, 240, 0x01); },
         false, kPrimaryModes, "option=UGood|JBOD|SecureJBOD|R0|SecureR0|R0WB|SecureR0WB "},
        {"primary modes, OEM edition, JBOD by the advanced host drives", [](HelpCtrlRecords& r) { offer(r, 116, 0x01); offer(r, 125, 0x01); offer(r, 243, 0x01); },
         true, kPrimaryModes, "option=UGood|NonRAID|SecureNonRAID|R0|SecureR0|R0WB|SecureR0WB "},
        {"primary modes without self-encrypting drives", [](HelpCtrlRecords& r) { offer(r, 116, 0x01); offer(r, 240, 0x01); },
         false, kPrimaryModes, "option=UGood|JBOD|R0|R0WB "},
        {"immediate modes: no separator after the equals sign", [](HelpCtrlRecords& r) { offer(r, 116, 0x01); offer(r, 240, 0x01); },
         false, kImmediateModes, "option=JBOD|R0|R0WB drives="},
        {"immediate modes without JBOD", [](HelpCtrlRecords& r) { offer(r, 116, 0x01); }, false, kImmediateModes,
         "option=R0|R0WB drives="},
        {"mode descriptions, OEM edition",
         [](HelpCtrlRecords& r) { offer(r, 116, 0x01); offer(r, 125, 0x01); offer(r, 240, 0x01); }, true,
         "[STR_ACFG_JBOD_DET][STR_ACFG_SECJBOD_DET][STR_ACFG_R0_DET][STR_ACFG_SECR0_DET][STR_ACFG_R0WB_DET]"
         "[STR_ACFG_SECR0WB_DET]",
         "      NonRAID   - Autoconfig for single PD as NonRAID\n"
         "      SecureNonRAID- Autoconfig for single PD as Secure NonRAID\n"
         "      R0        - Autoconfig for single PD as R0\n      SecureR0  - Autoconfig for single PD as Secure R0\n"
         "      R0WB      - Autoconfig each PD as R0 Writeback\n"
         "      SecureR0WB- Autoconfig each PD as Secure R0 Writeback\n"},
        {"mode descriptions, default edition, no RAID 0", [](HelpCtrlRecords& r) { offer(r, 125, 0x01); offer(r, 242, 0x01); },
         false, "[STR_ACFG_JBOD_DET][STR_ACFG_SECJBOD_DET][STR_ACFG_R0_DET][STR_ACFG_SECR0WB_DET]",
         "      JBOD      - Autoconfig for single PD as JBOD\n      SecureJBOD- Autoconfig for single PD as Secure JBOD\n"},
        {"on-demand options, both", [](HelpCtrlRecords& r) { offer(r, 130, 0x08); r.snapdump[0][14] = 0x30; }, false,
         "ondemand [STR_ONDEMAND_OPTS][force]\n[STR_ONDEMAND_OPTS_DET]",
         "ondemand [ExtTty | pf=x-y,z][force]\nExtTty - Ondemand snapdump with extended TTY logs.\n"
         "pf - Includes the pfs for ondemand snapdump.\n"},
        {"on-demand extended TTY only", [](HelpCtrlRecords& r) { offer(r, 130, 0x08); r.snapdump[0][14] = 0x20; }, false,
         "[STR_ONDEMAND_OPTS]|[STR_ONDEMAND_OPTS_DET]", "[ExtTty]|ExtTty - Ondemand snapdump with extended TTY logs.\n"},
        {"on-demand functions only", [](HelpCtrlRecords& r) { offer(r, 130, 0x08); r.snapdump[0][14] = 0x10; }, false,
         "[STR_ONDEMAND_OPTS]|[STR_ONDEMAND_OPTS_DET]", "[pf=x-y,z]|pf - Includes the pfs for ondemand snapdump.\n"},
        {"on-demand options without the snapdump bit", [](HelpCtrlRecords& r) { r.snapdump[0][14] = 0x30; }, false,
         "a[STR_ONDEMAND_OPTS]b[STR_ONDEMAND_OPTS_DET]c", "abc"},
        {"on-demand options without either option bit", [](HelpCtrlRecords& r) { offer(r, 130, 0x08); r.snapdump[0][14] = 0x0F; },
         false, "a[STR_ONDEMAND_OPTS]b[STR_ONDEMAND_OPTS_DET]c", "abc"},
        {"placeholders no text holds", [](HelpCtrlRecords&) {}, false, "[SNAP_POWERCYCLE_CNT][SNAP_POWERCYCLE_CNT_DET].", "."},
        {"a text without placeholders", [](HelpCtrlRecords&) {}, false, "%s /cx show [all] [STR_CTRL_OBJ]\n",
         "%s /cx show [all] [STR_CTRL_OBJ]\n"},
    };
    for (const Case& c : cases) {
        // Fresh records for each case keep the bits of one from reaching the next, so the order of
        // the table does not matter.
        HelpCtrlRecords r = nothing();
        c.offers(r);
        // All cases share this line, so the name is what identifies a failure. EXPECT rather than
        // ASSERT lets the remaining cases run.
        EXPECT_EQ(expandHelpPlaceholders(r, c.oem, c.text), c.expected) << c.name;
    }
}

TEST(HelpExpansion, RecordsOfNoControllerGiveTheFullestForms)
{
    const HelpCtrlRecords r = everything();
    EXPECT_EQ(expandHelpPlaceholders(r, false, kRaidLevels), "r[0|1|5|6|10|50|60]");
    // The full list appears only if RAID 0, self-encrypting drives and JBOD are all offered at
    // once.
    EXPECT_EQ(expandHelpPlaceholders(r, false, kPrimaryModes),
              "option=UGood|JBOD|SecureJBOD|R0|SecureR0|R0WB|SecureR0WB ");
    EXPECT_EQ(expandHelpPlaceholders(r, false, "[STR_ONDEMAND_OPTS]"), "[ExtTty | pf=x-y,z]");
    // Every occurrence is replaced, the given text is left alone.
    const std::string twice = std::string(kRaidLevels) + "\n" + kRaidLevels;
    // The second copy must start again without a bar, because a "[" stands in front of its first
    // level. A "level already written" state kept across the text would give "r[|0" there.
    EXPECT_EQ(expandHelpPlaceholders(r, false, twice), "r[0|1|5|6|10|50|60]\nr[0|1|5|6|10|50|60]");
}

}  // namespace
