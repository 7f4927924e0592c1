/* Grammar of the command language.
 *
 * One command line becomes one parsed command (CmdObject): verb token,
 * command-processor id, output format, page size and the options appended by
 * the rule actions, in reduction order. Actions use the vocabulary of
 * ParseActions.h; a rule that refuses the line calls REJECT_WITH(message),
 * which ends the parse with that message alone.
 *
 * The %token declarations are generated from TokenIds.def at build time and
 * take the place of the TOKEN DECLARATIONS line below: one list of ids for the
 * scanner, the keyword table, the options and the command processors.
 *
 * Parser settings that the messages depend on: the yacc.c skeleton (fixed
 * 2000-entry stacks, "memory exhausted"), LALR tables with default reductions
 * (rule actions before a wrong word run before the error is seen), verbose
 * messages listing up to four expected tokens in ascending token-id order,
 * and no error-recovery rules.
 *
 * Sections, one per command family:
 *   1. Command line, global words
 *   2. Object paths (controllers, PHYs, enclosures)
 *   3. Version and component image
 *   4. Help
 *   5. Controller show
 *   6. Enclosure commands
 *   7. PHY commands
 *   8. Option rules shared between families
 */

%code top {
#define YYMAXDEPTH 2000
#define YYINITDEPTH 2000
}

%code {
#include <cstdlib>
#include <cstring>

#include "grammar/ParseActions.h"

int yylex(YYSTYPE* value, void* scanner);

/* Token names in messages: the TOKEN_* names as declared, "$end", and
 * "$undefined" for a token number the grammar does not know. */
#define yytnamerr cliTokenName
static long cliTokenName(char* out, const char* name) {
    if (std::strcmp(name, "\"invalid token\"") == 0) name = "$undefined";
    std::size_t length = std::strlen(name);
    if (length >= 2 && name[0] == '"' && name[length - 1] == '"') {
        ++name;
        length -= 2;
    }
    if (out != nullptr) {
        std::memcpy(out, name, length);
        out[length] = '\0';
    }
    return static_cast<long>(length);
}
}

%define api.pure full
%define api.value.type {char*}
%define parse.error verbose
%define lr.type lalr
%define lr.default-reduction most
%parse-param {void* scanner}
%lex-param {void* scanner}

%token YYEOF 0 "$end"
/* @TOKEN DECLARATIONS@ */

%start clOption

/* Shift/reduce conflicts, all resolved by shifting:
 * - `page` as the first word is the general help, not the global page word (1);
 * - `j` and `nolog` as the first word are the one-word help forms (2);
 * - `nolog` after a command: the form "nolog printerop" is taken (1);
 * - after a help form the first `page` / `page=<n>` belongs to the form (7).
 * Reduce/reduce conflicts: none (the build treats one as an error). */
%expect 11

%%

/* ---- 1. Command line, global words ------------------------------------ */

clOption
    : CliYaccInit MWclOption printeropwithnolog
    | CliYaccInit standAlonePageOp
    ;

/* Reduced before the first token is read. */
CliYaccInit
    : %empty            { bindOptionList(); }
    ;

standAlonePageOp
    : TOKEN_PAGE        { setType(TOKEN_HELP_MWCLI); setCpId(TOKEN_CPID_HELP);
                          appendOption(TOKEN_HELP_HELP, "612"); }
    ;

MWclOption
    : MWclSubOption
    ;

MWclSubOption
    : %empty
    | showHelp
    | cliVersion
    | GetImage
    | CtrlShow
    | EnclShow
    | CtrlPhy
    ;

printeropwithnolog
    : printerop
    | printerop nologoption
    | nologoption printerop
    ;

nologoption
    : TOKEN_NOLOG       { appendOption(TOKEN_NOLOG, ""); }
    ;

printerop
    : %empty
    | TOKEN_SET_LOG_FILE_NAME
                        { appendOption(TOKEN_LOG_FILE, "MarnSAS2.log"); }
    | TOKEN_SET_LOG_FILE_NAME TOKEN_EQUAL TOKEN_ALPHANUM_CONSTANT
                        { appendOption(TOKEN_LOG_FILE, $3); }
    | TOKEN_JSON        { setJsonOutput(); }
    | TOKEN_PAGE        { setPaging(20); }
    | TOKEN_PAGE TOKEN_EQUAL TOKEN_NUMBER
                        { setPaging(pageValue($3)); }
    ;

/* ---- 2. Object paths ---------------------------------------------------- */

/* Controller selection: numbers 0-255 (lists, ranges), all, SAS addresses. */
CtrlNum
    : TOKEN_SLASH TOKEN_OBJ_CONTROLLER CtrlNumList
                        { if (!allOptionsAtMost(TOKEN_OBJ_CONTROLLER, 255)) REJECT_WITH(MSG_RANGE_COUNT); }
    | CtrlNumALL
    | TOKEN_SLASH TOKEN_OBJ_SAS SasAlphaNum
    | SasNumALL
    ;

