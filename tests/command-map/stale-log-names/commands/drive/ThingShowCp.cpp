// "/cx/ex/sx show thing [all]": a processor renamed since its log name was
// given, and a word (thing) that only its form names.
class ThingShowCp : public Processor<ThingShowCp> {
public:
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_THING_SHOW};
    static constexpr const char* kLogName = "ShwThngCp";

protected:
    int run(CpController* controller, CmdObject* cmd) override
    {
        // TOKEN_ADPALARMDSBL in a comment is no read.
        if (cmd->options().find(TOKEN_ALL))
            debugLog(4, "ShwThngCp::run - all things");
        return 0;
    }
};

VT_PROCESSOR(ThingShowCp)
