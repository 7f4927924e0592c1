// The files the CSR and the RTT dump are written to, and a new refusal of
// the dump that the message index does not list.
#include <string>

int writeRecordData(WholeFile& out, const std::string& file, std::string& message)
{
    if (!out.open()) {
        message = "Cannot open file to write CSR data. " + out.failureText(file) + ".";
        return -1;
    }
    return 0;
}

int writeRttDump(int ctrl, WholeFile& f, const std::string& name)
{
    if (!f.open())
        return formRttDumpStatusObject(ctrl, -1, "Cannot open file to write RTT Dump data. " + f.failureText(name) + ".",
                                       "CLI");
    return 0;
}

int refuseRttDump(int ctrl, const std::string& name)
{
    return formRttDumpStatusObject(ctrl, -1, "The RTT Dump file " + name + " is in use.", "CLI");
}
