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
 *   5. Controller show, compare, events, security
 *   6. Virtual-drive creation (drive, virtual-drive and name lists)
 *   7. Delete, expansion, drive groups, free space, foreign configuration
 *   8. Enclosure and drive commands
 *   9. Firmware, energy pack, restart, link speed, preserved cache
 *  10. Virtual-drive show, set and operations
 *  11. System commands, controller operations and schedules
 *  12. Controller set options, snapshot dumps, PHYs, shared option rules
 *  13. Auto-configuration, personality, SPDM, drive recovery, DPM
 *  14. Diagnostic buffers, PCIe functions, spin-up, terminal log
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

/* Every diagnostic-buffer and trigger form: the operation is in an option. */
static void diagBufferForm() {
    setType(TOKEN_DB);
    setCpId(TOKEN_CPID_DIAG_BUFF);
}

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
 * - after a help form the first `page` / `page=<n>` belongs to the form (7);
 * - the longest help word: `/cx/...`, `/sasx/...` (2), `/cx/ex/sx` (1),
 *   `/cx/mx show` (1), `set mfg`, `set mode` (2), `securitykey keyid` (1);
 * - system help forms first: `show all`, `show ctrlcount` (2), `verify`
 *   followed by help, h, ? or detailed (4).
 * Reduce/reduce conflicts: none (the build treats one as an error). */
%expect 24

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
    | AddVD
    | DelVD
    | ShowDG
    | ShowFreeSpc
    | ForeignCfg
    | VDExpansion
    | CtrlStart
    | CtrlStop
    | CtrlResume
    | StartDiag
    | PciLinkSpeed
    | CtrlSuspend
    | CtrlSet
    | CtrlShow
    | CtrlShowAll
    | CtrlSecurity
    | CtrlCompare
    | EvtShow
    | EvtDelete
    | EvtAck
    | CCPRSchd
    | CtrlEPackShow
    | CtrlEPackStart
    | CtrlEPackSet
    | EnclShow
    | EnclSet
    | PdShow
    | AddHSP
    | DeleteHSP
    | DriveOperation
    | SystemGet
    | GetOtc
    | SystemShow
    | VdShow
    | SetDrvState
    | ReplaceMissingDrv
    | VdSet
    | DgSet
    | VdOpStart
    | VdOpStop
    | VdOpSuspend
    | VdOpResume
    | FlashCtrlFw
    | CtrlGetStatus
    | DeleteOfflineActivation
    | EnclFWDwnld
    | drvFWDwnld
    | PreservedCache
    | Restart
    | GetImage
    | BBMT
    | PersonalityOpts
    | AutoCfg
    | CfgDelete
    | CtrlDump
    | spdmSecurityCmd
    | ExpandDG
    | CtrlPhy
    | driveRecovery
    | driveReconfig
    | DPMStat
    | pfMapping
    | SpinupDrives
    | DiagBuffer
    | GetTermLog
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
                        { if (!allOptionsAtMost(TOKEN_OBJ_CONTROLLER, 255) ||
                              optionCount(TOKEN_OBJ_CONTROLLER) > kMaxAddressedControllers)
                              REJECT_WITH(MSG_RANGE_COUNT); }
    | CtrlNumALL
    | TOKEN_SLASH TOKEN_OBJ_SAS SasAlphaNum
                        { if (optionCount(TOKEN_OBJ_SAS) > kMaxAddressedControllers) REJECT_WITH(MSG_RANGE_COUNT); }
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

/* Help words are appended as they are recognised; the kind-of-help tag
 * ("611" syntax, "610" detailed) comes last. */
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

/* One help word each. Where a longer word sequence is one help word
 * (/cx/vx, /cx/mx show, set mfg, securitykey keyid) it is taken whole. */
shwHlpSyntax
    : TOKEN_HELP_HELP   { appendOption(TOKEN_HELP_HELP, "612"); }
    | helpPath
    | TOKEN_TAG_CTRL                       { helpTag(TOKEN_TAG_CTRL); }
    | TOKEN_TAG_SAS                        { helpTag(TOKEN_TAG_SAS); }
    | TOKEN_TAG_VD                         { helpTag(TOKEN_TAG_VD); }
    | TOKEN_VD                             { helpTag(TOKEN_VD); }
    | TOKEN_SET TOKEN_MFG                  { helpTag(TOKEN_MFG); }
    | TOKEN_SET TOKEN_MODE                 { helpTag(TOKEN_MODE); }
    | TOKEN_SECURITYKEY TOKEN_KEYID        { helpTag(TOKEN_KEYID); }
    | StartStopDrvOpTag
    | drvStateTag
    | SetVdOptTag
    | TOKEN_ADD                                { helpTag(TOKEN_TAG_ADD); }
    | TOKEN_DEL                                { helpTag(TOKEN_TAG_DEL); }
    | TOKEN_DELETE                             { helpTag(TOKEN_TAG_DEL); }
    | TOKEN_SHOW                               { helpTag(TOKEN_TAG_SHOW); }
    | TOKEN_SET                                { helpTag(TOKEN_TAG_SET); }
    | TOKEN_GET                                { helpTag(TOKEN_TAG_GET); }
    | TOKEN_COMPARE                            { helpTag(TOKEN_TAG_COMPARE); }
    | TOKEN_START                              { helpTag(TOKEN_TAG_START); }
    | TOKEN_STOP                               { helpTag(TOKEN_TAG_STOP); }
    | TOKEN_RESUME                             { helpTag(TOKEN_TAG_RESUME); }
    | TOKEN_RESET                              { helpTag(TOKEN_TAG_RESET); }
    | TOKEN_SUSPEND                            { helpTag(TOKEN_TAG_SUSPEND); }
    | TOKEN_IMPORT                             { helpTag(TOKEN_TAG_IMPORT); }
    | TOKEN_PREVIEW                            { helpTag(TOKEN_TAG_PREVIEW); }
    | TOKEN_FREESPACE                          { helpTag(TOKEN_TAG_FREESPC); }
    | TOKEN_SPINDOWN                           { helpTag(TOKEN_TAG_SPINDOWN); }
    | TOKEN_INSERT                             { helpTag(TOKEN_TAG_INSERT); }
    | TOKEN_EXPANSION                          { helpTag(TOKEN_TAG_EXPANSION); }
    | TOKEN_UNDO                               { helpTag(TOKEN_TAG_UNDO); }
    | TOKEN_APPLY                              { helpTag(TOKEN_TAG_APPLY); }
    | TOKEN_JBOD                               { REQUIRE_DEFAULT_EDITION(); helpTag(TOKEN_JBOD); }
    | TOKEN_JBODLEDMGMT                        { REQUIRE_DEFAULT_EDITION(); helpTag(TOKEN_JBODLEDMGMT); }
    | TOKEN_MAINTAINJBODDFAILHISTORY           { REQUIRE_DEFAULT_EDITION(); helpTag(TOKEN_MAINTAINJBODDFAILHISTORY); }
    | TOKEN_SECURITY_JBOD                      { REQUIRE_DEFAULT_EDITION(); helpTag(TOKEN_SECURITY_JBOD); }
    | TOKEN_HOST_SECURITY_JBOD                 { REQUIRE_DEFAULT_EDITION(); helpTag(TOKEN_HOST_SECURITY_JBOD); }
    | TOKEN_USEEKMS                            { REQUIRE_DEFAULT_EDITION(); helpTag(TOKEN_USEEKMS); }
    | TOKEN_PASSPHRASE                         { REQUIRE_DEFAULT_EDITION(); helpTag(TOKEN_PASSPHRASE); }
    | TOKEN_NONRAID                            { REQUIRE_OEM_EDITION(); helpTag(TOKEN_NONRAID); }
    | TOKEN_NONRAIDLEDMGMT                     { REQUIRE_OEM_EDITION(); helpTag(TOKEN_NONRAIDLEDMGMT); }
    | TOKEN_MAINTAINNONRAIDFAILHISTORY         { REQUIRE_OEM_EDITION(); helpTag(TOKEN_MAINTAINNONRAIDFAILHISTORY); }
    | TOKEN_SECURITY_NONRAID                   { REQUIRE_OEM_EDITION(); helpTag(TOKEN_SECURITY_NONRAID); }
    | TOKEN_HOST_SECURITY_NONRAID              { REQUIRE_OEM_EDITION(); helpTag(TOKEN_HOST_SECURITY_NONRAID); }
    | TOKEN_ABORTCCONERROR                 { helpTag(TOKEN_ABORTCCONERROR); }
    | TOKEN_MAUTOENHANCEDIMPORT            { helpTag(TOKEN_MAUTOENHANCEDIMPORT); }
    | TOKEN_AUTOREBUILD                    { helpTag(TOKEN_AUTOREBUILD); }
    | TOKEN_BASEENCLLEVEL                  { helpTag(TOKEN_BASEENCLLEVEL); }
    | TOKEN_BGIRATE                        { helpTag(TOKEN_BGIRATE); }
    | TOKEN_BOOTMODE                       { helpTag(TOKEN_BOOTMODE); }
    | TOKEN_ALLOWBOOTWITHPRESERVEDCACHE    { helpTag(TOKEN_ALLOWBOOTWITHPRESERVEDCACHE); }
    | TOKEN_CACHEOFFLOADENCTYPE            { helpTag(TOKEN_CACHEOFFLOADENCTYPE); }
    | TOKEN_CCRATE                         { helpTag(TOKEN_CCRATE); }
    | TOKEN_COERCIONMODE                   { helpTag(TOKEN_COERCIONMODE); }
    | TOKEN_DATA_LOSS_WARNING              { helpTag(TOKEN_DATA_LOSS_WARNING); }
    | TOKEN_DEVCEREPORTINGORDER            { helpTag(TOKEN_DEVCEREPORTINGORDER); }
    | TOKEN_DRIVEWCEFOREBUILD              { helpTag(TOKEN_DRIVEWCEFOREBUILD); }
    | TOKEN_ECCBUCKETLEAKRATE              { helpTag(TOKEN_ECCBUCKETLEAKRATE); }
    | TOKEN_ECCBUCKETSIZE                  { helpTag(TOKEN_ECCBUCKETSIZE); }
    | TOKEN_EPACKWARNING                   { helpTag(TOKEN_EPACKWARNING); }
    | TOKEN_EMERGENCY                      { helpTag(TOKEN_EMERGENCY); }
    | TOKEN_ENBL_SMARTER                   { helpTag(TOKEN_ENBL_SMARTER); }
    | TOKEN_EXPOSEENCLOSUREDEVICES         { helpTag(TOKEN_EXPOSEENCLOSUREDEVICES); }
    | TOKEN_FACTORY                        { helpTag(TOKEN_FACTORY); }
    | TOKEN_SMARTERROR                     { helpTag(TOKEN_SMARTERROR); }
    | TOKEN_FIRSTDEVICEID                  { helpTag(TOKEN_FIRSTDEVICEID); }
    | TOKEN_MAINTAINPDFAILHISTORY          { helpTag(TOKEN_MAINTAINPDFAILHISTORY); }
    | TOKEN_OCERATE                        { helpTag(TOKEN_OCERATE); }
    | TOKEN_OCR                            { helpTag(TOKEN_OCR); }
    | TOKEN_PCI                            { helpTag(TOKEN_PCI); }
    | TOKEN_PDFAILEVENT_OPT                { helpTag(TOKEN_PDFAILEVENT_OPT); }
    | TOKEN_PDTEMPPOLL                     { helpTag(TOKEN_PDTEMPPOLL); }
    | TOKEN_PERST                          { helpTag(TOKEN_PERST); }
    | TOKEN_PRCORRECTCONFGUREDAREAS        { helpTag(TOKEN_PRCORRECTCONFGUREDAREAS); }
    | TOKEN_PATROLREADRATE                 { helpTag(TOKEN_PATROLREADRATE); }
    | TOKEN_REBUILDOPERATINGMODE           { helpTag(TOKEN_REBUILDOPERATINGMODE); }
    | TOKEN_REBUILDRATE                    { helpTag(TOKEN_REBUILDRATE); }
    | TOKEN_REFCLK                         { helpTag(TOKEN_REFCLK); }
    | TOKEN_SECUREINFO                     { helpTag(TOKEN_SECUREINFO); }
    | TOKEN_SESVPDASSOCIATION              { helpTag(TOKEN_SESVPDASSOCIATION); }
    | TOKEN_SMART_POLL                     { helpTag(TOKEN_SMART_POLL); }
    | TOKEN_SMARTPOLLINTERVAL              { helpTag(TOKEN_SMARTPOLLINTERVAL); }
    | TOKEN_SPINUPDELAY                    { helpTag(TOKEN_SPINUPDELAY); }
    | TOKEN_SPINUPDRVCNT                   { helpTag(TOKEN_SPINUPDRVCNT); }
    | TOKEN_STATE                          { helpTag(TOKEN_STATE); }
    | TOKEN_SUPPORTSSDPATROLREAD           { helpTag(TOKEN_SUPPORTSSDPATROLREAD); }
    | TOKEN_TIME                           { helpTag(TOKEN_TIME); }
    | TOKEN_SECURITY_UGOOD                 { helpTag(TOKEN_SECURITY_UGOOD); }
    | TOKEN_VPD                            { helpTag(TOKEN_VPD); }
    | TOKEN_ACK                            { helpTag(TOKEN_ACK); }
    | TOKEN_ACTIVATION                     { helpTag(TOKEN_ACTIVATION); }
    | TOKEN_ZEREDI                         { helpTag(TOKEN_ZEREDI); }
    | TOKEN_ALL                            { helpTag(TOKEN_ALL); }
    | TOKEN_AUTOCONFIG                     { helpTag(TOKEN_AUTOCONFIG); }
    | TOKEN_BAD                            { helpTag(TOKEN_BAD); }
    | TOKEN_BBMT                           { helpTag(TOKEN_BBMT); }
    | TOKEN_BGI                            { helpTag(TOKEN_BGI); }
    | TOKEN_CACHEBYPASS                    { helpTag(TOKEN_CACHEBYPASS); }
    | TOKEN_MCOERCIONMODE                  { helpTag(TOKEN_MCOERCIONMODE); }
    | TOKEN_COMPONENT                      { helpTag(TOKEN_COMPONENT); }
    | TOKEN_CONFIG                         { helpTag(TOKEN_CONFIG); }
    | TOKEN_CONFIG_PAGE                    { helpTag(TOKEN_CONFIG_PAGE); }
    | TOKEN_COPYBACK                       { helpTag(TOKEN_COPYBACK); }
    | TOKEN_CTRL_CNT                       { helpTag(TOKEN_CTRL_CNT); }
    | TOKEN_CURRENT                        { helpTag(TOKEN_CURRENT); }
    | TOKEN_DB                             { helpTag(TOKEN_DB); }
    | TOKEN_DEBUG                          { helpTag(TOKEN_DEBUG); }
    | TOKEN_DEBUG_FILE                     { helpTag(TOKEN_DEBUG_FILE); }
    | TOKEN_DEBUGINFO                      { helpTag(TOKEN_DEBUGINFO); }
    | TOKEN_DEQUEUELOG                     { helpTag(TOKEN_DEQUEUELOG); }
    | TOKEN_DIAG                           { helpTag(TOKEN_DIAG); }
    | TOKEN_DISCARDCACHE                   { helpTag(TOKEN_DISCARDCACHE); }
    | TOKEN_DOWNLOAD                       { helpTag(TOKEN_DOWNLOAD); }
    | TOKEN_DURATION                       { helpTag(TOKEN_DURATION); }
    | TOKEN_EACH                           { helpTag(TOKEN_EACH); }
    | TOKEN_ENHANCED                       { helpTag(TOKEN_ENHANCED); }
    | TOKEN_ESCROWKEY                      { helpTag(TOKEN_ESCROWKEY); }
    | TOKEN_EVENTS                         { helpTag(TOKEN_EVENTS); }
    | TOKEN_EVENTLOG_INFO                  { helpTag(TOKEN_EVENTLOG_INFO); }
    | TOKEN_EXPAND                         { helpTag(TOKEN_EXPAND); }
    | TOKEN_EXPORT                         { helpTag(TOKEN_EXPORT); }
    | TOKEN_FAILED                         { helpTag(TOKEN_FAILED); }
    | TOKEN_FAULT_CODE                     { helpTag(TOKEN_FAULT_CODE); }
    | TOKEN_PROFILE                        { helpTag(TOKEN_PROFILE); }
    | TOKEN_BBU_GASGAUGEGEEPDATA           { helpTag(TOKEN_BBU_GASGAUGEGEEPDATA); }
    | TOKEN_HIDE                           { helpTag(TOKEN_HIDE); }
    | TOKEN_HOSTACCESS                     { helpTag(TOKEN_HOSTACCESS); }
    | TOKEN_HOTSPARE_DRIVE                 { helpTag(TOKEN_HOTSPARE_DRIVE); }
    | TOKEN_IMMEDIATE                      { helpTag(TOKEN_IMMEDIATE); }
    | TOKEN_INIT                           { helpTag(TOKEN_INIT); }
    | TOKEN_INVALIDATE                     { helpTag(TOKEN_INVALIDATE); }
    | TOKEN_INVERT                         { helpTag(TOKEN_INVERT); }
    | TOKEN_KEKINFO                        { helpTag(TOKEN_KEKINFO); }
    | TOKEN_KEKREKEY                       { helpTag(TOKEN_KEKREKEY); }
    | TOKEN_KEYID                          { helpTag(TOKEN_KEYID); }
    | TOKEN_LEARNJOB                       { helpTag(TOKEN_LEARNJOB); }
    | TOKEN_DB_MANAGE                      { helpTag(TOKEN_DB_MANAGE); }
    | TOKEN_MAP                            { helpTag(TOKEN_MAP); }
    | TOKEN_MFG                            { helpTag(TOKEN_MFG); }
    | TOKEN_MIGRATE                        { helpTag(TOKEN_MIGRATE); }
    | TOKEN_MISSING                        { helpTag(TOKEN_MISSING); }
    | TOKEN_MODE                           { helpTag(TOKEN_MODE); }
    | TOKEN_MODES                          { helpTag(TOKEN_MODES); }
    | TOKEN_FLASHERASE                     { helpTag(TOKEN_FLASHERASE); }
    | TOKEN_FLASHREKEY                     { helpTag(TOKEN_FLASHREKEY); }
    | TOKEN_NVRAM                          { helpTag(TOKEN_NVRAM); }
    | TOKEN_OCE                            { helpTag(TOKEN_OCE); }
    | TOKEN_OCE_DRIVE_INFO                 { helpTag(TOKEN_OCE_DRIVE_INFO); }
    | TOKEN_OLDSECURITYKEY                 { helpTag(TOKEN_OLDSECURITYKEY); }
    | TOKEN_ONDEMAND                       { helpTag(TOKEN_ONDEMAND); }
    | TOKEN_OVERWRITE_COUNT                { helpTag(TOKEN_OVERWRITE_COUNT); }
    | TOKEN_PATROLREAD                     { helpTag(TOKEN_PATROLREAD); }
    | TOKEN_PCI_LANE_SPEED                 { helpTag(TOKEN_PCI_LANE_SPEED); }
    | TOKEN_PCI_SET_LINKSPEED              { helpTag(TOKEN_PCI_SET_LINKSPEED); }
    | TOKEN_PDFAILEVENTS                   { helpTag(TOKEN_PDFAILEVENTS); }
    | TOKEN_PERSISTENTPAGE                 { helpTag(TOKEN_PERSISTENTPAGE); }
    | TOKEN_PERSONALITY                    { helpTag(TOKEN_PERSONALITY); }
    | TOKEN_PHY_ERROR_COUNTERS             { helpTag(TOKEN_PHY_ERROR_COUNTERS); }
    | TOKEN_PI                             { helpTag(TOKEN_PI); }
    | TOKEN_POH                            { helpTag(TOKEN_POH); }
    | TOKEN_PREP_FOR_REMOVAL               { helpTag(TOKEN_PREP_FOR_REMOVAL); }
    | TOKEN_PRESERVED_CACHE                { helpTag(TOKEN_PRESERVED_CACHE); }
    | TOKEN_PRIMARY                        { helpTag(TOKEN_PRIMARY); }
    | TOKEN_BBU_PROP                       { helpTag(TOKEN_BBU_PROP); }
    | TOKEN_DB_QUERY                       { helpTag(TOKEN_DB_QUERY); }
    | TOKEN_DB_REFRESH                     { helpTag(TOKEN_DB_REFRESH); }
    | TOKEN_DB_REGISTER                    { helpTag(TOKEN_DB_REGISTER); }
    | TOKEN_REKEY                          { helpTag(TOKEN_REKEY); }
    | TOKEN_PHY_LINK_SPEED                 { helpTag(TOKEN_PHY_LINK_SPEED); }
    | TOKEN_SECONDARY                      { helpTag(TOKEN_SECONDARY); }
    | TOKEN_SECURITYKEY                    { helpTag(TOKEN_SECURITYKEY); }
    | TOKEN_SLOT                           { helpTag(TOKEN_SLOT); }
    | TOKEN_SLOTGROUP                      { helpTag(TOKEN_SLOTGROUP); }
    | TOKEN_SMART                          { helpTag(TOKEN_SMART); }
    | TOKEN_SMART_INFORMATION              { helpTag(TOKEN_SMART_INFORMATION); }
    | TOKEN_SMART_STATE                    { helpTag(TOKEN_SMART_STATE); }
    | TOKEN_SNAPDUMP                       { helpTag(TOKEN_SNAPDUMP); }
    | TOKEN_SPDM                           { helpTag(TOKEN_SPDM); }
    | TOKEN_SPINUP                         { helpTag(TOKEN_SPINUP); }
    | TOKEN_STATUS                         { helpTag(TOKEN_STATUS); }
    | TOKEN_SUBJECT                        { helpTag(TOKEN_SUBJECT); }
    | TOKEN_SYSINFO                        { helpTag(TOKEN_SYSINFO); }
    | TOKEN_TERMLOG                        { helpTag(TOKEN_TERMLOG); }
    | TOKEN_TESSALINE                      { helpTag(TOKEN_TESSALINE); }
    | TOKEN_TRIGGER                        { helpTag(TOKEN_TRIGGER); }
    | TOKEN_UCONF                          { helpTag(TOKEN_UCONF); }
    | TOKEN_UNUSABLEDRIVEINFO              { helpTag(TOKEN_UNUSABLEDRIVEINFO); }
    | TOKEN_VERIFY                         { helpTag(TOKEN_VERIFY); }
    ;

