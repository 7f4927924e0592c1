// Drive performance monitoring: "/cx start DPM [delay=] [maxconcurrentpd=]
// drives=...", "/cx stop|delete DPM", "/cx get DPM status|config",
// "/cx set DPM [duration=] [raFactor=]" and "/cx/ex/sx show DPM
// type=HIST|LCT|RA|EXT".
#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "commands/drive/DriveSelection.h"
#include "controller/Controller.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/CtrlDataManager.h"
#include "datamgr/DriveDataManager.h"
#include "datamgr/DriveSlots.h"
#include "model/PhysicalDevice.h"
#include "model/RaidElementId.h"
#include "output/DebugLog.h"
#include "output/ResultCatalogue.h"

#include <algorithm>
#include <cctype>

namespace {

// Catalogue number of the text shown when the configuration refresh fails; passed to
// catalogueMessage.
constexpr int kMsgConfigFailed = 2316;

// One processor for all the monitoring commands. run finds the controller's data manager, checks
// that monitoring is supported and branches on the command type. The branches report through
// failure, refuse and success, or write rows themselves. m_partialErr collects problems that a
// branch's own return value may not show, and run merges the two at the end.
class DpmCp : public Processor<DpmCp> {
public:
    static constexpr const char* kLogName = "DPMStatCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_DPM};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID, CTRL_TYPE_HBA};

    // Explains the columns of the EXT view; showDPMData adds it only when at least one drive
    // returned such a row.
    static std::string getExtLegend()
    {
        return "EID=Enclosure Device ID| Slt=Slot No/Drive Bay No| PID=Persistent ID| SR=Sectors Read| SW=Sectors "
               "written\nFUA=Force Unit Access| SW-FUA= Sectors written with FUA| RC=Read Commands|WC=Write "
               "Commands\nWC-FUA=Write Commands with FUA| FC=Flush Commands";
    }
    static std::string getRaLegend()
    {
        return "EID=Enclosure Device ID| Slt=Slot No/Drive Bay No| PID=Persistent ID|IOPs=IO per second\nXfer "
               "Rate=Transfer Rate|Read RT=Average Read Response Time| us=micro seconds\nWrite RT=Average Write "
               "Response Time|Total RT=Average Total Response Time";
    }

protected:
    int run(CpController* controller, CmdObject* cmd) override;

private:
    // Builds one result row. A success ends after "Prop" and "Status", so the error columns exist
    // only on failed rows, and message and errorType are ignored when rc is 0.
    void fillResultRow(int rc, const std::string& operation, const std::string& message, json::Object& row,
                       const std::string& errorType)
    {
        row["Prop"] = json::String(operation);
        if (rc == 0) {
            row["Status"] = json::String("Success");
            return;
        }
        row["Status"] = json::String("Failed");
        row["ErrType"] = json::String(errorType.empty() ? "-" : errorType);
        row["ErrCd"] = json::Number(rc, 1);
        row["ErrMsg"] = json::String(message.empty() ? "-" : message);
    }
    // Reports a status that came back from a call. The firmware's own description is preferred,
    // and fallback is used only when that is empty. The caller still has to return the status
    // itself.
    void failure(int rc, const std::string& operation, const std::string& fallback)
    {
        std::string description;
        getfwerrordescription(rc, description, *m_errorType);
        if (description.empty())
            description = fallback;
        json::Object row;
        fillResultRow(rc, operation, description, row, *m_errorType);
        m_detailedRows->pushBack(row);
        m_partialErr = 1;
    }
    // Reports an option value turned down by this program before the request is sent, hence the
    // fixed code -1 and the error type "CLI". It returns nothing, so callers follow it with their
    // own return.
    void refuse(const std::string& operation, const std::string& message)
    {
        json::Object row;
        fillResultRow(-1, operation, message, row, "CLI");
        m_detailedRows->pushBack(row);
        m_partialErr = 1;
    }
    // Unlike failures, which go to the detailed rows, a success is written to the response under
    // "DPM Info" as an array with one row.
    void success(const std::string& operation)
    {
        json::Array info;
        json::Object row;
        fillResultRow(0, operation, "", row, "");
        info.pushBack(row);
        (*m_responseObject)["DPM Info"] = info;
    }

