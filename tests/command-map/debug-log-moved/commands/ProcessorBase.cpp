// Every processor's run opens with a line that took a new form since the index was written.
void ProcessorCommon::logEntry(const char* name)
{
    debugLog(3, "%s::run - Entering", name);
}

void ProcessorCommon::logExit(const char* name, int rc)
{
    debugLog(3, "%s::process - Exiting retCode:%d", name, rc);
}