/* Right-recursive, so the numbers are appended left to right. */
CtrlNumList
    : CtrlNumber
    | CtrlNumber TOKEN_COMMA CtrlNumList
                        { if (!allOptionsAtMost(TOKEN_OBJ_CONTROLLER, 255)) REJECT_WITH(MSG_RANGE_COUNT); }
    ;

CtrlNumber
    : TOKEN_NUMBER      { appendOption(TOKEN_OBJ_CONTROLLER, $1);
                          if (numberValue($1) >= 512) REJECT_WITH(MSG_RANGE_COUNT); }
    | TOKEN_RANGE_OF_NUMBERS
                        { if (!expandRange($1, TOKEN_OBJ_CONTROLLER, 511, MSG_RANGE_MEMBER)) YYERROR; }
    ;

CtrlNumALL
    : TOKEN_SLASH TOKEN_CALL
                        { appendOption(TOKEN_OBJ_CONTROLLER, intToText(TOKEN_OBJ_ALL)); }
    ;

SasAlphaNum
    : TOKEN_ALPHANUM_CONSTANT
                        { if (!appendSasAddresses($1)) YYERROR; }
    ;

SasNumALL
    : TOKEN_SLASH TOKEN_SASALL
                        { appendOption(TOKEN_OBJ_CONTROLLER, intToText(TOKEN_OBJ_ALL));
                          appendOption(TOKEN_OBJ_SAS, intToText(TOKEN_OBJ_ALL)); }
    ;

/* PHY selection: /cx/p<numbers 0-63, lists, ranges> or /cx/pall. */
PhyNum
    : CtrlNum TOKEN_SLASH TOKEN_OBJ_PHY PhyNumList
    | CtrlNum TOKEN_SLASH TOKEN_PALL
                        { appendOption(TOKEN_OBJ_PHY, intToText(TOKEN_OBJ_ALL)); }
    ;

PhyNumList
    : TOKEN_NUMBER      { if (numberValue($1) >= 64) REJECT_WITH(MSG_RANGE_COUNT);
                          appendOption(TOKEN_OBJ_PHY, $1); }
    | PhyNumRange
    | PhyNumList TOKEN_COMMA TOKEN_NUMBER
                        { if (optionCount(TOKEN_OBJ_PHY) >= 256) REJECT_WITH(MSG_RANGE_COUNT);
                          appendOption(TOKEN_OBJ_PHY, $3); }
    | PhyNumList TOKEN_COMMA PhyNumRange
    ;

PhyNumRange
    : TOKEN_RANGE_OF_NUMBERS
                        { if (!expandRange($1, TOKEN_OBJ_PHY, 63, MSG_RANGE_MEMBER)) YYERROR; }
    ;

/* Enclosure selection: /cx/e<numbers, lists, ranges> or /cx/eall. A number
 * alone or in a range may be 0-65534, a further number of a list 0-65535. */
EnclNum
    : CtrlNum TOKEN_SLASH TOKEN_OBJ_ENCLOSURE EnclNumList
                        { if (!allOptionsAtMost(TOKEN_OBJ_ENCLOSURE, 65535)) REJECT_WITH(MSG_RANGE_COUNT); }
    | CtrlNum TOKEN_SLASH TOKEN_EALL
                        { appendOption(TOKEN_OBJ_ENCLOSURE, $3); }
    ;

EnclNumList
    : TOKEN_NUMBER      { appendOption(TOKEN_OBJ_ENCLOSURE, $1);
                          if (numberValue($1) >= 65535) REJECT_WITH(MSG_RANGE_COUNT); }
    | EnclNumRange
    | EnclNumList TOKEN_COMMA TOKEN_NUMBER
                        { appendOption(TOKEN_OBJ_ENCLOSURE, $3);
                          if (numberValue($3) >= 65536) REJECT_WITH(MSG_RANGE_COUNT); }
    | EnclNumList TOKEN_COMMA EnclNumRange
    ;

EnclNumRange
    : TOKEN_RANGE_OF_NUMBERS
                        { if (!expandRange($1, TOKEN_OBJ_ENCLOSURE, 65534, MSG_RANGE_MEMBER)) YYERROR; }
    ;

/* ---- 3. Version and component image ------------------------------------- */

cliVersion
    : TOKEN_APPVERSION  { setType(TOKEN_APPVERSION); setCpId(TOKEN_CPID_APP_VERSION); }
    | TOKEN_CLIVERSION  { setType(TOKEN_APPVERSION); setCpId(TOKEN_CPID_APP_VERSION); }
    ;

