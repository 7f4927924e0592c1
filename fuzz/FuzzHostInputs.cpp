// What the host hands the program besides the controller's own answers:
// the sysfs attributes the library reads (the SCSI host number, the
// driver's adapter state, the PCI configuration space), the driver's
// adapter information and target list answers, and the token and key
// files the key commands and the image check read.
//
// The emulated controller of the fixture stands behind the library; the
// platform seam is wrapped so that the input replaces what a sysfs file
// holds, or the start of the driver's answer (with the counts it claims),
// while the library's own functions read it.
//
// Besides, the emulated host's sysfs listings and link texts (planted in
// the state file), read by the library's search for the controller's SCSI
// host and PCI device, and the host disks' answers to INQUIRY through their
// SCSI generic interface (planted as the disks' device faults), read by the
// disk lookup and the pairing of the disks with the controller's units.
//
// Input: byte 0 picks the input (modulo 7): 0 sysfs attributes, 1 driver
// answers, 2 a token file, 3 a key file, 4 sysfs listings and links, 5 the
// host disks' answers, 6 the controller's own place; the rest is its
// content. Driver answers take it in
// pieces, one per answer: a length byte, then that many bytes laid over the
// answer's start. The listings are a count byte of PCI device entries
// (modulo 8), each a name and a link text, then a count byte of SCSI host
// entries (modulo 4), each a name, its proc_name and its unique_id: every
// text a length byte and that many bytes (a link text of length 0 leaves
// the entry's node as the emulated host builds it). The disks' answers are
// a count byte (modulo 5), then per answer a disk byte (sda to sdd), a kind
// byte (0 data: a length byte and that many bytes; 1 all but the last n
// bytes of the disk's own answer, and 2 its first n, n a byte; 3 a CHECK
// CONDITION, sense key, ASC and ASCQ bytes; 4 a status byte; 5 the ioctl
// failing), each answering one request to that disk. The controller's place
// is its PCI domain (a byte modulo 5: 0, 0xFF, 0x100, 0x10000 or four more
// bytes), its SCSI host number (likewise: as built, 255, 256, 0x10000 or four
// bytes) and its PCI configuration node (modulo 4: as built, missing, a
// folder, or a text), with a device of the domain cut to eight bits beside
// it.
#include "commands/security/TokenFile.h"
#include "commands/system/ImageCrypto.h"
#include "base/SecretText.h"
#include "fuzz/EmulatedController.h"
#include "storagelib/Vt8Devices.h"
#include "storagelib/abi/ScsiDevice.h"
#include "storagelib/Vt8Internal.h"
#include "storagelib/abi/Vt8Driver.h"
#include "storagelib/platform/Vt8Platform.h"

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

Vt8Platform base;       // the emulator's table
Vt8Platform wrapped;    // the one the library uses here
std::string sysfsRoot;  // where the library finds sysfs
Controller* controller = nullptr;   // kept for the process

// The content a sysfs read gives, and the driver answers still to give.
const uint8_t* input = nullptr;
size_t inputSize = 0;
size_t driverAt = 0;
bool replaceSysfs = false;
bool replaceDriver = false;
std::map<int, size_t> sysfsFiles;   // descriptor: bytes read so far

int wrappedOpen(const char* path, int flags)
{
    const int fd = base.open(path, flags);
    if (fd >= 0 && replaceSysfs && std::strncmp(path, sysfsRoot.c_str(), sysfsRoot.size()) == 0)
        sysfsFiles[fd] = 0;
    return fd;
}

int wrappedClose(int fd)
{
    sysfsFiles.erase(fd);
    return base.close(fd);
}

ssize_t wrappedRead(int fd, void* buffer, size_t n)
{
    auto file = sysfsFiles.find(fd);
    if (file == sysfsFiles.end())
        return base.read(fd, buffer, n);
    const size_t left = file->second < inputSize ? inputSize - file->second : 0;
    const size_t count = n < left ? n : left;
    if (count)
        std::memcpy(buffer, input + file->second, count);
    file->second += count;
    return static_cast<ssize_t>(count);
}

int wrappedIoctl(int fd, unsigned long request, void* arg)
{
    const int rc = base.ioctl(fd, request, arg);
    if (rc != 0 || !replaceDriver || request != VT8_IOCTL_SG_IO)
        return rc;
    auto* h = static_cast<Vt8SgIoV4*>(arg);
    if (h->request_len < sizeof(Vt8BsgDrvCmd) || !h->din_xferp || !h->din_xfer_len)
        return rc;
    Vt8BsgDrvCmd packet;
    std::memcpy(&packet, reinterpret_cast<const void*>(static_cast<uintptr_t>(h->request)), sizeof packet);
    if (packet.kind != VT8_BSG_DRV_CMD ||
        (packet.opcode != VT8_DRV_CMD_ADAPTER_INFO && packet.opcode != VT8_DRV_CMD_TARGET_LIST))
        return rc;
    if (driverAt >= inputSize)
        return rc;
    size_t length = input[driverAt++];
    if (length > inputSize - driverAt)
        length = inputSize - driverAt;
    if (length > h->din_xfer_len)
        length = h->din_xfer_len;
    std::memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(h->din_xferp)), input + driverAt, length);
    driverAt += length;
    return rc;
}

