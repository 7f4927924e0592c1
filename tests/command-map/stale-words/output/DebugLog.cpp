// The program's debug log: its name, its ini file and the level test.
int debugLevel = 3;
std::string debugLogFileName = "thing.log";
std::string debugConfigFileName = "thingconf.ini";

void DebugLogger::readConfig()
{
    if (key == "DEBUGLEVEL") {
        debugLevel = toInt(value);
    } else if (key == "LOGFILENAME") {
        debugLogFileName = value;
    }
}

void DebugLogger::start()
{
    write("------------Debug log started ini=%d level=%d-----\n");
}

// Every other line opens with its time stamp.
void DebugLogger::stamp(char* text)
{
    std::memcpy(text + 24, " : ", 3);
}

int debugLog(int level, const char* format, ...)
{
    if (level > debugLevel || !format) return 0;
    return 1;
}
