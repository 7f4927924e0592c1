// The status of a run of steps that goes on after a step fails (a support
// bundle collects what it can): the first failure's status. Statuses are
// codes, not flags, so a later failure neither hides it nor is merged into
// it (5 and 3 would read as 7, a code neither step gave). A failure without
// a code of its own (-1, or 255, what such a failure exits with) gives way
// to the first later one that has one: that is the status of a read that
// failed, where the first says nothing of why.
#pragma once

class FirstFailure {
public:
    // Notes a step's status; the step's own status is returned.
    int note(int status)
    {
        if (m_status == 0 || (!ownCode(m_status) && ownCode(status)))
            m_status = status;
        return status;
    }
    int status() const { return m_status; }

private:
    static bool ownCode(int status) { return status != 0 && status != -1 && status != 255; }
    int m_status = 0;
};
