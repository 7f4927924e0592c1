/*
 * Rewrites the bracketed placeholders of a help text to suit one controller and one edition. A
 * table pairs each name with a small function that tests the controller's records and returns the
 * replacement, or null when the feature is missing. The expansion first notes which names the text
 * holds, then replaces those in table order. Whether a "|" goes in front is decided on the text as
 * rewritten so far, so the order of the table is part of the result.
 */
#include "commands/help/HelpExpansion.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

// The terms the placeholders read, with the three that recur.
struct Bits : HelpTerms {
    explicit Bits(const HelpCtrlRecords& r) : HelpTerms(r) {}

    bool sed() const { return S(125, 0x01); }
    bool raid0() const { return S(116, 0x01); }
    // Either term is enough for the JBOD wording to appear.
    bool jbodModes() const { return S16(240) || S16(242); }
};

// The replacement of a placeholder whose condition holds, or null when it
// does not (the placeholder then vanishes).
typedef const char* (*Replacement)(const Bits& b, bool oem);

// The anchor lets a list start without a bar, whichever entry comes first. In
// "[[STR_RAID1][STR_RAID5]" with both levels supported, RAID1 stands right after "[" and becomes
// "1"; RAID5 then stands after "1" and becomes "|5", giving "[1|5". Without RAID1 its name
// vanishes, RAID5 stands after "[" and the result is "[5".
struct Placeholder {
    const char* name;
    char anchor;        // separator "|" unless this character stands in front; 0: never a separator
    Replacement text;
};

// Turns a condition into the null that the expansion treats as "remove the placeholder". The texts
// passed in are literals, so the returned pointer stays valid.
const char* onlyIf(bool condition, const char* text)
{
    return condition ? text : nullptr;
}

// Serves both the syntax word and its description, so the two are chosen by the same tests and
// cannot drift apart. Null comes back when the first test fails or when neither option is
// supported.
const char* ondemandOptions(const Bits& b, bool detailed)
{
    if (!b.S(130, 0x08))
        return nullptr;
    const bool extTty = b.D(14, 0x20);
    const bool functions = b.D(14, 0x10);
    // Both options together need a case of their own, because the syntax form joins them in one
    // pair of brackets, "[ExtTty | pf=x-y,z]", instead of setting two pairs side by side.
    if (extTty && functions)
        return detailed ? "ExtTty - Ondemand snapdump with extended TTY logs.\n"
                          "pf - Includes the pfs for ondemand snapdump.\n"
                        : "[ExtTty | pf=x-y,z]";
    if (extTty)
        return detailed ? "ExtTty - Ondemand snapdump with extended TTY logs.\n" : "[ExtTty]";
    if (functions)
        return detailed ? "pf - Includes the pfs for ondemand snapdump.\n" : "[pf=x-y,z]";
    return nullptr;
}

