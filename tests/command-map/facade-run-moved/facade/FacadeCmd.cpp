// The one run of every facade method, whose opcode line moved to the
// caller since the index was written.
void FacadeCmd::logVtCode(const char* name, uint32_t status)
{
    debugLog(4, "%s - VT return code:0x%x", name, status);
}

uint32_t FacadeCmd::run(uint32_t ctrlId, const char* name, const RunLog& log)
{
    uint32_t status = issue(ctrlId);
    if (log.vtCode)
        logVtCode(name, status);
    debugLog(log.exitLevel, log.exit, name, status);
    return status;
}
