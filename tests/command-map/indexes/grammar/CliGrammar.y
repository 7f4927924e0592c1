options
    : TOKEN_JSON        { setJsonOutput(); }
    | TOKEN_THING_LEVEL TOKEN_EQUAL TOKEN_NUMBER { appendOption(TOKEN_THING_LEVEL, $3); }
    | TOKEN_SLASH
    ;

helpTopic
    : TOKEN_COPYBACK    { helpTag(TOKEN_COPYBACK); }
    | TOKEN_THING       { helpTag(TOKEN_THING); }
    ;

/* thingid=<n> arrives as the level; the processor id comes from a marker. */
thingSet
    : TOKEN_SLASH TOKEN_THING thingMark TOKEN_THING_ID TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_THING_LEVEL, $6); }
    ;

thingMark
    : %empty            { setCpId(TOKEN_CPID_THING_LEVEL); }
    ;

/* time=now: the word reaches its option through a rule of its own, which
 * names a processor of its own only under a condition. */
thingTime
    : TOKEN_SLASH TOKEN_THING TOKEN_TIME TOKEN_EQUAL whenOpt
                        { setCpId(TOKEN_CPID_THING_SHOW); }
    ;

whenOpt
    : TOKEN_NOW         { appendOption(TOKEN_TIME, $1);
                          if (optionCount(TOKEN_TIME) > 1) setCpId(TOKEN_CPID_THING_TWICE); }
    ;
