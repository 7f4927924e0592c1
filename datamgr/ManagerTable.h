// The data managers of one kind, one per controller: found by their
// controller, created on first use, freed together. The table itself is never
// destroyed, so managers nobody frees stay reachable until the process ends.
#pragma once

#include <utility>
#include <vector>

class Controller;

template <typename Manager>
class ManagerTable {
public:
    static ManagerTable& get()
    {
        static ManagerTable& table = *new ManagerTable;
        return table;
    }

    // The controller's manager, created when it has none yet.
    Manager* forController(Controller* controller)
    {
        for (const auto& entry : entries_)
            if (entry.first == controller)
                return entry.second;
        entries_.emplace_back(controller, new Manager(controller));
        return entries_.back().second;
    }

    // Frees the controller's manager, if it has one.
    void freeFor(Controller* controller)
    {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->first == controller) {
                delete it->second;
                entries_.erase(it);
                return;
            }
        }
    }

    void freeAll()
    {
        for (auto& entry : entries_)
            delete entry.second;
        entries_.clear();
    }

private:
    std::vector<std::pair<Controller*, Manager*>> entries_;
};