std::string scratchFile;

void writeScratch(const uint8_t* bytes, size_t size)
{
    FILE* f = std::fopen(scratchFile.c_str(), "wb");
    if (!f)
        std::abort();
    if (size)
        std::fwrite(bytes, 1, size, f);
    std::fclose(f);
}

// The library's own reads of the controller's sysfs nodes.
void sysfsAttributes()
{
    uint32_t host = 0;
    vt_sysfs_get_host_no(0, &host);
    uint8_t state = 0;
    sysfs_getAdapterState(0, &state);
    std::unique_ptr<uint8_t[]> config(new uint8_t[256]());
    vt_sysfs_get_pci_info(0, config.get(), 256);
}

void driverAnswers(const uint8_t* rest, size_t size)
{
    vt8ForgetAnswers(0);
    std::unique_ptr<Vt8TargetDeviceMap> map(new Vt8TargetDeviceMap());
    uint32_t err = 0;
    getTargetDeviceInfoList(0, map.get(), &err);
    Vt8Target target{0, static_cast<uint16_t>(size ? rest[0] : 0)};
    getDevHandleFromPersistentID(0, &target, &err);
    std::unique_ptr<uint8_t[]> info(new uint8_t[168]());
    getCtrlAdapterInfo(0, info.get());
    VT8_DRIVER_VERSION_T version;
    getDriverVersion(0, &version);
    vt8ForgetAnswers(0);
}

// A name or text of the input: a length byte and that many bytes, each one's
// low seven bits (the state file holds texts), a zero byte read as `zero`.
std::string textOf(InputReader& in, char zero)
{
    std::string text;
    for (uint8_t b : in.bytes(in.byte()))
        text += (b & 0x7F) ? static_cast<char>(b & 0x7F) : zero;
    return text;
}

// The sysfs nodes the emulated host gives in place of its own (null: its
// own again).
void plantSysfs(const vt8emu::json& nodes)
{
    vt8emu::State::instance().update([&](vt8emu::json& root) { return replaceMember(root, "sysfs", nodes); });
}

void sysfsListings(InputReader& in)
{
    vt8emu::json nodes = vt8emu::json::object();
    vt8emu::json devices = vt8emu::json::array();
    for (unsigned n = in.byte() % 8, k = 0; k < n; ++k) {
        std::string name = textOf(in, '_');
        std::replace(name.begin(), name.end(), '/', '_');
        const std::string link = textOf(in, '.');
        devices.push_back(name);
        if (!link.empty() && !name.empty())
            nodes["bus/pci/devices/" + name] = {{"link", link}};
    }
    nodes["bus/pci/devices"] = {{"entries", devices}};
    vt8emu::json hosts = vt8emu::json::array();
    for (unsigned n = in.byte() % 4, k = 0; k < n; ++k) {
        std::string name = textOf(in, '_');
        std::replace(name.begin(), name.end(), '/', '_');
        const std::string procName = textOf(in, ' ');
        const std::string uniqueId = textOf(in, ' ');
        hosts.push_back(name);
        if (!name.empty()) {
            nodes["class/scsi_host/" + name + "/proc_name"] = {{"content", procName}};
            nodes["class/scsi_host/" + name + "/unique_id"] = {{"content", uniqueId}};
        }
    }
    nodes["class/scsi_host"] = {{"entries", hosts}};
    plantSysfs(nodes);
    sysfsAttributes();
    plantSysfs(vt8emu::json());
}

// A number of the controller's place: one of four, or four bytes of the
// input (most significant first).
uint32_t pickNumber(InputReader& in, const uint32_t (&choices)[4])
{
    const unsigned pick = in.byte() % 5;
    return pick < 4 ? choices[pick] : in.be(4);
}

void controllerPlace(InputReader& in)
{
    const uint32_t domain = pickNumber(in, {0, 0xFF, 0x100, 0x10000});
    const uint32_t builtHost = static_cast<uint32_t>(vt8emu::State::instance().scsiHost(0));
    // Host numbers past what the emulated folder names hold (nine digits)
    // are folded back into that range.
    const uint32_t host = pickNumber(in, {builtHost, 255, 256, 0x10000}) % 1000000000u;
    const unsigned configKind = in.byte() % 4;
    const std::string configText = textOf(in, ' ');

    VT8_CTRL_T* ctrl = nullptr;
    getSystemCtrlWithoutMutex(0, &ctrl);
    if (ctrl == nullptr)
        std::abort();
    const uint32_t builtDomain = ctrl->pciSegment;
    ctrl->pciSegment = domain;
    vt8emu::State::instance().update([&](vt8emu::json& root) {
        vt8emu::json& c = root["controllers"][0];
        c["pci"]["segment"] = domain;
        c["scsiHost"] = host;
        return true;
    });
    char busId[32];
    std::snprintf(busId, sizeof busId, "%04x:%02x:%02x.%x", domain, ctrl->pciBus, ctrl->pciDevice, ctrl->pciFunction);
    char cutId[32];
    std::snprintf(cutId, sizeof cutId, "%04x:%02x:%02x.%x", domain & 0xFF, ctrl->pciBus, ctrl->pciDevice,
                  ctrl->pciFunction);
    vt8emu::json nodes = vt8emu::json::object();
    const std::string config = std::string("bus/pci/devices/") + busId + "/config";
    if (configKind == 1)
        nodes[config] = {{"missing", true}};
    else if (configKind == 2)
        nodes[config] = {{"entries", vt8emu::json::array()}};
    else if (configKind == 3)
        nodes[config] = {{"content", configText}};
    if (std::strcmp(busId, cutId) != 0) {
        // Listed first: the device a cut domain would take for the
        // controller's.
        nodes["bus/pci/devices"] = {{"entries", {cutId, busId}}};
        nodes[std::string("bus/pci/devices/") + cutId] = {
            {"link", std::string("../../../devices/pci0000:00/") + cutId}};
    }
    plantSysfs(nodes);
    sysfsAttributes();
    plantSysfs(vt8emu::json());
    ctrl->pciSegment = builtDomain;
    restoreController();
}

