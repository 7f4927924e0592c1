/*
 * Answers questions about a virtual drive by walking its spans to their arrays, and from there to
 * the arrays' spares. The foreign check gives up at the first failure, while the spare search
 * skips spans and spares it cannot follow. The spare list is built on first demand, kept in the
 * object and deleted with it, so callers must not delete it.
 */
#include "model/VirtualDisk.h"

#include "model/Array.h"
#include "model/PhysicalDevice.h"
#include "model/Spare.h"

VirtualDisk::VirtualDisk(VdData* data, Controller* controller)
    : RaidElement(data, controller), vdDataPtr_(data), dedicatedSpareList_(nullptr)
{
}

VirtualDisk::~VirtualDisk() { delete dedicatedSpareList_; }

RaidElement* VirtualDisk::create(RaidElementData* data, Controller* controller)
{
    // Made over any data object; only virtual-drive data ever reaches this slot.
    return data ? new VirtualDisk(dynamic_cast<VdData*>(data), controller) : nullptr;
}

int VirtualDisk::isVdForeign(bool* foreign)
{
    ArrayList<Span*>* spans = nullptr;
    int rc = getSpanList(&spans);
    if (rc != 0)
        return rc;
    if (!spans)
        return -1;
    for (unsigned short i = 0; i < spans->getCount(); ++i) {
        Span* span = spans->get(i);
        if (!span)
            return -1;
        Array* array = nullptr;
        rc = span->getArray(&array);
        if (rc != 0)
            return rc;
        if (!array)
            return -1;
        bool missing = true;
        rc = array->isArrMissing(&missing);
        if (rc != 0)
            return rc;
        // Missing arrays have no say: a drive whose arrays are all missing, or that has an empty
        // span list, ends as not foreign.
        if (missing)
            continue;
        bool arrayForeign = false;
        rc = array->isArrForeign(&arrayForeign);
        if (rc != 0)
            return rc;
        // One present foreign array settles it; later spans are not looked at, so their failures
        // do not show.
        if (arrayForeign) {
            *foreign = true;
            return 0;
        }
    }
    *foreign = false;
    return 0;
}

int VirtualDisk::getDedicatedSpareList(ArrayList<Spare*>** spares)
{
    if (dedicatedSpareList_) {
        *spares = dedicatedSpareList_;
        return 0;
    }
    ArrayList<Span*>* spans = nullptr;
    int rc = getSpanList(&spans);
    if (rc != 0 || !spans) {
        *spares = nullptr;
        return rc != 0 ? rc : -1;
    }
    dedicatedSpareList_ = new ArrayList<Spare*>(4);
    // Spares are matched by device id, not by pointer: if the arrays of two spans both list a
    // spare with device id 12, the second is left out.
    ArrayList<uint16_t> listedIds(4);
    int last = 0;
    for (unsigned short i = 0; i < spans->getCount(); ++i) {
        Span* span = spans->get(i);
        if (!span)
            continue;
        Array* array = nullptr;
        last = span->getArray(&array);
        if (last != 0 || !array)
            continue;
        ArrayList<Spare*>* arraySpares = nullptr;
        last = array->getSpareList(&arraySpares);
        if (last != 0 || !arraySpares)
            continue;
        for (unsigned short j = 0; j < arraySpares->getCount(); ++j) {
            Spare* spare = arraySpares->get(j);
            if (!spare)
                continue;
            PhysicalDevice* pd = nullptr;
            last = spare->getPd(&pd);
            if (last != 0 || !pd)
                continue;
            uint16_t deviceId = kNoId16;
            pd->getDeviceId(&deviceId);
            bool listed = false;
            for (unsigned short k = 0; k < listedIds.getCount() && !listed; ++k)
                listed = listedIds.get(k) == deviceId;
            if (!listed) {
                dedicatedSpareList_->add(spare);
                listedIds.add(deviceId);
            }
        }
    }
    // An empty result is dropped, so the caller gets null and the next call walks the spans again.
    if (dedicatedSpareList_->getCount() == 0) {
        delete dedicatedSpareList_;
        dedicatedSpareList_ = nullptr;
    }
    *spares = dedicatedSpareList_;
    return last;
}
