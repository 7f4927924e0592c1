#include "commands/firmware/ParallelDownloadStatus.h"

#include <algorithm>
#include <cstdio>

#include "datamgr/DriveDataManager.h"
#include "transport/Vt8ResponseData.h"

namespace {
constexpr uint8_t kCheckCondition = 0x02;
constexpr uint16_t kIocDataUnderrun = 0x45;
constexpr int kUnreadCode = 255;

bool named(const std::vector<uint16_t>* ids, uint16_t id)
{
    return ids && std::find(ids->begin(), ids->end(), id) != ids->end();
}
}  // namespace

const char kParallelStatusUnread[] =
    "Could not read the mirrored drive request's answer (0x020F0300): it holds no status for this drive.";

int buildParallelDownloadStatus(const std::vector<uint8_t>& ioStatus,
                                const std::function<std::string(uint16_t deviceId)>& driveKey, json::Array& rows,
                                const RefusedTransfer* refused, const std::vector<uint16_t>* unread)
{
    int result = 0;
    for (const KV8_PD_IO_STATUS& e : DriveDataManager::ioStatusEntries(ioStatus)) {
        json::Object row;
        std::string key = driveKey(static_cast<uint16_t>(e.ref & 0xFFFF));
        row["Drive"] = json::String(key.empty() ? std::string("-") : key);
        std::string type = "-", message = "-";
        int code = 0;
        bool failed = false;
        if (e.scsiStatus != 0) {
            failed = true;
            code = e.scsiStatus;
            type = "SCSI";
            message = ResponseHandler::getSCSIStatusMsg(e.scsiStatus);
            if (e.scsiStatus == kCheckCondition) {
                char text[512];
                std::snprintf(text, sizeof text, "%s (Key/ASC/ASCQ:0x%x/0x%x/0x%x)", message.c_str(), e.senseKey,
                              e.asc, e.ascq);
                message = text;
            }
        } else if (named(unread, static_cast<uint16_t>(e.ref & 0xFFFF))) {
            failed = true;
            code = kUnreadCode;
            type = "CLI";
            message = kParallelStatusUnread;
        } else if (refused && named(&refused->deviceIds, static_cast<uint16_t>(e.ref & 0xFFFF))) {
            failed = true;
            code = refused->code;
            type = refused->errorType;
            message = refused->message;
        } else if (e.iocStatus != 0 && e.iocStatus != kIocDataUnderrun) {
            failed = true;
            code = e.iocStatus;
            type = "IOC";
            message = ResponseHandler::getIOCLogStatusText(e.iocStatus);
            if (e.iocLogInfo != 0) {
                char text[512];
                std::snprintf(text, sizeof text, "%s IOC LogInfo:0x%x", message.c_str(), e.iocLogInfo);
                message = text;
            }
        }
        if (failed)
            result = code;
        row["Status"] = json::String(failed ? "Failure" : "Success");
        row["ErrType"] = json::String(type);
        if (failed)
            row["ErrCd"] = json::Number(code);
        else
            row["ErrCd"] = json::String("-");
        row["ErrMsg"] = json::String(message);
        rows.pushBack(row);
    }
    return result;
}
