// "/cx show freespace": every free extent of every drive group, with the
// virtual drive it follows and its usable size.
#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "commands/dg/FreeSpace.h"

namespace {

class FreeSpaceShowCp : public Processor<FreeSpaceShowCp> {
public:
    static constexpr const char* kLogName = "ShwFreespaceCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_SHOW_FREESPACE};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID};

protected:
    int run(CpController* cpController, CmdObject*) override
    {
        json::Array rows;
        // A group whose extents could not be read adds no rows: the count
        // of the others is then not the controller's.
        bool unread = false;
        const int count = dgcmd::getAllFreespace(cpController->getController(), rows, &unread);
        // Only when every group was read is "none" a finding; otherwise the
        // count is unknown and the failed read fails the view.
        if (rows.empty() && !unread)
            return handleOutput(0, "No FreeSpace found");
        json::Object response;
        if (!rows.empty())
            response["Free Space Details"] = rows;
        if (unread)
            response["Total Slot Count"] = json::String("Unknown");
        else
            response["Total Slot Count"] = json::Number(count);
        if (!rows.empty())
            response["Legacy Message"] = json::String(dgcmd::freeSpaceLegend());
        (*m_responseObject)["Response Data"] = response;
        return 0;
    }
};

}  // namespace

VT_PROCESSOR(FreeSpaceShowCp)
