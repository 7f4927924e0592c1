// add vd ... hotspare=e:s,...: after the first new virtual drive, each
// listed drive becomes a hot spare dedicated to the new virtual drive's
// arrays, with one result row each.
#include <cstdio>
#include <memory>

#include "cmdline/CmdObject.h"
#include "cmdline/CpController.h"
#include "commands/vd/VdAddCp.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/DriveDataManager.h"
#include "datamgr/DriveSlots.h"
#include "datamgr/VolumeDataManager.h"
#include "model/Array.h"
#include "model/PhysicalDevice.h"
#include "model/RaidElementId.h"
#include "model/Spare.h"
#include "model/VirtualDisk.h"
#include "output/DebugLog.h"
#include "output/ResultCatalogue.h"

// Reports the listed spares when setHSP has to stop before its own drive loop: each gets a Failed
// row with the same code and reason. Spares follow the virtual drive's members in the same slot
// and enclosure items, so the index starts at userPdCount_; with four members, the first spare is
// item 4. A missing item ends the rows.
void VdAddCp::sparesNotAssigned(CmdObject* cmd, int vdid, const std::string& vdSizeText, int code,
                                const std::string& why, json::Array& rows)
{
    KeyValueFinder f(cmd->getKeyValueList());
    KeyValue* countItem = f.find(TOKEN_HOTSPARE_DRIVE);
    const int n = countItem ? countItem->getInt() : 0;
    std::string description, type;
    getfwerrordescription(code, description, type);
    type = rowErrorType(code, type);
    for (int j = 0; j < n; ++j) {
        KeyValue* slotItem = f.find(TOKEN_OBJ_PD, userPdCount_ + j);
        KeyValue* enclItem = f.find(TOKEN_OBJ_ENCLOSURE, userPdCount_ + j);
        if (!slotItem || !enclItem)
            break;
        ++sparesAsked_;
        char where[48];
        std::snprintf(where, sizeof where, ", Eid:Sid(%d:%d).", enclItem->getUShort(), slotItem->getUShort() & 0xFF);
        json::Object row;
        // setHSP passes 65535 when it was given no new virtual drive id, and the row then shows a
        // dash instead of a number.
        if (vdid != 65535)
            row["VDID"] = json::Number(vdid);
        else
            row["VDID"] = json::String("-");
        row["VDSize"] = json::String(vdSizeText.empty() ? std::string("-") : vdSizeText);
        row["Status"] = json::String("Failed");
        row["ErrType"] = json::String(type);
        row["ErrCd"] = json::Number(code, 1);
        // The reason leads the sentence the row ends with.
        const std::string lead = !why.empty() && why.back() == '.' ? why.substr(0, why.size() - 1) : why;
        // A reason "Read failed." loses its full stop and gives "Read failed, <message 8232>,
        // Eid:Sid(252:3)."; an empty reason lets the row start with the message itself.
        row["Msg"] = json::String(lead + (lead.empty() ? "" : ", ") + catalogueMessage(8232) + where);
        rows.pushBack(row);
    }
    // Keeps the whole reason, full stop included and without a drive position, and is set even if
    // no row could be written.
    spareFailure_ = why;
}

