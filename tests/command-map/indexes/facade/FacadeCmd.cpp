// The one run of every facade method: the lines around its request begin
// with the name the method passes in.
void FacadeCmd::logVtCode(const char* name, uint32_t status)
{
    debugLog(4, "%s - VT return code:0x%x", name, status);
}

uint32_t FacadeCmd::run(uint32_t ctrlId, const char* name, const RunLog& log)
{
    if (dcmd_ && log.opcode)
        debugLog(3, "%s DCMD OpCode: 0x%X", name, frame.opcode);
    uint32_t status = issue(ctrlId);
    if (log.vtCode)
        logVtCode(name, status);
    debugLog(log.exitLevel, log.exit, name, status);
    return status;
}
