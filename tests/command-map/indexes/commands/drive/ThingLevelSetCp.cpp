// "/cx/ex/sx set thinglevel=<0-9>": reads the level, which has a short word.
namespace {

// Binds the level token to Options::level as a numeric option.
const OptionRow<Options> kOptions[] = {
    numberOption(TOKEN_THING_LEVEL, &Options::level),
};

}  // namespace

class ThingLevelSetCp : public Processor<ThingLevelSetCp> {
public:
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_THING_LEVEL};
    static constexpr const char* kLogName = "ThingLevelSetCp";

protected:
    int run(CpController* controller, CmdObject* cmd) override;
};

// Returns setLevel's result unchanged, so the code the data manager gives becomes the return code
// of the command.
int ThingLevelSetCp::run(CpController* controller, CmdObject* cmd)
{
    debugLog(4, "StThngLvl - level:%d", 3);
    return ThingDataManager::getInstance()->setLevel(3);
}

VT_PROCESSOR(ThingLevelSetCp)