/* A path is one help word: the tag of its last object. */
helpPath
    : TOKEN_SLASH TOKEN_TAG_CTRL           { helpTag(TOKEN_TAG_CTRL); }
    | TOKEN_SLASH TOKEN_TAG_SAS            { helpTag(TOKEN_TAG_SAS); }
    | TOKEN_SLASH TOKEN_TAG_CTRL TOKEN_SLASH helpSubObject
    | TOKEN_SLASH TOKEN_TAG_SAS TOKEN_SLASH helpSubObject
    | TOKEN_SLASH helpTopObject
    ;

helpSubObject
    : TOKEN_TAG_ENCL TOKEN_SLASH TOKEN_TAG_SLOT { helpTag(TOKEN_TAG_SLOT); }
    | TOKEN_TAG_MX TOKEN_SHOW           { helpTag(TOKEN_SHOW); }
    | TOKEN_TAG_ENCL                           { helpTag(TOKEN_TAG_ENCL); }
    | TOKEN_TAG_VD                             { helpTag(TOKEN_TAG_VD); }
    | TOKEN_VD                                 { helpTag(TOKEN_TAG_VD); }
    | TOKEN_TAG_DG                             { helpTag(TOKEN_TAG_DG); }
    | TOKEN_DGALL                              { helpTag(TOKEN_DGALL); }
    | TOKEN_TAG_FOREIGN                        { helpTag(TOKEN_TAG_FOREIGN); }
    | TOKEN_FOREIGNALL                         { helpTag(TOKEN_FOREIGNALL); }
    | TOKEN_TAG_PHY                            { helpTag(TOKEN_TAG_PHY); }
    | TOKEN_PHY                                { helpTag(TOKEN_PHY); }
    | TOKEN_TAG_LANE                           { helpTag(TOKEN_TAG_LANE); }
    | TOKEN_TAG_MX                             { helpTag(TOKEN_TAG_MX); }
    | TOKEN_OBJ_EPACK                          { helpTag(TOKEN_TAG_EPACK); }
    | TOKEN_TAG_FUNC                           { helpTag(TOKEN_TAG_FUNC); }
    ;

helpTopObject
    : TOKEN_TAG_ENCL                           { helpTag(TOKEN_TAG_ENCL); }
    | TOKEN_TAG_SLOT                           { helpTag(TOKEN_TAG_SLOT); }
    | TOKEN_TAG_VD                             { helpTag(TOKEN_TAG_VD); }
    | TOKEN_VD                                 { helpTag(TOKEN_TAG_VD); }
    | TOKEN_TAG_DG                             { helpTag(TOKEN_TAG_DG); }
    | TOKEN_DGALL                              { helpTag(TOKEN_DGALL); }
    | TOKEN_TAG_FOREIGN                        { helpTag(TOKEN_TAG_FOREIGN); }
    | TOKEN_FOREIGNALL                         { helpTag(TOKEN_FOREIGNALL); }
    | TOKEN_TAG_PHY                            { helpTag(TOKEN_TAG_PHY); }
    | TOKEN_PHY                                { helpTag(TOKEN_PHY); }
    | TOKEN_TAG_LANE                           { helpTag(TOKEN_TAG_LANE); }
    | TOKEN_LANE                               { helpTag(TOKEN_LANE); }
    | TOKEN_TAG_MX                             { helpTag(TOKEN_TAG_MX); }
    | TOKEN_OBJ_EPACK                          { helpTag(TOKEN_TAG_EPACK); }
    | TOKEN_TAG_FUNC                           { helpTag(TOKEN_TAG_FUNC); }
    ;

StartStopDrvOpTag
    : TOKEN_REBUILD                            { helpTag(TOKEN_REBUILD); }
    | TOKEN_CLEAR                              { helpTag(TOKEN_CLEAR); }
    | TOKEN_LOCATE                             { helpTag(TOKEN_LOCATE); }
    | TOKEN_REPLACE_DRIVE                      { helpTag(TOKEN_REPLACE_DRIVE); }
    | TOKEN_ERASE                              { helpTag(TOKEN_ERASE); }
    | TOKEN_CC                                 { helpTag(TOKEN_CC); }
    | TOKEN_RECOVERY                           { helpTag(TOKEN_RECOVERY); }
    | TOKEN_DPM                                { helpTag(TOKEN_DPM); }
    | TOKEN_RECONFIG                           { helpTag(TOKEN_RECONFIG); }
    | TOKEN_RECONFIGINFO                       { helpTag(TOKEN_RECONFIGINFO); }
    | TOKEN_SMART_SELF_TEST                    { helpTag(TOKEN_SMART_SELF_TEST); }
    ;

drvStateTag
    : TOKEN_OFFLINE                            { helpTag(TOKEN_OFFLINE); }
    | TOKEN_ONLINE                             { helpTag(TOKEN_ONLINE); }
    | TOKEN_GOOD                               { helpTag(TOKEN_GOOD); }
    | TOKEN_SECURITY                           { helpTag(TOKEN_SECURITY); }
    ;

SetVdOptTag
    : TOKEN_WRITE_CACHE                        { helpTag(TOKEN_WRITE_CACHE); }
    | TOKEN_RC                                 { helpTag(TOKEN_RC); }
    | TOKEN_PDCACHE                            { helpTag(TOKEN_PDCACHE); }
    | TOKEN_NAME                               { helpTag(TOKEN_NAME); }
    | TOKEN_PS                                 { helpTag(TOKEN_PS); }
    | TOKEN_AUTOBGI                            { helpTag(TOKEN_AUTOBGI); }
    | TOKEN_UNMAP                              { helpTag(TOKEN_UNMAP); }
    | TOKEN_WSUNMAP                            { helpTag(TOKEN_WSUNMAP); }
    ;

pagehelp
    : %empty
    | TOKEN_PAGE        { setPaging(20); }
    | TOKEN_PAGE TOKEN_EQUAL TOKEN_NUMBER
                        { setPaging(pageValue($3)); }
    ;


/* ---- 5. Controller show, compare, events, security ------------------------ */

/* /cx show [<property>]: verb and id are set as soon as the word after
 * `show` shows that no other show form follows. */
CtrlShow
    : CtrlNum TOKEN_SHOW ctrlShowMark showCtrlOptions
    | CtrlNum TOKEN_SHOW TOKEN_ZEREDI
                        { appendOption(TOKEN_ZEREDI, ""); setType(TOKEN_SHOW); setCpId(TOKEN_CPID_CTRL_ZEREDI); }
    ;

ctrlShowMark
    : %empty            { setType(TOKEN_SHOW); setCpId(TOKEN_CPID_CTRL_INFO); }
    ;

CtrlShowAll
    : CtrlNum TOKEN_SHOW TOKEN_ALL
                        { setType(TOKEN_SHOW); setCpId(TOKEN_CPID_CTRL_SWALL); }
    ;

CtrlCompare
    : CtrlNum TOKEN_COMPARE TOKEN_FACTORY TOKEN_DEFAULTS
                        { setType(TOKEN_COMPARE); setCpId(TOKEN_CPID_CTRL_COMPARE); }
    ;

/* The single-property views after /cx show; the JBOD words belong to the
 * default edition, the NONRAID words to the OEM edition (same option key). */
showCtrlOptions
    : %empty
    | TOKEN_PS          { appendOption(TOKEN_PS, $1); }
    | TOKEN_SESVPDASSOCIATION       { appendOption(TOKEN_SESVPDASSOCIATION, ""); }
    | TOKEN_OCR                     { appendOption(TOKEN_OCR, ""); }
    | TOKEN_ALLOWBOOTWITHPRESERVEDCACHE { appendOption(TOKEN_ALLOWBOOTWITHPRESERVEDCACHE, ""); }
    | TOKEN_REPLACE_DRIVE           { appendOption(TOKEN_REPLACE_DRIVE, ""); }
    | TOKEN_AUTOREBUILD             { appendOption(TOKEN_AUTOREBUILD, ""); }
    | TOKEN_PRCORRECTCONFGUREDAREAS { appendOption(TOKEN_PRCORRECTCONFGUREDAREAS, ""); }
    | TOKEN_TIME                    { appendOption(TOKEN_TIME, ""); }
    | TOKEN_PCI                     { appendOption(TOKEN_PCI, ""); }
    | TOKEN_SMARTPOLLINTERVAL       { appendOption(TOKEN_SMARTPOLLINTERVAL, ""); }
    | TOKEN_MAINTAINPDFAILHISTORY   { appendOption(TOKEN_MAINTAINPDFAILHISTORY, ""); }
    | TOKEN_EPACKWARNING            { appendOption(TOKEN_EPACKWARNING, ""); }
    | TOKEN_ABORTCCONERROR          { appendOption(TOKEN_ABORTCCONERROR, ""); }
    | TOKEN_ECCBUCKETSIZE           { appendOption(TOKEN_ECCBUCKETSIZE, ""); }
    | TOKEN_ECCBUCKETLEAKRATE       { appendOption(TOKEN_ECCBUCKETLEAKRATE, ""); }
    | TOKEN_PATROLREADRATE          { appendOption(TOKEN_PATROLREADRATE, ""); }
    | TOKEN_BGIRATE                 { appendOption(TOKEN_BGIRATE, ""); }
    | TOKEN_CCRATE                  { appendOption(TOKEN_CCRATE, ""); }
    | TOKEN_SPINUPDRVCNT            { appendOption(TOKEN_SPINUPDRVCNT, ""); }
    | TOKEN_SPINUPDELAY             { appendOption(TOKEN_SPINUPDELAY, ""); }
    | TOKEN_COERCIONMODE            { appendOption(TOKEN_COERCIONMODE, ""); }
    | TOKEN_BOOTMODE                { appendOption(TOKEN_BOOTMODE, ""); }
    | TOKEN_OCERATE                 { appendOption(TOKEN_OCERATE, ""); }
    | TOKEN_REBUILDRATE             { appendOption(TOKEN_REBUILDRATE, ""); }
    | TOKEN_SMARTERROR              { appendOption(TOKEN_SMARTERROR, ""); }
    | TOKEN_PDFAILEVENT_OPT         { appendOption(TOKEN_PDFAILEVENT_OPT, ""); }
    | TOKEN_SUPPORTSSDPATROLREAD    { appendOption(TOKEN_SUPPORTSSDPATROLREAD, ""); }
    | TOKEN_EXPOSEENCLOSUREDEVICES  { appendOption(TOKEN_EXPOSEENCLOSUREDEVICES, ""); }
    | TOKEN_EMERGENCY               { appendOption(TOKEN_EMERGENCY, ""); }
    | TOKEN_ENBL_SMARTER            { appendOption(TOKEN_ENBL_SMARTER, ""); }
    | TOKEN_JBODLEDMGMT             { REQUIRE_DEFAULT_EDITION(); appendOption(TOKEN_JBODLEDMGMT, ""); }
    | TOKEN_NONRAIDLEDMGMT          { REQUIRE_OEM_EDITION(); appendOption(TOKEN_JBODLEDMGMT, ""); }
    | TOKEN_MAINTAINJBODDFAILHISTORY
                        { REQUIRE_DEFAULT_EDITION(); appendOption(TOKEN_MAINTAINJBODDFAILHISTORY, ""); }
    | TOKEN_MAINTAINNONRAIDFAILHISTORY
                        { REQUIRE_OEM_EDITION(); appendOption(TOKEN_MAINTAINJBODDFAILHISTORY, ""); }
    | TOKEN_BASEENCLLEVEL           { appendOption(TOKEN_BASEENCLLEVEL, ""); }
    | TOKEN_NAME                    { appendOption(TOKEN_NAME, ""); }
    | TOKEN_CACHEOFFLOADENCTYPE     { appendOption(TOKEN_CACHEOFFLOADENCTYPE, ""); }
    | TOKEN_DRIVEWCEFOREBUILD       { appendOption(TOKEN_DRIVEWCEFOREBUILD, ""); }
    | TOKEN_PDTEMPPOLL              { appendOption(TOKEN_PDTEMPPOLL, ""); }
    | TOKEN_SECURITY_JBOD           { REQUIRE_DEFAULT_EDITION(); appendOption(TOKEN_SECURITY_JBOD, ""); }
    | TOKEN_SECURITY_NONRAID        { REQUIRE_OEM_EDITION(); appendOption(TOKEN_SECURITY_JBOD, ""); }
    | TOKEN_HOST_SECURITY_JBOD      { REQUIRE_DEFAULT_EDITION(); appendOption(TOKEN_HOST_SECURITY_JBOD, ""); }
    | TOKEN_HOST_SECURITY_NONRAID   { REQUIRE_OEM_EDITION(); appendOption(TOKEN_HOST_SECURITY_JBOD, ""); }
    | TOKEN_SMART_POLL              { appendOption(TOKEN_SMART_POLL, ""); }
    | TOKEN_DATA_LOSS_WARNING       { appendOption(TOKEN_DATA_LOSS_WARNING, ""); }
    | TOKEN_DEVCEREPORTINGORDER     { appendOption(TOKEN_DEVCEREPORTINGORDER, ""); }
    | TOKEN_FIRSTDEVICEID           { appendOption(TOKEN_FIRSTDEVICEID, ""); }
    | TOKEN_REBUILDOPERATINGMODE    { appendOption(TOKEN_REBUILDOPERATINGMODE, ""); }
    | TOKEN_SECUREINFO              { appendOption(TOKEN_SECUREINFO, ""); }
    | TOKEN_REFCLK                  { appendOption(TOKEN_REFCLK, ""); }
    | TOKEN_PERST                   { appendOption(TOKEN_PERST, ""); }
    | TOKEN_SECURITY_UGOOD          { appendOption(TOKEN_SECURITY_UGOOD, ""); }
    | TOKEN_VPD                     { appendOption(TOKEN_VPD, ""); }
    ;

/* Event log: show (with type, filter and file, in that order), delete, ack. */
EvtShow
    : CtrlNum TOKEN_SHOW evtShowMark showEvtOptions
    ;

evtShowMark
    : %empty            { setType(TOKEN_SHOW); setCpId(TOKEN_CPID_CTRL_EVNT_INFO); }
    ;

