// The entry: the word that silences the log, and the OEM edition's log.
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
    return 0;
}
