// Drive power saving (spin-down of unconfigured drives and hot spares, the
// spin-down time, the enclosure spin-up grouping) and the controller clock.
#include "datamgr/CtrlDataManager.h"

#include <cstdio>
#include <ctime>

#include "datamgr/CtrlFields.h"
#include "facade/VantorumFacade.h"
#include "output/DebugLog.h"
#include "output/ResultCatalogue.h"
#include "storagelib/abi/Mpi3.h"

namespace cp = kv8cp;

namespace {

// Catalogue number of the text put in a failure row when the controller marks a setting as not
// modifiable.
constexpr int kMsgNonModifiable = 2319;
constexpr uint8_t kReplyDirection = 1;

// Builds the row key for hot spares from the catalogue's term, so the show and set commands print
// the same key. As a function it does the lookup when a row is built, not during static
// initialisation.
std::string hotSpareKey()
{
    return "SpinDown " + catalogueTerm("[STR_OBJ_HOTSPARE]");
}

}  // namespace

uint32_t CtrlDataManager::getSSDPatrolReadState(uint8_t* value, uint8_t* populated, uint8_t* modifiable)
{
    debugLog(3, "CtrlDataManager getSSDPatrolReadState Entering");
    return ctrlfields::propField(this, cp::ssdPatrolRead, *value, *populated, *modifiable);
}

// ---- plain accessors: no populated or modifiable test ----

uint32_t CtrlDataManager::getEnableSpinDnUnconfState(int* state)
{
    // The property record is loaded before m_ctrlProperties is read. On failure the output is left
    // as it was, so callers set a default first; the three getters below work the same way.
    uint32_t status = getKvCtrlProp();
    if (status == 0)
        *state = static_cast<int>(kv8Value(m_ctrlProperties, cp::spinDownUnconfigured));
    return status;
}

uint32_t CtrlDataManager::getSpinDownTime(uint16_t* value)
{
    uint32_t status = getKvCtrlProp();
    if (status == 0)
        *value = static_cast<uint16_t>(kv8Value(m_ctrlProperties, cp::spinDownTime));
    return status;
}

uint32_t CtrlDataManager::getSpinUpEnclDrvCnt(uint8_t* value)
{
    uint32_t status = getKvCtrlProp();
    if (status == 0)
        *value = static_cast<uint8_t>(kv8Value(m_ctrlProperties, cp::spinUpEnclDriveCount));
    return status;
}

uint32_t CtrlDataManager::getSpinUpEnclDelay(uint8_t* value)
{
    uint32_t status = getKvCtrlProp();
    if (status == 0)
        *value = static_cast<uint8_t>(kv8Value(m_ctrlProperties, cp::spinUpEnclDelay));
    return status;
}

uint32_t CtrlDataManager::setEnableSpinDownUnconfState(int value)
{
    // Only bit 0 of the argument reaches the field: 1 gives 1, 0 gives 0, and 2 would give 0.
    // processSetPSCmd passes nothing but 0 or 1.
    return setCtrlPropField(cp::spinDownUnconfigured, static_cast<uint64_t>(value) & 1u);
}

uint32_t CtrlDataManager::setSpinDownHSState(int value)
{
    return setCtrlPropField(cp::spinDownHotSpare, static_cast<uint64_t>(value) & 1u);
}

uint32_t CtrlDataManager::setSpinDownTime(uint16_t value)
{
    return setCtrlPropField(cp::spinDownTime, value);
}

uint32_t CtrlDataManager::setSpinUpEnclDrvCnt(uint8_t value)
{
    return setCtrlPropField(cp::spinUpEnclDriveCount, value);
}

uint32_t CtrlDataManager::setSpinUpEnclDelay(uint8_t value)
{
    return setCtrlPropField(cp::spinUpEnclDelay, value);
}

// ---- the power-save view ----