// The host's disks of the fixture: the JBOD drive's, then the three virtual
// drives'.
constexpr uint16_t kDiskDevices[] = {19, 0, 1, 2};

void diskAnswers(InputReader& in)
{
    vt8emu::json faults = vt8emu::json::array();
    for (unsigned n = in.byte() % 5, k = 0; k < n; ++k) {
        vt8emu::json f = {{"device", kDiskDevices[in.byte() % 4]}, {"hostDisk", true}, {"once", true}};
        switch (in.byte() % 6) {
        case 0:
            f["data"] = in.hex(in.byte());
            break;
        case 1:
            f["shortBy"] = in.byte();
            break;
        case 2:
            f["arrive"] = in.byte();
            break;
        case 3:
            f["sense"] = {{"key", in.byte() & 15}, {"asc", in.byte()}, {"ascq", in.byte()}};
            break;
        case 4:
            f["scsiStatus"] = in.byte();
            break;
        default:
            f["errno"] = "EIO";
            break;
        }
        faults.push_back(f);
    }
    plantFaults(faults);
    uint8_t page[1024];
    getSCSIInquiryByDevName("/dev/sda", SCSI_VPD_DEVICE_ID, sizeof page, page);
    std::unique_ptr<Vt8TargetDeviceMap> map(new Vt8TargetDeviceMap());
    std::unique_ptr<Vt8OsDiskList> disks(new Vt8OsDiskList());
    uint32_t err = 0;
    bool incomplete = false;
    if (getTargetDeviceInfoList(0, map.get(), &err) == 0)
        getOsDiskInformation(0, 0, map.get(), disks.get(), &incomplete);
    plantFaults(vt8emu::json::array());
}

void tokenFile()
{
    SecretText key, oldKey, passphrase, keyId;
    const tokenfile::Field fields[] = {
        {"SECURITYKEY", &key}, {"OLDSECURITYKEY", &oldKey}, {"PASSPHRASE", &passphrase}, {"KEYID", &keyId}};
    std::string refusal;
    // The key commands' limits and the foreign-configuration unlock's.
    tokenfile::read(scratchFile, tokenfile::Limits{320, 99, 299}, fields, 4, refusal);
    tokenfile::read(scratchFile, tokenfile::Limits{256, 99, 229}, fields, 2, refusal);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    controller = openEmulatedController("host");
    rememberInitialController();
    char root[256] = {0};
    if (vt_get_sysfs_mnt_path(root, sizeof root) != 0)
        std::abort();
    sysfsRoot = root;
    base = vt8Platform();
    wrapped = base;
    wrapped.open = &wrappedOpen;
    wrapped.close = &wrappedClose;
    wrapped.read = &wrappedRead;
    wrapped.ioctl = &wrappedIoctl;
    vt8SetPlatform(&wrapped);
    char cwd[512];
    if (!::getcwd(cwd, sizeof cwd))
        std::abort();
    scratchFile = std::string(cwd) + "/host-input";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 65536)
        return 0;
    const uint8_t* rest = data + 1;
    const size_t restSize = size - 1;
    input = rest;
    inputSize = restSize;
    driverAt = 0;
    InputReader in{rest, restSize};
    switch (data[0] % 7) {
    case 0:
        replaceSysfs = true;
        sysfsAttributes();
        replaceSysfs = false;
        break;
    case 1:
        replaceDriver = true;
        driverAnswers(rest, restSize);
        replaceDriver = false;
        break;
    case 2:
        writeScratch(rest, restSize);
        tokenFile();
        break;
    case 3: {
        std::vector<uint8_t> modulus;
        imagecrypto::readPemRsaModulus(std::string(reinterpret_cast<const char*>(rest), restSize), modulus);
        break;
    }
    case 4:
        sysfsListings(in);
        break;
    case 5:
        diskAnswers(in);
        break;
    default:
        controllerPlace(in);
        break;
    }
    input = nullptr;
    inputSize = 0;
    return 0;
}
