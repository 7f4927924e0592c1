// Platform security: the protocol, its versions, slot groups, slots and
// algorithms the firmware reports (read anew on every call), the certificate
// slot operations that move signing requests and chains between the
// controller and files, and the driver's trace dump.
#include "datamgr/CtrlDataManager.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "base/AnswerClaim.h"
#include "facade/VantorumFacade.h"
#include "model/ReplyArray.h"
#include "output/DebugLog.h"
#include "output/os/FileIO.h"
#include "output/os/WholeFile.h"
#include "storagelib/abi/Kv8Structs.h"

namespace {


// Texts are built as the firmware tools build them: at most 299 characters.
constexpr size_t kTextLimit = 299;
// A signing request or chain is kilobytes; a reply buffer is never made
// larger than this whatever size the controller announces.
constexpr uint32_t kLargestTransfer = 16u << 20;
// Data starts at offset 8, so a record can carry its own size minus 12 data bytes. record and
// writeRecordData both count with this figure and have to agree on it.
constexpr size_t kRecordFrame = 12;   // 8-byte header, data, 4 spare bytes

// A piece that does not fit is cut, possibly in the middle of a name: with 290 characters present,
// only 9 more are taken. The early return keeps the unsigned subtraction from wrapping round.
void appendBounded(std::string& text, const std::string& piece)
{
    if (text.size() >= kTextLimit)
        return;
    text.append(piece, 0, kTextLimit - text.size());
}

// Appends the name of every set bit of mask from bit 0 to bits - 1.
void appendNames(uint32_t mask, const char* const* names, unsigned bits, std::string& out)
{
    // bits must not exceed the number of entries in names, since the bit number is the index. With
    // the hash table, mask 0x05 gives "TPM_ALG_SHA_256, TPM_ALG_SHA_512".
    for (unsigned bit = 0; bit < bits; ++bit) {
        if (!(mask & (1u << bit)))
            continue;
        // The test is on the text and not on the bit number, so low clear bits leave no leading
        // comma; text the caller already had in out is separated as well.
        if (!out.empty())
            appendBounded(out, ", ");
        appendBounded(out, names[bit]);
    }
}

// Indexed by bit number, so the order is fixed and a gap would need a placeholder. The counts
// passed by the getPSec...AlgoNames methods have to follow the table sizes.
const char* const kBaseAlgoNames[] = {
    "TPM_ALG_RSASSA_2048",         "TPM_ALG_RSAPSS_2048", "TPM_ALG_RSASSA_3072",         "TPM_ALG_RSAPSS_3072",
    "TPM_ALG_ECDSA_ECC_NIST_P256", "TPM_ALG_RSASSA_4096", "TPM_ALG_RSAPSS_4096",         "TPM_ALG_ECDSA_ECC_NIST_P384",
    "TPM_ALG_ECDSA_ECC_NIST_P521", "Unknown"};
const char* const kHashAlgoNames[] = {"TPM_ALG_SHA_256",  "TPM_ALG_SHA_384",  "TPM_ALG_SHA_512", "TPM_ALG_SHA3_256",
                                      "TPM_ALG_SHA3_384", "TPM_ALG_SHA3_512", "Unknown",         "Unknown"};
// Bit 0 of the measurement hash mask is the raw bit stream.
const char* const kMeasAlgoNames[] = {"Raw Bit Stream",   "TPM_ALG_SHA_256",  "TPM_ALG_SHA_384",
                                      "TPM_ALG_SHA_512",  "TPM_ALG_SHA3_256", "TPM_ALG_SHA3_384",
                                      "TPM_ALG_SHA3_512", "Unknown"};

// Bytes of the array elements the readers take fields from.
constexpr size_t kSlotFields = 6, kVersionFields = 2, kCertFields = 12, kMeasFields = 8;

// One reply of the platform-security information, its arrays owned here.
struct PsecInfo {
    KV8_PSEC_SUMMARY summary{};
    // Entries seen through a view and the pointer certOf returns lie in these answers, so the
    // PsecInfo has to outlive their use.
    fw::HeldAnswer slots, versions, certs, meas;

