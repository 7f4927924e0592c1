// What the help command knows of the controller it reports on, and the
// capability tests that hide the rows of commands the controller cannot run.
#pragma once

#include <cstdint>

#include "storagelib/abi/Kv8CtrlRecords.h"
#include "storagelib/abi/Kv8Structs.h"

// The controller records the help filters read. Every byte 0xFF (the state
// before a controller is read, and of a record whose read failed) makes
// every test pass and every placeholder take its fullest form.
struct HelpCtrlRecords {
    std::uint8_t staticInfo[KV8_CTRL_STATIC_INFO_BYTES];
    std::uint8_t staticMask[KV8_CTRL_STATIC_INFO_BYTES];       // populated mask
    std::uint8_t dynamicInfo[KV8_CTRL_DYNAMIC_INFO_BYTES];
    std::uint8_t dynamicMask[KV8_CTRL_DYNAMIC_INFO_BYTES];
    std::uint8_t propCurrent[KV8_CTRL_PROP_BYTES];
    std::uint8_t propPopulated[KV8_CTRL_PROP_BYTES];           // which properties the controller has
    std::uint8_t propModifiable[KV8_CTRL_PROP_BYTES];          // which of them can be set
    std::uint8_t autoCfg[3][KV8_AUTO_CFG_INFO_SIZE];           // current, populated, modifiable
    std::uint8_t autoCfgExtra[KV8_AUTO_CFG_INFO_SIZE];
    std::uint8_t snapdump[3][KV8_SNAPDUMP_PROP_SIZE];          // current, populated, modifiable
    std::uint8_t platformSecurity[KV8_PSEC_SUMMARY_SIZE];      // summary record

    // Every record 0xFF but the dynamic-information mask (read by nothing),
    // which is zeroed.
    void fillSupported();
};

// The terms the tests and the placeholders are written in, over the bytes of
// the records (multi-byte fields little-endian).
class HelpTerms {
public:
    explicit HelpTerms(const HelpCtrlRecords& r) : r_(r) {}

    // Static information, bits m of byte n, set in the populated mask and in
    // the record.
    bool S(int n, unsigned m) const { return (r_.staticMask[n] & m) != 0 && (r_.staticInfo[n] & m) != 0; }
    // The 16-bit field at n, nonzero in the mask and in the record.
    bool S16(int n) const { return u16(r_.staticMask, n) != 0 && u16(r_.staticInfo, n) != 0; }
    bool S32(int n, std::uint32_t m) const
    {
        return (u32(r_.staticMask, n) & m) != 0 && (u32(r_.staticInfo, n) & m) != 0;
    }
    // Static information without the mask.
    bool I(int n, unsigned m) const { return (r_.staticInfo[n] & m) != 0; }
    // Populated and modifiable property records.
    bool P(int n) const { return r_.propPopulated[n] != 0; }
    bool P(int n, unsigned m) const { return (r_.propPopulated[n] & m) != 0; }
    bool P16(int n) const { return u16(r_.propPopulated, n) != 0; }
    bool M(int n) const { return r_.propModifiable[n] != 0; }
    bool M(int n, unsigned m) const { return (r_.propModifiable[n] & m) != 0; }
    bool M16(int n) const { return u16(r_.propModifiable, n) != 0; }
    // First snapdump property record.
    bool D(int n, unsigned m) const { return (r_.snapdump[0][n] & m) != 0; }
    // Platform-security summary.
    bool Y(int n, unsigned m) const { return (r_.platformSecurity[n] & m) != 0; }
    // Primary and secondary options of the modifiable auto-configuration record.
    bool A1() const { return u32(r_.autoCfg[2], 12) != 0; }
    bool A2() const { return u32(r_.autoCfg[2], 16) != 0; }

private:
    static std::uint32_t u16(const std::uint8_t* p, int n) { return p[n] | (p[n + 1] << 8); }
    static std::uint32_t u32(const std::uint8_t* p, int n)
    {
        return p[n] | (p[n + 1] << 8) | (p[n + 2] << 16) | (static_cast<std::uint32_t>(p[n + 3]) << 24);
    }

    const HelpCtrlRecords& r_;
};

// Test numbers run from 1 to 153; 111 and 112 are not tests.
constexpr int kHelpCapabilityTests = 153;

// Whether capability test `test` passes on the records; false for a number
// that names no test (0, 111, 112 and above 153 among them).
bool helpCapable(const HelpCtrlRecords& records, int test);