int CtrlDataManager::processShowPSCmd(json::Array& values, json::Array& failures)
{
    debugLog(3, "CtrlDataManager processShowPSCmd Entering");
    json::Object row;
    // Each call builds a fresh row and files it by status: 0 goes to values, anything else to
    // failures. Resetting row first keeps fields of the previous row from carrying over.
    auto add = [&](int status, const std::string& key, const std::string& text, const std::string& type) {
        row = json::Object();
        fillPropResultRow(status, key, text, row, type);
        (status == 0 ? values : failures).pushBack(row);
    };
    // Both the controller info and the properties must load before a setting is reported. A
    // failure of either ends the command with a single PS row holding the firmware error text, and
    // its status is returned.
    uint32_t status = getKvCtrlInfo(false);
    if (status == 0)
        status = getKvCtrlProp();
    if (status != 0) {
        std::string description, type;
        getfwerrordescription(static_cast<int>(status), description, type);
        add(static_cast<int>(status), "PS", description, type);
        return static_cast<int>(status);
    }
    // The mask is read with the same field descriptors as the property record, so cp::spinDownTime
    // picks the value in one and its mark in the other.
    const uint8_t* populated = m_populatedCtrlProperties;
    char text[200];

    // Starts at 0 and the call's status is ignored, so a query that leaves it alone counts as not
    // supported. Three outcomes follow: not supported, supported but not populated (Unavailable),
    // or the current state.
    uint8_t supported = 0;
    isSpinDownUnconfiguredSupported(&supported);
    if (!supported) {
        add(-1, "PS", "Controller does not support Power Savings for UG Drives.", "CLI");
    } else if (kv8Value(populated, cp::spinDownUnconfigured) == 0) {
        add(-1, "SpinDown Unconfigured Drive", "Unavailable", "CLI");
    } else {
        int state = 0;
        getEnableSpinDnUnconfState(&state);
        add(0, "SpinDown Unconfigured Drive", state == 1 ? "On" : "Off", "");
    }

    // Cleared again because the variable still holds the answer for unconfigured drives; without
    // this a failed hot-spare query could reuse it.
    supported = 0;
    isSpinDownHSSupported(&supported);
    if (!supported) {
        add(-1, "PS", "Controller does not support Power Savings for hot-spare Drives.", "CLI");
    } else if (kv8Value(populated, cp::spinDownHotSpare) == 0) {
        add(-1, hotSpareKey(), "Unavailable", "CLI");
    } else {
        int state = 0;
        getDisableSpinDnHSState(state);
        add(0, hotSpareKey(), state != 0 ? "On" : "Off", "");
    }

    // The last three settings have no support query, so the populated mark alone decides. An
    // Unavailable row goes to failures but does not change the return value: past the load, the
    // command returns 0.
    if (kv8Word(populated, cp::spinDownTime) == 0) {
        add(-1, "SpinDown Time", "Unavailable", "CLI");
    } else {
        uint16_t minutes = 0;
        getSpinDownTime(&minutes);
        std::snprintf(text, sizeof text, "%d minute(s)", minutes);
        add(0, "SpinDown Time", text, "");
    }

    if (kv8Word(populated, cp::spinUpEnclDelay) == 0) {
        add(-1, "SpinUpEnclDelay", "Unavailable", "CLI");
    } else {
        uint8_t delay = 0;
        getSpinUpEnclDelay(&delay);
        std::snprintf(text, sizeof text, "%d second(s)", delay);
        add(0, "SpinUpEnclDelay", text, "");
    }

    if (kv8Word(populated, cp::spinUpEnclDriveCount) == 0) {
        add(-1, "SpinUpEnclDriveCount", "Unavailable", "CLI");
    } else {
        uint8_t count = 0;
        getSpinUpEnclDrvCnt(&count);
        std::snprintf(text, sizeof text, "%d ", count);
        add(0, "SpinUpEnclDriveCount", text, "");
    }
    debugLog(3, "CtrlDataManager processShowPSCmd Exiting");
    return 0;
}

// ---- the power-save setting ----

