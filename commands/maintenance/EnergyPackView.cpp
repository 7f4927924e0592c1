/*
 * Gathers the energy pack's tables into the shared response and turns each one that fails into a
 * detail row, so a single bad table does not hide the rest. Support and presence are checked
 * first, and either can end the view. One OEM id gets a single detailed table instead of the usual
 * set.
 */
#include "commands/maintenance/EnergyPackView.h"

#include "datamgr/CtrlDataManager.h"
#include "output/ResultCatalogue.h"

namespace {

constexpr int kMsgNoEnergyPackSupport = 4127;
constexpr int kMsgNoEnergyPack = 4128;
// Controllers of this OEM id show the pack's detailed status only.
constexpr std::uint8_t kDetailedStatusOemId = 3;

}  // namespace

int EnergyPackView::run(CtrlDataManager* m, std::uint8_t oemId, bool all)
{
    ResultCatalogue* catalogue = ResultCatalogue::getInstance();
    bool supported = false;
    // A support record that cannot be read is reported like a controller without support.
    if (m->isEnergyPackSupported(supported) != 0 || !supported)
        return handleOutput(-1, catalogue->getMessage(kMsgNoEnergyPackSupport));
    bool present = false;
    // A missing pack is a valid answer and not an error, hence the result 0.
    if (m->isEnergyPackPresent(present) != 0 || !present)
        return handleOutput(0, catalogue->getMessage(kMsgNoEnergyPack));

    // A table that cannot be read is a row of its own; the others still show.
    bool failed = false;
    auto failure = [&](uint32_t status, const char* table, const std::string& fallback = std::string()) {
        std::string description, errorType;
        getfwerrordescription(static_cast<int>(status), description, errorType);
        if (description.empty())
            description = fallback;
        json::Object row;
        fillPropResultRow(static_cast<int>(status), table, description, row, errorType);
        m_detailedRows->pushBack(row);
        failed = true;
    };

    // This branch returns before "all" is looked at, so the option makes no difference for these
    // controllers.
    if (oemId == kDetailedStatusOemId) {
        const uint32_t status = m->getEPackDetailedStatus(*m_responseObject);
        if (status != 0)
            failure(status, "Energy-Pack Status");
        return static_cast<int>(status);
    }

    uint32_t status = m->getEnergyPackStatusInfo(*m_responseObject);
    if (status != 0)
        failure(status, "Energy-Pack Status Information");
    if (all) {
        status = m->getEPackPropInfo(*m_responseObject);
        if (status != 0)
            failure(status, "Energy-Pack Properties Information");
        json::Object vpd;
        status = m->getEPackVPDInfo(vpd);
        // A read that succeeds but yields nothing also becomes a failure row. Its status is 0, so
        // the text comes from the fallback, and the final return turns that 0 into -1.
        if (status == 0 && !vpd.empty())
            (*m_responseObject)["VPD Information"] = vpd;
        else
            failure(status, "Energy-Pack VPD Information", "Energy pack VPD is not available.");
    }
    // With no failure noted, the last status is 0 and the caller gets a plain success.
    if (!failed)
        return static_cast<int>(status);
    handleOutput(-1, std::string());
    // The printed "Failure" is the command's result even when the last
    // table read well.
    return status != 0 ? static_cast<int>(status) : -1;
}