    uint32_t read(uint32_t ctrlId)
    {
        // Zeroed first, so the copy below has defined bytes even when the read fails. The copy
        // happens before the status is looked at; callers must check the status before they trust
        // a count. sizeof summary must not exceed the raw size.
        uint8_t raw[KV8_PSEC_SUMMARY_SIZE] = {};
        const uint32_t status =
            VantorumFacade::getInstance()->getSPDMPsecInfo(ctrlId, raw, &slots, &versions, &certs, &meas);
        std::memcpy(&summary, raw, sizeof summary);
        return status;
    }

    // The first certificate-algorithm entry of a slot group, or null.
    const uint8_t* certOf(uint8_t slotGroup) const
    {
        // An entry is read up to byte 12: the slot group in byte 0, the base algorithm mask at
        // offset 4 and the hash mask at offset 8. When a group appears twice the first entry
        // counts.
        fw::ReplyArrayView list(certs, kCertFields);
        for (size_t i = 0; i < list.count(); ++i)
            if (list.at(i)[0] == slotGroup)
                return list.at(i);
        return nullptr;
    }
};

// cert must point to at least kCertFields bytes. The two texts start empty for each row, because
// the name builders append to what they are given.
void addAlgorithms(json::Object& row, const uint8_t* cert)
{
    std::string base, hash;
    CtrlDataManager::getPSecBaseAlgoNames(fw::u32(cert, 4), base);
    CtrlDataManager::getPSecHashAlgoNames(fw::u32(cert, 8), hash);
    row["Base Algorithm"] = json::String(base);
    row["Hash Algorithm"] = json::String(hash);
}

// The slot group and slot against the controller's own counts.
int checkSlot(const PsecInfo& info, uint8_t slotGroup, uint8_t slot, std::string& message)
{
    // Both counts are exclusive limits and the numbers start at 0: with one group and eight slots,
    // group 0 and slots 0 to 7 pass. A count of 0 refuses every number.
    if (slotGroup >= info.summary.slotGroupCount) {
        message = "Invalid Slotgroup";
        return -1;
    }
    if (slot >= info.summary.slotCount) {
        message = "Invalid Slot";
        return -1;
    }
    return 0;
}

// The common start of the slot operations: the summary read anew, the slot
// group and slot checked against it. 0, the read's status, or -1 with
// message set.
int startSlotOperation(uint32_t ctrlId, PsecInfo& info, uint8_t slotGroup, uint8_t slot, std::string& message)
{
    // The check can only follow a good read, as the counts come from it. On a read status the
    // message stays untouched, so the caller has to find a text for that number itself.
    const uint32_t status = info.read(ctrlId);
    if (status != 0)
        return static_cast<int>(status);
    return checkSlot(info, slotGroup, slot, message);
}

// The same two bytes address the slot in each slot operation here; the rest of the mailbox is
// zero.
KV8_DCMD_MBOX slotMailbox(uint8_t slotGroup, uint8_t slot)
{
    KV8_DCMD_MBOX mbox{};
    mbox.b[0] = slotGroup;
    mbox.b[1] = slot;
    return mbox;
}

// The largest reply the controller announces, within what is allocated.
uint32_t replyCapacity(const PsecInfo& info)
{
    // An announced 65536 is used as it is; 32 MiB is cut to kLargestTransfer, 16777216 bytes.
    return info.summary.maxDataSize < kLargestTransfer ? info.summary.maxDataSize : kLargestTransfer;
}

// A zeroed record of length + 12 bytes declaring length data bytes.
std::vector<uint8_t> record(uint32_t length)
{
    // For length 100 the vector has 112 bytes: the length at offset 4, data at offsets 8 to 107
    // and four zero bytes after it. The cast to size_t comes before the addition, so a large
    // length does not wrap in 32 bits where size_t is wider.
    std::vector<uint8_t> r(static_cast<size_t>(length) + kRecordFrame, 0);
    fw::put32(r.data(), 4, length);
    return r;
}

// The data the firmware returned in a reply record of the given capacity,
// written to a new file exactly as it arrived, after the read's status: a
// record whose declared length the facade could not hold to what arrived,
// or that declares more than it can hold, is a failed read that writes
// nothing.
int writeRecordData(uint32_t status, const std::vector<uint8_t>& reply, uint32_t capacity, const std::string& file,
                    std::string& message)
{
    // record put the capacity at this offset before the request; after a good answer it is the
    // length that the firmware declares.
    const uint32_t length = fw::u32(reply.data(), 4);
    // With a capacity of 4096 the record is 4108 bytes, so a declared length above 4096 cannot be
    // held and is refused. The sum is made in 64 bits to keep it from wrapping.
    if (status == VT8_STATUS_DATA_BUF_LENGTH ||
        (status == 0 && !answerClaimHeld(length, kRecordFrame, static_cast<uint64_t>(capacity) + kRecordFrame))) {
        message = "The firmware's answer did not carry the data asked for.";
        return -1;
    }
    // Any other failure goes back as its number with message untouched, and no file is opened.
    if (status != 0)
        return static_cast<int>(status);
    // The file takes its name only once it holds every byte: a file of an
    // earlier run stays as it was when this one cannot be written.
    WholeFile out(FileIO::kWorkingFolder, file, WholeFile::Name::User);
    if (file.empty()) {
        message = "Cannot open file to write CSR data.";
        return -1;
    }
    if (!out.open()) {
        message = "Cannot open file to write CSR data. " + out.failureText(file) + ".";
        return -1;
    }
    // Only the data goes to the file, from offset 8 on; the header and the spare bytes stay out.
    // commit runs only after a complete write.
    if (!out.write(reply.data() + 8, length) || !out.commit()) {
        message = out.failureText(file) + ".";
        return -1;
    }
    return 0;
}

}  // namespace