int CtrlDataManager::processSetPSCmd(const PowerSaveRequest& request, json::Array& successes, json::Array& failures)
{
    debugLog(3, "CtrlDataManager processSetPSCmd Entering");
    json::Object row;
    // Needed beside status because a refused non-modifiable setting adds a failure row without
    // touching status, and a later success overwrites an earlier error. The last test of the
    // method joins the two.
    bool anyFailure = false;
    auto add = [&](int status, const std::string& key, const std::string& text, const std::string& type) {
        row = json::Object();
        fillPropResultRow(status, key, text, row, type);
        if (status == 0) {
            successes.pushBack(row);
        } else {
            failures.pushBack(row);
            anyFailure = true;
        }
    };
    uint32_t load = getKvCtrlInfo(false);
    if (load == 0)
        load = getKvCtrlProp();
    if (load != 0) {
        std::string description, type;
        getfwerrordescription(static_cast<int>(load), description, type);
        add(static_cast<int>(load), "PS", description, type);
        return static_cast<int>(load);
    }
    const uint8_t* modifiable = m_modifiableCtrlProperties;
    const std::string nonModifiable = catalogueMessage(kMsgNonModifiable);
    int status = 0;
    char text[200];

    // Any other ds_on value means the on/off part was not asked for, and both drive kinds are left
    // alone.
    if (request.ds_on == 0 || request.ds_on == 1) {
        const int on = request.ds_on;
        const char* word = on ? "On" : "Off";
        // A type of 1 selects unconfigured drives, 2 hot spares and 3 both. With 3, two rows are
        // added, and a failure of the first does not stop the second.
        if (request.type == 1 || request.type == 3) {
            if (kv8Value(modifiable, cp::spinDownUnconfigured) == 0) {
                add(-1, "SpinDown Unconfigured Drive", nonModifiable, "CLI");
            } else {
                status = static_cast<int>(setEnableSpinDownUnconfState(on));
                if (status != 0)
                    add(status, "SpinDown Unconfigured Drive", "setEnableSpinDnUnconfState failed", "CLI");
                else
                    add(0, "SpinDown Unconfigured Drive", word, "");
            }
        }
        if (request.type == 2 || request.type == 3) {
            if (kv8Value(modifiable, cp::spinDownHotSpare) == 0) {
                add(-1, hotSpareKey(), nonModifiable, "CLI");
            } else {
                status = static_cast<int>(setSpinDownHSState(on));
                if (status != 0)
                    add(status, hotSpareKey(), "setDisableSpinDnHSState failed", "CLI");
                else
                    add(0, hotSpareKey(), word, "");
            }
        }
        if (on == 0 && request.type == 0) {
            status = -1;
            add(-1, "-", "Supported options are UG,HS, or ALL", "CLI");
        }
    }

    if (request.spinDownTime != -1) {
        // A value of -1 means the option was not given. The cast to unsigned turns other negative
        // values into huge ones, so the upper limit catches them: -5 becomes 4294967291, which is
        // above 1440 and is refused.
        const uint32_t minutes = static_cast<uint32_t>(request.spinDownTime);
        if (kv8Word(modifiable, cp::spinDownTime) == 0) {
            add(-1, "SpinDown Time", nonModifiable, "CLI");
        } else if (minutes < 30 || minutes > 1440) {
            status = -1;
            add(-1, "SpinDown Time", "SpinDown time value should be with in 30-1440 minutes", "CLI");
        } else {
            status = static_cast<int>(setSpinDownTime(static_cast<uint16_t>(minutes)));
            std::snprintf(text, sizeof text, "%d minute(s)", static_cast<int>(minutes));
            if (status != 0)
                add(status, "SpinDown Time", "set SpinDown Time failed", "CLI");
            else
                add(0, "SpinDown Time", text, "");
        }
    }

    if (request.spinUpEncDelay != -1) {
        // The field holds 8 bits: a larger delay is refused rather than cut.
        const uint32_t delay = static_cast<uint32_t>(request.spinUpEncDelay);
        if (kv8Word(modifiable, cp::spinUpEnclDelay) == 0) {
            add(-1, "SpinUpEnclDelay", nonModifiable, "CLI");
        } else if (delay > 255) {
            status = -1;
            add(-1, "SpinUpEnclDelay", "SpinUpEnclDelay value range is from 0 to 255", "CLI");
        } else {
            status = static_cast<int>(setSpinUpEnclDelay(static_cast<uint8_t>(delay)));
            std::snprintf(text, sizeof text, "%d", static_cast<int>(delay));
            if (status != 0)
                add(status, "SpinUpEnclDelay", "setSpinUpEnclDelay failed", "CLI");
            else
                add(0, "SpinUpEnclDelay", text, "");
        }
    }

    if (request.spinUpEncDrvCnt != -1) {
        // Same treatment as the delay: -1 skips the setting, 300 is refused, and 255 is the
        // largest value that fits the uint8_t setter.
        const uint32_t count = static_cast<uint32_t>(request.spinUpEncDrvCnt);
        if (kv8Word(modifiable, cp::spinUpEnclDriveCount) == 0) {
            add(-1, "SpinUpEnclDriveCount", nonModifiable, "CLI");
        } else if (count > 255) {
            status = -1;
            add(-1, "SpinUpEnclDriveCount", "SpinUpEnclDriveCount value range is from 0 to 255", "CLI");
        } else {
            status = static_cast<int>(setSpinUpEnclDrvCnt(static_cast<uint8_t>(count)));
            std::snprintf(text, sizeof text, "%d", static_cast<int>(count));
            if (status != 0)
                add(status, "SpinUpEnclDriveCount", "setSpinUpEncDrvCnt failed", "CLI");
            else
                add(0, "SpinUpEnclDriveCount", text, "");
        }
    }
    // Example: the unconfigured setter fails with 5, then the spin-down time is set and status
    // goes back to 0. The failure row remains, so the method returns -1. If the last setter called
    // fails, its own code is returned instead.
    if (status == 0 && anyFailure)
        status = -1;
    debugLog(3, "CtrlDataManager processSetPSCmd Exiting retCode:%d", status);
    return status;
}

