// The data manager of things: a class, a helper of its file, a table.
namespace {

struct LevelLine {
    int level;
    const char* line;
};

const LevelLine kLevelLines[] = {
    {0, "UcvThing::setLevel - level 0"},
};

void logLevel(int level)
{
    debugLog(4, "ThingDataManager: level %d", level);
}

}  // namespace

class ThingDataManager {
public:
    uint32_t setLevel(int level);
};

uint32_t ThingDataManager::setLevel(int level)
{
    debugLog(3, "ThingDataManager setLevel Entering");
    if (level < 0)
        debugLog(3, "Event not found");
    logLevel(level);
    return level == TOKEN_THING_LEVEL ? 1 : 0;
}