void CtrlDataManager::getPSecBaseAlgoNames(uint32_t mask, std::string& names)
{
    // Ten is the size of kBaseAlgoNames; higher mask bits are ignored. names is appended to, not
    // replaced.
    appendNames(mask, kBaseAlgoNames, 10, names);
}

void CtrlDataManager::getPSecHashAlgoNames(uint32_t mask, std::string& names)
{
    appendNames(mask, kHashAlgoNames, 8, names);
}

void CtrlDataManager::getPSecMeasAlgoNames(uint8_t mask, std::string& names)
{
    appendNames(mask, kMeasAlgoNames, 8, names);
}

// A failed read returns its status with target unchanged. Otherwise 0 is returned, with the
// protocol always filled in and the rest depending on withDetails and on whether a protocol is
// reported.
uint32_t CtrlDataManager::getPlatformSecurityInfo(json::Object& target, bool withDetails)
{
    debugLog(3, "CtrlDataManager::getPlatformSecurityInfo Entering");
    PsecInfo info;
    const uint32_t status = info.read(m_ctrlId);
    if (status != 0)
        return status;
    const KV8_PSEC_SUMMARY& s = info.summary;

    std::string protocol = s.protocol == 1 ? "Cerberus" : s.protocol == 2 ? "SPDM" : "None";
    fw::ReplyArrayView versions(info.versions, kVersionFields);
    for (size_t i = 0; i < versions.count(); ++i) {
        const uint8_t* v = versions.at(i);
        char text[16];
        // The first version is joined with "-" and later ones with ",", as in "SPDM-1.0.0,1.1.0".
        // The low half of byte 0 comes first, then its high half, then the low half of byte 1:
        // bytes 0x21 and 0x00 print "1.2.0". One piece needs at most seven bytes with its
        // terminating zero.
        std::snprintf(text, sizeof text, "%s%X.%X.%X", i == 0 ? "-" : ",", v[0] & 0x0F, v[0] >> 4, v[1] & 0x0F);
        appendBounded(protocol, text);
    }
    // Only the low two bits count: 1 is "Fully configured", 2 and 3 are "Not Fully configured",
    // and 0 leaves the entry out below.
    const uint8_t provisioning = s.provisioningMode & 0x03;
    const char* provisioningText = provisioning == 1 ? "Fully configured" : "Not Fully configured";

    target["Security Protocol"] = json::String(protocol);
    if (provisioning != 0)
        target["Certificate provisioning mode"] = json::String(provisioningText);
    // The short form ends here, as does the long one when the protocol is 0: then the record
    // counts and tables are absent instead of empty.
    if (!withDetails || s.protocol == 0)
        return 0;

    target["SlotGroup Count"] = json::Number(s.slotGroupCount);
    target["Slot Count"] = json::Number(s.slotCount);
    target["Authentication Sessions Required"] = json::String(s.authSessionsRequired ? "Yes" : "No");
    fw::ReplyArrayView meas(info.meas, kMeasFields);
    target["Number of Measurement Algorithm Records"] = json::Number(static_cast<long>(meas.count()));
    json::Array measRows;
    for (size_t i = 0; i < meas.count(); ++i) {
        json::Object row;
        row["ID"] = json::Number(static_cast<long>(i));
        // Byte 0 names the body that defines the measurement format.
        row["Specification"] = json::String(meas.at(i)[0] == 1 ? "DMTF" : "-");
        std::string names;
        // The mask is a 32-bit field at offset 4 of which the low byte is kept, matching the eight
        // names of the table.
        getPSecMeasAlgoNames(static_cast<uint8_t>(fw::u32(meas.at(i), 4)), names);
        row["Algorithm"] = json::String(names);
        measRows.pushBack(row);
    }
    target["Measurement Algorithms"] = measRows;
    fw::ReplyArrayView certs(info.certs, kCertFields);
    target["Algorithm Records"] = json::Number(static_cast<long>(certs.count()));
    json::Array certRows;
    for (size_t i = 0; i < certs.count(); ++i) {
        json::Object row;
        row["SlotGroup No"] = json::Number(certs.at(i)[0]);
        addAlgorithms(row, certs.at(i));
        certRows.pushBack(row);
    }
    target["Certificate Algorithms"] = certRows;
    fw::ReplyArrayView slots(info.slots, kSlotFields);
    json::Array slotRows;
    for (size_t i = 0; i < slots.count(); ++i) {
        const uint8_t* e = slots.at(i);
        const bool inUse = e[0] & KV8_PSEC_SLOT_IN_USE;
        json::Object row;
        row["SlotGroup No"] = json::Number(e[4]);
        row["Slot No"] = json::Number(e[5]);
        row["Empty"] = json::String(inUse ? "No" : "Yes");
        row["WriteOnce"] = json::String((e[0] & KV8_PSEC_SLOT_WRITE_ONCE) ? "Yes" : "No");
        // An empty slot shows "-" in both algorithm columns. A slot in use takes the algorithms of
        // its slot group, since certificate entries are kept per group; if the group has no entry,
        // the two keys are not set.
        if (!inUse) {
            row["Base Algorithm"] = json::String("-");
            row["Hash Algorithm"] = json::String("-");
        } else if (const uint8_t* cert = info.certOf(e[4])) {
            addAlgorithms(row, cert);
        }
        slotRows.pushBack(row);
    }
    target["Slot Status Details"] = slotRows;
    return 0;
}