// ---- controller clock ----

int CtrlDataManager::setIOCTimestamp(const struct tm* localTime)
{
    debugLog(3, "CtrlDataManager::setIOCTimestamp - Entering");
    if (localTime == nullptr)
        return -1;
    uint64_t timestamp = 0;
    // A day and year that are both 0 skip the conversion, and the request is then sent with
    // timestamp 0. A valid tm_mday runs from 1 to 31, so no real date is taken for this case.
    if (localTime->tm_mday != 0 || localTime->tm_year != 0) {
        // mktime rewrites its argument, hence the copy of the const input; tm_isdst -1 lets the
        // library decide about daylight saving.
        struct tm copy = *localTime;
        copy.tm_isdst = -1;
        const time_t seconds = mktime(&copy);
        // A time the C library cannot place is not sent at all.
        if (seconds == static_cast<time_t>(-1)) {
            debugLog(3, "CtrlDataManager::setIOCTimestamp - Exiting retCode:%d", -1);
            return -1;
        }
        // The request carries milliseconds: 1700000000 seconds become 1700000000000. Widening to
        // 64 bits comes before the product, which would not fit in 32 bits.
        timestamp = static_cast<uint64_t>(seconds) * 1000u;
    }
    // Value-initialised, so request fields that are not set below go out as zero.
    Mpi3IOUnitControlRequest request{};
    Mpi3IOUnitControlReply reply{};
    request.header.function = MPI3_FUNCTION_IO_UNIT_CONTROL;
    request.Operation = MPI3_IOUNITCTRL_OP_UPDATE_TIMESTAMP;
    request.Param64[0] = timestamp;
    // No data buffer goes with this request, hence nullptr and 0; the timestamp travels in the
    // request itself. The reply is not examined, only the returned status.
    const int status = static_cast<int>(VantorumFacade::getInstance()->issueMPIMessagePassthru(
        m_ctrlId, reinterpret_cast<uint8_t*>(&request), reinterpret_cast<uint8_t*>(&reply),
        MPI3_FUNCTION_IO_UNIT_CONTROL, kReplyDirection, nullptr, 0));
    debugLog(3, "CtrlDataManager::setIOCTimestamp - Exiting retCode:%d", status);
    return status;
}
