// MPI 3 request and reply layouts that this project defines for itself.
//
// The library's interface names the fields of these messages but not their
// places, so the places below are our own choice, used by both the storage
// library and the emulated firmware. They were never checked against a real
// driver or firmware:
//   - SCSI IO request and reply
//   - SMP pass-through request and reply
//   - NVMe encapsulated request and error reply
//   - the persistent-event-log reply's PELogStatus (Mpi3.h)
//   - component-image download and upload requests (function codes 6 and 7)
//   - Driver Pages 0 and 1 and Device Page 0 beyond the places the library's
//     interface names (PersistentID at 24, DeviceForm at 39, the SAS
//     DeviceInfo at 50 and the PCIe DeviceInfo at 46)
#pragma once

#include <cstddef>
#include <cstdint>

#include "storagelib/abi/Mpi3.h"

// Function codes of the component-image requests.
constexpr uint8_t MPI3_FUNCTION_CI_DOWNLOAD = 0x06;
constexpr uint8_t MPI3_FUNCTION_CI_UPLOAD = 0x07;

// Component-image download: actions, MsgFlags, the largest segment.
constexpr uint8_t MPI3_CI_ACTION_DOWNLOAD = 1;
constexpr uint8_t MPI3_CI_ACTION_ONLINE_ACTIVATION = 2;
constexpr uint8_t MPI3_CI_ACTION_OFFLINE_ACTIVATION = 3;
constexpr uint8_t MPI3_CI_ACTION_GET_STATUS = 4;
constexpr uint8_t MPI3_CI_ACTION_CANCEL_OFFLINE = 5;
constexpr uint8_t MPI3_CI_DOWNLOAD_MSGFLAGS_LAST_SEGMENT = 0x80;
constexpr uint8_t MPI3_CI_DOWNLOAD_MSGFLAGS_SIGNED_NVDATA = 0x20;
constexpr uint8_t MPI3_CI_DOWNLOAD_MSGFLAGS_FLUSH_MASK = 0x03;
constexpr uint32_t MPI3_CI_MAX_SEGMENT = 0x4000;
// Component-image upload MsgFlags: the flash copy, and the data format
// (DataSize bytes in one transfer instead of FlashSize bytes in segments).
constexpr uint8_t MPI3_CI_UPLOAD_MSGFLAGS_COPY = 0x01;
constexpr uint8_t MPI3_CI_UPLOAD_MSGFLAGS_FORMAT = 0x02;
// The IOC status with which a controller refuses the upload of a component
// its flash does not hold (the signature names no image): the library's
// component listing leaves that component out, with no failure.
constexpr uint16_t VT8_CI_UPLOAD_ABSENT_IOC_STATUS = 0x0007;
// Status bytes of the download reply (also the library's status word).
constexpr uint8_t MPI3_CI_STATUS_COMPATIBLE = 0x01;
constexpr uint8_t MPI3_CI_STATUS_ACTIVATION_MASK = 0x0E;
constexpr unsigned MPI3_CI_STATUS_ACTIVATION_SHIFT = 1;
constexpr uint8_t MPI3_CI_STATUS_KEY_UPDATE_PENDING = 0x10;
constexpr uint8_t MPI3_CI_STATUS_OFFLINE_REQUIRED = 0x20;
constexpr uint8_t MPI3_CI_STATUS_DOWNLOAD_IN_PROGRESS = 0x80;

#pragma pack(push, 1)

// SCSI IO request: 128 bytes, the first 64 are sent.
struct Mpi3SCSIIORequest {
    Mpi3RequestHeader header;
    uint16_t ChangeCount;
    uint16_t DevHandle;
    uint32_t Flags;                  // 0x00080000 read, 0x00040000 write
    uint8_t reserved12[4];
    uint32_t DataLength;
    uint8_t reserved20[4];
    uint8_t LUN[8];
    uint8_t CDB[32];
    uint8_t sgl[64];
};

constexpr uint32_t MPI3_SCSIIO_FLAGS_READ = 0x00080000;
constexpr uint32_t MPI3_SCSIIO_FLAGS_WRITE = 0x00040000;

// SCSI IO reply frame: 56 bytes (reply buffer 60).
struct Mpi3SCSIIOReply {
    Mpi3DefaultReply header;
    uint8_t SCSIStatus;
    uint8_t SCSIState;
    uint8_t reserved18[2];
    uint32_t TransferCount;
    uint32_t SenseCount;
    uint32_t ResponseData;
    uint8_t reserved32[24];
};

