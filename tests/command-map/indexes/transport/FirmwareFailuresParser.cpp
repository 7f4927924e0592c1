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

// A refusal followed by the operation the command met: a sentence filled
// with a term, and one handed to a function that adds it before the
// operation; a type of 0 names none, a type past the table its number.
std::string pd() { return catalogueTerm("[STR_PD_OBJ]"); }

const uint32_t kOperationNames[] = {
    0x5200, 0x5201, 0x5202,
};

int describeOperation(Vt8ResponseData* data, SentenceList* list)
{
    uint8_t op = e8(data, 6);
    if (op == 0)
        return 0;
    std::string name;
    if (!nameOf(kOperationNames, op, name))
        name = formatSentence(" %d ", op);
    list->push_back(formatSentence(" Operation type %s", name.c_str()));
    return 0;
}

int refusedOn(Vt8ResponseData* data, SentenceList* list, const std::string& sentence)
{
    list->push_back(sentence);
    return describeOperation(data, list);
}

int handleThingRefused(Vt8ResponseData* data, SentenceList* list)
{
    list->push_back(formatSentence("The thing command is not supported for the %s. ", pd().c_str()));
    return describeOperation(data, list);
}

int handleCtrlRefused(Vt8ResponseData* data, SentenceList* list)
{
    return refusedOn(data, list, "The thing command is not supported on the controller.");
}
