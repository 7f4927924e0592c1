// Drive and enclosure firmware download: SCSI WRITE BUFFER in the microcode
// modes 05h, 07h, 0Eh and 0Fh, to one device through the SCSI pass-through
// or to many drives at once through the controller's mirrored SCSI request,
// and the prepare and complete requests around a download.
#include "datamgr/DriveDataManager.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "facade/VantorumFacade.h"
#include "output/DebugLog.h"
#include "output/ResultCatalogue.h"
#include "output/os/FileIO.h"
#include "storagelib/abi/Mpi3.h"
#include "storagelib/abi/Mpi3Internal.h"

namespace {

// SCSI operation code of WRITE BUFFER, the command that carries the microcode in the downloads
// below; the mode byte after it selects the kind of transfer.
constexpr uint8_t kWriteBuffer = 0x3B;
constexpr uint32_t kMsgMemoryAllocationFailed = 0x903;
constexpr uint32_t kMsgReadingFileFailed = 0x906;
constexpr uint32_t kMsgEmptyFile = 0x907;
// Bytes of the request body that follow the 8-byte header. The Mpi3SCSIIORequest copied there must
// fit within it.
constexpr uint32_t kMirrorRequestBody = 128;
// Distance between status entries, used for offsets into the arrays. Whole KV8_PD_IO_STATUS
// structures are copied at these offsets, so the structure must not be larger than this.
constexpr uint32_t kIoStatusEntry = KV8_PD_IO_STATUS_SIZE;
// The firmware's status of a mirrored request some drives failed.
constexpr int kFirmwareSomeDrivesFailed = 2;

// The 10-byte WRITE BUFFER CDB: mode, buffer id, 24-bit offset and length.
void writeBufferCdb(uint8_t* cdb, uint8_t mode, uint8_t bufferId, uint32_t offset, uint32_t length)
{
    // Offset and length go in high byte first: 0x012345 becomes 01 23 45. Bits above the 24th are
    // dropped without an error, so the image size and the chunk size must stay within
    // kMaxMicrocodeBytes. The function sets ten bytes in full, so a caller may pass an
    // uninitialised array of that size.
    cdb[0] = kWriteBuffer;
    cdb[1] = mode;
    cdb[2] = bufferId;
    cdb[3] = static_cast<uint8_t>(offset >> 16);
    cdb[4] = static_cast<uint8_t>(offset >> 8);
    cdb[5] = static_cast<uint8_t>(offset);
    cdb[6] = static_cast<uint8_t>(length >> 16);
    cdb[7] = static_cast<uint8_t>(length >> 8);
    cdb[8] = static_cast<uint8_t>(length);
    cdb[9] = 0;
}

// An image file opened for a download (DriveDataManager::openImage).
class ImageFile {
public:
    // Opens the image during construction and does not throw on a refusal: the caller must test
    // ok() before reading, and errorText then holds the reason. The destructor closes the file, so
    // the early returns of the downloads need no cleanup.
    ImageFile(const std::string& path, std::string& errorText)
        : io_(FileIO::getInstance()), size_(0), file_(DriveDataManager::openImage(path, &size_, errorText))
    {
    }
    ~ImageFile()
    {
        if (file_)
            io_->close(file_);
    }
    // The object owns its file handle; a copy would close the same handle a second time.
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    bool ok() const { return file_ != nullptr; }
    uint32_t size() const { return size_; }

