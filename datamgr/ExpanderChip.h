// Diagnostics of the chip behind an enclosure (the SAS expander or enclosure
// processor), read through vendor buffer commands to the enclosure's SES
// device: expander memory, chip identification (Tarvel or Ryx family),
// flash regions and flash tables, the firmware trace and health log, the
// configuration pages, the state listing and, for Ryx chips, the phy and
// route reports. Each report writes the text a support engineer reads into
// a stream the caller owns; writeExpanderReports puts them into the files
// of an enclosure folder of a log collection.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

class DriveDataManager;

// The enclosure the diagnostics work on, as the enclosure list and the
// expander list of the topology walk describe it.
struct ExpanderTarget {
    uint16_t enclPersistentId = 0;
    uint16_t sesPersistentId = 0;   // target of every SCSI request
    uint8_t enclType = 0;           // 1 virtual SES, 2 SAS expander, 3 managed PCIe switch
    uint8_t enclSubtype = 0;
    bool inExpanderList = false;    // the topology walk found the enclosure's expander
    uint64_t sasAddress = 0;        // from the expander list
    uint16_t numPhys = 0;           // from the expander list
};

// One phy of a Ryx chip as its status and register blocks describe it.
struct RyxPhyRecord {
    uint8_t phy = 0;
    uint8_t enabled = 0;
    uint8_t tail = 0;
    uint8_t zoning = 0;
    uint8_t zoneGroup = 0;
    // Protocol flags in report order: SMPI, STPI, SSPI, SMPT, STPT, SSPT, SATAT, PRTSL.
    uint8_t protocols[8] = {};
    uint8_t linkRate = 0;
    uint8_t attachedType = 0;       // 0 none, 1 end device, other: expander
    uint8_t attachedReason = 0;     // status word 1 bits 24-27
    uint64_t attachedSas = 0;
    uint8_t attachedPhy = 0;
    uint8_t hwMinRate = 0;
    uint8_t hwMaxRate = 0;
    uint32_t rateWord = 0;          // status word 8
    uint8_t route = 0;              // 0 direct, 1 subtractive, 2 table
    uint64_t ownSas = 0;            // status words 2 and 3
    uint8_t word11Flags[3] = {};
    uint8_t word11Code = 0;
    uint32_t data[4] = {};          // the phy data block
    uint8_t edfb = 0;
    uint8_t errl = 0;
    uint16_t extra[3] = {};         // the extra status word's three fields
};

class ExpanderChip {
public:
    ExpanderChip(DriveDataManager& manager, const ExpanderTarget& target);

    const ExpanderTarget& target() const { return m_target; }
    // The family found by isEnclSupported.
    uint8_t isTarvel() const { return m_isTarvel; }
    uint8_t ryxLayout() const { return m_ryxLayout; }
    // Sets the family without asking the chip (tests of one report).
    void setFamily(uint8_t isTarvel, uint8_t ryxLayout);

    // ---- memory access and identification ----
    int getExpSasAddress(uint64_t* sasAddress) const;
    int getNumberOfPhysCount(uint32_t* count) const;
    int dwxiMemoryRead32(uint32_t address, uint8_t* out, uint32_t length);
    int dwxiMemoryWrite32(uint32_t address, const uint8_t* in, uint32_t length);
    int quorvaneScsiMemoryRead(uint32_t address, uint8_t* out, uint32_t length);
    int quorvaneScsiMemoryWrite(uint32_t address, const uint8_t* in, uint32_t length);
    int getComponentId(uint32_t* value, uint32_t address, uint32_t length = 4);
    int getExpComponentIDonSMPInterface(uint32_t* componentId, uint8_t* revision);
    // 0 when the enclosure carries a supported chip; sets the family.
    int isEnclSupported(uint8_t* isTarvel, uint8_t* ryxLayout);
    static int isTarvelComponentId(uint32_t id);
    static int isRyxComponentId(uint32_t id);
    static int isRyxLayout1ComponentId(uint32_t id);
    static uint32_t swapDwordBytes(uint32_t word);

