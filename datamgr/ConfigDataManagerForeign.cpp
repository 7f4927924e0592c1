// Foreign configurations: scan, the foreign configuration read into the
// object model, import and clear, and the importable / non-importable
// classification of the foreign drives.
#include <algorithm>
#include <cstring>
#include <vector>

#include "datamgr/ConfigDataManager.h"
#include "datamgr/ConfigIndex.h"
#include "datamgr/CtrlDataManager.h"
#include "facade/VantorumFacade.h"
#include "model/ReplyArray.h"
#include "model/PhysicalDevice.h"
#include "output/DebugLog.h"

namespace {

// Device ids of a scan answer's elements (16-bit id first).
std::vector<uint16_t> scannedIds(const fw::ReplyArrayView& scan)
{
    std::vector<uint16_t> ids;
    for (size_t i = 0; i < scan.count(); ++i)
        ids.push_back(fw::u16(scan.at(i), 0));
    return ids;
}

bool contains(const std::vector<uint16_t>& ids, uint16_t id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The id the drive list gave the drive (0xFFFF: none). Drives are matched by
// it, so that a drive whose information cannot be read is still found.
uint16_t listedId(PhysicalDevice* pd)
{
    FirmwareDriveId* id = pd ? pd->getPdId() : nullptr;
    return id ? id->getPersistentId() : 0xFFFF;
}

}  // namespace

uint32_t ConfigDataManager::scanForeignCfg(fw::HeldAnswer* unlocked, fw::HeldAnswer* locked, bool* partial)
{
    *partial = false;
    VantorumFacadeKV* facade = VantorumFacadeKV::getInstance();
    if (!facade)
        return 0xFFFFFFFFu;
    fw::HeldAnswer u, l;
    uint32_t status = facade->scanForeignConfig(m_ctrlId, &u, &l);
    *partial = status != 0 && VantorumFacade::lastIsExtendedStatus(KV8_DCMD_FOREIGN_SCAN, KV8_FOREIGN_LOCKED_PRESENT);
    if (status == 0 || *partial) {
        *unlocked = std::move(u);
        *locked = std::move(l);
    }
    return status;
}

fw::ReplyArrayView ConfigDataManager::scanList(const fw::HeldAnswer& scan)
{
    return fw::ReplyArrayView(scan, sizeof(KV8_CFG_LD_REF));
}

int ConfigDataManager::getForeignConfig()
{
    CtrlDataManager* ctrl = CtrlDataManager::getInstance(m_controller);
    if (!ctrl)
        return -1;
    uint16_t maxId = 0;
    if (ctrl->getMaxPersistentId(&maxId) != 0) {
        debugLog(3, "ConfigDataManager::getForeignConfig Could not read the max persistent id supported by the "
                    "controller");
        return -1;
    }
    VantorumFacadeKV* facade = VantorumFacadeKV::getInstance();
    if (!facade)
        return -1;
    uint16_t size = static_cast<uint16_t>(((maxId + 31u) / 32u + 1u) * 4u + 8u);
    uint8_t* bitmap = new uint8_t[size]();
    fw::put32(bitmap, 4, size);
    ConfigLists lists;
    uint32_t status = facade->getConfigInfo(m_ctrlId, &lists, &bitmap, 1);
    if (status == 0)
        status = static_cast<uint32_t>(saveConfig(m_controller, &lists, bitmap, size, 1));
    if (status != 0 && bitmap != m_foreignDriveBitmap)
        delete[] bitmap;
    return static_cast<int>(status);
}

int ConfigDataManager::importForeignConfig()
{
    VantorumFacadeKV* facade = VantorumFacadeKV::getInstance();
    if (!facade || !CtrlDataManager::getInstance(m_controller))
        return -1;
    return static_cast<int>(facade->importForeignConfig(m_ctrlId));
}

int ConfigDataManager::clearForeignConfig()
{
    VantorumFacadeKV* facade = VantorumFacadeKV::getInstance();
    if (!facade || !CtrlDataManager::getInstance(m_controller))
        return -1;
    return static_cast<int>(facade->clearForeignConfig(m_ctrlId));
}

void ConfigDataManager::nonImportableIds(ArrayList<unsigned short>& ids) const
{
    const uint8_t* b = m_foreignDriveBitmap;
    if (!b || m_foreignDriveBitmapBytes < 12 || fw::headerStatus(b) != 7)
        return;
    // Its count was held to what arrived when it was read; the scan stays
    // inside the buffer this manager allocated.
    fw::BitmapView(fw::Answer(b, m_foreignDriveBitmapBytes).part(8), m_foreignDriveBitmapBytes - 8)
        .forEach([&](uint32_t id) { ids.add(static_cast<unsigned short>(id)); });
}

int ConfigDataManager::isNonImportableDriveAdded(ArrayList<PhysicalDevice*>* list, uint16_t deviceId)
{
    for (unsigned short i = 0; list && i < list->getCount(); ++i)
        if (deviceId != 0xFFFF && listedId(list->get(i)) == deviceId)
            return 1;
    return 0;
}

int ConfigDataManager::getImportableDrives(const fw::ReplyArrayView& unlocked, ArrayList<PhysicalDevice*>* out,
                                           json::Array& rows, bool* incomplete)
{
    ArrayList<unsigned short> blocked(4);
    nonImportableIds(blocked);
    std::vector<uint16_t> notImportable;
    for (unsigned short i = 0; i < blocked.getCount(); ++i)
        notImportable.push_back(blocked.get(i));
    // The status of the first drive that could not be classified or shown:
    // a drive read after it does not make that failure a success.
    int failed = 0;
    for (uint16_t device : scannedIds(unlocked)) {
        int status = 0;
        for (unsigned short i = 0; m_pdList && i < m_pdList->getCount(); ++i) {
            PhysicalDevice* pd = m_pdList->get(i);
            FirmwareDriveId* id = pd->getPdId();
            if (!id || id->getPersistentId() != device)
                continue;
            bool allowed = false;
            status = pd->isForeignImportAllowed(&allowed);
            if (status != 0)
                continue;
            // A later drive of the same id answered for the device.
            if (allowed && !contains(notImportable, device))
                out->add(pd);
            break;
        }
        if (status != 0) {
            if (failed == 0)
                failed = status;
            if (incomplete)
                *incomplete = true;
        }
    }
    // A drive whose information cannot be read keeps its row, with what it
    // could not read as unknown: its row is made, and only a drive that gave
    // no row at all leaves the table short (and its status stands).
    for (unsigned short i = 0; i < out->getCount(); ++i) {
        json::Object row;
        const int read = out->get(i)->PdInfo(row);
        if (!row.empty()) {
            rows.pushBack(row);
        } else if (read != 0) {
            if (failed == 0)
                failed = read;
            if (incomplete)
                *incomplete = true;
        }
    }
    return failed;
}

int ConfigDataManager::getNonImportableDrives(const fw::ReplyArrayView& unlocked, const fw::ReplyArrayView& locked,
                                              ArrayList<PhysicalDevice*>* out, json::Array& rows, bool* incomplete)
{
    auto missed = [incomplete]() {
        if (incomplete)
            *incomplete = true;
    };
    int last = 0;
    auto appendById = [&](uint16_t device) {
        for (unsigned short i = 0; m_pdList && i < m_pdList->getCount(); ++i)
            if (listedId(m_pdList->get(i)) == device && !isNonImportableDriveAdded(out, device))
                out->add(m_pdList->get(i));
    };
    const uint8_t* b = m_foreignDriveBitmap;
    if (b && fw::headerStatus(b) == 7) {
        ArrayList<unsigned short> blocked(4);
        nonImportableIds(blocked);
        for (unsigned short i = 0; i < blocked.getCount(); ++i)
            appendById(blocked.get(i));
    } else {
        std::vector<uint16_t> scanned = scannedIds(unlocked);
        for (uint16_t device : scanned) {
            // Whether a drive of this id answered the import test (a device
            // that no drive stands for is not tested at all).
            bool answered = true;
            for (unsigned short i = 0; m_pdList && i < m_pdList->getCount(); ++i) {
                PhysicalDevice* pd = m_pdList->get(i);
                FirmwareDriveId* id = pd->getPdId();
                if (!id || id->getPersistentId() != device)
                    continue;
                bool allowed = false;
                last = pd->isForeignImportAllowed(&allowed);
                if (last != 0) {
                    answered = false;
                    continue;
                }
                answered = true;
                if (!allowed && !isNonImportableDriveAdded(out, device))
                    out->add(pd);
                break;
            }
            if (!answered)
                missed();
        }
        // Drives of arrays that carry no LD, then of offline LDs.
        const fw::ReplyArrayView spans = configList(ConfigLists::Spans), params = configList(ConfigLists::LdParams),
                                 rowsView = configList(ConfigLists::DriveMap);
        const ConfigIndex& index = configIndex();
        std::vector<uint16_t> refs;
        auto spansOf = [&](uint16_t target) {
            index.spansByTarget.forEach(target, [&](size_t s) {
                refs.push_back(fw::u16(spans.at(s), 0));
                return true;
            });
        };
        spansOf(0xFFFF);
        for (size_t p = 0; p < params.count(); ++p) {
            uint16_t target = fw::u16(params.at(p), 8);
            if (target == 0xFFFF || params.at(p)[35] != 0)
                continue;
            spansOf(target);
        }
        std::vector<uint16_t> devices;
        for (uint16_t ref : refs)
            index.driveRowsByRef.forEach(ref, [&](size_t r) {
                if (fw::u16(rowsView.at(r), 4) != 0xFFFF)
                    devices.push_back(fw::u16(rowsView.at(r), 4));
                return true;
            });
        for (uint16_t device : devices)
            if (contains(scanned, device))
                appendById(device);
    }
    // A drive whose information cannot be read keeps its row, with what it
    // could not read as unknown: its row is made, and only a drive that gave
    // no row at all leaves the table short (and its status stands).
    for (unsigned short i = 0; i < out->getCount(); ++i) {
        json::Object row;
        const int read = out->get(i)->PdInfo(row);
        last = row.empty() ? read : 0;
        if (!row.empty()) {
            row["Locked"] = json::String("No");
            row["KeyId"] = json::String("-");
            rows.pushBack(row);
        } else if (read != 0) {
            missed();
        }
    }
    for (uint16_t device : scannedIds(locked)) {
        bool rowMade = true;
        int failed = 0;
        for (unsigned short i = 0; m_pdList && i < m_pdList->getCount(); ++i) {
            PhysicalDevice* pd = m_pdList->get(i);
            if (device == 0xFFFF || listedId(pd) != device)
                continue;
            out->add(pd);
            json::Object row;
            const int read = pd->PdInfo(row);
            if (row.empty()) {
                if (read != 0) {
                    rowMade = false;
                    failed = read;
                    continue;
                }
            } else {
                row["Locked"] = json::String("Yes");
                std::string keyId;
                fw::Answer list;
                if (pd->getKeyId(keyId, &list) != 0 || keyId.empty())
                    keyId = read != 0 ? "Unknown" : "-";   // the drive itself could not be read
                row["KeyId"] = json::String(keyId);
                rows.pushBack(row);
            }
            rowMade = true;
            break;
        }
        last = rowMade ? 0 : failed;
        if (!rowMade)
            missed();
    }
    return last;
}
