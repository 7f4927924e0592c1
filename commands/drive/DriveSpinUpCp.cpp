// "/cx spinup drives=e:s,...": spins up the listed drives with one
// power-state command and reports the drives spun up and the ones that
// were not.
#include "cmdline/TokenIds.h"
#include "commands/drive/DriveProcessor.h"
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
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Resolves the listed enclosure and slot pairs to device ids, sets one bit for each id in a single
// request map and sends that map with one controller command. Pairs that give no drive or cannot
// be read become rows of a detail table and do not stop the others. The bitmap in the reply, not
// the request, decides which drives count as spun up; listed drives whose bit is missing there
// count as failed. The configuration has to be refreshed first, because the ids of the reply are
// turned back into enclosure and slot through it.
constexpr uint32_t kSpinUp = 0;

std::string driveText(uint16_t encl, uint16_t slot) { return std::to_string(encl) + ":" + std::to_string(slot); }

class DriveSpinUpCp : public DriveProcessor<DriveSpinUpCp> {
public:
    static constexpr const char* kLogName = "DrvPowerStateCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_DRV_SPINUP};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID, CTRL_TYPE_HBA};

    static void fillOperationRow(const std::string& operation, const std::string& value, json::Object& row)
    {
        row["Operation"] = json::String(operation);
        row["Value"] = json::String(value);
    }

protected:
    int run(CpController* controller, CmdObject* cmd) override
    {
        Controller* ctl = controller->getController();
        CtrlDataManager* ctrl = ctrlData(controller);
        if (ctrl == nullptr)
            return handleOutput(-1, catalogueSubstitute("Failed to create [STR_CTRL_OBJ] datamanager instance."));
        if (DriveDataManager::getInstance(ctl) == nullptr)
            return handleOutput(-1, catalogueSubstitute("Failed to retrieve [STR_PD_OBJ] DataManager."));
        ConfigDataManager* cfg = ConfigDataManager::getInstance(ctl);
        if (cfg == nullptr)
            return handleOutput(-1, "Failed to get configuration instance.");
        const uint32_t refresh = cfg->updateConfig(ctl, false, true, false, false, false);
        if (refresh != 0)
            return reportStepFailure(static_cast<int>(refresh), "PhysicalDrive", "Failed to retrieve configuration.");
        // Only a starting size for the map: the listed drives can raise it further down.
        uint16_t maxPid = 0;
        ctrl->getMaxPersistentId(&maxPid);
        uint8_t supported = 0;
        // A query that fails is treated like a controller that says no; supported is looked at
        // only after a successful call.
        if (ctrl->isManualPDPowerStateSupported(&supported) != 0 || !supported)
            return handleOutput(-1, "Manual Power state change is not supported.");

        KeyValueFinder options(cmd->getKeyValueList());
        json::Array detail;
        // Set by flushMiss and by a failed command; at the end it turns a result of 0 into a
        // failure.
        bool failed = false;
        // Consecutive slots of one enclosure that fail for the same reason
        // share one row ("/c0/e252/s16-65534"): a range far past what the
        // enclosure holds costs one row, not one per slot.
        struct Miss {
            // An encl of 0xFFFF means there is no enclosure, and the path then has no "/e" part.
            // The other fields count only while held is true.
            uint16_t encl = 0, first = 0, last = 0;
            bool held = false;
            int code = -1;
            std::string type, message;
        } pending;
        // The first failed read of a drive that was named: the command's
        // status when nothing else failed.
        int firstRead = 0;
        std::string firstReadText;
        // Writes the held run as one row and releases it, so a call with nothing held does
        // nothing. It runs when a miss does not extend the run, and once more after the loop,
        // without which the last run would be lost.
        auto flushMiss = [&] {
            if (!pending.held)
                return;
            std::string path = "/" + std::string(getControllerLabel());
            if (pending.encl != 0xFFFF)
                path += "/e" + std::to_string(pending.encl);
            path += "/s" + std::to_string(pending.first);
            if (pending.last != pending.first)
                path += "-" + std::to_string(pending.last);
            json::Object row;
            fillPropResultRow(pending.code, "Drive Spinup", pending.message, row, pending.type, path);
            detail.pushBack(row);
            failed = true;
            pending.held = false;
        };
        // Code -1 marks a slot without a drive, which is not a read failure, so firstRead skips it
        // and keeps the first other code.
        auto missing = [&](uint16_t encl, uint16_t slot, int code, const std::string& type,
                           const std::string& message, const std::string& description) {
            if (code != -1 && firstRead == 0) {
                firstRead = code;
                firstReadText = description;
            }
            // Only the slot right after the last one, with the same enclosure, code, type and
            // message, extends the run. Missing slots 4, 5 and 7 give two rows, "s4-5" and "s7"; a
            // found drive in between breaks the run in the same way.
            if (pending.held && pending.code == code && pending.type == type && pending.message == message &&
                pending.encl == encl && pending.last != 0xFFFF && pending.last + 1 == slot) {
                pending.last = slot;
                return;
            }
            flushMiss();
            pending = Miss{encl, slot, slot, true, code, type, message};
        };

        struct Listed {
            uint16_t encl, slot, pid;
        };
        std::vector<Listed> drives;
        // Without this option drives stays empty and no bit is set in the map.
        if (KeyValue* count = options.find(TOKEN_DG)) {
            // One walk over the options: the i-th enclosure goes with the
            // i-th slot.
            std::vector<uint16_t> encls, slots;
            for (KeyValue* option : grammarOptions(*cmd)) {
                if (option->getKey() == TOKEN_OBJ_ENCLOSURE)
                    encls.push_back(option->getUShort());
                else if (option->getKey() == TOKEN_OBJ_PD)
                    slots.push_back(option->getUShort());
            }
            // The smallest of the three numbers keeps both index reads inside their vectors: a
            // count of 3 with 3 enclosures and 2 slots gives 2 pairs. A negative count is raised
            // to 0 before the comparison, since as a size_t it would be huge.
            const size_t n = std::min({static_cast<size_t>(std::max(count->getInt(), 0)), encls.size(), slots.size()});
            DriveSlots places(ctl);
            const std::string notFound = catalogueSubstitute("Failed to access [STR_PD_OBJ]");
            for (size_t i = 0; i < n; ++i) {
                const uint16_t slot = slots[i], encl = encls[i];
                const SlotDrive found = places.at(encl, slot);
                if (found.unread) {
                    // A drive the list names may be there: it could not be
                    // read, and is not spun up.
                    missing(encl, slot, found.unread->read, found.unread->type,
                            DriveSlots::unreadText(*found.unread, "this slot"),
                            DriveSlots::unreadText(*found.unread, encl, slot));
                    continue;
                }
                if (found.drive == nullptr) {
                    missing(encl, slot, -1, "CLI", notFound, notFound);
                    continue;
                }
                uint16_t pid = 0xFFFF;
                if (const int read = found.drive->getDeviceId(&pid)) {
                    // A listed drive whose information cannot be read: that
                    // failure, and it is not spun up.
                    std::string text, type;
                    getfwerrordescription(read, text, type);
                    missing(encl, slot, read, type, text, text);
                    continue;
                }
                drives.push_back({encl, slot, pid});
            }
        }
        flushMiss();
        // Ids run from 0 to the maximum: one valid bit more than the maximum,
        // so that the drive with the largest id is not left out. A drive whose
        // id lies past the maximum the controller reports widens the map.
        uint16_t largest = maxPid;
        for (const Listed& d : drives)
            largest = std::max(largest, d.pid);
        // Sized by the raised maximum, because the bit writes below index by device id. The empty
        // parentheses of the allocation zero the map, so only listed drives have their bit set.
        const uint32_t bytes = CtrlDataManager::driveMapBytes(largest);
        std::unique_ptr<uint8_t[]> request(new uint8_t[bytes]());
        // A largest id of 31 gives 32 valid bits. For 0xFFFF the sum would wrap to 0 in 16 bits,
        // so 0xFFFF itself is sent.
        const uint16_t validBitsSent = largest == 0xFFFF ? largest : static_cast<uint16_t>(largest + 1);
        // Low byte first, whatever the host's byte order: 300 (0x012C) is stored as 0x2C, 0x01.
        request[0] = static_cast<uint8_t>(validBitsSent);
        request[1] = static_cast<uint8_t>(validBitsSent >> 8);
        // The bits start after a header of 4 bytes: id 19 is bit 3 of byte 6 (4 + 19 / 8, 19 % 8).
        // The OR keeps neighbours in the same byte and makes a drive listed twice harmless.
        for (const Listed& d : drives)
            request[4 + d.pid / 8] |= static_cast<uint8_t>(1u << (d.pid % 8));
        // A maximum of 0 alone does not end the command, since a listed drive may have id 0.
        if (maxPid == 0 && drives.empty())
            return handleOutput(-1, catalogueSubstitute("No supported [STR_PD_OBJ]s present"));

        // The call gets the address of this copy, so request keeps its own pointer and still frees
        // the array.
        uint8_t* requestMap = request.get();
        fw::HeldAnswer rawResult;
        int result = ctrl->setPdPowerState(kSpinUp, &requestMap, &rawResult, bytes);
        const fw::BitmapView answer(rawResult, bytes);
        // A failed command does not return here: its row is added and the lists below are still
        // made from the reply.
        if (result != 0) {
            std::string description;
            getfwerrordescription(result, description, *m_errorType);
            json::Object row;
            fillPropResultRow(result, "Drive Spinup", description, row, *m_errorType);
            m_detailedRows->pushBack(row);
            failed = true;
        }

        // Texts grow with the list; a long list is never cut off.
        std::string spunUp;
        int spunUpCount = 0;
        // Walks every bit of the reply, so the text follows id order, not the order of the list.
        // Ids without a known drive or a readable position are passed over.
        for (uint32_t id = 0; id < answer.bits(); ++id) {
            if (!answer.test(id))
                continue;
            PhysicalDevice* drive = cfg->searchPd(static_cast<uint16_t>(id), 0xFFFF);
            uint16_t encl = 0, slot = 0;
            if (drive == nullptr || drive->getEnclDeviceId(&encl) != 0 || drive->getSlotNumber(&slot) != 0)
                continue;
            spunUp += (spunUpCount++ ? ", " : "") + driveText(encl, slot);
        }
        json::Array spunUpRows, failedRows;
        if (spunUpCount > 0) {
            json::Object row;
            fillOperationRow("Spin Up Drive", spunUp, row);
            spunUpRows.pushBack(row);
        }
        std::string description;
        std::set<uint16_t> reported;
        std::string failedText;
        int failedCount = 0;
        // The set is asked only for drives missing from the reply; a drive listed twice is named
        // and counted once, at its first position.
        for (const Listed& d : drives) {
            if (answer.test(d.pid) || !reported.insert(d.pid).second)
                continue;
            failedText += (failedCount++ ? ", " : "") + driveText(d.encl, d.slot);
        }
        if (failedCount > 0) {
            // Replaces the command's own status, which stays in the row added above.
            result = -1;
            description = catalogueSubstitute("Spinup operation failed on at least one of the [STR_PD_OBJ]S.");
            json::Object row;
            fillOperationRow("Spin Up Drive", failedText, row);
            failedRows.pushBack(row);
        }
        if (!spunUpRows.empty())
            (*m_responseObject)["Spin up Drives"] = spunUpRows;
        if (!failedRows.empty())
            (*m_responseObject)["Failed Drives"] = failedRows;
        if (!detail.empty())
            (*m_responseObject)["Detailed Status"] = detail;
        // Reached only when the command worked and no resolved drive failed, so the misses alone
        // decide: the first read failure gives status and text, and slots without a drive give -1.
        if (result == 0 && failed) {
            result = firstRead != 0 ? firstRead : -1;
            if (description.empty())
                description = firstReadText;
        }
        return handleOutput(result, description);
    }
};

}  // namespace

VT_PROCESSOR(DriveSpinUpCp)
