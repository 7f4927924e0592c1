/*
 * Turns the VD numbers of a command line into pairs of target id and VirtualDisk pointer.
 * selectVds sorts the caller's list in place, then either takes over its entries or resolves each
 * number through findVd, which compares ids read by targetIdOf. The pairs borrow their pointers
 * from that list, so they are usable only while its VDs live.
 */
#include "commands/vd/VdTargets.h"

#include <algorithm>
#include <cctype>

#include "cmdline/TokenIds.h"
#include "datamgr/VolumeDataManager.h"
#include "model/RaidElementId.h"
#include "model/VirtualDisk.h"
#include "output/ResultCatalogue.h"

namespace vdcmd {

std::string upper(std::string text)
{
    // toupper is defined only for EOF and unsigned char values, so the unsigned parameter keeps
    // bytes above 127 from arriving negative.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

bool allWordGiven(KeyValueFinder& finder, unsigned short key, const char* word)
{
    KeyValue* first = finder.find(key, 0);
    // Only the input is upper-cased, so word itself must be in capitals: "vall" matches "VALL".
    return first != nullptr && upper(first->getString()) == word;
}

uint16_t targetIdOf(VirtualDisk* vd)
{
    VdId* id = vd != nullptr ? dynamic_cast<VdId*>(vd->getId()) : nullptr;
    return id != nullptr ? id->getTargetId() : 0xFFFF;
}

uint16_t seqNumOf(VirtualDisk* vd)
{
    FirmwareVdId* id = vd != nullptr ? dynamic_cast<FirmwareVdId*>(vd->getId()) : nullptr;
    return id != nullptr ? id->getSeqNum() : 0;
}

VirtualDisk* findVd(ArrayList<VirtualDisk*>* list, uint16_t targetId)
{
    if (list == nullptr)
        return nullptr;
    for (unsigned short i = 0; i < list->getCount(); ++i)
        if (targetIdOf(list->get(i)) == targetId)
            return list->get(i);
    return nullptr;
}

VdSelection selectVds(KeyValueFinder& finder, ArrayList<VirtualDisk*>* list, bool eachOnce)
{
    VdSelection out;
    out.all = allWordGiven(finder, TOKEN_OBJ_VD, "VALL");
    if (list != nullptr)
        VolumeDataManager::sortVdList(list);
    if (out.all) {
        for (unsigned short i = 0; list != nullptr && i < list->getCount(); ++i)
            out.targets.push_back(VdTarget{targetIdOf(list->get(i)), list->get(i)});
        // With a null list the result has all set and no targets, so callers can't take all as
        // proof that a VD exists.
        return out;
    }
    for (int k = 0; k < finder.countKey(TOKEN_OBJ_VD); ++k) {
        uint16_t id = static_cast<uint16_t>(finder.find(TOKEN_OBJ_VD, k)->getInt());
        // For the numbers 3, 1, 3 the second 3 is dropped when eachOnce is set, leaving 3, 1;
        // otherwise all three stay.
        const auto sameId = [id](const VdTarget& t) { return t.targetId == id; };
        if (eachOnce && std::any_of(out.targets.begin(), out.targets.end(), sameId))
            continue;
        out.targets.push_back(VdTarget{id, findVd(list, id)});
    }
    return out;
}

std::vector<uint32_t> idsFromBitmap(fw::Answer bitmap)
{
    std::vector<uint32_t> ids;
    fw::BitmapView(bitmap).forEach([&ids](uint32_t id) { ids.push_back(id); });
    return ids;
}

std::string vdTerm() { return ResultCatalogue::getInstance()->getTerm(ResultCatalogue::TERM_VD); }
std::string vdsTerm() { return ResultCatalogue::getInstance()->getTerm(ResultCatalogue::TERM_VDS_DET); }

}  // namespace vdcmd
