// Naming of the parameter a firmware "invalid parameter" reply points at, in
// the firmware interface's own field names.
#include <cstring>
#include <string>

#include "output/ResultCatalogue.h"
#include "transport/SentenceFormat.h"
#include "transport/Vt8ResponseData.h"
#include "storagelib/abi/Vt8LibTypes.h"

namespace {

// One row of a lookup table that maps a field's starting offset to its name. Tables are walked
// until isEnd() stops the loop, so a table without its closing {0, ""} row would be read past its
// end.
struct FieldName {
    // Byte offset from the start of the structure the table describes, not always from the start
    // of the buffer. Callers subtract the structure's position first, as recordName() does with
    // field - 8 for a reference.
    uint32_t offset;
    const char* name;
};

// Shared field-name tables; each ends with {0, ""}.
const FieldName HeaderFieldNames[] = {{0, "Info"}, {2, "Reserved"}, {4, "AvailableSizeInBytes"}, {0, ""}};
// Names the 8 header bytes in front of an array. Several namers use it to split what their record
// table holds as a single "Header" row.
const FieldName ArrayHeaderFieldNames[] = {{0, "Info"}, {2, "AvailableNumberOfElements"}, {4, "NumberOfArrayElements"},
                                           {6, "SizeOfEachElementInBytes"}, {0, ""}};
const FieldName CtrlRefFieldNames[] = {{0, "Reserved"}, {2, "SeqNum"}, {0, ""}};
const FieldName DevRefFieldNames[] = {{0, "PersistentId"}, {2, "SeqNum"}, {0, ""}};
const FieldName IndexRefFieldNames[] = {{0, "Index"}, {2, "Reserved"}, {0, ""}};
const FieldName CtrlFuncRefFieldNames[] = {{0, "CtrlFuncId"}, {2, "SeqNum"}, {0, ""}};
const FieldName RefArrayFieldNames[] = {{0, "ArrayHeader"}, {8, "RefArray"}, {0, ""}};
const FieldName BitmapFieldNames[] = {{0, "NumberOfValidBits"}, {2, "Pad"}, {4, "W"}, {0, ""}};
const FieldName KeyStringFieldNames[] = {{0, "Length"}, {2, "KeyString"}, {0, ""}};
// Offsets are relative to the lock key itself. The key is looked up directly when it fills a
// buffer (nameSecurityKeyRekey) and after subtracting 520 when it follows a key string
// (keyBufferName).
const FieldName LockKeyFieldNames[] = {{0, "LockKeyBinding"}, {1, "IsPortable"}, {2, "Pad"}, {8, "Key"}, {0, ""}};
const FieldName SecurityKeyFieldNames[] = {{0, "Header"}, {8, "Ref"}, {16, "KeyId"}, {528, "LockKey"},
                                           {1048, "SecretKey"}, {0, ""}};
// The rows from StripSize to Pad occur three times, 16 bytes apart, at 44, 60 and 76, so the same
// name can stand for three places. Rows need not be sorted, as 26 before 24 shows: the exact
// search compares for equality and the nearest search keeps the largest match.
const FieldName CtrlPropFieldNames[] = {
    {0, "Header"}, {8, "Ref"}, {12, "Flags"}, {26, "SmartPollIntervalInternal"}, {24, "SmartPollIntervalExternal"},
    {28, "RebuildRate"}, {29, "PatrolReadRate"}, {30, "BgiRate"}, {31, "CcRate"}, {32, "OceRate"},
    {33, "CoercionMode"}, {34, "EccBucketLeakRate"}, {36, "EccBucketSize"}, {37, "RebuildOperatingMode"},
    {38, "SpinDownTimeInMinutes"}, {40, "SpinupDriveCount"}, {41, "SpinupDelay"}, {42, "SpinupEnclDriveCount"},
    {43, "SpinupEnclDelay"}, {44, "StripSize"}, {45, "DiskCachePolicy"}, {46, "CachePolicy"},
    {47, "CacheBypassIOSize"}, {48, "CacheBypassMode"}, {49, "Pad"}, {60, "StripSize"}, {61, "DiskCachePolicy"},
    {62, "CachePolicy"}, {63, "CacheBypassIOSize"}, {64, "CacheBypassMode"}, {65, "Pad"}, {76, "StripSize"},
    {77, "DiskCachePolicy"}, {78, "CachePolicy"}, {79, "CacheBypassIOSize"}, {80, "CacheBypassMode"},
    {81, "Pad"}, {92, "PdDegradedMedia"}, {93, "BootMode"}, {94, "Name"}, {130, "PcieRefClkOverride"},
    {131, "PciePERSTOverride"}, {0, ""}};

// Tables of one namer each.
const FieldName CfgAddArrayFields[] = {{8, "Ref"}, {12, "StripSize"}, {13, "State"}, {14, "UserDataBlockSize"},
                                       {16, "SizeInBlocksPerAu"}, {0, ""}};
const FieldName CfgAddArrayPdFields[] = {{0, "ArrayRef"}, {4, "PdRef"}, {8, "EnclPersistentId"}, {10, "Slot"},
                                         {12, "PdState"}, {14, "Pad"}, {0, ""}};
const FieldName CfgAddSpanFields[] = {{0, "Header"}, {8, "Ref"}, {12, "Pad"}, {13, "PositionInArray"},
                                      {14, "UserDataBlockSize"}, {16, "SizeInBlocks"}, {0, ""}};
const FieldName CfgAddLdPropFields[] = {{0, "Header"}, {8, "Ref"}, {12, "Name"}, {28, "CachePolicy"},
                                        {29, "DiskCachePolicy"}, {30, "PsPolicy"}, {31, "NoBGI"}, {32, "Pad"},
                                        {0, ""}};
const FieldName CfgAddLdFields[] = {
    {0, "Header"}, {8, "Ref"}, {12, "PRL"}, {13, "RLQ"}, {14, "SRL"}, {15, "StripSize"}, {16, "StartBlock"},
    {24, "NumBlocks"}, {32, "NumDrivesPerSpan"}, {34, "SpanDepth"}, {35, "State"}, {36, "EncryptionType"},
    {37, "PowerSavingOptions"}, {38, "PiType"}, {39, "CurrentCachePolicy"}, {40, "CurrentPSPolicy"},
    {44, "Status"}, {48, "Characteristics"}, {60, "Reserved"}, {0, ""}};
const FieldName SpareFields[] = {{8, "PdRef"}, {12, "SpareType"}, {14, "Pad"}, {0, ""}};
const FieldName SpareMapFields[] = {{0, "ArrayHeader"}, {8, "SpareMapArray"}, {0, ""}};
const FieldName PrPropFields[] = {{0, "Header"}, {8, "Ref"}, {12, "Mode"}, {13, "Options"},
                                  {14, "Max Concurrent PD"}, {16, "StartTime"}, {24, "Execution Frequency"},
                                  {28, "Clear Frequency"}, {0, ""}};
const FieldName CcPropFields[] = {{0, "Header"}, {8, "Ref"}, {12, "Mode"}, {13, "Pad"}, {14, "MaxVD"},
                                  {16, "StartTime"}, {24, "Execution Frequency"}, {28, "Clear Frequency"}, {0, ""}};
const FieldName LdPropFields[] = {{0, "Header"}, {8, "Ref"}, {12, "Name"}, {28, "CachePolicy"},
                                  {29, "DiskCachePolicy"}, {30, "PsPolicy"}, {31, "NoBGI"}, {32, "Pad"}, {0, ""}};
const FieldName OceFields[] = {{0, "Header"}, {8, "Ref"}, {13, "PercentExpansion"}, {14, "Pad"}, {0, ""}};
const FieldName AutoCfgImmFields[] = {{0, "Header"}, {8, "Ref"}, {12, "ImmediateAutoCfgOption"}, {0, ""}};
const FieldName AutoCfgFields[] = {{0, "Header"}, {8, "Ref"}, {12, "PrimaryAutoCfgOption"},
                                   {16, "SecondaryAutoCfgOption"}, {0, ""}};
const FieldName DpmPropFields[] = {{0, "Header"}, {8, "tUnits"}, {12, "commandType"}, {16, "maxPD"},
                                   {18, "maxConcurrentPD"}, {20, "cmdCount"}, {22, "longCmds"}, {24, "raFactor"},
                                   {26, "duration"}, {0, ""}};
const FieldName ReconfigureFields[] = {{0, "NS"}, {4, "Pad0"}, {8, "sizeIn512Blocks"}, {16, "configuration"},
                                       {17, "metadataType"}, {0, ""}};
const FieldName FuncPropFields[] = {{0, "Header"}, {8, "Ref"}, {16, "status"}, {20, "name"}, {0, ""}};
const FieldName FuncPdMapFields[] = {{0, "ArrayHeader"}, {8, "PdRefArray"}, {0, ""}};
const FieldName FuncPdMapElementFields[] = {{0, "ref"}, {4, "ns"}, {8, "lun"}, {0, ""}};

// Indexed by bit number within the Flags field at byte 12 of the controller properties, so the
// position of an entry is its meaning and inserting one shifts all that follow. An entry holds at
// most one %s, which nameSetCtrlProp fills with a catalogue term.
const char* const CtrlPropFlagBits[31] = {
    "Auto Rebuild",
    "Missing energy-pack or missing hardware",
    "For expose enclosure devices",
    "For tracking of bad Drives across reboot for raid Drives",
    "For tracking of bad adv-host Drives across reboot",
    "For abort CC on detecting an inconsistency",
    "Replace Drive",
    "SMARTer on HDD ",
    "SMARTer on SSD",
    "For correct media errors during patrol read",
    "For SSD Patrol Read",
    "For spin down unconfigured %s(s)",
    "For automatic online controller resets",
    "For all online controller resets",
    "For allow controller to boot with pinned cache",
    "For spin down hot spares",
    "For drive write cache during rebuild",
    "For use global spares for Emergency",
    "For use unconfigured good %s(s) for Emergency",
    "For Use Emergency spares for SMARTer",
    "For fail a %s that's reached SMART failure threshold",
    "For fail a Adv-Host drive that's reached SMART failure threshold",
    "For %s management",
    "For SES VPD association type in multiPath configuration",
    "For Enclosure level enumeration start value",
    "For polling of SMARTer, for raid %s",
    "For polling of SMARTer, for adv-host %s",
    "For polling of %s temperature",
    "For Firmware Managed Security on %s",
    "For Host Managed Security on %s",
    "For data loss warning",
};

// Both tests are needed: many tables have a real row at offset 0, such as {0, "Header"}, and only
// the empty name tells the closing row from it. A real row at offset 0 must therefore never have
// an empty name.
bool isEnd(const FieldName& row) { return row.offset == 0 && row.name[0] == '\0'; }

// The reported problem, with what the namers read of the request.
struct Report {
    // Tells which of two places index refers to: a byte of the command mailbox when true, a data
    // buffer when false.
    bool inMailbox = false;
    unsigned index = 0;
    // Counted in bits or bytes depending on bitUnits. GetNearestOffset() turns it into a field and
    // a bit for either unit.
    uint32_t offset = 0;
    // Used only in the fallback sentence that prints the raw numbers; the namers do not look at
    // it.
    uint16_t length = 0;
    bool bitUnits = false;
    // Stays null until the handler has checked that the first data buffer holds a complete command
    // frame. Namers run only after that, so they read it without a test.
    const uint8_t* mbox = nullptr;
    const LibCmdParam* packet = nullptr;