    int startDPM(CpController* controller, CmdObject* cmd);
    int getDPMStatus(CpController* controller);
    int setDPMProp(CmdObject* cmd);
    int showDPMData(CpController* controller, CmdObject* cmd);

    // Set by run before it branches. The other methods use it without a null check, so they must
    // not be called ahead of that.
    CtrlDataManager* ctrl_ = nullptr;
    unsigned short m_operation = 0;
    // Stays 0 while nothing has gone wrong. It becomes the exit status only when the branch itself
    // returned 0.
    int m_partialErr = 0;
};

// Resolves each named drive, checks the options and then reads the drives' ids, all before the
// single request at the end. An early return therefore leaves the controller's monitoring as it
// was, and the start covers either all the named drives or none.
int DpmCp::startDPM(CpController* controller, CmdObject* cmd)
{
    Controller* ctl = controller->getController();
    ConfigDataManager* cfg = ConfigDataManager::getInstance(ctl);
    DriveDataManager* drives = DriveDataManager::getInstance(ctl);
    if (cfg == nullptr || drives == nullptr)
        return -1;
    const uint32_t refresh = cfg->updateConfig(ctl, true, true, false, false, false);
    if (refresh != 0)
        return reportFailedStep(static_cast<int>(refresh), catalogueMessage(kMsgConfigFailed));
    KeyValueFinder options(cmd->getKeyValueList());
    ArrayList<PhysicalDevice*> list(4);
    DriveSlots places(ctl);
    // The number of drives to look up is the value stored under TOKEN_DG. Drive i is then the i-th
    // slot option together with the i-th enclosure option. Without that value n is 0, the list
    // stays empty and the method returns -1.
    const long long n = options.find(TOKEN_DG) ? options.find(TOKEN_DG)->getLongLong() : 0;
    for (long long i = 0; i < n; ++i) {
        KeyValue* slot = options.find(TOKEN_OBJ_PD, static_cast<int>(i));
        KeyValue* encl = options.find(TOKEN_OBJ_ENCLOSURE, static_cast<int>(i));
        PhysicalDevice* drive = nullptr;
        // Both halves of the pair are needed. If one is absent, drive stays null and is treated
        // like an empty slot.
        if (slot && encl) {
            const SlotDrive found = places.at(encl->getUShort(), slot->getUShort());
            if (found.unread) {
                // A drive the list names may be there and could not be
                // read: nothing is sent.
                const UnplacedDrive& unread = *found.unread;
                const std::string text = DriveSlots::unreadText(unread, encl->getUShort(), slot->getUShort());
                json::Object row;
                fillResultRow(unread.read, "Start DPM", text, row, unread.type);
                m_detailedRows->pushBack(row);
                m_partialErr = 1;
                *m_errorType = unread.type;
                return handleOutput(unread.read, text);
            }
            drive = found.drive;
        }
        // One drive that cannot be found ends the command, even if others were already collected:
        // with three drives and nothing in the second place, the first is not started either.
        if (drive == nullptr) {
            m_partialErr = 1;
            return handleOutput(-1, catalogueSubstitute("Failed to access [STR_PD_OBJ]"));
        }
        list.add(drive);
    }
    if (list.getCount() == 0)
        return -1;
    // An option that was not given is sent as 0.
    long long delay = 0, maxConcurrent = 0;
    if (KeyValue* option = options.find(TOKEN_DELAY)) {
        delay = option->getLongLong();
        if (delay < 0 || delay > 65535) {
            refuse("Start DPM", "Valid range for Delay is from 1 to 65535.");
            return -1;
        }
    }
    if (KeyValue* option = options.find(TOKEN_MAXCONCURRENT_PD)) {
        // Sent as 16 bits: a larger number is refused, not cut down.
        maxConcurrent = option->getLongLong();
        // The value is held in a wider type so that the check sees the real number: 65536 cut to
        // 16 bits would pass as 0.
        if (maxConcurrent < 0 || maxConcurrent > 65535) {
            refuse("Start DPM", "Valid range for maxconcurrentpd is from 0 to 65535.");
            return -1;
        }
    }
    // The request names each drive by its id and sequence number: a drive
    // whose information cannot be read fails the command with that read, and
    // nothing is sent.
    for (unsigned short i = 0; i < list.getCount(); ++i) {
        uint16_t device = 0, sequence = 0;
        int read = list.get(i)->getDeviceId(&device);
        // The sequence number is asked for only after the id was read, so read keeps the first
        // error. The two values are not used here; this loop only proves that they can be read.
        if (read == 0)
            read = list.get(i)->getSequenceNumber(&sequence);
        if (read != 0) {
            const std::string text = readWords(read, m_errorType);
            json::Object row;
            fillResultRow(read, "Start DPM", text, row, *m_errorType);
            m_detailedRows->pushBack(row);
            m_partialErr = 1;
            return handleOutput(read, text);
        }
    }
    // The options were limited to 0 to 65535 above, so the casts lose nothing.
    const int status = drives->startDPM(&list, static_cast<uint32_t>(delay), static_cast<uint32_t>(maxConcurrent));
    if (status != 0)
        failure(status, "Start DPM", "Failed to start DPM on the drives");
    else
        success("Start DPM");
    return status;
}

// Fetches the monitoring state into one object. The drive data manager is only checked for being
// there; the request itself goes through ctrl_.
int DpmCp::getDPMStatus(CpController* controller)
{
    Controller* ctl = controller->getController();
    ConfigDataManager* cfg = ConfigDataManager::getInstance(ctl);
    if (cfg == nullptr || DriveDataManager::getInstance(ctl) == nullptr)
        return -1;
    // A variable declared in the condition is tested against zero, so the branch runs only for a
    // failed refresh and can still use its status.
    if (const uint32_t refresh = cfg->updateConfig(ctl, true, true, false, false, false))
        return handleOutput(static_cast<int>(refresh), catalogueMessage(kMsgConfigFailed));
    json::Object info;
    const int status = ctrl_->getDPMStaus(info);
    // A status whose answer could not be read names that read.
    if (status != 0)
        failure(status, "Get DPM status", lastFailureIsRead(status) ? readWords(status) : "Failed to get the DPM Status");
    // Tested apart from the status: what was filled in before a failure is still shown, next to
    // the failed row.
    if (!info.empty())
        (*m_responseObject)["DPM Info"] = info;
    return status;
}

// Collects the options and sends them in one request. The first value out of range refuses the
// whole command, so a good duration is not applied when raFactor is bad.
int DpmCp::setDPMProp(CmdObject* cmd)
{
    long long duration = 0, raFactor = 0;
    // Tell an option that was given from one that was left out, since the value 0 alone goes along
    // in the request.
    bool durationValid = false, raFactorValid = false;
    KeyValueFinder options(cmd->getKeyValueList());
    // Walks all options rather than looking up two keys. If a key appears twice, each value is
    // checked and the last one is kept.
    for (int i = 0; i < options.getCount(); ++i) {
        KeyValue* option = options.getAt(i);
        if (option == nullptr)
            continue;
        if (option->getKey() == TOKEN_DURATION) {
            duration = option->getLongLong();
            // Checked at full width, because the value is narrowed to 16 bits when it is sent.
            if (duration < 1 || duration > 65535) {
                refuse("Set DPM Properties", "Valid range for Duration is from 1 to 65535.");
                return -1;
            }
            durationValid = true;
        } else if (option->getKey() == TOKEN_RAFACTOR) {
            raFactor = option->getLongLong();
            if (raFactor < 1 || raFactor > 999) {
                refuse("Set DPM Properties", "Valid range for raFactor is from 1 to 999.");
                return -1;
            }
            raFactorValid = true;
        }
    }
    // Each value travels with its own flag: "duration=30" alone sends 30, 1, 0, 0, and the second
    // flag marks raFactor as not given.
    const int status = ctrl_->setDPMProperties(static_cast<uint16_t>(duration), durationValid ? 1 : 0,
                                               static_cast<uint16_t>(raFactor), raFactorValid ? 1 : 0);
    // A hold of the controller that could not be taken: nothing was sent.
    if (status != 0 && lastFailureIsOwnStep(status))
        return endAtOnce(status);
    if (status != 0)
        failure(status, "Set DPM Properties", "Failed to set DPM properties");
    else
        success("Set DPM Properties");
    return status;
}

// Asks the controller for one kind of data, drive by drive. A drive that fails gets its own row
// and the loop goes on, so the answer can hold data and errors side by side.
int DpmCp::showDPMData(CpController* controller, CmdObject* cmd)
{
    Controller* ctl = controller->getController();
    ConfigDataManager* cfg = ConfigDataManager::getInstance(ctl);
    if (cfg == nullptr || DriveDataManager::getInstance(ctl) == nullptr)
        return -1;
    if (const uint32_t refresh = cfg->updateConfig(ctl, true, true, false, false, false))
        return handleOutput(static_cast<int>(refresh), catalogueMessage(kMsgConfigFailed));
    KeyValueFinder options(cmd->getKeyValueList());
    std::string type = options.find(TOKEN_CLI_TYPE) ? options.find(TOKEN_CLI_TYPE)->getString() : std::string();
    // Makes the comparison below independent of case, so "hist" works like "HIST". The lambda
    // takes an unsigned char because toupper is undefined for negative values other than EOF.
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::toupper(c); });

    DriveSelection selection;
    selectDrives(controller, cmd, selection, 0);
    if (selection.empty()) {
        if (!selection.misses.empty())
            *m_detailedRows = selection.misses;
        m_partialErr = 1;
        // A drive the list names whose information could not be read is
        // there: its row tells the failure, and the command fails with it.
        if (const int unread = unreadDriveStatus(selection))
            return handleOutput(unread, catalogueSubstitute(kDriveUnreadText));
        return handleOutput(-1, catalogueSubstitute("No [STR_PD_OBJ] found."));
    }
    // Some drives were found: the misses are shown as rows, and the others are still queried.
    if (!selection.misses.empty())
        *m_detailedRows = selection.misses;
    // Keeps the command from ending with 0 when part of the selection is missing, even if each
    // query below succeeds.
    if (!m_detailedRows->empty())
        m_partialErr = 1;

    DriveSlots places(ctl);
    // Two shapes of answer: HIST and LCT give several rows per drive, stored under the drive's
    // key, while RA and EXT give a single row per drive, collected in one list.
    json::Object keyed;
    json::Array perDrive;
    bool ra = false, ext = false;
    // Overwritten by each query, so after the loop it belongs to the last drive queried. If the
    // first drive fails with 5 and the second succeeds, 0 is returned, and m_partialErr is what
    // makes run end with 1.
    int status = 0;
    for (unsigned short i = 0; i < selection.drives.getCount(); ++i) {
        DriveLocation where;
        if (!locateDrive(selection.drives.get(i), where))
            continue;
        // The place is looked up again before the query; a drive no longer found there gets a
        // failed row instead of data.
        if (places.at(where.enclId, where.slot).drive == nullptr) {
            json::Object row;
            fillResultRow(-1, where.key, catalogueSubstitute("Failed to access [STR_PD_OBJ]"), row, *m_errorType);
            m_detailedRows->pushBack(row);
            m_partialErr = 1;
            continue;
        }
        const char* fallback = nullptr;
        if (type == "HIST" || type == "LCT") {
            json::Array rows;
            status = type == "HIST" ? ctrl_->getShowDpmHISTData(where.deviceId, rows)
                                    : ctrl_->getShowDpmLCTData(where.deviceId, rows);
            // A drive that answered without rows gets no entry, so the view does not show an empty
            // table.
            if (status == 0 && !rows.empty())
                keyed[where.key] = rows;
            fallback = type == "HIST" ? "Failed to get Hist data" : "Failed to get LCT data";
        } else if (type == "RA" || type == "EXT") {
            json::Object row;
            status = type == "RA" ? ctrl_->getShowDpmRAData(where.key.c_str(), where.deviceId, row)
                                  : ctrl_->getShowDpmEXTData(where.key.c_str(), where.deviceId, row);
            if (status == 0) {
                perDrive.pushBack(row);
                (type == "RA" ? ra : ext) = true;
            }
            fallback = type == "RA" ? "Failed to get Running Average data" : "Failed to get Ext data";
        } else {
            // Another type, or none, sends no request for the drive and leaves status unchanged.
            continue;
        }
        if (status != 0) {
            std::string description;
            getfwerrordescription(status, description, *m_errorType);
            // fallback was set in the branch that made the query, so the text names the kind of
            // data that failed.
            if (description.empty())
                description = fallback;
            const std::string errorType = *m_errorType;
            addDriveResultRow(where.key, where.deviceId, description, errorType, status);
            m_partialErr = 1;
        }
    }
    // Both this block and the next write "DPM Info", but they cannot collide: the type is the same
    // for the whole loop, so only one of the two containers is filled.
    if (!perDrive.empty()) {
        (*m_responseObject)["DPM Info"] = perDrive;
        // The flags record which kind of row was collected, so the legend matches the columns on
        // display.
        if (ext)
            (*m_responseObject)["Legacy Message"] = json::String(getExtLegend());
        else if (ra)
            (*m_responseObject)["Legacy Message"] = json::String(getRaLegend());
    }
    if (!keyed.empty())
        (*m_responseObject)["DPM Info"] = keyed;
    return status;
}