int CtrlDataManager::getPSecSlotStaus(json::Array& rows, uint8_t slotGroup, uint8_t slot, std::string& description)
{
    PsecInfo info;
    if (int rc = startSlotOperation(m_ctrlId, info, slotGroup, slot, description))
        return rc;
    fw::ReplyArrayView slots(info.slots, kSlotFields);
    for (size_t i = 0; i < slots.count(); ++i) {
        const uint8_t* e = slots.at(i);
        // Bytes 4 and 5 of an entry hold its slot group and slot; both must match, as the same
        // slot number can occur in several groups.
        if (e[4] != slotGroup || e[5] != slot)
            continue;
        const bool inUse = e[0] & KV8_PSEC_SLOT_IN_USE;
        json::Object row;
        row["SlotGroup"] = json::Number(slotGroup);
        row["Slot"] = json::Number(slot);
        row["Is Empty"] = json::String(inUse ? "No" : "Yes");
        row["Write Once"] = json::String((e[0] & KV8_PSEC_SLOT_WRITE_ONCE) ? "Yes" : "No");
        // Unlike the table in getPlatformSecurityInfo, an empty slot gets no algorithm keys here
        // at all.
        if (inUse)
            if (const uint8_t* cert = info.certOf(slotGroup))
                addAlgorithms(row, cert);
        rows.pushBack(row);
        // At most one row is added. If no entry matches, rows stays as it was and the result is
        // still 0, so the caller has to check for an empty array.
        break;
    }
    return 0;
}