    // Length of data buffer n (descriptor n + 1), 0 when there is none.
    uint32_t bufferLength(unsigned n) const
    {
        // The bounds check comes before the descriptor is read, so a buffer index from the
        // firmware that the request never supplied gives 0, and elementName() then finds no name.
        return n + 1 < packet->numDataBufElements ? packet->databuf[n + 1].length : 0;
    }
    // Matches only the exact mailbox byte reported. A problem reported at byte 5 does not match
    // mboxAt(4), even where the value starting at 4 is two bytes wide.
    bool mboxAt(unsigned i) const { return inMailbox && index == i; }
    bool bufferAt(unsigned n) const { return !inMailbox && index == n; }
    uint16_t mbox16(unsigned byte) const
    {
        uint16_t v;
        // Copies two bytes, in host byte order, so that the value may start at any byte without an
        // unaligned read.
        std::memcpy(&v, mbox + byte, sizeof(v));
        return v;
    }
};

std::string termPd() { return catalogueTerm("[STR_PD_OBJ]"); }
// The text must contain exactly one %s, which receives the catalogue's term for a drive.
std::string withPd(const char* text) { return formatSentence(text, termPd().c_str()); }

}  // namespace

// ---- the shared steps --------------------------------------------------------

namespace invparam {

// Finds a name only when the offset is the first byte of a field. In DevRefFieldNames, 2 gives
// "SeqNum" while 3 matches no row; then the name is cleared and the result is false.
bool GetElementDescription(const FieldName* table, uint32_t offset, std::string& name)
{
    for (const FieldName* row = table; !isEnd(*row); ++row) {
        if (row->offset == offset) {
            name = row->name;
            return true;
        }
    }
    name.clear();
    return false;
}

// Drops the found flag and lets an empty string stand for "no such field". The namers pass that
// empty string up unchanged, and the handler answers it with the plain sentence.
std::string exact(const FieldName* table, uint32_t offset)
{
    std::string name;
    GetElementDescription(table, offset, name);
    return name;
}

// Splits a reported offset into the start of a field and a bit within that field. For bit offset
// 118 and CtrlPropFieldNames, the byte is 118 / 8 = 14, the nearest row is 12, and the bit is 118
// - 96 = 22. The bit is counted from the field's start, so it can go well beyond 7.
void GetNearestOffset(const Report& r, const FieldName* table, uint32_t offset, uint32_t& field, uint32_t& bit)
{
    // Byte offsets are passed through without snapping to a row, so one that points into the
    // middle of a field later finds no name. Their bit is 0, which callers cannot tell from a
    // report of bit 0.
    if (!r.bitUnits) {
        field = offset;
        bit = 0;
        return;
    }
    // The nearest row at or below the byte the bit falls in (0 when none):
    // one pass over the table, however far the firmware's offset reaches.
    const uint32_t b = offset >> 3;
    // Starting at 0 covers tables whose first row lies higher, such as SpareFields: bit offset 20
    // falls in byte 2, below the row at 8, and gives field 0 and bit 20.
    field = 0;
    for (const FieldName* row = table; !isEnd(*row); ++row)
        if (row->offset <= b && row->offset > field)
            field = row->offset;
    // Cannot wrap below zero, since the chosen field is never above the byte the bit falls in.
    bit = offset - 8 * field;
}

// For byte reports this is the reported offset itself; for bit reports it is a row's offset, or 0
// when no row lies low enough.
uint32_t fieldOf(const Report& r, const FieldName* table)
{
    uint32_t field, bit;
    GetNearestOffset(r, table, r.offset, field, bit);
    return field;
}

// The row of the field the reported offset falls in.
std::string refFieldName(const Report& r, const FieldName* table) { return exact(table, fieldOf(r, table)); }

uint32_t bitOf(const Report& r, const FieldName* table)
{
    uint32_t field, bit;
    GetNearestOffset(r, table, r.offset, field, bit);
    return bit;
}

// Looks up the reported offset in the given table and refines only a row named "Info": bits 0 to 2
// become "Type", 3 to 5 "Status", and higher bits keep "Info". A byte report at offset 0 carries
// bit 0 and so reads "Type". With a table that has no "Info" row this is a plain field lookup,
// which several callers use it for.
std::string GetElementNameForHeader(const Report& r, const FieldName* table)
{
    uint32_t field, bit;
    GetNearestOffset(r, table, r.offset, field, bit);
    std::string name = exact(table, field);
    if (name == "Info") {
        if (bit <= 2)
            return "Type";
        if (bit <= 5)
            return "Status";
    }
    return name;
}

// Arrays of fixed-size elements after an 8-byte header.
std::string elementName(const Report& r, unsigned buffer, uint32_t elementSize, const FieldName* elements)
{
    // Offsets below 8 belong to the header, and offsets at or past the buffer's length lie in no
    // element. The size test keeps the remainder below from dividing by zero.
    if (r.offset < 8 || r.offset >= r.bufferLength(buffer) || elementSize == 0)
        return std::string();
    // The remainder is taken of the offset from the start of the buffer. The 8 header bytes drop
    // out of it when the element size divides 8: with size 4, offset 18 leaves 2, which
    // DevRefFieldNames calls "SeqNum".
    return exact(elements, r.offset % elementSize);
}

// A record with a header and a reference: up to 7 the header, 8 the
// record's own "Ref" row, 9 to 11 the reference's fields, else the record's row.
std::string recordName(const Report& r, const FieldName* record, const FieldName* header, const FieldName* ref,
                       uint32_t field)
{
    // The record table has one row for the whole header, so the lookup starts again from the
    // reported offset with the finer header table. Bit offset 36 is byte 4: field 0 in the record,
    // but "NumberOfArrayElements" in ArrayHeaderFieldNames.
    if (field <= 7)
        return GetElementNameForHeader(r, header);
    if (field == 8)
        return exact(record, 8);
    // Reached by byte reports only, because bit reports snap to a row and the record tables passed
    // in have none from 9 to 11. Byte 10 becomes 2 within the reference; 9 and 11 match no row and
    // give an empty name.
    if (field <= 11)
        return exact(ref, field - 8);
    return exact(record, field);
}

// A reference array: header up to 7, element references beyond.
std::string refArrayName(const Report& r, unsigned buffer, const FieldName* elements)
{
    // RefArrayFieldNames has rows only at 0 and 8, so for bit reports the field is one of these
    // two and merely tells header from elements. The header name is then looked up afresh in the
    // finer table.
    if (fieldOf(r, RefArrayFieldNames) <= 7)
        return GetElementNameForHeader(r, ArrayHeaderFieldNames);
    return elementName(r, buffer, 4, elements);
}

// Differs from refArrayName() in the header: the name comes straight from the table, so "Info" is
// not split into "Type" and "Status".
std::string refArrayFieldName(const Report& r, unsigned buffer, const FieldName* elements)
{
    uint32_t field = fieldOf(r, RefArrayFieldNames);
    if (field <= 7)
        return exact(ArrayHeaderFieldNames, field);
    return elementName(r, buffer, 4, elements);
}

}  // namespace invparam

