// A drive's CHECK CONDITION, with the sense it gave after the status.
void senseSentence(SentenceList* list, const SenseCodes& sense)
{
    list->push_back(formatSentence("(Key/ASC/ASCQ:0x%x/0x%x/0x%x)", sense.key, sense.asc, sense.ascq));
}
