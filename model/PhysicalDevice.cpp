/*
 * Builds the drive element around its typed data object and adds the text and rows of a linked
 * spare, if there is one.
 */
#include "model/PhysicalDevice.h"

#include "model/Spare.h"

PhysicalDevice::PhysicalDevice(DriveData* data, Controller* controller)
    : RaidElement(data, controller), pdDataPtr_(data), arrayPtr_(nullptr), sparePtr_(nullptr)
{
}

RaidElement* PhysicalDevice::create(RaidElementData* data, Controller* controller)
{
    // The cast gives null for null data too, so neither case creates an element.
    DriveData* pdData = dynamic_cast<DriveData*>(data);
    return pdData ? new PhysicalDevice(pdData, controller) : nullptr;
}

std::string PhysicalDevice::toString()
{
    std::string text = pdDataPtr_->toString();
    text += sparePtr_ ? sparePtr_->toString() : std::string("\n");
    return text;
}

int PhysicalDevice::getSpareInfo(json::Object& rows)
{
    return sparePtr_ ? sparePtr_->getSpareRows(&rows) : 0;
}
