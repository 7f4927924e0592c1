// The steps most drive processors share, on top of the common processor
// shape: the report of a selection that found no drive, taking over the
// selection-miss rows, and a drive's row after its operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/ProcessorBase.h"
#include "commands/drive/DriveSelection.h"
#include "output/FailedReads.h"
#include "output/ResultCatalogue.h"

template <class X>
class DriveProcessor : public Processor<X> {
protected:
    // The selection found nothing: the miss rows, or a failure row named
    // property when the drives could not be read at all (with namedWhenSilent,
    // its description says so when the status has none); reports rc, or the
    // status of the read that failed when rc is -1. Drives that could not be
    // read are never reported as none found: the description says that they
    // could not be read, and names the failed reads a view noted.
    int reportNoDrives(const DriveSelection& selection, const std::string& property, int rc,
                       bool namedWhenSilent = true)
    {
        if (!selection.misses.empty())
            *this->m_detailedRows = selection.misses;
        // A drive the list names whose information could not be read is
        // there: its row tells the failure, and the command fails with it.
        if (const int unread = unreadDriveStatus(selection))
            return this->handleOutput(rc == -1 ? unread : rc, catalogueSubstitute(kDriveUnreadText));
        if (!selectionFailed(selection))
            return this->handleOutput(rc, catalogueMessage(kMsgNoDriveFound));
        const std::string unread = catalogueSubstitute(kDrivesUnreadText);
        std::string description;
        if (namedWhenSilent)
            description = this->failureWords(selection.status, unread, *this->m_errorType);
        else
            this->getfwerrordescription(selection.status, description, *this->m_errorType);
        json::Object row;
        this->fillPropResultRow(selection.status, property, description, row, *this->m_errorType);
        this->m_detailedRows->pushBack(row);
        const std::string reads = failedReadsText(pendingFailedReads());
        return this->handleOutput(rc == -1 ? selection.status : rc, reads.empty() ? unread : unread + " " + reads);
    }

    // A step before the drives failed with status: one row named property
    // describing the last failure, and -1 reported with text.
    int reportStepFailure(int status, const std::string& property, const std::string& text)
    {
        std::string description;
        this->getfwerrordescription(status, description, *this->m_errorType);
        json::Object row;
        this->fillPropResultRow(status, property, description, row, *this->m_errorType);
        this->m_detailedRows->pushBack(row);
        return this->handleOutput(-1, text);
    }

    // Drives found: the miss rows are kept and fail the command.
    void takeMisses(const DriveSelection& selection)
    {
        if (!selection.misses.empty())
            *this->m_detailedRows = selection.misses;
        if (!this->m_detailedRows->empty())
            failed_ = true;
    }

    // The drive's row after an operation: "-" on success, else the last
    // response's message and type; a failure fails the command. When the
    // last response says nothing (reads that succeeded followed the one that
    // failed), the reads that failed since readsBefore (the count of
    // pendingFailedReads() when the drive's turn began) are named.
    void operationRow(const DriveLocation& where, int status, std::size_t readsBefore = SIZE_MAX)
    {
        if (status != 0) {
            failed_ = true;
            std::string message;
            this->getFWErrorMsg(status, message, *this->m_errorType);
            std::string type = *this->m_errorType;
            const std::vector<FailedRead>& reads = pendingFailedReads();
            if ((message.empty() || message == "-") && readsBefore < reads.size()) {
                message = failedReadsText(std::vector<FailedRead>(reads.begin() + static_cast<std::ptrdiff_t>(readsBefore),
                                                                  reads.end()));
                if (type.empty() || type == "-")
                    type = "DCMD";
            }
            this->addDriveResultRow(where.key, where.deviceId, message, type, status);
        } else {
            this->addDriveResultRow(where.key, where.deviceId, "-", "-", 0);
        }
    }

    // A row for a drive the processor refuses itself.
    void refuseDrive(const DriveLocation& where, const std::string& text)
    {
        failed_ = true;
        this->addDriveResultRow(where.key, where.deviceId, catalogueSubstitute(text), "CLI", -1);
    }

    // What the command reports after its drives' rows: a failure when a
    // row failed it. Which code the run exits with is not the processor's
    // to say: the output layer settles it from the rows printed (the first
    // failed row's code).
    int rowsResult() const { return failed_ ? CP_FAILURE : 0; }

    // Set by every row that fails the command.
    bool failed_ = false;
};
