// Drive operations and their mailboxes, the allowed-operation and security
// tests, the key id cache, progress rows, SMART reads and the unusable-drive
// and reconfiguration tables.
#include <gtest/gtest.h>

#include "output/Conversions.h"
#include "output/ResultCatalogue.h"
#include "tests/model/DriveFirmware.h"

using drvfake::Firmware;

namespace {

// Returns the column's element rendered as text by the visitor. A missing column gives "<absent>"
// instead of an empty string, because some tests expect a column that is present with empty text,
// and the two must not be confused.
std::string opsText(const json::Object& row, const std::string& name)
{
    json::Object::const_iterator it = row.find(name);
    if (it == row.end())
        return "<absent>";
    json::UnknownElement::const_toStringVisitor v;
    it->element.accept(v);
    return v.m_text;
}

// Collects the member names in iteration order, so comparing the result with a vector checks the
// order of the columns as well as which ones exist.
std::vector<std::string> opsNames(const json::Object& row)
{
    std::vector<std::string> out;
    for (const json::Object::Member& m : row)
        out.push_back(m.name);
    return out;
}

// Reads the i-th 32-bit word of the recorded mailbox, so i runs from 0 to 7 for its 32 bytes. The
// copy avoids a misaligned read, and the word comes out in host byte order. The pointer is
// dereferenced unchecked: a caller must know the command was sent.
uint32_t word(const drvfake::Sent* s, size_t i)
{
    uint32_t v;
    std::memcpy(&v, s->mbox.data() + 4 * i, 4);
    return v;
}

// Static reference: pid 10, sequence 1; the dynamic information carries sequence 2.
Firmware* driveWithTwoReferences(Firmware& fw)
{
    drvfake::Drive d = drvfake::makeDrive(10, 1, 0);
    // A reference is the device id in the low half and the sequence number, at bytes 10 and 11, in
    // the high half. With a different sequence in each record the two references read 0x0001000A
    // and 0x0002000A, so a mailbox shows which record its reference came from.
    d.dyn.set(10, 2, 2);
    fw.drives[10] = d;
    drvfake::Drive destination = drvfake::makeDrive(20, 1, 1);
    // The destination of a copyback gets its own sequence number, so its reference is 0x00050014
    // (id 20 is 0x14) and cannot be mistaken for the source's.
    destination.st.set(10, 2, 5);
    fw.drives[20] = destination;
    return &fw;
}

// Runs each operation on a fresh firmware and checks the first two mailbox words, the remaining
// bytes, and how many drive-information reads the operation cost. Together these fix whether an
// operation names the drive by its static reference, its dynamic reference or its bare device id.
TEST(DriveOperations, MailboxesOfEachOperation)
{
    constexpr uint32_t kStatic = 0x0001000A, kDynamic = 0x0002000A;
    struct Case {
        const char* name;
        std::function<int(FirmwareDriveData*, PhysicalDevice*)> call;
        uint32_t opcode;
        uint32_t w0, w1;
        int8_t b4;   // -1: not checked
    };
    // Three kinds of row stand out. Locate commands carry the device id alone, so word 0 is 10.
    // Copyback puts the destination's reference in word 0 and the source's in word 1. Suspend and
    // resume share one opcode each and tell the operations apart by byte 4: 1 for rebuild, 2 for
    // copyback, 0 for whatever is current.
    const Case cases[] = {
        {"startRebuild", [](FirmwareDriveData* d, PhysicalDevice*) { return d->startRebuild(); }, 0x02040100, kStatic, 0, -1},
        {"abortRebuild", [](FirmwareDriveData* d, PhysicalDevice*) { return d->abortRebuild(); }, 0x02040200, kStatic, 0, -1},
        {"startClear", [](FirmwareDriveData* d, PhysicalDevice*) { return d->startClear(); }, 0x02050100, kStatic, 0, -1},
        {"abortClear", [](FirmwareDriveData* d, PhysicalDevice*) { return d->abortClear(); }, 0x02050200, kStatic, 0, -1},
        {"startLocate", [](FirmwareDriveData* d, PhysicalDevice*) { return d->startLocate(0); }, 0x02070100, 10, 0, -1},
        {"stopLocate", [](FirmwareDriveData* d, PhysicalDevice*) { return d->stopLocate(); }, 0x02070200, 10, 0, -1},
        {"markMissing", [](FirmwareDriveData* d, PhysicalDevice*) { return d->markMissing(); }, 0x02080100, kStatic, 0, -1},
        {"prepare", [](FirmwareDriveData* d, PhysicalDevice*) { return d->prepareForRemoval(); }, 0x02090100, kStatic, 0, -1},
        {"undoPrepare", [](FirmwareDriveData* d, PhysicalDevice*) { return d->undoPrepareForRemoval(); }, 0x02090200, kStatic, 0, -1},
        {"copyback", [](FirmwareDriveData* d, PhysicalDevice* to) { return d->startCopyBack(to); }, 0x020B0100, 0x00050014, kStatic, -1},
        {"abortCopyBack", [](FirmwareDriveData* d, PhysicalDevice*) { return d->abortCopyBack(); }, 0x020B0200, kStatic, 0, -1},
        {"reprovision", [](FirmwareDriveData* d, PhysicalDevice*) { return d->pdReprovision(nullptr); }, 0x020D0300, kStatic, 0, -1},
        {"jbodSecure", [](FirmwareDriveData* d, PhysicalDevice*) { return d->setJBODSecure(); }, 0x020D0500, kDynamic, 0, -1},
        {"ugoodSecure", [](FirmwareDriveData* d, PhysicalDevice*) { return d->setUGoodSecure(1); }, 0x020D0600, kDynamic, 0, 1},
        {"recovery", [](FirmwareDriveData* d, PhysicalDevice*) { return d->startDriveRecovery(); }, 0x02110100, kStatic, 0, -1},
        {"stopRecovery", [](FirmwareDriveData* d, PhysicalDevice*) { return d->stopDriveRecovery(); }, 0x02110200, kStatic, 0, -1},
        {"stopReconfig", [](FirmwareDriveData* d, PhysicalDevice*) { return d->stopDriveReconfig(); }, 0x02120300, kStatic, 0, -1},
        {"suspendRebuild", [](FirmwareDriveData* d, PhysicalDevice*) { return d->suspendRebuild(); }, 0x020C0100, kStatic, 0, 1},
        {"resumeRebuild", [](FirmwareDriveData* d, PhysicalDevice*) { return d->resumeRebuild(); }, 0x020C0200, kStatic, 0, 1},
        {"suspendCopyback", [](FirmwareDriveData* d, PhysicalDevice*) { return d->suspendCopyback(); }, 0x020C0100, kStatic, 0, 2},
        {"resumeCurrent", [](FirmwareDriveData* d, PhysicalDevice*) { return d->resumeCurrent(); }, 0x020C0200, kStatic, 0, 0},
        {"replaceMissing", [](FirmwareDriveData* d, PhysicalDevice*) { return d->replaceMissingDrive(0x00030007, 2); }, 0x02080200, kStatic, 0x00030007, -1},
        {"stopErase", [](FirmwareDriveData* d, PhysicalDevice*) { return d->stopSecureErase(); }, 0x020E0300, kDynamic, 0, -1},
    };
    for (const Case& c : cases) {
        Firmware fw;
        driveWithTwoReferences(fw);
        // Created for each row though just the copyback uses it. Making the element must not read
        // the drive, or the count of information reads below would be 2 for the other rows too.
        PhysicalDevice* destination = fw.element(20);
        FirmwareDriveData* d = fw.data(10);
        ASSERT_EQ(c.call(d, destination), 0) << c.name;
        const drvfake::Sent* s = fw.last(c.opcode);
        ASSERT_NE(s, nullptr) << c.name;
        EXPECT_EQ(word(s, 0), c.w0) << c.name;
        // Byte 4 of the mailbox is the lowest byte of word 1 on a little-endian host. When a row
        // checks it separately, the mask removes it here: for the rebuild suspension word 1 is
        // 0x00000001, which becomes 0 and matches w1.
        EXPECT_EQ(word(s, 1) & (c.b4 >= 0 ? 0xFFFFFF00u : 0xFFFFFFFFu), c.w1) << c.name;
        if (c.b4 >= 0) {
            EXPECT_EQ(s->mbox[4], c.b4) << c.name;
        }
        // One information read supplies the drive's references. The copyback needs a second one
        // for the destination drive.
        EXPECT_EQ(fw.count(0x02010000), c.opcode == 0x020B0100 ? 2u : 1u) << c.name;
        for (size_t i = 8; i < 32; ++i) {
            // The row of a replacement goes in byte 8.
            uint8_t expected = c.opcode == 0x02080200 && i == 8 ? 2 : 0;
            EXPECT_EQ(s->mbox[i], expected) << c.name << " byte " << i;
        }
    }
}

// The reference placed in a mailbox comes from the drive information, so when that read fails each
// operation must stop and hand back the read's own status. The failing read may be repeated, but
// no other opcode may appear among the recorded commands.
TEST(DriveOperations, NothingIsSentForADriveThatCannotBeRead)
{
    Firmware fw;
    drvfake::Drive d = drvfake::makeDrive(10, 1, 0);
    d.infoFailure = 0x40000004;
    fw.drives[10] = d;
    FirmwareDriveData* data = fw.data(10);
    ArrayList<Array*> arrays(4);
    EXPECT_EQ(data->startRebuild(), 0x40000004);
    EXPECT_EQ(data->makeSpare(&arrays, true), 0x40000004);
    EXPECT_EQ(data->setDriveState(1, 3, false), 0x40000004);
    uint64_t hours = 0;
    std::string message;
    EXPECT_EQ(data->getPDPowerOnHours(&hours, message, true), 0x40000004);
    uint8_t buffer[512];
    EXPECT_EQ(data->getDriveSmartInfo(buffer), 0x40000004);
    for (const drvfake::Sent& s : fw.sent)
        EXPECT_TRUE(s.opcode == 0x02010000) << std::hex << s.opcode << " " << s.cmd;
}

// Checks the layout of the optional PSID block and its size limit. Null and empty text both mean
// that no block is attached; text that does not fit gives -1 without a command.
TEST(DriveOperations, ReprovisionBlockHoldsThePsid)
{
    Firmware fw;
    driveWithTwoReferences(fw);
    FirmwareDriveData* d = fw.data(10);
    const std::string psid = "ABC";
    ASSERT_EQ(d->pdReprovision(&psid), 0);
    const drvfake::Sent* s = fw.last(0x020D0300);
    ASSERT_EQ(s->data.size(), 3u);   // frame, placeholder, block
    const std::vector<uint8_t>& block = s->data[2];
    ASSERT_EQ(block.size(), 512u);
    // Byte 0 holds the length, 3, and the text starts at byte 2, followed by a zero at byte 5.
    EXPECT_EQ(block[0], 3);
    EXPECT_EQ(std::string(block.begin() + 2, block.begin() + 5), "ABC");
    EXPECT_EQ(block[5], 0);
    const std::string empty;
    ASSERT_EQ(d->pdReprovision(&empty), 0);
    EXPECT_EQ(fw.last(0x020D0300)->data.size(), 2u);   // no block without a PSID

    // A PSID that does not fit the block is refused before anything is sent.
    const std::string tooLong(510, 'P');
    // The block has 512 bytes: 2 before the text, then the text, then a terminating zero. That
    // leaves 512 - 2 - 1 = 509 characters. The 510-character text would fill the block to its last
    // byte and leave no room for the zero.
    const std::string longest(509, 'P');
    size_t before = fw.count(0x020D0300);
    EXPECT_EQ(d->pdReprovision(&tooLong), -1);
    EXPECT_EQ(fw.count(0x020D0300), before);
    EXPECT_EQ(d->pdReprovision(&longest), 0);
    // With 509 characters the terminator lands at index 2 + 509 = 511, the last byte of the block.
    EXPECT_EQ(fw.last(0x020D0300)->data[2][2 + 509], 0);
}

// Covers the three forms of a spare request. Byte 12 of the spare record is 0 for a null list with
// false, 3 for two arrays with true, and 1 for an empty list with false. An array map follows the
// record when there is at least one array to name.
TEST(DriveOperations, HotSpareRequests)
{
    Firmware fw;
    driveWithTwoReferences(fw);
    FirmwareDriveData* d = fw.data(10);
    ASSERT_EQ(d->makeSpare(nullptr, false), 0);
    const drvfake::Sent* global = fw.last(0x04040000);
    ASSERT_EQ(global->data.size(), 3u);   // frame, placeholder, spare record; no map
    EXPECT_EQ(global->data[2][12], 0);
    uint32_t ref;
    // The drive's reference sits at bytes 8 to 11 of the record, behind an 8-byte header.
    std::memcpy(&ref, global->data[2].data() + 8, 4);
    EXPECT_EQ(ref, 0x0002000Au);   // dynamic reference

    modeltest::LinkScope links;
    modeltest::Config config;
    HomogeneousArray* a = config.array(3, 100, {config.pd(1)}, {});
    HomogeneousArray* b = config.array(4, 100, {config.pd(2)}, {});
    ArrayList<Array*> arrays(4);
    arrays.add(a);
    arrays.add(b);
    ASSERT_EQ(d->makeSpare(&arrays, true), 0);
    const drvfake::Sent* dedicated = fw.last(0x04040000);
    ASSERT_EQ(dedicated->data.size(), 4u);
    EXPECT_EQ(dedicated->data[2][12], 3);
    const std::vector<uint8_t>& map = dedicated->data[3];
    // The map is an 8-byte header and one 8-byte element per array: 8 + 2 * 8 = 24. In the header
    // the low three bits of byte 0 hold the type, 2, bytes 2 and 4 both hold the element count,
    // and byte 6 the element size.
    ASSERT_EQ(map.size(), 24u);
    EXPECT_EQ(map[0] & 7, 2);
    EXPECT_EQ(map[2], 2);
    EXPECT_EQ(map[4], 2);
    EXPECT_EQ(map[6], 8);
    EXPECT_EQ(map[8 + 8 + 4], 4);   // second element's array reference

    // An empty list is not the same as a null one: the request stays dedicated, with 1 in byte 12,
    // but carries no map.
    ArrayList<Array*> none(4);
    ASSERT_EQ(d->makeSpare(&none, false), 0);
    EXPECT_EQ(fw.last(0x04040000)->data.size(), 3u);   // dedicated with no array: no map
    EXPECT_EQ(fw.last(0x04040000)->data[2][12], 1);
    ASSERT_EQ(d->removeHotSpare(), 0);
    EXPECT_EQ(word(fw.last(0x04050000), 0), 0x0002000Au);
}

// A successful state change must be visible through the same object without another read of the
// drive, and a failed one must leave the remembered state alone. The drive is made with state 2,
// so reading 1 afterwards shows the update.
TEST(DriveOperations, StateChangeUpdatesTheCachedState)
{
    Firmware fw;
    driveWithTwoReferences(fw);
    FirmwareDriveData* d = fw.data(10);
    ASSERT_EQ(d->setDriveState(1, 3, true), 0);
    const drvfake::Sent* s = fw.last(0x02030100);
    EXPECT_EQ(word(s, 0), 0x0002000Au);
    // The new state goes in byte 4, the second argument in byte 6 and the flag in byte 8; the
    // drive is named by its dynamic reference.
    EXPECT_EQ(s->mbox[4], 1);
    EXPECT_EQ(s->mbox[6], 3);
    EXPECT_EQ(s->mbox[8], 1);
    uint16_t state = 0;
    d->getFwState(&state);
    EXPECT_EQ(state, 1);
    // From here on the firmware refuses the command. The attempted state 4 must not reach the
    // cache, so the next query still gives 1.
    fw.commandStatus = 0x0C;
    EXPECT_NE(d->setDriveState(4, 9, false), 0);
    d->getFwState(&state);
    EXPECT_EQ(state, 1);
    // One information read serves both changes and both queries, which shows that the state came
    // from the object and not from a new read.
    EXPECT_EQ(fw.count(0x02010000), 1u);
}

// Both requests carry a record as the third buffer, after the frame and the placeholder.
// Reconfiguration names the drive by its static reference in the mailbox, while the erase record
// holds the dynamic reference itself.
TEST(DriveOperations, ReconfigurationAndEraseRecords)
{
    Firmware fw;
    driveWithTwoReferences(fw);
    FirmwareDriveData* d = fw.data(10);
    uint8_t block[32] = {};
    // A marker away from the header bytes, to show that the caller's content survives when the
    // header is filled in.
    block[9] = 0x42;
    ASSERT_EQ(d->startDriveReconfig(block), 0);
    const drvfake::Sent* s = fw.last(0x02120200);
    EXPECT_EQ(word(s, 0), 0x0001000Au);
    EXPECT_EQ(s->mbox[4], 1);
    const std::vector<uint8_t>& sentBlock = s->data[2];
    EXPECT_EQ(sentBlock[0] & 7, 1);   // typed before sending
    // The caller passed zeros in the header. The method writes the size, 32, into byte 4, and type
    // 1 into the low bits of byte 0.
    EXPECT_EQ(sentBlock[4], 32);
    EXPECT_EQ(sentBlock[9], 0x42);

    KV8_PD_ERASE_PARAMS params;
    std::memset(&params, 0, sizeof params);
    params.eraseType = 0x20;
    KV8_PD_ERASE_PARAMS* request = &params;
    ASSERT_EQ(d->startSecureErase(&request), 0);
    const std::vector<uint8_t>& record = fw.last(0x020E0200)->data[2];
    uint32_t ref;
    std::memcpy(&ref, record.data() + 8, 4);
    EXPECT_EQ(ref, 0x0002000Au);
    EXPECT_EQ(record[12], 0x20);
}

// Reads flags from three sources: the allowed-operations answer, the dynamic drive record and the
// logical units. The result variables start at the opposite of the expected value where that can
// be done, so a method that returns without writing its result is noticed.
TEST(DriveTests, AllowedOperationsAndSecurity)
{
    Firmware fw;
    drvfake::Drive drive = drvfake::makeDrive(10, 1, 0);
    // 0x2C sets bits 2, 3 and 5, one for each of the three allowed-operation tests below.
    drive.allowed15 = 0x2C;
    drive.dyn.setBit(34, 0, true);
    drive.dyn.setBit(17, 3, false);
    drive.dyn.setBit(28, 1, true);
    fw.drives[10] = drive;
    FirmwareDriveData* d = fw.data(10);
    bool reprovision = false, import = false, noDownload = false, recover = false, corrupt = true, ekm = false;
    EXPECT_EQ(d->isReprovisionAllowed(&reprovision), 0);
    EXPECT_EQ(d->isForeignImportAllowed(&import), 0);
    EXPECT_EQ(d->isPdFwDownloadNotAllowed(&noDownload), 0);
    EXPECT_TRUE(reprovision && import && noDownload);
    EXPECT_EQ(fw.count(0x020A0100), 3u);   // read anew by every test
    d->isDriveRecoverRequired(&recover);
    d->getDriveFormatCorruptStatus(&corrupt);
    d->isEKMDrive(&ekm);
    EXPECT_TRUE(recover);
    EXPECT_FALSE(corrupt);
    EXPECT_TRUE(ekm);

    // The two units disagree: bit 1 of byte 50 is set on the first and clear on the second. The
    // drive must then report secured state 0, so one unit with the bit is not enough. Bit 0, which
    // marks a firmware-managed unit, is set on the second.
    drvfake::Drive lus = drvfake::makeDrive(11, 1, 1);
    lus.lus[0].info.setBit(50, 1, true);
    drvfake::addLu(lus, 0, 0, 1, 512, 10, 10, 3);
    lus.lus[1].info.setBit(50, 1, false);
    lus.lus[1].info.setBit(50, 0, true);
    fw.drives[11] = lus;
    uint16_t secured = 7;
    bool managed = false;
    EXPECT_EQ(fw.data(11)->getPDSecuredState(&secured), 0);
    EXPECT_EQ(secured, 0);
    EXPECT_EQ(fw.data(11)->isDrvfwManaged(&managed), 0);
    EXPECT_TRUE(managed);
    drvfake::Drive noUnits = drvfake::makeDrive(12, 1, 2);
    // With byte 33 of the dynamic record at 0 the drive reports secured state 1. The variable
    // still holds 0 from the drive before, so the 1 has to be written by this call.
    noUnits.dyn.set(33, 1, 0);
    fw.drives[12] = noUnits;
    EXPECT_EQ(fw.data(12)->getPDSecuredState(&secured), 0);
    EXPECT_EQ(secured, 1);

    drvfake::Drive unfilledRef = drvfake::makeDrive(13, 1, 3);
    // Clears the twin of bytes 8 to 11 and leaves the value in place. getDeviceRef honours the
    // twin and gives -1, whereas getPdRef returns the stored number, id 13 with sequence 1.
    unfilledRef.st.unfill(8, 4);
    fw.drives[13] = unfilledRef;
    uint32_t ref = 0;
    EXPECT_EQ(fw.data(13)->getDeviceRef(&ref), -1);
    EXPECT_EQ(fw.data(13)->getPdRef(&ref), 0);
    EXPECT_EQ(ref, 0x0001000Du);
}

// A key read returns the key and the list of drives that share it. A later request for a drive in
// that list must be answered from the cache, even through another data object, with no second
// command. Drive 42 is outside the first list and so costs a read of its own.
TEST(DriveTests, KeyIdsAreCachedForTheDrivesThatShareThem)
{
    Firmware fw;
    for (uint16_t pid : {40, 41, 42}) {
        drvfake::Drive d = drvfake::makeDrive(pid, 1, pid);
        d.lus[0].info.setBit(50, 0, true);   // firmware-managed
        fw.drives[pid] = d;
    }
    fw.drives[42].dyn.setBit(28, 2, true);   // secured by EKM
    unsigned keyReads = 0;
    // Answers the key-id read and reports whether it did so; other opcodes return false and go on
    // to the earlier handler. Buffer 2 receives the key, buffer 3 the drive list.
    auto serve = [&](LibCmdParam* p) -> bool {
        if (fake::frame(p)->opcode != 0x020D0100)
            return false;
        ++keyReads;
        uint8_t* key = fake::buffer(p, 2);
        const uint16_t pid = fake::frame(p)->mbox.s[0];
        // The shared key holds a control character, 0x01, which must appear as a space in the text
        // given to the caller: "KEY ONE".
        std::string id = pid == 42 ? "EKMKEY" : "KEY\x01" "ONE";
        uint16_t length = static_cast<uint16_t>(id.size());
        // The key buffer starts with a 2-byte length, then the characters without a terminator;
        // the shared key has length 7.
        std::memcpy(key, &length, 2);
        std::memcpy(key + 2, id.data(), id.size());
        uint8_t* list = fake::buffer(p, 3);
        // 0x3A is type 2 in the low three bits and status 7 in the next three. The header then
        // gives two entries of 4 bytes each, which start at bytes 8 and 12.
        list[0] = 0x3A;
        list[2] = list[4] = 2;
        list[6] = 4;
        uint16_t first = pid == 42 ? 42 : 40, second = pid == 42 ? 43 : 41;
        std::memcpy(list + 8, &first, 2);
        std::memcpy(list + 12, &second, 2);
        // Without the twins marked as filled the values would count as not reported, whatever
        // bytes were written.
        fake::markFilled(p, 2);
        fake::markFilled(p, 3);
        return true;
    };
    fake::Library* lib = fake::Library::current;
    // The copy keeps the firmware's own handler reachable, so drive information and other commands
    // are still answered from the hand-built records while key reads are diverted.
    auto previous = lib->handler;
    lib->handler = [&](LibCmdParam* p) {
        // The command code is tested first because serve() interprets the packet as a command
        // frame, which pass-through requests do not carry.
        if (p->cmd == VT8_DCMD_PASSTHRU && serve(p))
            return fake::answer(p, 0);
        return previous(p);
    };
    std::string id;
    fw::Answer list;
    EXPECT_EQ(fw.data(41)->getKeyId(id, &list), 0);
    EXPECT_EQ(id, "KEY ONE");
    ASSERT_NE(list.bytes(), nullptr);
    std::string again;
    fw::Answer sameList;
    EXPECT_EQ(fw.data(40)->getKeyId(again, &sameList), 0);   // a drive of the cached list
    EXPECT_EQ(again, "KEY ONE");
    // Equal addresses show that both answers share the cached buffer and that the list was not
    // copied or read again.
    EXPECT_EQ(sameList.bytes(), list.bytes());
    EXPECT_EQ(keyReads, 1u);
    std::string ekm;
    fw::Answer ekmList;
    EXPECT_EQ(fw.data(42)->getKeyId(ekm, &ekmList), 0);
    // For a drive secured by EKM the id text is "-", although the firmware returned one. The list
    // is still handed out, and reading it raises the count to 2.
    EXPECT_EQ(ekm, "-");
    EXPECT_NE(ekmList.bytes(), nullptr);
    EXPECT_EQ(keyReads, 2u);
}

// Each designator used here holds a different name, so the text a row expects tells which
// designator was picked. The order of the designators changes between rows to show that the choice
// does not depend on position alone.
TEST(DriveText, WorldWideNameAndHexValues)
{
    Firmware fw;
    // The name is the logical unit's (association 0): its NAA designator,
    // else its EUI-64 one, whatever the protocol field says; never a target
    // port's or a relative port's, and never bytes beyond the page.
    const uint8_t portNaa[] = {0x61, 0x93, 0x00, 0x08, 0x50, 0x00, 0xC5, 0x00, 0xA0, 0x00, 0x00, 0x50};
    const uint8_t relativePort[] = {0x61, 0x94, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01};
    const uint8_t unitNaa[] = {0x01, 0x03, 0x00, 0x08, 0x50, 0x00, 0xCC, 0xCA, 0x01, 0x02, 0x03, 0x04};
    const uint8_t unitNaaProtocol6[] = {0x61, 0x03, 0x00, 0x08, 0x60, 0x00, 0xCC, 0xCA, 0x01, 0x02, 0x03, 0x04};
    const uint8_t unitEui64[] = {0x01, 0x02, 0x00, 0x08, 0x00, 0x25, 0x38, 0x01, 0x02, 0x03, 0x04, 0x05};
    const uint8_t unitT10[] = {0x02, 0x01, 0x00, 0x08, 'A', 'T', 'A', ' ', ' ', ' ', ' ', ' '};
    auto page = [](std::initializer_list<std::vector<uint8_t>> descriptors) {
        std::vector<uint8_t> p = {0x00, 0x83, 0x00, 0x00};
        for (const auto& d : descriptors)
            p.insert(p.end(), d.begin(), d.end());
        // The header's length byte excludes the four header bytes. Three designators of 12, 12 and
        // 8 bytes give 36 - 4 = 32.
        p[3] = static_cast<uint8_t>(p.size() - 4);
        return p;
    };
    auto v = [](const uint8_t* b, size_t n) { return std::vector<uint8_t>(b, b + n); };
    struct Case {
        const char* name;
        uint8_t interfaceType;
        std::vector<uint8_t> vpd83;
        const char* wwn;
        uint32_t slot = 256;   // page bytes the element holds
    } const cases[] = {
        {"SAS: unit, target port, relative port", 1,
         page({v(unitNaa, 12), v(portNaa, 12), v(relativePort, 8)}), "5000CCCA01020304"},
        {"SAS: ports first", 1, page({v(portNaa, 12), v(relativePort, 8), v(unitNaa, 12)}), "5000CCCA01020304"},
        {"SAS: ports only", 1, page({v(portNaa, 12), v(relativePort, 8)}), ""},
        {"NVMe: protocol 0", 3, page({v(unitNaa, 12)}), "5000CCCA01020304"},
        {"NVMe: protocol 6", 3, page({v(unitNaaProtocol6, 12)}), "6000CCCA01020304"},
        {"NVMe: EUI-64 only", 3, page({v(unitT10, 12), v(unitEui64, 12)}), "0025380102030405"},
        {"NVMe: NAA before EUI-64", 3, page({v(unitEui64, 12), v(unitNaa, 12)}), "5000CCCA01020304"},
        {"SATA: vendor designator first", 2, page({v(unitT10, 12), v(unitNaa, 12)}), "5000CCCA01020304"},
        {"lengths beyond the page", 1, {0x00, 0x83, 0x00, 0xFF, 0x01, 0x03, 0x00, 0xF0, 0x50}, "", 16},
        {"a name cut by the element", 1, page({v(unitNaa, 12)}), "", 12},
    };
    uint16_t pid = 10;
    for (const Case& c : cases) {
        drvfake::Drive d = drvfake::makeDrive(pid, c.interfaceType, pid - 10);
        d.vpd83 = c.vpd83;
        d.inquirySlot = c.slot;
        fw.drives[pid] = d;
        fw.data(pid)->getKvPdInfo(true, true, false);
        if (pid == 10) {
            EXPECT_EQ(fw.data(pid)->getWwnText(), "");   // a fresh object has no inquiry data yet
        }
        // The read and the query have to use one object, since the name is taken from the inquiry
        // data that object has read.
        FirmwareDriveData* data = fw.data(pid);
        data->getKvPdInfo(false, true, false);
        EXPECT_EQ(data->getWwnText(), c.wwn) << c.name;
        ++pid;
    }
    EXPECT_EQ(FirmwareDriveData::hexTextToValue("1aF"), 0x1AFu);
    EXPECT_EQ(FirmwareDriveData::hexTextToValue(""), 0u);
    // Nine digits exceed 32 bits: the leading 1 is shifted out and the low eight digits remain.
    EXPECT_EQ(FirmwareDriveData::hexTextToValue("123456789"), 0x23456789u);
}

// ---- progress ----------------------------------------------------------------------

std::vector<uint8_t> progressElement(uint8_t pdOp, uint8_t state, uint16_t progval, uint32_t elapsed)
{
    // One 48-byte element: the operation at byte 24, the state bits at 36, the progress value at
    // 38 and the elapsed seconds at 40.
    std::vector<uint8_t> e(48, 0);
    e[24] = pdOp;
    e[36] = state;
    std::memcpy(&e[38], &progval, 2);
    std::memcpy(&e[40], &elapsed, 4);
    return e;
}

// In the state byte, bit 0 makes the percentage usable, bit 1 the elapsed time, and bit 2 turns
// the status to "Suspended". Time left needs both of the first two bits, so states 1 and 2 | 4
// show "-" for it.
TEST(DriveProgressRows, RowsAndTimeLeft)
{
    struct Case {
        uint8_t pdOp, state;
        uint16_t progval;
        uint32_t elapsed;
        const char* operation;
        const char* percent;
        const char* status;
        const char* left;
    };
    // Progress is a fraction of 65535. For 16384 after 600 seconds the percentage is 25, and the
    // time left is 600 * (65535 - 16384) / 16384, about 1799.96 seconds, shown as 29 minutes
    // because the remainder is dropped. A progress of 0 gives "0 Seconds" instead of a division by
    // zero. A progress of 1 after 86400 seconds would give 5662137600 seconds, hence the cap.
    const Case cases[] = {
        {1, 3, 16384, 600, "Rebuild", "25", "In progress", "29 Minutes"},
        {3, 3, 6554, 172800, "Clear", "10", "In progress", "17 Days 23 Hours 57 Minutes"},
        {5, 3, 65535, 10, "Erase", "100", "In progress", "0 Seconds"},
        {6, 1, 32768, 10, "Erase", "50", "In progress", "-"},
        {2, 0, 32768, 10, "Patrol Read", "-", "In progress", "-"},
        {4, 2 | 4, 100, 10, "Replace Drive", "-", "Suspended", "-"},
        {7, 3 | 4, 32768, 3000, "Reconfigure", "50", "Suspended", "49 Minutes"},
        {9, 3, 0, 100, "None", "0", "In progress", "0 Seconds"},
        {1, 3, 58982, 3600, "Rebuild", "90", "In progress", "6 Minutes"},
        {1, 3, 1, 86400, "Rebuild", "0", "In progress", "49710 Days 6 Hours 28 Minutes"},   // capped at 2^32 - 1 seconds
    };
    for (const Case& c : cases) {
        Firmware fw;
        drvfake::Drive d = drvfake::makeDrive(10, 1, 4);
        d.progress = progressElement(c.pdOp, c.state, c.progval, c.elapsed);
        fw.drives[10] = d;
        json::Object row;
        ASSERT_EQ(fw.data(10)->PdProgInfo(row), 0);
        EXPECT_EQ(opsNames(row), (std::vector<std::string>{"EID:Slt", "PID", "Operation", "Progress%", "Status",
                                                         "Estimated Time Left"}));
        EXPECT_EQ(opsText(row, "EID:Slt"), "252:4");
        EXPECT_EQ(opsText(row, "Operation"), c.operation);
        EXPECT_EQ(opsText(row, "Progress%"), c.percent);
        EXPECT_EQ(opsText(row, "Status"), c.status);
        EXPECT_EQ(opsText(row, "Estimated Time Left"), c.left) << c.progval << " " << c.elapsed;
    }
}

// Separates the drives that yield no row from one that yields a row with gaps. In the first group
// the call still succeeds and leaves the row empty: an idle drive with operation 0, a drive
// without a progress record, and a device with 1 in byte 17 of its static record.
TEST(DriveProgressRows, NothingToShow)
{
    Firmware fw;
    drvfake::Drive idle = drvfake::makeDrive(10, 1, 0);
    idle.progress = progressElement(0, 3, 100, 10);
    drvfake::Drive none = drvfake::makeDrive(11, 1, 1);
    drvfake::Drive tape = drvfake::makeDrive(12, 1, 2);
    tape.progress = progressElement(1, 3, 100, 10);
    tape.st.set(17, 1, 1);
    drvfake::Drive anonymous = drvfake::makeDrive(13, 1, 3);
    anonymous.progress = progressElement(1, 1, 100, 10);
    // With the twins of the device id and the slot cleared, both show as "-" in the row, while the
    // enclosure is still known.
    anonymous.st.unfill(8, 2);
    anonymous.st.unfill(20, 2);
    for (auto* d : {&idle, &none, &tape, &anonymous})
        fw.drives[d->pid] = *d;
    fw.drives[0xFFFF] = anonymous;   // the progress query goes to the id the drive reports
    for (uint16_t pid : {10, 11, 12}) {
        json::Object row;
        EXPECT_EQ(fw.data(pid)->PdProgInfo(row), 0);
        EXPECT_TRUE(row.empty()) << pid;
    }
    EXPECT_EQ(fw.count(0x02060100), 2u);   // the tape-like device is not asked
    json::Object row;
    ASSERT_EQ(fw.data(13)->PdProgInfo(row), 0);
    EXPECT_EQ(opsText(row, "EID:Slt"), "252:-");
    EXPECT_EQ(opsText(row, "PID"), "-");
    fw::Answer record;
    // The raw record is available even for the idle drive that gets no row. Its element follows an
    // 8-byte header, so the operation is at 8 + 24.
    ASSERT_EQ(fw.data(10)->getProgress(&record), 0);
    ASSERT_TRUE(record.holds(8 + 24, 1));
    EXPECT_EQ(record.bytes()[8 + 24], 0);
}

// ---- SMART ---------------------------------------------------------------------

std::string hex(const std::vector<uint8_t>& bytes)
{
    std::string out;
    // Room for two digits, the space and the terminating zero.
    char two[4];
    for (uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02X ", b);
        out += two;
    }
    // Removes the space after the last byte. The check matters because pop_back on an empty string
    // is undefined.
    if (!out.empty())
        out.pop_back();
    return out;
}

// Compares the exact command bytes, the data length and the direction for each call on each kind
// of drive. A call with no command for the interface must return -1 and leave the drive alone.
TEST(DriveSmart, CommandsByInterface)
{
    struct Case {
        const char* name;
        uint8_t interfaceType;
        std::function<int(FirmwareDriveData*, uint8_t*)> call;
        const char* cdb;             // empty: nothing sent
        uint32_t length;
        // 2 when the drive returns data, 1 when data goes to it, as in the SAS state change that
        // sends 24 bytes, and 0 without data.
        uint32_t direction;
    };
    // getDrvErrCounters allocates the buffer and passes ownership to the caller, hence the
    // delete[] in the rows where it succeeds. The length column is the size of the buffer, which
    // can exceed the length asked for in the command: the temperature read asks for 0x10 bytes
    // into a 252-byte buffer.
    const Case cases[] = {
        {"sataCounters", 2, [](FirmwareDriveData* d, uint8_t*) { uint8_t* p = nullptr; int rc = d->getDrvErrCounters(&p); delete[] p; return rc; },
         "85 09 0E 00 00 00 01 00 11 00 00 00 00 00 2F 00", 512, 2},
        {"sasCounters", 1, [](FirmwareDriveData* d, uint8_t*) { uint8_t* p = nullptr; int rc = d->getDrvErrCounters(&p); delete[] p; return rc; },
         "4D 00 58 00 00 00 00 02 00 00", 512, 2},
        {"nvmeCounters", 3, [](FirmwareDriveData* d, uint8_t*) { uint8_t* p = nullptr; return d->getDrvErrCounters(&p); }, "", 0, 0},
        {"sataReset", 2, [](FirmwareDriveData* d, uint8_t*) { return d->resetDrvErrCounters(); },
         "85 09 0E 00 01 00 01 00 11 00 00 00 00 00 2F 00", 512, 2},
        {"sasReset", 1, [](FirmwareDriveData* d, uint8_t*) { return d->resetDrvErrCounters(); }, "4C 02 40 00 00 00 00 00 00 00", 0, 0},
        {"nvmeReset", 3, [](FirmwareDriveData* d, uint8_t*) { return d->resetDrvErrCounters(); }, "", 0, 0},
        {"sataSmart", 2, [](FirmwareDriveData* d, uint8_t* b) { return d->getDriveSmartInfo(b); },
         "85 08 0E 00 D0 00 01 00 00 00 4F 00 C2 00 B0 00", 512, 2},
        {"nvmeSmart", 3, [](FirmwareDriveData* d, uint8_t* b) { return d->getDriveSmartInfo(b); }, "4D 00 6F 00 00 00 00 02 00 00", 512, 2},
        {"sasModeSense", 1, [](FirmwareDriveData* d, uint8_t* b) { return d->getSmartDataInfo(b, 0x1C); }, "1A 00 1C 00 40 00", 64, 2},
        {"sataIdentify", 2, [](FirmwareDriveData* d, uint8_t* b) { return d->getSmartDataInfo(b, 0); },
         "85 08 0E 00 00 00 01 00 00 00 00 00 00 00 EC 00", 512, 2},
        {"sataReadValues", 2, [](FirmwareDriveData* d, uint8_t* b) { return d->getATASmartReadValues(b); },
         "85 08 0E 00 D0 00 01 00 00 00 4F 00 C2 00 B0 00", 512, 2},
        {"sasSelfTest", 1, [](FirmwareDriveData* d, uint8_t*) { return d->startstopSmartSelftest(0x40); }, "1D 40 00 00 00 00", 0, 0},
        {"sataSelfTest", 2, [](FirmwareDriveData* d, uint8_t*) { return d->startstopSmartSelftest(0x7F); },
         "85 06 0C 00 D4 00 00 00 7F 00 4F 00 C2 00 B0 00", 0, 0},
        {"temperature", 1, [](FirmwareDriveData* d, uint8_t* b) { return d->getSmartTemperature(b); }, "4D 00 4D 00 00 00 00 00 10 00", 252, 2},
        {"power", 1, [](FirmwareDriveData* d, uint8_t* b) { return d->getSmartAccumulatePower(b); }, "4D 00 55 00 00 00 00 00 14 00", 252, 2},
        {"startStop", 1, [](FirmwareDriveData* d, uint8_t* b) { return d->getSmartStartStopCycleCounterLog(b); }, "4D 00 4E 00 00 00 00 00 38 00", 252, 2},
        {"sasSelfTestLog", 1, [](FirmwareDriveData* d, uint8_t* b) { return d->getSmartSelfTestLogInfo(b, 0); }, "4D 00 50 00 00 00 00 01 94 00", 512, 2},
        {"sataSelfTestLog", 2, [](FirmwareDriveData* d, uint8_t* b) { return d->getSmartSelfTestLogInfo(b, 6); },
         "85 08 0E 00 D5 00 01 00 06 00 4F 00 C2 00 B0 00", 512, 2},
        {"errorCounters", 1, [](FirmwareDriveData* d, uint8_t* b) { return d->getSmartErrorCounterLog(b, 0x43, 0x40, 100); }, "4D 00 43 00 00 00 00 00 40 00", 100, 2},
        {"wholeErrorCounters", 1, [](FirmwareDriveData* d, uint8_t* b) { return d->getSmartErrorCounterLog(b, 0x43, 0x0140, 320); }, "4D 00 43 00 00 00 00 01 40 00", 320, 2},
        {"sasSmartState", 1, [](FirmwareDriveData* d, uint8_t* b) { return d->setSmartState(b, 0); }, "15 10 00 00 18 00", 24, 1},
        {"sataSmartState", 2, [](FirmwareDriveData* d, uint8_t* b) { return d->setSmartState(b, 0xD8); },
         "85 06 0C 00 D8 00 01 00 00 00 4F 00 C2 00 B0 00", 0, 0},
        {"compliance", 1, [](FirmwareDriveData* d, uint8_t* b) { return d->getSmartParamsCompliance(b); }, "12 00 00 00 24 00", 64, 2},
        {"formFactor", 1, [](FirmwareDriveData* d, uint8_t* b) { return d->getSmartFormFactor(b); }, "12 01 B1 00 40 00", 64, 2},
        {"transport", 1, [](FirmwareDriveData* d, uint8_t* b) { return d->getSmartTransportProtocol(b); }, "12 01 83 00 FC 00", 252, 2},
        {"sataTemperature", 2, [](FirmwareDriveData* d, uint8_t* b) { return d->getSmartTemperature(b); }, "", 0, 0},
        {"nvmeModeSense", 3, [](FirmwareDriveData* d, uint8_t* b) { return d->getSmartDataInfo(b, 0x1C); }, "", 0, 0},
    };
    for (const Case& c : cases) {
        Firmware fw;
        fw.drives[10] = drvfake::makeDrive(10, c.interfaceType, 0);
        // Larger than the biggest transfer in the table, 512 bytes, and zeroed because the SAS
        // state change sends from it.
        uint8_t buffer[600] = {};
        int rc = c.call(fw.data(10), buffer);
        // Leaves out the drive-information reads, so that the count below concerns pass-through
        // commands alone.
        std::vector<const drvfake::Sent*> scsi;
        for (const drvfake::Sent& s : fw.sent)
            if (s.cmd == VT8_SCSI_PASSTHRU || s.cmd == VT8_NVME_PASSTHRU)
                scsi.push_back(&s);
        if (std::string(c.cdb).empty()) {
            EXPECT_EQ(rc, -1) << c.name;
            EXPECT_TRUE(scsi.empty()) << c.name;
            continue;
        }
        EXPECT_EQ(rc, 0) << c.name;
        ASSERT_EQ(scsi.size(), 1u) << c.name;
        EXPECT_EQ(hex(scsi[0]->cdb), c.cdb) << c.name;
        EXPECT_EQ(scsi[0]->devicePid, 10) << c.name;
        // The request's direction byte and the data descriptor.
        const std::vector<uint8_t>& request = scsi[0]->data[0];
        EXPECT_EQ(request[22], c.direction) << c.name;
        // Buffer 0 is the request and buffer 1 the data. A command without data has no second
        // buffer, which counts as length 0.
        EXPECT_EQ(scsi[0]->data.size() > 1 ? scsi[0]->data[1].size() : 0u, c.length) << c.name;
    }
}

TEST(DriveSmart, ReturnStatusReadsTheDrivesRegisters)
{
    // SMART RETURN STATUS with CK_COND: the verdict is in LBA mid/high of
    // the returned registers, descriptor (ATA Status Return, 09h) or fixed
    // format; anything else is no verdict.
    auto descriptor = [](uint8_t mid, uint8_t high, uint8_t status) {
        // Header, then 09h 0Ch: extend, error, count 15:8 and 7:0, LBA 31:24,
        // 7:0, 39:32, 15:8 (mid), 47:40, 23:16 (high), device, status.
        return std::vector<uint8_t>{0x72, 0x01, 0x00, 0x1D, 0, 0, 0, 14, 0x09, 0x0C, 0, 0,
                                    0,    0,    0,    0,    0, mid, 0, high, 0x40, status};
    };
    auto fixed = [](uint8_t mid, uint8_t high) {
        std::vector<uint8_t> s(18, 0);
        s[0] = 0x70;
        s[2] = 0x01;
        // The additional length counts the bytes after byte 7: 18 - 8 = 10.
        s[7] = 10;
        s[10] = mid;
        s[11] = high;
        s[13] = 0x1D;
        return s;
    };
    // Takes the vector by value, so shortening it leaves the caller's sense data whole. Cut to 18
    // bytes, the descriptor keeps the mid register at index 17 and loses the high one at index 19;
    // half a signature must not produce a verdict.
    auto cut = [](std::vector<uint8_t> v, size_t n) {
        v.resize(n);
        return v;
    };
    // The pair 4F/C2 means the thresholds hold and F4/2C that one is exceeded. A pair of zeros
    // matches neither and gives -1, as do missing or shortened sense data.
    struct Case {
        const char* name;
        std::vector<uint8_t> sense;
        int rc;          // 0: a verdict
        bool exceeded;
    } const cases[] = {
        {"descriptor, thresholds hold", descriptor(0x4F, 0xC2, 0x50), 0, false},
        {"descriptor, threshold exceeded", descriptor(0xF4, 0x2C, 0x50), 0, true},
        {"fixed, threshold exceeded", fixed(0xF4, 0x2C), 0, true},
        {"no sense data", {}, -1, false},
        {"registers of an aborted command", descriptor(0x00, 0x00, 0x51), -1, false},
        {"descriptor cut short", cut(descriptor(0xF4, 0x2C, 0x50), 18), -1, false},
    };
    for (const Case& c : cases) {
        Firmware fw;
        fw.drives[11] = drvfake::makeDrive(11, 2, 1);
        fw.sense = [&](uint16_t, const std::vector<uint8_t>&) { return c.sense; };
        // Starts as the opposite of the expected verdict, so a call that returns 0 without writing
        // the result fails the check.
        bool exceeded = !c.exceeded;
        EXPECT_EQ(fw.data(11)->getSmartReturnStatus(&exceeded), c.rc) << c.name;
        if (c.rc == 0) {
            EXPECT_EQ(exceeded, c.exceeded) << c.name;
        }
        const drvfake::Sent* sent = nullptr;
        for (const drvfake::Sent& s : fw.sent)
            if (s.cmd == VT8_SCSI_PASSTHRU)
                sent = &s;
        ASSERT_NE(sent, nullptr) << c.name;
        EXPECT_EQ(hex(sent->cdb), "85 06 20 00 DA 00 00 00 00 00 4F 00 C2 00 B0 00") << c.name;
    }
    // Not a SATA drive: nothing is sent.
    Firmware fw;
    fw.drives[10] = drvfake::makeDrive(10, 1, 0);
    bool exceeded = false;
    EXPECT_EQ(fw.data(10)->getSmartReturnStatus(&exceeded), -1);
    for (const drvfake::Sent& s : fw.sent)
        EXPECT_NE(s.cmd, VT8_SCSI_PASSTHRU);
}

// Fills the reply with a pattern that begins at the command's page byte, so that a shifted,
// shortened or altered copy would show. It also checks what happens to the caller's pointer when
// the command fails.
TEST(DriveSmart, RepliesReachTheCallerUnchanged)
{
    Firmware fw;
    fw.drives[10] = drvfake::makeDrive(10, 1, 0);
    uint32_t failWith = 0;
    fw.scsi = [&](uint16_t, const std::vector<uint8_t>& cdb, uint8_t* data, uint32_t length) -> uint32_t {
        if (failWith)
            return failWith;
        for (uint32_t i = 0; i < length; ++i)
            data[i] = static_cast<uint8_t>(cdb[2] + i);
        return 0;
    };
    uint8_t* counters = nullptr;
    ASSERT_EQ(fw.data(10)->getDrvErrCounters(&counters), 0);
    ASSERT_NE(counters, nullptr);
    EXPECT_EQ(counters[0], 0x58);   // the protocol-specific port page as the drive sent it
    // 0x58 + 511 is 599, which wraps to 0x57 in a byte. Checking the last byte shows that the
    // whole buffer came through.
    EXPECT_EQ(counters[511], static_cast<uint8_t>(0x58 + 511));
    delete[] counters;
    uint8_t temperature[252] = {};
    ASSERT_EQ(fw.data(10)->getSmartTemperature(temperature), 0);
    EXPECT_EQ(temperature[1], 0x4E);

    failWith = 0x40000002;
    // Any non-null address serves here: it is compared and never read through. After a failure the
    // pointer must keep this value, so a caller must not free it as if a buffer had been
    // delivered.
    uint8_t* untouched = reinterpret_cast<uint8_t*>(&failWith);
    uint8_t* kept = untouched;
    EXPECT_EQ(fw.data(10)->getDrvErrCounters(&kept), 0x40000002);
    EXPECT_EQ(kept, untouched);   // no buffer after a failure
}

// Checks the bytes of the request that reads the NVMe health log, and that a drive whose device id
// is not reported gets no request.
TEST(DriveSmart, NvmeHealthLogRequest)
{
    Firmware fw;
    fw.drives[10] = drvfake::makeDrive(10, 3, 0);
    uint8_t buffer[512];
    ASSERT_EQ(fw.data(10)->getnvmeSmartStateInfo(buffer), 0);
    const drvfake::Sent& s = fw.sent.back();
    ASSERT_EQ(s.cmd, VT8_NVME_PASSTHRU);
    const std::vector<uint8_t>& r = s.data[0];
    ASSERT_EQ(r.size(), 160u);
    EXPECT_EQ(r[10], 10);
    EXPECT_EQ(r[12], 10);
    EXPECT_EQ(r[14], 2);
    EXPECT_EQ(r[16], 1);
    EXPECT_EQ(r[19], 0x04);
    // The NVMe command is 64 bytes long and starts at byte 24 of the request.
    EXPECT_EQ(r[20], 64);
    EXPECT_EQ(r[24], 0x02);
    EXPECT_EQ(r[28], 0xFF);
    EXPECT_EQ(r[24 + 40], 0x02);
    // The number of 4-byte words to transfer is stored less one: 512 / 4 - 1 = 127, or 0x7F.
    EXPECT_EQ(r[24 + 42], 0x7F);
    EXPECT_EQ(s.data[1].size(), 512u);

    // Without a device id nothing goes to the drive.
    drvfake::Drive anonymous = drvfake::makeDrive(11, 3, 1);
    anonymous.st.unfill(8, 2);
    fw.drives[11] = anonymous;
    size_t sent = fw.sent.size();
    EXPECT_EQ(fw.data(11)->getnvmeSmartStateInfo(buffer), -1);
    EXPECT_EQ(fw.sent.size(), sent + 1);   // the drive information only
}

// Plays a drive through the sequence of calls: start a self-test unless told to ignore it, poll
// until it ends, check that the result page is listed, then read the hours from it. Each way to
// fail has its own catalogue message, and success leaves the message empty.
TEST(DriveSmart, PowerOnHours)
{
    struct Case {
        const char* name;
        bool ignoreSelfTest;
        unsigned busyPolls;
        uint8_t senseKey;
        bool pageListed;
        uint8_t hoursHigh, hoursLow, result;
        int status;
        uint64_t hours;
        uint32_t message;
    };
    // Zero hours are believed when the low half of the result byte is 0, as in 0x20. With 0x21 the
    // same zero gives -1 and a message.
    const Case cases[] = {
        {"hours", false, 0, 0, true, 0x01, 0x00, 0x20, 0, 256, 0},
        {"zeroAfterPassedTest", true, 0, 0, true, 0, 0, 0x20, 0, 0, 0},
        {"zeroOtherwise", true, 0, 0, true, 0, 0, 0x21, -1, 0, 0x51A1},
        {"waitsForTheSelfTest", false, 3, 0, true, 0, 5, 0x20, 0, 5, 0},
        {"selfTestFails", false, 0, 4, true, 0, 5, 0x20, -1, 0, 0x51A0},
        {"pageNotListed", true, 0, 0, false, 0, 5, 0x20, -1, 0, 0x519E},
        {"endlessSelfTest", false, 100000, 0, true, 0, 5, 0x20, -1, 0, 0x51A0},
    };
    for (const Case& c : cases) {
        Firmware fw;
        fw.drives[10] = drvfake::makeDrive(10, 1, 0);
        unsigned polls = 0, selfTests = 0;
        fw.scsi = [&](uint16_t, const std::vector<uint8_t>& cdb, uint8_t* data, uint32_t) -> uint32_t {
            if (cdb[0] == 0x1D) {
                ++selfTests;
            } else if (cdb[0] == 0x03) {
                ++polls;
                // The first busyPolls polls report a self-test in progress; later ones report the
                // sense key of the row. Key 0 ends the wait well, and key 4 makes the call fail.
                bool busy = polls <= c.busyPolls;
                data[2] = busy ? 2 : c.senseKey;
                data[12] = busy ? 0x04 : 0;
                data[13] = busy ? 0x09 : 0;
            } else if (cdb[0] == 0x4D && cdb[2] == 0x40) {
                // The list of supported pages has two entries, and the second is the self-test
                // result page 0x10 or, in the row that expects a failure, another page.
                data[3] = 2;
                data[4] = 0x00;
                data[5] = c.pageListed ? 0x10 : 0x0D;
            } else if (cdb[0] == 0x4D && cdb[2] == 0x50) {
                data[3] = 8;   // one parameter: its header and four bytes
                data[4 + 4] = c.result;
                // The hours are stored high byte first, so 0x01 and 0x00 give 256.
                data[4 + 6] = c.hoursHigh;
                data[4 + 7] = c.hoursLow;
            }
            return 0;
        };
        // The sleep counter is static and shared by the tests, so only the difference across the
        // call is meaningful.
        unsigned sleepsBefore = fake::Library::sleeps;
        uint64_t hours = 99;
        std::string message;
        EXPECT_EQ(fw.data(10)->getPDPowerOnHours(&hours, message, c.ignoreSelfTest), c.status) << c.name;
        if (c.status == 0) {
            EXPECT_EQ(hours, c.hours) << c.name;
        }
        EXPECT_EQ(message, c.message ? catalogueMessage(c.message) : std::string()) << c.name;
        EXPECT_EQ(selfTests, c.ignoreSelfTest ? 0u : 1u) << c.name;
        if (std::string(c.name) == "waitsForTheSelfTest") {
            EXPECT_EQ(polls, 4u);
            // Three busy polls are each followed by one sleep, and the fourth poll ends the wait
            // without another.
            EXPECT_EQ(fake::Library::sleeps - sleepsBefore, 3u);
        }
        if (std::string(c.name) == "endlessSelfTest") {
            EXPECT_LT(polls, 1000u);   // the wait is bounded
        }
    }
}

// ---- unusable drives and reconfiguration ------------------------------------------

TEST(DriveUnusable, DetailsRow)
{
    struct Case {
        bool filled;
        uint8_t flags, code, reason;
        bool reasonFilled;
        std::vector<std::string> values;   // PID, Recoverable, Recovery in Progress, Error Details
    };
    // Reason codes matter with error code 0x51 here: 0x12 has its own text, a reason not reported
    // becomes "No namespace present", and a reported 0x07 gives empty text. Code 0x42 takes its
    // text from the catalogue, 0x07 is "Unknown" and 0 is "No errors".
    const Case cases[] = {
        {false, 0, 0, 0, false, {"-", "-", "-", "-"}},
        {true, 0x01, 0x51, 0x12, true, {"10", "Yes", "No", "Too many namespaces"}},
        {true, 0x02, 0x51, 0x12, false, {"10", "No", "Yes", "No namespace present"}},
        {true, 0x00, 0x07, 0, true, {"10", "No", "No", "Unknown"}},
        {true, 0x00, 0x51, 0x07, true, {"10", "No", "No", ""}},
        {true, 0x00, 0x42, 0, true, {"10", "No", "No", catalogueMessage(0x5164)}},
        {true, 0x00, 0x00, 0, true, {"10", "No", "No", "No errors"}},
    };
    for (const Case& c : cases) {
        Firmware fw;
        drvfake::Drive d = drvfake::makeDrive(10, 3, 0, 512, 1000, 6);
        if (!c.filled) {
            // Clearing the whole twin leaves nothing reported in the dynamic record, so each
            // column, the device id included, shows "-".
            d.dyn.twin.fill(0);
        } else {
            d.dyn.set(48, 1, c.flags);
            // set() marks all eight bits as filled; this narrows the mark to the two flags in use,
            // recoverable in bit 0 and recovery in progress in bit 1.
            d.dyn.twin[48] = 0x03;
            d.dyn.set(50, 1, c.code);
            d.dyn.set(51, 1, c.reason);
            if (!c.reasonFilled)
                d.dyn.unfill(51, 1);
        }
        fw.drives[10] = d;
        json::Object row;
        row["EID:Slt"] = json::String("252:0");
        ASSERT_EQ(fw.data(10)->getUnusableDriveDetails(row), 0);
        std::vector<std::string> got;
        for (const char* key : {"PID", "Recoverable", "Recovery in Progress", "Error Details"})
            got.push_back(opsText(row, key));
        EXPECT_EQ(got, c.values);
        // The column the caller put in beforehand must stay first, with the new ones behind it.
        EXPECT_EQ(opsNames(row).front(), "EID:Slt");
    }
    EXPECT_NE(catalogueMessage(0x5164).find("NVMe"), std::string::npos);
}

// Builds the three tables from one reconfiguration answer: a summary row, and a row for each
// option and each format. Columns stay present when a value is not reported, so the table keeps
// its shape.
TEST(DriveUnusable, ReconfigurationTables)
{
    Firmware fw;
    drvfake::Drive d = drvfake::makeDrive(0x12, 3, 3);
    fw.drives[0x12] = d;
    fw.reconfig[0] = 0x39;   // type 1, status 7
    uint64_t total = 2000000, remaining = 0;
    std::memcpy(&fw.reconfig[8], &total, 8);
    std::memcpy(&fw.reconfig[16], &remaining, 8);
    // Marks just the total as filled. The remaining size at byte 16 has the value 0 but no twin,
    // so it shows "-" and not a size of zero.
    std::memset(&fw.reconfigTwin[8], 0xFF, 8);
    fw.reconfig[24] = 0x01;
    fw.reconfigTwin[24] = 0x01;   // management supported, count not reported
    auto option = [](uint32_t nsid, uint16_t options, uint16_t meta) {
        std::vector<uint8_t> e(8, 0);
        std::memcpy(&e[0], &nsid, 4);
        std::memcpy(&e[4], &options, 2);
        std::memcpy(&e[6], &meta, 2);
        return e;
    };
    auto format = [](uint32_t nsid, uint64_t size, uint8_t config, uint8_t meta) {
        std::vector<uint8_t> e(24, 0);
        std::memcpy(&e[0], &nsid, 4);
        std::memcpy(&e[8], &size, 8);
        e[16] = config;
        e[17] = meta;
        return e;
    };
    // Options 0x5 has bits 0 and 2 set and lists as "512,4096"; options 0 gives empty text.
    // Metadata value 4 reads "PIType-2" and 1 reads "None", while 3 has no text and shows "-".
    fw.reconfigOptions = {option(1, 0x5, 4), option(2, 0, 3)};
    fw.reconfigFormats = {format(1, 4096, 0x6, 4), format(2, 10, 0, 1)};
    json::Array summary, formats, options;
    ASSERT_EQ(fw.data(0x12)->showDriveReconfigInfo(2, summary, formats, options), 0);
    // The low half is the device id 0x12; the high half is 2, the value passed as the first
    // argument.
    EXPECT_EQ(word(fw.last(0x02120100), 0), 0x00020012u);
    ASSERT_EQ(summary.size(), 1u);
    const json::Object& s = summary[0];
    // Every row has every column; values the record leaves out show "-".
    EXPECT_EQ(opsNames(s), (std::vector<std::string>{"EID:Slt", "PID", "TotalCapacity", "RemainingSize", "MgmtSupported",
                                                  "MaxSupNS", "UnfrmFmtReq"}));
    EXPECT_EQ(opsText(s, "EID:Slt"), "252:3");
    char size[48] = "";
    // The total counts 512-byte blocks: 2000000 / 2 = 1000000 KiB.
    formatSizeKiB(1000000, size, 1);
    EXPECT_EQ(opsText(s, "TotalCapacity"), size);
    EXPECT_EQ(opsText(s, "RemainingSize"), "-");
    EXPECT_EQ(opsText(s, "MgmtSupported"), "Yes");
    EXPECT_EQ(opsText(s, "MaxSupNS"), "-");
    EXPECT_EQ(opsText(s, "UnfrmFmtReq"), "-");
    ASSERT_EQ(options.size(), 2u);
    EXPECT_EQ(opsText(options[0], "ReconfigOptions"), "512,4096");
    EXPECT_EQ(opsText(options[0], "MetaDataType"), "PIType-2");
    EXPECT_EQ(opsText(options[1], "ReconfigOptions"), "");
    EXPECT_EQ(opsText(options[1], "MetaDataType"), "-");
    ASSERT_EQ(formats.size(), 2u);
    EXPECT_EQ(opsText(formats[0], "Config"), "512-PI");
    EXPECT_EQ(opsText(formats[0], "MetaDataType"), "PIType-2");
    EXPECT_EQ(opsText(formats[1], "Config"), "-");
    EXPECT_EQ(opsText(formats[1], "MetaDataType"), "None");

    // Header status other than 7: no summary row.
    fw.reconfig[0] = 0x01;
    fw.reconfigTwin[24] = 0xFE;
    // Fresh arrays, so that rows from the first call cannot hide a missing or extra row here. The
    // option rows must still appear when the summary is left out.
    json::Array s2, f2, o2;
    ASSERT_EQ(fw.data(0x12)->showDriveReconfigInfo(0, s2, f2, o2), 0);
    EXPECT_TRUE(s2.empty());
    EXPECT_EQ(o2.size(), 2u);
}

}  // namespace
