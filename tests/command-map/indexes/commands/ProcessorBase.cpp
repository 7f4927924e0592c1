// Every processor's run opens and closes with a line under its log name.
void ProcessorCommon::logEntry(const char* name)
{
    debugLog(3, "%s::process - Entering", name);
}

void ProcessorCommon::logExit(const char* name, int rc)
{
    debugLog(3, "%s::process - Exiting retCode:%d", name, rc);
}