// Entries are applied from top to bottom. Members of one list, such as the RAID levels, must stand
// here in the order in which the texts show them, or the bars come out wrong. A new name has to
// start with "[S" and hold no "]" before its end, or the search in expandHelpPlaceholders will not
// find it. The table may grow to 64 entries, one per bit of the mask used there.
const Placeholder kPlaceholders[] = {
    {"[STR_RAID0]", 0, [](const Bits& b, bool) { return onlyIf(b.S(116, 0x01), "0"); }},
    {"[STR_RAID1]", '[', [](const Bits& b, bool) { return onlyIf(b.S(116, 0x02), "1"); }},
    {"[STR_RAID5]", '[', [](const Bits& b, bool) { return onlyIf(b.S(116, 0x04), "5"); }},
    {"[STR_RAID6]", '[', [](const Bits& b, bool) { return onlyIf(b.S(116, 0x10), "6"); }},
    {"[STR_RAID00]", 0, [](const Bits&, bool) -> const char* { return nullptr; }},
    {"[STR_RAID10]", '[',
     [](const Bits& b, bool) { return onlyIf(b.S(116, 0x20) || b.S(117, 0x08) || b.S(117, 0x04), "10"); }},
    {"[STR_RAID50]", '[', [](const Bits& b, bool) { return onlyIf(b.S(116, 0x40), "50"); }},
    {"[STR_RAID60]", '[', [](const Bits& b, bool) { return onlyIf(b.S(116, 0x80), "60"); }},
    {"[STR_SED]", 0, [](const Bits& b, bool) { return onlyIf(b.sed(), "[secure [cryptoerase]]"); }},
    {"[STR_WRCACHE]", 0, [](const Bits& b, bool) { return onlyIf(b.S(144, 0x02), "[WT|WB|AWB]"); }},
    {"[STR_RDCACHE]", 0, [](const Bits& b, bool) { return onlyIf(b.S(144, 0x01), "[nora|ra]"); }},
    {"[STR_PDCACHE]", 0, [](const Bits& b, bool) { return onlyIf(b.S(144, 0x08), "[pdcache=on|off|default]"); }},
    {"[STR_UNMAP]", 0, [](const Bits& b, bool) { return onlyIf(b.S(132, 0x10), "[unmap]"); }},
    {"[STR_WSUNMAP]", 0, [](const Bits& b, bool) { return onlyIf(b.S(132, 0x20), "[wsunmap]"); }},
    {"[STR_CBSIZE]", 0,
     [](const Bits& b, bool) { return onlyIf(b.S(129, 0x01), "[cachebypass=None|All|64|128|256|512|1024]"); }},
    {"[STR_SED_DET]", 0,
     [](const Bits& b, bool) {
         // Tests the same condition as the syntax word [STR_SED], so the description appears
         // exactly when the option does. The other _DET entries follow their syntax words in the
         // same way, and a changed condition has to be changed in both.
         return onlyIf(b.sed(), "secure - Creates security enabled VD.\n"
                                "cryptoerase - perform the cryptographic erase operation\n");
     }},
    {"[STR_WRCACHE_DET]", 0,
     [](const Bits& b, bool) {
         return onlyIf(b.S(144, 0x02), "WT|WB|AWB - Enables write through.\n"
                                       "    wt: Write through, wb: Write back, Awb: Always write back\n");
     }},
    {"[STR_RDCACHE_DET]", 0,
     [](const Bits& b, bool) {
         return onlyIf(b.S(144, 0x01), "nora|ra - Disables or Enables read ahead policy. \n"
                                       "          ra: Read ahead, nora: No read ahead\n");
     }},
    {"[STR_PDCACHE_DET]", 0,
     [](const Bits& b, bool) {
         return onlyIf(b.S(144, 0x08), "pdcache - Enables or disables PD cache. (on|off|default)\n");
     }},
    {"[STR_UNMAP_DET]", 0,
     [](const Bits& b, bool) { return onlyIf(b.S(132, 0x10), "unmap - Creates a unmap capable VD\n"); }},
    {"[STR_WSUNMAP_DET]", 0,
     [](const Bits& b, bool) { return onlyIf(b.S(132, 0x20), "wsunmap - Creates a writesame unmap capable VD\n"); }},
    {"[STR_CBSIZE_DET]", 0,
     [](const Bits& b, bool) {
         return onlyIf(b.S(129, 0x01), "cachebypass : \n"
                                       "  None - Cache bypass not performed for any IOs \n"
                                       "  All - Cache bypass all write IOs \n"
                                       "  64 - 64k cachebypass \n"
                                       " 128 - 128k cachebypass \n"
                                       " 256 - 256k cachebypass  \n"
                                       "  512 - 512k cachebypass  \n"
                                       "  1024 - 1024k cachebypass  \n");
     }},
    {"[STR_REUSEPERSITENTID]", 0, [](const Bits& b, bool) { return onlyIf(b.S(125, 0x10), "[ReusePersistentid]"); }},
    {"[STR_REUSEPERSITENTID_DET]", 0,
     [](const Bits& b, bool) {
         // The text brings its own line end, so an unsupported option takes its whole line away
         // with it.
         return onlyIf(b.S(125, 0x10),
                       "ReusePersistentId - Disables the cool-off period of two minutes to reuse a persistent id \n");
     }},
    {"[STR_DRV_RAID]", 0, [](const Bits& b, bool) { return onlyIf(b.S16(218), "RAID"); }},
    {"[STR_DRV_JBOD]", 0, [](const Bits&, bool oem) { return oem ? "NonRAID" : "JBOD"; }},
    {"[STR_ACFG_JBOD]", '=',
     [](const Bits& b, bool oem) { return onlyIf(b.jbodModes(), oem ? "NonRAID" : "JBOD"); }},
    {"[STR_ACFG_SECJBOD]", '=',
     [](const Bits& b, bool oem) {
         // Needs drive security as well as the JBOD modes; the edition just picks the word. With
         // "=" as anchor, the modes placed in table order after "=" read "=JBOD|SecureJBOD|R0" on
         // one controller, and "=R0|R0WB" on one that has RAID 0 but neither JBOD modes nor
         // security.
         return onlyIf(b.sed() && b.jbodModes(), oem ? "SecureNonRAID" : "SecureJBOD");
     }},
    {"[STR_ACFG_R0]", '=', [](const Bits& b, bool) { return onlyIf(b.raid0(), "R0"); }},
    {"[STR_ACFG_SECR0]", '=', [](const Bits& b, bool) { return onlyIf(b.sed() && b.raid0(), "SecureR0"); }},
    {"[STR_ACFG_R0WB]", '=', [](const Bits& b, bool) { return onlyIf(b.raid0(), "R0WB"); }},
    {"[STR_ACFG_SECR0WB]", '=', [](const Bits& b, bool) { return onlyIf(b.sed() && b.raid0(), "SecureR0WB"); }},
    {"[STR_ACFG_JBOD_DET]", 0,
     [](const Bits& b, bool oem) {
         // The edition changes the wording but not the condition, so both editions list this mode
         // on the same controllers.
         return onlyIf(b.jbodModes(), oem ? "      NonRAID   - Autoconfig for single PD as NonRAID\n"
                                          : "      JBOD      - Autoconfig for single PD as JBOD\n");
     }},
    {"[STR_ACFG_SECJBOD_DET]", 0,
     [](const Bits& b, bool oem) {
         return onlyIf(b.sed() && b.jbodModes(),
                       oem ? "      SecureNonRAID- Autoconfig for single PD as Secure NonRAID\n"
                           : "      SecureJBOD- Autoconfig for single PD as Secure JBOD\n");
     }},
    {"[STR_ACFG_R0_DET]", 0,
     [](const Bits& b, bool) { return onlyIf(b.raid0(), "      R0        - Autoconfig for single PD as R0\n"); }},
    {"[STR_ACFG_SECR0_DET]", 0,
     [](const Bits& b, bool) {
         return onlyIf(b.sed() && b.raid0(), "      SecureR0  - Autoconfig for single PD as Secure R0\n");
     }},
    {"[STR_ACFG_R0WB_DET]", 0,
     [](const Bits& b, bool) { return onlyIf(b.raid0(), "      R0WB      - Autoconfig each PD as R0 Writeback\n"); }},
    {"[STR_ACFG_SECR0WB_DET]", 0,
     [](const Bits& b, bool) {
         return onlyIf(b.sed() && b.raid0(), "      SecureR0WB- Autoconfig each PD as Secure R0 Writeback\n");
     }},
    {"[SNAP_POWERCYCLE_CNT]", 0, [](const Bits&, bool) -> const char* { return nullptr; }},
    {"[SNAP_POWERCYCLE_CNT_DET]", 0, [](const Bits&, bool) -> const char* { return nullptr; }},
    {"[STR_ONDEMAND_OPTS]", 0, [](const Bits& b, bool) { return ondemandOptions(b, false); }},
    {"[STR_ONDEMAND_OPTS_DET]", 0, [](const Bits& b, bool) { return ondemandOptions(b, true); }},
};

}  // namespace

