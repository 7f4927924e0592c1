// The six element creators and their one registration per process.
#include "model/Array.h"
#include "model/DiskGroup.h"
#include "model/PhysicalDevice.h"
#include "model/Spare.h"
#include "model/VirtualDisk.h"

// Gives the process-wide element factory one creator for each of six element kinds. Every line
// pairs a RAID_ELEMENT key with a class's static create function, wrapped by makeCreator. The
// function keeps no record of having run, so calling it once is the caller's part.
void registerRaidElementCreators()
{
    RaidElementFactory* factory = RaidElementFactory::getInstance();
    factory->registerCreator(RAID_ELEMENT_PD, RaidElementFactory::makeCreator(PhysicalDevice::create));
    factory->registerCreator(RAID_ELEMENT_VD, RaidElementFactory::makeCreator(VirtualDisk::create));
    factory->registerCreator(RAID_ELEMENT_ARRAY, RaidElementFactory::makeCreator(Array::create));
    factory->registerCreator(RAID_ELEMENT_DG, RaidElementFactory::makeCreator(DiskGroup::create));
    factory->registerCreator(RAID_ELEMENT_SPARE, RaidElementFactory::makeCreator(Spare::create));
    factory->registerCreator(RAID_ELEMENT_SPAN, RaidElementFactory::makeCreator(Span::create));
}
