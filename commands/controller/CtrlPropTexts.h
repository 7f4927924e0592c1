// Texts of controller property values and the row builders shared by the
// controller property views (/cx show <property>) and the property setter
// (/cx set <property>=<value>).
#pragma once

#include <cstdint>
#include <string>

#include "output/json/Json.h"

namespace ctrlprop {

// "On" / "Off".
const char* onOff(bool on);
// The current drive term ("PD", or "Drive") and pass-through drive term
// ("JBOD", or "NonRAID").
std::string driveTerm();
std::string jbodTerm();
// printf-style formatting into a string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

const char* perstText(unsigned value);           // "Unknown" above 3
const char* refClkText(unsigned value);          // "Unknown" above 3
const char* rebuildModeText(unsigned value);     // 1, 2, else "Unknown"
const char* bootModeText(unsigned value);        // 0, 1, else "Unknown"
std::string coercionText(unsigned value);        // "%d (32 MiB)" ...
const char* cacheOffloadText(unsigned value);    // 1 "256-bit", else "None"
const char* baseEnclLevelText(unsigned value);
std::string reportingOrderText(unsigned value);  // with the JBOD term
const char* detectionTypeText(unsigned value);
const char* correctiveActionText(unsigned value);
const char* errorThresholdText(unsigned value);

// A failure row {"Ctrl_Prop", "Status", "ErrType", "ErrCd", "ErrMsg"} or,
// for status 0, a value row {"Ctrl_Prop", "Value"}. emptyMessageDash puts
// "-" for an empty message (the set command's rows).
void fillCtrlPropRow(int status, const std::string& name, const std::string& text, json::Object& row,
                     const std::string& errorType, bool emptyMessageDash);
// {"Ctrl_Prop", "Value" as a plain number}.
void fillCtrlPropNumberRow(const std::string& name, long value, json::Object& row);

}  // namespace ctrlprop