// SMP pass-through request: 32 bytes.
struct Mpi3SMPPassthroughRequest {
    Mpi3RequestHeader header;
    uint16_t ChangeCount;
    uint8_t reserved6[2];
    uint8_t IOUnitPort;
    uint8_t reserved9[7];
    uint64_t SASAddress;
    uint8_t reserved24[8];
};

// SMP pass-through reply frame: 20 bytes (reply buffer 24).
struct Mpi3SMPPassthroughReply {
    Mpi3DefaultReply header;
    uint16_t ResponseDataLength;
    uint8_t reserved18[2];
};

// NVMe encapsulated request: 32 bytes, then the NVMe command.
struct Mpi3NVMeEncapsulatedRequest {
    Mpi3RequestHeader header;
    uint16_t ChangeCount;
    uint16_t DevHandle;
    uint16_t EncapsulatedCommandLength;
    uint16_t Flags;                  // 1 admin submission queue
    uint32_t DataLength;
    uint8_t reserved16[16];
    uint8_t Command[1];              // EncapsulatedCommandLength bytes
};

constexpr size_t MPI3_NVME_ENCAP_HEAD = 32;

// NVMe encapsulated error reply frame: 32 bytes (reply buffer 36).
struct Mpi3NVMeEncapsulatedErrorReply {
    Mpi3DefaultReply header;
    uint8_t CompletionEntry[16];
};

// Component-image download and upload requests: 48 bytes.
struct Mpi3CIRequest {
    Mpi3RequestHeader header;
    uint8_t reserved4[6];
    uint8_t Action;                  // download only
    uint8_t MsgFlags;
    uint32_t Signature1;
    uint32_t TotalImageSize;
    uint32_t ImageOffset;
    uint32_t SegmentSize;            // u32 at 24
    uint8_t reserved28[4];
    uint8_t sge[16];
};

// Component-image reply frame (download and upload); the three status
// bytes are the download's.
struct Mpi3CIReply {
    Mpi3DefaultReply header;
    uint8_t Flags;                   // MPI3_CI_STATUS_*
    uint8_t CacheDirty;              // percent
    uint8_t PendingCount;
    uint8_t reserved19[5];
};

#pragma pack(pop)

static_assert(sizeof(Mpi3SCSIIORequest) == 128, "scsi io");
static_assert(offsetof(Mpi3SCSIIORequest, ChangeCount) == 4, "scsi io");
static_assert(offsetof(Mpi3SCSIIORequest, DevHandle) == 6, "scsi io");
static_assert(offsetof(Mpi3SCSIIORequest, Flags) == 8, "scsi io");
static_assert(offsetof(Mpi3SCSIIORequest, DataLength) == 16, "scsi io");
static_assert(offsetof(Mpi3SCSIIORequest, LUN) == 24, "scsi io");
static_assert(offsetof(Mpi3SCSIIORequest, CDB) == 32, "scsi io");
static_assert(sizeof(Mpi3SCSIIOReply) == 56, "scsi io reply");
static_assert(offsetof(Mpi3SCSIIOReply, SCSIStatus) == 16, "scsi io reply");
static_assert(offsetof(Mpi3SCSIIOReply, TransferCount) == 20, "scsi io reply");
static_assert(offsetof(Mpi3SCSIIOReply, SenseCount) == 24, "scsi io reply");

static_assert(sizeof(Mpi3SMPPassthroughRequest) == 32, "smp");
static_assert(offsetof(Mpi3SMPPassthroughRequest, IOUnitPort) == 8, "smp");
static_assert(offsetof(Mpi3SMPPassthroughRequest, SASAddress) == 16, "smp");
static_assert(sizeof(Mpi3SMPPassthroughReply) == 20, "smp reply");

static_assert(offsetof(Mpi3NVMeEncapsulatedRequest, Command) == MPI3_NVME_ENCAP_HEAD, "nvme");
static_assert(offsetof(Mpi3NVMeEncapsulatedRequest, DataLength) == 12, "nvme");
static_assert(sizeof(Mpi3NVMeEncapsulatedErrorReply) == 32, "nvme reply");

static_assert(sizeof(Mpi3CIRequest) == 48, "ci request");
static_assert(offsetof(Mpi3CIRequest, Action) == 10, "ci request");
static_assert(offsetof(Mpi3CIRequest, MsgFlags) == 11, "ci request");
static_assert(offsetof(Mpi3CIRequest, Signature1) == 12, "ci request");
static_assert(offsetof(Mpi3CIRequest, SegmentSize) == 24, "ci request");
static_assert(offsetof(Mpi3CIReply, Flags) == 16, "ci reply");
static_assert(sizeof(Mpi3CIReply) == 24, "ci reply");