int CtrlDataManager::exportPlatfrmSecCSR(uint8_t slotGroup, uint8_t slot, const std::string& subject,
                                         const std::string& file, std::string& message)
{
    debugLog(3, "CtrlDataManager::exportPlatfrmSecCSR Entering");
    PsecInfo info;
    if (int rc = startSlotOperation(m_ctrlId, info, slotGroup, slot, message))
        return rc;
    // The subject and its terminating zero; the length leaves the zero out.
    std::vector<uint8_t> request = record(static_cast<uint32_t>(subject.size()));
    if (!subject.empty())
        std::memcpy(request.data() + 8, subject.data(), subject.size());
    // The capacity comes from the summary just read, so startSlotOperation has to run before the
    // reply buffer is made.
    const uint32_t capacity = replyCapacity(info);
    std::vector<uint8_t> reply = record(capacity);
    // The facade gets the address of this pointer, but the answer is afterwards taken from reply
    // itself, so it has to be filled in place.
    uint8_t* replyData = reply.data();
    const KV8_DCMD_MBOX mbox = slotMailbox(slotGroup, slot);
    const uint32_t status = VantorumFacade::getInstance()->exportPsecCSR(m_ctrlId, request.data(), &replyData, mbox);
    return writeRecordData(status, reply, capacity, file, message);
}

int CtrlDataManager::importPlatfrmSecCSR(uint8_t slotGroup, uint8_t slot, const std::string& file,
                                         std::string& message)
{
    debugLog(3, "CtrlDataManager::importPlatfrmSecCSR Entering");
    PsecInfo info;
    if (int rc = startSlotOperation(m_ctrlId, info, slotGroup, slot, message))
        return rc;
    FileIO* io = FileIO::getInstance();
    // Starts as CannotOpen because an empty name skips openNamed; the refusal text below then
    // still has a reason to work with.
    NamedFileStatus opened = NamedFileStatus::CannotOpen;
    unsigned long size = 0;
    // The controller's own limit is passed along, so a file that is too large is refused before a
    // buffer is made for it.
    FileHandle* f = file.empty() ? nullptr : FileIO::openNamed(file.c_str(), info.summary.maxDataSize, &opened, &size);
    if (!f) {
        if (opened == NamedFileStatus::TooLarge) {
            char text[64];
            std::snprintf(text, sizeof text, "File size is more than %u bytes", info.summary.maxDataSize);
            message = text;
        } else {
            // The refusal text may come back empty; the general message then makes sure that -1 is
            // accompanied by a text.
            message = FileIO::namedFileRefusal(opened, file, info.summary.maxDataSize);
            if (message.empty())
                message = "Failed to open the file";
        }
        return -1;
    }
    std::vector<uint8_t> chain = record(static_cast<uint32_t>(size));
    // The whole file is asked for as one item, so a partial read does not return 1 and counts as
    // failed. An empty file passes without a read and gives a record of length 0.
    const bool read = size == 0 || io->read(chain.data() + 8, static_cast<int>(size), 1, f) == 1;
    // Closed before the result is looked at, so both ways out release the handle.
    io->close(f);
    if (!read) {
        message = "Failed to open the file";
        return -1;
    }
    const KV8_DCMD_MBOX mbox = slotMailbox(slotGroup, slot);
    // A refusal by the firmware comes back as its status with message untouched; -1 with a message
    // stands for a problem found on this side.
    return static_cast<int>(VantorumFacade::getInstance()->importPsecCSR(m_ctrlId, chain.data(), mbox));
}

