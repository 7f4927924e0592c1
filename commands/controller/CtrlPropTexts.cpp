/*
 * Turns raw controller property codes into the words shown to the user and builds the JSON rows
 * that carry them. The text functions keep no state between calls, and those whose wording depends
 * on the drive terms ask the result catalogue each time. A code outside a table gives an unknown
 * text, is masked or falls to a default, so no lookup runs past its table. The row builders fill
 * an object owned by the caller, and the status alone decides between a value row and a failure
 * row.
 */
#include "commands/controller/CtrlPropTexts.h"

#include <cstdarg>
#include <cstdio>

#include "output/ResultCatalogue.h"

namespace ctrlprop {

const char* onOff(bool on)
{
    return on ? "On" : "Off";
}

std::string driveTerm()
{
    return catalogueTerm("[STR_PD_OBJ]");
}

std::string jbodTerm()
{
    return catalogueTerm("[STR_JBOD_OBJ]");
}

std::string format(const char* fmt, ...)
{
    // Text longer than 1023 characters is cut, still terminated, and the return copies the buffer
    // into a string before it goes out of scope.
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return text;
}

const char* perstText(unsigned value)
{
    static const char* const texts[] = {"Default (No Override)", "Deasserted", "Asserted",
                                        "Deasserted upon Backplane Failure."};
    return value < 4 ? texts[value] : "Unknown";
}

const char* refClkText(unsigned value)
{
    static const char* const texts[] = {"Default (No Override)", "Enable", "Disable",
                                        "Enabled upon Backplane Failure"};
    return value < 4 ? texts[value] : "Unknown";
}

const char* rebuildModeText(unsigned value)
{
    return value == 1 ? "Rebuild" : value == 2 ? "Host I/O" : "Unknown";
}

const char* bootModeText(unsigned value)
{
    return value == 0 ? "COE" : value == 1 ? "SMOE" : "Unknown";
}

std::string coercionText(unsigned value)
{
    // Codes above 2 keep their number in the text: 1 gives "1 (128 MiB)" and 7 gives "7
    // (Unknown)".
    const char* fmt = value == 0 ? "%d (32 MiB)" : value == 1 ? "%d (128 MiB)" : value == 2 ? "%d (1 GiB)"
                                                                                            : "%d (Unknown)";
    return format(fmt, static_cast<int>(value));
}

const char* cacheOffloadText(unsigned value)
{
    return value == 1 ? "256-bit" : "None";
}

const char* baseEnclLevelText(unsigned value)
{
    return value == 1 ? "Enclosure level enumeration start with One" : "Enclosure level enumeration start with Zero";
}

std::string reportingOrderText(unsigned value)
{
    return value == 0 ? format("Logical drives are reported after %s devices", jbodTerm().c_str())
                      : format("Logical drives are reported prior to %s devices.", jbodTerm().c_str());
}

const char* detectionTypeText(unsigned value)
{
    static const char* const texts[] = {"Disabled", "Enabled, High latency is OK", "Enabled, High latency is Not OK",
                                        "Enabled, Use NVDATA value"};
    // The mask keeps the index within 0 to 3, so a 5 reads as entry 1.
    return texts[value & 3u];
}

const char* correctiveActionText(unsigned value)
{
    return value & 1u ? "Take Corrective Action" : "Only Log Events";
}

const char* errorThresholdText(unsigned value)
{
    static const char* const texts[] = {"Every 8 Hours", "Every 1 Hours", "Every 15 minutes", "Every 5 minutes"};
    return texts[value & 3u];
}

void fillCtrlPropRow(int status, const std::string& name, const std::string& text, json::Object& row,
                     const std::string& errorType, bool emptyMessageDash)
{
    row["Ctrl_Prop"] = json::String(name);
    if (status == 0) {
        row["Value"] = json::String(text);
        return;
    }
    row["Status"] = json::String("Failed");
    // An empty error type becomes "-" in every failure row, while an empty message does so only
    // when emptyMessageDash is set.
    row["ErrType"] = json::String(errorType.empty() ? std::string("-") : errorType);
    row["ErrCd"] = json::Number(status, 1);
    row["ErrMsg"] = json::String(text.empty() && emptyMessageDash ? std::string("-") : text);
}

void fillCtrlPropNumberRow(const std::string& name, long value, json::Object& row)
{
    row["Ctrl_Prop"] = json::String(name);
    row["Value"] = json::Number(value);
}

}  // namespace ctrlprop
