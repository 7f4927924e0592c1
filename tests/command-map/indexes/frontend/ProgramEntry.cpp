// The entry: the word that silences the log, the OEM edition's log, and the
// output that could not be written.
int programMain(int argc, char** argv)
{
    for (int i = 0; i < argc; ++i) {
        if (strcasecmp(argv[i], "nolog") == 0) {
            debugLevel = 0;
        }
    }
    if (oemEditionMode) {
        debugLogFileName = "thingoem.log";
        debugConfigFileName = "thingoemconf.ini";
        debugLevel = 0;
    }
    if (lostOutput()) {
        std::fprintf(stderr, "%s: the output could not be written: %s\n", programName(0), lostReason());
        return 1;
    }
    return 0;
}
