// Drive groups on top of the configuration cache: the drive-group section of
// the controller summary, the /cx/dx filters, the configuration clear, and
// the check that drive lists given for a new virtual drive are the spans of
// one drive group.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>
#include <vector>

#include "cmdline/CmdObject.h"
#include "cmdline/TokenIds.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/CtrlDataManager.h"
#include "facade/VantorumFacade.h"
#include "model/Array.h"
#include "model/DiskGroup.h"
#include "model/PhysicalDevice.h"
#include "model/VirtualDisk.h"
#include "output/DebugLog.h"

namespace {

std::string upper(std::string text)
{
    // The lambda takes unsigned char because std::toupper is undefined for negative values, which
    // a plain char can hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// Looks at the first drive-group option alone, in any letter case: "dall" and "DAll" both count,
// but a DALL given second is not seen. Null options give false.
bool allGroupsGiven(KeyValueFinder* options)
{
    KeyValue* first = options ? options->find(TOKEN_OBJ_DG, 0) : nullptr;
    return first && upper(first->getString()) == "DALL";
}

}  // namespace

// The cache is refreshed before the group list is read, and a failed refresh returns its status
// with the document untouched. A missing list counts as success and adds nothing.
int ConfigDataManager::getDGInfo(json::Object& document)
{
    uint32_t status = updateConfig(m_controller, false, false, true, false, false);
    if (status != 0)
        return static_cast<int>(status);
    if (!m_dgList)
        return 0;
    json::Array rows;
    int result = 0;
    for (unsigned short i = 0; i < m_dgList->getCount(); ++i) {
        DiskGroup* dg = m_dgList->get(i);
        dg->getDgTopology(rows, static_cast<uint8_t>(i), false);
        ArrayList<Array*>* arrays = nullptr;
        result = dg->getArrayList(&arrays);
    }
    // The keys appear only if some group produced a row. The count is that of the groups, not of
    // the rows, and the legend is taken from the first group for the whole table.
    if (!rows.empty()) {
        document["Drive Groups"] = json::Number(m_dgList->getCount());
        document["TOPOLOGY"] = std::move(rows);
        std::string legend = m_dgList->getCount() ? m_dgList->get(0)->getDgTopologyLegend() : std::string();
        document.insert(json::Object::Member("Legacy Message", json::String(legend)));
    }
    return result;
}

// Compares plain numbers over all the given options. The DALL form is not tested here, as it is in
// the two filters below.
bool ConfigDataManager::isDgInGivenDgList(uint8_t dgNumber, KeyValueFinder* options)
{
    if (!options)
        return false;
    for (int k = 0; k < options->countKey(TOKEN_OBJ_DG); ++k)
        if (options->find(TOKEN_OBJ_DG, k)->getInt() == dgNumber)
            return true;
    return false;
}

// DALL accepts before anything else is checked, so even a null drive or an absent group list then
// gives true. Otherwise the drive is looked for by target id in each group named.
bool ConfigDataManager::isVdInGivenDgList(VirtualDisk* vd, KeyValueFinder* options)
{
    if (allGroupsGiven(options))
        return true;
    if (!vd || !options || !m_dgList)
        return false;
    std::vector<DiskGroup*> groups;
    for (unsigned short i = 0; i < m_dgList->getCount(); ++i) {
        ArrayList<Array*>* arrays = nullptr;
        if (m_dgList->get(i)->getArrayList(&arrays) == 0 && arrays)
            groups.push_back(m_dgList->get(i));
    }
    VdId* wanted = dynamic_cast<VdId*>(vd->getId());
    for (int k = 0; k < options->countKey(TOKEN_OBJ_DG); ++k) {
        int number = options->find(TOKEN_OBJ_DG, k)->getInt();
        if (number < 0 || static_cast<size_t>(number) >= groups.size())
            continue;
        ArrayList<Array*>* arrays = nullptr;
        if (groups[number]->getArrayList(&arrays) != 0 || !arrays || arrays->getCount() == 0)
            return false;
        ArrayList<VirtualDisk*>* vds = nullptr;
        // The virtual drives of a group are read from its first array alone; the other arrays are
        // not asked.
        if (arrays->get(0)->getVdList(&vds) != 0 || !vds)
            continue;
        for (unsigned short v = 0; v < vds->getCount(); ++v) {
            VdId* id = dynamic_cast<VdId*>(vds->get(v)->getId());
            // Compares target ids, not object addresses. If the drive's id is not a VdId, wanted
            // is null and nothing matches.
            if (id && wanted && id->getTargetId() == wanted->getTargetId())
                return true;
        }
    }
    return false;
}

// Unlike the virtual drive filter, DALL is no shortcut here: it widens the search to every group,
// and the drive must still be a member of one. A drive outside all groups gives false.
bool ConfigDataManager::isPdInGivenDgList(PhysicalDevice* pd, KeyValueFinder* options)
{
    if (!pd || !options)
        return false;
    bool all = allGroupsGiven(options);
    // Drives are matched by the id the drive list and the configuration
    // gave them, so that a drive whose information cannot be read is
    // still found among the members.
    FirmwareDriveId* own = pd->getPdId();
    const uint16_t device = own ? own->getPersistentId() : 0xFFFF;
    // 0xFFFF stands for no id. Without this exit, a drive lacking an id could match a member that
    // carries 0xFFFF.
    if (device == 0xFFFF)
        return false;
    int n = m_dgList ? m_dgList->getCount() : 0;
    if (n == 0)
        return false;
    std::vector<int> examined;
    if (all)
        for (int i = 0; i < n; ++i)
            examined.push_back(i);
    else
        for (int k = 0; k < options->countKey(TOKEN_OBJ_DG); ++k)
            examined.push_back(options->find(TOKEN_OBJ_DG, k)->getInt());
    for (int g : examined) {
        // Must precede the cast below, which would turn -1 into 65535.
        if (g < 0 || g >= n)
            continue;
        ArrayList<Array*>* arrays = nullptr;
        if (m_dgList->get(static_cast<unsigned short>(g))->getArrayList(&arrays) != 0 || !arrays)
            return false;
        for (unsigned short a = 0; a < arrays->getCount(); ++a) {
            ArrayList<PhysicalDevice*>* drives = nullptr;
            // An unreadable array is passed over and the next one tried, whereas an unreadable
            // array list above ends the whole search with false.
            if (arrays->get(a)->getPdList(&drives) != 0 || !drives)
                continue;
            for (unsigned short d = 0; d < drives->getCount(); ++d) {
                FirmwareDriveId* id = drives->get(d) ? drives->get(d)->getPdId() : nullptr;
                if (id && id->getPersistentId() == device)
                    return true;
            }
        }
    }
    return false;
}

int ConfigDataManager::clearConfiguration(bool force)
{
    CtrlDataManager* ctrl = CtrlDataManager::getInstance(m_controller);
    VantorumFacadeKV* facade = VantorumFacadeKV::getInstance();
    if (!ctrl || !facade)
        return -1;
    KV8_DCMD_MBOX mbox;
    // Whatever is not set below goes to the controller as zero.
    std::memset(&mbox, 0, sizeof mbox);
    mbox.b[4] = force ? 1 : 0;
    uint32_t ref = 0;
    // The controller reference has to be read before the clear can be sent. If that fails, its
    // status is returned and nothing is cleared.
    if (const uint32_t status = ctrl->getCtrlRef(&ref))
        return static_cast<int>(status);
    mbox.w[0] = ref;
    return static_cast<int>(facade->clearConfiguration(m_ctrlId, mbox));
}

// Returns 0 when the spans fit the group, -1 without a span list, and otherwise a code for the
// first check that failed. Membership is checked before free space, so a drive from another group
// is reported ahead of unequal extents.
int ConfigDataManager::verfyDgAndPdsForCfgCreation(ArrayList<ArrayList<PhysicalDevice*>*>* spans, DiskGroup* group)
{
    if (!spans)
        return -1;
    ArrayList<Array*>* arrays = nullptr;
    if (!group || group->getArrayList(&arrays) != 0 || !arrays)
        return 8223;
    if (static_cast<uint8_t>(arrays->getCount()) != static_cast<uint8_t>(spans->getCount()))
        return 8226;
    for (unsigned short a = 0; a < arrays->getCount(); ++a) {
        if (!arrays->get(a))
            return 8227;
        bool satisfied = false;
        for (unsigned short s = 0; s < spans->getCount() && !satisfied; ++s) {
            ArrayList<PhysicalDevice*>* span = spans->get(s);
            // An empty span, or one whose first drive is null, is skipped rather than refused; if
            // no span is left to satisfy the test, the result is 8223.
            if (!span || span->getCount() == 0 || !span->get(0))
                continue;
            Array* array = nullptr;
            if (span->get(0)->getArray(&array) != 0 || !array)
                return 8223;
            DiskGroup* dg = nullptr;
            if (array->getDiskGroup(&dg) != 0 || !dg)
                return 8227;
            // Groups are compared by address, so the group passed in and the one reached through
            // the drive must be the same object, not equal copies.
            satisfied = dg == group;
        }
        if (!satisfied)
            return 8223;
    }
    // Array 0 is the yardstick: with three arrays, 0 is compared with 1 and then with 2. A group
    // of one array skips the loop and passes.
    for (unsigned short a = 1; a < arrays->getCount(); ++a) {
        int code = compArraysForMatchingFreeSlots(arrays->get(0), arrays->get(a));
        if (code != 0)
            return code;
    }
    return 0;
}

// Returns 0 when both arrays have the same nonzero number of free extents and each extent of the
// first has an equal in the second, in any order. An array with no free space gives 8230.
int ConfigDataManager::compArraysForMatchingFreeSlots(Array* first, Array* second)
{
    constexpr int kNoMatch = 8230;
    ArrayList<ArraySpaceInfo*>* a = nullptr;
    ArrayList<ArraySpaceInfo*>* b = nullptr;
    int result = 0;
    if (!first || !second || first->getFreeSpaceList(&a) != 0 || second->getFreeSpaceList(&b) != 0 || !a || !b ||
        a->getCount() == 0 || a->getCount() != b->getCount()) {
        // Sets the result instead of returning, since one list may already have been fetched and
        // must still be released below.
        result = kNoMatch;
    } else {
        for (unsigned short i = 0; i < a->getCount() && result == 0; ++i) {
            bool same = false;
            for (unsigned short j = 0; j < b->getCount() && !same; ++j)
                same = ArraySpaceInfo::isSameExtent(a->get(i), b->get(j));
            if (!same)
                result = kNoMatch;
        }
    }
    // The fetched lists belong to this function, and every path comes through here. After a failed
    // or skipped fetch a pointer may still be null.
    deleteSpaceList(a);
    deleteSpaceList(b);
    return result;
}