showEvtOptions
    : TOKEN_EVENTS evtType evtFilter optionalFileName
                        { setCpId(TOKEN_CPID_CTRL_EVNT_INFO); appendOption(TOKEN_EVENTS, ""); }
    | TOKEN_EVENTLOG_INFO
                        { setCpId(TOKEN_CPID_CTRL_EVNT_INFO); appendOption(TOKEN_EVENTLOG_INFO, ""); }
    ;

evtType
    : %empty
    | TOKEN_CLI_TYPE TOKEN_EQUAL typeoption
                        { appendOption(TOKEN_CLI_TYPE, $3); }
    | TOKEN_CLI_TYPE TOKEN_EQUAL TOKEN_CCINCON vdNo
                        { appendOption(TOKEN_CLI_TYPE, $3); }
    | TOKEN_CLI_TYPE TOKEN_EQUAL TOKEN_LATEST latestNo
                        { appendOption(TOKEN_CLI_TYPE, $3); }
    ;

typeoption
    : TOKEN_SINCEREBOOT
    | TOKEN_SINCESHUTDOWN
    | TOKEN_INCLUDEDELETED
    | TOKEN_BLOCKING
    | TOKEN_NONBLOCKING
    | TOKEN_LASTACKNOWLEDGED
    ;

latestNo
    : TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_LATEST, $2); }
    ;

evtFilter
    : %empty
    | TOKEN_FILTER TOKEN_EQUAL filterType
                        { appendOption(TOKEN_FILTER, $3); }
    ;

filterType
    : TOKEN_PRINFO          { appendOption(TOKEN_PRINFO, ""); }
    | TOKEN_EVENT_WARNING   { appendOption(TOKEN_EVENT_WARNING, ""); }
    | TOKEN_EVENT_CRITICAL  { appendOption(TOKEN_EVENT_CRITICAL, ""); }
    | TOKEN_EVENT_FATAL     { appendOption(TOKEN_EVENT_FATAL, ""); }
    ;

EvtDelete
    : CtrlNum TOKEN_DELETE TOKEN_EVENTS
                        { appendOption(TOKEN_EVENTS, ""); setType(TOKEN_DELETE); setCpId(TOKEN_CPID_CTRL_EVNT_INFO); }
    ;

EvtAck
    : CtrlNum TOKEN_ACK TOKEN_EVENTS TOKEN_SEQNUM TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_EVENTS, ""); appendOption(TOKEN_SEQNUM, $6);
                          setType(TOKEN_ACK); setCpId(TOKEN_CPID_CTRL_EVNT_INFO); }
    ;

/* Controller key management. passphrase= and useekms belong to the default
 * edition only. */
CtrlSecurity
    : CtrlNum TOKEN_SET TOKEN_SECURITY ctrlSecuritySet
                        { setType(TOKEN_SET); setCpId(TOKEN_CPID_CTRL_SCRTY); }
    | CtrlNum TOKEN_DELETE TOKEN_SECURITY TOKEN_SECURITYKEY
                        { appendOption(TOKEN_SECURITYKEY, ""); setType(TOKEN_DELETE); setCpId(TOKEN_CPID_CTRL_SCRTY); }
    | CtrlNum TOKEN_DELETE TOKEN_SECURITY TOKEN_ESCROWKEY
                        { appendOption(TOKEN_ESCROWKEY, ""); setType(TOKEN_DELETE); setCpId(TOKEN_CPID_CTRL_SCRTY); }
    | CtrlNum TOKEN_SHOW TOKEN_SECURITY TOKEN_KEYID
                        { appendOption(TOKEN_SECURITY, ""); appendOption(TOKEN_KEYID, "");
                          setType(TOKEN_SHOW); setCpId(TOKEN_CPID_CTRL_SCRTY); }
    ;

ctrlSecuritySet
    : securitykey passphrase securitykeyid
    | unlockSecretKey
    | useEkmsOption
    | fileName
    | TOKEN_REKEY oldsecuritykey opSecuritykey passphrase securitykeyid
                        { appendOption(TOKEN_REKEY, ""); }
    | TOKEN_REKEY useEkmsOption
                        { appendOption(TOKEN_REKEY, ""); }
    | TOKEN_REKEY useEkmsOption oldsecuritykey
                        { appendOption(TOKEN_REKEY, ""); }
    | TOKEN_REKEY useEkmsOption fileName
                        { appendOption(TOKEN_REKEY, ""); }
    | TOKEN_REKEY securitykey passphrase securitykeyid
                        { appendOption(TOKEN_REKEY, ""); }
    | TOKEN_REKEY fileName
                        { appendOption(TOKEN_REKEY, ""); }
    ;

securitykey
    : TOKEN_SECURITYKEY TOKEN_EQUAL TOKEN_ALPHANUM_CONSTANT
                        { appendOption(TOKEN_SECURITYKEY, $3); }
    ;

opSecuritykey
    : %empty
    | securitykey
    ;

oldsecuritykey
    : TOKEN_OLDSECURITYKEY TOKEN_EQUAL TOKEN_ALPHANUM_CONSTANT
                        { appendOption(TOKEN_OLDSECURITYKEY, $3); }
    ;

unlockSecretKey
    : TOKEN_PASSPHRASE TOKEN_EQUAL TOKEN_ALPHANUM_CONSTANT
                        { REQUIRE_DEFAULT_EDITION(); appendOption(TOKEN_PASSPHRASE, $3); }
    ;

passphrase
    : %empty
    | unlockSecretKey
    ;

securitykeyid
    : %empty
    | TOKEN_KEYID TOKEN_EQUAL TOKEN_ALPHANUM_CONSTANT
                        { appendOption(TOKEN_KEYID, $3); }
    ;

useEkmsOption
    : TOKEN_USEEKMS     { REQUIRE_DEFAULT_EDITION(); appendOption(TOKEN_USEEKMS, ""); }
    ;

/* ---- 6. Virtual-drive creation ---------------------------------------------- */

/* /cx add vd <level> [size=] [name=] drives=... [options], and the `each`
 * form; the mid-rule steps set verb and id and start the drive count. */
AddVD
    : CtrlNum TOKEN_ADD TOKEN_VD addVdMark RaidLevel VDSize VDName DriveGroups VDAddOptLst
    | CtrlNum TOKEN_ADD TOKEN_VD TOKEN_EACH
                        { setType(TOKEN_ADD); setCpId(TOKEN_CPID_ADD_VD); appendOption(TOKEN_EACH, $4);
                          resetDriveCount(); }
      RaidLevel VDName DriveGroups VDAddOptLst2
    ;

addVdMark
    : %empty            { setType(TOKEN_ADD); setCpId(TOKEN_CPID_ADD_VD); resetDriveCount(); }
    ;

RaidLevel
    : TOKEN_CLI_TYPE TOKEN_EQUAL raidWord TOKEN_NUMBER
                        { appendOption(TOKEN_CLI_TYPE, $4); }
    | raidWord TOKEN_NUMBER
                        { appendOption(TOKEN_CLI_TYPE, $2); }
    ;

raidWord
    : TOKEN_RAID_STR
    | TOKEN_RAID
    ;

VDSize
    : %empty
    | TOKEN_SIZE TOKEN_EQUAL CSSize
    | TOKEN_SIZE TOKEN_EQUAL TOKEN_ALL
    ;

/* Left-recursive: each size follows its unit in the option list. */
CSSize
    : SizeNUnit         { appendOption(TOKEN_SIZE, $1); }
    | CSSize TOKEN_COMMA SizeNUnit
                        { appendOption(TOKEN_SIZE, $3); }
    ;

/* <n><unit>: the unit option, then the block count as the value; a size
 * whose block count does not fit is refused. */
SizeNUnit
    : sizeNumber TOKEN_SZ_KB
                        { $$ = sizeBlocks($1, TOKEN_SZ_KB); if ($$ == nullptr) REJECT_WITH(MSG_RANGE_COUNT); }
    | sizeNumber TOKEN_SZ_KIB
                        { $$ = sizeBlocks($1, TOKEN_SZ_KIB); if ($$ == nullptr) REJECT_WITH(MSG_RANGE_COUNT); }
    | sizeNumber TOKEN_SZ_MB
                        { $$ = sizeBlocks($1, TOKEN_SZ_MB); if ($$ == nullptr) REJECT_WITH(MSG_RANGE_COUNT); }
    | sizeNumber TOKEN_SZ_MIB
                        { $$ = sizeBlocks($1, TOKEN_SZ_MIB); if ($$ == nullptr) REJECT_WITH(MSG_RANGE_COUNT); }
    | sizeNumber TOKEN_SZ_GB
                        { $$ = sizeBlocks($1, TOKEN_SZ_GB); if ($$ == nullptr) REJECT_WITH(MSG_RANGE_COUNT); }
    | sizeNumber TOKEN_SZ_GIB
                        { $$ = sizeBlocks($1, TOKEN_SZ_GIB); if ($$ == nullptr) REJECT_WITH(MSG_RANGE_COUNT); }
    | sizeNumber TOKEN_SZ_TB
                        { $$ = sizeBlocks($1, TOKEN_SZ_TB); if ($$ == nullptr) REJECT_WITH(MSG_RANGE_COUNT); }
    | sizeNumber TOKEN_SZ_TIB
                        { $$ = sizeBlocks($1, TOKEN_SZ_TIB); if ($$ == nullptr) REJECT_WITH(MSG_RANGE_COUNT); }
    | TOKEN_REMAINING   { $$ = LITERAL("REMAINING"); }
    ;

sizeNumber
    : TOKEN_NUMBER
    | TOKEN_DEC_NUMBER
    ;

CSAlphaNum
    : TOKEN_ALPHANUM_CONSTANT
                        { appendNames($1); }
    ;

VDName
    : %empty
    | TOKEN_NAME TOKEN_EQUAL CSAlphaNum
    ;

/* Drive lists: e:s, e:a-b, and bare s or a-b inheriting the enclosure of the
 * list's last e: item. */
EncNumber
    : TOKEN_NUMBER
    | TOKEN_OBJ_DG      { $$ = LITERAL("65535"); }
    ;

PDNumber
    : EncNumber TOKEN_COLON TOKEN_NUMBER
                        { if (!driveItemEnclosureSlot($1, $3)) YYERROR; }
    | EncNumber TOKEN_COLON TOKEN_RANGE_OF_NUMBERS
                        { if (!driveItemEnclosureRange($1, $3)) YYERROR; }
    | TOKEN_NUMBER      { if (!driveItemSlot($1)) YYERROR; }
    | TOKEN_RANGE_OF_NUMBERS
                        { if (!driveItemRange($1)) YYERROR; }
    ;

PDNumberList
    : PDNumber
    | PDNumberList TOKEN_COMMA PDNumber
    ;

driveListMark
    : %empty            { resetDriveList(); }
    ;

Drives
    : TOKEN_DRIVES TOKEN_EQUAL driveListMark PDNumberList
    ;

Drives1
    : Drives
    | TOKEN_DRIVES TOKEN_EQUAL TOKEN_ALL
                        { appendOption(TOKEN_OBJ_PD, VALUE_ALL); }
    ;

DriveGroups
    : Drives            { appendOption(TOKEN_DG, driveCountText()); }
    | DriveGroups Drives
                        { appendOption(TOKEN_DG, driveCountText()); }
    ;

DriveGroups2
    : Drives1           { appendOption(TOKEN_DG, driveCountText()); }
    ;

DriveGroups3
    : Drives            { appendOption(TOKEN_DG, driveCountText()); }
    ;

/* Virtual-drive numbers 0-65534. */
VDNumber
    : TOKEN_NUMBER      { appendOption(TOKEN_OBJ_VD, $1);
                          if (numberValue($1) > 65534) REJECT_WITH(MSG_RANGE_COUNT); }
    | TOKEN_RANGE_OF_NUMBERS
                        { if (!expandRange($1, TOKEN_OBJ_VD, 65534, MSG_RANGE_COUNT)) YYERROR; }
    ;

VDNumberList
    : VDNumber
    | VDNumberList TOKEN_COMMA VDNumber
    ;

/* Creation options: fixed order, each at most once. */
VDAddOptLst
    : OptPDPARR OptSecure optPDCache OptDS WriteOpt OptRa OptUnmap OptWsunmap OptionStrp
      AfterVD OptSpares AddVdCboption OptInit OptNoAutoBgi OptReUsePersistentId
    ;

VDAddOptLst2
    : OptSecure optPDCache OptDS WriteOpt OptRa OptUnmap OptWsunmap OptionStrp
      AddVdCboption OptInit OptNoAutoBgi OptReUsePersistentId
    ;

OptionForce
    : TOKEN_FORCE       { appendOption(TOKEN_FORCE, $1); }
    ;

OptPDPARR
    : %empty
    | TOKEN_PD_PER_ARRAY TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_PD_PER_ARRAY, $3); }
    ;

OptSecure
    : %empty
    | TOKEN_SECURE      { appendOption(TOKEN_SECURE, $1); }
    | TOKEN_SECURE cryptoEraseWord
                        { appendOption(TOKEN_SECURE, $1); }
    ;

cryptoEraseWord
    : TOKEN_CRYPTOERASE { appendOption(TOKEN_CRYPTOERASE, ""); }
    ;

optPDCache
    : %empty
    | TOKEN_PDCACHE TOKEN_EQUAL onoffs
                        { appendOption(TOKEN_PDCACHE, $3); }
    ;

onoffs
    : TOKEN_ON          { $$ = VALUE_ON; }
    | TOKEN_OFF         { $$ = VALUE_OFF; }
    | TOKEN_DEFAULT     { $$ = tokenIdText(TOKEN_DEFAULT); }
    ;

OptDS
    : %empty
    | TOKEN_PS TOKEN_EQUAL DSOpts
                        { appendOption(TOKEN_PS, $3); }
    ;

DSOpts
    : TOKEN_MAX_NOCACH  { $$ = tokenIdText(TOKEN_MAX_NOCACH); }
    | TOKEN_DONOTCACHE  { $$ = tokenIdText(TOKEN_MAX_NOCACH); }
    | TOKEN_DEFAULT     { $$ = tokenIdText(TOKEN_DEFAULT); }
    | TOKEN_AUTO        { $$ = tokenIdText(TOKEN_AUTO); }
    | TOKEN_NONE        { $$ = tokenIdText(TOKEN_NONE); }
    | TOKEN_MAX         { $$ = tokenIdText(TOKEN_MAX); }
    ;

WriteOpt
    : %empty
    | TOKEN_WB          { appendOption(TOKEN_WB, $1); }
    | TOKEN_WT          { appendOption(TOKEN_WT, $1); }
    | TOKEN_FWB         { appendOption(TOKEN_FWB, $1); }
    | TOKEN_AWB         { appendOption(TOKEN_AWB, $1); }
    ;

OptRa
    : %empty
    | TOKEN_RA          { appendOption(TOKEN_RA, $1); }
    | TOKEN_RAN         { appendOption(TOKEN_RAN, $1); }
    ;

OptUnmap
    : %empty
    | TOKEN_UNMAP       { appendOption(TOKEN_UNMAP, $1); }
    ;

OptWsunmap
    : %empty
    | TOKEN_WSUNMAP     { appendOption(TOKEN_WSUNMAP, $1); }
    ;

OptionStrp
    : %empty
    | TOKEN_STRPSZ TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_STRPSZ, $3); }
    ;

AfterVD
    : %empty
    | TOKEN_AFTERVD TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_AFTERVD, $3); }
    ;

OptSpares
    : %empty
    | TOKEN_HOTSPARE_DRIVE TOKEN_EQUAL driveListMark PDNumberList
                        { appendOption(TOKEN_HOTSPARE_DRIVE, driveCountText()); }
    ;

AddVdCboption
    : %empty
    | cboption
    ;

cboption
    : TOKEN_CACHEBYPASS TOKEN_EQUAL TOKEN_ALPHANUM_CONSTANT
                        { appendOption(TOKEN_CACHEBYPASS, $3); }
    ;

OptInit
    : %empty
    | TOKEN_INIT TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_INIT, $3); }
    ;

OptNoAutoBgi
    : %empty
    | TOKEN_NO_AUTOBGI  { appendOption(TOKEN_NO_AUTOBGI, $1); }
    ;

OptReUsePersistentId
    : %empty
    | TOKEN_REUSEPERSISTENTID
                        { appendOption(TOKEN_REUSEPERSISTENTID, $1); }
    ;

/* ---- 7. Delete, expansion, drive groups, free space, foreign configuration -- */

DelVD
    : CtrlNum TOKEN_SLASH TOKEN_OBJ_VD VDNumberList OptDelete VDDelOpt
                        { setType(TOKEN_DEL); setCpId(TOKEN_CPID_DEL_VD); }
    | CtrlNum TOKEN_SLASH TOKEN_OBJ_VD_ALL OptDelete VDDelOpt
                        { appendOption(TOKEN_OBJ_VD, $3); setType(TOKEN_DEL); setCpId(TOKEN_CPID_DEL_VD); }
    ;

CfgDelete
    : CtrlNum TOKEN_DELETE TOKEN_CONFIG OptionForceTmp
                        { appendOption(TOKEN_CONFIG, ""); setType(TOKEN_DELETE); setCpId(TOKEN_CPID_DEL_VD); }
    ;

OptDelete
    : TOKEN_DEL
    | TOKEN_DELETE
    ;

VDDelOpt
    : %empty
    | OptionForce
    | DiscardCacheOpt
    | DiscardCacheOpt OptionForce
    ;

DiscardCacheOpt
    : TOKEN_DISCARDCACHE
                        { appendOption(TOKEN_DISCARDCACHE, $1); }
    ;