// Driver Pages 0 and 1 (configuration page type 3), as far as the library
// reads them.
#pragma pack(push, 1)
struct Mpi3DriverPage0 {            // 28 bytes
    uint8_t header[8];
    uint8_t BSDOptions;
    uint8_t SSUTimeout;             // seconds
    uint8_t IOTimeout;
    uint8_t TURRetries;
    uint8_t TURInterval;
    uint8_t reserved13[15];
};

struct Mpi3DriverPage1 {            // 40 bytes
    uint8_t header[8];
    uint32_t Flags;
    uint8_t reserved12[4];
    uint16_t HostDiagTraceMaxSize;
    uint16_t HostDiagTraceMinSize;
    uint16_t HostDiagTraceDecrementSize;
    uint16_t reserved22;
    uint16_t HostDiagFwMaxSize;
    uint16_t HostDiagFwMinSize;
    uint16_t HostDiagFwDecrementSize;
    uint16_t reserved30;
    uint16_t HostDiagDriverMaxSize;
    uint16_t HostDiagDriverMinSize;
    uint16_t HostDiagDriverDecrementSize;
    uint16_t reserved38;
};

// Device Page 0 (64 bytes, configuration page type 0x12), as far as the
// library reads it.
struct Mpi3DevicePage0 {
    uint8_t header[8];
    uint16_t DevHandle;
    uint16_t ParentDevHandle;
    uint16_t Slot;
    uint16_t EnclosureHandle;
    uint8_t reserved16[8];
    uint16_t PersistentID;          // byte 24
    uint8_t IOUnitPort;
    uint8_t AccessStatus;
    uint16_t Flags;                 // bit 2 virtual attachment
    uint8_t reserved30[9];
    uint8_t DeviceForm;             // byte 39: 0 SAS/SATA, 1 PCIe
    union {
        struct {
            uint64_t SASAddress;    // byte 40
            uint8_t PhyNum;
            uint8_t reserved49;
            uint16_t DeviceInfo;    // byte 50: bits 0-2 type, bit 7 STP/SATA target, bit 8 SSP target
            uint8_t reserved52[12];
        } sasSata;
        struct {
            uint8_t reserved40[6];
            uint16_t DeviceInfo;    // byte 46: bits 0-2 type (1 NVMe)
            uint64_t WWID;
            uint8_t reserved56[8];
        } pcie;
    } form;
};

constexpr uint8_t MPI3_DEVICE_FORM_SAS_SATA = 0;
constexpr uint8_t MPI3_DEVICE_FORM_PCIE = 1;
constexpr uint16_t MPI3_SAS_DEVICE_INFO_END_DEVICE = 0x0001;
constexpr uint16_t MPI3_SAS_DEVICE_INFO_STP_SATA_TARGET = 0x0080;
constexpr uint16_t MPI3_SAS_DEVICE_INFO_SSP_TARGET = 0x0100;
constexpr uint16_t MPI3_PCIE_DEVICE_INFO_NVME = 0x0001;
// Device Page 0 address forms.
constexpr uint32_t MPI3_DEVICE_PGAD_FORM_GET_NEXT_HANDLE = 0x00000000;
constexpr uint32_t MPI3_DEVICE_PGAD_FORM_HANDLE = 0x20000000;
#pragma pack(pop)

static_assert(sizeof(Mpi3DriverPage0) == 28, "driver page 0");
static_assert(offsetof(Mpi3DriverPage0, SSUTimeout) == 9, "driver page 0");
static_assert(sizeof(Mpi3DriverPage1) == 40, "driver page 1");
static_assert(sizeof(Mpi3DevicePage0) == 64, "device page 0");
static_assert(offsetof(Mpi3DevicePage0, PersistentID) == 24, "device page 0");
static_assert(offsetof(Mpi3DevicePage0, DeviceForm) == 39, "device page 0");
static_assert(offsetof(Mpi3DevicePage0, form.sasSata.SASAddress) == 40, "device page 0");
static_assert(offsetof(Mpi3DevicePage0, form.sasSata.DeviceInfo) == 50, "device page 0");
static_assert(offsetof(Mpi3DevicePage0, form.pcie.DeviceInfo) == 46, "device page 0");