int CtrlDataManager::invalidatePlatfrmSecSlot(uint8_t slotGroup, uint8_t slot, std::string& message)
{
    debugLog(3, "CtrlDataManager::invalidatePlatfrmSecSlot Entering");
    PsecInfo info;
    if (int rc = startSlotOperation(m_ctrlId, info, slotGroup, slot, message))
        return rc;
    KV8_DCMD_MBOX mbox = slotMailbox(slotGroup, slot);
    // This request carries a third mailbox byte besides the slot address; slotMailbox leaves it 0
    // for the other operations.
    mbox.b[2] = 1;
    return static_cast<int>(VantorumFacade::getInstance()->invalidatePsecSlot(m_ctrlId, mbox));
}

int CtrlDataManager::getPlatformSecSlotCSR(uint8_t slotGroup, uint8_t slot, const std::string& file,
                                           std::string& message)
{
    debugLog(3, "CtrlDataManager::getPlatformSecSlotCSR Entering");
    PsecInfo info;
    if (int rc = startSlotOperation(m_ctrlId, info, slotGroup, slot, message))
        return rc;
    // Follows exportPlatfrmSecCSR without a request record: nothing but the mailbox goes to the
    // controller, and the reply takes the same path into a new file.
    const uint32_t capacity = replyCapacity(info);
    std::vector<uint8_t> reply = record(capacity);
    uint8_t* replyData = reply.data();
    const KV8_DCMD_MBOX mbox = slotMailbox(slotGroup, slot);
    const uint32_t status = VantorumFacade::getInstance()->readSlotPsecCSR(m_ctrlId, &replyData, mbox);
    return writeRecordData(status, reply, capacity, file, message);
}

// ---------------------------------------------------------------------------
// Driver trace (RTT) dump
// ---------------------------------------------------------------------------

namespace {

constexpr uint8_t kRttReadParams = 1, kRttSetParams = 2, kRttReadBuffer = 3, kRttReadHeader = 4;
constexpr uint32_t kRttHeaderBytes = 136, kRttParamBytes = 64, kRttChunk = 32768;
// A buffer record is 12 bytes of header and up to 32768 bytes of trace, 32780 in all.
constexpr uint32_t kRttBufferBytes = 12 + kRttChunk;
constexpr uint8_t kRttTraceStopped = 0xFE, kRttTraceRunning = 1;
constexpr uint32_t kRttLastEvent = 2;

// A device text for a file name: at most width bytes, every character but
// letters, digits, '.', '-' and '_' replaced, so that it names no path.
std::string fileNamePart(const uint8_t* field, size_t width)
{
    std::string out;
    for (size_t i = 0; i < width && field[i] != 0; ++i) {
        const unsigned char c = field[i];
        // A dot is kept only after another character, so the part cannot begin with one: "../fw"
        // becomes "_._fw". The value goes through unsigned char because isalnum is undefined for
        // negative values other than EOF.
        out += (std::isalnum(c) || c == '-' || c == '_' || (c == '.' && !out.empty())) ? static_cast<char>(c) : '_';
    }
    return out;
}

}  // namespace

