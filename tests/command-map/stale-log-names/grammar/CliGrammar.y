options
    : TOKEN_JSON        { setJsonOutput(); }
    | TOKEN_THING_LEVEL TOKEN_EQUAL TOKEN_NUMBER { appendOption(TOKEN_THING_LEVEL, $3); }
    | TOKEN_SLASH
    ;

helpTopic
    : TOKEN_COPYBACK    { helpTag(TOKEN_COPYBACK); }
    | TOKEN_THING       { helpTag(TOKEN_THING); }
    ;