VDExpansion
    : CtrlNum TOKEN_SLASH TOKEN_OBJ_VD VDNumberList TOKEN_EXPAND TOKEN_PERCENT TOKEN_EQUAL TOKEN_NUMBER OptExpArray
                        { appendOption(TOKEN_PERCENT, $8); setType(TOKEN_ADD); setCpId(TOKEN_CPID_VD_EXPANSION); }
    | CtrlNum TOKEN_SLASH TOKEN_OBJ_VD_ALL TOKEN_EXPAND TOKEN_PERCENT TOKEN_EQUAL TOKEN_NUMBER OptExpArray
                        { appendOption(TOKEN_OBJ_VD, $3); appendOption(TOKEN_PERCENT, $7);
                          setType(TOKEN_ADD); setCpId(TOKEN_CPID_VD_EXPANSION); }
    | CtrlNum TOKEN_SLASH TOKEN_OBJ_VD VDNumberList TOKEN_EXPAND OptExpArray
                        { appendOption(TOKEN_EXPAND, $5); setType(TOKEN_ADD); setCpId(TOKEN_CPID_VD_EXPANSION); }
    | CtrlNum TOKEN_SLASH TOKEN_OBJ_VD_ALL TOKEN_EXPAND OptExpArray
                        { appendOption(TOKEN_OBJ_VD, $3); appendOption(TOKEN_EXPAND, $4);
                          setType(TOKEN_ADD); setCpId(TOKEN_CPID_VD_EXPANSION); }
    | CtrlNum TOKEN_SLASH TOKEN_OBJ_VD VDNumberList TOKEN_EXPAND DriveGroups3
                        { setType(TOKEN_ADD); setCpId(TOKEN_CPID_VD_EXPANSION); }
    | CtrlNum TOKEN_SLASH TOKEN_OBJ_VD_ALL TOKEN_EXPAND DriveGroups3
                        { appendOption(TOKEN_OBJ_VD, $3); setType(TOKEN_ADD); setCpId(TOKEN_CPID_VD_EXPANSION); }
    ;

OptExpArray
    : %empty
    | TOKEN_EXPANDVDANDARRAY
                        { appendOption(TOKEN_EXPANDVDANDARRAY, intToText(TOKEN_EXPANDVDANDARRAY)); }
    ;

ExpandDG
    : CtrlNum TOKEN_SLASH TOKEN_OBJ_DG DGNumberList TOKEN_EXPAND
                        { setType(TOKEN_EXPAND); setCpId(TOKEN_CPID_EXPAND_DG); }
    | CtrlNum TOKEN_SLASH TOKEN_DGALL TOKEN_EXPAND
                        { appendOption(TOKEN_OBJ_DG, $3); setType(TOKEN_EXPAND); setCpId(TOKEN_CPID_EXPAND_DG); }
    ;

/* Drive-group numbers 0-65534. */
DGNumber
    : TOKEN_NUMBER      { appendOption(TOKEN_OBJ_DG, $1);
                          if (numberValue($1) > 65534) REJECT_WITH(MSG_RANGE_COUNT); }
    | TOKEN_RANGE_OF_NUMBERS
                        { if (!expandRange($1, TOKEN_OBJ_DG, 65534, MSG_RANGE_COUNT)) YYERROR; }
    ;

DGNumberList
    : DGNumber
    | DGNumberList TOKEN_COMMA DGNumber
    ;

ShowDG
    : CtrlNum TOKEN_SLASH TOKEN_OBJ_DG DGNumberList TOKEN_SHOW DGShowOpt
                        { setType(TOKEN_SHOW); setCpId(TOKEN_CPID_SHOW_DG); }
    | CtrlNum TOKEN_SLASH TOKEN_DGALL TOKEN_SHOW DGShowOpt
                        { appendOption(TOKEN_OBJ_DG, $3); setType(TOKEN_SHOW); setCpId(TOKEN_CPID_SHOW_DG); }
    ;

DGShowOpt
    : %empty
    | TOKEN_ALL         { appendOption(TOKEN_ALL, intToText(TOKEN_ALL)); }
    ;

ShowFreeSpc
    : CtrlNum TOKEN_SHOW TOKEN_FREESPACE
                        { setType(TOKEN_SHOW); setCpId(TOKEN_CPID_SHOW_FREESPACE); }
    ;

/* /cx/fall show|del|import: the verb comes from ForeigOpt, the id last. */
ForeignCfg
    : CtrlNum TOKEN_SLASH foreignTkn ForeigOpt
                        { setCpId(TOKEN_CPID_FOREIGN); }
    ;

foreignTkn
    : TOKEN_FOREIGNALL  { appendOption(TOKEN_OBJ_FOREIGN, VALUE_ALL); }
    ;

ForeigOpt
    : TOKEN_SHOW OptionKeyAndKeyId
                        { appendOption(TOKEN_SHOW, $1); setType(TOKEN_SHOW); }
    | TOKEN_SHOW TOKEN_ALL OptionKeyAndKeyId
                        { appendOption(TOKEN_SHOW, $1); appendOption(TOKEN_ALL, $2); setType(TOKEN_SHOW); }
    | OptDelete OptionKeyAndKeyId
                        { appendOption(TOKEN_DEL, $1); setType(TOKEN_DEL); }
    | TOKEN_IMPORT PreviewOpt OptionKeyAndKeyId
                        { appendOption(TOKEN_IMPORT, $1); setType(TOKEN_IMPORT); }
    ;

PreviewOpt
    : %empty
    | TOKEN_PREVIEW     { appendOption(TOKEN_PREVIEW, $1); }
    ;

OptionKeyAndKeyId
    : %empty
    | TOKEN_SECURITYKEY TOKEN_EQUAL TOKEN_ALPHANUM_CONSTANT
                        { appendOption(TOKEN_KEY, $3); }
    | TOKEN_SECURITYKEY TOKEN_EQUAL TOKEN_ALPHANUM_CONSTANT TOKEN_KEYID TOKEN_EQUAL TOKEN_ALPHANUM_CONSTANT
                        { appendOption(TOKEN_KEY, $3); appendOption(TOKEN_KEYID, $6); }
    | fileName
    ;

/* ---- 8. Enclosure and drive commands ---------------------------------------- */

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

EnclSet
    : EnclNum TOKEN_SET TOKEN_TIME TOKEN_EQUAL timeOpt
                        { setType(TOKEN_SET); setCpId(TOKEN_CPID_SET_ENCL_INFO); }
    ;

/* Enclosure firmware: the enclosures are a plain list after /cx/e. */
EnclFWDwnld
    : CtrlNum TOKEN_SLASH TOKEN_OBJ_ENCLOSURE EnclNumList TOKEN_DOWNLOAD fileName modeOption chunkOption bufferIDOption
                        { setType(TOKEN_DOWNLOAD); setCpId(TOKEN_CPID_PD_FW_DOWNLOAD); }
    | CtrlNum TOKEN_SLASH TOKEN_OBJ_ENCLOSURE EnclNumList TOKEN_DOWNLOAD modeOptionF bufferIDOption
                        { setType(TOKEN_DOWNLOAD); setCpId(TOKEN_CPID_PD_FW_DOWNLOAD); }
    ;

/* Drive path: /cx/ex/s<slots> or /cx/ex/sall. A slot alone or in a list may
 * be 0-65535, a range member 0-65534. */
PdNum
    : EnclNum TOKEN_SLASH TOKEN_OBJ_SLOT DrvNumList
    | EnclNum TOKEN_SLASH TOKEN_SALL
                        { appendOption(TOKEN_OBJ_SLOT, VALUE_ALL); }
    ;

DrvNumList
    : TOKEN_NUMBER      { appendOption(TOKEN_OBJ_SLOT, $1);
                          if (numberValue($1) >= 65536) REJECT_WITH(MSG_RANGE_COUNT); }
    | DrvNumRange
    | DrvNumList TOKEN_COMMA TOKEN_NUMBER
                        { appendOption(TOKEN_OBJ_SLOT, $3);
                          if (numberValue($3) >= 65536) REJECT_WITH(MSG_RANGE_COUNT); }
    | DrvNumList TOKEN_COMMA DrvNumRange
    ;

DrvNumRange
    : TOKEN_RANGE_OF_NUMBERS
                        { if (!expandSlotRange($1)) YYERROR; }
    ;

/* Dedicated drive groups of a hot spare. */
ArrayOption
    : %empty
    | TOKEN_DG TOKEN_EQUAL ArrNumList
                        { appendOption(TOKEN_DG, ""); }
    ;

ArrNumList
    : TOKEN_NUMBER      { if (numberValue($1) >= 65535) REJECT_WITH(MSG_RANGE_COUNT);
                          appendOption(TOKEN_ARRAYS, $1); }
    | ArrNumRange
    | ArrNumList TOKEN_COMMA TOKEN_NUMBER
                        { if (optionCount(TOKEN_ARRAYS) >= 256) REJECT_WITH(MSG_RANGE_COUNT);
                          appendOption(TOKEN_ARRAYS, $3); }
    | ArrNumList TOKEN_COMMA ArrNumRange
    ;

ArrNumRange
    : TOKEN_RANGE_OF_NUMBERS
                        { if (!expandRange($1, TOKEN_ARRAYS, 65534, MSG_RANGE_COUNT)) YYERROR; }
    ;

bufferIDOption
    : %empty
    | TOKEN_BUFFERID TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_BUFFERID, $3); }
    ;

chunkOption
    : %empty
    | TOKEN_CHUNK_SIZE TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_CHUNK_SIZE, $3); }
    ;

activateNowOption
    : %empty
    | TOKEN_ACTIVATENOW { appendOption(TOKEN_ACTIVATENOW, ""); }
    ;

modeOption
    : TOKEN_MODE TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_MODE, $3); }
    | modeOptionE
    ;

modeOptionE
    : TOKEN_MODE TOKEN_EQUAL TOKEN_OBJ_ENCLOSURE activateNowOption
                        { appendOption(TOKEN_MODE, ""); appendOption(TOKEN_MODE_E, ""); }
    ;

modeOptionF
    : TOKEN_MODE TOKEN_EQUAL TOKEN_MODE_F
                        { appendOption(TOKEN_MODE, ""); appendOption(TOKEN_MODE_F, ""); }
    ;

parallelOpt
    : %empty
    | TOKEN_PARALLEL    { appendOption(TOKEN_PARALLEL, ""); }
    ;

prepapreOpt
    : %empty
    | TOKEN_NOPREPARE   { appendOption(TOKEN_NOPREPARE, ""); }
    ;

HSPProperties
    : %empty
    | TOKEN_ENCL_AFFINITY
                        { appendOption(TOKEN_ENCL_AFFINITY, ""); }
    ;

forceOption
    : %empty
    | TOKEN_FORCE       { appendOption(TOKEN_FORCE, ""); }
    ;

deleteLd
    : %empty
    | TOKEN_DELETELD    { appendOption(TOKEN_DELETELD, ""); }
    ;

timeout
    : TOKEN_DELAY TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_DELAY, $3); }
    ;

cryptoEraseOpt
    : %empty
    | TOKEN_CRYPTOERASE { appendOption(TOKEN_CRYPTOERASE, ""); }
    ;

jbodSecOption
    : TOKEN_SECURITY TOKEN_EQUAL TOKEN_ON cryptoEraseOpt
                        { appendOption(TOKEN_SECURITY, VALUE_ON); }
    ;

allowUnrestrictedErase
    : %empty
    | TOKEN_AUE TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_AUE, $3); }
    ;

inputErasePatterns
    : %empty
    | erasePatternA
    | erasePatternB
    | erasePatternA erasePatternB
    ;

erasePatternA
    : TOKEN_ERASEPATTERN_A TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_ERASEPATTERN_A, $3); }
    ;

erasePatternB
    : TOKEN_ERASEPATTERN_B TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_ERASEPATTERN_B, $3); }
    ;

driveEraseTypes
    : TOKEN_SIMPLE
    | TOKEN_NORMAL
    | TOKEN_THOROUGH
    | TOKEN_CRYPTO
    ;

inputTypeOptions
    : TOKEN_CLI_TYPE TOKEN_EQUAL driveEraseTypes
                        { appendOption(TOKEN_CLI_TYPE, $3); }
    ;

overwriteCountOption
    : %empty
    | TOKEN_OVERWRITE_COUNT TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_OVERWRITE_COUNT, $3); }
    ;

invertOption
    : %empty
    | TOKEN_INVERT TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_INVERT, $3); }
    ;

drvErasePatternOption
    : inputTypeOptions allowUnrestrictedErase inputErasePatterns forceOption
    | TOKEN_CLI_TYPE TOKEN_EQUAL TOKEN_SANITIZE TOKEN_MODE TOKEN_EQUAL TOKEN_NUMBER allowUnrestrictedErase
      inputErasePatterns overwriteCountOption invertOption forceOption
                        { appendOption(TOKEN_CLI_TYPE, $3); appendOption(TOKEN_MODE, $6); }
    | TOKEN_CLI_TYPE TOKEN_EQUAL TOKEN_REPROVISION forceOption
                        { appendOption(TOKEN_CLI_TYPE, $3); }
    | TOKEN_CLI_TYPE TOKEN_EQUAL TOKEN_REPROVISION TOKEN_PSID TOKEN_EQUAL TOKEN_ALPHANUM_CONSTANT forceOption
                        { appendOption(TOKEN_CLI_TYPE, $3); appendOption(TOKEN_PSID, $6); }
    ;

/* /cx/ex/sx show [<topic>]: every topic but `all` is an operation view. */
PdShow
    : PdNum TOKEN_SHOW pdShowMark PdShowOptions
    ;

pdShowMark
    : %empty            { setType(TOKEN_SHOW); setCpId(TOKEN_CPID_SHOW_DRIVE_INFO); }
    ;

PdShowOptions
    : %empty
    | TOKEN_ALL         { appendOption(TOKEN_ALL, ""); }
    | pdShowTopic       { setCpId(TOKEN_CPID_SHOW_DRV_OPER_STAT); }
    ;

pdShowTopic
    : TOKEN_REBUILD     { appendOption(TOKEN_REBUILD, ""); }
    | TOKEN_CLEAR       { appendOption(TOKEN_CLEAR, ""); }
    | TOKEN_REPLACE_DRIVE
                        { appendOption(TOKEN_REPLACE_DRIVE, ""); }
    | TOKEN_SECURITY TOKEN_KEYID
                        { appendOption(TOKEN_KEYID, ""); }
    | TOKEN_ERASE       { appendOption(TOKEN_ERASE, ""); }
    | TOKEN_PHY_ERROR_COUNTERS
                        { appendOption(TOKEN_PHY_ERROR_COUNTERS, ""); }
    | TOKEN_SMART_INFORMATION
                        { appendOption(TOKEN_SMART_INFORMATION, ""); }
    | TOKEN_SMART       { appendOption(TOKEN_SMART, ""); }
    | TOKEN_POH TOKEN_IGNORESELFTEST
                        { appendOption(TOKEN_POH, ""); appendOption(TOKEN_IGNORESELFTEST, ""); }
    | TOKEN_POH         { appendOption(TOKEN_POH, ""); }
    | TOKEN_PATROLREAD  { appendOption(TOKEN_PATROLREAD, ""); }
    | TOKEN_RECONFIG    { appendOption(TOKEN_RECONFIG, ""); }
    ;

AddHSP
    : PdNum TOKEN_ADD TOKEN_HOTSPARE_DRIVE hspMark ArrayOption HSPProperties
    ;

hspMark
    : %empty            { setType(TOKEN_ADD); setCpId(TOKEN_CPID_ADD_HSP_DRIVE); }
    ;

DeleteHSP
    : PdNum TOKEN_DELETE TOKEN_HOTSPARE_DRIVE
                        { setType(TOKEN_DELETE); setCpId(TOKEN_CPID_DELETE_HSP_DRIVE); }
    ;

DriveOperation
    : PdNum TOKEN_START StartDrvOp
                        { setType(TOKEN_START); setCpId(TOKEN_CPID_START_DRV_OPERATION); }
    | PdNum TOKEN_STOP StopDrvOp
                        { setType(TOKEN_STOP); setCpId(TOKEN_CPID_STOP_DRV_OPERATION); }
    | PdNum TOKEN_SUSPEND PauseResumeDrvOp
                        { setType(TOKEN_SUSPEND); setCpId(TOKEN_CPID_PAUSE_DRV_OPERATION); }
    | PdNum TOKEN_RESUME PauseResumeDrvOp
                        { setType(TOKEN_RESUME); setCpId(TOKEN_CPID_RESUME_DRV_OPERATION); }
    | PdNum TOKEN_RESET ResetDrvOp
                        { setType(TOKEN_RESET); setCpId(TOKEN_CPID_CTRL_RESET_PHY_ERROR); }
    | PdNum TOKEN_UNDO TOKEN_PREP_FOR_REMOVAL
                        { appendOption(TOKEN_UNDO, ""); setType(TOKEN_UNDO); setCpId(TOKEN_CPID_START_DRV_OPERATION); }
    ;

StartDrvOp
    : TOKEN_REBUILD     { appendOption(TOKEN_REBUILD, ""); }
    | TOKEN_CLEAR       { appendOption(TOKEN_CLEAR, ""); }
    | TOKEN_LOCATE      { appendOption(TOKEN_LOCATE, ""); }
    | TOKEN_SMART_SELF_TEST
                        { appendOption(TOKEN_SMART_SELF_TEST, ""); }
    | TOKEN_REPLACE_DRIVE TOKEN_TARGET TOKEN_EQUAL TOKEN_NUMBER TOKEN_COLON TOKEN_NUMBER
                        { appendOption(TOKEN_REPLACE_DRIVE, ""); appendOption(TOKEN_ENCDEVID, $4);
                          appendOption(TOKEN_PD, $6); }
    | TOKEN_REPLACE_DRIVE TOKEN_TARGET TOKEN_EQUAL TOKEN_COLON TOKEN_NUMBER
                        { appendOption(TOKEN_REPLACE_DRIVE, ""); appendOption(TOKEN_ENCDEVID, "65535");
                          appendOption(TOKEN_PD, $5); }
    | TOKEN_ERASE drvErasePatternOption
                        { appendOption(TOKEN_ERASE, ""); }
    | TOKEN_PREP_FOR_REMOVAL
                        { appendOption(TOKEN_PREP_FOR_REMOVAL, ""); }
    ;

StopDrvOp
    : TOKEN_REBUILD     { appendOption(TOKEN_REBUILD, ""); }
    | TOKEN_CLEAR       { appendOption(TOKEN_CLEAR, ""); }
    | TOKEN_LOCATE      { appendOption(TOKEN_LOCATE, ""); }
    | TOKEN_REPLACE_DRIVE
                        { appendOption(TOKEN_REPLACE_DRIVE, ""); }
    | TOKEN_ERASE       { appendOption(TOKEN_ERASE, ""); }
    | TOKEN_SMART_SELF_TEST
                        { appendOption(TOKEN_SMART_SELF_TEST, ""); }
    ;

PauseResumeDrvOp
    : TOKEN_REBUILD     { appendOption(TOKEN_REBUILD, ""); }
    | TOKEN_REPLACE_DRIVE
                        { appendOption(TOKEN_REPLACE_DRIVE, ""); }
    | TOKEN_CURRENT     { appendOption(TOKEN_CURRENT, ""); }
    ;