    // ---- flash regions, health log and flash tables ----
    int getRegionSize(uint32_t* size, uint8_t bufferId);
    int tarveliPowerOnSenseIsECCEnabled();
    int ryxReadRegionToBuffer(uint8_t bufferId, uint8_t* buffer, uint32_t size);
    // Size, allocation and read in one; a size of 0 is refused.
    int ryxiGetRegion(uint8_t bufferId, std::vector<uint8_t>& region);
    int processEnclFirmwareHealthLogs(std::ostream& out);
    int tarvelSGRegionHasData(uint8_t regionId);
    int tarvelSGShowFlashTable(std::ostream& out);
    int ryxiUploadBootloaderFlashTable(std::ostream& out, std::vector<uint8_t>& table);
    int ryxRegionHasData(uint32_t regionOffset);
    int ryxPrintFlashTable(const std::vector<uint8_t>& table, std::ostream& out);
    int processEnclShowFtblCommand(std::ostream& out);
    static const char* regionNameText(uint8_t regionId);

    // ---- firmware trace ----
    int processFwTrace(std::ostream& out);
    static int decodeTraceBuffer(const uint8_t* buffer, uint32_t size, std::ostream& out);

    // ---- Ryx phy registers ----
    static int ryxIsTailPhy(uint8_t phy, uint32_t phyCount);
    static int ryxPhyBlockAddressLayout0(uint8_t phy, uint32_t* address);
    static int ryxPhyBlockAddressLayout1(uint8_t phy, uint32_t* address);
    static int ryxPhyStatusBlockAddress(uint8_t phy, uint32_t* address, uint32_t phyCount);
    static int ryxiGetSxpGenRegsAddrFromPhy(uint8_t phy, uint32_t* address, uint32_t phyCount);
    int ryxiGetConfigPage(uint16_t pageId, uint8_t qualifier, std::vector<uint8_t>& page);
    int ryxiIsPhyEnabled(uint8_t phy);
    int ryxFillEDFBDetails(RyxPhyRecord& record, uint8_t phy, uint32_t phyCount);
    int ryxGetPhy(RyxPhyRecord& record, uint8_t phy, uint32_t phyCount, uint8_t edfb);
    int ryxGetProgrammedMaxMinLinkRates(uint8_t phy, uint8_t* minimum, uint8_t* maximum, uint32_t phyCount);

    // ---- Ryx phy and route reports ----
    static const char* ryxLinkRateText(uint8_t code);
    int ryxGetRouteTableEntry(uint32_t index);
    int ryxGetRouteTableEntryRetry(uint32_t index);
    int processRyxRouteInfo(std::ostream& out);
    int processRyxPhySpeedInfo(std::ostream& out);
    int processRyxPhyDirectAttachedInfo(std::ostream& out);
    int processRyxPhyEdfbInfo(std::ostream& out);
    int processRyxPhyErrorCounters(std::ostream& out);

    // ---- state and manufacturing listing ----
    int processEnclShowCommand(std::ostream& out);

    // ---- configuration pages ----
    int processEnclConfigPages(std::ostream& out);
    static void dumpHexMemory(const uint8_t* data, uint32_t length, uint32_t base, std::ostream& out);
    static const char* lookupConfigPageName(uint16_t pageId);

private:
    // One SCSI request to the SES device (direction 1 to the device, 2 from
    // it); *arrived (when given) the bytes of the data that arrived.
    int scsi(const uint8_t* cdb, uint8_t cdbLength, void* data, uint32_t length, uint32_t direction,
             uint32_t* arrived = nullptr);
    // A request that brings `length` bytes from the device of which the
    // first `need` (all of them by default) must arrive: less is a failed
    // read of the device, named in its row.
    int scsiIn(const uint8_t* cdb, uint8_t cdbLength, uint8_t* data, uint32_t length, uint32_t need = UINT32_MAX);
    int smp(const uint8_t* request, uint32_t requestLength, uint8_t* response, uint32_t responseLength);
    int readChunked(uint8_t bufferId, uint8_t* buffer, uint32_t size, uint32_t chunk);

