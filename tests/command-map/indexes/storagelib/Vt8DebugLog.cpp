// The library's own log, turned on by its own ini file.
constexpr const char* kConfFile = "vantorum8conf.ini";
constexpr const char* kDefaultLogName = "vantorum8debug.txt";

void applyConfigLine(const char* key, const char* value)
{
    if (std::strcmp(key, "DEBUGLEVEL") == 0) {
        uint8_t level = static_cast<uint8_t>(std::strtoul(value, nullptr, 0));
        gVT8Debug.debugLevel = level > 2 ? 0 : level;
    }
}