ResetDrvOp
    : TOKEN_PHY_ERROR_COUNTERS
                        { appendOption(TOKEN_PHY_ERROR_COUNTERS, ""); }
    ;

/* Drive states; jbod belongs to the default edition, nonraid to the OEM
 * edition, both with the key TOKEN_JBOD. */
SetDrvState
    : PdNum TOKEN_SET setDrvMark drvState
    ;

setDrvMark
    : %empty            { setType(TOKEN_SET); setCpId(TOKEN_CPID_SET_DRV_STATE); }
    ;

drvState
    : TOKEN_OFFLINE     { appendOption(TOKEN_OFFLINE, ""); }
    | TOKEN_FAILED      { appendOption(TOKEN_FAILED, ""); }
    | TOKEN_ONLINE forceOption
                        { appendOption(TOKEN_ONLINE, ""); }
    | TOKEN_MISSING     { appendOption(TOKEN_MISSING, ""); }
    | TOKEN_SMART_STATE TOKEN_EQUAL TOKEN_ON
                        { appendOption(TOKEN_SMART_STATE, VALUE_ON); }
    | TOKEN_SMART_STATE TOKEN_EQUAL TOKEN_OFF
                        { appendOption(TOKEN_SMART_STATE, VALUE_OFF); }
    | TOKEN_GOOD forceOption
                        { appendOption(TOKEN_GOOD, ""); }
    | TOKEN_BAD forceOption
                        { appendOption(TOKEN_BAD, ""); }
    | TOKEN_JBOD forceOption
                        { REQUIRE_DEFAULT_EDITION(); appendOption(TOKEN_JBOD, ""); }
    | TOKEN_NONRAID forceOption
                        { REQUIRE_OEM_EDITION(); appendOption(TOKEN_JBOD, ""); }
    | TOKEN_JBOD jbodSecOption
                        { REQUIRE_DEFAULT_EDITION(); appendOption(TOKEN_JBOD, ""); }
    | TOKEN_NONRAID jbodSecOption
                        { REQUIRE_OEM_EDITION(); appendOption(TOKEN_JBOD, ""); }
    | TOKEN_UCONF forceOption
                        { appendOption(TOKEN_UCONF, ""); }
    | TOKEN_SECURITY TOKEN_EQUAL TOKEN_ON
                        { appendOption(TOKEN_SECURITY, VALUE_ON); }
    ;

ReplaceMissingDrv
    : PdNum TOKEN_INSERT TOKEN_DG TOKEN_EQUAL TOKEN_NUMBER TOKEN_SPAN TOKEN_EQUAL TOKEN_NUMBER
      TOKEN_ROWNUM TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_DG, $5); appendOption(TOKEN_SPAN, $8); appendOption(TOKEN_ROWNUM, $11);
                          setType(TOKEN_INSERT); setCpId(TOKEN_CPID_REPLACE_MISSING_DRV); }
    ;

drvFWDwnld
    : PdNum TOKEN_DOWNLOAD fileName modeOption chunkOption parallelOpt prepapreOpt
                        { setType(TOKEN_DOWNLOAD); setCpId(TOKEN_CPID_PD_FW_DOWNLOAD); }
    | PdNum TOKEN_DOWNLOAD modeOptionF parallelOpt prepapreOpt
                        { setType(TOKEN_DOWNLOAD); setCpId(TOKEN_CPID_PD_FW_DOWNLOAD); }
    ;

/* ---- 9. Firmware, energy pack, restart, link speed, preserved cache --------- */

CtrlNumEPack
    : CtrlNum TOKEN_SLASH TOKEN_OBJ_EPACK
                        { appendOption(TOKEN_OBJ_EPACK, ""); }
    ;

CtrlEPackShow
    : CtrlNumEPack TOKEN_SHOW
                        { appendOption(TOKEN_SHOW, ""); setType(TOKEN_SHOW); setCpId(TOKEN_CPID_CTRL_EPACKINFO); }
    | CtrlNumEPack TOKEN_SHOW TOKEN_ALL
                        { appendOption(TOKEN_SHOW, ""); appendOption(TOKEN_ALL, "");
                          setType(TOKEN_SHOW); setCpId(TOKEN_CPID_CTRL_EPACKINFO); }
    ;

CtrlEPackSet
    : CtrlNumEPack TOKEN_SET
                        { setType(TOKEN_SET); setCpId(TOKEN_CPID_CTRL_EPACK_SET); }
      SetEPackCtrlOption
    ;

SetEPackCtrlOption
    : TOKEN_BBUAUTOLEARNMODE TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_BBUAUTOLEARNMODE, $3); }
    ;

CtrlEPackStart
    : CtrlNumEPack TOKEN_START TOKEN_LEARNJOB
                        { appendOption(TOKEN_LEARNJOB, ""); setType(TOKEN_START); setCpId(TOKEN_CPID_CTRL_EPACK_SET); }
    ;

/* /cx download file= [fwtype=] [activationtype=] [noverchk] */
FlashCtrlFw
    : CtrlNum TOKEN_DOWNLOAD
                        { setType(TOKEN_DOWNLOAD); setCpId(TOKEN_CPID_CTRL_FWFLASH); }
      fileName fwtype OptionActivationType OptionNoVerChk
    ;

fwtype
    : %empty            { appendOption(TOKEN_FWTYPE, "0"); }
    | TOKEN_FWTYPE TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_FWTYPE, $3);
                          if (numberValue($3) == 2) setCpId(TOKEN_CPID_GG_FLASH); }
    ;

OptionActivationType
    : %empty
    | TOKEN_ACTIVATION_TYPE TOKEN_EQUAL actTypeOptions
                        { appendOption(TOKEN_ACTIVATION_TYPE, $3); }
    ;

actTypeOptions
    : TOKEN_ONLINE
    | TOKEN_OFFLINE
    ;

OptionNoVerChk
    : %empty
    | TOKEN_NOVERCHK    { appendOption(TOKEN_NOVERCHK, $1); }
    ;

OptionForceTmp
    : %empty
    | TOKEN_FORCE       { appendOption(TOKEN_FORCE, $1); }
    ;

CtrlGetStatus
    : CtrlNum TOKEN_GET TOKEN_ACTIVATION TOKEN_STATUS
                        { setType(TOKEN_GET); setCpId(TOKEN_CPID_CTRL_GET_STATUS); }
    ;

DeleteOfflineActivation
    : CtrlNum TOKEN_DELETE TOKEN_ACTIVATION TOKEN_OFFLINE
                        { appendOption(TOKEN_ACTIVATION, ""); appendOption(TOKEN_OFFLINE, "");
                          setType(TOKEN_DELETE); setCpId(TOKEN_CPID_CTRL_DELETE_OFFLINE_ACTIVATION); }
    ;

Restart
    : CtrlNum RestartOpt
    ;

RestartOpt
    : TOKEN_RESET       { setType(TOKEN_RESET); setCpId(TOKEN_CPID_CTRL_RESTART); }
    ;

PciLinkSpeed
    : CtrlNum TOKEN_SET TOKEN_PCI_SET_LINKSPEED TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_PCI_SET_LINKSPEED, $5);
                          setType(TOKEN_SET); setCpId(TOKEN_CPID_FACTORY_SET_PCILINKSPPED); }
    ;

PreservedCache
    : CtrlNum TOKEN_SHOW TOKEN_PRESERVED_CACHE
                        { appendOption(TOKEN_PRESERVED_CACHE, ""); setType(TOKEN_SHOW); setCpId(TOKEN_CPID_PRESERVED_CACHE); }
    | CtrlNum TOKEN_SLASH TOKEN_OBJ_VD VDNumberList TOKEN_DELETE TOKEN_PRESERVED_CACHE forceOption
                        { appendOption(TOKEN_PRESERVED_CACHE, ""); setType(TOKEN_DELETE); setCpId(TOKEN_CPID_PRESERVED_CACHE); }
    | CtrlNum TOKEN_SLASH TOKEN_OBJ_VD_ALL TOKEN_DELETE TOKEN_PRESERVED_CACHE forceOption
                        { appendOption(TOKEN_OBJ_VD, $3); appendOption(TOKEN_PRESERVED_CACHE, "");
                          setType(TOKEN_DELETE); setCpId(TOKEN_CPID_PRESERVED_CACHE); }
    ;

/* ---- 10. Virtual-drive show, set and operations ----------------------------- */

VdShow
    : CtrlNum TOKEN_SLASH TOKEN_OBJ_VD VDNumberList TOKEN_SHOW vdShowMark VdShowOptions
    | CtrlNum TOKEN_SLASH TOKEN_OBJ_VD_ALL TOKEN_SHOW
                        { setType(TOKEN_SHOW); setCpId(TOKEN_CPID_SHOW_VD_INFO); appendOption(TOKEN_OBJ_VD, $3); }
      VdShowOptions
    | CtrlNum TOKEN_SLASH TOKEN_OBJ_VD VDNumberList TOKEN_SHOW TOKEN_EXPANSION
                        { appendOption(TOKEN_SHOW, intToText(TOKEN_SHOW)); setType(TOKEN_ADD); setCpId(TOKEN_CPID_VD_EXPANSION); }
    | CtrlNum TOKEN_SLASH TOKEN_OBJ_VD_ALL TOKEN_SHOW TOKEN_EXPANSION
                        { appendOption(TOKEN_OBJ_VD, $3); appendOption(TOKEN_SHOW, intToText(TOKEN_SHOW));
                          setType(TOKEN_ADD); setCpId(TOKEN_CPID_VD_EXPANSION); }
    | CtrlNum TOKEN_SLASH TOKEN_OBJ_VD VDNumberList TOKEN_SHOW TOKEN_OCE_DRIVE_INFO
                        { appendOption(TOKEN_OCE_DRIVE_INFO, intToText(TOKEN_OCE_DRIVE_INFO));
                          setType(TOKEN_ADD); setCpId(TOKEN_CPID_VD_EXPANSION); }
    | CtrlNum TOKEN_SLASH TOKEN_OBJ_VD_ALL TOKEN_SHOW TOKEN_OCE_DRIVE_INFO
                        { appendOption(TOKEN_OBJ_VD, $3); appendOption(TOKEN_OCE_DRIVE_INFO, intToText(TOKEN_OCE_DRIVE_INFO));
                          setType(TOKEN_ADD); setCpId(TOKEN_CPID_VD_EXPANSION); }
    ;

vdShowMark
    : %empty            { setType(TOKEN_SHOW); setCpId(TOKEN_CPID_SHOW_VD_INFO); }
    ;

VdShowOptions
    : %empty
    | TOKEN_ALL         { appendOption(TOKEN_ALL, ""); }
    | TOKEN_INIT        { appendOption(TOKEN_INIT, ""); }
    | TOKEN_CC          { appendOption(TOKEN_CC, ""); }
    | TOKEN_BGI         { appendOption(TOKEN_BGI, ""); }
    | TOKEN_OCE         { appendOption(TOKEN_OCE, ""); }
    | TOKEN_ERASE       { appendOption(TOKEN_ERASE, ""); }
    ;

BBMT
    : CtrlNum TOKEN_SLASH TOKEN_OBJ_VD VDNumberList TOKEN_SHOW TOKEN_BBMT
                        { appendOption(TOKEN_BBMT, ""); setType(TOKEN_SHOW); setCpId(TOKEN_CPID_BBMT); }
    | CtrlNum TOKEN_SLASH TOKEN_OBJ_VD_ALL TOKEN_SHOW TOKEN_BBMT
                        { appendOption(TOKEN_OBJ_VD, $3); appendOption(TOKEN_BBMT, "");
                          setType(TOKEN_SHOW); setCpId(TOKEN_CPID_BBMT); }
    | CtrlNum TOKEN_SLASH TOKEN_OBJ_VD VDNumberList TOKEN_DELETE TOKEN_BBMT
                        { appendOption(TOKEN_BBMT, ""); setType(TOKEN_DELETE); setCpId(TOKEN_CPID_BBMT); }
    | CtrlNum TOKEN_SLASH TOKEN_OBJ_VD_ALL TOKEN_DELETE TOKEN_BBMT
                        { appendOption(TOKEN_OBJ_VD, $3); appendOption(TOKEN_BBMT, "");
                          setType(TOKEN_DELETE); setCpId(TOKEN_CPID_BBMT); }
    ;

VdSet
    : CtrlNum TOKEN_SLASH TOKEN_OBJ_VD VDNumberList TOKEN_SET
                        { setType(TOKEN_SET); setCpId(TOKEN_CPID_SET_VD_PROPERTY); }
      VdSetOptions
    | CtrlNum TOKEN_SLASH TOKEN_OBJ_VD_ALL TOKEN_SET
                        { setType(TOKEN_SET); setCpId(TOKEN_CPID_SET_VD_PROPERTY); appendOption(TOKEN_OBJ_VD, $3); }
      VdSetOptions
    ;

VdSetOptions
    : TOKEN_WRITE_CACHE TOKEN_EQUAL writePolicyId
                        { appendOption(TOKEN_WRITE_CACHE, $3); }
    | TOKEN_RC TOKEN_EQUAL TOKEN_RA
                        { appendOption(TOKEN_RC, intToText(TOKEN_RA)); }
    | TOKEN_RC TOKEN_EQUAL TOKEN_RAN
                        { appendOption(TOKEN_RC, intToText(TOKEN_RAN)); }
    | TOKEN_PDCACHE TOKEN_EQUAL onoffs
                        { appendOption(TOKEN_PDCACHE, $3); }
    | NameOption
    | TOKEN_PS TOKEN_EQUAL TOKEN_DEFAULT
                        { appendOption(TOKEN_PS, intToText(TOKEN_DEFAULT)); }
    | TOKEN_PS TOKEN_EQUAL TOKEN_NONE
                        { appendOption(TOKEN_PS, intToText(TOKEN_NONE)); }
    | TOKEN_AUTOBGI TOKEN_EQUAL onOffId
                        { appendOption(TOKEN_AUTOBGI, $3); }
    | WSUNmapVdOptions
    | UNmapVdOptions
    | UNmapVdOptions WSUNmapVdOptions
    | cboption
    ;

writePolicyId
    : TOKEN_WT          { $$ = tokenIdText(TOKEN_WT); }
    | TOKEN_WB          { $$ = tokenIdText(TOKEN_WB); }
    | TOKEN_FWB         { $$ = tokenIdText(TOKEN_FWB); }
    | TOKEN_AWB         { $$ = tokenIdText(TOKEN_AWB); }
    ;

onOffId
    : TOKEN_ON          { $$ = VALUE_ON; }
    | TOKEN_OFF         { $$ = VALUE_OFF; }
    ;

UNmapVdOptions
    : TOKEN_UNMAP TOKEN_EQUAL onOffId
                        { appendOption(TOKEN_UNMAP, $3); }
    ;

WSUNmapVdOptions
    : TOKEN_WSUNMAP TOKEN_EQUAL onOffId
                        { appendOption(TOKEN_WSUNMAP, $3); }
    ;

NameOption
    : TOKEN_NAME TOKEN_EQUAL CSAlphaNum
    ;

DgSet
    : CtrlNum TOKEN_SLASH TOKEN_OBJ_DG DGNumberList TOKEN_SET DgSetOptions
                        { setType(TOKEN_SET); setCpId(TOKEN_CPID_SET_DG_PROPERTY); }
    | CtrlNum TOKEN_SLASH TOKEN_DGALL TOKEN_SET DgSetOptions
                        { appendOption(TOKEN_OBJ_DG, $3); setType(TOKEN_SET); setCpId(TOKEN_CPID_SET_DG_PROPERTY); }
    ;

DgSetOptions
    : TOKEN_SECURITY TOKEN_EQUAL TOKEN_ON
                        { appendOption(TOKEN_SECURITY, VALUE_ON); }
    ;

VdOpStart
    : CtrlNum TOKEN_SLASH TOKEN_OBJ_VD VDNumberList TOKEN_START
                        { setType(TOKEN_START); setCpId(TOKEN_CPID_START_VD_OPERATION); }
      VdStartOptions
    | CtrlNum TOKEN_SLASH TOKEN_OBJ_VD_ALL TOKEN_START
                        { setType(TOKEN_START); setCpId(TOKEN_CPID_START_VD_OPERATION); appendOption(TOKEN_OBJ_VD, $3); }
      VdStartOptions
    ;

VdStartOptions
    : vdInitWord
    | vdInitWord TOKEN_FORCE
                        { appendOption(TOKEN_FORCE, ""); }
    | vdInitWord TOKEN_FULL
                        { appendOption(TOKEN_FULL, ""); }
    | vdInitWord TOKEN_FULL TOKEN_FORCE
                        { appendOption(TOKEN_FULL, ""); appendOption(TOKEN_FORCE, ""); }
    | vdCcWord
    | vdCcWord TOKEN_FORCE
                        { appendOption(TOKEN_FORCE, ""); }
    | TOKEN_ERASE vdDrvErasePatternOption deleteLd forceOption
                        { appendOption(TOKEN_ERASE, ""); }
    | TOKEN_LOCATE      { appendOption(TOKEN_LOCATE, ""); }
    ;

vdInitWord
    : TOKEN_INIT        { appendOption(TOKEN_INIT, ""); }
    ;

vdCcWord
    : TOKEN_CC          { appendOption(TOKEN_CC, ""); }
    ;

vdDrvErasePatternOption
    : vdEraseinputTypeOptions inputErasePatterns
    ;

vdEraseinputTypeOptions
    : TOKEN_CLI_TYPE TOKEN_EQUAL vdEraseTypes
                        { appendOption(TOKEN_CLI_TYPE, $3); }
    ;

vdEraseTypes
    : TOKEN_SIMPLE
    | TOKEN_NORMAL
    | TOKEN_THOROUGH
    ;

VdOpStop
    : CtrlNum TOKEN_SLASH TOKEN_OBJ_VD VDNumberList TOKEN_STOP VdStopOptions
                        { setType(TOKEN_STOP); setCpId(TOKEN_CPID_STOP_VD_OPERATION); }
    | CtrlNum TOKEN_SLASH TOKEN_OBJ_VD_ALL TOKEN_STOP
                        { appendOption(TOKEN_OBJ_VD, $3); }
      VdStopOptions
                        { setType(TOKEN_STOP); setCpId(TOKEN_CPID_STOP_VD_OPERATION); }
    ;

