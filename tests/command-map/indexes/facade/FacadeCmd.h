// How run() logs around its one issue: the exit line, its level, the opcode
// line and the "VT return code" line.
struct RunLog {
    const char* exit;
    int exitLevel;
    bool opcode;
    bool vtCode;
};
constexpr RunLog kLogUsual = {"%s Exiting with retCode:0x%x", 3, true, false};
constexpr RunLog kLogDash = {"%s - Exiting with retCode:0x%x", 3, true, false};