using namespace invparam;

namespace {

// A namer returns the name of the faulty parameter, or an empty string when it has none for that
// place. It only reads the report, and the wording around the name is left to the handler.
typedef std::string (*Namer)(const Report&);

std::string nameCfgAdd(const Report& r)
{
    // Only data buffers 1 to 8 have names here. Buffers 6 and 8 pass this test but have no case in
    // the switch, so only their headers can be named.
    if (r.inMailbox || r.index < 1 || r.index > 8)
        return std::string();
    if (r.offset <= 7)
        return GetElementNameForHeader(r, ArrayHeaderFieldNames);
    // Each limit is the last offset accepted for that buffer's record, so anything beyond it gives
    // no name. Within the limit the match is exact: in buffer 5, offset 24 is "NumBlocks" and 25
    // is nothing.
    switch (r.index) {
    case 1: return r.offset <= 31 ? exact(CfgAddArrayFields, r.offset) : std::string();
    case 2: return r.offset <= 15 ? exact(CfgAddArrayPdFields, r.offset) : std::string();
    case 3: return r.offset <= 23 ? exact(CfgAddSpanFields, r.offset) : std::string();
    case 4: return r.offset <= 39 ? exact(CfgAddLdPropFields, r.offset) : std::string();
    case 5: return r.offset <= 63 ? exact(CfgAddLdFields, r.offset) : std::string();
    case 7: return r.offset <= 15 ? exact(SpareFields, r.offset) : std::string();
    default: return std::string();
    }
}

std::string nameCfgMakeSpare(const Report& r)
{
    // The same mailbox byte is described by what the request put there: 0 and 1 select the two
    // known operations, and any other value is itself quoted as the error.
    if (r.mboxAt(0)) {
        uint8_t v = r.mbox[0];
        if (v == 0)
            return "Make spare";
        if (v == 1)
            return withPd("Validation of the %s to be used as a spare");
        return formatSentence("Wrong value %d for mbox", v);
    }
    if (r.bufferAt(1)) {
        uint32_t field = fieldOf(r, SpareFields);
        if (field <= 3)
            return exact(DevRefFieldNames, field);
        uint32_t bit = bitOf(r, SpareFields);
        if (bit == 0)
            return "IsDedicated";
        if (bit == 1)
            return "IsEnclAffinity";
        return std::string();
    }
    if (r.bufferAt(2)) {
        if (r.offset <= 7)
            return GetElementNameForHeader(r, ArrayHeaderFieldNames);
        return elementName(r, 2, 8, SpareMapFields);
    }
    return std::string();
}

std::string nameImportForeignConfig(const Report& r) { return r.mboxAt(0) ? "SeqNum" : std::string(); }

std::string nameDeleteLd(const Report& r)
{
    // The device reference starts at mailbox byte 0, so the reported offset counts within it: byte
    // offset 0 is "PersistentId" and 2 is "SeqNum".
    if (r.mboxAt(0))
        return refFieldName(r, DevRefFieldNames);
    if (r.mboxAt(4))
        return formatSentence("Option Cache purge before deleting %s", catalogueTerm("[STR_VD_OBJ]").c_str());
    return std::string();
}

std::string nameClearPinnedCache(const Report& r) { return r.bufferAt(1) ? refArrayName(r, 1, IndexRefFieldNames) : std::string(); }

std::string nameSetCtrPersonality(const Report& r)
{
    if (r.mboxAt(0))
        return exact(CtrlRefFieldNames, 0);
    // Names the personality the request asked for, read back from the two mailbox bytes at 4.
    // Values other than 0 and 2 get the neutral "Personality ID".
    if (r.mboxAt(4)) {
        uint16_t v = r.mbox16(4);
        if (v == 0)
            return "Personality EHBA";
        if (v == 2)
            return "Personality RAID";
        return "Personality ID";
    }
    if (r.mboxAt(6))
        return "Force personality change option";
    return std::string();
}

// Key buffers hold three parts in a row: a header in bytes 0 to 7, a key string in 8 to 519 and a
// lock key in 520 to 1039. Each part's start is subtracted before its own table is used, so offset
// 10 becomes 2, "KeyString", and offset 528 becomes 8, "Key".
std::string keyBufferName(const Report& r)
{
    if (r.offset <= 7)
        return GetElementNameForHeader(r, HeaderFieldNames);
    if (r.offset <= 519)
        return exact(KeyStringFieldNames, r.offset - 8);
    if (r.offset <= 1039)
        return exact(LockKeyFieldNames, r.offset - 520);
    return std::string();
}

std::string nameApplyPdLockKey(const Report& r)
{
    if (r.bufferAt(1))
        return refArrayName(r, 1, DevRefFieldNames);
    if (r.bufferAt(2) || r.bufferAt(3))
        return keyBufferName(r);
    return std::string();
}

std::string nameApplyCtrlSecretKey(const Report& r)
{
    if (r.mboxAt(0))
        return "Reserved";
    // KeyStringFieldNames has no "Info" row, so the header function works here as a nearest-field
    // lookup. A bit report at byte 2 or later is named "KeyString".
    if (r.bufferAt(1))
        return GetElementNameForHeader(r, KeyStringFieldNames);
    return std::string();
}

std::string nameSpanListGet(const Report& r)
{
    if (r.mboxAt(0))
        return "PRL";
    if (r.mboxAt(1) || r.mboxAt(2) || r.mboxAt(3))
        return withPd("Total %s count");
    return std::string();
}

std::string nameLockKeyApply(const Report& r)
{
    // The match is exact, so a problem inside one of the long keys is named only at its first
    // byte: 528 gives "LockKey" and 529 gives nothing.
    if (r.bufferAt(1) && r.offset < 1568)
        return exact(SecurityKeyFieldNames, r.offset);
    return std::string();
}

std::string nameSecurityKeyRekey(const Report& r)
{
    // In buffer 2 the lock key starts at offset 0, so its table applies without subtraction.
    // Buffer 1 has the same layout as for nameLockKeyApply(), which handles it and gives an empty
    // name for all other places.
    if (r.bufferAt(2))
        return r.offset < 520 ? exact(LockKeyFieldNames, r.offset) : std::string();
    return nameLockKeyApply(r);
}

std::string nameSetCtrlProp(const Report& r)
{
    if (!r.bufferAt(1))
        return std::string();
    uint32_t field, bit;
    GetNearestOffset(r, CtrlPropFieldNames, r.offset, field, bit);
    // The next row after 12 is at 24, so bit reports from bytes 12 to 23 all land here with bits 0
    // to 95. Only the first 31 have a text; the rest are called "Flags". A byte report at 12
    // counts as bit 0.
    if (field == 12) {
        if (bit < 31) {
            const char* text = CtrlPropFlagBits[bit];
            // Texts without a placeholder are returned as they are. The others need a term, and
            // bits 22, 28 and 29 take the JBOD term instead of the usual drive term.
            if (std::strstr(text, "%s")) {
                const char* token = (bit == 22 || bit == 28 || bit == 29) ? "[STR_JBOD_OBJ]" : "[STR_PD_OBJ]";
                return formatSentence(text, catalogueTerm(token).c_str());
            }
            return text;
        }
        return "Flags";
    }
    // This field packs several settings into one byte: bits 0 and 1 hold one, bit 2 another, and
    // bits 4 and 5 a third. The remaining bits fall back to the field's own name.
    if (field == 92) {
        if (bit <= 1)
            return withPd("For %s degraded media detection type");
        if (bit == 2)
            return "For corrective action based on SMARTer";
        if (bit == 4 || bit == 5)
            return withPd("For %s degraded media threshold error");
        return "PdDegradedMedia";
    }
    return recordName(r, CtrlPropFieldNames, ArrayHeaderFieldNames, CtrlRefFieldNames, field);
}

std::string bitmapBufferName(const Report& r, unsigned buffer)
{
    uint32_t field = fieldOf(r, BitmapFieldNames);
    // The highest row of BitmapFieldNames is 4, so every bit report ends here; a bit in byte 20,
    // for example, is named "W". Only byte reports from 8 upward go on.
    if (field <= 7)
        return exact(BitmapFieldNames, field);
    return elementName(r, buffer, 4, BitmapFieldNames);
}

// Patrol-read and consistency-check properties: a record in buffer 1, a
// bitmap in buffer 2.
std::string scheduledPropName(const Report& r, const FieldName* record, const FieldName* header)
{
    // The field is found with the record's own table, while the header table is used only if that
    // field lies in the first 8 bytes.
    if (r.bufferAt(1))
        return recordName(r, record, header, CtrlRefFieldNames, fieldOf(r, record));
    if (r.bufferAt(2))
        return bitmapBufferName(r, 2);
    return std::string();
}

std::string nameSetPrProp(const Report& r) { return scheduledPropName(r, PrPropFields, ArrayHeaderFieldNames); }

// Shares its steps with nameSetPrProp() but passes the plain header table, so byte 2 reads
// "Reserved" here and "AvailableNumberOfElements" there.
std::string nameSetCcProp(const Report& r) { return scheduledPropName(r, CcPropFields, HeaderFieldNames); }

std::string nameSetDriveState(const Report& r)
{
    if (r.mboxAt(0))
        return refFieldName(r, DevRefFieldNames);
    if (r.mboxAt(4)) {
        // Indexed directly by the requested state. Entry 0 is null and must not reach withPd(), so
        // the range test below starts at 1; state 0 and states above 5 give an empty name.
        static const char* const states[] = {nullptr, "%s state unconfigured", "%s state configured",
                                             "%s state hot spare", "%s state host", "%s state advance host"};
        uint16_t v = r.mbox16(4);
        if (v >= 1 && v <= 5)
            return withPd(states[v]);
    }
    return std::string();
}

std::string nameLdQueryList(const Report& r)
{
    if (r.mboxAt(0)) {
        // The query type in the request picks the text. An unknown type gives an empty name, which
        // leads to the plain sentence.
        switch (r.mbox[0]) {
        case 0x40: return "Query type list";
        case 0x41: return "Query type state";
        case 0x42: return "Query type expose to host";
        case 0x43: return "Query type pinned";
        default: return std::string();
        }
    }
    if (r.mboxAt(4))
        return "Query type";
    return std::string();
}

std::string nameSetLdProp(const Report& r)
{
    if (r.mboxAt(0))
        return "Invalid targetID";
    if (!r.bufferAt(1))
        return std::string();
    uint32_t field, bit;
    GetNearestOffset(r, LdPropFields, r.offset, field, bit);
    if (field == 35) {
        if (bit == 0)
            return "UnmapEnabled";
        if (bit == 1)
            return "WsUnmapEnabled";
        if (bit == 2)
            return "AtomicWriteT10Enabled";
        return std::string();
    }
    return recordName(r, LdPropFields, HeaderFieldNames, IndexRefFieldNames, field);
}

std::string nameStartOce(const Report& r)
{
    if (r.bufferAt(1))
        return recordName(r, OceFields, ArrayHeaderFieldNames, IndexRefFieldNames, fieldOf(r, OceFields));
    // Buffer 2 holds an array of 4-byte references, so its offsets are reduced to a position
    // within one reference after the header.
    if (r.bufferAt(2))
        return refArrayFieldName(r, 2, CtrlRefFieldNames);
    return std::string();
}

// Serves two opcodes in the namer table, so its wording has to fit both.
std::string nameSuspendResumePdOps(const Report& r)
{
    if (r.mboxAt(0))
        return refFieldName(r, DevRefFieldNames);
    if (r.mboxAt(4))
        return withPd("%s operation");
    return std::string();
}

// The two auto-configuration setters differ only in their record.
std::string autoCfgName(const Report& r, const FieldName* record)
{
    if (r.mboxAt(0))
        return "Autoconfig Defaults";
    // The record table is passed where a header table is expected. It has no "Info" row, so this
    // is a nearest-field lookup over the whole record: with AutoCfgImmFields, bit offset 100 is
    // byte 12, "ImmediateAutoCfgOption".
    if (r.bufferAt(1))
        return GetElementNameForHeader(r, record);
    return std::string();
}

std::string nameAutoCfgSetImm(const Report& r) { return autoCfgName(r, AutoCfgImmFields); }

std::string nameAutoCfgSet(const Report& r) { return autoCfgName(r, AutoCfgFields); }

// Unlike the other namers, this one never returns an empty name: every place other than mailbox
// bytes 0 and 1 is called the array row number.
std::string namePDMissingReplace(const Report& r)
{
    if (r.mboxAt(0))
        return "PD reference";
    if (r.mboxAt(1))
        return "Array reference";
    return "Array row number";
}

std::string nameDpmPropSet(const Report& r) { return r.bufferAt(1) ? GetElementNameForHeader(r, DpmPropFields) : std::string(); }

std::string nameDpmStart(const Report& r)
{
    if (r.mboxAt(0))
        return "Delay";
    if (r.mboxAt(2))
        return "Max concurrent Drives";
    return std::string();
}

std::string nameExportSPDM(const Report& r)
{
    if (r.mboxAt(0))
        return "SlotGroup number";
    if (r.mboxAt(1))
        return "Slot number";
    if (r.bufferAt(1))
        return refArrayName(r, 1, DevRefFieldNames);
    // The content of this buffer has no field table, so one fixed text covers every offset in it.
    if (r.bufferAt(2))
        return "subject file data";
    return std::string();
}

std::string nameDrivePrepare(const Report& r) { return r.bufferAt(1) ? refArrayFieldName(r, 1, DevRefFieldNames) : std::string(); }

std::string nameLinkSpeedSet(const Report& r)
{
    if (r.mboxAt(0))
        return refFieldName(r, CtrlRefFieldNames);
    // Only the array header has names; a problem in the elements behind it gives an empty name.
    if (r.bufferAt(1) && r.offset <= 7)
        return GetElementNameForHeader(r, ArrayHeaderFieldNames);
    return std::string();
}

std::string nameDriveReconfigureGet(const Report& r)
{
    if (r.mboxAt(0))
        return "Persistent ID";
    if (r.mboxAt(2))
        return "Option type";
    return std::string();
}

std::string nameDriveReconfigureStart(const Report& r)
{
    if (r.mboxAt(0))
        return refFieldName(r, DevRefFieldNames);
    if (r.mboxAt(4))
        return "Reconfigure type";
    if (r.bufferAt(1) && r.offset <= 23)
        return exact(ReconfigureFields, r.offset);
    return std::string();
}

std::string nameFuncPropGet(const Report& r) { return r.mboxAt(0) ? "Function number" : std::string(); }

std::string nameFuncPropSet(const Report& r)
{
    if (r.mboxAt(0))
        return refFieldName(r, CtrlFuncRefFieldNames);
    if (!r.bufferAt(1))
        return std::string();
    uint32_t field, bit;
    GetNearestOffset(r, FuncPropFields, r.offset, field, bit);
    // Bits 0 and 1 of the status field have names of their own: bit offset 129 is byte 16, bit 1,
    // so "IsIOCapable". Higher bits drop through to recordName(), which returns "status".
    if (field == 16) {
        if (bit == 0)
            return "IsEnabled";
        if (bit == 1)
            return "IsIOCapable";
    }
    return recordName(r, FuncPropFields, ArrayHeaderFieldNames, CtrlFuncRefFieldNames, field);
}

std::string nameFuncPdMapSet(const Report& r)
{
    if (r.mboxAt(0))
        return refFieldName(r, CtrlFuncRefFieldNames);
    if (!r.bufferAt(1))
        return std::string();
    uint32_t field = fieldOf(r, FuncPdMapFields);
    if (field <= 7)
        return exact(ArrayHeaderFieldNames, field);
    return elementName(r, 1, 16, FuncPdMapElementFields);
}

std::string nameFuncLdMapSet(const Report& r)
{
    return r.mboxAt(0) ? refFieldName(r, CtrlFuncRefFieldNames) : std::string();
}

// Ties a command opcode to the function that can name its parameters. One namer may appear under
// several opcodes.
struct NamerRow {
    uint32_t opcode;
    Namer namer;
};

// Searched from the top until the first equal opcode, so the order is free but each opcode should
// appear once. A command without a row here still gets the plain "Invalid parameter".
const NamerRow InvParamNamerTable[] = {
    {0x01020200, nameSetCtrlProp},        {0x01040300, nameSetPrProp},
    {0x01060200, nameExportSPDM},         {0x01080300, nameSetCcProp},
    {0x01090100, nameLockKeyApply},       {0x01090400, nameSecurityKeyRekey},
    {0x01090500, nameApplyCtrlSecretKey}, {0x010A0200, nameSetCtrPersonality},
    {0x00010000, nameLdQueryList},        {0x02030100, nameSetDriveState},
    {0x02080200, namePDMissingReplace},   {0x020C0100, nameSuspendResumePdOps},
    {0x020C0200, nameSuspendResumePdOps}, {0x020D0400, nameApplyPdLockKey},
    {0x020F0100, nameDrivePrepare},       {0x02120100, nameDriveReconfigureGet},
    {0x02120200, nameDriveReconfigureStart}, {0x03040000, nameSetLdProp},
    {0x03070100, nameStartOce},           {0x03090000, nameDeleteLd},
    {0x030D0000, nameClearPinnedCache},   {0x04020000, nameCfgAdd},
    {0x04040000, nameCfgMakeSpare},       {0x04060000, nameSpanListGet},
    {0x04080200, nameAutoCfgSet},         {0x04080300, nameAutoCfgSetImm},
    {0x04090300, nameImportForeignConfig}, {0x06020100, nameFuncPropGet},
    {0x06020200, nameFuncPropSet},        {0x06030200, nameFuncPdMapSet},
    {0x06030400, nameFuncLdMapSet},       {0x08020000, nameLinkSpeedSet},
    {0x0B030000, nameDpmPropSet},         {0x0B050000, nameDpmStart},
};

}  // namespace