VdOpSuspend
    : CtrlNum TOKEN_SLASH TOKEN_OBJ_VD VDNumberList TOKEN_SUSPEND VdSuspendOptions
                        { setType(TOKEN_SUSPEND); setCpId(TOKEN_CPID_SUSPEND_VD_OPERATION); }
    | CtrlNum TOKEN_SLASH TOKEN_OBJ_VD_ALL TOKEN_SUSPEND
                        { appendOption(TOKEN_OBJ_VD, $3); }
      VdSuspendOptions
                        { setType(TOKEN_SUSPEND); setCpId(TOKEN_CPID_SUSPEND_VD_OPERATION); }
    ;

VdOpResume
    : CtrlNum TOKEN_SLASH TOKEN_OBJ_VD VDNumberList TOKEN_RESUME VdSuspendOptions
                        { setType(TOKEN_RESUME); setCpId(TOKEN_CPID_RESUME_VD_OPERATION); }
    | CtrlNum TOKEN_SLASH TOKEN_OBJ_VD_ALL TOKEN_RESUME
                        { appendOption(TOKEN_OBJ_VD, $3); }
      VdSuspendOptions
                        { setType(TOKEN_RESUME); setCpId(TOKEN_CPID_RESUME_VD_OPERATION); }
    ;

VdStopOptions
    : TOKEN_INIT        { appendOption(TOKEN_INIT, ""); }
    | TOKEN_CC          { appendOption(TOKEN_CC, ""); }
    | TOKEN_BGI         { appendOption(TOKEN_BGI, ""); }
    | TOKEN_ERASE       { appendOption(TOKEN_ERASE, ""); }
    | TOKEN_LOCATE      { appendOption(TOKEN_LOCATE, ""); }
    ;

VdSuspendOptions
    : TOKEN_CC          { appendOption(TOKEN_CC, ""); }
    | TOKEN_BGI         { appendOption(TOKEN_BGI, ""); }
    | TOKEN_CURRENT     { appendOption(TOKEN_CURRENT, ""); }
    | TOKEN_INIT        { appendOption(TOKEN_INIT, ""); }
    ;

/* ---- 11. System commands, controller operations and schedules --------------- */

SystemGet
    : TOKEN_GET TOKEN_RTTDUMP
                        { appendOption(TOKEN_RTTDUMP, ""); setType(TOKEN_GET); setCpId(TOKEN_CPID_SYSTEM_GET); }
    | TOKEN_GET TOKEN_RTTDUMP hlpOpt
                        { helpTags({TOKEN_TAG_GET, TOKEN_RTTDUMP, TOKEN_TAG_CMDSYTX}); }
    | TOKEN_GET TOKEN_RTTDUMP detailed hlpOpt
                        { helpTags({TOKEN_TAG_GET, TOKEN_TAG_DETAILED, TOKEN_RTTDUMP}); }
    ;

GetOtc
    : TOKEN_GET TOKEN_OTC folderName
                        { appendOption(TOKEN_OTC, ""); setType(TOKEN_GET); setCpId(TOKEN_CPID_SYSTEM_GET); }
    | TOKEN_GET TOKEN_OTC hlpOpt
                        { helpTags({TOKEN_TAG_GET, TOKEN_OTC, TOKEN_TAG_CMDSYTX}); }
    | TOKEN_GET TOKEN_OTC detailed hlpOpt
                        { helpTags({TOKEN_TAG_GET, TOKEN_TAG_DETAILED, TOKEN_OTC}); }
    ;

folderName
    : %empty
    | TOKEN_FOLDER TOKEN_EQUAL TOKEN_ALPHANUM_CONSTANT
                        { appendOption(TOKEN_FOLDER, $3); }
    ;

SystemShow
    : TOKEN_SHOW        { appendOption(TOKEN_SHOW, ""); setType(TOKEN_SHOW); setCpId(TOKEN_CPID_SYSTEM_SHOW); }
    | TOKEN_SHOW fileName
                        { setType(TOKEN_SHOW); setCpId(TOKEN_CPID_SYSTEM_SHOW); }
    | TOKEN_SHOW TOKEN_FILEPATH hlpOpt
                        { helpTags({TOKEN_FILEPATH, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}); }
    | TOKEN_SHOW TOKEN_FILEPATH detailed hlpOpt
                        { helpTags({TOKEN_TAG_SHOW, TOKEN_FILEPATH, TOKEN_TAG_DETAILED}); }
    | TOKEN_SHOW TOKEN_ALL
                        { appendOption(TOKEN_SHOW, ""); appendOption(TOKEN_ALL, "");
                          setType(TOKEN_SHOW); setCpId(TOKEN_CPID_SYSTEM_SHOW); }
    | TOKEN_SHOW TOKEN_ALL hlpOpt
                        { helpTags({TOKEN_ALL, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}); }
    | TOKEN_SHOW TOKEN_ALL detailed hlpOpt
                        { helpTags({TOKEN_ALL, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}); }
    | TOKEN_SHOW TOKEN_CTRL_CNT
                        { appendOption(TOKEN_CTRL_CNT, ""); setType(TOKEN_SHOW); setCpId(TOKEN_CPID_SYSTEM_SHOW); }
    | TOKEN_SHOW TOKEN_CTRL_CNT hlpOpt
                        { helpTags({TOKEN_CTRL_CNT, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}); }
    | TOKEN_SHOW TOKEN_CTRL_CNT detailed hlpOpt
                        { helpTags({TOKEN_CTRL_CNT, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}); }
    | TOKEN_VERIFY fileName keyOption
                        { appendOption(TOKEN_VERIFY, ""); setType(TOKEN_VERIFY); setCpId(TOKEN_CPID_SYSTEM_SHOW); }
    | TOKEN_VERIFY hlpOpt
                        { helpTags({TOKEN_VERIFY, TOKEN_TAG_CMDSYTX}); }
    | TOKEN_VERIFY detailed hlpOpt
                        { helpTags({TOKEN_VERIFY, TOKEN_TAG_DETAILED}); }
    ;

keyOption
    : %empty
    | TOKEN_KEY TOKEN_EQUAL TOKEN_ALPHANUM_CONSTANT
                        { appendOption(TOKEN_KEY, $3); }
    ;

CtrlStart
    : CtrlNum TOKEN_START TOKEN_PATROLREAD
                        { appendOption(TOKEN_PATROLREAD, ""); setType(TOKEN_START); setCpId(TOKEN_CPID_CTRL_START); }
    | CtrlNum TOKEN_START TOKEN_FLASHERASE
                        { appendOption(TOKEN_FLASHERASE, ""); setType(TOKEN_FLASHERASE); setCpId(TOKEN_CPID_CTRL_FLASHERASE); }
    | CtrlNum TOKEN_SET TOKEN_FLASHREKEY
                        { appendOption(TOKEN_FLASHREKEY, ""); setType(TOKEN_FLASHREKEY); setCpId(TOKEN_CPID_CTRL_FLASHERASE); }
    ;

StartDiag
    : CtrlNum TOKEN_START TOKEN_DIAG
                        { appendOption(TOKEN_DIAG, $3); setType(TOKEN_START); setCpId(TOKEN_CPID_CTRL_START_DIAG); }
    | CtrlNum TOKEN_START TOKEN_DIAG TOKEN_DURATION TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_DIAG, $3); appendOption(TOKEN_DURATION, $6);
                          setType(TOKEN_START); setCpId(TOKEN_CPID_CTRL_START_DIAG); }
    ;

CtrlStop
    : CtrlNum TOKEN_STOP CtrlStopOptns
                        { setType(TOKEN_STOP); }
    ;

CtrlStopOptns
    : TOKEN_PATROLREAD  { setCpId(TOKEN_CPID_CTRL_STOP); appendOption(TOKEN_PATROLREAD, ""); }
    ;

CtrlResume
    : CtrlNum TOKEN_RESUME TOKEN_PATROLREAD
                        { appendOption(TOKEN_PATROLREAD, ""); setType(TOKEN_RESUME); setCpId(TOKEN_CPID_CTRL_RESUME); }
    ;

CtrlSuspend
    : CtrlNum TOKEN_SUSPEND TOKEN_PATROLREAD
                        { appendOption(TOKEN_PATROLREAD, ""); setType(TOKEN_SUSPEND); setCpId(TOKEN_CPID_CTRL_SUSPEND); }
    ;

/* /cx set <property> [<property> ...] */
CtrlSet
    : CtrlNum TOKEN_SET ctrlSetMark SetCtrlOptionWithOring
    ;

ctrlSetMark
    : %empty            { setType(TOKEN_SET); setCpId(TOKEN_CPID_SET_CTRL_PROPS); }
    ;

SetCtrlOptionWithOring
    : SetCtrlOption
    | SetCtrlOptionWithOring SetCtrlOption
    ;

/* /cx set pr|cc <schedule>; the id comes with the schedule. */
CCPRSchd
    : CtrlNum TOKEN_SET schedMark setScheduling
    | CtrlNum TOKEN_SHOW TOKEN_PATROLREAD
                        { appendOption(TOKEN_PATROLREAD, ""); setType(TOKEN_SHOW); setCpId(TOKEN_CPID_CTRL_PR_PROP); }
    | CtrlNum TOKEN_SHOW TOKEN_CC
                        { appendOption(TOKEN_CC, ""); setType(TOKEN_SHOW); setCpId(TOKEN_CPID_CTRL_CC_PROP); }
    ;

schedMark
    : %empty            { setType(TOKEN_SET); }
    ;

setScheduling
    : TOKEN_PATROLREAD TOKEN_EQUAL TOKEN_OFF
                        { setCpId(TOKEN_CPID_CTRL_PR_PROP); appendOption(TOKEN_PATROLREAD, VALUE_ON);
                          appendOption(TOKEN_MODE, VALUE_OFF); }
    | TOKEN_PATROLREAD TOKEN_EQUAL TOKEN_ON
                        { appendOption(TOKEN_MODE, VALUE_ON); }
      optionalParams
                        { setCpId(TOKEN_CPID_CTRL_PR_PROP); appendOption(TOKEN_PATROLREAD, VALUE_ON); }
    | TOKEN_PATROLREAD setprpropList
                        { setCpId(TOKEN_CPID_CTRL_PR_PROP); appendOption(TOKEN_PATROLREAD, VALUE_ON); }
    | TOKEN_PATROLREAD TOKEN_FACTORY
                        { setCpId(TOKEN_CPID_CTRL_PR_PROP); appendOption(TOKEN_PATROLREAD, VALUE_ON);
                          appendOption(TOKEN_FACTORY, ""); }
    | TOKEN_CC TOKEN_EQUAL TOKEN_OFF
                        { setCpId(TOKEN_CPID_CTRL_CC_PROP); appendOption(TOKEN_CC, VALUE_ON);
                          appendOption(TOKEN_MODE, VALUE_OFF); }
    | TOKEN_CC TOKEN_EQUAL TOKEN_ON
                        { appendOption(TOKEN_MODE, VALUE_ON); }
      optionalParams
                        { setCpId(TOKEN_CPID_CTRL_CC_PROP); appendOption(TOKEN_CC, VALUE_ON); }
    | TOKEN_CC setccpropList
                        { setCpId(TOKEN_CPID_CTRL_CC_PROP); appendOption(TOKEN_CC, VALUE_ON); }
    | TOKEN_CC TOKEN_FACTORY
                        { setCpId(TOKEN_CPID_CTRL_CC_PROP); appendOption(TOKEN_CC, VALUE_ON);
                          appendOption(TOKEN_FACTORY, ""); }
    ;

optionalParams
    : %empty
    | starttime execFrequency
    ;

setprpropList
    : setprprop
    | setprpropList setprprop
    ;

setprprop
    : execFrequency
    | starttime
    | maxconpd
    | includessd
    | excludevd
    ;

setccpropList
    : setccprop
    | setccpropList setccprop
    ;

setccprop
    : execFrequency
    | starttime
    | ccMaxVd
    | excludevd
    ;

execFrequency
    : TOKEN_EXEC_FREQUENCY TOKEN_DAYS TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_EXEC_FREQUENCY, ""); appendOption(TOKEN_DAYS, $4); }
    | TOKEN_EXEC_FREQUENCY TOKEN_WEEKS TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_EXEC_FREQUENCY, ""); appendOption(TOKEN_WEEKS, $4); }
    | TOKEN_EXEC_FREQUENCY TOKEN_HOURS TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_EXEC_FREQUENCY, ""); appendOption(TOKEN_HOURS, $4); }
    ;

/* starttime=<yyyy>/<mm>/<dd> <hh>: always four options, nothing tested. */
starttime
    : TOKEN_STARTTIME TOKEN_EQUAL TOKEN_NUMBER TOKEN_SLASH TOKEN_NUMBER TOKEN_SLASH TOKEN_NUMBER TOKEN_NUMBER
                        { appendOption(TOKEN_STARTTIME, $3); appendOption(TOKEN_STARTTIME, $5);
                          appendOption(TOKEN_STARTTIME, $7); appendOption(TOKEN_STARTTIME, $8); }
    ;

maxconpd
    : TOKEN_MAXCONCURRENT_PD TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_MAXCONCURRENT_PD, $3); }
    ;

includessd
    : TOKEN_INCLUDESSDS TOKEN_EQUAL onoff
                        { appendOption(TOKEN_INCLUDESSDS, $3); }
    ;

ccMaxVd
    : TOKEN_MAX_VD TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_MAX_VD, $3); }
    ;

excludevd
    : TOKEN_EXCLUDE_VD TOKEN_EQUAL VDNumberList
                        { appendOption(TOKEN_EXCLUDE_VD, $1); }
    | TOKEN_EXCLUDE_VD TOKEN_EQUAL TOKEN_NONE
                        { appendOption(TOKEN_EXCLUDE_VD, $3); }
    ;

/* Value words: the value passed up is the word as typed; where a processor
 * is to take every spelling of a token alike (type=automatic is auto), the
 * rule passes the token's word (tokenWord) instead. */
onoff
    : TOKEN_ON
    | TOKEN_OFF
    ;

mwOnOffOptions
    : TOKEN_ON
    | TOKEN_OFF
    ;

bootMode
    : TOKEN_HEADLESSCONTINUEONERROR
    | TOKEN_HEADLESSAFEMODE
    ;

vpdAssociation
    : TOKEN_LUN
    | TOKEN_TARGET_PORT
    ;

timeOpt
    : TOKEN_SYSTEMTIME  { appendOption(TOKEN_TIME, $1); }
    ;

pdType
    : TOKEN_PD_TYPE TOKEN_EQUAL pdTypeOptions
                        { appendOption(TOKEN_PD_TYPE, $3); }
    ;

pdTypeOptions
    : TOKEN_INTERNAL
    | TOKEN_EXTERNAL
    | TOKEN_RAID_STR
    | TOKEN_JBOD        { REQUIRE_DEFAULT_EDITION(); }
    | TOKEN_NONRAID     { REQUIRE_OEM_EDITION(); }
    ;

/* Drive-failure event options: each at most once; two in either order, all
 * three only as detectiontype, correctiveaction, errorthreshold. */
pdfailevtopt
    : detectionOpt
    | correctiveOpt
    | thresoldOpt
    | detectionOpt correctiveOpt
    | correctiveOpt detectionOpt
    | detectionOpt thresoldOpt
    | thresoldOpt detectionOpt
    | correctiveOpt thresoldOpt
    | thresoldOpt correctiveOpt
    | detectionOpt correctiveOpt thresoldOpt
    ;

detectionOpt
    : TOKEN_DETECTION_TYPE TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_DETECTION_TYPE, $3); }
    ;

correctiveOpt
    : TOKEN_CORRECTIVE_ACTION TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_CORRECTIVE_ACTION, $3); }
    ;

thresoldOpt
    : TOKEN_ERROR_THRESOLD TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_ERROR_THRESOLD, $3); }
    ;

/* ---- 12. Controller set options -------------------------------------------- */

/* Rows with only a key append it with the on/off word as typed. The JBOD
 * words belong to the default edition, the NONRAID words to the OEM edition. */