// Works on a copy in two phases: a scan that sets one bit per table entry found, then a
// replacement of the marked entries. The scan saves a search of the whole text for each name that
// does not occur in it.
std::string expandHelpPlaceholders(const HelpCtrlRecords& records, bool oemEdition, const std::string& text)
{
    std::string out = text;
    // The placeholders the text holds, found in one pass: every name starts
    // "[S" and ends at its first "]". Replacements hold none, so no other
    // placeholder appears while they are replaced.
    constexpr std::size_t kCount = sizeof kPlaceholders / sizeof kPlaceholders[0];
    static_assert(kCount <= 64, "one bit per placeholder");
    std::uint64_t present = 0;
    // The search goes on one character after the last "[S" and not after its "]". In "[Size
    // [STR_SED]" the first candidate runs to the only "]" and matches nothing, but the placeholder
    // inside is still found next.
    for (std::size_t at = out.find("[S"); at != std::string::npos; at = out.find("[S", at + 1)) {
        const std::size_t close = out.find(']', at);
        // With no "]" from here to the end, no later name could be closed either.
        if (close == std::string::npos)
            break;
        // The view points into out, which is safe to hold because out is not changed until the
        // scan is over.
        const std::string_view candidate(out.data() + at, close - at + 1);
        // The whole name is compared, brackets included, so "[STR_SED_DET]" does not mark
        // "[STR_SED]".
        for (std::size_t i = 0; i < kCount; ++i)
            if (candidate == kPlaceholders[i].name)
                present |= std::uint64_t(1) << i;
    }
    if (present == 0)
        return out;
    const Bits bits(records);
    // Table order, not the order in the text, as the separators depend on it.
    for (std::size_t i = 0; i < kCount; ++i) {
        if ((present >> i & 1) == 0)
            continue;
        const Placeholder& p = kPlaceholders[i];
        const std::string name(p.name);
        // Each search starts at the beginning: replaced text holds no
        // placeholder, so every occurrence is met once.
        for (std::size_t at = out.find(name); at != std::string::npos; at = out.find(name)) {
            const char* replacement = p.text(bits, oemEdition);
            std::string with;
            if (replacement != nullptr) {
                // A placeholder at the very start of the text has no character in front of it,
                // which counts as a missing anchor and gives it the bar.
                const bool separated = p.anchor != 0 && (at == 0 || out[at - 1] != p.anchor);
                if (separated)
                    with = "|";
                with += replacement;
            }
            // For a null replacement the new text is empty, so the name goes away and no bar is
            // left behind.
            out.replace(at, name.size(), with);
        }
    }
    return out;
}
