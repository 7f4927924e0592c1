// "/cx/ex set time=systemtime": sets the clock of the addressed enclosures'
// SES devices to the host's time, one "Detailed Status" row per enclosure.
#include <string>

#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "commands/enclosure/EnclosureList.h"
#include "controller/Controller.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/DriveDataManager.h"
#include "output/ResultCatalogue.h"

namespace {

constexpr int kMsgNoEnclosureList = 0x4009;
constexpr int kMsgNoEnclosure = 0x401F;
constexpr int kMsgNotFound = 0x4020;

// Loads the enclosure list, narrows it by the command's options, then sends one time request per
// selected enclosure and turns each result into a row. A failure on one enclosure does not stop
// the loop, so the later ones still get their request.
class EnclosureTimeSetCp : public Processor<EnclosureTimeSetCp> {
public:
    static constexpr const char* kLogName = "SetEnclCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_SET_ENCL_INFO};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID, CTRL_TYPE_HBA};

protected:
    int run(CpController* controller, CmdObject* cmd) override
    {
        Controller* ctl = controller->getController();
        DriveDataManager* drives = DriveDataManager::getInstance(ctl);
        // The configuration manager is not used further here, yet its absence ends the command
        // before the list is loaded.
        if (!drives || !ConfigDataManager::getInstance(ctl))
            return CP_FAILURE;
        EnclosureList list;
        // The list's failure is the command's: nothing was set.
        if (const int read = list.load(drives))
            return handleOutput(read, catalogueMessage(kMsgNoEnclosureList));
        KeyValueFinder options(cmd->getKeyValueList());
        EnclosureSelection selection = selectEnclosures(options, list);
        // Without this test an empty list would run the loop zero times and end in the success
        // text. The status is 0 here too.
        if (selection.all && list.count() == 0)
            return handleOutput(0, catalogueMessage(kMsgNoEnclosure));
        // Every enclosure is set; the last failure decides the result.
        int overall = 0;
        for (uint16_t id : selection.ids) {
            json::Object row;
            EnclosureRecord* record = list.find(id);
            // An id without a record gets its own failed row and the loop goes on: with ids 8 and
            // 9 where 8 is unknown, 9 is still set, and if that works the result is CP_FAILURE
            // from 8.
            if (!record) {
                overall = CP_FAILURE;
                formEnclStatusObject(id, CP_FAILURE, catalogueMessage(kMsgNotFound), row, "CLI");
            } else {
                int status = drives->setEnclosureTime(record->sesPersistentId);
                std::string message, errorType;
                if (status != 0) {
                    getfwerrordescription(status, message, errorType);
                    overall = status;
                }
                formEnclStatusObject(id, status, message, row, errorType);
            }
            m_detailedRows->pushBack(row);
        }
        return handleOutput(overall, overall == 0 ? "Set enclosure time is success" : "");
    }
};

}  // namespace

VT_PROCESSOR(EnclosureTimeSetCp)