SetCtrlOption
    : SetCtrlDS
    | TOKEN_REBUILDRATE TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_REBUILDRATE, $3); }
    | TOKEN_ALLOWBOOTWITHPRESERVEDCACHE TOKEN_EQUAL mwOnOffOptions
                        { appendOption(TOKEN_ALLOWBOOTWITHPRESERVEDCACHE, $3); }
    | TOKEN_MAUTOENHANCEDIMPORT TOKEN_EQUAL mwOnOffOptions
                        { appendOption(TOKEN_MAUTOENHANCEDIMPORT, $3); }
    | TOKEN_SESVPDASSOCIATION TOKEN_EQUAL vpdAssociation
                        { appendOption(TOKEN_SESVPDASSOCIATION, $3); }
    | TOKEN_REPLACE_DRIVE TOKEN_EQUAL onoff
                        { appendOption(TOKEN_REPLACE_DRIVE, $3); }
      TOKEN_CLI_TYPE TOKEN_EQUAL replaceDriveOptions
                        { appendOption(TOKEN_CLI_TYPE, $7); }
    | TOKEN_OCR TOKEN_EQUAL onoff TOKEN_CLI_TYPE TOKEN_EQUAL ocrOptions
                        { appendOption(TOKEN_OCR, $3); appendOption(TOKEN_CLI_TYPE, $6); }
    | TOKEN_AUTOREBUILD TOKEN_EQUAL onoff
                        { appendOption(TOKEN_AUTOREBUILD, $3); }
    | TOKEN_TIME TOKEN_EQUAL timeOpt
    | TOKEN_PRCORRECTCONFGUREDAREAS TOKEN_EQUAL onoff
                        { appendOption(TOKEN_PRCORRECTCONFGUREDAREAS, $3); }
    | TOKEN_EMERGENCY TOKEN_EQUAL onoff TOKEN_ENBL_GHSP
                        { appendOption(TOKEN_EMERGENCY, $3); appendOption(TOKEN_ENBL_GHSP, ""); }
    | TOKEN_EMERGENCY TOKEN_EQUAL onoff TOKEN_ENBL_UG
                        { appendOption(TOKEN_EMERGENCY, $3); appendOption(TOKEN_ENBL_UG, ""); }
    | TOKEN_ENBL_SMARTER TOKEN_EQUAL onoff
                        { appendOption(TOKEN_ENBL_SMARTER, $3); }
    | TOKEN_SMARTPOLLINTERVAL TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_SMARTPOLLINTERVAL, $3); }
      pdType
    | TOKEN_MAINTAINPDFAILHISTORY TOKEN_EQUAL onoff
                        { appendOption(TOKEN_MAINTAINPDFAILHISTORY, $3); }
    | TOKEN_EPACKWARNING TOKEN_EQUAL onoff
                        { appendOption(TOKEN_EPACKWARNING, $3); }
    | TOKEN_ABORTCCONERROR TOKEN_EQUAL onoff
                        { appendOption(TOKEN_ABORTCCONERROR, $3); }
    | TOKEN_ECCBUCKETSIZE TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_ECCBUCKETSIZE, $3); }
    | TOKEN_ECCBUCKETLEAKRATE TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_ECCBUCKETLEAKRATE, $3); }
    | TOKEN_PATROLREADRATE TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_PATROLREADRATE, $3); }
    | TOKEN_BGIRATE TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_BGIRATE, $3); }
    | TOKEN_CCRATE TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_CCRATE, $3); }
    | TOKEN_SPINUPDELAY TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_SPINUPDELAY, $3); }
    | TOKEN_SPINUPDRVCNT TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_SPINUPDRVCNT, $3); }
    | TOKEN_COERCIONMODE TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_COERCIONMODE, $3); }
    | TOKEN_BOOTMODE TOKEN_EQUAL bootMode
                        { appendOption(TOKEN_BOOTMODE, $3); }
    | TOKEN_OCERATE TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_OCERATE, $3); }
    | TOKEN_STOPONERROR TOKEN_EQUAL onoff
                        { appendOption(TOKEN_STOPONERROR, $3); }
    | TOKEN_HEADLESSCONTINUEONERROR TOKEN_EQUAL onoff
                        { appendOption(TOKEN_HEADLESSCONTINUEONERROR, $3); }
    | TOKEN_HEADLESSAFEMODE TOKEN_EQUAL onoff
                        { appendOption(TOKEN_HEADLESSAFEMODE, $3); }
    | TOKEN_SUPPORTSSDPATROLREAD TOKEN_EQUAL onoff
                        { appendOption(TOKEN_SUPPORTSSDPATROLREAD, $3); }
    | TOKEN_SMARTERROR TOKEN_EQUAL onoff
                        { appendOption(TOKEN_SMARTERROR, $3); }
      pdType
    | TOKEN_PDFAILEVENT_OPT pdfailevtopt
                        { appendOption(TOKEN_PDFAILEVENT_OPT, ""); }
    | TOKEN_FACTORY TOKEN_DEFAULTS
                        { appendOption(TOKEN_FACTORY, ""); appendOption(TOKEN_DEFAULTS, "");
                          setCpId(TOKEN_CPID_FACTORY_DEFAULTS); }
    | TOKEN_EXPOSEENCLOSUREDEVICES TOKEN_EQUAL onoff
                        { appendOption(TOKEN_EXPOSEENCLOSUREDEVICES, $3); }
    | TOKEN_JBODLEDMGMT TOKEN_EQUAL onoff
                        { REQUIRE_DEFAULT_EDITION(); appendOption(TOKEN_JBODLEDMGMT, $3); }
    | TOKEN_NONRAIDLEDMGMT TOKEN_EQUAL onoff
                        { REQUIRE_OEM_EDITION(); appendOption(TOKEN_JBODLEDMGMT, $3); }
    | TOKEN_MAINTAINJBODDFAILHISTORY TOKEN_EQUAL onoff
                        { REQUIRE_DEFAULT_EDITION(); appendOption(TOKEN_MAINTAINJBODDFAILHISTORY, $3); }
    | TOKEN_MAINTAINNONRAIDFAILHISTORY TOKEN_EQUAL onoff
                        { REQUIRE_OEM_EDITION(); appendOption(TOKEN_MAINTAINJBODDFAILHISTORY, $3); }
    | TOKEN_BASEENCLLEVEL TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_BASEENCLLEVEL, $3); }
    | NameOption
    | TOKEN_CACHEOFFLOADENCTYPE TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_CACHEOFFLOADENCTYPE, $3); }
    | TOKEN_DRIVEWCEFOREBUILD TOKEN_EQUAL onoff
                        { appendOption(TOKEN_DRIVEWCEFOREBUILD, $3); }
    | TOKEN_PDTEMPPOLL TOKEN_EQUAL onoff
                        { appendOption(TOKEN_PDTEMPPOLL, $3); }
    | TOKEN_PDTEMPPOLL TOKEN_STATE TOKEN_EQUAL onoff TOKEN_PD_TYPE TOKEN_EQUAL drvCfgOpt
                        { appendOption(TOKEN_PDTEMPPOLLADV, $4); }
    | TOKEN_SECURITY_JBOD TOKEN_EQUAL onoff
                        { REQUIRE_DEFAULT_EDITION(); appendOption(TOKEN_SECURITY_JBOD, $3); }
    | TOKEN_SECURITY_NONRAID TOKEN_EQUAL onoff
                        { REQUIRE_OEM_EDITION(); appendOption(TOKEN_SECURITY_JBOD, $3); }
    | TOKEN_HOST_SECURITY_JBOD TOKEN_EQUAL onoff
                        { REQUIRE_DEFAULT_EDITION(); appendOption(TOKEN_HOST_SECURITY_JBOD, $3); }
    | TOKEN_HOST_SECURITY_NONRAID TOKEN_EQUAL onoff
                        { REQUIRE_OEM_EDITION(); appendOption(TOKEN_HOST_SECURITY_JBOD, $3); }
    | TOKEN_SMART_POLL TOKEN_EQUAL onoff
                        { appendOption(TOKEN_SMART_POLL, $3); }
      pdType
    | TOKEN_DATA_LOSS_WARNING TOKEN_EQUAL onoff
                        { appendOption(TOKEN_DATA_LOSS_WARNING, $3); }
    | TOKEN_DEVCEREPORTINGORDER TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_DEVCEREPORTINGORDER, $3); }
    | TOKEN_FIRSTDEVICEID TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_FIRSTDEVICEID, $3); }
    | TOKEN_REBUILDOPERATINGMODE TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_REBUILDOPERATINGMODE, $3); }
    | TOKEN_REFCLK TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_REFCLK, $3); }
    | TOKEN_PERST TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_PERST, $3); }
    ;

replaceDriveOptions
    : TOKEN_ALL
    | TOKEN_SMART_SSD
    | TOKEN_SMART_HDD
    | TOKEN_CTRL
    ;

ocrOptions
    : TOKEN_ALL
    | TOKEN_AUTO        { $$ = tokenWord(TOKEN_AUTO); }
    ;

/* Power save: ps=on type=<t> [props], ps=off type=<t>, ps <props>. */
SetCtrlDS
    : TOKEN_PS TOKEN_EQUAL TOKEN_ON
                        { appendOption(TOKEN_PS, $3); }
      TOKEN_CLI_TYPE TOKEN_EQUAL psType PSpropertiesOpt
    | TOKEN_PS TOKEN_EQUAL TOKEN_OFF
                        { appendOption(TOKEN_PS, $3); }
      TOKEN_CLI_TYPE TOKEN_EQUAL psType
    | TOKEN_PS
                        { appendOption(TOKEN_PS, $1); }
      PSpropertiesList
    ;

psType
    : TOKEN_ALL         { appendOption(TOKEN_ALL, ""); }
    | TOKEN_ENBL_UG     { appendOption(TOKEN_ENBL_UG, ""); }
    | TOKEN_PS_HOTSPARE { appendOption(TOKEN_PS_HOTSPARE, ""); }
    ;

PSpropertiesOpt
    : %empty
    | PSpropertiesList
    ;

PSpropertiesList
    : PSproperties
    | PSpropertiesList PSproperties
    ;

PSproperties
    : TOKEN_SPINDOWNTIME TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_SPINDOWNTIME, $3); }
    | TOKEN_SPINUPENCDRVCNT TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_SPINUPENCDRVCNT, $3); }
    | TOKEN_SPINUPENCDELAY TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_SPINUPENCDELAY, $3); }
    ;

/* Snapshot dumps. */
CtrlDump
    : CtrlNum TOKEN_SHOW TOKEN_SNAPDUMP
                        { setType(TOKEN_SHOW); setCpId(TOKEN_CPID_SNAPDUMP); }
    | CtrlNum TOKEN_GET TOKEN_SNAPDUMP TOKEN_ID TOKEN_EQUAL TOKEN_NUMBER norttdumpOption
                        { appendOption(TOKEN_ID, $6); setType(TOKEN_GET); setCpId(TOKEN_CPID_SNAPDUMP); }
    | CtrlNum TOKEN_GET TOKEN_SNAPDUMP TOKEN_ALL norttdumpOption
                        { appendOption(TOKEN_ALL, ""); setType(TOKEN_GET); setCpId(TOKEN_CPID_SNAPDUMP); }
    | CtrlNum TOKEN_GET TOKEN_SNAPDUMP TOKEN_ONDEMAND forceOption norttdumpOption
                        { appendOption(TOKEN_ONDEMAND, ""); setType(TOKEN_GET); setCpId(TOKEN_CPID_SNAPDUMP); }
    | CtrlNum TOKEN_GET TOKEN_SNAPDUMP TOKEN_ONDEMAND pfidopt forceOption norttdumpOption
                        { appendOption(TOKEN_ONDEMAND, ""); setType(TOKEN_GET); setCpId(TOKEN_CPID_SNAPDUMP); }
    | CtrlNum TOKEN_GET TOKEN_SNAPDUMP TOKEN_ONDEMAND extTtyOpt forceOption norttdumpOption
                        { appendOption(TOKEN_ONDEMAND, ""); setType(TOKEN_GET); setCpId(TOKEN_CPID_SNAPDUMP); }
    | CtrlNum TOKEN_GET TOKEN_SNAPDUMP TOKEN_ONDEMAND TOKEN_DEBUG_FILE TOKEN_EQUAL TOKEN_ALPHANUM_CONSTANT norttdumpOption
                        { appendOption(TOKEN_ONDEMAND, ""); appendOption(TOKEN_DEBUG_FILE, $7);
                          setType(TOKEN_GET); setCpId(TOKEN_CPID_SNAPDUMP); }
    | CtrlNum TOKEN_SET TOKEN_SNAPDUMP TOKEN_FAULT_CODE TOKEN_EQUAL TOKEN_ALPHANUM_CONSTANT
      TOKEN_DEBUG_FILE TOKEN_EQUAL TOKEN_ALPHANUM_CONSTANT norttdumpOption
                        { appendOption(TOKEN_FAULT_CODE, $6); appendOption(TOKEN_DEBUG_FILE, $9);
                          setType(TOKEN_SET); setCpId(TOKEN_CPID_SNAPDUMP); }
    | CtrlNum TOKEN_DELETE TOKEN_SNAPDUMP forceOption
                        { setType(TOKEN_DELETE); setCpId(TOKEN_CPID_SNAPDUMP); }
    | CtrlNum TOKEN_DELETE TOKEN_SNAPDUMP TOKEN_ENHANCED
                        { appendOption(TOKEN_ENHANCED, ""); setType(TOKEN_DELETE); setCpId(TOKEN_CPID_SNAPDUMP); }
    ;

norttdumpOption
    : %empty
    | TOKEN_NORTTDUMP   { appendOption(TOKEN_NORTTDUMP, $1); }
    ;

pfidopt
    : TOKEN_OBJ_FUNC TOKEN_EQUAL pfNumberList
    ;

extTtyOpt
    : TOKEN_EXT_TTY     { appendOption(TOKEN_EXT_TTY, ""); }
    ;

/* PHYs: <phys> show [all] [phytype=], <phys> set saslinkspeed|pcielinkspeed|state. */
CtrlPhy
    : PhyNum TOKEN_SHOW phyTypeOption
                        { setType(TOKEN_SHOW); setCpId(TOKEN_CPID_CTRL_PHYINFO); }
    | PhyNum TOKEN_SHOW TOKEN_ALL phyTypeOption
                        { appendOption(TOKEN_ALL, ""); setType(TOKEN_SHOW); setCpId(TOKEN_CPID_CTRL_PHYINFO); }
    | PhyNum TOKEN_SET
                        { setType(TOKEN_SET); setCpId(TOKEN_CPID_CTRL_PHYINFO); }
      phySetOption
    ;

phySetOption
    : TOKEN_PHY_LINK_SPEED TOKEN_EQUAL linkSpeed
                        { appendOption(TOKEN_PHY_LINK_SPEED, $3); }
    | TOKEN_PCI_LANE_SPEED TOKEN_EQUAL linkSpeed
                        { appendOption(TOKEN_PCI_LANE_SPEED, $3); }
    | TOKEN_STATE TOKEN_EQUAL onoff phyTypeOption
                        { appendOption(TOKEN_STATE, $3); }
    ;

linkSpeed
    : TOKEN_NUMBER
    | TOKEN_DEC_NUMBER
    ;

phyTypeOption
    : %empty
    | TOKEN_PHY_TYPE TOKEN_EQUAL TOKEN_ALPHANUM_CONSTANT
                        { appendOption(TOKEN_PHY_TYPE, $3); }
    ;

locationOption
    : %empty
    | TOKEN_LOCATION TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_LOCATION, $3); }
    ;

fileName
    : TOKEN_FILEPATH TOKEN_EQUAL TOKEN_ALPHANUM_CONSTANT
                        { appendOption(TOKEN_FILEPATH, $3); }
    ;

optionalFileName
    : %empty
    | fileName
    ;

vdNo
    : TOKEN_VD TOKEN_EQUAL VDNumberList
                        { appendOption(TOKEN_VD, $1); }
    ;

/* ---- 13. Auto-configuration, personality, SPDM, drive recovery, DPM ---------- */

AutoCfg
    : CtrlNum TOKEN_SHOW TOKEN_AUTOCONFIG
                        { appendOption(TOKEN_AUTOCONFIG, ""); setType(TOKEN_SHOW); setCpId(TOKEN_CPID_CTRL_AUTOCFG); }
    | CtrlNum TOKEN_SET TOKEN_AUTOCONFIG TOKEN_FACTORY
                        { appendOption(TOKEN_AUTOCONFIG, ""); appendOption(TOKEN_FACTORY, "");
                          setType(TOKEN_SET); setCpId(TOKEN_CPID_CTRL_AUTOCFG); }
    | CtrlNum TOKEN_SET TOKEN_AUTOCONFIG TOKEN_PRIMARY TOKEN_OPTION TOKEN_EQUAL AutoCfgOpts
                        { appendOption(TOKEN_AUTOCONFIG, ""); appendOption(TOKEN_PRIMARY, "");
                          setType(TOKEN_SET); setCpId(TOKEN_CPID_CTRL_AUTOCFG); }
    | CtrlNum TOKEN_SET TOKEN_AUTOCONFIG TOKEN_SECONDARY TOKEN_OPTION TOKEN_EQUAL AutoCfgOpts
                        { appendOption(TOKEN_AUTOCONFIG, ""); appendOption(TOKEN_SECONDARY, "");
                          setType(TOKEN_SET); setCpId(TOKEN_CPID_CTRL_AUTOCFG); }
    | CtrlNum TOKEN_SET TOKEN_AUTOCONFIG TOKEN_IMMEDIATE TOKEN_OPTION TOKEN_EQUAL ImmAutoCfgOpts DriveGroups2
                        { appendOption(TOKEN_AUTOCONFIG, ""); appendOption(TOKEN_IMMEDIATE, "");
                          setType(TOKEN_SET); setCpId(TOKEN_CPID_CTRL_AUTOCFG); }
    ;

AutoCfgOpts
    : TOKEN_UGOOD       { appendOption(TOKEN_UGOOD, ""); }
    | ImmAutoCfgOpts
    ;

ImmAutoCfgOpts
    : TOKEN_JBOD        { REQUIRE_DEFAULT_EDITION(); appendOption(TOKEN_JBOD, ""); }
    | TOKEN_NONRAID     { REQUIRE_OEM_EDITION(); appendOption(TOKEN_JBOD, ""); }
    | TOKEN_SEC_JBOD    { REQUIRE_DEFAULT_EDITION(); appendOption(TOKEN_SEC_JBOD, ""); }
    | TOKEN_SEC_NONRAID { REQUIRE_OEM_EDITION(); appendOption(TOKEN_SEC_JBOD, ""); }
    | AutoCacheType
    ;

/* Only level 0 passes: r0, securer0, r0wb, securer0wb. */
AutoCacheType
    : %empty
    | TOKEN_RAID TOKEN_NUMBER
                        { appendOption(TOKEN_RAID, ""); if (numberValue($2) > 0) REJECT_WITH(MSG_BAD_TYPE); }
    | TOKEN_SEC_RAID TOKEN_NUMBER
                        { appendOption(TOKEN_SEC_RAID, ""); if (numberValue($2) > 0) REJECT_WITH(MSG_BAD_TYPE); }
    | TOKEN_RAID TOKEN_NUMBER TOKEN_WB
                        { appendOption(TOKEN_WBR, ""); if (numberValue($2) > 0) REJECT_WITH(MSG_BAD_TYPE); }
    | TOKEN_SEC_RAID TOKEN_NUMBER TOKEN_WB
                        { appendOption(TOKEN_SEC_WBR, ""); if (numberValue($2) > 0) REJECT_WITH(MSG_BAD_TYPE); }
    ;

PersonalityOpts
    : CtrlNum TOKEN_SET TOKEN_PERSONALITY TOKEN_ID TOKEN_EQUAL TOKEN_NUMBER OptionForceTmp
                        { appendOption(TOKEN_PERSONALITY, ""); appendOption(TOKEN_ID, $6);
                          setType(TOKEN_SET); setCpId(TOKEN_CPID_CTRL_PERSONALITY); }
    | CtrlNum TOKEN_SHOW TOKEN_PERSONALITY
                        { appendOption(TOKEN_PERSONALITY, ""); setType(TOKEN_SHOW); setCpId(TOKEN_CPID_CTRL_PERSONALITY); }
    ;