// Decodes where the firmware found the bad parameter, then lets the namer for the command's opcode
// turn that place into a field name. Each path appends exactly one sentence to the list and
// returns 0. The data, its packet and the list must be valid pointers, since none is tested.
int FirmwareFailuresParser::HandleStatInvalidParameter(Vt8ResponseData* data, SentenceList* list)
{
    const LibCmdParam* packet = data->packet;
    const VT8_CMD_RSP_T& rsp = packet->cmdRsp;
    const uint8_t* e = reinterpret_cast<const uint8_t*>(rsp.fwStatus.extStatus.dcmdStat.fwExtStatus);
    Report r;
    // The reply is a plain byte sequence: offset in bytes 0 to 3, length in 4 and 5, then one byte
    // with unit and place. Copying avoids unaligned reads.
    std::memcpy(&r.offset, e, 4);
    std::memcpy(&r.length, e + 4, 2);
    // Bit 0 of this byte is the unit and the upper seven bits are the place. For 0x43 the unit is
    // bits and the place is 33, which means data buffer 33 - 32 = 1; for 0x08 the unit is bytes
    // and the place is mailbox byte 4.
    r.bitUnits = (e[6] & 1) != 0;
    unsigned location = e[6] >> 1;
    r.inMailbox = location <= 31;
    r.index = r.inMailbox ? location : location - 32;
    r.packet = packet;
    const char* unit = r.bitUnits ? "bit(s)" : "byte(s)";
    // Set before the early return below, so the caller gets the firmware status even when no name
    // can be worked out.
    data->errorCode = rsp.fwStatus.extStatus.dcmdStat.fwStatus;

    const _VT8_DATA_BUF_T* d = packet->databuf;
    // The first data buffer must hold the whole command frame before it is read as one. The
    // element count is tested first, because d[0] may be read only if there is at least one
    // element.
    if (packet->numDataBufElements == 0 || d[0].u.address == 0 || d[0].length < sizeof(VT8_DCMD_PASSTHRU_T)) {
        // Without the frame neither the opcode nor the mailbox is known, so the sentence gives the
        // decoded numbers instead of a name.
        list->push_back(formatSentence("The requested command has invalid arguments, %s[%d] at offset %d of length %d in %s",
                                       r.inMailbox ? "mbox" : "buffer", r.index, r.offset, r.length, unit));
        return 0;
    }
    const VT8_DCMD_PASSTHRU_T* frame = reinterpret_cast<const VT8_DCMD_PASSTHRU_T*>(d[0].u.address);
    // Has to precede the loop, as several namers read request values through this pointer.
    r.mbox = frame->mbox.b;
    for (const NamerRow& row : InvParamNamerTable) {
        if (row.opcode != frame->opcode)
            continue;
        std::string name = row.namer(r);
        // The spacing depends on the namer: one space before a name from nameCfgAdd(), two before
        // all others. The test compares the function, not the opcode, so it holds for any row that
        // uses nameCfgAdd().
        if (name.empty())
            list->push_back("Invalid parameter");
        else if (row.namer == nameCfgAdd)
            list->push_back("Invalid parameter " + name);
        else
            list->push_back("Invalid parameter  " + name);
        return 0;
    }
    // Reached when no row has the command's opcode. The text equals the one for an empty name, so
    // the two cases look the same to the reader.
    list->push_back("Invalid parameter");
    return 0;
}
