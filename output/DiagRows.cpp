// Result rows of the controller's diagnostic data: stored snapdumps and
// their fetches, host diagnostic buffers and the diagnostic triggers.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "output/ResultReporter.h"

namespace {

// Formats into a fixed 160-byte buffer, so a longer text is cut at 159 characters instead of
// overrunning. The longest text built below, ReplyInfo with every value at full width, takes 96.
// The attribute lets the compiler check the arguments against the format.
std::string printed(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string printed(const char* format, ...)
{
    char text[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// Builds the value byte by byte, so neither the host's byte order nor the alignment of p matters:
// bytes 0x34 0x12 give 0x1234.
uint16_t le16(const std::uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const std::uint8_t* p)
{
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

const char* bufferTypeText(std::uint8_t type)
{
    // The known values are not contiguous: 0 and 4 to 15 fall through to "Unknown", like
    // everything above 16.
    switch (type) {
    case 1: return "Trace";
    case 2: return "Firmware";
    case 3: return "Reserved";
    case 16: return "Driver";
    default: return "Unknown";
    }
}

const char* bufferStatusText(std::uint8_t status)
{
    switch (status) {
    case 1: return "NotAllocated";
    case 2: return "Resumed";
    case 3: return "Paused";
    case 4: return "Released";
    default: return "Unknown";
    }
}

const char* triggerTypeText(std::uint8_t type)
{
    // Value 2, "Element", is also the one formDiagBufferQueryObject tests to decide how the
    // trigger data is laid out.
    switch (type) {
    case 1: return "DiagnosticFault";
    case 2: return "Element";
    case 3: return "Global";
    case 4: return "SoftReset";
    case 5: return "FWReleased";
    default: return "Unknown";
    }
}

// Bit 0 wins over bit 1.
const char* triggerFlagsText(std::uint8_t flags)
{
    if (flags & 0x01)
        return "FWReleased";
    if (flags & 0x02)
        return "TraceReleased";
    // The upper six bits are ignored, so flags of 0x04 still read as "NotReleased".
    return "NotReleased";
}

// A byte that matches every value (0xFF) shows as "All".
json::UnknownElement byteOrAll(std::uint8_t value)
{
    // The column therefore holds a string for the wildcard and a number otherwise; a consumer must
    // accept both.
    if (value == 0xFF)
        return json::String("All");
    return json::Number(value);
}

}  // namespace

void ResultReporter::formSnapdumpInfoObject(const char* timeText, std::uint32_t size, std::uint8_t id,
                                       std::uint8_t triggerType, json::Object& row, bool bootRelative)
{
    row["ID"] = json::Number(id);
    row["Size(Bytes)"] = json::Number(static_cast<long>(size));
    // The column's name itself depends on bootRelative, so the unit of the time is told by the
    // key, not by the value. A null timeText becomes an empty string.
    row[bootRelative ? "Timestamp(Milliseconds after boot)" : "Timestamp(Localtime yyyy/mm/dd hh:mm:sec)"] =
        json::String(timeText ? timeText : "");
    // Every row of the listing has the column: a trigger type the table does
    // not know shows as "Unknown".
    static const char* const kTriggers[] = {"Unknown", "Firmware", "OnDemand", "HostDiag"};
    // The bound comes from the table's own length, so a name added at its end is picked up without
    // changing this test.
    row["Trigger Type"] = json::String(triggerType < sizeof kTriggers / sizeof kTriggers[0] ? kTriggers[triggerType]
                                                                                         : "Unknown");
}

void ResultReporter::formSnapdumpStatusObject(std::uint8_t id, int result, const std::string& message, json::Object& row,
                                         const std::string& errorType)
{
    row["ID"] = json::Number(id);
    row["Status"] = json::String(result == 0 ? "Success" : "Failed");
    // A success shows "-" even when an errorType was passed in; a failure shows "-" only when none
    // was given.
    row["ErrType"] = json::String(result == 0 || errorType.empty() ? std::string("-") : errorType);
    if (result == 0)
        row["ErrCd"] = json::String("-");
    else
        row["ErrCd"] = json::Number(result, 1);
    row["Msg"] = json::String(message);
}

void ResultReporter::formDiagBufferQueryObject(json::Object& row, std::uint8_t bufferType, std::uint8_t status,
                                          std::uint8_t triggerType, std::uint16_t sizeKiB, std::uint8_t elementData,
                                          const std::uint8_t (&data)[16])
{
    // Starts from an empty row, so a row object can be reused for the next buffer; the other
    // functions here only set their own keys and leave the rest.
    row.clear();
    row["BufferType"] = json::String(bufferTypeText(bufferType));
    row["Status"] = json::String(bufferStatusText(status));
    row["TriggerType"] = json::String(triggerTypeText(triggerType));
    row["BufferSize"] = json::String(printed("%d KiB", sizeKiB));
    std::string text;
    if (triggerType != 2) {
        unsigned long long value = 0;
        // Reads the first eight bytes as one little-endian number, highest byte first: data
        // starting 01 02 with zeros after it gives 0x201. Bytes 8 to 15 are not shown.
        for (int i = 7; i >= 0; --i)
            value = (value << 8) | data[i];
        text = printed("0x%llX", value);
    } else if (elementData != 0) {
        // Only the low four bits choose the layout, while Type prints the whole byte: 0x11 is
        // decoded as SCSISenseInfo and shown as Type=0x11.
        switch (data[0] & 0x0F) {
        case 0:
            text = printed("EventTrigger: Type=0x%x Flags=0x%x Event=0x%x", data[0], data[1], data[3]);
            break;
        case 1:
            text = printed("SCSISenseInfo: Type=0x%x Flags=0x%x ASCQ=0x%x ASC=0x%x SenseKey=0x%x", data[0], data[1],
                           data[4], data[5], data[6]);
            break;
        case 2:
            // The status is in bytes 2 and 3, the log info in 4 to 7 and its mask in 8 to 11.
            text = printed("ReplyInfo: Type=0x%x Flags=0x%x IOCStatus=0x%x IOCLogInfo=0x%x IOCLogInfoMask=0x%x",
                           data[0], data[1], le16(data + 2), le32(data + 4), le32(data + 8));
            break;
        default:
            break;
        }
    }
    // The column is set in every case; it is empty for an element trigger without element data or
    // with a layout above 2.
    row["TriggerData"] = json::String(text);
}

void ResultReporter::formEventTriggerObject(json::Object& row, int index, std::uint8_t flags, std::uint8_t event)
{
    row["Index"] = json::Number(index);
    row["Flags"] = json::String(triggerFlagsText(flags));
    row["Event"] = json::Number(event);
}

void ResultReporter::formScsiTriggerObject(json::Object& row, int index, std::uint8_t flags, std::uint8_t senseKey,
                                      std::uint8_t asc, std::uint8_t ascq)
{
    row["Index"] = json::Number(index);
    row["Flags"] = json::String(triggerFlagsText(flags));
    // The three byte parameters are adjacent and of one type, so a caller that swaps them still
    // compiles; the order is sense key, ASC, ASCQ.
    row["SenseKey"] = byteOrAll(senseKey);
    row["ASC"] = byteOrAll(asc);
    row["ASCQ"] = byteOrAll(ascq);
}

void ResultReporter::formMpiTriggerObject(json::Object& row, int index, std::uint8_t flags, std::uint32_t iocLogInfo,
                                     std::uint16_t iocStatus)
{
    row["Index"] = json::Number(index);
    row["Flags"] = json::String(triggerFlagsText(flags));
    row["IOCLogInfo"] = json::Number(static_cast<long>(iocLogInfo));
    // The wildcard of this 16-bit field is 0xFFFF, so byteOrAll does not fit: 0x00FF is an
    // ordinary status here and shows as 255.
    if (iocStatus == 0xFFFF)
        row["IOCStatus"] = json::String("All");
    else
        row["IOCStatus"] = json::Number(iocStatus);
}
