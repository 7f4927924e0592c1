// The sentences of a decoded status, joined into one message.
#include "transport/Vt8ResponseData.h"

void joinSentences(Vt8ResponseData* data, const SentenceList& sentences)
{
    for (const std::string& sentence : sentences) {
        if (data->message.empty())
            data->message = sentence;
        else
            data->message += " " + sentence;
    }
}
