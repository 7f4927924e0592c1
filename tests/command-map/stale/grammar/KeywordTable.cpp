// Ties the words SHOW and THING to their token constants.
const KeywordEntry kKeywords[] = {
    {65535, "SHOW", TOKEN_SHOW, 65535},
    {65535, "THING", TOKEN_THING, 65535},
};
