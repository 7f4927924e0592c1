// The firmware's words: a status table's sentence and a handler's.
const CodeText GenericStatusTable[] = {
    {0x91, "The thing data is not available."},
    {0, ""},
};

int handleThingMissing(Vt8ResponseData* data, SentenceList* list)
{
    debugLog(3, "Handling the thing missing now");
    return fixedSentence(data, list, "The requested operation cannot be completed because the thing is missing.");
}
