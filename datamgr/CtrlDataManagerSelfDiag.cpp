// The controller's self-diagnostic: runs the tests for a number of seconds
// and turns the firmware's per-test results into rows.
#include "datamgr/CtrlDataManager.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "datamgr/sections/FeatureRows.h"
#include "facade/VantorumFacadeKV.h"
#include "output/DebugLog.h"
#include "storagelib/abi/Kv8Structs.h"

namespace {

// The low byte of the type picks the text and the high byte is ignored. Codes start at 1, so
// 0x0103 gives low byte 3, index 2 and "DISK", while 0 or 7 gives "Unknown".
const char* testTypeText(uint16_t type)
{
    static const char* const kTypes[] = {"DMA", "XOR", "DISK", "Memory", "NVRAM", "LINK"};
    const uint8_t low = static_cast<uint8_t>(type & 0xFF);
    return low >= 1 && low <= 6 ? kTypes[low - 1] : "Unknown";
}

// Every row carries a status, so that the text table keeps its Status
// column whatever the first test reported.
const char* testStatusText(uint8_t status)
{
    static const char* const kStatus[] = {"Success", "Failure", "Timed out", "Unsupported", "Resource Unavailable"};
    return status < 5 ? kStatus[status] : "Unknown";
}

}  // namespace

uint32_t CtrlDataManager::startDiag(uint32_t duration, json::Array* rows)
{
    debugLog(3, "CtrlDataManager::startDiag Entering duration:%u", duration);
    uint32_t status = getKvCtrlInfo(false);
    if (status != 0)
        return status;
    const Kv8MaskedView info(staticInfoBytes(), staticInfoMask());
    // The support value counts only where the mask marks the field as populated. The answer
    // decides only whether rows are made: the diagnostic is started either way.
    const bool rowsSupported = info.populated(kv8si::adapterOperations::supportSelfDiagCheck) &&
                               info.value(kv8si::adapterOperations::supportSelfDiagCheck) != 0;
    KV8_DCMD_MBOX mbox;
    std::memset(&mbox, 0, sizeof mbox);
    mbox.w[0] = static_cast<uint32_t>(kv8Value(staticInfoBytes(), kv8si::ctrlRef));
    mbox.w[1] = duration;
    fw::HeldAnswer results, names;
    status = VantorumFacadeKV::getInstance()->startAdapterDiag(m_ctrlId, &results, &names, mbox);
    // After a start that succeeded, a controller without result support or a caller without a row
    // array ends here with status 0 and no rows.
    if (status != 0 || !rowsSupported || !rows)
        return status;
    // A test's name is looked up only where the name list has an entry for it.
    const fw::ReplyArrayView tests(results, sizeof(KV8_DIAG_INFO));
    // Results and names are separate lists paired by position, so entry i of one belongs to entry
    // i of the other.
    const fw::ReplyArrayView labels(names, sizeof(KV8_DIAG_NAME));
    for (size_t i = 0; i < tests.count(); ++i) {
        KV8_DIAG_INFO test;
        std::memcpy(&test, tests.at(i), sizeof test);
        std::string name;
        // With three results and two names, the third row is still added and its Name stays empty.
        if (i < labels.count())
            ResultReporter::handleUT8CharArray(labels.at(i) + offsetof(KV8_DIAG_NAME, diagTestName), 19, name,
                                              CHARS_PRINTABLE);
        json::Object row;
        row["Type"] = json::String(testTypeText(test.diagType));
        row["Name"] = json::String(name);
        featurerows::addMillisecondTime(row, "StartTime", test.startTimeMs);
        featurerows::addMillisecondTime(row, "CompletionTime", test.completionTimeMs);
        row["PassCount"] = json::Number(static_cast<long>(test.diagPassCount));
        row["Status"] = json::String(testStatusText(test.diagStatus));
        rows->pushBack(row);
    }
    // Alignment waits until the loop is done because it works on the whole array. The two passes
    // build the headings from the same "StartTime" and "CompletionTime" stems that the rows were
    // given.
    for (const char* time : {"StartTime", "CompletionTime"})
        featurerows::alignTimeColumns(*rows, std::string(time) + "(LocalTime yyyy/mm/dd hh:mm:sec)",
                                      std::string(time) + "(Milliseconds after boot)");
    debugLog(3, "CtrlDataManager::startDiag Exiting retCode:0");
    return status;
}
