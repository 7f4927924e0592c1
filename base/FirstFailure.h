// The status of a run of steps that goes on after a step fails (a support
// bundle collects what it can): the first failure's status. Statuses are
// codes, not flags, so a later failure neither hides it nor is merged into
// it (5 and 3 would read as 7, a code neither step gave).
#pragma once

class FirstFailure {
public:
    // Notes a step's status; the step's own status is returned.
    int note(int status)
    {
        if (m_status == 0)
            m_status = status;
        return status;
    }
    int status() const { return m_status; }

private:
    int m_status = 0;
};