spdmSecurityCmd
    : CtrlNum TOKEN_SHOW TOKEN_SECURITY TOKEN_SPDM
                        { setType(TOKEN_SHOW); setCpId(TOKEN_CPID_SPDM_SECURITY); }
    | CtrlNum TOKEN_SHOW TOKEN_SECURITY TOKEN_SPDM spdmSlot
                        { setType(TOKEN_SHOW); setCpId(TOKEN_CPID_SPDM_SECURITY); }
    | CtrlNum TOKEN_EXPORT TOKEN_SECURITY TOKEN_SPDM TOKEN_SLOTGROUP TOKEN_EQUAL TOKEN_NUMBER
      TOKEN_SLOT TOKEN_EQUAL TOKEN_NUMBER TOKEN_SUBJECT TOKEN_EQUAL TOKEN_ALPHANUM_CONSTANT fileName
                        { appendOption(TOKEN_SLOTGROUP, $7); appendOption(TOKEN_SLOT, $10);
                          appendOption(TOKEN_SUBJECT, $13); setType(TOKEN_EXPORT); setCpId(TOKEN_CPID_SPDM_SECURITY); }
    | CtrlNum TOKEN_IMPORT TOKEN_SECURITY TOKEN_SPDM TOKEN_SLOTGROUP TOKEN_EQUAL TOKEN_NUMBER
      TOKEN_SLOT TOKEN_EQUAL TOKEN_NUMBER fileName
                        { appendOption(TOKEN_SLOTGROUP, $7); appendOption(TOKEN_SLOT, $10);
                          setType(TOKEN_IMPORT); setCpId(TOKEN_CPID_SPDM_SECURITY); }
    | CtrlNum TOKEN_SET TOKEN_SECURITY TOKEN_SPDM TOKEN_SLOTGROUP TOKEN_EQUAL TOKEN_NUMBER
      TOKEN_SLOT TOKEN_EQUAL TOKEN_NUMBER TOKEN_INVALIDATE forceOption
                        { appendOption(TOKEN_SLOTGROUP, $7); appendOption(TOKEN_SLOT, $10);
                          appendOption(TOKEN_INVALIDATE, ""); setType(TOKEN_SET); setCpId(TOKEN_CPID_SPDM_SECURITY); }
    | CtrlNum TOKEN_GET TOKEN_SECURITY TOKEN_SPDM TOKEN_SLOTGROUP TOKEN_EQUAL TOKEN_NUMBER
      TOKEN_SLOT TOKEN_EQUAL TOKEN_NUMBER fileName
                        { appendOption(TOKEN_SLOTGROUP, $7); appendOption(TOKEN_SLOT, $10);
                          setType(TOKEN_GET); setCpId(TOKEN_CPID_SPDM_SECURITY); }
    ;

spdmSlot
    : TOKEN_SLOTGROUP TOKEN_EQUAL TOKEN_NUMBER TOKEN_SLOT TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_SLOTGROUP, $3); appendOption(TOKEN_SLOT, $6); }
    ;

driveRecovery
    : CtrlNum TOKEN_SHOW TOKEN_UNUSABLEDRIVEINFO
                        { appendOption(TOKEN_UNUSABLEDRIVEINFO, ""); setType(TOKEN_SHOW); setCpId(TOKEN_CPID_DRIVE_RECOVERY); }
    | PdNum TOKEN_START TOKEN_RECOVERY forceOption
                        { appendOption(TOKEN_RECOVERY, ""); setType(TOKEN_START); setCpId(TOKEN_CPID_DRIVE_RECOVERY); }
    | PdNum TOKEN_STOP TOKEN_RECOVERY
                        { appendOption(TOKEN_RECOVERY, ""); setType(TOKEN_STOP); setCpId(TOKEN_CPID_DRIVE_RECOVERY); }
    ;

driveReconfig
    : PdNum TOKEN_SHOW TOKEN_RECONFIGINFO TOKEN_CLI_TYPE TOKEN_EQUAL drvCfgOpt
                        { appendOption(TOKEN_RECONFIGINFO, ""); setType(TOKEN_SHOW); setCpId(TOKEN_CPID_DRIVE_RECONFIG); }
    | PdNum TOKEN_START TOKEN_RECONFIG optionNS optionBlock optionMetaType
                        { appendOption(TOKEN_RECONFIG, ""); setType(TOKEN_START); setCpId(TOKEN_CPID_DRIVE_RECONFIG); }
    ;

optionNS
    : TOKEN_NS TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_NS, $3); }
    ;

optionBlock
    : TOKEN_OPTION TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_OPTION, $3); }
    ;

optionMetaType
    : %empty
    | TOKEN_METADATATYPE TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_METADATATYPE, $3); }
    ;

drvCfgOpt
    : TOKEN_RAID_STR    { appendOption(TOKEN_RAID_STR, ""); }
    | TOKEN_JBOD        { REQUIRE_DEFAULT_EDITION(); appendOption(TOKEN_JBOD, ""); }
    | TOKEN_NONRAID     { REQUIRE_OEM_EDITION(); appendOption(TOKEN_JBOD, ""); }
    ;

DPMStat
    : CtrlNum TOKEN_START TOKEN_DPM
                        { setType(TOKEN_START); setCpId(TOKEN_CPID_DPM); appendOption(TOKEN_DPM, ""); }
      DPMStartOp DriveGroups3
    | CtrlNum TOKEN_STOP TOKEN_DPM
                        { appendOption(TOKEN_DPM, ""); setType(TOKEN_STOP); setCpId(TOKEN_CPID_DPM); }
    | CtrlNum TOKEN_DELETE TOKEN_DPM
                        { appendOption(TOKEN_DPM, ""); setType(TOKEN_DELETE); setCpId(TOKEN_CPID_DPM); }
    | CtrlNum TOKEN_GET TOKEN_DPM TOKEN_STATUS
                        { appendOption(TOKEN_STATUS, ""); setType(TOKEN_GET); setCpId(TOKEN_CPID_DPM); }
    | CtrlNum TOKEN_GET TOKEN_DPM TOKEN_CONFIG
                        { appendOption(TOKEN_CONFIG, ""); setType(TOKEN_GET); setCpId(TOKEN_CPID_DPM); }
    | CtrlNum TOKEN_SET TOKEN_DPM setdpmop
                        { appendOption(TOKEN_DPM, ""); setType(TOKEN_SET); setCpId(TOKEN_CPID_DPM); }
    | PdNum TOKEN_SHOW TOKEN_DPM dpmType
                        { appendOption(TOKEN_DPM, ""); setType(TOKEN_SHOW); setCpId(TOKEN_CPID_DPM); }
    ;

DPMStartOp
    : %empty
    | timeout
    | maxconpd
    | timeout maxconpd
    ;

setdpmop
    : duration
    | rafactor
    | duration rafactor
    ;

duration
    : TOKEN_DURATION TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_DURATION, $3); }
    ;

rafactor
    : TOKEN_RAFACTOR TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_RAFACTOR, $3); }
    ;

dpmType
    : TOKEN_CLI_TYPE TOKEN_EQUAL dpmTypeoption
                        { appendOption(TOKEN_CLI_TYPE, $3); }
    ;

dpmTypeoption
    : TOKEN_HIST
    | TOKEN_LCT
    | TOKEN_EXT
    | TOKEN_RA
    ;

/* ---- 14. Diagnostic buffers, PCIe functions, spin-up, terminal log --------- */

DiagBuffer
    : CtrlNum TOKEN_DB TOKEN_DB_REGISTER diagType
                        { appendOption(TOKEN_DB_REGISTER, ""); diagBufferForm(); }
    | CtrlNum TOKEN_DB TOKEN_DB_QUERY
                        { appendOption(TOKEN_DB_QUERY, ""); diagBufferForm(); }
    | CtrlNum TOKEN_DB TOKEN_GET diagType offsetOption sizeOption fileName
                        { appendOption(TOKEN_GET, ""); diagBufferForm(); }
    | CtrlNum TOKEN_DB TOKEN_DB_MANAGE diagType actionOption
                        { appendOption(TOKEN_DB_MANAGE, ""); diagBufferForm(); }
    | CtrlNum TOKEN_DB TOKEN_DB_REFRESH regionOption
                        { appendOption(TOKEN_DB_REFRESH, ""); diagBufferForm(); }
    | CtrlNum TOKEN_TRIGGER TOKEN_GET TOKEN_CLI_TYPE TOKEN_EQUAL triggerType
                        { appendOption(TOKEN_GET, ""); appendOption(TOKEN_TRIGGER, ""); diagBufferForm(); }
    | CtrlNum TOKEN_TRIGGER TOKEN_DELETE TOKEN_CLI_TYPE TOKEN_EQUAL triggerType
                        { appendOption(TOKEN_DELETE, ""); appendOption(TOKEN_TRIGGER, ""); diagBufferForm(); }
    | CtrlNum TOKEN_TRIGGER TOKEN_SET triggerTypeVals
                        { appendOption(TOKEN_SET, ""); appendOption(TOKEN_TRIGGER, ""); diagBufferForm(); }
    ;

diagType
    : TOKEN_CLI_TYPE TOKEN_EQUAL TOKEN_TRACE
                        { appendOption(TOKEN_TRACE, ""); }
    | TOKEN_CLI_TYPE TOKEN_EQUAL TOKEN_FW
                        { appendOption(TOKEN_FW, ""); }
    ;

offsetOption
    : TOKEN_OFFSET TOKEN_EQUAL TOKEN_ALPHANUM_CONSTANT
                        { appendOption(TOKEN_OFFSET, $3); }
    ;

sizeOption
    : TOKEN_SIZE TOKEN_EQUAL TOKEN_NUMBER
                        { appendOption(TOKEN_SIZE, $3); }
    ;

actionOption
    : TOKEN_ACTION TOKEN_EQUAL TOKEN_RELEASE
                        { appendOption(TOKEN_RELEASE, ""); }
    | TOKEN_ACTION TOKEN_EQUAL TOKEN_PAUSE
                        { appendOption(TOKEN_PAUSE, ""); }
    | TOKEN_ACTION TOKEN_EQUAL TOKEN_RESUME
                        { appendOption(TOKEN_RESUME, ""); }
    ;

regionOption
    : TOKEN_REGION TOKEN_EQUAL TOKEN_CURRENT
                        { appendOption(TOKEN_CURRENT, ""); }
    | TOKEN_REGION TOKEN_EQUAL TOKEN_DEFAULT
                        { appendOption(TOKEN_DEFAULT, ""); }
    | TOKEN_REGION TOKEN_EQUAL TOKEN_NVSRAM
                        { appendOption(TOKEN_NVSRAM, ""); }
    ;

/* Trigger types: words in the order global, event, mpi, scsi, or `all`. */
triggerType
    : masterType
    | masterType TOKEN_COMMA eventType
    | masterType TOKEN_COMMA eventType TOKEN_COMMA mpiType
    | masterType TOKEN_COMMA eventType TOKEN_COMMA mpiType TOKEN_COMMA scsiType
    | masterType TOKEN_COMMA mpiType
    | masterType TOKEN_COMMA mpiType TOKEN_COMMA scsiType
    | masterType TOKEN_COMMA scsiType
    | eventType
    | eventType TOKEN_COMMA mpiType
    | eventType TOKEN_COMMA mpiType TOKEN_COMMA scsiType
    | eventType TOKEN_COMMA scsiType
    | mpiType
    | mpiType TOKEN_COMMA scsiType
    | scsiType
    | allType
    ;

masterType
    : TOKEN_MASTER      { appendOption(TOKEN_MASTER, ""); }
    ;

eventType
    : TOKEN_EVENT       { appendOption(TOKEN_EVENT, ""); }
    ;

mpiType
    : TOKEN_TYPE_MPI    { appendOption(TOKEN_TYPE_MPI, ""); }
    ;

scsiType
    : TOKEN_SCSI        { appendOption(TOKEN_SCSI, ""); }
    ;

allType
    : TOKEN_ALL         { appendOption(TOKEN_ALL, ""); }
    ;

triggerTypeVals
    : TOKEN_MASTER TOKEN_EQUAL TOKEN_ALPHANUM_CONSTANT
                        { appendOption(TOKEN_MASTER, $3); }
    | TOKEN_EVENT TOKEN_EVENTVALUE TOKEN_EQUAL TOKEN_ALPHANUM_CONSTANT
                        { appendOption(TOKEN_EVENT, ""); appendOption(TOKEN_EVENTVALUE, $4); }
    | TOKEN_TYPE_MPI TOKEN_IOCLOGINFO TOKEN_EQUAL TOKEN_ALPHANUM_CONSTANT TOKEN_IOCSTATUS TOKEN_EQUAL TOKEN_ALPHANUM_CONSTANT
                        { appendOption(TOKEN_TYPE_MPI, ""); appendOption(TOKEN_IOCLOGINFO, $4);
                          appendOption(TOKEN_IOCSTATUS, $7); }
    | TOKEN_SCSI TOKEN_SENSEKEY TOKEN_EQUAL TOKEN_ALPHANUM_CONSTANT TOKEN_ASC TOKEN_EQUAL TOKEN_ALPHANUM_CONSTANT
      TOKEN_ASCQ TOKEN_EQUAL TOKEN_ALPHANUM_CONSTANT
                        { appendOption(TOKEN_SCSI, ""); appendOption(TOKEN_SENSEKEY, $4);
                          appendOption(TOKEN_ASC, $7); appendOption(TOKEN_ASCQ, $10); }
    ;

/* PCIe functions: /cx/pf<list> or /cx/pfall. */
pfMapping
    : CtrlNum TOKEN_SLASH TOKEN_OBJ_FUNC_ALL TOKEN_SHOW pfOption
                        { appendOption(TOKEN_OBJ_FUNC_ALL, ""); setType(TOKEN_SHOW); setCpId(TOKEN_CPID_CTRL_FUNC); }
    | CtrlNum TOKEN_SLASH TOKEN_OBJ_FUNC pfNumberList TOKEN_SHOW pfOption
                        { setType(TOKEN_SHOW); setCpId(TOKEN_CPID_CTRL_FUNC); }
    | CtrlNum TOKEN_SLASH TOKEN_OBJ_FUNC_ALL TOKEN_SET pfoptions
                        { appendOption(TOKEN_OBJ_FUNC_ALL, ""); setType(TOKEN_SET); setCpId(TOKEN_CPID_CTRL_FUNC); }
    | CtrlNum TOKEN_SLASH TOKEN_OBJ_FUNC pfNumberList TOKEN_SET pfoptions
                        { setType(TOKEN_SET); setCpId(TOKEN_CPID_CTRL_FUNC); }
    | CtrlNum TOKEN_SLASH TOKEN_OBJ_FUNC TOKEN_NUMBER TOKEN_ADD TOKEN_MAP vdNo
                        { appendOption(TOKEN_OBJ_FUNC, $4); appendOption(TOKEN_ADD, "");
                          setType(TOKEN_ADD); setCpId(TOKEN_CPID_CTRL_FUNC); }
    | CtrlNum TOKEN_SLASH TOKEN_OBJ_FUNC TOKEN_NUMBER TOKEN_DELETE TOKEN_MAP vdNo
                        { appendOption(TOKEN_OBJ_FUNC, $4); appendOption(TOKEN_DELETE, "");
                          setType(TOKEN_DELETE); setCpId(TOKEN_CPID_CTRL_FUNC); }
    | CtrlNum TOKEN_SLASH TOKEN_OBJ_FUNC TOKEN_NUMBER TOKEN_ADD TOKEN_MAP DriveGroups3
                        { appendOption(TOKEN_OBJ_FUNC, $4); appendOption(TOKEN_ADD, "");
                          setType(TOKEN_ADD); setCpId(TOKEN_CPID_CTRL_FUNC); }
    | CtrlNum TOKEN_SLASH TOKEN_OBJ_FUNC TOKEN_NUMBER TOKEN_DELETE TOKEN_MAP DriveGroups3
                        { appendOption(TOKEN_OBJ_FUNC, $4); appendOption(TOKEN_DELETE, "");
                          setType(TOKEN_DELETE); setCpId(TOKEN_CPID_CTRL_FUNC); }
    | CtrlNum TOKEN_SHOW TOKEN_PROFILE
                        { appendOption(TOKEN_PROFILE, ""); setType(TOKEN_SHOW); setCpId(TOKEN_CPID_CTRL_FUNC); }
    | CtrlNum TOKEN_SET TOKEN_PROFILE TOKEN_PROFILE_ID TOKEN_EQUAL TOKEN_NUMBER forceOption
                        { appendOption(TOKEN_PROFILE, $6); setType(TOKEN_SET); setCpId(TOKEN_CPID_CTRL_FUNC); }
    | CtrlNum TOKEN_SHOW TOKEN_KEKINFO
                        { appendOption(TOKEN_KEKINFO, ""); setType(TOKEN_SHOW); setCpId(TOKEN_CPID_CTRL_FUNC); }
    | CtrlNum TOKEN_SHOW TOKEN_DEBUGINFO
                        { appendOption(TOKEN_DEBUGINFO, ""); setType(TOKEN_SHOW); setCpId(TOKEN_CPID_CTRL_FUNC); }
    | CtrlNum TOKEN_SET TOKEN_KEKREKEY
                        { appendOption(TOKEN_KEKREKEY, ""); setType(TOKEN_KEKREKEY); setCpId(TOKEN_CPID_CTRL_FUNC); }
    ;

/* Function numbers 0-254 (right-recursive, appended left to right). */
pfNumberList
    : PFNumber
    | PFNumber TOKEN_COMMA pfNumberList
    ;

PFNumber
    : TOKEN_NUMBER      { appendOption(TOKEN_OBJ_FUNC, $1);
                          if (numberValue($1) >= 255) REJECT_WITH(MSG_RANGE_COUNT); }
    | TOKEN_RANGE_OF_NUMBERS
                        { if (!expandRange($1, TOKEN_OBJ_FUNC, 254, MSG_RANGE_COUNT)) YYERROR; }
    ;

pfOption
    : %empty
    | TOKEN_MAP         { appendOption(TOKEN_MAP, ""); }
    ;

pfoptions
    : TOKEN_STATE TOKEN_EQUAL onOffId
                        { appendOption(TOKEN_STATE, $3); }
    | TOKEN_IO_CAPABLE TOKEN_EQUAL onOffId
                        { appendOption(TOKEN_IO_CAPABLE, $3); }
    | NameOption
    ;

SpinupDrives
    : CtrlNum TOKEN_SPINUP DriveGroups3
                        { appendOption(TOKEN_SPINUP, ""); setType(TOKEN_SPINUP); setCpId(TOKEN_CPID_DRV_SPINUP); }
    ;

/* Sets no verb token: the command keeps its initial one. */
GetTermLog
    : CtrlNum TOKEN_SHOW TOKEN_TERMLOG fileName
                        { appendOption(TOKEN_TERMLOG, ""); setCpId(TOKEN_CPID_GET_TERMLOG); }
    ;

%%
