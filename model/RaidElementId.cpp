#include "model/RaidElementId.h"

bool VdIdKfi::isEqual(VdId* other)
{
    VdIdKfi* kfi = dynamic_cast<VdIdKfi*>(other);
    return kfi != nullptr && kfi->getPersistentId() == ldPersistentId_;
}