    // Listing pieces.
    void ryxShowExpanderState(std::ostream& out);
    int dwxGetFirmwareRegionVersion(uint8_t bufferId, uint32_t* version);
    void ryxPrintFirmwareVersion(std::ostream& out);
    void tarvelSGPrintSecureFwInfo(std::ostream& out);
    void ryxPrintMfgDetails(std::ostream& out);
    void ryxiAssignMacAddress(std::ostream& out);
    void ryxiAssignIPAddress(std::ostream& out);
    void ryxiAssignMfgRevision(std::ostream& out);
    void ryxPrintPlatformSerial(std::ostream& out);
    void ryxAddTemperatureDetails(std::ostream& out);
    int ryxGetTemperatureValueFromSESInCelsius(int32_t* degrees);

    // Configuration page walks.
    int ryxIteratePagesInBuffer(uint8_t bufferId, const uint8_t* region, uint32_t size, std::ostream& out);
    int ryxPerformConfigurationPageDump(std::ostream& out);

    int ryxPhyReportStart(std::ostream& out, const char* noPhys, uint32_t* phyCount);
    // A report of one row per phy record: the header, then row for each phy;
    // a record that cannot be read ends it with failure, a row with -1 too.
    int ryxPhyTable(std::ostream& out, const char* noPhys, const std::string& header, uint8_t edfb,
                    const char* failure, const std::function<int(uint32_t, const RyxPhyRecord&)>& row);

    DriveDataManager& m_manager;
    ExpanderTarget m_target;
    uint8_t m_isTarvel = 0;
    uint8_t m_ryxLayout = 0;
    // Last read entry of each route table index: index, state, WWID high,
    // WWID low, phy maps of phys 0-31 and 32-63.
    std::vector<uint32_t> m_routeCache;
    // What does not change while a command runs, read once: the chip's
    // configuration pages and its ECC sense (-1 not read yet).
    std::map<uint16_t, std::vector<uint8_t>> m_pages;
    int m_ecc = -1;
};

// Every report of the enclosure's chip into its file in folder (which must
// exist): fwtrace.txt, show_ftbl.txt, fwlogs.txt, show.txt,
// config_pages.txt, phy_edfb.txt, phy_da.txt, phy_speed.txt and route.txt
// (a Tarvel chip's from the expander's SMP tables), and for Ryx chips
// phy_error_counters.txt; for Tarvel chips ubm_info.txt and
// phy_ubm_info.txt. Progress and error lines go to progress. Each report
// is a step of its own (StepReads): the reads it failed over are named in
// its file. Returns -1 (nothing written) for an enclosure without a
// supported chip, else the status of the first report that failed (its
// result, or the status of a read it failed over: StepReads::finish).
int writeExpanderReports(DriveDataManager& manager, const ExpanderTarget& target, const std::string& folder,
                         std::ostream& progress);
// The two halves of the above for a caller that prints before the files:
// the chip's family (0, or -1 for an enclosure without a supported chip),
// then the files of an identified chip.
int identifyExpanderChip(ExpanderChip& chip, uint8_t& isTarvel);
// A Tarvel chip's phy error counters are a document of the command layer:
// tarvelPhyErrorCounters (when given) writes them after the trace, with its
// own lines into progress, and returns its result. Each file that could not
// be written is told as a write into unwritten, when given ("Could not
// write <path>: <reason>").
int writeExpanderReports(DriveDataManager& manager, ExpanderChip& chip, bool isTarvel, const std::string& folder,
                         std::ostream& progress,
                         const std::function<int(std::ostream& progress)>& tarvelPhyErrorCounters = nullptr,
                         std::vector<std::string>* unwritten = nullptr);