// Null for a status without a text, including 0; the caller has to replace it, as driverFailure
// does with an empty string.
const char* CtrlDataManager::getRTTStatusMessage(uint32_t status)
{
    switch (status) {
    case 1: return "RTT Status - Invalid command.";
    case 2: return "RTT Status - Invalid Params REC Length.";
    case 3: return "RTT Status - Invalid Read REC Length.";
    case 4: return "RTT Status - Invalid IOCTL Signature.";
    case 5: return "RTT Status - Invalid Read HDR REC Length.";
    default: return nullptr;
    }
}

int CtrlDataManager::getRTTDump(const char* prefix)
{
    debugLog(3, "CtrlDataManager::getRTTDump Entering");
    const int ctrl = static_cast<int>(m_ctrlId);
    VantorumFacade* facade = VantorumFacade::getInstance();
    // Two layers can fail: a status from the facade call is reported under "CLI", one that the
    // driver wrote into the record at offset 4 goes through here as "DRIVER". After each request
    // the facade status is checked first, because the record means nothing without it.
    auto driverFailure = [&](uint32_t status) {
        const char* text = getRTTStatusMessage(status);
        return formRttDumpStatusObject(ctrl, static_cast<int>(status), text ? text : "", "DRIVER");
    };
    // Taken once, so that the file name and the time fields written into the header agree even if
    // the dump runs for a while.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);

    std::vector<uint8_t> header(kRttHeaderBytes, 0);
    uint8_t* p = header.data();
    uint32_t status = facade->issueRTTDumpRequest(m_ctrlId, kRttReadHeader, &p, kRttHeaderBytes);
    if (status != 0)
        return formRttDumpStatusObject(ctrl, static_cast<int>(status), "Failed to read RTT Dump Header.", "CLI");
    if (fw::u32(p, 4) != 0)
        return driverFailure(fw::u32(p, 4));
    // The field is 16 bytes and need not end in a zero; strnlen keeps the string from running into
    // the bytes behind it.
    const std::string version(reinterpret_cast<const char*>(p + 72),
                              strnlen(reinterpret_cast<const char*>(p + 72), 16));
    if (version < "2.2")
        return formRttDumpStatusObject(ctrl, -1, "RTT Version is less than 2.2", "CLI");
    char name[256];
    // Both device texts pass through fileNamePart, so a separator in them cannot lead to another
    // folder; prefix goes in as the caller gave it. Text beyond 255 characters is cut off.
    std::snprintf(name, sizeof name, "%s%s_%s_c%d_%04d_%02d_%02d_%02d_%02d_%02d.rtt", prefix ? prefix : "",
                  fileNamePart(p + 8, 32).c_str(), fileNamePart(p + 40, 32).c_str(), ctrl, local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    // The header that goes into the file is stamped with the local time: 16-bit fields for year,
    // month, day, hour, minute and second. Offset 92, between month and day, keeps what the driver
    // returned.
    fw::put16(p, 88, static_cast<uint16_t>(local.tm_year + 1900));
    fw::put16(p, 90, static_cast<uint16_t>(local.tm_mon + 1));
    fw::put16(p, 94, static_cast<uint16_t>(local.tm_mday));
    fw::put16(p, 96, static_cast<uint16_t>(local.tm_hour));
    fw::put16(p, 98, static_cast<uint16_t>(local.tm_min));
    fw::put16(p, 100, static_cast<uint16_t>(local.tm_sec));

    // Read first because setTrace sends the whole block back with one byte changed; the other
    // parameters therefore return to the driver as it reported them.
    std::vector<uint8_t> params(kRttParamBytes, 0);
    uint8_t* q = params.data();
    status = facade->issueRTTDumpRequest(m_ctrlId, kRttReadParams, &q, kRttParamBytes);
    if (status != 0)
        return formRttDumpStatusObject(ctrl, static_cast<int>(status), "Failed to read RTT Dump parameters.", "CLI");
    if (fw::u32(q, 4) != 0)
        return driverFailure(fw::u32(q, 4));
    // Returns 0 when both the facade and the driver accept the change, otherwise the result of the
    // failure row that was built. It works on the shared block, so the second call sends what the
    // first one left there.
    auto setTrace = [&](uint8_t enable) {
        q[24] = enable;
        const uint32_t st = facade->issueRTTDumpRequest(m_ctrlId, kRttSetParams, &q, kRttParamBytes);
        if (st != 0)
            return formRttDumpStatusObject(ctrl, static_cast<int>(st), "Failed to set RTT Dump parameters.", "CLI");
        return fw::u32(q, 4) != 0 ? driverFailure(fw::u32(q, 4)) : 0;
    };
    // Stopped before any buffer is read, so that the trace does not change while it is copied
    // piece by piece.
    if (int rc = setTrace(kRttTraceStopped))
        return rc;

    // The name is the program's own: nothing planted under it is written
    // through. The file takes its name only when the whole trace arrived.
    WholeFile f(FileIO::kWorkingFolder, name, WholeFile::Name::Own);
    if (!f.open())
        return formRttDumpStatusObject(ctrl, -1, "Cannot open file to write RTT Dump data. " + f.failureText(name) + ".",
                                       "CLI");
    fw::put32(p, 108, 0);
    // The first 8 bytes, which include the driver's status at offset 4, are left out of the file;
    // 128 bytes of header remain.
    bool written = f.write(p + 8, kRttHeaderBytes - 8);
    // Taken from the parameter block after the stop request, so a value that the driver updated in
    // its answer is the one used.
    uint32_t remaining = fw::u32(q, 12);
    std::vector<uint8_t> chunk(kRttBufferBytes, 0);
    // Set for the first request only: the buffer is cleared after each round, so later requests go
    // out with 0 at this offset.
    fw::put32(chunk.data(), 0, 1);
    while (written && remaining > 0) {
        // Goes out as the number of bytes wanted and comes back as the number returned, so it has
        // to be set again in each round.
        fw::put32(chunk.data(), 8, kRttChunk);
        uint8_t* c = chunk.data();
        status = facade->issueRTTDumpRequest(m_ctrlId, kRttReadBuffer, &c, kRttBufferBytes);
        // The bytes the record says it returned, within the record, and
        // some unless it is the last: anything else is a failed read.
        const uint32_t got = fw::u32(c, 8);
        const bool last = fw::u32(c, 0) == kRttLastEvent;
        // An empty last piece is a normal end. Otherwise the count must fit behind the 12-byte
        // header, at most 32768; a wrong count becomes a status, so it takes the same failure path
        // as a refused request.
        if (status == 0 && !(last && got == 0) && !answerClaimHeld(got, 12, kRttBufferBytes))
            status = VT8_STATUS_DATA_BUF_LENGTH;
        if (status != 0)
            return formRttDumpStatusObject(ctrl, static_cast<int>(status), "Failed to read the RTT Dump buffer data.",
                                           "CLI");
        written = f.write(c + 12, got);
        // With 70000 bytes to fetch the pieces are 32768, 32768 and 4464, and the third ends the
        // loop. Leaving when got reaches remaining also keeps the unsigned subtraction below from
        // wrapping.
        if (last || got >= remaining)
            break;
        remaining -= got;
        std::fill(chunk.begin(), chunk.end(), 0);
    }
    // A failed write ends the loop and not the function, so tracing is switched on again before
    // that failure is reported. If the driver refuses, the function returns before commit and the
    // file does not take its name.
    if (int rc = setTrace(kRttTraceRunning))
        return rc;
    // commit is tried only when every write succeeded; in both failure cases the text comes from
    // the file object.
    if (!written || !f.commit())
        return formRttDumpStatusObject(ctrl, -1, f.failureText(name) + ".", "CLI");
    return 0;
}