// Returns 0 when no spare was asked for or all were made, otherwise the code of a failure. Every
// preparation step comes before the first makeSpare, so a failure there reports all the spares
// through sparesNotAssigned and changes no drive. In the loop a failing drive only gets its own
// Failed row and the next one is still tried.
int VdAddCp::setHSP(CpController* controller, FirmwareVdId* newVdId, CmdObject* cmd, const std::string& vdSizeText,
                    json::Array& rows)
{
    debugLog(3, "AddVDCp::setHSP - Entering");
    KeyValueFinder f(cmd->getKeyValueList());
    KeyValue* countItem = f.find(TOKEN_HOTSPARE_DRIVE);
    int n = countItem ? countItem->getInt() : 0;
    // Without the option, or with a count of zero, the method leaves before it touches the
    // configuration and adds no rows.
    if (n <= 0)
        return 0;
    const int vdid = newVdId ? newVdId->getTargetId() : 65535;
    // Nothing could be assigned: every listed spare says so, with why.
    auto noneAssigned = [&](int code, const std::string& why) {
        sparesNotAssigned(cmd, vdid, vdSizeText, code, why, rows);
        return code;
    };
    Controller* ctrlObj = controller->getController();
    ConfigDataManager* cfg = ConfigDataManager::getInstance(ctrlObj);
    if (!cfg)
        return noneAssigned(2315, catalogueMessage(2315));
    debugLog(4, "AddVDCp::setHSP - Forcing the update...");
    // The new virtual drive's arrays come from the configuration read again:
    // when that read fails, its failure is the spares' (and the command's).
    if (const uint32_t refresh = cfg->updateConfig(ctrlObj, false, false, false, true, true)) {
        const int code = static_cast<int>(refresh);
        return noneAssigned(code, configReadFailure(code));
    }
    VolumeDataManager* volumes = VolumeDataManager::getInstance(ctrlObj);
    DriveDataManager* drives = DriveDataManager::getInstance(ctrlObj);

    // Stays null when there is no newVdId, and makeSpare is then handed a null list.
    std::unique_ptr<ArrayList<Array*>> arrays;
    if (newVdId) {
        VirtualDisk* vd = nullptr;
        int rc = volumes->getVd(newVdId, &vd);
        debugLog(4, "AddVDCp::setHSP - getVd returned:%d", rc);
        if (rc != 0)
            return noneAssigned(rc, failureReason(rc));
        if (!vd)
            return noneAssigned(8228, catalogueMessage(8228));
        ArrayList<Span*>* spans = nullptr;
        rc = vd->getSpanList(&spans);
        if (rc != 0)
            return noneAssigned(rc, failureReason(rc));
        if (!spans)
            return noneAssigned(8239, catalogueMessage(8239));
        arrays.reset(new ArrayList<Array*>(4));
        // Collects one array for each span of the new virtual drive. A null span counts as -1, and
        // one failing span stops the whole assignment, so a spare is never dedicated to only some
        // of the arrays.
        for (unsigned short i = 0; i < spans->getCount(); ++i) {
            Array* a = nullptr;
            rc = spans->get(i) ? spans->get(i)->getArray(&a) : -1;
            if (rc != 0)
                return noneAssigned(rc, failureReason(rc));
            if (!a)
                return noneAssigned(8239, catalogueMessage(8239));
            arrays->add(a);
        }
    }
    int result = 0;
    DriveSlots places(ctrlObj);
    for (int j = 0; j < n; j = j + 1) {
        KeyValue* slotItem = f.find(TOKEN_OBJ_PD, userPdCount_ + j);
        KeyValue* enclItem = f.find(TOKEN_OBJ_ENCLOSURE, userPdCount_ + j);
        // Never read past the option list.
        if (!slotItem || !enclItem)
            break;
        // Counted before the drive is looked up, so refused and missing drives are included;
        // sparesMade_ counts only those where makeSpare returned 0.
        ++sparesAsked_;
        json::Object row;
        row["VDID"] = json::Number(vdid);
        row["VDSize"] = json::String(vdSizeText);
        uint16_t slot = slotItem->getUShort();
        uint16_t encl = enclItem->getUShort();
        // The enclosure check gets a copy it may change through the pointer, while encl keeps the
        // number the user gave for the messages.
        uint16_t primary = encl;
        int hook = validateEnclosureId(controller, &primary);
        // A refused enclosure number ends the command at once: the current row is dropped and the
        // later drives are not tried.
        if (hook != 0)
            return returnStatus(hook, "");
        // Set back to the user's number after the check, so that this number is still used if
        // getEnclPrimDevID writes nothing.
        primary = encl;
        drives->getEnclPrimDevID(encl, &primary);
        const SlotDrive found = places.at(primary, slot);
        PhysicalDevice* pd = found.drive;
        char text[128];
        // Tested before the null drive, because a slot whose read failed must be reported with
        // that failure and not as an absent drive.
        if (found.unread) {
            // A drive the list names may be there: it could not be read, and
            // nothing is sent for it.
            result = found.unread->read;
            std::string said = DriveSlots::unreadText(*found.unread, "this slot");
            said.pop_back();   // the sentence goes on
            std::snprintf(text, sizeof text, ", %s, Eid:Sid(%d:%d).", catalogueMessage(8232).c_str(), encl, slot);
            row["Status"] = json::String("Failed");
            row["ErrType"] = json::String(found.unread->type);
            row["ErrCd"] = json::Number(found.unread->read, 1);
            row["Msg"] = json::String(said + text);
            spareFailure_ = said + text;
        } else if (!pd) {
            result = -1;
            std::snprintf(text, sizeof text, "Failed to access the drive Eid:Sid(%d:%d).", encl, slot);
            row["Status"] = json::String("Failed");
            row["ErrType"] = json::String("CLI");
            row["ErrCd"] = json::Number(-1, 1);
            row["Msg"] = json::String(text);
            spareFailure_ = text;
        } else {
            debugLog(4, "AddVDCp::setHSP - Issuing makeSpare");
            int s = pd->makeSpare(arrays.get(), false);
            debugLog(4, "AddVDCp::setHSP - makeSpare returned:%d", s);
            if (s != 0) {
                // The last failure wins and a success never clears it: results 5, 0, 7 return 7,
                // and 5, 0 return 5.
                result = s;
                std::string description, type;
                getfwerrordescription(s, description, type);
                // An empty description also drops its comma, so the text then starts with message
                // 8232.
                std::snprintf(text, sizeof text, "%s%s%s, Eid:Sid(%d:%d).", description.c_str(),
                              description.empty() ? "" : ", ", catalogueMessage(8232).c_str(), encl, slot);
                row["Status"] = json::String("Failed");
                row["ErrType"] = json::String(type);
                row["ErrCd"] = json::Number(s, 1);
                row["Msg"] = json::String(text);
                spareFailure_ = text;
            } else {
                ++sparesMade_;
                std::snprintf(text, sizeof text, "%s, Eid:Sid(%d:%d).", catalogueMessage(8233).c_str(), encl, slot);
                row["Status"] = json::String("Success");
                row["ErrType"] = json::String("-");
                row["ErrCd"] = json::String("-");
                row["Msg"] = json::String(text);
            }
        }
        rows.pushBack(row);
        countItem = f.find(TOKEN_HOTSPARE_DRIVE);
        n = countItem ? countItem->getInt() : 0;
    }
    return result;
}
