// The SAS topology walk of a controller's drive data manager: the topology
// chain of the library is followed from the controller's phys through every
// expander it reaches (breadth first), each expander is asked for its REPORT
// GENERAL data, and the SES devices among the devices on expander phys tie
// expanders to enclosures. Every read of the chain is bounded by its size.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <memory>

#include "datamgr/DriveDataManager.h"
#include "datamgr/PhyConnections.h"
#include "facade/VantorumFacade.h"
#include "output/DebugLog.h"
#include "facade/UnfitAnswer.h"
#include "storagelib/abi/Answer.h"
#include "storagelib/abi/Kv8Structs.h"
#include "storagelib/abi/Mpi3Topology.h"
#include "storagelib/abi/ScsiDevice.h"

using namespace vt8topo;

namespace {

// Builds two expander lists from the cached topology chain: m_expanderMap takes the expanders
// reached, m_expanderList those with a device on their phys that matched an enclosure.
// formExpanderTopology loads the chain, seeds the map from the controller's phys, saves the
// enclosures' path lists, then calls lookupExpander for node after node, which may append to both
// lists. A node is identified by SAS address and IO unit port together, so one expander seen
// through two ports makes two nodes. findEnclosureExpander reads the finished list, while
// populatePortNumber works from the phy connection list instead.
constexpr size_t kReportGeneralBytes = 80;
constexpr size_t kPathEntryBytes = sizeof(KV8_PD_PATH_INFO);

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint64_t le64(const uint8_t* p)
{
    // Byte 7 goes in first and ends on top: the bytes 01 02 followed by six zeros give 0x0201.
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// A bounded view of the topology chain.
struct ChainView {
    // A reference, not a copy: neither the view nor a pointer from at() may be used after
    // m_topology is assigned anew.
    const std::vector<uint8_t>& bytes;
    const uint8_t* at(size_t offset, size_t length) const
    {
        // Null means the range does not fit, so callers test it before reading. The offsets passed
        // in are constants or 16-bit values from the chain, so the sum cannot wrap.
        return offset + length <= bytes.size() ? bytes.data() + offset : nullptr;
    }
    // The phy list at offset, read only within the chain: a list whose
    // header lies past the chain's end or places entries past it is no list.
    fw::ReplyArrayView list(size_t offset) const
    {
        return fw::ReplyArrayView(fw::Answer(bytes.data(), bytes.size()).part(offset), kEntryBytes);
    }
};

// Whether the phy list at offset lies in the chain and is a list.
bool listFits(const ChainView& chain, size_t offset, const fw::ReplyArrayView& list)
{
    return chain.at(offset, kListHead) && list.fits();
}

// The failed read of the topology chain whose phy list of `whose` is no list.
int failUnfitList(const std::string& whose, const fw::ReplyArrayView& list)
{
    // If the view itself fits, it was the list head that failed in listFits, hence the other
    // wording.
    const std::string why = list.fits() ? "it lies past the end of the chain" : fw::unfitWords(list.shape());
    debugLog(4, "DriveDataManager::formExpanderTopology - the phy list of %s: %s", whose.c_str(), why.c_str());
    return static_cast<int>(failUnfitAnswer(
        VT8_STATUS_DATA_BUF_LENGTH, "Could not read the device topology: the phy list of " + whose + " (" + why + ")."));
}

std::string expanderWords(uint64_t sas)
{
    char text[40];
    std::snprintf(text, sizeof text, "expander 0x%016llX", static_cast<unsigned long long>(sas));
    return text;
}

}  // namespace

int DriveDataManager::readTopology()
{
    // The flag is set only at the end, so a failed read is tried again on the next call, while a
    // successful one that brought no chain counts as read.
    if (m_topologyRead)
        return 0;
    VantorumFacade* facade = VantorumFacade::getInstance();
    if (!facade)
        return -1;
    uint8_t* chain = nullptr;
    uint32_t status = facade->getTopology(m_ctrlId, &chain);
    debugLog(4, "DriveDataManager::readTopology - getTopology status:0x%x", status);
    if (status != 0)
        return static_cast<int>(status);
    // Releases the buffer with delete[] on every way out, even if the copy below throws.
    std::unique_ptr<uint8_t[]> owned(chain);
    if (chain) {
        uint32_t size = 0;
        std::memcpy(&size, chain + 4, sizeof size);
        m_topology.assign(chain, chain + size);
    }
    m_topologyRead = true;
    return 0;
}

// reply must have room for 80 bytes and is written only on success. The cache goes by address
// alone, so nodes of one expander on different ports share an answer.
int DriveDataManager::getExpanderReportGeneralInfo(uint64_t sasAddr, uint8_t reply[80])
{
    // Each expander answers once per command: every further phy that leads
    // to it (a wide port, the link back from a cascaded expander) takes the
    // answer it gave.
    for (const auto& [sas, answer] : m_reportGeneral)
        if (sas == sasAddr) {
            std::memcpy(reply, answer.data(), kReportGeneralBytes);
            return 0;
        }
    uint8_t frame[4] = {SMP_FRAME_REQUEST, SMP_REPORT_GENERAL, smpAllocatedDwords(kReportGeneralBytes), 0x00};
    // Starts zeroed, so bytes the request leaves unwritten read as zero; a phy count of zero then
    // makes createExpanderNode drop the expander.
    std::vector<uint8_t> answer(kReportGeneralBytes, 0);
    uint32_t status = smpRequest(sasAddr, 0xFF, frame, sizeof frame, answer.data(), kReportGeneralBytes);
    if (status != 0)
        return static_cast<int>(status);
    std::memcpy(reply, answer.data(), kReportGeneralBytes);
    // Only a good answer is kept, so an expander that failed is asked again when another phy leads
    // to it.
    m_reportGeneral.emplace_back(sasAddr, std::move(answer));
    return 0;
}

// Returns 1 when the pair is already in m_expanderMap, and createExpanderNode leaves the expander
// out on 1.
int DriveDataManager::canAddExpander(uint64_t sasAddr, uint16_t ioUnitPort) const
{
    for (const ExpanderNode& n : m_expanderMap)
        if (n.sasAddr == sasAddr && n.ioUnitPortNum == ioUnitPort)
            return 1;
    return 0;
}

int DriveDataManager::isExpanderAdded(uint64_t sasAddr, uint16_t ioUnitPort) const
{
    for (const ExpanderNode& n : m_expanderList)
        if (n.sasAddr == sasAddr && n.ioUnitPortNum == ioUnitPort)
            return 1;
    return 0;
}

// Appends the expander at recordOffset to m_expanderMap. An offset outside the chain, a record of
// another type, a failed REPORT GENERAL or a known pair is passed over without an error, so one
// such expander does not stop the walk.
void DriveDataManager::createExpanderNode(size_t recordOffset, uint16_t ioUnitPort)
{
    ChainView chain{m_topology};
    const uint8_t* record = chain.at(recordOffset, kDeviceRecord);
    if (!record || record[kRecType] != kExpander)
        return;
    const uint64_t sas = le64(record + kSasAddress);
    uint8_t reply[kReportGeneralBytes] = {};
    if (getExpanderReportGeneralInfo(sas, reply) != 0 || reply[9] == 0)
        return;
    if (canAddExpander(sas, ioUnitPort))
        return;
    // The tables hold 128 expanders; a further one is left out, said once.
    if (m_expanderMap.size() >= kMaxExpanders) {
        debugLog(4, "DriveDataManager::createExpanderNode - expander map full, 0x%llx left out",
                 static_cast<unsigned long long>(sas));
        return;
    }
    ExpanderNode node;
    node.sasAddr = sas;
    // The logical ID stands high byte first in bytes 12 to 19, unlike the little-endian fields of
    // the chain: 50 01 02 03 04 05 06 07 becomes 0x5001020304050607.
    for (int i = 0; i < 8; ++i)
        node.tmpEncLogID = node.tmpEncLogID << 8 | reply[12 + i];
    node.numPhys = reply[9];
    node.ioUnitPortNum = ioUnitPort;
    node.phyListOffset = le16(record + kRecListOffset);
    node.zoningEnabled = reply[36] & 0x01;
    m_expanderMap.push_back(node);
}

int DriveDataManager::saveEnclosureDriveInformation()
{
    int status = GetEnclosureInfo();
    if (status != 0)
        return status;
    m_enclPdPathInfoArrList.clear();
    ArrayList<EnclosureRecord*> list(4);
    if (getAllEnclosureList(&list) != 0)
        return status;
    for (unsigned short i = 0; i < list.getCount(); ++i) {
        // Takes ownership of the record, so it is freed at the end of the round, also on continue.
        std::unique_ptr<EnclosureRecord> record(list.get(i));
        const uint16_t ses = record->sesPersistentId;
        if (ses == 0xFFFF)
            continue;
        fw::HeldAnswer paths;
        status = getEnclPDInfo(ses, &paths);
        if (status != 0 || !paths)
            continue;
        // The path list as it arrived (it fits its records when read).
        m_enclPdPathInfoArrList.emplace_back(ses, std::vector<uint8_t>(paths.bytes(), paths.bytes() + paths.arrived()));
    }
    return status;
}

// Returns 1 with *enclPersistentId set, or 0 with it untouched. The fallback at the end depends on
// the walk order, since it finds only expanders that lookupExpander has already listed.
int DriveDataManager::isValidEnclosureSESPersistentId(uint16_t persistentId, uint16_t* enclPersistentId,
                                                      uint64_t enclLogicalId, uint16_t ioUnitPort)
{
    // The path information of the enclosures' SES devices names the
    // enclosure of each device.
    for (const auto& [ses, bytes] : m_enclPdPathInfoArrList) {
        if (ses != persistentId)
            continue;
        const fw::ReplyArrayView view(fw::Answer(bytes.data(), bytes.size()), kPathEntryBytes);
        for (size_t i = 0; i < view.count(); ++i) {
            const uint8_t* p = view.at(i);
            // The first entry with bit 0 of flags set decides. If the list has none, the search
            // goes on to the listed expanders below.
            if (p[offsetof(KV8_PD_PATH_INFO, flags)] & 0x01) {
                *enclPersistentId = le16(p + offsetof(KV8_PD_PATH_INFO, enclPersistentId));
                return 1;
            }
        }
    }
    // Match not found: a second expander of a listed enclosure.
    for (const ExpanderNode& n : m_expanderList)
        if (n.tmpEncLogID == enclLogicalId && n.ioUnitPortNum == ioUnitPort) {
            *enclPersistentId = n.enclPersistentId;
            return 1;
        }
    return 0;
}

// Appends the expanders attached to this one to the map and checks its other devices against the
// enclosures. A non-zero return means its phy list is unfit, and that ends the whole walk.
int DriveDataManager::lookupExpander(const ExpanderNode& walked)
{
    m_visitedExpanders.emplace_back(walked.sasAddr, walked.ioUnitPortNum);
    ChainView chain{m_topology};
    const fw::ReplyArrayView phys = chain.list(walked.phyListOffset);
    if (!listFits(chain, walked.phyListOffset, phys))
        return failUnfitList(expanderWords(walked.sasAddr), phys);
    for (size_t i = 0; i < phys.count(); ++i) {
        const uint8_t* e = phys.at(i);
        const uint8_t type = e[kPhyAttachedType];
        const uint16_t offset = le16(e + kPhyAttachedOffset);
        if (type == kExpander) {
            createExpanderNode(offset, e[kPhyIoUnitPort]);
            continue;
        }
        if ((type != kSasSata && type != kVirtual) || offset == 0)
            continue;
        // The type picks both the length checked here and the place of the persistent ID below, so
        // the two must change together.
        const uint8_t* record = chain.at(offset, type == kVirtual ? kVirtualRecord : kDeviceRecord);
        if (!record)
            continue;
        const uint16_t persistentId = le16(record + (type == kVirtual ? kVirtualPersistentId : kSasPersistentId));
        uint16_t enclId = 0;
        if (!isValidEnclosureSESPersistentId(persistentId, &enclId, walked.tmpEncLogID, walked.ioUnitPortNum))
            continue;
        // The first matching device supplies the enclosure IDs of this node; later matches change
        // nothing.
        if (isExpanderAdded(walked.sasAddr, walked.ioUnitPortNum))
            continue;
        if (m_expanderList.size() >= kMaxExpanders) {
            debugLog(4, "DriveDataManager::lookupExpander - expander list full");
            return 0;
        }
        ExpanderNode listed = walked;
        listed.enclSesPersistentId = persistentId;
        listed.enclPersistentId = enclId;
        m_expanderList.push_back(listed);
    }
    return 0;
}

int DriveDataManager::formExpanderTopology()
{
    debugLog(3, "DriveDataManager::formExpanderTopology Entering");
    int status = readTopology();
    if (status != 0)
        return status;
    // Cleared only after the read succeeded, so a failed read leaves the former lists standing.
    m_expanderMap.clear();
    m_expanderList.clear();
    m_visitedExpanders.clear();
    if (m_topology.empty())
        return 0;
    ChainView chain{m_topology};
    const uint8_t* controller = chain.at(kControllerRecord, kControllerBytes);
    // A chain without a controller record in its place gives empty lists and success.
    if (!controller || controller[kRecType] != kController)
        return 0;
    const size_t listOffset = le16(controller + kRecListOffset);
    const fw::ReplyArrayView phys = chain.list(listOffset);
    if (!listFits(chain, listOffset, phys))
        return failUnfitList("the controller", phys);
    for (size_t i = 0; i < phys.count(); ++i) {
        const uint8_t* e = phys.at(i);
        if (e[kPhyAttachedType] == kExpander)
            createExpanderNode(le16(e + kPhyAttachedOffset), e[kPhyIoUnitPort]);
    }
    // Must come before the walk, which matches devices against the path lists saved here. Its
    // status is not used: without path lists the expanders still reach the map.
    saveEnclosureDriveInformation();
    // Breadth first: records appended while walking are walked in turn.
    for (size_t i = 0; i < m_expanderMap.size(); ++i) {
        // Copied, and the loop goes by index, because lookupExpander may append to m_expanderMap
        // while it still uses the node.
        const ExpanderNode node = m_expanderMap[i];
        const auto key = std::make_pair(node.sasAddr, node.ioUnitPortNum);
        if (std::find(m_visitedExpanders.begin(), m_visitedExpanders.end(), key) != m_visitedExpanders.end())
            continue;
        status = lookupExpander(node);
        if (status != 0)
            return status;
    }
    debugLog(3, "DriveDataManager::formExpanderTopology Exiting map:%zu list:%zu", m_expanderMap.size(),
             m_expanderList.size());
    return 0;
}

// Gives the first match in walk order when an enclosure has several expanders. The pointer leads
// into m_expanderList and does not outlast the next formExpanderTopology.
const ExpanderNode* DriveDataManager::findEnclosureExpander(uint16_t enclPersistentId) const
{
    for (const ExpanderNode& n : m_expanderList)
        if (n.enclPersistentId == enclPersistentId)
            return &n;
    return nullptr;
}

// Writes only the ports it finds and does not return their number, so the caller must preset the
// array to tell used entries from unused ones.
int DriveDataManager::populatePortNumber(uint64_t sasAddr, uint8_t ports[kMaxZonePorts])
{
    VantorumFacade* facade = VantorumFacade::getInstance();
    if (!facade)
        return -1;
    fw::HeldAnswer list;
    uint32_t status = facade->getSASPhyConnectionsInfo(m_ctrlId, &list);
    if (status != 0 || !list)
        return static_cast<int>(status);
    fw::ReplyArrayView view = phylist::entries(list);
    size_t used = 0;
    // The phys of a wide port repeat its number, so ports 0, 0, 1, 1 are stored as 0, 1.
    auto add = [&](uint8_t port) {
        for (size_t k = 0; k < used; ++k)
            if (ports[k] == port)
                return;
        // The array holds four ports; a fifth is left out.
        if (used < kMaxZonePorts)
            ports[used++] = port;
        else
            debugLog(4, "DriveDataManager::populatePortNumber - port %u left out", port);
    };
    // Pass 0 takes only phys attached to sasAddr. Pass 1 runs only if that found no port, and then
    // accepts the valid ports of the same device kind whatever their attached address.
    for (int pass = 0; pass < 2 && used == 0; ++pass) {
        for (size_t i = 0; i < view.count(); ++i) {
            const uint8_t* e = view.at(i);
            if ((e[phylist::kDeviceInfoAt] & 0x0F) != 2 || !(e[phylist::kFlagsAt] & phylist::kPortValid))
                continue;
            if (pass == 0 && le64(e + phylist::kAttachedAt) != sasAddr)
                continue;
            add(e[phylist::kPortOrLinkAt]);
        }
    }
    return 0;
}
