/*
 * Matches virtual drives by persistent id; null or another type is unequal.
 */
#include "model/RaidElementId.h"

bool FirmwareVdId::isEqual(VdId* other)
{
    FirmwareVdId* kfi = dynamic_cast<FirmwareVdId*>(other);
    return kfi != nullptr && kfi->getPersistentId() == ldPersistentId_;
}