/* /cx get component type=<n> [location=<n>] file=<path> */
GetImage
    : CtrlNum TOKEN_GET TOKEN_COMPONENT typeOptions locationOption fileName
                        { setType(TOKEN_GET); setCpId(TOKEN_CPID_GET_IMAGE); }
    ;

typeOptions
    : TOKEN_CLI_TYPE TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_CLI_TYPE, $3); }
    ;

/* ---- 4. Help ------------------------------------------------------------- */

showHelp
    : hlpOpt pagehelp   { helpForm("611"); }
    | detailed hlpOpt pagehelp
                        { helpForm("610"); }
    | hlpOpt detailed pagehelp
                        { helpForm("610"); }
    | hlpOpt HlpSyntaxOpt pagehelp
                        { helpForm("611"); }
    | hlpOpt HlpSyntaxOpt detailed pagehelp
                        { helpForm("610"); }
    | HlpSyntaxOpt hlpOpt pagehelp
                        { helpForm("611"); }
    | HlpSyntaxOpt detailed hlpOpt pagehelp
                        { helpForm("610"); }
    /* The JSON or nolog word as the first word: the general command list. */
    | TOKEN_JSON        { setType(TOKEN_HELP_MWCLI); setCpId(TOKEN_CPID_HELP);
                          appendOption(TOKEN_HELP_HELP, "612"); }
    | TOKEN_NOLOG       { setType(TOKEN_HELP_MWCLI); setCpId(TOKEN_CPID_HELP);
                          appendOption(TOKEN_HELP_HELP, "612"); }
    ;

hlpOpt
    : TOKEN_HELP
    | TOKEN_HELP_SHT
    | TOKEN_Q_MARK
    ;

detailed
    : TOKEN_TAG_DETAILED
    ;

/* Left-recursive: the words' tags are appended in the order typed. */
HlpSyntaxOpt
    : shwHlpSyntax
    | HlpSyntaxOpt shwHlpSyntax
    ;

shwHlpSyntax
    : TOKEN_HELP_HELP   { appendOption(TOKEN_HELP_HELP, "612"); }
    ;

pagehelp
    : %empty
    | TOKEN_PAGE        { setPaging(20); }
    | TOKEN_PAGE TOKEN_EQUAL TOKEN_NUMBER
                        { setPaging(pageValue($3)); }
    ;

/* ---- 5. Controller show -------------------------------------------------- */

/* /cx show [<property>]: verb and id are set as soon as the word after
 * `show` shows that no other show form follows. */
CtrlShow
    : CtrlNum TOKEN_SHOW ctrlShowMark showCtrlOptions
    ;

ctrlShowMark
    : %empty            { setType(TOKEN_SHOW); setCpId(TOKEN_CPID_CTRL_INFO); }
    ;

/* The single-property views after /cx show. */
showCtrlOptions
    : %empty
    ;

/* ---- 6. Enclosure commands ---------------------------------------------- */

/* /cx/ex show [all|status|phyerrorcounters] */
EnclShow
    : EnclNum TOKEN_SHOW enclShowMark EnclShowOptions
    ;

enclShowMark
    : %empty            { setType(TOKEN_SHOW); setCpId(TOKEN_CPID_SHOW_ENCL_INFO); }
    ;

EnclShowOptions
    : %empty
    | TOKEN_ALL         { appendOption(TOKEN_ALL, ""); }
    | TOKEN_STATUS      { appendOption(TOKEN_STATUS, ""); }
    | TOKEN_PHY_ERROR_COUNTERS
                        { appendOption(TOKEN_PHY_ERROR_COUNTERS, ""); }
    ;

/* ---- 7. PHY commands ------------------------------------------------------ */

/* <phys> show [all] [phytype=<text>] */
CtrlPhy
    : PhyNum TOKEN_SHOW phyTypeOption
                        { setType(TOKEN_SHOW); setCpId(TOKEN_CPID_CTRL_PHYINFO); }
    | PhyNum TOKEN_SHOW TOKEN_ALL phyTypeOption
                        { appendOption(TOKEN_ALL, ""); setType(TOKEN_SHOW); setCpId(TOKEN_CPID_CTRL_PHYINFO); }
    ;

phyTypeOption
    : %empty
    | TOKEN_PHY_TYPE TOKEN_EQUAL TOKEN_ALPHANUM_CONSTANT
                        { appendOption(TOKEN_PHY_TYPE, $3); }
    ;

/* ---- 8. Option rules shared between families ------------------------------ */

fileName
    : TOKEN_FILEPATH TOKEN_EQUAL TOKEN_ALPHANUM_CONSTANT
                        { appendOption(TOKEN_FILEPATH, $3); }
    ;

locationOption
    : %empty
    | TOKEN_LOCATION TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_LOCATION, $3); }
    ;

%%
