// "/cx start diag [duration=<1-120>]": runs the controller's self-diagnostic
// (20 seconds unless told otherwise) and shows one row per test.
#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "datamgr/CtrlDataManager.h"
#include "output/ConsoleCatalogue.h"
#include "output/Output.h"
#include "output/ResultCatalogue.h"

namespace {

constexpr int kMsgNoSelfDiag = 20572;
constexpr int kMsgInvalidDuration = 20614;
constexpr int kMsgDiagError = 20615;
constexpr int kMsgBadDuration = 20616;
constexpr int kMsgDiagDone = 20617;
constexpr int kMsgPerforming = 202241;
constexpr long long kDefaultDuration = 20;
constexpr long long kMaxDuration = 120;
constexpr int kTextOutput = 2;

// Runs the diagnostic in one pass: support check, duration check, the test itself, then the rows.
// Each refusal before the test returns directly with a catalogue message and leaves the shared
// detail rows alone.
class DiagStartCp : public Processor<DiagStartCp> {
public:
    static constexpr const char* kLogName = "StartDiagCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_CTRL_START_DIAG};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID, CTRL_TYPE_HBA};

    static void fillDiagFailureRow(int code, const std::string& operation, json::Object& row,
                                   const std::string& message, const std::string& errorType)
    {
        row["Ctrl_Oper"] = json::String(operation);
        row["Status"] = json::String("Failed");
        // An empty error type is shown as "-" so that the column is never blank.
        row["ErrType"] = json::String(errorType.empty() ? "-" : errorType);
        row["ErrCd"] = json::Number(code, 1);
        row["ErrMsg"] = json::String(message);
    }
    // Stands in for the test rows when the diagnostic succeeds without delivering any; its value
    // is the duration that was run.
    static void fillDiagSuccessRow(long long duration, json::Object& row)
    {
        row["Property"] = json::String("Adapter Diagnostic");
        row["Value"] = json::Number(static_cast<long>(duration));
    }

protected:
    int run(CpController* controller, CmdObject* cmd) override
    {
        CtrlDataManager* m = ctrlData(controller);
        ResultCatalogue* catalogue = ResultCatalogue::getInstance();
        uint8_t supported = 0;
        // A support check that fails counts the same as a controller without the feature: both end
        // here.
        if (m->isSelfDiagCheckSupported(&supported) != 0 || !supported)
            return handleOutput(-1, catalogue->getMessage(kMsgNoSelfDiag));
        long long duration = kDefaultDuration;
        KeyValueFinder options(cmd->getKeyValueList());
        if (KeyValue* option = options.find(TOKEN_DURATION)) {
            duration = option->getLongLong();
            // An explicit 0 gets a message of its own. A missing option never gets here, because
            // duration then keeps its default of 20.
            if (duration == 0)
                return handleOutput(-1, catalogue->getMessage(kMsgInvalidDuration));
        }
        // Checked on the whole value: a negative number is too large.
        if (duration < 0 || duration > kMaxDuration)
            return handleOutput(-1, catalogue->getMessage(kMsgBadDuration));

        const std::string operation = "Controller Diagnostic";
        // The progress line is printed for the text format only, so other output formats do not
        // get a loose line ahead of their result.
        if (getOutputFormat() == kTextOutput)
            ConsoleCatalogue::print(kMsgPerforming, static_cast<long>(duration));
        json::Array rows;
        const int code = static_cast<int>(m->startDiag(static_cast<uint32_t>(duration), &rows));
        std::string description;
        if (code != 0) {
            std::string errorType;
            getfwerrordescription(code, description, errorType);
            // A code the lookup has no words for falls back to the general diagnostic error text.
            if (description.empty())
                description = catalogue->getMessage(kMsgDiagError);
            *m_errorType = errorType;
            json::Object row;
            fillDiagFailureRow(code, operation, row, description, errorType);
            // Rows gathered before the failure are dropped; the result then holds one row with the
            // code, the error type and the description.
            rows.clear();
            rows.pushBack(row);
        } else {
            description = catalogue->getMessage(kMsgDiagDone);
            if (rows.empty()) {
                json::Object row;
                fillDiagSuccessRow(duration, row);
                rows.pushBack(row);
            }
            // Set on success as well, because the rows are the actual result of this command and
            // not just an explanation of a failure.
            showDetailsAlways = true;
        }
        *m_detailedRows = rows;
        return handleOutput(code, description);
    }
};

}  // namespace

VT_PROCESSOR(DiagStartCp)