    // Exactly n bytes into out; a file that ends early (it shrank while it
    // was sent) is a read failure, never a zero-length chunk.
    bool read(uint8_t* out, uint32_t n, std::string& errorText)
    {
        // Asks for one item of n bytes instead of n items of one byte, so a short read counts as 0
        // items and fails. A request for 0 bytes is refused as well. The cast to int holds because
        // n is at most the 24-bit image size.
        if (n != 0 && io_->read(out, static_cast<int>(n), 1, file_) == 1)
            return true;
        errorText = catalogueMessage(kMsgReadingFileFailed);
        return false;
    }

private:
    FileIO* io_;
    uint32_t size_ = 0;  // set by the open, so declared before file_
    FileHandle* file_ = nullptr;
};

// The mirrored request: its header (128 bytes follow, filled), then an MPI 3
// SCSI IO request of function 0x20 that names no device.
std::vector<uint8_t> mirrorRequest(uint8_t mode, uint32_t offset, uint32_t length, bool withData)
{
    // Layout: 8 header bytes, then the 128-byte body, 136 in total. The header holds its type and
    // status in byte 0 and the body length at byte 4.
    std::vector<uint8_t> req(8 + kMirrorRequestBody, 0);
    req[0] = vt8HeaderInfo(VT8_HEADER_TYPE_SINGLE, VT8_BUF_STATUS_FILLED);
    const uint32_t body = kMirrorRequestBody;
    std::memcpy(req.data() + 4, &body, 4);
    // The request is built in a local structure and copied in with memcpy, since a byte vector
    // gives no typed object to write through.
    Mpi3SCSIIORequest r;
    std::memset(&r, 0, sizeof r);
    r.header.function = 0x20;
    r.Flags = withData ? MPI3_SCSIIO_FLAGS_WRITE : 0;
    // The length here and the one in the CDB are the exact byte count, even when the caller's data
    // buffer is longer because of padding.
    r.DataLength = length;
    writeBufferCdb(r.CDB, mode, 0, offset, length);
    std::memcpy(req.data() + 8, &r, sizeof r);
    return req;
}

// Mailbox for a request to many drives. Word 0 is all ones instead of one drive's reference,
// because the drives are named by the reference array sent along; a nonzero flag becomes exactly 1
// in byte 4.
KV8_DCMD_MBOX mirrorMailbox(uint8_t flag)
{
    KV8_DCMD_MBOX mbox;
    std::memset(&mbox, 0, sizeof mbox);
    mbox.w[0] = 0xFFFFFFFF;
    mbox.b[4] = flag ? 1 : 0;
    return mbox;
}

// Header fields are low byte first: bytes 34 12 read as 0x1234. There is no bounds check, so the
// caller must know that at + 1 lies inside the array.
uint16_t u16(const std::vector<uint8_t>& a, size_t at) { return static_cast<uint16_t>(a[at] | (a[at + 1] << 8)); }
void putU16(std::vector<uint8_t>& a, size_t at, uint16_t v)
{
    a[at] = static_cast<uint8_t>(v);
    a[at + 1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

FileHandle* DriveDataManager::openImage(const std::string& path, uint32_t* size, std::string& errorText)
{
    // The size limit goes into the open itself, so the narrowing of the length to 32 bits further
    // down loses nothing. *size is written on success alone.
    NamedFileStatus read = NamedFileStatus::Ok;
    unsigned long length = 0;
    FileHandle* file = FileIO::openNamed(path.c_str(), kMaxMicrocodeBytes, &read, &length);
    if (file == nullptr) {
        errorText = FileIO::namedFileRefusal(read, path, kMaxMicrocodeBytes);
        // A refusal without a text of its own still gets one, so a null result comes with
        // something to show the user.
        if (errorText.empty())
            errorText = catalogueMessage(kMsgReadingFileFailed);
        return nullptr;
    }
    if (length == 0) {
        // The file did open, but the caller receives null and has nothing to close, so it is
        // closed here.
        FileIO::getInstance()->close(file);
        errorText = catalogueMessage(kMsgEmptyFile);
        return nullptr;
    }
    *size = static_cast<uint32_t>(length);
    // Ownership of the handle passes to the caller, which must close it; ImageFile does so in its
    // destructor.
    return file;
}

std::vector<uint8_t> DriveDataManager::makePdRefArray(const std::vector<uint32_t>& refs)
{
    // Two 4-byte words of header, then one word for each reference: 3 drives make (3 + 2) * 4 = 20
    // bytes. An empty list gives a bare 8-byte header, which pdRefsOf reads back as no drives.
    std::vector<uint8_t> a((refs.size() + 2) * 4, 0);
    a[0] = vt8HeaderInfo(VT8_HEADER_TYPE_ARRAY, VT8_BUF_STATUS_FILLED);
    // The count is stored twice, at bytes 2 and 4, and the entry size at byte 6. pdRefsOf takes
    // the count at byte 4. The fields are 16 bits wide, so a list must stay below 65536
    // references.
    putU16(a, 2, static_cast<uint16_t>(refs.size()));
    putU16(a, 4, static_cast<uint16_t>(refs.size()));
    putU16(a, 6, 4);
    for (size_t i = 0; i < refs.size(); ++i)
        std::memcpy(a.data() + 8 + 4 * i, &refs[i], 4);
    return a;
}

std::vector<uint32_t> DriveDataManager::pdRefsOf(const std::vector<uint8_t>& refArray)
{
    std::vector<uint32_t> refs;
    // Without a full header the count at byte 4 cannot be read, so a shorter array counts as
    // empty.
    if (refArray.size() < 8)
        return refs;
    // The count is cut to what the array can hold: 16 bytes that claim 5 references give (16 - 8)
    // / 4 = 2.
    size_t n = std::min<size_t>(u16(refArray, 4), (refArray.size() - 8) / 4);
    for (size_t i = 0; i < n; ++i) {
        uint32_t r;
        std::memcpy(&r, refArray.data() + 8 + 4 * i, 4);
        refs.push_back(r);
    }
    return refs;
}

std::vector<uint8_t> DriveDataManager::makeIoStatusArray(const std::vector<uint32_t>& refs)
{
    // Entries start at byte 8, after the header. Everything but the reference stays zero, and
    // repopulatePdRefAndStat reads such an entry as a success until a failure is copied over it.
    std::vector<uint8_t> a(refs.size() * kIoStatusEntry + 24, 0);
    a[0] = vt8HeaderInfo(VT8_HEADER_TYPE_ARRAY, VT8_BUF_STATUS_FILLED);
    putU16(a, 2, static_cast<uint16_t>(refs.size()));
    putU16(a, 4, static_cast<uint16_t>(refs.size()));
    // repopulatePdRefAndStat takes this entry size from the header again to find where to write in
    // the master array.
    putU16(a, 6, kIoStatusEntry);
    for (size_t i = 0; i < refs.size(); ++i)
        std::memcpy(a.data() + 8 + kIoStatusEntry * i, &refs[i], 4);
    return a;
}

std::vector<KV8_PD_IO_STATUS> DriveDataManager::ioStatusEntries(const std::vector<uint8_t>& array)
{
    std::vector<KV8_PD_IO_STATUS> out;
    // The view walks the entries within the bytes given to it; each is copied out, so the result
    // does not depend on the lifetime of the array.
    const fw::ReplyArrayView list(fw::Answer(array.data(), array.size()), sizeof(KV8_PD_IO_STATUS));
    for (size_t i = 0; i < list.count(); ++i) {
        KV8_PD_IO_STATUS e;
        std::memcpy(&e, list.at(i), sizeof e);
        out.push_back(e);
    }
    return out;
}

int DriveDataManager::issueDriveFWDownloadCommand(uint8_t type, uint32_t mboxWord, uint8_t mboxByte,
                                                  std::vector<uint8_t>* refArray)
{
    debugLog(3, "DriveDataManager::issueDriveFWDownloadCommand Entering");
    debugLog(3, "DriveDataManager::issueDriveFWDownloadCommand - Drive download type:%d", type);
    VantorumFacade* facade = VantorumFacade::getInstance();
    // -1 covers both a missing facade and an unknown type; in either case nothing has been sent.
    if (!facade || type > 1)
        return -1;
    KV8_DCMD_MBOX mbox;
    std::memset(&mbox, 0, sizeof mbox);
    mbox.w[0] = mboxWord;
    mbox.b[4] = mboxByte;
    // Type 0 prepares and type 1 completes.
    const uint32_t opcode = type == 0 ? KV8_DCMD_PD_FW_DOWNLOAD_PREPARE : KV8_DCMD_PD_FW_DOWNLOAD_COMPLETE;
    debugLog(4, "DriveDataManager::issueDriveFWDownloadCommand - before library call");
    // The one facade call serves both requests, whatever its name says: the opcode decides. The
    // array pointer is null when the mailbox word names a single drive.
    uint32_t status = facade->sendDriveFWDownloadPrepare(m_ctrlId, opcode, refArray ? refArray->data() : nullptr, mbox);
    debugLog(4, "DriveDataManager::issueDriveFWDownloadCommand - after library call status:%d", status);
    debugLog(3, "DriveDataManager::issueDriveFWDownloadCommand Exiting retCode:%d", static_cast<int>(status));
    return static_cast<int>(status);
}

int DriveDataManager::issue_Mode5_PDFWDownload(const std::string& file, uint16_t deviceId, std::string& errorText,
                                               uint8_t bufferId)
{
    debugLog(3, "DriveDataManager::issue_Mode5_PDFWDownload Entering");
    ImageFile image(file, errorText);
    if (!image.ok())
        return -1;
    // The whole image in one command, its buffer padded with zeros to a
    // multiple of 512 bytes; the CDB gives the exact length.
    const uint32_t padded = (image.size() + 511u) & ~511u;
    // Example: an image of 1000 bytes gets a buffer of (1000 + 511) & ~511 = 1024 bytes, the last
    // 24 of them zero, while the CDB still says 1000.
    std::vector<uint8_t> data(padded, 0);
    if (!image.read(data.data(), image.size(), errorText))
        return -1;
    uint8_t cdb[16] = {0};
    writeBufferCdb(cdb, 0x05, bufferId, 0, image.size());
    debugLog(4, "DriveDataManager::issue_Mode5_PDFWDownload - before library call");
    // The transfer length is the padded size, and the CDB is passed with 16 bytes of which the
    // last six are zero. When the request fails, its status is returned and errorText is left as
    // it was.
    uint32_t status = scsiRequest(deviceId, cdb, sizeof cdb, data.data(), padded, VT8_DATA_FLAG_IN_TO_LIB, 0);
    debugLog(4, "DriveDataManager::issue_Mode5_PDFWDownload - after library call status:%d", status);
    debugLog(3, "DriveDataManager::issue_Mode5_PDFWDownload Exiting retCode:%d", static_cast<int>(status));
    return static_cast<int>(status);
}

int DriveDataManager::chunkedDownload(const std::string& file, uint16_t deviceId, std::string& errorText,
                                      uint8_t mode, uint8_t bufferId, uint32_t chunkSize, PrepareStep* prepare)
{
    // A chunk size of 0 would never move the offset on and the loop would not end; one above 24
    // bits would not fit the CDB.
    if (chunkSize == 0 || chunkSize > kMaxMicrocodeBytes) {
        errorText = "Invalid chunk size.";
        return -1;
    }
    // The buffer comes before the file and before any request, so running out of memory is
    // reported as a text with nothing sent to the device.
    std::unique_ptr<uint8_t[]> chunk(new (std::nothrow) uint8_t[chunkSize]);
    if (!chunk) {
        errorText = catalogueMessage(kMsgMemoryAllocationFailed);
        return -1;
    }
    ImageFile image(file, errorText);
    if (!image.ok())
        return -1;
    uint32_t status = 0;
    for (uint32_t offset = 0; offset < image.size();) {
        // An image of 10000 bytes in chunks of 4096 goes out as 4096 at offset 0, 4096 at 4096 and
        // 1808 at 8192. A prepare would go just before the third; with an image that fits one
        // chunk, before the first.
        const uint32_t n = std::min(chunkSize, image.size() - offset);
        // The chunk that finishes the image is preceded by the prepare.
        if (prepare && offset + n == image.size()) {
            int rc = issueDriveFWDownloadCommand(0, prepare->ref, static_cast<uint8_t>(prepare->timeout), nullptr);
            debugLog(4, "DriveDataManager::issue_Mode7_PDFWDownload - prepare for device %d status:%d", deviceId, rc);
            // A refused prepare ends the download before the last chunk, so the device never gets
            // the complete image.
            if (rc != 0)
                return rc;
            // Noted before the last chunk is read and sent, because the prepare stays in effect
            // when either of these fails and the caller has to learn of it.
            prepare->done = true;
        }
        std::memset(chunk.get(), 0, chunkSize);
        if (!image.read(chunk.get(), n, errorText))
            return -1;
        uint8_t cdb[10];
        writeBufferCdb(cdb, mode, bufferId, offset, n);
        // The length is n and not chunkSize, so the last chunk carries no padding to the device.
        status = scsiRequest(deviceId, cdb, sizeof cdb, chunk.get(), n, VT8_DATA_FLAG_IN_TO_LIB, 0);
        debugLog(4, "DriveDataManager chunk at %u of %u bytes to device %d status:%d", offset, n, deviceId, status);
        if (status != 0) {
            std::string type;
            // Puts the meaning of the status into errorText. The error type it also yields is not
            // passed on.
            getfwerrordescription(static_cast<int>(status), errorText, type);
            return static_cast<int>(status);
        }
        offset += n;
    }
    return static_cast<int>(status);
}

int DriveDataManager::issue_Mode7_PDFWDownload(const std::string& file, uint16_t deviceId, std::string& errorText,
                                               uint32_t prepareRef, uint16_t timeout, uint8_t doPrepare,
                                               uint8_t bufferId, uint32_t chunkSize, bool* prepared)
{
    debugLog(3, "DriveDataManager::issue_Mode7_PDFWDownload Entering");
    // The done mark starts as false and is set by chunkedDownload. It stays false when no prepare
    // was asked for or when the download stopped earlier.
    PrepareStep prepare{prepareRef, timeout};
    // Exactly 1 asks for the prepare; any other value passes null and sends the chunks alone.
    int rc = chunkedDownload(file, deviceId, errorText, 0x07, bufferId, chunkSize, doPrepare == 1 ? &prepare : nullptr);
    // Written for failures too, so that a caller can tell a download that stopped after its
    // prepare from one that stopped before.
    if (prepared)
        *prepared = prepare.done;
    debugLog(3, "DriveDataManager::issue_Mode7_PDFWDownload Exiting retCode:%d", rc);
    return rc;
}

int DriveDataManager::issue_ModeE_PDFWDownload(const std::string& file, uint16_t deviceId, std::string& errorText,
                                               uint8_t bufferId, uint32_t chunkSize)
{
    debugLog(3, "DriveDataManager::issue_ModeE_PDFWDownload Entering");
    // No prepare step is passed: mode 0Eh stores the microcode without activating it, which is
    // left to a later request of mode 0Fh.
    int rc = chunkedDownload(file, deviceId, errorText, 0x0E, bufferId, chunkSize, nullptr);
    debugLog(3, "DriveDataManager::issue_ModeE_PDFWDownload Exiting retCode:%d", rc);
    return rc;
}

int DriveDataManager::issue_ModeF_PDFWDownload(uint16_t deviceId, uint8_t bufferId)
{
    debugLog(3, "DriveDataManager::issue_ModeF_PDFWDownload Entering");
    uint8_t cdb[10];
    // Activation names no image, so offset and length are 0 and the request below has no data and
    // no direction.
    writeBufferCdb(cdb, 0x0F, bufferId, 0, 0);
    uint32_t status = scsiRequest(deviceId, cdb, sizeof cdb, nullptr, 0, 0, 0);
    debugLog(3, "DriveDataManager::issue_ModeF_PDFWDownload Exiting retCode:%d", static_cast<int>(status));
    return static_cast<int>(status);
}

int DriveDataManager::mirroredRequest(std::vector<uint8_t>& refArray, const std::vector<uint8_t>& request,
                                      const uint8_t* data, uint32_t dataLength, uint8_t flag,
                                      std::vector<uint8_t>& ioStatus)
{
    VantorumFacade* facade = VantorumFacade::getInstance();
    if (!facade)
        return -1;
    // The caller's request is const; the facade gets a copy of its own, so anything written there
    // stays local.
    std::vector<uint8_t> req = request;
    fw::HeldAnswer answer;
    const int status = static_cast<int>(facade->sendDriveMirrorIO(m_ctrlId, refArray.data(), req.data(), &answer,
                                                                  data, mirrorMailbox(flag), dataLength));
    // The emptiness test must come first, since byte 0 exists only in an answer that arrived. This
    // result separates the firmware's status 2 with entries, a partial failure, from a status 2
    // that refuses the whole request.
    const bool answered = !answer.answer().empty() && vt8HeaderStatus(answer.bytes()[0]) == VT8_BUF_STATUS_FILLED;
    debugLog(4, "DriveDataManager::mirroredRequest - status:%d ScsiBuffStat=%d", status,
             answer.answer().empty() ? 0 : vt8HeaderStatus(answer.bytes()[0]));
    // Refused as a whole (no entry filled): the entries stay as they were.
    if (status != 0 && (status != kFirmwareSomeDrivesFailed || !answered))
        return status;
    // One entry for each drive the request was sent to, as its answer
    // gives it; a drive without an entry in what arrived did not report
    // taking the request.
    const std::vector<uint32_t> sent = pdRefsOf(refArray);
    const fw::ReplyArrayView list(answer, kIoStatusEntry);
    // Built afresh from the drives sent, so entry i belongs to sent[i] whatever order the answer
    // has. A drive missing from the answer keeps a zero entry that looks like success, so
    // m_unreadStatus has to be consulted as well.
    ioStatus = makeIoStatusArray(sent);
    // Status 0 does not settle the result: with three drives sent and two entries back, the third
    // is noted as unread and the request returns kSomeDrivesFailed.
    bool someFailed = status == kFirmwareSomeDrivesFailed;
    for (size_t i = 0; i < sent.size(); ++i) {
        bool found = false;
        for (size_t j = 0; j < list.count() && !found; ++j) {
            KV8_PD_IO_STATUS e;
            std::memcpy(&e, list.at(j), sizeof e);
            // Drives are matched by device id, the low 16 bits; a sent 0x0003000A matches an
            // answer of 0x0000000A.
            if ((e.ref & 0xFFFF) != (sent[i] & 0xFFFF))
                continue;
            // Restores the full reference that was sent. repopulatePdRefAndStat compares whole
            // references with the master array and would miss the drive otherwise.
            e.ref = sent[i];
            std::memcpy(ioStatus.data() + 8 + kIoStatusEntry * i, &e, sizeof e);
            found = true;
        }
        if (!found) {
            debugLog(4, "DriveDataManager::mirroredRequest - no status for device %u", sent[i] & 0xFFFF);
            m_unreadStatus.push_back(static_cast<uint16_t>(sent[i] & 0xFFFF));
            someFailed = true;
        }
    }
    // The firmware's 2 becomes -2 here, so callers can tell a partial failure from a whole
    // refusal, whose status is returned unchanged above.
    return someFailed ? kSomeDrivesFailed : 0;
}

bool DriveDataManager::statusUnread(uint16_t deviceId) const
{
    return std::find(m_unreadStatus.begin(), m_unreadStatus.end(), deviceId) != m_unreadStatus.end();
}

int DriveDataManager::issue_Mode5_Parallel_Download(uint8_t flag, const std::string& file,
                                                    std::vector<uint8_t>& refArray, std::string& errorText,
                                                    std::vector<uint8_t>& ioStatus)
{
    debugLog(3, "DriveDataManager::issue_Mode5_Parallel_Download Entering");
    ImageFile image(file, errorText);
    if (!image.ok())
        return -1;
    // The buffer is the image padded to 512 bytes plus 12 more zero bytes: 1000 gives 1024 + 12 =
    // 1036. The request itself is built with the exact image size.
    const uint32_t length = ((image.size() + 511u) & ~511u) + 12u;
    std::vector<uint8_t> data(length, 0);
    if (!image.read(data.data(), image.size(), errorText))
        return -1;
    int rc = mirroredRequest(refArray, mirrorRequest(0x05, 0, image.size(), true), data.data(), length, flag, ioStatus);
    debugLog(3, "DriveDataManager::issue_Mode5_Parallel_Download Exiting retCode:%d", rc);
    return rc;
}

void DriveDataManager::repopulatePdRefAndStat(std::vector<uint8_t>& refArray, std::vector<uint8_t>& master,
                                              const std::vector<uint8_t>& chunkStat)
{
    // Both lists are taken as copies before refArray is replaced below, because the full
    // references are looked up in the old list.
    const std::vector<uint32_t> current = pdRefsOf(refArray);
    const std::vector<KV8_PD_IO_STATUS> entries = ioStatusEntries(chunkStat);
    // A drive took the chunk only if all six result fields are zero; one nonzero field, such as a
    // sense key, makes it a failure.
    auto clean = [](const KV8_PD_IO_STATUS& e) {
        return e.scsiStatus == 0 && e.iocLogInfo == 0 && e.iocStatus == 0 && e.asc == 0 && e.ascq == 0 &&
               e.senseKey == 0;
    };
    std::vector<uint32_t> kept;
    for (const KV8_PD_IO_STATUS& e : entries) {
        debugLog(4, "SCSIStatus=%d, IOCLogInfo=%d, IOCStatus=%d, asc=%d, ascq=%d, senseKey=%d.", e.scsiStatus,
                 e.iocLogInfo, e.iocStatus, e.asc, e.ascq, e.senseKey);
        if (!clean(e))
            continue;
        for (uint32_t r : current)
            if ((r & 0xFFFF) == (e.ref & 0xFFFF)) {
                // Keeps the reference from the old list, not the one in the entry, so its upper
                // half survives into the next request.
                kept.push_back(r);
                break;
            }
    }
    // From here the array names the drives that took the chunk. A drive whose status did not
    // arrive has a zero entry and is still among them; the caller removes it through statusUnread.
    refArray = makePdRefArray(kept);
    const std::vector<KV8_PD_IO_STATUS> masterEntries = ioStatusEntries(master);
    for (const KV8_PD_IO_STATUS& e : entries) {
        if (clean(e))
            continue;
        // Failures alone are copied, so successes leave the master untouched. A failed drive is
        // out of refArray and gets no later result that could overwrite its entry.
        for (size_t i = 0; i < masterEntries.size(); ++i) {
            if (masterEntries[i].ref != e.ref)
                continue;
            KV8_PD_IO_STATUS m = e;
            m.ref = masterEntries[i].ref;
            // With 16-byte entries, the one at index 2 starts at 8 + 16 * 2 = 40.
            std::memcpy(master.data() + 8 + u16(master, 6) * i, &m, sizeof m);
        }
    }
}

int DriveDataManager::issue_Mode_7_E_Parallel_Download(const std::string& file, uint8_t mode, uint8_t flag,
                                                       std::vector<uint8_t>& refArray, std::string& errorText,
                                                       std::vector<uint8_t>& master, uint32_t chunkSize)
{
    debugLog(3, "DriveDataManager::issue_Mode_7_E_Parallel_Download Entering");
    // The same limits as in chunkedDownload: 0 would loop without end, and a larger size would not
    // fit the 24-bit length.
    if (chunkSize == 0 || chunkSize > kMaxMicrocodeBytes) {
        errorText = "Invalid chunk size.";
        return -1;
    }
    ImageFile image(file, errorText);
    if (!image.ok())
        return -1;
    std::vector<uint8_t> chunk(chunkSize, 0);
    std::vector<uint8_t> chunkStat;
    bool someFailed = false;
    for (uint32_t offset = 0; offset < image.size();) {
        const uint32_t n = std::min(chunkSize, image.size() - offset);
        std::fill(chunk.begin(), chunk.end(), 0);
        // If the file fails partway, the drives already hold the earlier chunks, and refArray has
        // been reduced to those still taking part.
        if (!image.read(chunk.data(), n, errorText))
            return -1;
        // Emptied for each chunk, so that results of the previous one cannot be applied again.
        chunkStat.clear();
        const int status =
            mirroredRequest(refArray, mirrorRequest(mode, offset, n, true), chunk.data(), n, flag, chunkStat);
        debugLog(4, "DriveDataManager::issue_Mode_7_E_Parallel_Download - SCSI Passthru retCode:%d", status);
        offset += n;
        // A request refused as a whole: the drives still in refArray did
        // not get this chunk.
        if (status != 0 && status != kSomeDrivesFailed) {
            debugLog(3, "DriveDataManager::issue_Mode_7_E_Parallel_Download Exiting retCode:%d", status);
            // Failures of earlier chunks are already in master. refArray is left as sent, so the
            // caller can see which drives this refusal concerns.
            return status;
        }
        // Drives that failed this chunk get no further chunk.
        someFailed = someFailed || status == kSomeDrivesFailed;
        if (!chunkStat.empty())
            repopulatePdRefAndStat(refArray, master, chunkStat);
        // A drive whose status of this chunk did not arrive gets no further chunk.
        std::vector<uint32_t> answered;
        // Must follow repopulatePdRefAndStat, which keeps such a drive because of its zero entry.
        // Sending it more chunks would leave a gap in its image if it had missed this one.
        for (uint32_t r : pdRefsOf(refArray))
            if (!statusUnread(static_cast<uint16_t>(r & 0xFFFF)))
                answered.push_back(r);
        refArray = makePdRefArray(answered);
        // With no drive left, the remaining chunks have no receiver, so the loop ends before the
        // end of the image.
        if (pdRefsOf(refArray).empty())
            break;
    }
    // One failed chunk on one drive is enough for the partial result, even if the other drives
    // took the whole image.
    const int result = someFailed ? kSomeDrivesFailed : 0;
    debugLog(3, "DriveDataManager::issue_Mode_7_E_Parallel_Download Exiting retCode:%d", result);
    return result;
}

int DriveDataManager::issue_ModeF_Parallel_Download(uint8_t flag, std::vector<uint8_t>& refArray,
                                                    std::vector<uint8_t>& ioStatus)
{
    debugLog(3, "DriveDataManager::issue_ModeF_Parallel_Download Entering");
    // Activation carries no data: the write flag stays unset and both lengths are 0. Here ioStatus
    // is filled directly, without a master array, since a single request gives the final result.
    int status = mirroredRequest(refArray, mirrorRequest(0x0F, 0, 0, false), nullptr, 0, flag, ioStatus);
    debugLog(3, "DriveDataManager::issue_ModeF_Parallel_Download Exiting retCode:%d", status);
    return status;
}