// Entry point for all the operations. A branch returns its status here, and in the branches that
// have already called handleOutput, the value it gave back arrives as that status.
int DpmCp::run(CpController* controller, CmdObject* cmd)
{
    ctrl_ = ctrlData(controller);
    if (ctrl_ == nullptr)
        return -1;
    bool supported = false;
    // A query that fails is treated like a "no", so no operation is tried on a controller that
    // could not confirm support.
    if (ctrl_->isDPMSupported(supported) != 0 || !supported)
        return handleOutput(-1, catalogueSubstitute("[STR_PD_OBJ] Performance Monitoring is not supported"));
    m_operation = cmd->getType();
    KeyValueFinder options(cmd->getKeyValueList());
    int result = 0;
    switch (m_operation) {
    case TOKEN_START: result = startDPM(controller, cmd); break;
    case TOKEN_STOP:
        result = ctrl_->stopDPM();
        if (result != 0)
            failure(result, "Stop DPM", "Failed to stop DPM on the controller");
        else
            success("Stop DPM");
        break;
    case TOKEN_DELETE:
        result = ctrl_->deleteDPM();
        if (result != 0)
            failure(result, "Delete DPM", "Failed to delete the DPM data on the controller");
        else
            success("Delete DPM");
        break;
    case TOKEN_GET:
        // If both words are present, status wins and config is not looked at.
        if (options.countKey(TOKEN_STATUS) > 0) {
            result = getDPMStatus(controller);
        } else if (options.countKey(TOKEN_CONFIG) > 0) {
            json::Object properties;
            result = ctrl_->getDPMProperties(properties);
            if (result != 0) {
                std::string description;
                getfwerrordescription(result, description, *m_errorType);
                json::Object row;
                // No fallback text is needed here: fillResultRow puts "-" in place of an empty
                // description.
                fillResultRow(result, "Get DPM Properties", description, row, *m_errorType);
                m_detailedRows->pushBack(row);
                m_partialErr = 1;
            }
            if (!properties.empty())
                (*m_responseObject)["DPM Properties"] = properties;
        }
        break;
    case TOKEN_SET: result = setDPMProp(cmd); break;
    case TOKEN_SHOW: result = showDPMData(controller, cmd); break;
    default: break;
    }
    // A real status takes precedence. Only when the branch reports 0 does a recorded partial
    // problem turn the result into 1.
    if (result == 0)
        result = m_partialErr;
    return handleOutput(result, "");
}

}  // namespace

VT_PROCESSOR(DpmCp)
