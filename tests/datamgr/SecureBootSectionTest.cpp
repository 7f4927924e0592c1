// Secure boot section from IO unit page 8 fixtures.
#include <gtest/gtest.h>

#include <vector>

#include "tests/datamgr/SectionFixtures.h"

using namespace dmtest;

namespace {

// Slot entries start at byte 536 and take 80 bytes each, so the default size has room for four. A
// smaller size makes a page that was cut short.
std::vector<uint8_t> page8(uint8_t numSlots, size_t bytes = 536 + 80 * 4)
{
    std::vector<uint8_t> p(bytes, 0);
    p[8] = 0x01;        // configurable secure
    p[9] = 0x01;        // enabled
    p[12] = numSlots;
    return p;
}

}  // namespace

TEST(SecureBootSection, DecoderTables)
{
    // Bit 0 is enabled, bit 1 key update pending, bit 2 SVN update pending, and the texts of the
    // set bits are joined by a comma: 0x05 = 1 + 4. Zero is "Disabled", but 0x08, with none of the
    // three set, is "Unknown".
    const std::pair<uint8_t, const char*> states[] = {
        {0x03, "Enabled, Key Update Pending"}, {0x02, "Key Update Pending"}, {0x00, "Disabled"},
        {0x08, "Unknown"}, {0x05, "Enabled, SVN Update Pending"}, {0x06, "Key Update Pending, SVN Update Pending"}};
    for (const auto& c : states)
        EXPECT_EQ(ctrlsections::secureBootStateText(c.first), c.second) << int(c.first);
    // Bit 2 appends " Debug" to the mode name, which is why 0x04 alone keeps a leading space. When
    // bits 0 and 1 are both set, as in 0x03, bit 0 decides.
    const std::pair<uint8_t, const char*> modes[] = {
        {0x03, "Configurable Secure"}, {0x06, "Hard Secure Debug"}, {0x04, " Debug"}, {0x00, "Unknown"},
        {0x02, "Hard Secure"}};
    for (const auto& c : modes)
        EXPECT_EQ(ctrlsections::secureBootModeText(c.first), c.second) << int(c.first);
    // Bits 0 and 1 together mean valid, unless bit 2 is set too, which makes the slot invalid. Bit
    // 0 without bit 1 is an update in progress, with or without bit 2. Bit 1 alone has no text.
    const std::pair<uint8_t, const char*> slots[] = {
        {0x07, "Invalid"}, {0x0F, "Invalid"}, {0x03, "Valid"}, {0x01, "Update In Progress"}, {0x05, "Update In Progress"},
        {0x02, ""}, {0x00, "Available"}};
    for (const auto& c : slots)
        EXPECT_EQ(ctrlsections::slotStatusText(c.first), c.second) << int(c.first);
}

TEST(SecureBootSection, ShortFormRows)
{
    auto p = page8(4);
    p[13] = 1;     // slots available
    p[14] = 3;     // key algorithm
    p[15] = 0x41;  // SHA2, size code 1
    // The version is stored last part first: bytes 16 to 19 hold 4, 3, 2, 1 and are shown as
    // 01.02.03.04.
    p[16] = 4;
    p[17] = 3;
    p[18] = 2;
    p[19] = 1;
    json::Object out;
    ctrlsections::renderSecureBoot(p.data(), p.size(), false, out);
    const Rows expected = {
        {"Secure Boot State", "S:Enabled"},
        {"Secure Boot Mode", "S:Configurable Secure"},
        {"Total Number Of Key Slots", "N:4"},
        {"Number Of Key Slots Used", "N:3"},
        {"Remaining Key Slots", "N:1"},
        {"Current Key Encryption Algorithm", "S:RAS1024"},
        {"Key Hash Size", "S:SHA256"},
        {"Key Hash Version", "S:SHA2"},
        {"Key Hash Algorithm", "S:SHA2-256"},
        {"Security Version Number", "S:01.02.03.04"},
    };
    // Comparing whole lists also fixes the row order and shows that the short form adds no key or
    // slot rows.
    EXPECT_EQ(rowsOf(out), expected);

    p[13] = 5;  // more available than total: the difference wraps in 8 bits
    p[15] = 0x00;
    json::Object wrapped;
    ctrlsections::renderSecureBoot(p.data(), p.size(), false, wrapped);
    EXPECT_EQ(valueOf(wrapped, "Number Of Key Slots Used"), "N:255");
    EXPECT_EQ(valueOf(wrapped, "Key Hash Algorithm"), "S:None-Unused");
}

