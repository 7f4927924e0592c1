// The per-enclosure part of the support bundle ("get otc"): the expander
// diagnostics of one enclosure of one controller, written into the
// enclosure's folder of the bundle.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

class Controller;
class DriveDataManager;
struct EnclosureRecord;

struct SupportBundleEnclosureStep {
    Controller* controller;
    DriveDataManager* drives;
    const EnclosureRecord* enclosure;
    // Makes the enclosure's folder (BASE/I-HBA/PID-Enclosure) and gives its
    // path, without a trailing separator; empty (its line printed) when it
    // could not be made or is refused.
    std::function<std::string()> makeFolder;
    // Prints a progress or error line (text output only).
    std::function<void(const std::string&)> progress;
    // Whether "7. Capturing the Enclosure Information.." was printed for
    // this controller already; the first enclosure collected prints it.
    bool* headingPrinted;
    // Writes a Tarvel expander's phy error counters as a document into the
    // enclosure folder just made, with its lines into the stream; its
    // result.
    std::function<int(std::ostream& lines)> phyErrorCounters;
    // Tells a file of the folder that could not be written, as a write
    // ("Could not write <path>: <reason>").
    std::function<void(const std::string& failure)> couldNotWrite;
};

// Collects one displayable enclosure. An enclosure whose expander is of no
// supported family gets no folder and no line. Returns the bitwise OR of
// the steps' results (0 when nothing failed or nothing was collected). The
// expander topology must have been formed.
uint32_t collectEnclosureDiagnostics(const SupportBundleEnclosureStep& step);
