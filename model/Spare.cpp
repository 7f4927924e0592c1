/*
 * Reports hot spares as rows or text and links spares and spans to their arrays. A spare counts as
 * dedicated once an array has been added to it, whatever the flags of its record say; enclosure
 * affinity comes from the record. The getters of linked objects return -1 and leave the output
 * untouched while nothing is linked, so callers must check the status.
 */
#include "model/Spare.h"

#include <cstdio>

#include "output/DebugLog.h"
#include "output/ResultCatalogue.h"
#include "model/Array.h"

int FirmwareSpareData::hasEnclAffinity(bool* affinity)
{
    // Without a record *affinity keeps the caller's value. With flags 0x03 the mask 0x02 leaves
    // 0x02, so the result is true.
    if (!record_)
        return -1;
    *affinity = (record_[12] & 0x02) != 0;
    return 0;
}

RaidElement* Spare::create(RaidElementData* data, Controller* controller)
{
    SpareData* spareData = dynamic_cast<SpareData*>(data);
    // Data of another type gives null and stays with the caller, as no element took it over.
    return spareData ? new Spare(spareData, controller) : nullptr;
}

int Spare::addDedicatedArray(Array* array)
{
    if (!dedicatedArrays_)
        dedicatedArrays_ = new ArrayList<Array*>(4);
    dedicatedArrays_->add(array);
    return 0;
}

int Spare::getPd(PhysicalDevice** pd)
{
    if (!pd_)
        return -1;
    *pd = pd_;
    return 0;
}

int Spare::getDedicatedArrayList(ArrayList<Array*>** list)
{
    if (!dedicatedArrays_)
        return -1;
    *list = dedicatedArrays_;
    return 0;
}

std::string Spare::dedicatedArrayRefs()
{
    std::string refs;
    if (!dedicatedArrays_)
        return refs;
    for (unsigned short i = 0; i < dedicatedArrays_->getCount(); ++i) {
        Array* array = dedicatedArrays_->get(i);
        uint16_t ref = 0;
        if (!array || array->getArrayRef(&ref) != 0)
            continue;   // neither the reference nor its separator
        if (i != 0)
            refs += ", ";
        refs += std::to_string(ref);
    }
    return refs;
}

std::string Spare::typeText(bool dedicated)
{
    // The cut applies to the whole text: "Dedicated " takes 10 of the 24 characters and leaves 14
    // for the catalogue term.
    return ((dedicated ? "Dedicated " : "Global ") + catalogueTerm("[STR_OBJ_SPARE]")).substr(0, 24);
}

void Spare::unreadSpareRows(bool dedicated, json::Object* rows)
{
    (*rows)["Type"] = json::String(typeText(dedicated));
    (*rows)["Enclosure Affinity"] = json::String("Unknown");
    if (dedicated)
        (*rows)["Dedicated Array(s)"] = json::String("Unknown");
}

int Spare::getSpareRows(json::Object* rows)
{
    (*rows)["Type"] = json::String(typeText(isDedicated()));
    // The preset decides the row when there is no record: it then reads "No".
    bool affinity = false;
    hasEnclAffinity(&affinity);
    (*rows)["Enclosure Affinity"] = json::String(affinity ? "Yes" : "No");
    if (isDedicated())
        (*rows)["Dedicated Array(s)"] = json::String(dedicatedArrayRefs().substr(0, 255));
    return 0;
}

std::string Spare::toString()
{
    std::string text = catalogueTerm("[STR_OBJ_HOTSPARE]") + " Information: \n";
    text += "Type: ";
    text += isDedicated() ? "Dedicated" : "Global";
    bool affinity = false;
    hasEnclAffinity(&affinity);
    if (affinity)
        text += ", with enclosure affinity";
    if (isDedicated())
        text += "Array #: " + dedicatedArrayRefs();
    text += "\n";
    return text;
}

RaidElement* Span::create(RaidElementData* data, Controller* controller)
{
    return data ? new Span(data, controller) : nullptr;
}

int Span::getArray(Array** array)
{
    if (!array_)
        return -1;
    *array = array_;
    return 0;
}