TEST(SecureBootSection, DetailedFormKeyAndSlots)
{
    auto p = page8(2);
    p[10] = 1;     // slot entries carry a status byte
    p[14] = 1;     // RSA256: 32-byte key
    p[15] = 0x41;  // 32-byte digests
    // The key starts at byte 24. Counting values reveal a wrong offset or order, which equal bytes
    // would hide.
    for (int i = 0; i < 32; ++i)
        p[24 + i] = static_cast<uint8_t>(i);
    // Entry 0 is at 536 and entry 1 at 536 + 80 = 616. The status is the entry's first byte and
    // the digest begins 16 bytes in, so the marks 0xAB and 0xCD sit on the first digest byte of
    // one slot and the last of the other.
    p[536] = 0x03;
    p[536 + 16] = 0xAB;
    p[616] = 0x00;
    p[616 + 16 + 31] = 0xCD;
    json::Object out;
    ctrlsections::renderSecureBoot(p.data(), p.size(), true, out);
    std::string key;
    for (int i = 0; i < 32; ++i)
        key += ctrlsections::format("%02x ", i);
    // Key bytes are printed with a space after each, including the last; digests are printed
    // without spaces.
    EXPECT_EQ(valueOf(out, "Current Key"), "S:" + key);
    ASSERT_TRUE(hasRow(out, "Security Key Information"));
    const json::Array& slots = out["Security Key Information"];
    ASSERT_EQ(slots.size(), 2u);
    const Rows first = rowsOf(slots[0]);
    EXPECT_EQ(first[0], (std::pair<std::string, std::string>("Index", "N:0")));
    EXPECT_EQ(first[1].second, "S:ab" + std::string(62, '0'));
    EXPECT_EQ(first[2], (std::pair<std::string, std::string>("Slot Status", "S:Valid")));
    const Rows second = rowsOf(slots[1]);
    EXPECT_EQ(second[1].second, "S:" + std::string(62, '0') + "cd");
    EXPECT_EQ(second[2].second, "S:Available");

    // Without status bytes the digest starts at the entry and no status row.
    p[10] = 0;
    json::Object plain;
    ctrlsections::renderSecureBoot(p.data(), p.size(), true, plain);
    const json::Array& plainSlots = plain["Security Key Information"];
    EXPECT_EQ(rowsOf(plainSlots[0]).size(), 2u);
    // The same bytes, read from 536 on: the former status 03, 15 zero bytes, ab at offset 16 and
    // 15 more zero bytes make 32 bytes, or 64 digits.
    EXPECT_EQ(rowsOf(plainSlots[0])[1].second, "S:03" + std::string(30, '0') + "ab" + std::string(30, '0'));
}

TEST(SecureBootSection, NoDigestOrShortPageAddsNoSlotRows)
{
    auto p = page8(4);
    p[15] = 0x40;  // digest size code 0
    json::Object out;
    ctrlsections::renderSecureBoot(p.data(), p.size(), true, out);
    EXPECT_FALSE(hasRow(out, "Security Key Information"));
    EXPECT_FALSE(hasRow(out, "Current Key"));  // key algorithm 0

    // 255 slots and a 4096-bit key claimed by a page far too short for them:
    // nothing past the page is read.
    auto shortPage = page8(255, 500);
    shortPage[14] = 5;
    shortPage[15] = 0x42;
    json::Object bounded;
    ctrlsections::renderSecureBoot(shortPage.data(), shortPage.size(), true, bounded);
    EXPECT_FALSE(hasRow(bounded, "Current Key"));
    EXPECT_FALSE(hasRow(bounded, "Security Key Information"));
    EXPECT_EQ(valueOf(bounded, "Total Number Of Key Slots"), "N:255");

    json::Object tiny;
    // The count at byte 12 lies within these 20 bytes too, but a page this short is dropped whole
    // and adds no rows.
    ctrlsections::renderSecureBoot(shortPage.data(), 20, true, tiny);
    EXPECT_TRUE(tiny.empty());
}
