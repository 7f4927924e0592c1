// The rows of the help table, in the order of every help listing: the
// one-line syntax rows, then the full pages, then the closing notes row.
//
// Each row: its text ("%s" is the program name; "[STR_...]" placeholders
// are expanded for the rows whose expand flag is 1), the command-processor
// id of the command it documents (0: none), the edition (0 every edition,
// 255 the default edition only, 2 the OEM edition of OEM id 2), the number
// of the controller capability test that gates it (0: none), the expand
// flag, and its tags. Every row ends its tags with its kind:
// TOKEN_TAG_CMDSYTX for a syntax row, TOKEN_TAG_DETAILED for a page, both for
// the notes row.
//
// Pages follow one form: NAME, SYNTAX with the /cx and /sasx forms of the
// command, DESCRIPTION, OPTIONS where the options need words, CONVENTION
// with one line per path element, and Note lines. The system commands have
// no /sasx form and no CONVENTION block.
#include "cmdline/TokenIds.h"
#include "commands/help/HelpTable.h"

// The download modes and their options, the same for drives and enclosures.
#define VT_HELP_DOWNLOAD_MODES                                                    \
    "   mode        : 5 - the whole file in one transfer, saved;\n"              \
    "                 7 - the file in pieces, saved and activated;\n"            \
    "                 E - the file in pieces, saved, activated later;\n"         \
    "                 F - activates firmware downloaded before (no file).\n"     \
    "   activatenow : With mode E: activates the firmware after the download.\n" \
    "   chunksize   : Size in KiB of each piece sent with mode 7 or E (default 32),\n" \
    "                 at most the largest transfer the controller supports.\n"

// The rule every new security key and pass phrase must meet.
#define VT_HELP_KEY_NOTE                                                                            \
    "Note: A security key or pass phrase needs at least 8 characters with a digit, a lower-case\n" \
    "      letter, an upper-case letter and a special character; the controller sets the\n"          \
    "      longest allowed length.\n"

const HelpRowData kHelpRowData[kHelpRowCount] = {
    // syntax 1
    {"%s v | version \n"
     "%s h | help | ? \n"
     "%s verbose h | help | ? \n",
     0, 0, 0, 0, {TOKEN_TAG_CMDSYTX}},
    // syntax 2
    {"%s show \n",
     0, 0, 0, 0, {TOKEN_SYSINFO, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 3
    {"%s show all\n",
     0, 0, 0, 0, {TOKEN_SYSINFO, TOKEN_TAG_SHOW, TOKEN_ALL, TOKEN_TAG_CMDSYTX}},
    // syntax 4
    {"%s show ctrlcount\n",
     0, 0, 0, 0, {TOKEN_CTRL_CNT, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 5
    {"%s show file=<filepath> \n",
     0, 0, 0, 0, {TOKEN_FILEPATH, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 6
    {"%s verify file=<filepath> [key=keyfile] \n",
     0, 0, 0, 0, {TOKEN_FILEPATH, TOKEN_VERIFY, TOKEN_TAG_CMDSYTX}},
    // syntax 7
    {"%s get rttdump\n",
     66, 0, 0, 0, {TOKEN_TAG_GET, TOKEN_RTTDUMP, TOKEN_TAG_CMDSYTX}},
    // syntax 8
    {"%s /cx show \n",
     0, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 9
    {"%s /cx show all \n",
     0, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SHOW, TOKEN_ALL, TOKEN_TAG_CMDSYTX}},
    // syntax 10
    {"%s /cx compare factory defaults\n",
     67, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_COMPARE, TOKEN_FACTORY, TOKEN_TAG_CMDSYTX}},
    // syntax 11
    {"%s /cx show rebuildrate\n",
     14, 0, 1, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_REBUILDRATE, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 12
    {"%s /cx set rebuildrate=<value> \n",
     26, 0, 2, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_REBUILDRATE, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 13
    {"%s /cx show prrate\n",
     14, 0, 3, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_PATROLREADRATE, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 14
    {"%s /cx set prrate=<value> \n",
     26, 0, 4, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_PATROLREADRATE, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 15
    {"%s /cx show ccrate\n",
     14, 0, 5, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_CCRATE, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 16
    {"%s /cx set ccrate=<value> \n",
     26, 0, 6, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_CCRATE, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 17
    {"%s /cx show bgirate\n",
     14, 0, 7, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_BGIRATE, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 18
    {"%s /cx set bgirate =<value> \n",
     26, 0, 8, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_BGIRATE, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 19
    {"%s /cx show ocerate\n",
     14, 0, 9, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_OCERATE, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 20
    {"%s /cx set ocerate=<value> \n",
     26, 0, 10, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_OCERATE, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 21
    {"%s /cx show exposeencldevice \n",
     14, 0, 11, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SHOW, TOKEN_EXPOSEENCLOSUREDEVICES, TOKEN_TAG_CMDSYTX}},
    // syntax 22
    {"%s /cx set exposeencldevice =<on|off> \n",
     26, 0, 12, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_EXPOSEENCLOSUREDEVICES, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 23
    {"%s /cx show supportssdpatrolread \n",
     14, 0, 13, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SHOW, TOKEN_SUPPORTSSDPATROLREAD, TOKEN_TAG_CMDSYTX}},
    // syntax 24
    {"%s /cx set supportssdpatrolread =<on|off> \n",
     26, 0, 14, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_SUPPORTSSDPATROLREAD, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 25
    {"%s /cx show es\n",
     14, 0, 15, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_EMERGENCY, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 26
    {"%s /cx set es=<on|off> ghs|ug \n",
     26, 0, 16, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_EMERGENCY, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 27
    {"%s /cx show esSMARTer\n",
     14, 0, 17, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_ENBL_SMARTER, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 28
    {"%s /cx set esSMARTer=on|off \n",
     14, 0, 18, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_ENBL_SMARTER, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 29
    {"%s /cx show spinupdrivecount\n",
     14, 0, 19, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_SPINUPDRVCNT, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 30
    {"%s /cx set spinupdrivecount=<value> \n",
     26, 0, 20, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_SPINUPDRVCNT, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 31
    {"%s /cx show spinupdelay\n",
     14, 0, 21, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_SPINUPDELAY, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 32
    {"%s /cx set spinupdelay=<value> \n",
     26, 0, 22, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_SPINUPDELAY, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 33
    {"%s /cx show coercionmode\n",
     14, 0, 23, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_COERCIONMODE, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 34
    {"%s /cx set coercionmode=<value> \n",
     26, 0, 24, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_COERCIONMODE, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 35
    {"%s /cx show smartpollinterval\n",
     14, 0, 25, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_SMARTPOLLINTERVAL, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 36
    {"%s /cx set smartpollinterval=<value> pdtype=Internal|External\n",
     26, 0, 26, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_SMARTPOLLINTERVAL, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 37
    {"%s /cx show eccbucketsize\n",
     14, 0, 27, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_ECCBUCKETSIZE, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 38
    {"%s /cx set eccbucketsize=<value> \n",
     26, 0, 28, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_ECCBUCKETSIZE, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 39
    {"%s /cx show eccbucketleakrate\n",
     14, 0, 29, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_ECCBUCKETLEAKRATE, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 40
    {"%s /cx set eccbucketleakrate=<value> \n",
     26, 0, 30, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_ECCBUCKETLEAKRATE, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 41
    {"%s /cx set failonsmarterror=on|off pdtype=RAID|[STR_DRV_JBOD]\n",
     26, 0, 32, 1, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_SMARTERROR, TOKEN_TAG_CMDSYTX}},
    // syntax 42
    {"%s /cx show failonsmarterror \n",
     14, 0, 31, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SHOW, TOKEN_SMARTERROR, TOKEN_TAG_CMDSYTX}},
    // syntax 43
    {"%s /cx show ocr \n",
     14, 0, 33, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SHOW, TOKEN_OCR, TOKEN_TAG_CMDSYTX}},
    // syntax 44
    {"%s /cx set ocr=<on|off> type=<all|auto>\n",
     26, 0, 34, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_OCR, TOKEN_TAG_CMDSYTX}},
    // syntax 45
    {"%s /cx show sesvpdassociation \n",
     14, 0, 35, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SHOW, TOKEN_SESVPDASSOCIATION, TOKEN_TAG_CMDSYTX}},
    // syntax 46
    {"%s /cx set sesvpdassociation=<lun|targetport>\n",
     26, 0, 36, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_SESVPDASSOCIATION, TOKEN_TAG_CMDSYTX}},
    // syntax 47
    {"%s /cx show bootwithpreservedcache\n",
     14, 0, 37, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_ALLOWBOOTWITHPRESERVEDCACHE, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 48
    {"%s /cx set bootwithpreservedcache=<on|off>\n",
     26, 0, 38, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_ALLOWBOOTWITHPRESERVEDCACHE, TOKEN_TAG_CMDSYTX}},
    // syntax 49
    {"%s /cx show replacedrive\n",
     14, 0, 39, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_REPLACE_DRIVE, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 50
    {"%s /cx set replacedrive=<on|off> type=ctrl|smartssd|smarthdd|all \n",
     26, 0, 40, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_REPLACE_DRIVE, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 51
    {"%s /cx show autorebuild\n",
     14, 0, 41, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_AUTOREBUILD, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 52
    {"%s /cx set autorebuild=<on|off> \n",
     26, 0, 42, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_AUTOREBUILD, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 53
    {"%s /cx show abortcconerror\n",
     14, 0, 43, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_ABORTCCONERROR, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 54
    {"%s /cx set abortcconerror=<on|off> \n",
     26, 0, 44, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_ABORTCCONERROR, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 55
    {"%s /cx show prcorrectunconfiguredareas\n",
     14, 0, 45, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_PRCORRECTCONFGUREDAREAS, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 56
    {"%s /cx set prcorrectunconfiguredareas=<on|off> \n",
     26, 0, 46, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_PRCORRECTCONFGUREDAREAS, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 57
    {"%s /cx show energypackwarning\n",
     14, 0, 47, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_EPACKWARNING, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 58
    {"%s /cx set energypackwarning=<on|off> \n",
     26, 0, 48, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_EPACKWARNING, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 59
    {"%s /cx show datalosswarning\n",
     14, 0, 49, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_DATA_LOSS_WARNING, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 60
    {"%s /cx set datalosswarning=<on|off> \n",
     26, 0, 50, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_DATA_LOSS_WARNING, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 61
    {"%s /cx show maintainpdfailhistory\n",
     14, 0, 51, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_MAINTAINPDFAILHISTORY, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 62
    {"%s /cx set maintainpdfailhistory=<on|off> \n",
     26, 0, 52, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_MAINTAINPDFAILHISTORY, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 63
    {"%s /cx set factory defaults\n",
     71, 0, 55, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_FACTORY, TOKEN_DEFAULTS, TOKEN_TAG_CMDSYTX}},
    // syntax 64
    {"%s /cx show bootmode \n",
     14, 0, 56, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_BOOTMODE, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 65
    {"%s /cx set bootmode=<COE|SMOE> \n",
     26, 0, 57, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_BOOTMODE, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 66
    {"%s /cx show maintainjbodfailhistory\n",
     14, 255, 53, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_MAINTAINJBODDFAILHISTORY, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 67
    {"%s /cx set maintainjbodfailhistory=<on|off> \n",
     26, 255, 54, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_MAINTAINJBODDFAILHISTORY, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 68
    {"%s /cx show maintainnonraidfailhistory\n",
     14, 2, 53, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_MAINTAINNONRAIDFAILHISTORY, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 69
    {"%s /cx set maintainnonraidfailhistory=<on|off> \n",
     26, 2, 54, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_MAINTAINNONRAIDFAILHISTORY, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 70
    {"%s /cx show jbodsesmgmt\n",
     14, 255, 58, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_JBODLEDMGMT, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 71
    {"%s /cx set jbodsesmgmt=<on|off> \n",
     26, 255, 59, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_JBODLEDMGMT, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 72
    {"%s /cx show nonraidsesmgmt\n",
     14, 2, 58, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_NONRAIDLEDMGMT, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 73
    {"%s /cx set nonraidsesmgmt=<on|off> \n",
     26, 2, 59, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_NONRAIDLEDMGMT, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 74
    {"%s /cx show BaseEnclLevel\n",
     14, 0, 60, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_BASEENCLLEVEL, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 75
    {"%s /cx set BaseEnclLevel=<val> \n",
     26, 0, 61, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_BASEENCLLEVEL, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 76
    {"%s /cx show CacheOffloadEncType\n",
     14, 0, 62, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_CACHEOFFLOADENCTYPE, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 77
    {"%s /cx set CacheOffloadEncType=<val> \n",
     26, 0, 63, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_CACHEOFFLOADENCTYPE, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 78
    {"%s /cx show name\n",
     14, 0, 64, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_NAME, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 79
    {"%s /cx set name=<name>\n",
     14, 0, 65, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_NAME, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 80
    {"%s /cx show drivewceforrebuild\n",
     14, 0, 66, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_DRIVEWCEFOREBUILD, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 81
    {"%s /cx set drivewceforrebuild=<on|off>\n",
     14, 0, 67, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_DRIVEWCEFOREBUILD, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 82
    {"%s /cx show pdtemppoll\n",
     14, 0, 68, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_PDTEMPPOLL, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 83
    {"%s /cx set pdtemppoll=<on|off>\n",
     14, 0, 69, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_PDTEMPPOLL, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 84
    {"%s /cx set pdtemppoll state=on|off pdtype=raid|[STR_DRV_JBOD]\n",
     26, 0, 70, 1, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_PDTEMPPOLL, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 85
    {"%s /cx show fwjbodsecurity\n",
     14, 255, 71, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_SECURITY_JBOD, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 86
    {"%s /cx set fwjbodsecurity=<on|off>\n",
     14, 255, 72, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_SECURITY_JBOD, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 87
    {"%s /cx show fwnonraidsecurity\n",
     14, 2, 71, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_SECURITY_NONRAID, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 88
    {"%s /cx set fwnonraidsecurity=<on|off>\n",
     14, 2, 72, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_SECURITY_NONRAID, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 89
    {"%s /cx show ugoodsecurity\n",
     14, 0, 75, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_SECURITY_UGOOD, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 90
    {"%s /cx show hostjbodsecurity\n",
     14, 255, 73, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_HOST_SECURITY_JBOD, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 91
    {"%s /cx set hostjbodsecurity=<on|off>\n",
     14, 255, 74, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_HOST_SECURITY_JBOD, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 92
    {"%s /cx show hostnonraidsecurity\n",
     14, 2, 73, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_HOST_SECURITY_NONRAID, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 93
    {"%s /cx set hostnonraidsecurity=<on|off>\n",
     14, 2, 74, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_HOST_SECURITY_NONRAID, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 94
    {"%s /cx show smartpoll\n",
     14, 0, 76, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_SMART_POLL, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 95
    {"%s /cx set smartpoll=<on|off> pdtype=RAID|[STR_DRV_JBOD]\n",
     14, 0, 77, 1, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_SMART_POLL, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 96
    {"%s /cx show snapdump\n",
     65, 0, 82, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_SNAPDUMP, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 97
    {"%s /cx set snapdump faultcode=<hex-value> debugfile=<filename> \n",
     65, 0, 83, 1, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_SNAPDUMP, TOKEN_FAULT_CODE, TOKEN_DEBUG_FILE, TOKEN_TAG_CMDSYTX}},
    // syntax 98
    {"%s /cx get snapdump all|id=<value> [norttdump] \n",
     65, 0, 82, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_GET, TOKEN_SNAPDUMP, TOKEN_NORTTDUMP, TOKEN_TAG_CMDSYTX}},
    // syntax 99
    {"%s /cx get snapdump ondemand debugfile=<filename> [norttdump] \n",
     65, 0, 84, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_GET, TOKEN_SNAPDUMP, TOKEN_ONDEMAND, TOKEN_DEBUG_FILE, TOKEN_NORTTDUMP, TOKEN_TAG_CMDSYTX}},
    // syntax 100
    {"%s /cx get snapdump ondemand [STR_ONDEMAND_OPTS][force] [norttdump] \n",
     65, 0, 84, 1, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_GET, TOKEN_SNAPDUMP, TOKEN_ONDEMAND, TOKEN_NORTTDUMP, TOKEN_TAG_CMDSYTX}},
    // syntax 101
    {"%s /cx delete snapdump [force]\n",
     65, 0, 85, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_DEL, TOKEN_SNAPDUMP, TOKEN_TAG_CMDSYTX}},
    // syntax 102
    {"%s /cx delete snapdump enhanced\n",
     65, 0, 82, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_DEL, TOKEN_SNAPDUMP, TOKEN_ENHANCED, TOKEN_TAG_CMDSYTX}},
    // syntax 103
    {"%s /cx show pdfaileventoptions\n",
     14, 0, 86, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_PDFAILEVENT_OPT, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 104
    {"%s /cx set pdfaileventoptions { [detectionType=<val>] [correctiveaction=<val>] [errorThreshold=<val>] }\n",
     26, 0, 87, 0, {TOKEN_TAG_CTRL, TOKEN_PDFAILEVENT_OPT, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 105
    {"%s /cx show personality\n",
     74, 0, 88, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_PERSONALITY, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 106
    {"%s /cx set personality id=<value> [force]\n",
     74, 0, 88, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_PERSONALITY, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 107
    {"%s /cx show autoconfig\n",
     0, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SHOW, TOKEN_AUTOCONFIG, TOKEN_TAG_CMDSYTX}},
    // syntax 108
    {"%s /cx set autoconfig factory\n",
     0, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_AUTOCONFIG, TOKEN_TAG_CMDSYTX}},
    // syntax 109
    {"%s /cx set autoconfig primary option=UGood[STR_ACFG_JBOD][STR_ACFG_SECJBOD][STR_ACFG_R0][STR_ACFG_SECR0][STR_ACFG_R0WB][STR_ACFG_SECR0WB] \n",
     75, 0, 89, 1, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_AUTOCONFIG, TOKEN_PRIMARY, TOKEN_TAG_CMDSYTX}},
    // syntax 110
    {"%s /cx set autoconfig secondary option=UGood[STR_ACFG_JBOD][STR_ACFG_SECJBOD][STR_ACFG_R0][STR_ACFG_SECR0][STR_ACFG_R0WB][STR_ACFG_SECR0WB] \n",
     75, 0, 90, 1, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_AUTOCONFIG, TOKEN_SECONDARY, TOKEN_TAG_CMDSYTX}},
    // syntax 111
    {"%s /cx set autoconfig immediate option=[STR_ACFG_JBOD][STR_ACFG_SECJBOD][STR_ACFG_R0][STR_ACFG_SECR0][STR_ACFG_R0WB][STR_ACFG_SECR0WB] drives= all | <e:s|e:s-x|e:s-x,y> \n",
     75, 0, 89, 1, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_AUTOCONFIG, TOKEN_IMMEDIATE, TOKEN_TAG_CMDSYTX}},
    // syntax 112
    {"%s /cx show ps\n",
     14, 0, 91, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_PS, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 113
    {"%s /cx set ps=OFF type= UG | HS | all \n"
     "%s /cx set ps=ON  type= UG | HS [properties]\n"
     "%s /cx set ps [properties] \n",
     26, 0, 91, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_PS, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 114
    {"%s /cx show time\n",
     0, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TIME, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 115
    {"%s /cx set time=systemtime \n",
     0, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TIME, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 116
    {"%s /cx show cc|consistencycheck\n",
     72, 0, 92, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SHOW, TOKEN_CC, TOKEN_TAG_CMDSYTX}},
    // syntax 117
    {"%s /cx set cc|consistencycheck=off\n"
     "%s /cx set cc|consistencycheck=on starttime=<yyyy/mm/dd hh> execfrequency hours|days|weeks=<value> \n"
     "%s /cx set cc|consistencycheck [starttime=<yyyy/mm/dd hh>] [execfrequency hours|days|weeks=<value>] [maxvd=<value>] [excludevd=x-y,z|none] \n",
     72, 0, 92, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_CC, TOKEN_TAG_CMDSYTX}},
    // syntax 118
    {"%s /cx set cc|consistencycheck=on\n",
     72, 0, 93, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_CC, TOKEN_TAG_CMDSYTX}},
    // syntax 119
    {"%s /cx set cc|consistencycheck factory\n",
     72, 0, 93, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_CC, TOKEN_FACTORY, TOKEN_TAG_CMDSYTX}},
    // syntax 120
    {"%s /cx show pr|patrolRead\n",
     73, 0, 109, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SHOW, TOKEN_PATROLREAD, TOKEN_TAG_CMDSYTX}},
    // syntax 121
    {"%s /cx set pr|patrolread=off\n"
     "%s /cx set pr|patrolread=on starttime=<yyyy/mm/dd hh> execfrequency hours|days|weeks=<value> \n"
     "%s /cx set pr|patrolread [starttime=<yyyy/mm/dd hh>] [execfrequency hours|days|weeks=<value>] [maxconcurrentpd =<value>] [includessds=<on|off>] [excludevd=x-y,z|none] \n",
     73, 0, 109, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_PATROLREAD, TOKEN_TAG_CMDSYTX}},
    // syntax 122
    {"%s /cx set pr|patrolread=on\n",
     73, 0, 93, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_PATROLREAD, TOKEN_TAG_CMDSYTX}},
    // syntax 123
    {"%s /cx set pr|patrolread factory\n",
     73, 0, 93, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_PATROLREAD, TOKEN_FACTORY, TOKEN_TAG_CMDSYTX}},
    // syntax 124
    {"%s /cx show deviceReportingOrder\n",
     14, 0, 78, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_DEVCEREPORTINGORDER, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 125
    {"%s /cx show vpd\n",
     14, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_VPD, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 126
    {"%s /cx set deviceReportingOrder=<0|1>\n",
     26, 0, 79, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_DEVCEREPORTINGORDER, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 127
    {"%s /cx show firstDeviceId\n",
     14, 0, 80, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_FIRSTDEVICEID, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 128
    {"%s /cx set firstDeviceId=<val>\n",
     26, 0, 81, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_FIRSTDEVICEID, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 129
    {"%s /cx set security { securitykey = xxxx [passphrase = xxxx] [keyid = xxxx] } | file = filename \n",
     41, 255, 100, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_SECURITY, TOKEN_SECURITYKEY, TOKEN_TAG_CMDSYTX}},
    // syntax 130
    {"%s /cx set security { securitykey = xxxx [keyid = xxxx] } | file = filename \n",
     41, 2, 100, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_SECURITY, TOKEN_SECURITYKEY, TOKEN_TAG_CMDSYTX}},
    // syntax 131
    {"%s /cx set security rekey { oldsecuritykey = xxxx securitykey = xxxx [passphrase = xxxx] [keyid = xxxx] } | file = filename \n",
     41, 255, 100, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_SECURITY, TOKEN_REKEY, TOKEN_OLDSECURITYKEY, TOKEN_SECURITYKEY, TOKEN_TAG_CMDSYTX}},
    // syntax 132
    {"%s /cx set security rekey { oldsecuritykey = xxxx securitykey = xxxx [keyid = xxxx] } | file = filename \n",
     41, 2, 100, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_SECURITY, TOKEN_REKEY, TOKEN_OLDSECURITYKEY, TOKEN_SECURITYKEY, TOKEN_TAG_CMDSYTX}},
    // syntax 133
    {"%s /cx set security rekey { securitykey = xxxx [passphrase = xxxx] [keyid = xxxx] } | file = filename \n",
     41, 255, 102, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_SECURITY, TOKEN_REKEY, TOKEN_SECURITYKEY, TOKEN_TAG_CMDSYTX}},
    // syntax 134
    {"%s /cx set security rekey { securitykey = xxxx [keyid = xxxx] } | file = filename \n",
     41, 2, 102, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_SECURITY, TOKEN_REKEY, TOKEN_SECURITYKEY, TOKEN_TAG_CMDSYTX}},
    // syntax 135
    {"%s /cx set security rekey useEKMS { oldsecuritykey=xxxx } | file = filename \n",
     41, 255, 103, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_SECURITY, TOKEN_REKEY, TOKEN_USEEKMS, TOKEN_OLDSECURITYKEY, TOKEN_TAG_CMDSYTX}},
    // syntax 136
    {"%s /cx set security useekms \n",
     41, 255, 101, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_SECURITY, TOKEN_USEEKMS, TOKEN_TAG_CMDSYTX}},
    // syntax 137
    {"%s /cx set security rekey useekms \n",
     41, 255, 101, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_SECURITY, TOKEN_REKEY, TOKEN_USEEKMS, TOKEN_TAG_CMDSYTX}},
    // syntax 138
    {"%s /cx set security { passphrase=<key> }|file=filename\n",
     41, 255, 104, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_SECURITY, TOKEN_PASSPHRASE, TOKEN_TAG_CMDSYTX}},
    // syntax 139
    {"%s /cx show security keyid \n",
     41, 0, 104, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_SECURITY, TOKEN_KEYID, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 140
    {"%s /cx delete security securitykey\n",
     41, 0, 104, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_DEL, TOKEN_SECURITY, TOKEN_SECURITYKEY, TOKEN_TAG_CMDSYTX}},
    // syntax 141
    {"%s /cx delete security escrowkey\n",
     41, 0, 105, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_DEL, TOKEN_SECURITY, TOKEN_ESCROWKEY, TOKEN_TAG_CMDSYTX}},
    // syntax 142
    {"%s /cx start nvcacheerase\n",
     48, 0, 106, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_START, TOKEN_FLASHERASE, TOKEN_TAG_CMDSYTX}},
    // syntax 143
    {"%s /cx set nvcacherekey\n",
     48, 0, 107, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_FLASHREKEY, TOKEN_TAG_CMDSYTX}},
    // syntax 144
    {"%s /cx start diag [duration=<val>]\n",
     52, 0, 108, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_START, TOKEN_DIAG, TOKEN_DURATION, TOKEN_TAG_CMDSYTX}},
    // syntax 145
    {"%s /cx start pr|patrolread\n",
     12, 0, 109, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_START, TOKEN_PATROLREAD, TOKEN_TAG_CMDSYTX}},
    // syntax 146
    {"%s /cx start DPM [delay=<val>] [maxconcurrentpd =<value>] drives=e:s|e:s-x|e:s-x,y \n",
     80, 0, 110, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_START, TOKEN_DPM, TOKEN_TAG_CMDSYTX}},
    // syntax 147
    {"%s /cx stop pr|patrolread\n",
     10, 0, 109, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_STOP, TOKEN_PATROLREAD, TOKEN_TAG_CMDSYTX}},
    // syntax 148
    {"%s /cx stop DPM\n",
     80, 0, 110, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_STOP, TOKEN_DPM, TOKEN_TAG_CMDSYTX}},
    // syntax 149
    {"%s /cx suspend pr|patrolread\n",
     11, 0, 109, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SUSPEND, TOKEN_PATROLREAD, TOKEN_TAG_CMDSYTX}},
    // syntax 150
    {"%s /cx resume pr|patrolread\n",
     8, 0, 109, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_RESUME, TOKEN_PATROLREAD, TOKEN_TAG_CMDSYTX}},
    // syntax 151
    {"%s /cx reset \n",
     49, 0, 33, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_RESET, TOKEN_TAG_CMDSYTX}},
    // syntax 152
    {"%s /cx delete events\n",
     0, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_DEL, TOKEN_EVENTS, TOKEN_TAG_CMDSYTX}},
    // syntax 153
    {"%s /cx ack events seqnum=<sequence-number>\n",
     0, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_ACK, TOKEN_EVENTS, TOKEN_TAG_CMDSYTX}},
    // syntax 154
    {"%s /cx show events [ [type= <blocking | nonblocking | sincereboot | sinceshutdown | includedeleted |\n"
     "lastAcknowledged | latest=x | ccincon vd=<vd persistent id> >] filter=<info | warning | critical | fatal> \n"
     "file=<filepath> ]\n",
     0, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SHOW, TOKEN_EVENTS, TOKEN_TAG_CMDSYTX}},
    // syntax 155
    {"%s /cx show eventseqinfo\n",
     0, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SHOW, TOKEN_EVENTLOG_INFO, TOKEN_TAG_CMDSYTX}},
    // syntax 156
    {"%s /cx download file=<filepath> [activationtype=online|offline] [noverchk] \n",
     0, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_DOWNLOAD, TOKEN_TAG_CMDSYTX}},
    // syntax 157
    {"%s /cx get component type=<val> [location=<val>] file=<filepath>\n",
     0, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_GET, TOKEN_COMPONENT, TOKEN_CLI_TYPE, TOKEN_TAG_CMDSYTX}},
    // syntax 158
    {"%s /cx get activation status \n",
     70, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_GET, TOKEN_ACTIVATION, TOKEN_STATUS, TOKEN_TAG_CMDSYTX}},
    // syntax 159
    {"%s /cx delete activation offline \n",
     78, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_DEL, TOKEN_ACTIVATION, TOKEN_OFFLINE, TOKEN_TAG_CMDSYTX}},
    // syntax 160
    {"%s /cx show pci\n",
     0, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_PCI, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 161
    {"%s /cx show preservedcache \n",
     45, 0, 118, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SHOW, TOKEN_PRESERVED_CACHE, TOKEN_TAG_CMDSYTX}},
    // syntax 162
    {"%s /cx show security spdm\n",
     68, 0, 113, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SHOW, TOKEN_SECURITY, TOKEN_SPDM, TOKEN_TAG_CMDSYTX}},
    // syntax 163
    {"%s /cx show security spdm slotgroup=xx slot=yy\n",
     68, 0, 113, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SHOW, TOKEN_SECURITY, TOKEN_SPDM, TOKEN_TAG_CMDSYTX}},
    // syntax 164
    {"%s /cx export security spdm slotgroup=xx slot=yy subject=subjectfile file=filename \n",
     68, 0, 114, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_EXPORT, TOKEN_SECURITY, TOKEN_SPDM, TOKEN_TAG_CMDSYTX}},
    // syntax 165
    {"%s /cx import security spdm slotgroup=xx slot=yy file=filename\n",
     68, 0, 115, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_IMPORT, TOKEN_SECURITY, TOKEN_SPDM, TOKEN_TAG_CMDSYTX}},
    // syntax 166
    {"%s /cx set security spdm slotgroup=xx slot=yy invalidate [force]\n",
     68, 0, 116, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_SECURITY, TOKEN_SPDM, TOKEN_TAG_CMDSYTX}},
    // syntax 167
    {"%s /cx get security spdm slotgroup=xx slot=yy file=filename\n",
     68, 0, 117, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_GET, TOKEN_SECURITY, TOKEN_SPDM, TOKEN_TAG_CMDSYTX}},
    // syntax 168
    {"%s /cx add vd r[[STR_RAID0][STR_RAID1][STR_RAID5][STR_RAID6][STR_RAID10][STR_RAID50][STR_RAID60]]\n"
     "\t[Size=<VD1_Sz>,<VD2_Sz>,..|remaining|all] [name=<VDNAME1>,..] \n"
     "\tdrives=e:s|e:s-x|e:s-x,y,e:s-x,y,z [PDperArray=x] [STR_SED]\n"
     "\t[STR_PDCACHE] [ps=default|none]\n"
     "\t[STR_WRCACHE] [STR_RDCACHE] [STR_UNMAP] [STR_WSUNMAP]\n"
     "\t[Strip=<64|256>] [AfterVd=X]\n"
     "\t[hotspare = e:s|e:s-x|e:s-x,y]\n"
     "\t[STR_CBSIZE] [init=0|1|2] [NoAutoBGI] [STR_REUSEPERSITENTID] \n",
     4, 0, 118, 1, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_ADD, TOKEN_VD, TOKEN_TAG_CMDSYTX}},
    // syntax 169
    {"%s /cx add vd each r0 [name=<VDNAME1>,..] drives=e:s|e:s-x|e:s-x,y\n"
     "\t[STR_SED] [STR_PDCACHE] [ps=default|none] \n"
     "\t[STR_WRCACHE] [STR_RDCACHE] [STR_UNMAP] [STR_WSUNMAP]\n"
     "\t[Strip=<64|256>]\n"
     "\t[STR_CBSIZE] [init=0|1|2] [NoAutoBGI] [STR_REUSEPERSITENTID]\n",
     4, 0, 119, 1, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_ADD, TOKEN_VD, TOKEN_EACH, TOKEN_TAG_CMDSYTX}},
    // syntax 170
    {"%s /cx delete config [force]\n",
     6, 0, 118, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_DEL, TOKEN_CONFIG, TOKEN_TAG_CMDSYTX}},
    // syntax 171
    {"%s /cx show freespace\n",
     7, 0, 118, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SHOW, TOKEN_TAG_FREESPC, TOKEN_TAG_CMDSYTX}},
    // syntax 172
    {"%s /cx show unusabledriveinfo \n",
     77, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SHOW, TOKEN_UNUSABLEDRIVEINFO, TOKEN_TAG_CMDSYTX}},
    // syntax 173
    {"%s /cx spinup drives= <e:s|e:s-x|e:s-x,y>\n",
     82, 0, 149, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_SPINUP, TOKEN_TAG_CMDSYTX}},
    // syntax 174
    {"%s /cx show securebootinfo\n",
     14, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SHOW, TOKEN_SECUREINFO, TOKEN_TAG_CMDSYTX}},
    // syntax 175
    {"%s /cx db register type=<trace|fw> \n",
     83, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_DB, TOKEN_DB_REGISTER, TOKEN_TAG_CMDSYTX}},
    // syntax 176
    {"%s /cx db query \n",
     83, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_DB, TOKEN_DB_QUERY, TOKEN_TAG_CMDSYTX}},
    // syntax 177
    {"%s /cx db get type=<trace|fw> offset=<hex-val> size=<hex-val> file=<filename> \n",
     83, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_DB, TOKEN_GET, TOKEN_TAG_CMDSYTX}},
    // syntax 178
    {"%s /cx db manage type=<trace|fw> action=<release|pause|resume>  \n",
     83, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_DB, TOKEN_DB_MANAGE, TOKEN_TAG_CMDSYTX}},
    // syntax 179
    {"%s /cx db refresh region=<Current|Default|NVSRAM> \n",
     83, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_DB, TOKEN_DB_REFRESH, TOKEN_TAG_CMDSYTX}},
    // syntax 180
    {"%s /cx trigger get type= {[global],[event],[ mpi],[ scsi]} | all \n",
     83, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TRIGGER, TOKEN_TAG_GET, TOKEN_TAG_CMDSYTX}},
    // syntax 181
    {"%s /cx trigger delete type= {[global],[event],[ mpi],[ scsi]} | all\n",
     83, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TRIGGER, TOKEN_TAG_DEL, TOKEN_TAG_CMDSYTX}},
    // syntax 182
    {"%s /cx trigger set global=<hex-val> \n",
     83, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TRIGGER, TOKEN_TAG_SET, TOKEN_MASTER, TOKEN_TAG_CMDSYTX}},
    // syntax 183
    {"%s /cx trigger set event EventValue=<hex-val> \n",
     83, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TRIGGER, TOKEN_TAG_SET, TOKEN_EVENT, TOKEN_TAG_CMDSYTX}},
    // syntax 184
    {"%s /cx trigger set mpi iocloginfo=<hex-val> iocstatus=<hex-val> \n",
     83, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TRIGGER, TOKEN_TAG_SET, TOKEN_TYPE_MPI, TOKEN_TAG_CMDSYTX}},
    // syntax 185
    {"%s /cx trigger set scsi sensekey=<hex-val> asc=<hex-val> ascq=<hex-val> \n",
     83, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TRIGGER, TOKEN_TAG_SET, TOKEN_SCSI, TOKEN_TAG_CMDSYTX}},
    // syntax 186
    {"%s /cx/fall show [all] {[securityKey = xxx] [keyid = xxx]}|file=filename \n",
     30, 0, 132, 0, {TOKEN_FOREIGNALL, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 187
    {"%s /cx/fall del|delete {[securityKey = xxx] [keyid = xxx]}|file=filename \n",
     30, 0, 133, 0, {TOKEN_FOREIGNALL, TOKEN_TAG_DEL, TOKEN_TAG_CMDSYTX}},
    // syntax 188
    {"%s /cx/fall import [preview] {[securityKey = xxx] [keyid = xxx]}|file=filename \n",
     30, 0, 132, 0, {TOKEN_FOREIGNALL, TOKEN_TAG_IMPORT, TOKEN_TAG_PREVIEW, TOKEN_TAG_CMDSYTX}},
    // syntax 189
    {"%s /cx/vx del|delete [discardcache] [force]\n",
     6, 0, 118, 0, {TOKEN_TAG_VD, TOKEN_TAG_DEL, TOKEN_DISCARDCACHE, TOKEN_TAG_CMDSYTX}},
    // syntax 190
    {"%s /cx/vx show\n",
     25, 0, 118, 0, {TOKEN_TAG_VD, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 191
    {"%s /cx/vx show all \n",
     25, 0, 118, 0, {TOKEN_TAG_VD, TOKEN_TAG_SHOW, TOKEN_ALL, TOKEN_TAG_CMDSYTX}},
    // syntax 192
    {"%s /cx/vx show bgi\n",
     25, 0, 118, 0, {TOKEN_TAG_VD, TOKEN_TAG_SHOW, TOKEN_BGI, TOKEN_TAG_CMDSYTX}},
    // syntax 193
    {"%s /cx/vx stop bgi\n",
     36, 0, 118, 0, {TOKEN_TAG_VD, TOKEN_TAG_STOP, TOKEN_BGI, TOKEN_TAG_CMDSYTX}},
    // syntax 194
    {"%s /cx/vx suspend bgi\n",
     37, 0, 120, 0, {TOKEN_TAG_VD, TOKEN_TAG_SUSPEND, TOKEN_BGI, TOKEN_TAG_CMDSYTX}},
    // syntax 195
    {"%s /cx/vx resume bgi\n",
     38, 0, 120, 0, {TOKEN_TAG_VD, TOKEN_TAG_RESUME, TOKEN_BGI, TOKEN_TAG_CMDSYTX}},
    // syntax 196
    {"%s /cx/vx show init\n",
     25, 0, 118, 0, {TOKEN_TAG_VD, TOKEN_TAG_SHOW, TOKEN_INIT, TOKEN_TAG_CMDSYTX}},
    // syntax 197
    {"%s /cx/vx start init[Full][Force]\n",
     35, 0, 118, 0, {TOKEN_TAG_VD, TOKEN_TAG_START, TOKEN_INIT, TOKEN_TAG_CMDSYTX}},
    // syntax 198
    {"%s /cx/vx stop init\n",
     36, 0, 118, 0, {TOKEN_TAG_VD, TOKEN_TAG_STOP, TOKEN_INIT, TOKEN_TAG_CMDSYTX}},
    // syntax 199
    {"%s /cx/vx suspend init\n",
     37, 0, 120, 0, {TOKEN_TAG_VD, TOKEN_TAG_SUSPEND, TOKEN_INIT, TOKEN_TAG_CMDSYTX}},
    // syntax 200
    {"%s /cx/vx resume init\n",
     38, 0, 120, 0, {TOKEN_TAG_VD, TOKEN_TAG_RESUME, TOKEN_INIT, TOKEN_TAG_CMDSYTX}},
    // syntax 201
    {"%s /cx/vx show cc\n",
     25, 0, 118, 0, {TOKEN_TAG_VD, TOKEN_TAG_SHOW, TOKEN_CC, TOKEN_TAG_CMDSYTX}},
    // syntax 202
    {"%s /cx/vx start cc [force]\n",
     35, 0, 118, 0, {TOKEN_TAG_VD, TOKEN_TAG_START, TOKEN_CC, TOKEN_TAG_CMDSYTX}},
    // syntax 203
    {"%s /cx/vx stop cc\n",
     36, 0, 118, 0, {TOKEN_TAG_VD, TOKEN_TAG_STOP, TOKEN_CC, TOKEN_TAG_CMDSYTX}},
    // syntax 204
    {"%s /cx/vx suspend cc\n",
     37, 0, 120, 0, {TOKEN_TAG_VD, TOKEN_TAG_SUSPEND, TOKEN_CC, TOKEN_TAG_CMDSYTX}},
    // syntax 205
    {"%s /cx/vx resume cc\n",
     38, 0, 120, 0, {TOKEN_TAG_VD, TOKEN_TAG_RESUME, TOKEN_CC, TOKEN_TAG_CMDSYTX}},
    // syntax 206
    {"%s /cx/vx start locate\n",
     35, 0, 118, 0, {TOKEN_TAG_VD, TOKEN_TAG_START, TOKEN_LOCATE, TOKEN_TAG_CMDSYTX}},
    // syntax 207
    {"%s /cx/vx stop locate\n",
     36, 0, 118, 0, {TOKEN_TAG_VD, TOKEN_TAG_STOP, TOKEN_LOCATE, TOKEN_TAG_CMDSYTX}},
    // syntax 208
    {"%s /cx/vx suspend current\n",
     37, 0, 120, 0, {TOKEN_TAG_VD, TOKEN_TAG_SUSPEND, TOKEN_CURRENT, TOKEN_TAG_CMDSYTX}},
    // syntax 209
    {"%s /cx/vx resume current\n",
     38, 0, 120, 0, {TOKEN_TAG_VD, TOKEN_TAG_RESUME, TOKEN_CURRENT, TOKEN_TAG_CMDSYTX}},
    // syntax 210
    {"%s /cx/vx show oce\n",
     25, 0, 121, 0, {TOKEN_TAG_VD, TOKEN_TAG_SHOW, TOKEN_OCE, TOKEN_TAG_CMDSYTX}},
    // syntax 211
    {"%s /cx/vx start erase type=simple|normal|thorough [patternA=<val>]\n"
     "[patternB=<val>] [deletevd] [force]\n",
     35, 0, 122, 0, {TOKEN_TAG_VD, TOKEN_TAG_START, TOKEN_ERASE, TOKEN_TAG_CMDSYTX}},
    // syntax 212
    {"%s /cx/vx stop erase\n",
     36, 0, 122, 0, {TOKEN_TAG_VD, TOKEN_TAG_STOP, TOKEN_ERASE, TOKEN_TAG_CMDSYTX}},
    // syntax 213
    {"%s /cx/vx show erase\n",
     25, 0, 122, 0, {TOKEN_TAG_VD, TOKEN_TAG_SHOW, TOKEN_ERASE, TOKEN_TAG_CMDSYTX}},
    // syntax 214
    {"%s /cx/vx show BBMT\n",
     54, 0, 123, 0, {TOKEN_TAG_VD, TOKEN_TAG_SHOW, TOKEN_BBMT, TOKEN_TAG_CMDSYTX}},
    // syntax 215
    {"%s /cx/vx delete BBMT\n",
     54, 0, 123, 0, {TOKEN_TAG_VD, TOKEN_TAG_DEL, TOKEN_BBMT, TOKEN_TAG_CMDSYTX}},
    // syntax 216
    {"%s /cx/vx set Unmap=<On|Off> [wsunmap=<On|Off>]\n",
     33, 0, 124, 0, {TOKEN_TAG_VD, TOKEN_TAG_SET, TOKEN_UNMAP, TOKEN_TAG_CMDSYTX}},
    // syntax 217
    {"%s /cx/vx set wsunmap=<On|Off>\n",
     33, 0, 125, 0, {TOKEN_TAG_VD, TOKEN_TAG_SET, TOKEN_WSUNMAP, TOKEN_TAG_CMDSYTX}},
    // syntax 218
    {"%s /cx/vx set cachebypass=None|All|64|128|256|512|1024 \n",
     33, 0, 126, 0, {TOKEN_TAG_VD, TOKEN_TAG_SET, TOKEN_CACHEBYPASS, TOKEN_TAG_CMDSYTX}},
    // syntax 219
    {"%s /cx/vx set wrcache=WT|WB|AWB\n",
     33, 0, 127, 0, {TOKEN_TAG_VD, TOKEN_TAG_SET, TOKEN_WRITE_CACHE, TOKEN_TAG_CMDSYTX}},
    // syntax 220
    {"%s /cx/vx set rdcache=RA|NoRA\n",
     33, 0, 128, 0, {TOKEN_TAG_VD, TOKEN_TAG_SET, TOKEN_RC, TOKEN_TAG_CMDSYTX}},
    // syntax 221
    {"%s /cx/vx set pdcache=On|Off|Default\n",
     33, 0, 129, 0, {TOKEN_TAG_VD, TOKEN_TAG_SET, TOKEN_PDCACHE, TOKEN_TAG_CMDSYTX}},
    // syntax 222
    {"%s /cx/vx set name=<NameString>\n",
     33, 0, 118, 0, {TOKEN_TAG_VD, TOKEN_TAG_SET, TOKEN_NAME, TOKEN_TAG_CMDSYTX}},
    // syntax 223
    {"%s /cx/vx set ps=Default|None\n",
     33, 0, 118, 0, {TOKEN_TAG_VD, TOKEN_TAG_SET, TOKEN_PS, TOKEN_TAG_CMDSYTX}},
    // syntax 224
    {"%s /cx/vx set autobgi=On|Off\n",
     33, 0, 118, 0, {TOKEN_TAG_VD, TOKEN_TAG_SET, TOKEN_AUTOBGI, TOKEN_TAG_CMDSYTX}},
    // syntax 225
    {"%s /cx/vx delete preservedcache [force] \n",
     45, 0, 118, 0, {TOKEN_TAG_VD, TOKEN_TAG_DEL, TOKEN_PRESERVED_CACHE, TOKEN_TAG_CMDSYTX}},
    // syntax 226
    {"%s /cx/vx show expansion\n",
     42, 0, 121, 0, {TOKEN_TAG_VD, TOKEN_TAG_EXPANSION, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 227
    {"%s /cx/vx show ocedriveinfo\n",
     42, 0, 121, 0, {TOKEN_TAG_VD, TOKEN_TAG_SHOW, TOKEN_OCE_DRIVE_INFO, TOKEN_TAG_CMDSYTX}},
    // syntax 228
    {"%s /cx/vx expand [percent=<xx>] [expandVdAndArray]\n",
     42, 0, 121, 0, {TOKEN_TAG_VD, TOKEN_EXPAND, TOKEN_PERCENT, TOKEN_TAG_CMDSYTX}},
    // syntax 229
    {"%s /cx/vx expand drives=e:s|e:s-x|e:s-x,y\n",
     42, 0, 121, 0, {TOKEN_TAG_VD, TOKEN_EXPAND, TOKEN_TAG_CMDSYTX}},
    // syntax 230
    {"%s /cx/dx show \n",
     5, 0, 118, 0, {TOKEN_TAG_DG, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 231
    {"%s /cx/dx show all \n",
     5, 0, 118, 0, {TOKEN_TAG_DG, TOKEN_TAG_SHOW, TOKEN_ALL, TOKEN_TAG_CMDSYTX}},
    // syntax 232
    {"%s /cx/dx set security=on\n",
     34, 0, 130, 0, {TOKEN_TAG_DG, TOKEN_SECURITY, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 233
    {"%s /cx/dx expand \n",
     76, 0, 131, 0, {TOKEN_TAG_DG, TOKEN_EXPAND, TOKEN_TAG_CMDSYTX}},
    // syntax 234
    {"%s /cx/ex show \n",
     0, 0, 0, 0, {TOKEN_TAG_ENCL, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 235
    {"%s /cx/ex show all \n",
     0, 0, 0, 0, {TOKEN_TAG_ENCL, TOKEN_TAG_SHOW, TOKEN_ALL, TOKEN_TAG_CMDSYTX}},
    // syntax 236
    {"%s /cx/ex show status\n",
     0, 0, 0, 0, {TOKEN_TAG_ENCL, TOKEN_TAG_SHOW, TOKEN_STATUS, TOKEN_TAG_CMDSYTX}},
    // syntax 237
    {"%s /cx/ex show phyerrorcounters\n",
     0, 0, 0, 0, {TOKEN_TAG_ENCL, TOKEN_TAG_SHOW, TOKEN_PHY_ERROR_COUNTERS, TOKEN_TAG_CMDSYTX}},
    // syntax 238
    {"%s /cx/ex download file=<filepath> mode=5|7|E|F [activatenow] [chunksize=<val>] [bufferid=<val>]\n",
     0, 0, 0, 0, {TOKEN_TAG_ENCL, TOKEN_DOWNLOAD, TOKEN_TAG_CMDSYTX}},
    // syntax 239
    {"%s /cx/ex set time=systemtime \n",
     84, 0, 0, 0, {TOKEN_TAG_ENCL, TOKEN_TAG_SET, TOKEN_TIME, TOKEN_TAG_CMDSYTX}},
    // syntax 240
    {"%s /cx/ex/sx show \n",
     0, 0, 0, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_SHOW, TOKEN_TAG_SUMMARY, TOKEN_TAG_CMDSYTX}},
    // syntax 241
    {"%s /cx/ex/sx show all\n",
     0, 0, 0, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_SHOW, TOKEN_ALL, TOKEN_TAG_CMDSYTX}},
    // syntax 242
    {"%s /cx/ex/sx show rebuild \n",
     19, 0, 118, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_SHOW, TOKEN_REBUILD, TOKEN_TAG_CMDSYTX}},
    // syntax 243
    {"%s /cx/ex/sx start rebuild \n",
     19, 0, 118, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_START, TOKEN_REBUILD, TOKEN_TAG_CMDSYTX}},
    // syntax 244
    {"%s /cx/ex/sx stop rebuild \n",
     21, 0, 118, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_STOP, TOKEN_REBUILD, TOKEN_TAG_CMDSYTX}},
    // syntax 245
    {"%s /cx/ex/sx suspend rebuild \n",
     22, 0, 120, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_SUSPEND, TOKEN_REBUILD, TOKEN_TAG_CMDSYTX}},
    // syntax 246
    {"%s /cx/ex/sx resume rebuild \n",
     23, 0, 120, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_RESUME, TOKEN_REBUILD, TOKEN_TAG_CMDSYTX}},
    // syntax 247
    {"%s /cx/ex/sx suspend current \n",
     22, 0, 120, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_SUSPEND, TOKEN_CURRENT, TOKEN_TAG_CMDSYTX}},
    // syntax 248
    {"%s /cx/ex/sx resume current \n",
     23, 0, 120, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_RESUME, TOKEN_CURRENT, TOKEN_TAG_CMDSYTX}},
    // syntax 249
    {"%s /cx/ex/sx start clear  \n",
     20, 0, 118, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_START, TOKEN_CLEAR, TOKEN_TAG_CMDSYTX}},
    // syntax 250
    {"%s /cx/ex/sx stop clear  \n",
     21, 0, 118, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_STOP, TOKEN_CLEAR, TOKEN_TAG_CMDSYTX}},
    // syntax 251
    {"%s /cx/ex/sx show clear  \n",
     19, 0, 118, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_SHOW, TOKEN_CLEAR, TOKEN_TAG_CMDSYTX}},
    // syntax 252
    {"%s /cx/ex/sx start locate \n",
     0, 0, 0, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_START, TOKEN_LOCATE, TOKEN_TAG_CMDSYTX}},
    // syntax 253
    {"%s /cx/ex/sx stop locate \n",
     0, 0, 0, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_STOP, TOKEN_LOCATE, TOKEN_TAG_CMDSYTX}},
    // syntax 254
    {"%s /cx/ex/sx start replacedrive target=e:s \n",
     20, 0, 118, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_START, TOKEN_REPLACE_DRIVE, TOKEN_TAG_CMDSYTX}},
    // syntax 255
    {"%s /cx/ex/sx stop replacedrive \n",
     21, 0, 118, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_STOP, TOKEN_REPLACE_DRIVE, TOKEN_TAG_CMDSYTX}},
    // syntax 256
    {"%s /cx/ex/sx suspend replacedrive \n",
     22, 0, 120, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_SUSPEND, TOKEN_REPLACE_DRIVE, TOKEN_TAG_CMDSYTX}},
    // syntax 257
    {"%s /cx/ex/sx resume replacedrive \n",
     23, 0, 120, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_RESUME, TOKEN_REPLACE_DRIVE, TOKEN_TAG_CMDSYTX}},
    // syntax 258
    {"%s /cx/ex/sx show replacedrive \n",
     19, 0, 118, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_SHOW, TOKEN_REPLACE_DRIVE, TOKEN_TAG_CMDSYTX}},
    // syntax 259
    {"%s /cx/ex/sx start erase type= <simple | normal | thorough | crypto>\n"
     "   [aue=<0|1>] [patternA=<val>] [patternB=<val>] [force]\n",
     20, 0, 134, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_START, TOKEN_ERASE, TOKEN_TAG_CMDSYTX}},
    // syntax 260
    {"%s /cx/ex/sx start erase type=sanitize mode=1|2|3|4 \n"
     "   [aue=<0|1>] [patternA=<val>] [patternB=<val>] [overwritecount=<val> invert=<val>] [force]\n",
     20, 0, 134, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_START, TOKEN_ERASE, TOKEN_TAG_CMDSYTX}},
    // syntax 261
    {"%s /cx/ex/sx start erase type=reprovision [PSID= xxx] [force]\n",
     20, 0, 104, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_START, TOKEN_ERASE, TOKEN_TAG_CMDSYTX}},
    // syntax 262
    {"%s /cx/ex/sx stop erase \n",
     21, 0, 134, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_STOP, TOKEN_ERASE, TOKEN_TAG_CMDSYTX}},
    // syntax 263
    {"%s /cx/ex/sx show erase \n",
     19, 0, 134, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_SHOW, TOKEN_ERASE, TOKEN_TAG_CMDSYTX}},
    // syntax 264
    {"%s /cx/ex/sx show patrolread \n",
     19, 0, 109, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_SHOW, TOKEN_PATROLREAD, TOKEN_TAG_CMDSYTX}},
    // syntax 265
    {"%s /cx/ex/sx set online [force] \n",
     31, 0, 135, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_SET, TOKEN_ONLINE, TOKEN_TAG_CMDSYTX}},
    // syntax 266
    {"%s /cx/ex/sx set offline \n",
     31, 0, 136, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_SET, TOKEN_OFFLINE, TOKEN_TAG_CMDSYTX}},
    // syntax 267
    {"%s /cx/ex/sx set failed \n",
     31, 0, 137, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_SET, TOKEN_FAILED, TOKEN_TAG_CMDSYTX}},
    // syntax 268
    {"%s /cx/ex/sx set missing \n",
     31, 0, 138, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_SET, TOKEN_MISSING, TOKEN_TAG_CMDSYTX}},
    // syntax 269
    {"%s /cx/ex/sx insert dg=A span=B row=C \n",
     31, 0, 139, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_INSERT, TOKEN_TAG_CMDSYTX}},
    // syntax 270
    {"%s /cx/ex/sx set security=on \n",
     31, 0, 104, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_SET, TOKEN_SECURITY, TOKEN_TAG_CMDSYTX}},
    // syntax 271
    {"%s /cx/ex/sx show security keyid \n",
     31, 0, 104, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_SHOW, TOKEN_SECURITY, TOKEN_KEYID, TOKEN_TAG_CMDSYTX}},
    // syntax 272
    {"%s /cx/ex/sx set good [force]  \n",
     31, 0, 140, 1, {TOKEN_TAG_SLOT, TOKEN_TAG_SET, TOKEN_GOOD, TOKEN_TAG_CMDSYTX}},
    // syntax 273
    {"%s /cx/ex/sx set bad [force]  \n",
     31, 0, 140, 1, {TOKEN_TAG_SLOT, TOKEN_TAG_SET, TOKEN_BAD, TOKEN_TAG_CMDSYTX}},
    // syntax 274
    {"%s /cx/ex/sx set uconf [force]  \n",
     31, 0, 140, 1, {TOKEN_TAG_SLOT, TOKEN_TAG_SET, TOKEN_UCONF, TOKEN_TAG_CMDSYTX}},
    // syntax 275
    {"%s /cx/ex/sx set [STR_DRV_JBOD] [< security=on [cryptoerase] | force >]  \n",
     31, 0, 140, 1, {TOKEN_TAG_SLOT, TOKEN_TAG_SET, TOKEN_JBOD, TOKEN_NONRAID, TOKEN_TAG_CMDSYTX}},
    // syntax 276
    {"%s /cx/ex/sx add hotspare [DGs=<N|0,1,2...>] [enclaffinity]\n",
     17, 0, 141, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_ADD, TOKEN_HOTSPARE_DRIVE, TOKEN_TAG_CMDSYTX}},
    // syntax 277
    {"%s /cx/ex/sx delete hotspare\n",
     18, 0, 141, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_DEL, TOKEN_HOTSPARE_DRIVE, TOKEN_TAG_CMDSYTX}},
    // syntax 278
    {"%s /cx/ex/sx show phyerrorcounters \n",
     0, 0, 0, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_SHOW, TOKEN_PHY_ERROR_COUNTERS, TOKEN_TAG_CMDSYTX}},
    // syntax 279
    {"%s /cx/ex/sx show smartinformation \n",
     0, 0, 0, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_SHOW, TOKEN_SMART_INFORMATION, TOKEN_TAG_CMDSYTX}},
    // syntax 280
    {"%s /cx/ex/sx set smartstate=<on|off> \n",
     0, 0, 0, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_SET, TOKEN_SMART_STATE, TOKEN_TAG_CMDSYTX}},
    // syntax 281
    {"%s /cx/ex/sx start smartselftest \n",
     0, 0, 0, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_START, TOKEN_SMART_SELF_TEST, TOKEN_TAG_CMDSYTX}},
    // syntax 282
    {"%s /cx/ex/sx stop smartselftest \n",
     0, 0, 0, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_STOP, TOKEN_SMART_SELF_TEST, TOKEN_TAG_CMDSYTX}},
    // syntax 283
    {"%s /cx/ex/sx reset phyerrorcounters \n",
     0, 0, 0, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_RESET, TOKEN_PHY_ERROR_COUNTERS, TOKEN_TAG_CMDSYTX}},
    // syntax 284
    {"%s /cx/ex/sx start prepforrmvl\n",
     20, 0, 142, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_START, TOKEN_PREP_FOR_REMOVAL, TOKEN_TAG_CMDSYTX}},
    // syntax 285
    {"%s /cx/ex/sx undo prepforrmvl\n",
     20, 0, 142, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_UNDO, TOKEN_PREP_FOR_REMOVAL, TOKEN_TAG_CMDSYTX}},
    // syntax 286
    {"%s /cx/ex/sx show smart \n",
     19, 0, 0, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_SHOW, TOKEN_SMART, TOKEN_TAG_CMDSYTX}},
    // syntax 287
    {"%s /cx/ex/sx show poh [ignoreselftest]\n",
     19, 0, 0, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_SHOW, TOKEN_POH, TOKEN_TAG_CMDSYTX}},
    // syntax 288
    {"%s /cx/ex/sx start recovery [force] \n",
     77, 0, 143, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_START, TOKEN_RECOVERY, TOKEN_TAG_CMDSYTX}},
    // syntax 289
    {"%s /cx/ex/sx stop recovery\n",
     77, 0, 143, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_STOP, TOKEN_RECOVERY, TOKEN_TAG_CMDSYTX}},
    // syntax 290
    {"%s /cx/ex/sx show DPM type =  HIST | LCT | RA | EXT\n",
     80, 0, 110, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_SHOW, TOKEN_DPM, TOKEN_TAG_CMDSYTX}},
    // syntax 291
    {"%s /cx/ex/sx show reconfiginfo type=RAID| [STR_DRV_JBOD] \n",
     85, 0, 144, 1, {TOKEN_TAG_SLOT, TOKEN_TAG_SHOW, TOKEN_RECONFIGINFO, TOKEN_TAG_CMDSYTX}},
    // syntax 292
    {"%s /cx/ex/sx show reconfig \n",
     85, 0, 144, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_SHOW, TOKEN_RECONFIG, TOKEN_TAG_CMDSYTX}},
    // syntax 293
    {"%s /cx/ex/sx start reconfig ns=<val> option=<val> [metaDataType=<val>]\n",
     85, 0, 144, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_START, TOKEN_RECONFIG, TOKEN_TAG_CMDSYTX}},
    // syntax 294
    {"%s /cx delete DPM\n",
     80, 0, 110, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_DEL, TOKEN_DPM, TOKEN_TAG_CMDSYTX}},
    // syntax 295
    {"%s /cx get DPM status\n",
     80, 0, 110, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_GET, TOKEN_DPM, TOKEN_STATUS, TOKEN_TAG_CMDSYTX}},
    // syntax 296
    {"%s /cx get DPM config\n",
     80, 0, 110, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_GET, TOKEN_DPM, TOKEN_CONFIG, TOKEN_TAG_CMDSYTX}},
    // syntax 297
    {"%s /cx set DPM [duration=<val>]  [raFactor=<value>]\n",
     80, 0, 110, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_DPM, TOKEN_TAG_CMDSYTX}},
    // syntax 298
    {"%s /cx/ex/sx download file=<filepath> mode=5|7|E [activatenow] | F [chunksize=<val>] [parallel] [noprepare]\n",
     0, 0, 0, 0, {TOKEN_TAG_SLOT, TOKEN_DOWNLOAD, TOKEN_TAG_CMDSYTX}},
    // syntax 299
    {"%s /cx/ep show [all]\n",
     28, 0, 145, 0, {TOKEN_TAG_EPACK, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 300
    {"%s /cx/ep start learn \n",
     69, 0, 145, 0, {TOKEN_TAG_EPACK, TOKEN_TAG_START, TOKEN_LEARNJOB, TOKEN_TAG_CMDSYTX}},
    // syntax 301
    {"%s /cx/ep set autolearnmode=<val> \n",
     69, 0, 145, 0, {TOKEN_TAG_EPACK, TOKEN_TAG_SET, TOKEN_BBUAUTOLEARNMODE, TOKEN_TAG_CMDSYTX}},
    // syntax 302
    {"%s /cx/px show [phytype=sas|pcie]\n",
     62, 0, 146, 0, {TOKEN_PHY, TOKEN_TAG_PHY, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 303
    {"%s /cx/px show all [phytype=sas|pcie]\n",
     62, 0, 146, 0, {TOKEN_PHY, TOKEN_TAG_PHY, TOKEN_TAG_SHOW, TOKEN_ALL, TOKEN_TAG_CMDSYTX}},
    // syntax 304
    {"%s /cx/px set saslinkspeed=6|12|22.5 \n",
     62, 0, 147, 0, {TOKEN_PHY, TOKEN_TAG_PHY, TOKEN_PHY_LINK_SPEED, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 305
    {"%s /cx/px set pcielinkspeed=2.5|5|8|16|32 \n",
     62, 0, 148, 0, {TOKEN_PHY, TOKEN_TAG_PHY, TOKEN_PCI_LANE_SPEED, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 306
    {"%s /cx/px set state=on|off [phytype=sas|pcie] \n",
     62, 0, 146, 0, {TOKEN_PHY, TOKEN_TAG_PHY, TOKEN_STATE, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 307
    {"%s /cx show zeredi\n",
     79, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_ZEREDI, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 308
    {"%s /cx show rebuildoperatingmode\n",
     14, 0, 94, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_REBUILDOPERATINGMODE, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 309
    {"%s /cx set rebuildoperatingmode=<1|2> \n",
     26, 0, 95, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_REBUILDOPERATINGMODE, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 310
    {"%s /cx show refClk\n",
     14, 0, 96, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_REFCLK, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 311
    {"%s /cx set refClk=<0-3> \n",
     26, 0, 97, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_REFCLK, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 312
    {"%s /cx show perst\n",
     14, 0, 98, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_PERST, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 313
    {"%s /cx set perst=<0-3> \n",
     26, 0, 99, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_PERST, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 314
    {"%s /cx show termLog file=<filepath>\n",
     86, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TERMLOG, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 315
    {"%s /cx/pfx show \n",
     81, 0, 150, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_FUNC, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}},
    // syntax 316
    {"%s /cx/pfx show map\n",
     81, 0, 150, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_FUNC, TOKEN_TAG_SHOW, TOKEN_MAP, TOKEN_TAG_CMDSYTX}},
    // syntax 317
    {"%s /cx/pfx set state=on|off\n",
     81, 0, 150, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_FUNC, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 318
    {"%s /cx/pfx set < name=<val> | iocapable=on|off >\n",
     81, 0, 150, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_FUNC, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // syntax 319
    {"%s /cx/pfx add|delete map drives=e:s|e:s-x|e:s-x,y\n",
     81, 0, 150, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_FUNC, TOKEN_TAG_ADD, TOKEN_TAG_DEL, TOKEN_MAP, TOKEN_TAG_CMDSYTX}},
    // syntax 320
    {"%s /cx/pfx add|delete map vd=x-y,z\n",
     81, 0, 150, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_FUNC, TOKEN_TAG_ADD, TOKEN_TAG_DEL, TOKEN_MAP, TOKEN_TAG_CMDSYTX}},
    // syntax 321
    {"%s /cx show functionprofile\n",
     81, 0, 151, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SHOW, TOKEN_PROFILE, TOKEN_TAG_CMDSYTX}},
    // syntax 322
    {"%s /cx set functionprofile profileid=<val> [force]\n",
     81, 0, 151, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_PROFILE, TOKEN_TAG_CMDSYTX}},
    // syntax 323
    {"%s /cx show kekinfo\n",
     81, 0, 152, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SHOW, TOKEN_KEKINFO, TOKEN_TAG_CMDSYTX}},
    // syntax 324
    {"%s /cx show debuginfo\n",
     81, 0, 153, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SHOW, TOKEN_DEBUGINFO, TOKEN_TAG_CMDSYTX}},
    // syntax 325
    {"%s /cx set kekrekey\n",
     81, 0, 152, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_KEKREKEY, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}},
    // page of syntax row 2
    {"NAME: Show system summary\n"
     "\n"
     "SYNTAX: %s show \n"
     "\n"
     "DESCRIPTION: This command displays a summary of controller and \n"
     "           controller-associated information for the system. The summary\n"
     "           includes the number of controllers, the host name, the operating \n"
     "           system information, and the overview of existing configuration.\n"
     "\n",
     0, 0, 0, 0, {TOKEN_SYSINFO, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 3
    {"NAME: Show detailed system information\n"
     "\n"
     "SYNTAX: %s show all\n"
     "\n"
     "DESCRIPTION: This command displays the system summary: the number of controllers, the host\n"
     "           name, the operating system, an overview of every controller and the\n"
     "           multi-function IO controllers.\n"
     "\n",
     0, 0, 0, 0, {TOKEN_SYSINFO, TOKEN_TAG_SHOW, TOKEN_ALL, TOKEN_TAG_DETAILED}},
    // page of syntax row 4
    {"NAME: Show controller count\n"
     "\n"
     "SYNTAX: %s show ctrlcount\n"
     "\n"
     "DESCRIPTION: This command displays the number of controllers that the program manages.\n"
     "\n",
     0, 0, 0, 0, {TOKEN_CTRL_CNT, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 5
    {"NAME: Show version information of image \n"
     "\n"
     "SYNTAX: %s show file=<filepath> \n"
     "\n"
     "DESCRIPTION: This command displays the version of each component image in the given firmware file.\n"
     "OPTIONS:\n"
     "   file : Firmware package or component image file to inspect.\n"
     "\n",
     0, 0, 0, 0, {TOKEN_FILEPATH, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 6
    {"NAME: Show signing information of image \n"
     "\n"
     "SYNTAX: verify file=<filepath> [key=keyfile]  \n"
     "\n"
     "OPTIONS:\n"
     "   key :  Public PEM file which needs to be verified.\n"
     "DESCRIPTION: This command verify the firmware signing of components present in Firmware Package File.\n"
     "Note:  This command is supported for Windows and Linux x64 platform only.\n",
     0, 0, 0, 0, {TOKEN_FILEPATH, TOKEN_VERIFY, TOKEN_TAG_DETAILED}},
    // page of syntax row 7
    {"NAME: Get rttdump information\n"
     "\n"
     "SYNTAX: %s get rttdump\n"
     "\n"
     "DESCRIPTION: This command retrieves the RTT dump information of the driver.\n"
     "Note: This command is not supported on Linux.\n"
     "\n",
     66, 0, 0, 0, {TOKEN_TAG_GET, TOKEN_RTTDUMP, TOKEN_TAG_DETAILED}},
    // page of syntax row 8
    {"NAME: Show controller summary\n"
     "\n"
     "SYNTAX: %s /cx show \n"
     "        %s /sasx show \n"
     "\n"
     "DESCRIPTION: This command displays the summary of the controller: basic information, the\n"
     "           virtual drives, the drives and the enclosures it manages.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     0, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 9
    {"NAME: Show controller information\n"
     "\n"
     "SYNTAX: %s /cx show all \n"
     "        %s /sasx show all \n"
     "\n"
     "DESCRIPTION: This command displays all the information of the controller: basics, version,\n"
     "           bus, capabilities, limits, supported operations, policies, defaults and the\n"
     "           configured objects.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     0, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SHOW, TOKEN_ALL, TOKEN_TAG_DETAILED}},
    // page of syntax row 10
    {"NAME: Compare controller properties with defaults\n"
     "\n"
     "SYNTAX: %s /cx compare factory defaults\n"
     "        %s /sasx compare factory defaults\n"
     "\n"
     "DESCRIPTION: Compares the current controller properties with the factory default values\n"
     "           and lists the properties whose values differ.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     67, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_COMPARE, TOKEN_FACTORY, TOKEN_TAG_DETAILED}},
    // page of syntax row 11
    {"NAME: Show rebuildrate\n"
     "\n"
     "SYNTAX: %s /cx show rebuildrate\n"
     "        %s /sasx show rebuildrate\n"
     "\n"
     "DESCRIPTION: Displays the Rebuild Rate of the controller in percentage.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 1, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_REBUILDRATE, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 12
    {"NAME: Set rebuildrate on controller\n"
     "\n"
     "SYNTAX: %s /cx set rebuildrate=<value> \n"
     "        %s /sasx set rebuildrate=<value> \n"
     "\n"
     "DESCRIPTION: Sets the Rebuild Rate in percentage. Valid range is from 1 to 100. \n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     26, 0, 2, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_REBUILDRATE, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 13
    {"NAME: Show Patrol Read Rate\n"
     "\n"
     "SYNTAX: %s /cx show prrate\n"
     "        %s /sasx show prrate\n"
     "\n"
     "DESCRIPTION: Displays the Patrol Read Rate of the controller in percentage.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 3, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_PATROLREADRATE, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 14
    {"NAME: Set Patrol Read Rate on controller\n"
     "\n"
     "SYNTAX: %s /cx set prrate=<value> \n"
     "        %s /sasx set prrate=<value> \n"
     "\n"
     "DESCRIPTION: Sets the Patrol Read Rate in percentage. Valid range is from 1 to 100. \n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     26, 0, 4, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_PATROLREADRATE, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 15
    {"NAME: Show Consistency Check Rate \n"
     "\n"
     "SYNTAX: %s /cx show ccrate\n"
     "        %s /sasx show ccrate\n"
     "\n"
     "DESCRIPTION: Displays the Consistency Check Rate of the controller in percentage.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 5, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_CCRATE, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 16
    {"NAME: Set Consistency Check Rate on controller\n"
     "\n"
     "SYNTAX: %s /cx set ccrate=<value> \n"
     "        %s /sasx set ccrate=<value> \n"
     "\n"
     "DESCRIPTION: Sets the Consistency Check Rate in percentage. Valid range is from 1 to 100. \n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     26, 0, 6, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_CCRATE, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 17
    {"NAME: Show BGI Rate\n"
     "\n"
     "SYNTAX: %s /cx show bgirate\n"
     "        %s /sasx show bgirate\n"
     "\n"
     "DESCRIPTION: Displays the Background Initialization Rate of the controller in percentage.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 7, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_BGIRATE, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 18
    {"NAME: Set BGI Rate on controller\n"
     "\n"
     "SYNTAX: %s /cx set bgirate =<value> \n"
     "        %s /sasx set bgirate =<value> \n"
     "\n"
     "DESCRIPTION: Sets the Background Initialization Rate in percentage. Valid range is from 1 to 100. \n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     26, 0, 8, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_BGIRATE, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 19
    {"NAME: Show Online Capacity Expansion Rate \n"
     "\n"
     "SYNTAX: %s /cx show ocerate\n"
     "        %s /sasx show ocerate\n"
     "\n"
     "DESCRIPTION: Displays the Online Capacity Expansion Rate of the controller in percentage.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 9, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_OCERATE, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 20
    {"NAME: Set Online Capacity Expansion Rate on controller\n"
     "\n"
     "SYNTAX: %s /cx set ocerate=<value> \n"
     "        %s /sasx set ocerate=<value> \n"
     "\n"
     "DESCRIPTION: Sets the Online Capacity Expansion Rate in percentage. Valid range is from 1 to 100. \n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     26, 0, 10, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_OCERATE, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 21
    {"NAME: Display Expose Enclosure Devices \n"
     "\n"
     "SYNTAX: %s /cx show exposeencldevice \n"
     "        %s /sasx show exposeencldevice \n"
     "\n"
     "DESCRIPTION: Displays whether the enclosure devices are exposed to the host.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 11, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SHOW, TOKEN_EXPOSEENCLOSUREDEVICES, TOKEN_TAG_DETAILED}},
    // page of syntax row 22
    {"NAME: Set Expose Enclosure Devices \n"
     "\n"
     "SYNTAX: %s /cx set exposeencldevice =<on|off> \n"
     "        %s /sasx set exposeencldevice =<on|off> \n"
     "\n"
     "DESCRIPTION: Enables or disables exposing the enclosure devices to the host.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     26, 0, 12, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_EXPOSEENCLOSUREDEVICES, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 25
    {"NAME: Show Emergency Information for GHS and UG drives \n"
     "\n"
     "SYNTAX: %s /cx show es\n"
     "        %s /sasx show es\n"
     "\n"
     "DESCRIPTION: Displays whether global hot spares (GHS) and unconfigured good (UG) drives\n"
     "           may be used as emergency spares.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 15, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_EMERGENCY, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 26
    {"NAME: Set Emergency Information for GHS and UG drives \n"
     "\n"
     "SYNTAX: %s /cx set es=<on|off> ghs|ug \n"
     "        %s /sasx set es=<on|off> ghs|ug \n"
     "\n"
     "DESCRIPTION: Enables or disables the use of global hot spares (ghs) or unconfigured good\n"
     "           drives (ug) as emergency spares.\n"
     "OPTIONS:\n"
     "   ghs : Emergency use of global hot spares.\n"
     "   ug  : Emergency use of unconfigured good drives.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     26, 0, 16, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_EMERGENCY, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 27
    {"NAME: Show Emergency Information for SMARTer drives\n"
     "\n"
     "SYNTAX: %s /cx show esSMARTer\n"
     "        %s /sasx show esSMARTer\n"
     "\n"
     "DESCRIPTION: Displays whether emergency spares are used for drives with SMARTer errors.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 17, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_ENBL_SMARTER, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 28
    {"NAME: Set Emergency Information for SMARTer drives\n"
     "\n"
     "SYNTAX: %s /cx set esSMARTer=on|off \n"
     "        %s /sasx set esSMARTer=on|off \n"
     "\n"
     "DESCRIPTION: Enables or disables the use of emergency spares for drives with SMARTer errors.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     26, 0, 18, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_ENBL_SMARTER, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 29
    {"NAME: Show spinup drive count\n"
     "\n"
     "SYNTAX: %s /cx show spinupdrivecount\n"
     "        %s /sasx show spinupdrivecount\n"
     "\n"
     "DESCRIPTION: Displays the number of drives that are spun up at a time.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 19, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_SPINUPDRVCNT, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 30
    {"NAME: Set spinup drive count on controller\n"
     "\n"
     "SYNTAX: %s /cx set spinupdrivecount=<value> \n"
     "        %s /sasx set spinupdrivecount=<value> \n"
     "\n"
     "DESCRIPTION: Sets the number of drives that are spun up at a time. Valid range is from 0 to\n"
     "           the maximum number of drives the controller supports.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     26, 0, 20, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_SPINUPDRVCNT, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 31
    {"NAME: Show spinup delay\n"
     "\n"
     "SYNTAX: %s /cx show spinupdelay\n"
     "        %s /sasx show spinupdelay\n"
     "\n"
     "DESCRIPTION: Displays the delay in seconds between the spin up of drive groups.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 21, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_SPINUPDELAY, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 32
    {"NAME: Set spinup delay on controller\n"
     "\n"
     "SYNTAX: %s /cx set spinupdelay=<value> \n"
     "        %s /sasx set spinupdelay=<value> \n"
     "\n"
     "DESCRIPTION: Sets the delay in seconds between the spin up of drive groups. Valid range is\n"
     "           from 0 to 255.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     26, 0, 22, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_SPINUPDELAY, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 33
    {"NAME: Show Coercion Mode\n"
     "\n"
     "SYNTAX: %s /cx show coercionmode\n"
     "        %s /sasx show coercionmode\n"
     "\n"
     "DESCRIPTION: Displays the drive coercion mode of the controller.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 23, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_COERCIONMODE, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 34
    {"NAME: Set Coercion Mode on controller\n"
     "\n"
     "SYNTAX: %s /cx set coercionmode=<value> \n"
     "        %s /sasx set coercionmode=<value> \n"
     "\n"
     "DESCRIPTION: Sets the drive coercion mode. Valid values are 0 (32 MiB), 1 (128 MiB) and\n"
     "           2 (1 GiB).\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     26, 0, 24, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_COERCIONMODE, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 35
    {"NAME: Show SMART/Temperature Poll Interval \n"
     "\n"
     "SYNTAX: %s /cx show smartpollinterval\n"
     "        %s /sasx show smartpollinterval\n"
     "\n"
     "DESCRIPTION: Displays the interval in seconds at which the firmware polls the SMART and\n"
     "           temperature data of internal and external drives.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 25, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_SMARTPOLLINTERVAL, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 36
    {"NAME: Set SMART/Temperature Poll Interval on controller\n"
     "\n"
     "SYNTAX: %s /cx set smartpollinterval=<value> pdtype=Internal|External\n"
     "        %s /sasx set smartpollinterval=<value> pdtype=Internal|External\n"
     "\n"
     "DESCRIPTION: Sets the SMART and temperature poll interval in seconds for internal or\n"
     "           external drives. Valid range is from 5 to 1800.\n"
     "OPTIONS:\n"
     "   pdtype : Internal or External drives.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     26, 0, 26, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_SMARTPOLLINTERVAL, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 37
    {"NAME: Show eccbucketsize\n"
     "\n"
     "SYNTAX: %s /cx show eccbucketsize\n"
     "        %s /sasx show eccbucketsize\n"
     "\n"
     "DESCRIPTION: Displays the ECC bucket size (number of entries).\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 27, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_ECCBUCKETSIZE, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 38
    {"NAME: Set eccbucketsize on controller\n"
     "\n"
     "SYNTAX: %s /cx set eccbucketsize=<value> \n"
     "        %s /sasx set eccbucketsize=<value> \n"
     "\n"
     "DESCRIPTION: Sets the ECC bucket size. Valid range is from 0 to 255.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     26, 0, 28, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_ECCBUCKETSIZE, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 39
    {"NAME: Show eccbucketleakrate\n"
     "\n"
     "SYNTAX: %s /cx show eccbucketleakrate\n"
     "        %s /sasx show eccbucketleakrate\n"
     "\n"
     "DESCRIPTION: Displays the ECC bucket leak rate in minutes.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 29, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_ECCBUCKETLEAKRATE, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 40
    {"NAME: Set eccbucketleakrate on controller\n"
     "\n"
     "SYNTAX: %s /cx set eccbucketleakrate=<value> \n"
     "        %s /sasx set eccbucketleakrate=<value> \n"
     "\n"
     "DESCRIPTION: Sets the ECC bucket leak rate in minutes. Valid range is from 0 to 65535.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     26, 0, 30, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_ECCBUCKETLEAKRATE, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 41
    {"NAME: Set fail on smart error to on or off \n"
     "\n"
     "SYNTAX: %s /cx set failonsmarterror=on|off pdtype=RAID|[STR_DRV_JBOD]\n"
     "        %s /sasx set failonsmarterror=on|off pdtype=RAID|[STR_DRV_JBOD]\n"
     "\n"
     "DESCRIPTION: Enables or disables failing RAID or [STR_DRV_JBOD] drives that report a SMART error.\n"
     "OPTIONS:\n"
     "   pdtype : RAID or [STR_DRV_JBOD] drives.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     26, 0, 32, 1, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_SMARTERROR, TOKEN_TAG_DETAILED}},
    // page of syntax row 42
    {"NAME: Show fail on smart error \n"
     "\n"
     "SYNTAX: %s /cx show failonsmarterror \n"
     "        %s /sasx show failonsmarterror \n"
     "\n"
     "DESCRIPTION: Displays whether RAID and [STR_DRV_JBOD] drives are failed on a SMART error.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 31, 1, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SHOW, TOKEN_SMARTERROR, TOKEN_TAG_DETAILED}},
    // page of syntax row 43
    {"NAME: Show Online Controller Reset state.\n"
     "\n"
     "SYNTAX: %s /cx show ocr \n"
     "        %s /sasx show ocr \n"
     "\n"
     "DESCRIPTION: Displays the Online Controller Reset settings of the controller.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 33, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SHOW, TOKEN_OCR, TOKEN_TAG_DETAILED}},
    // page of syntax row 44
    {"NAME: Set Online Controller Reset state\n"
     "\n"
     "SYNTAX: %s /cx set ocr=<on|off> type=<all|auto>\n"
     "        %s /sasx set ocr=<on|off> type=<all|auto>\n"
     "\n"
     "DESCRIPTION: Enables or disables Online Controller Reset.\n"
     "OPTIONS:\n"
     "   type : all - every online controller reset,\n"
     "          auto - automatic online controller reset.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     26, 0, 34, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_OCR, TOKEN_TAG_DETAILED}},
    // page of syntax row 45
    {"NAME: Show SES VPD Association Type In MultiPathCfg \n"
     "\n"
     "SYNTAX: %s /cx show sesvpdassociation \n"
     "        %s /sasx show sesvpdassociation \n"
     "\n"
     "DESCRIPTION: Displays the SES VPD association type used in a multipath configuration.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 35, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SHOW, TOKEN_SESVPDASSOCIATION, TOKEN_TAG_DETAILED}},
    // page of syntax row 46
    {"NAME: Set SES VPD Association Type In MultiPathCfg \n"
     "\n"
     "SYNTAX: %s /cx set sesvpdassociation=<lun|targetport>\n"
     "        %s /sasx set sesvpdassociation=<lun|targetport>\n"
     "\n"
     "DESCRIPTION: Sets the SES VPD association type used in a multipath configuration to the\n"
     "           logical unit (lun) or the target port (targetport).\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     26, 0, 36, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_SESVPDASSOCIATION, TOKEN_TAG_DETAILED}},
    // page of syntax row 47
    {"NAME: Show boot with preserved cache\n"
     "\n"
     "SYNTAX: %s /cx show bootwithpreservedcache\n"
     "        %s /sasx show bootwithpreservedcache\n"
     "\n"
     "DESCRIPTION: Displays whether the controller boots with preserved cache present.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 37, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_ALLOWBOOTWITHPRESERVEDCACHE, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 48
    {"NAME: Set boot with preserved cache on controller\n"
     "\n"
     "SYNTAX: %s /cx set bootwithpreservedcache=<on|off>\n"
     "        %s /sasx set bootwithpreservedcache=<on|off>\n"
     "\n"
     "DESCRIPTION: Enables or disables booting the controller with preserved cache present.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     26, 0, 38, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_ALLOWBOOTWITHPRESERVEDCACHE, TOKEN_TAG_DETAILED}},
    // page of syntax row 49
    {"NAME: Show replace drive settings \n"
     "\n"
     "SYNTAX: %s /cx show replacedrive\n"
     "        %s /sasx show replacedrive\n"
     "\n"
     "DESCRIPTION: Displays the replace drive (copyback) settings of the controller.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 39, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_REPLACE_DRIVE, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 50
    {"NAME: Set replace drive settings on controller\n"
     "\n"
     "SYNTAX: %s /cx set replacedrive=<on|off> type=ctrl|smartssd|smarthdd|all \n"
     "        %s /sasx set replacedrive=<on|off> type=ctrl|smartssd|smarthdd|all \n"
     "\n"
     "DESCRIPTION: Enables or disables replace drive (copyback) operations.\n"
     "OPTIONS:\n"
     "   type : ctrl     - copyback started by the controller,\n"
     "          smartssd - copyback of SSDs on a SMART error,\n"
     "          smarthdd - copyback of HDDs on a SMART error,\n"
     "          all      - all of the above.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     26, 0, 40, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_REPLACE_DRIVE, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 51
    {"NAME: Show AutoRebuild state\n"
     "\n"
     "SYNTAX: %s /cx show autorebuild\n"
     "        %s /sasx show autorebuild\n"
     "\n"
     "DESCRIPTION: Displays whether the controller rebuilds a drive automatically.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 41, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_AUTOREBUILD, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 52
    {"NAME: Set AutoRebuild state on controller\n"
     "\n"
     "SYNTAX: %s /cx set autorebuild=<on|off> \n"
     "        %s /sasx set autorebuild=<on|off> \n"
     "\n"
     "DESCRIPTION: Enables or disables automatic rebuild on the controller.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     26, 0, 42, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_AUTOREBUILD, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 53
    {"NAME: Show AbortCConError\n"
     "\n"
     "SYNTAX: %s /cx show abortcconerror\n"
     "        %s /sasx show abortcconerror\n"
     "\n"
     "DESCRIPTION: Displays whether a consistency check is aborted when it finds an error.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 43, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_ABORTCCONERROR, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 54
    {"NAME: Set AbortCConError on controller\n"
     "\n"
     "SYNTAX: %s /cx set abortcconerror=<on|off> \n"
     "        %s /sasx set abortcconerror=<on|off> \n"
     "\n"
     "DESCRIPTION: Enables or disables aborting a consistency check on an error.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     26, 0, 44, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_ABORTCCONERROR, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 55
    {"NAME: Show PR Correct UnconfiguredAreas\n"
     "\n"
     "SYNTAX: %s /cx show prcorrectunconfiguredareas\n"
     "        %s /sasx show prcorrectunconfiguredareas\n"
     "\n"
     "DESCRIPTION: Displays whether patrol read corrects media errors in unconfigured areas.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 45, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_PRCORRECTCONFGUREDAREAS, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 56
    {"NAME: Set PR Correct UnconfiguredAreas on controller\n"
     "\n"
     "SYNTAX: %s /cx set prcorrectunconfiguredareas=<on|off> \n"
     "        %s /sasx set prcorrectunconfiguredareas=<on|off> \n"
     "\n"
     "DESCRIPTION: Enables or disables correcting media errors in unconfigured areas during patrol read.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     26, 0, 46, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_PRCORRECTCONFGUREDAREAS, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 57
    {"NAME: Show EnergyPack Warning\n"
     "\n"
     "SYNTAX: %s /cx show energypackwarning\n"
     "        %s /sasx show energypackwarning\n"
     "\n"
     "DESCRIPTION: Displays whether the controller warns when the energy pack is missing or failed.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 47, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_EPACKWARNING, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 58
    {"NAME: Set EnergyPack Warning on controller\n"
     "\n"
     "SYNTAX: %s /cx set energypackwarning=<on|off> \n"
     "        %s /sasx set energypackwarning=<on|off> \n"
     "\n"
     "DESCRIPTION: Enables or disables the energy pack warning.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     26, 0, 48, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_EPACKWARNING, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 59
    {"NAME: Show Data Loss Warning\n"
     "\n"
     "SYNTAX: %s /cx show datalosswarning\n"
     "        %s /sasx show datalosswarning\n"
     "\n"
     "DESCRIPTION: Displays whether the controller warns of possible data loss.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 49, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_DATA_LOSS_WARNING, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 60
    {"NAME: Set Data Loss Warning on controller\n"
     "\n"
     "SYNTAX: %s /cx set datalosswarning=<on|off> \n"
     "        %s /sasx set datalosswarning=<on|off> \n"
     "\n"
     "DESCRIPTION: Enables or disables the data loss warning.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     26, 0, 50, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_DATA_LOSS_WARNING, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 61
    {"NAME: Show maintainpdfailhistory\n"
     "\n"
     "SYNTAX: %s /cx show maintainpdfailhistory\n"
     "        %s /sasx show maintainpdfailhistory\n"
     "\n"
     "DESCRIPTION: Displays whether the controller keeps the history of failed drives.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 51, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_MAINTAINPDFAILHISTORY, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 62
    {"NAME: Set maintainpdfailhistory on controller\n"
     "\n"
     "SYNTAX: %s /cx set maintainpdfailhistory=<on|off> \n"
     "        %s /sasx set maintainpdfailhistory=<on|off> \n"
     "\n"
     "DESCRIPTION: Enables or disables keeping the history of failed drives.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     26, 0, 52, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_MAINTAINPDFAILHISTORY, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 63
    {"NAME: Set factory defaults on controller\n"
     "\n"
     "SYNTAX: %s /cx set factory defaults\n"
     "        %s /sasx set factory defaults\n"
     "\n"
     "DESCRIPTION: Sets the controller properties to their factory default values.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     71, 0, 55, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_FACTORY, TOKEN_DEFAULTS, TOKEN_TAG_DETAILED}},
    // page of syntax row 64
    {"NAME: Show Boot Mode\n"
     "\n"
     "SYNTAX: %s /cx show bootmode \n"
     "        %s /sasx show bootmode \n"
     "\n"
     "DESCRIPTION: Displays the boot mode of the controller.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 56, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_BOOTMODE, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 65
    {"NAME: Set bootmode on controller\n"
     "\n"
     "SYNTAX: %s /cx set bootmode=<COE|SMOE> \n"
     "        %s /sasx set bootmode=<COE|SMOE> \n"
     "\n"
     "DESCRIPTION: Sets the boot mode of the controller.\n"
     "OPTIONS:\n"
     "   COE  : Continue on error.\n"
     "   SMOE : Safe mode on error.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     26, 0, 57, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_BOOTMODE, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 66
    {"NAME: Show maintainjbodfailhistory\n"
     "\n"
     "SYNTAX: %s /cx show maintainjbodfailhistory\n"
     "        %s /sasx show maintainjbodfailhistory\n"
     "\n"
     "DESCRIPTION: Displays whether the controller keeps the history of failed JBOD drives.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 255, 53, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_MAINTAINJBODDFAILHISTORY, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 68
    {"NAME: Show maintainNonRAIDfailhistory\n"
     "\n"
     "SYNTAX: %s /cx show maintainnonraidfailhistory\n"
     "        %s /sasx show maintainnonraidfailhistory\n"
     "\n"
     "DESCRIPTION: Displays whether the controller keeps the history of failed NonRAID drives.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 2, 53, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_MAINTAINNONRAIDFAILHISTORY, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 67
    {"NAME: Set maintainjbodfailhistory on controller\n"
     "\n"
     "SYNTAX: %s /cx set maintainjbodfailhistory=<on|off> \n"
     "        %s /sasx set maintainjbodfailhistory=<on|off> \n"
     "\n"
     "DESCRIPTION: Enables or disables keeping the history of failed JBOD drives.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     26, 255, 54, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_MAINTAINJBODDFAILHISTORY, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 69
    {"NAME: Set maintainNonRAIDfailhistory on controller\n"
     "\n"
     "SYNTAX: %s /cx set maintainnonraidfailhistory=<on|off> \n"
     "        %s /sasx set maintainnonraidfailhistory=<on|off> \n"
     "\n"
     "DESCRIPTION: Enables or disables keeping the history of failed NonRAID drives.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     26, 2, 54, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_MAINTAINNONRAIDFAILHISTORY, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 70
    {"NAME: Show SES management for JBOD\n"
     "\n"
     "SYNTAX: %s /cx show jbodsesmgmt\n"
     "        %s /sasx show jbodsesmgmt\n"
     "\n"
     "DESCRIPTION: Displays whether SES management is enabled for JBOD drives.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 255, 58, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_JBODLEDMGMT, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 71
    {"NAME: Set SES management for JBOD on controller\n"
     "\n"
     "SYNTAX: %s /cx set jbodsesmgmt=<on|off> \n"
     "        %s /sasx set jbodsesmgmt=<on|off> \n"
     "\n"
     "DESCRIPTION: Enables or disables SES management for JBOD drives.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     26, 255, 59, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_JBODLEDMGMT, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 72
    {"NAME: Show SES management for NonRAID\n"
     "\n"
     "SYNTAX: %s /cx show nonraidsesmgmt\n"
     "        %s /sasx show nonraidsesmgmt\n"
     "\n"
     "DESCRIPTION: Displays whether SES management is enabled for NonRAID drives.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 2, 58, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_NONRAIDLEDMGMT, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 73
    {"NAME: Set SES management for NonRAID on controller\n"
     "\n"
     "SYNTAX: %s /cx set nonraidsesmgmt=<on|off> \n"
     "        %s /sasx set nonraidsesmgmt=<on|off> \n"
     "\n"
     "DESCRIPTION: Enables or disables SES management for NonRAID drives.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     26, 2, 59, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_NONRAIDLEDMGMT, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 74
    {"NAME: Shows Base Enclosure Level of the controller\n"
     "\n"
     "SYNTAX: %s /cx show BaseEnclLevel\n"
     "        %s /sasx show BaseEnclLevel\n"
     "\n"
     "DESCRIPTION: Displays the base enclosure level of the controller.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 60, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_BASEENCLLEVEL, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 75
    {"NAME: Sets Base Enclosure Level on controller\n"
     "\n"
     "SYNTAX: %s /cx set BaseEnclLevel=<val> \n"
     "        %s /sasx set BaseEnclLevel=<val> \n"
     "\n"
     "DESCRIPTION: Sets the base enclosure level: 0 - enclosure levels start with zero,\n"
     "           1 - enclosure levels start with one.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     26, 0, 61, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_BASEENCLLEVEL, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 76
    {"NAME: Shows Cache Offload Encryption Type of the controller\n"
     "\n"
     "SYNTAX: %s /cx show CacheOffloadEncType\n"
     "        %s /sasx show CacheOffloadEncType\n"
     "\n"
     "DESCRIPTION: Displays the cache offload encryption type of the controller.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 62, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_CACHEOFFLOADENCTYPE, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 77
    {"NAME: Sets Cache Offload Encryption Type on controller\n"
     "\n"
     "SYNTAX: %s /cx set CacheOffloadEncType=<val> \n"
     "        %s /sasx set CacheOffloadEncType=<val> \n"
     "\n"
     "DESCRIPTION: Sets the cache offload encryption type: 0 - none, 1 - 256-bit.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     26, 0, 63, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_CACHEOFFLOADENCTYPE, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 78
    {"NAME: Show controller name\n"
     "\n"
     "SYNTAX: %s /cx show name\n"
     "        %s /sasx show name\n"
     "\n"
     "DESCRIPTION: Displays the name of the controller.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 64, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_NAME, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 79
    {"NAME: Set controller name\n"
     "\n"
     "SYNTAX: %s /cx set name=<name>\n"
     "        %s /sasx set name=<name>\n"
     "\n"
     "DESCRIPTION: Sets the name of the controller. The name can have at most 31 characters.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 65, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_NAME, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 80
    {"NAME: Show drive write cache setting during rebuild\n"
     "\n"
     "SYNTAX: %s /cx show drivewceforrebuild\n"
     "        %s /sasx show drivewceforrebuild\n"
     "\n"
     "DESCRIPTION: Displays whether the drive write cache is enabled during rebuild.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 66, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_DRIVEWCEFOREBUILD, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 81
    {"NAME: Set drive write cache setting during rebuild\n"
     "\n"
     "SYNTAX: %s /cx set drivewceforrebuild=<on|off>\n"
     "        %s /sasx set drivewceforrebuild=<on|off>\n"
     "\n"
     "DESCRIPTION: Enables or disables the drive write cache during rebuild.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 67, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_DRIVEWCEFOREBUILD, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 82
    {"NAME: Show FW poll setting for PD Temperature\n"
     "\n"
     "SYNTAX: %s /cx show pdtemppoll\n"
     "        %s /sasx show pdtemppoll\n"
     "\n"
     "DESCRIPTION: Displays whether the firmware polls the temperature of the drives.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 68, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_PDTEMPPOLL, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 83
    {"NAME: Set FW poll setting for PD Temperature\n"
     "\n"
     "SYNTAX: %s /cx set pdtemppoll=<on|off>\n"
     "        %s /sasx set pdtemppoll=<on|off>\n"
     "\n"
     "DESCRIPTION: Enables or disables polling of the drive temperature by the firmware.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 69, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_PDTEMPPOLL, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 84
    {"NAME: Set FW poll setting for PD Temperature on RAID or [STR_DRV_JBOD]\n"
     "\n"
     "SYNTAX: %s /cx set pdtemppoll state=on|off pdtype=raid|[STR_DRV_JBOD]\n"
     "        %s /sasx set pdtemppoll state=on|off pdtype=raid|[STR_DRV_JBOD]\n"
     "\n"
     "DESCRIPTION: Enables or disables polling of the drive temperature by the firmware for RAID or\n"
     "           [STR_DRV_JBOD] drives.\n"
     "OPTIONS:\n"
     "   state  : on or off.\n"
     "   pdtype : raid or [STR_DRV_JBOD] drives.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     26, 0, 70, 1, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_PDTEMPPOLL, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 85
    {"NAME: Show FW managed security on JBOD PDs\n"
     "\n"
     "SYNTAX: %s /cx show fwjbodsecurity\n"
     "        %s /sasx show fwjbodsecurity\n"
     "\n"
     "DESCRIPTION: Displays whether firmware managed security is enabled on JBOD drives.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 255, 71, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_SECURITY_JBOD, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 86
    {"NAME: Set FW managed security on JBOD PDs\n"
     "\n"
     "SYNTAX: %s /cx set fwjbodsecurity=<on|off>\n"
     "        %s /sasx set fwjbodsecurity=<on|off>\n"
     "\n"
     "DESCRIPTION: Enables or disables firmware managed security on JBOD drives.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 255, 72, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_SECURITY_JBOD, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 87
    {"NAME: Show FW managed security on NonRAID PDs\n"
     "\n"
     "SYNTAX: %s /cx show fwnonraidsecurity\n"
     "        %s /sasx show fwnonraidsecurity\n"
     "\n"
     "DESCRIPTION: Displays whether firmware managed security is enabled on NonRAID drives.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 2, 71, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_SECURITY_NONRAID, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 88
    {"NAME: Set FW managed security on NonRAID PDs\n"
     "\n"
     "SYNTAX: %s /cx set fwnonraidsecurity=<on|off>\n"
     "        %s /sasx set fwnonraidsecurity=<on|off>\n"
     "\n"
     "DESCRIPTION: Enables or disables firmware managed security on NonRAID drives.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 2, 72, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_SECURITY_NONRAID, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 90
    {"NAME: Show Host managed security on JBOD PDs\n"
     "\n"
     "SYNTAX: %s /cx show hostjbodsecurity\n"
     "        %s /sasx show hostjbodsecurity\n"
     "\n"
     "DESCRIPTION: Displays whether host managed security is enabled on JBOD drives.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 255, 73, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_HOST_SECURITY_JBOD, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 91
    {"NAME: Set Host managed security on JBOD PDs\n"
     "\n"
     "SYNTAX: %s /cx set hostjbodsecurity=<on|off>\n"
     "        %s /sasx set hostjbodsecurity=<on|off>\n"
     "\n"
     "DESCRIPTION: Enables or disables host managed security on JBOD drives.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 255, 74, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_HOST_SECURITY_JBOD, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 92
    {"NAME: Show Host managed security on NonRAID PDs\n"
     "\n"
     "SYNTAX: %s /cx show hostnonraidsecurity\n"
     "        %s /sasx show hostnonraidsecurity\n"
     "\n"
     "DESCRIPTION: Displays whether host managed security is enabled on NonRAID drives.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 2, 73, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_HOST_SECURITY_NONRAID, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 93
    {"NAME: Set Host managed security on NonRAID PDs\n"
     "\n"
     "SYNTAX: %s /cx set hostnonraidsecurity=<on|off>\n"
     "        %s /sasx set hostnonraidsecurity=<on|off>\n"
     "\n"
     "DESCRIPTION: Enables or disables host managed security on NonRAID drives.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 2, 74, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_HOST_SECURITY_NONRAID, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 89
    {"NAME: Show security on Unconfigured Good PDs\n"
     "\n"
     "SYNTAX: %s /cx show ugoodsecurity\n"
     "        %s /sasx show ugoodsecurity\n"
     "\n"
     "DESCRIPTION: Displays whether security is enabled on unconfigured good drives.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 75, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_SECURITY_UGOOD, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 94
    {"NAME: Show Smart polls for RAID and [STR_DRV_JBOD] PDs\n"
     "\n"
     "SYNTAX: %s /cx show smartpoll\n"
     "        %s /sasx show smartpoll\n"
     "\n"
     "DESCRIPTION: Displays whether the firmware polls the SMART data of RAID and [STR_DRV_JBOD] drives.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 76, 1, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_SMART_POLL, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 95
    {"NAME: Sets Smart polls for RAID and [STR_DRV_JBOD] PDs\n"
     "\n"
     "SYNTAX: %s /cx set smartpoll=<on|off> pdtype=RAID|[STR_DRV_JBOD]\n"
     "        %s /sasx set smartpoll=<on|off> pdtype=RAID|[STR_DRV_JBOD]\n"
     "\n"
     "DESCRIPTION: Enables or disables SMART polling for RAID or [STR_DRV_JBOD] drives.\n"
     "OPTIONS:\n"
     "   pdtype : RAID or [STR_DRV_JBOD] drives.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 77, 1, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_SMART_POLL, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 96
    {"NAME: Show Snapdump information\n"
     "\n"
     "SYNTAX: %s /cx show snapdump\n"
     "        %s /sasx show snapdump\n"
     "\n"
     "DESCRIPTION: Displays the snapdump properties and the snapdumps stored on the controller.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     65, 0, 82, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_SNAPDUMP, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 97
    {"NAME: Sets enhanced Snapdump properties\n"
     "\n"
     "SYNTAX: %s /cx set snapdump faultcode=<hex-value> debugfile=<filename> \n"
     "        %s /sasx set snapdump faultcode=<hex-value> debugfile=<filename> \n"
     "\n"
     "DESCRIPTION: Sets the enhanced snapdump properties: the fault code that triggers the\n"
     "           collection and the debug file with the collection parameters.\n"
     "OPTIONS:\n"
     "   faultcode : Fault code in hexadecimal.\n"
     "   debugfile : File with the debug collection parameters.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     65, 0, 83, 1, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_SNAPDUMP, TOKEN_FAULT_CODE, TOKEN_DEBUG_FILE, TOKEN_TAG_DETAILED}},
    // page of syntax row 98
    {"NAME: Gets Snapdump information\n"
     "\n"
     "SYNTAX: %s /cx get snapdump all|id=<value> [norttdump] \n"
     "        %s /sasx get snapdump all|id=<value> [norttdump] \n"
     "\n"
     "DESCRIPTION: Saves all snapdumps, or the snapdump of the given id, to files in the current\n"
     "           directory.\n"
     "OPTIONS:\n"
     "   norttdump : Skips the driver RTT dump (no such dump is taken on Linux).\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     65, 0, 82, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_GET, TOKEN_SNAPDUMP, TOKEN_NORTTDUMP, TOKEN_TAG_DETAILED}},
    // page of syntax row 100
    {"NAME: Gets Ondemand Snapdump information\n"
     "\n"
     "SYNTAX: %s /cx get snapdump ondemand [STR_ONDEMAND_OPTS][force] [norttdump] \n"
     "        %s /sasx get snapdump ondemand [STR_ONDEMAND_OPTS][force] [norttdump] \n"
     "\n"
     "DESCRIPTION: Takes a snapdump on demand and saves it to a file in the current directory.\n"
     "OPTIONS:\n"
     "[STR_ONDEMAND_OPTS_DET]force - Required: confirms the operation, which impacts host I/Os.\n"
     "norttdump - Skips the driver RTT dump (no such dump is taken on Linux).\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     65, 0, 84, 1, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_GET, TOKEN_SNAPDUMP, TOKEN_ONDEMAND, TOKEN_NORTTDUMP, TOKEN_TAG_DETAILED}},
    // page of syntax row 99
    {"NAME: Gets enhanced Ondemand Snapdump information\n"
     "\n"
     "SYNTAX: %s /cx get snapdump ondemand debugfile=<filename> [norttdump] \n"
     "        %s /sasx get snapdump ondemand debugfile=<filename> [norttdump] \n"
     "\n"
     "DESCRIPTION: Takes an enhanced snapdump on demand, with the collection parameters of the\n"
     "           given debug file.\n"
     "OPTIONS:\n"
     "   debugfile : File with the debug collection parameters.\n"
     "   norttdump : Skips the driver RTT dump (no such dump is taken on Linux).\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     65, 0, 84, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_GET, TOKEN_SNAPDUMP, TOKEN_ONDEMAND, TOKEN_DEBUG_FILE, TOKEN_NORTTDUMP, TOKEN_TAG_DETAILED}},
    // page of syntax row 101
    {"NAME: Delete Snapdump information\n"
     "\n"
     "SYNTAX: %s /cx delete snapdump [force]\n"
     "        %s /sasx delete snapdump [force]\n"
     "\n"
     "DESCRIPTION: Deletes all snapdumps stored on the controller.\n"
     "OPTIONS:\n"
     "   force : Required: confirms the deletion of the snapdumps.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     65, 0, 85, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_DEL, TOKEN_SNAPDUMP, TOKEN_TAG_DETAILED}},
    // page of syntax row 102
    {"NAME: Deletes the enhance debug collection parameters.\n"
     "\n"
     "SYNTAX: %s /cx delete snapdump enhanced\n"
     "        %s /sasx delete snapdump enhanced\n"
     "\n"
     "DESCRIPTION: Deletes the enhanced debug collection parameters.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     65, 0, 82, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_DEL, TOKEN_SNAPDUMP, TOKEN_ENHANCED, TOKEN_TAG_DETAILED}},
    // page of syntax row 103
    {"NAME: show pd failure event options\n"
     "\n"
     "SYNTAX: %s /cx show pdfaileventoptions\n"
     "        %s /sasx show pdfaileventoptions\n"
     "\n"
     "DESCRIPTION: Displays the drive failure event options: detection type, corrective action\n"
     "           and error threshold.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 86, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_PDFAILEVENT_OPT, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 104
    {"NAME: Set PD Failure Event Options on controller\n"
     "\n"
     "SYNTAX: %s /cx set pdfaileventoptions { [detectionType=<val>] [correctiveaction=<val>] [errorThreshold=<val>] }\n"
     "        %s /sasx set pdfaileventoptions { [detectionType=<val>] [correctiveaction=<val>] [errorThreshold=<val>] }\n"
     "\n"
     "DESCRIPTION: Sets the drive failure event options.\n"
     "OPTIONS:\n"
     "   detectionType    : 0 - disabled, 1 - enabled, high latency is OK,\n"
     "                      2 - enabled, high latency is not OK, 3 - use NVDATA value.\n"
     "   correctiveaction : 0 or 1.\n"
     "   errorThreshold   : 0 to 3.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     26, 0, 87, 0, {TOKEN_TAG_CTRL, TOKEN_PDFAILEVENT_OPT, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 105
    {"NAME: Show personality \n"
     "\n"
     "SYNTAX: %s /cx show personality\n"
     "        %s /sasx show personality\n"
     "\n"
     "DESCRIPTION: Displays the current personality of the controller and the personalities it supports.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     74, 0, 88, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_PERSONALITY, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 106
    {"NAME: Set personality on controller\n"
     "\n"
     "SYNTAX: %s /cx set personality id=<value> [force]\n"
     "        %s /sasx set personality id=<value> [force]\n"
     "\n"
     "DESCRIPTION: Changes the personality of the controller. The new personality takes effect\n"
     "           after a restart.\n"
     "OPTIONS:\n"
     "   id    : Id of the personality, 0 to 65535 (see show personality).\n"
     "   force : Passed to the controller with the change; some personalities can only\n"
     "           be changed with force (IsMutableWithForce of show personality).\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     74, 0, 88, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_PERSONALITY, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 107
    {"NAME: Show autoconfig \n"
     "\n"
     "SYNTAX: %s /cx show autoconfig\n"
     "        %s /sasx show autoconfig\n"
     "\n"
     "DESCRIPTION: Displays the auto-configuration settings of the controller.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     0, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SHOW, TOKEN_AUTOCONFIG, TOKEN_TAG_DETAILED}},
    // page of syntax row 108
    {"NAME: Set autoconfig factory defaults\n"
     "\n"
     "SYNTAX: %s /cx set autoconfig factory\n"
     "        %s /sasx set autoconfig factory\n"
     "\n"
     "DESCRIPTION: Sets the auto-configuration settings to their factory default values.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     0, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_AUTOCONFIG, TOKEN_TAG_DETAILED}},
    // page of syntax row 109
    {"NAME: Set autoconfig \n"
     "\n"
     "SYNTAX: %s /cx set autoconfig primary option=UGood[STR_ACFG_JBOD][STR_ACFG_SECJBOD][STR_ACFG_R0][STR_ACFG_SECR0][STR_ACFG_R0WB][STR_ACFG_SECR0WB] \n"
     "        %s /sasx set autoconfig primary option=UGood[STR_ACFG_JBOD][STR_ACFG_SECJBOD][STR_ACFG_R0][STR_ACFG_SECR0][STR_ACFG_R0WB][STR_ACFG_SECR0WB] \n"
     "\n"
     "DESCRIPTION: Sets the primary auto-configuration option, applied to new unconfigured drives.\n"
     "OPTIONS:\n"
     "   option : \n"
     "      UGood     - Leaves the drives Unconfigured Good\n"
     "[STR_ACFG_JBOD_DET][STR_ACFG_SECJBOD_DET][STR_ACFG_R0_DET][STR_ACFG_SECR0_DET][STR_ACFG_R0WB_DET][STR_ACFG_SECR0WB_DET]CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     75, 0, 89, 1, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_AUTOCONFIG, TOKEN_PRIMARY, TOKEN_TAG_DETAILED}},
    // page of syntax row 110
    {"NAME: Set autoconfig \n"
     "\n"
     "SYNTAX: %s /cx set autoconfig secondary option=UGood[STR_ACFG_JBOD][STR_ACFG_SECJBOD][STR_ACFG_R0][STR_ACFG_SECR0][STR_ACFG_R0WB][STR_ACFG_SECR0WB] \n"
     "        %s /sasx set autoconfig secondary option=UGood[STR_ACFG_JBOD][STR_ACFG_SECJBOD][STR_ACFG_R0][STR_ACFG_SECR0][STR_ACFG_R0WB][STR_ACFG_SECR0WB] \n"
     "\n"
     "DESCRIPTION: Sets the secondary auto-configuration behaviour of the controller for\n"
     "           unconfigured drives.\n"
     "OPTIONS:\n"
     "   option : \n"
     "      UGood     - Leaves the drives Unconfigured Good\n"
     "[STR_ACFG_JBOD_DET][STR_ACFG_SECJBOD_DET][STR_ACFG_R0_DET][STR_ACFG_SECR0_DET][STR_ACFG_R0WB_DET][STR_ACFG_SECR0WB_DET]CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     75, 0, 90, 1, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_AUTOCONFIG, TOKEN_SECONDARY, TOKEN_TAG_DETAILED}},
    // page of syntax row 111
    {"NAME: Set autoconfig \n"
     "\n"
     "SYNTAX: %s /cx set autoconfig immediate option=[STR_ACFG_JBOD][STR_ACFG_SECJBOD][STR_ACFG_R0][STR_ACFG_SECR0][STR_ACFG_R0WB][STR_ACFG_SECR0WB] drives= all | <e:s|e:s-x|e:s-x,y> \n"
     "        %s /sasx set autoconfig immediate option=[STR_ACFG_JBOD][STR_ACFG_SECJBOD][STR_ACFG_R0][STR_ACFG_SECR0][STR_ACFG_R0WB][STR_ACFG_SECR0WB] drives= all | <e:s|e:s-x|e:s-x,y> \n"
     "\n"
     "DESCRIPTION: Applies an auto-configuration option at once to all or the given unconfigured drives.\n"
     "OPTIONS:\n"
     "   option : \n"
     "[STR_ACFG_JBOD_DET][STR_ACFG_SECJBOD_DET][STR_ACFG_R0_DET][STR_ACFG_SECR0_DET][STR_ACFG_R0WB_DET][STR_ACFG_SECR0WB_DET]   drives : all, or the drives to configure.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "e:s|e:s-x|e:s-x,y - 'e' specifies the enclosure id and 's' represents the slot in the enclosure.\n",
     75, 0, 89, 1, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_AUTOCONFIG, TOKEN_IMMEDIATE, TOKEN_TAG_DETAILED}},
    // page of syntax row 112
    {"NAME: Show Power saving option on controller \n"
     "\n"
     "SYNTAX: %s /cx show ps\n"
     "        %s /sasx show ps\n"
     "\n"
     "DESCRIPTION: Displays the power saving settings of the controller.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 91, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_PS, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 113
    {"NAME: Set Power saving options on controller\n"
     "\n"
     "SYNTAX: %s /cx set ps=OFF type= UG | HS | all \n"
     "        %s /cx set ps=ON  type= UG | HS [properties]\n"
     "        %s /cx set ps [properties] \n"
     "        %s /sasx set ps=OFF type= UG | HS | all \n"
     "        %s /sasx set ps=ON  type= UG | HS [properties]\n"
     "        %s /sasx set ps [properties] \n"
     "\n"
     "DESCRIPTION: Sets the power saving settings of unconfigured good (UG) drives and hot spares (HS).\n"
     "OPTIONS:\n"
     "   properties : spindowntime=<minutes> spinupencldrivecount=<count>\n"
     "                spinupencldelay=<seconds>\n"
     "   spindowntime         : Idle time in minutes before a drive spins down, 30 to 1440.\n"
     "   spinupencldrivecount : Number of drives of an enclosure spun up together, 0 to 255.\n"
     "   spinupencldelay      : Delay in seconds between two spin-up groups of an enclosure,\n"
     "                          0 to 255.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     26, 0, 91, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_PS, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 114
    {"NAME: Show Controller Time\n"
     "\n"
     "SYNTAX: %s /cx show time\n"
     "        %s /sasx show time\n"
     "\n"
     "DESCRIPTION: Displays the date and time of the controller.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     0, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TIME, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 115
    {"NAME: Set controller time \n"
     "\n"
     "SYNTAX: %s /cx set time=systemtime \n"
     "        %s /sasx set time=systemtime \n"
     "\n"
     "DESCRIPTION: Sets the date and time of the controller to the local time of the system.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     0, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TIME, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 116
    {"NAME: Get Scheduled CC Information.\n"
     "\n"
     "SYNTAX: %s /cx show cc|consistencycheck\n"
     "        %s /sasx show cc|consistencycheck\n"
     "\n"
     "DESCRIPTION: Displays the consistency check schedule: mode, execution frequency, start time,\n"
     "           the virtual drives checked at a time and the excluded virtual drives.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     72, 0, 92, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SHOW, TOKEN_CC, TOKEN_TAG_DETAILED}},
    // page of syntax row 117
    {"NAME: Schedule a consistency check (CC) operation.\n"
     "\n"
     "SYNTAX: %s /cx set cc|consistencycheck=off\n"
     "        %s /cx set cc|consistencycheck=on starttime=<yyyy/mm/dd hh> execfrequency hours|days|weeks=<value> \n"
     "        %s /cx set cc|consistencycheck [starttime=<yyyy/mm/dd hh>] [execfrequency hours|days|weeks=<value>] [maxvd=<value>] [excludevd=x-y,z|none] \n"
     "        %s /sasx set cc|consistencycheck=off\n"
     "        %s /sasx set cc|consistencycheck=on starttime=<yyyy/mm/dd hh> execfrequency hours|days|weeks=<value> \n"
     "        %s /sasx set cc|consistencycheck [starttime=<yyyy/mm/dd hh>] [execfrequency hours|days|weeks=<value>] [maxvd=<value>] [excludevd=x-y,z|none] \n"
     "\n"
     "DESCRIPTION: Schedules consistency check operations, or turns the schedule off.\n"
     "OPTIONS:\n"
     "   starttime     : Date and hour of the next start; the year 2000 or later, the hour\n"
     "                   0 to 23.\n"
     "   execfrequency : Interval between two runs in hours, days or weeks, 0 to 65535\n"
     "                   (0: the default interval); the controller decides which units\n"
     "                   it accepts.\n"
     "   maxvd         : Number of virtual drives checked at a time.\n"
     "   excludevd     : Virtual drives left out of the check, or none.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     72, 0, 92, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_CC, TOKEN_TAG_DETAILED}},
    // page of syntax row 118
    {"NAME: Enable the consistency check scheduling\n"
     "\n"
     "SYNTAX: %s /cx set cc|consistencycheck=on\n"
     "        %s /sasx set cc|consistencycheck=on\n"
     "\n"
     "DESCRIPTION: Enables scheduled consistency check operations.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     72, 0, 93, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_CC, TOKEN_TAG_DETAILED}},
    // page of syntax row 119
    {"NAME: Sets the consistency check options to default\n"
     "\n"
     "SYNTAX: %s /cx set cc|consistencycheck factory\n"
     "        %s /sasx set cc|consistencycheck factory\n"
     "\n"
     "DESCRIPTION: Sets the consistency check schedule to its default values.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     72, 0, 93, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_CC, TOKEN_FACTORY, TOKEN_TAG_DETAILED}},
    // page of syntax row 120
    {"NAME: Show Patrol read\n"
     "\n"
     "SYNTAX: %s /cx show pr|patrolRead\n"
     "        %s /sasx show pr|patrolRead\n"
     "\n"
     "DESCRIPTION: Displays the patrol read settings and state of the controller.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     73, 0, 109, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SHOW, TOKEN_PATROLREAD, TOKEN_TAG_DETAILED}},
    // page of syntax row 121
    {"NAME: Set Patrol read option\n"
     "\n"
     "SYNTAX: %s /cx set pr|patrolread=off\n"
     "        %s /cx set pr|patrolread=on starttime=<yyyy/mm/dd hh> execfrequency hours|days|weeks=<value> \n"
     "        %s /cx set pr|patrolread [starttime=<yyyy/mm/dd hh>] [execfrequency hours|days|weeks=<value>] [maxconcurrentpd =<value>] [includessds=<on|off>] [excludevd=x-y,z|none] \n"
     "        %s /sasx set pr|patrolread=off\n"
     "        %s /sasx set pr|patrolread=on starttime=<yyyy/mm/dd hh> execfrequency hours|days|weeks=<value> \n"
     "        %s /sasx set pr|patrolread [starttime=<yyyy/mm/dd hh>] [execfrequency hours|days|weeks=<value>] [maxconcurrentpd =<value>] [includessds=<on|off>] [excludevd=x-y,z|none] \n"
     "\n"
     "DESCRIPTION: Schedules patrol read operations, or turns patrol read off.\n"
     "OPTIONS:\n"
     "   starttime       : Date and hour of the next start; the year 2000 or later, the\n"
     "                     hour 0 to 23.\n"
     "   execfrequency   : Interval between two runs in hours, days or weeks, 0 to 65535\n"
     "                     (0: the default interval); the controller decides which\n"
     "                     units it accepts.\n"
     "   maxconcurrentpd : Number of drives read at a time, from 1 to the number of\n"
     "                     drives the controller supports.\n"
     "   includessds     : Includes SSDs in the patrol read.\n"
     "   excludevd       : Virtual drives left out of the patrol read, or none.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     73, 0, 109, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_PATROLREAD, TOKEN_TAG_DETAILED}},
    // page of syntax row 122
    {"NAME: Enable Patrol read scheduling \n"
     "\n"
     "SYNTAX: %s /cx set pr|patrolread=on\n"
     "        %s /sasx set pr|patrolread=on\n"
     "\n"
     "DESCRIPTION: Enables scheduled patrol read operations.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     73, 0, 93, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_PATROLREAD, TOKEN_TAG_DETAILED}},
    // page of syntax row 123
    {"NAME: Set Patrol read scheduling options to default\n"
     "\n"
     "SYNTAX: %s /cx set pr|patrolread factory\n"
     "        %s /sasx set pr|patrolread factory\n"
     "\n"
     "DESCRIPTION: Sets the patrol read schedule to its default values.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     73, 0, 93, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_PATROLREAD, TOKEN_FACTORY, TOKEN_TAG_DETAILED}},
    // page of syntax row 124
    {"NAME: Shows Device reporting order on the controller\n"
     "\n"
     "SYNTAX: %s /cx show deviceReportingOrder\n"
     "        %s /sasx show deviceReportingOrder\n"
     "\n"
     "DESCRIPTION: Displays whether virtual drives are reported before or after the [STR_DRV_JBOD]\n"
     "           drives.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 78, 1, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_DEVCEREPORTINGORDER, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 125
    {"NAME: Shows Vital Product Data (VPD) information.\n"
     "\n"
     "SYNTAX: %s /cx show vpd\n"
     "        %s /sasx show vpd\n"
     "\n"
     "DESCRIPTION: Displays the Vital Product Data (VPD) of the controller.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_VPD, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 126
    {"NAME: Sets Device reporting order on the controller\n"
     "\n"
     "SYNTAX: %s /cx set deviceReportingOrder=<0|1>\n"
     "        %s /sasx set deviceReportingOrder=<0|1>\n"
     "\n"
     "DESCRIPTION: Sets the device reporting order: 0 - virtual drives are reported after the\n"
     "           [STR_DRV_JBOD] drives, 1 - virtual drives are reported before them.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     26, 0, 79, 1, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_DEVCEREPORTINGORDER, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 127
    {"NAME: Display first device to be reported \n"
     "\n"
     "SYNTAX: %s /cx show firstDeviceId\n"
     "        %s /sasx show firstDeviceId\n"
     "\n"
     "DESCRIPTION: Displays the persistent id of the first device reported to the host.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 80, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_FIRSTDEVICEID, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 128
    {"NAME: Set first device to be reported \n"
     "\n"
     "SYNTAX: %s /cx set firstDeviceId=<val>\n"
     "        %s /sasx set firstDeviceId=<val>\n"
     "\n"
     "DESCRIPTION: Sets the persistent id of the first device reported to the host. Valid range is\n"
     "           from 0 to 65535.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     26, 0, 81, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_FIRSTDEVICEID, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 129
    {"NAME: Set new LKM Key \n"
     "\n"
     "SYNTAX: %s /cx set security { securitykey = xxxx [passphrase = xxxx] [keyid = xxxx] } | file = filename \n"
     "        %s /sasx set security { securitykey = xxxx [passphrase = xxxx] [keyid = xxxx] } | file = filename \n"
     "\n"
     "DESCRIPTION: Sets the local key management (LKM) security key of the controller, with an\n"
     "           optional pass phrase and key id, from the command line or from a file.\n"
     "OPTIONS:\n"
     "   securitykey : The new security key.\n"
     "   passphrase  : Boot time pass phrase.\n"
     "   keyid       : Id of the security key.\n"
     "   file        : File holding the keys as KEY value lines.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     VT_HELP_KEY_NOTE,
     41, 255, 100, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_SECURITY, TOKEN_SECURITYKEY, TOKEN_TAG_DETAILED}},
    // page of syntax row 131
    {"NAME: Changes the existing LKM key \n"
     "\n"
     "SYNTAX: %s /cx set security rekey { oldsecuritykey = xxxx securitykey = xxxx [passphrase = xxxx] [keyid = xxxx] } | file = filename \n"
     "        %s /sasx set security rekey { oldsecuritykey = xxxx securitykey = xxxx [passphrase = xxxx] [keyid = xxxx] } | file = filename \n"
     "\n"
     "DESCRIPTION: Changes the existing local key management (LKM) security key.\n"
     "OPTIONS:\n"
     "   oldsecuritykey : The current security key.\n"
     "   securitykey    : The new security key.\n"
     "   passphrase     : Boot time pass phrase.\n"
     "   keyid          : Id of the security key.\n"
     "   file           : File holding the keys as KEY value lines.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     VT_HELP_KEY_NOTE,
     41, 255, 100, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_SECURITY, TOKEN_REKEY, TOKEN_OLDSECURITYKEY, TOKEN_SECURITYKEY, TOKEN_TAG_DETAILED}},
    // page of syntax row 133
    {"NAME: Changes the existing EKM key to LKM key.\n"
     "\n"
     "SYNTAX: %s /cx set security rekey { securitykey = xxxx [passphrase = xxxx] [keyid = xxxx] } | file = filename \n"
     "        %s /sasx set security rekey { securitykey = xxxx [passphrase = xxxx] [keyid = xxxx] } | file = filename \n"
     "\n"
     "DESCRIPTION: Changes the security key management of the controller from external key\n"
     "           management (EKM) to local key management (LKM).\n"
     "OPTIONS:\n"
     "   securitykey : The new security key.\n"
     "   passphrase  : Boot time pass phrase.\n"
     "   keyid       : Id of the security key.\n"
     "   file        : File holding the keys as KEY value lines.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     VT_HELP_KEY_NOTE,
     41, 255, 102, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_SECURITY, TOKEN_REKEY, TOKEN_SECURITYKEY, TOKEN_TAG_DETAILED}},
    // page of syntax row 130
    {"NAME: Set new LKM Key \n"
     "\n"
     "SYNTAX: %s /cx set security { securitykey = xxxx [keyid = xxxx] } | file = filename \n"
     "        %s /sasx set security { securitykey = xxxx [keyid = xxxx] } | file = filename \n"
     "\n"
     "DESCRIPTION: Sets the local key management (LKM) security key of the controller, with an\n"
     "           optional key id, from the command line or from a file.\n"
     "OPTIONS:\n"
     "   securitykey : The new security key.\n"
     "   keyid       : Id of the security key.\n"
     "   file        : File holding the keys as KEY value lines.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     VT_HELP_KEY_NOTE,
     41, 2, 100, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_SECURITY, TOKEN_SECURITYKEY, TOKEN_TAG_DETAILED}},
    // page of syntax row 132
    {"NAME: Changes the existing LKM key \n"
     "\n"
     "SYNTAX: %s /cx set security rekey { oldsecuritykey = xxxx securitykey = xxxx [keyid = xxxx] } | file = filename \n"
     "        %s /sasx set security rekey { oldsecuritykey = xxxx securitykey = xxxx [keyid = xxxx] } | file = filename \n"
     "\n"
     "DESCRIPTION: Changes the existing local key management (LKM) security key.\n"
     "OPTIONS:\n"
     "   oldsecuritykey : The current security key.\n"
     "   securitykey    : The new security key.\n"
     "   keyid          : Id of the security key.\n"
     "   file           : File holding the keys as KEY value lines.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     VT_HELP_KEY_NOTE,
     41, 2, 100, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_SECURITY, TOKEN_REKEY, TOKEN_OLDSECURITYKEY, TOKEN_SECURITYKEY, TOKEN_TAG_DETAILED}},
    // page of syntax row 134
    {"NAME: Changes the existing EKM key to LKM key.\n"
     "\n"
     "SYNTAX: %s /cx set security rekey { securitykey = xxxx [keyid = xxxx] } | file = filename \n"
     "        %s /sasx set security rekey { securitykey = xxxx [keyid = xxxx] } | file = filename \n"
     "\n"
     "DESCRIPTION: Changes the security key management of the controller from external key\n"
     "           management (EKM) to local key management (LKM).\n"
     "OPTIONS:\n"
     "   securitykey : The new security key.\n"
     "   keyid       : Id of the security key.\n"
     "   file        : File holding the keys as KEY value lines.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     VT_HELP_KEY_NOTE,
     41, 2, 102, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_SECURITY, TOKEN_REKEY, TOKEN_SECURITYKEY, TOKEN_TAG_DETAILED}},
    // page of syntax row 135
    {"NAME: Changes the existing LKM key to EKM key.\n"
     "\n"
     "SYNTAX: %s /cx set security rekey useEKMS { oldsecuritykey=xxxx } | file = filename \n"
     "        %s /sasx set security rekey useEKMS { oldsecuritykey=xxxx } | file = filename \n"
     "\n"
     "DESCRIPTION: Changes the security key management of the controller from local key\n"
     "           management (LKM) to external key management (EKM).\n"
     "OPTIONS:\n"
     "   oldsecuritykey : The current security key.\n"
     "   file           : File holding the key as a KEY value line.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     41, 255, 103, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_SECURITY, TOKEN_REKEY, TOKEN_USEEKMS, TOKEN_OLDSECURITYKEY, TOKEN_TAG_DETAILED}},
    // page of syntax row 136
    {"NAME: Set new EKM key\n"
     "\n"
     "SYNTAX: %s /cx set security useekms \n"
     "        %s /sasx set security useekms \n"
     "\n"
     "DESCRIPTION: Enables external key management (EKM) on the controller.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     41, 255, 101, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_SECURITY, TOKEN_USEEKMS, TOKEN_TAG_DETAILED}},
    // page of syntax row 137
    {"NAME: Rekey existing EKM key\n"
     "\n"
     "SYNTAX: %s /cx set security rekey useekms \n"
     "        %s /sasx set security rekey useekms \n"
     "\n"
     "DESCRIPTION: Gets a new security key from the external key management (EKM).\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     41, 255, 101, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_SECURITY, TOKEN_REKEY, TOKEN_USEEKMS, TOKEN_TAG_DETAILED}},
    // page of syntax row 138
    {"NAME: Set Boot Time Passphrase on the controller \n"
     "\n"
     "SYNTAX: %s /cx set security { passphrase=<key> }|file=filename\n"
     "        %s /sasx set security { passphrase=<key> }|file=filename\n"
     "\n"
     "DESCRIPTION: Sets the boot time pass phrase of the controller.\n"
     "OPTIONS:\n"
     "   passphrase : The pass phrase.\n"
     "   file       : File holding the pass phrase as a KEY value line.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     VT_HELP_KEY_NOTE,
     41, 255, 104, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_SECURITY, TOKEN_PASSPHRASE, TOKEN_TAG_DETAILED}},
    // page of syntax row 139
    {"NAME: Show Controller KeyID\n"
     "\n"
     "SYNTAX: %s /cx show security keyid \n"
     "        %s /sasx show security keyid \n"
     "\n"
     "DESCRIPTION: Displays the id of the security key of the controller.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     41, 0, 104, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_SECURITY, TOKEN_KEYID, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 140
    {"NAME:\tDelete controller security key\n"
     "\n"
     "SYNTAX: %s /cx delete security securitykey\n"
     "        %s /sasx delete security securitykey\n"
     "\n"
     "DESCRIPTION: Deletes the security key of the controller.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     41, 0, 104, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_DEL, TOKEN_SECURITY, TOKEN_SECURITYKEY, TOKEN_TAG_DETAILED}},
    // page of syntax row 141
    {"NAME:\tDelete controller Escrow keys\n"
     "\n"
     "SYNTAX: %s /cx delete security escrowkey\n"
     "        %s /sasx delete security escrowkey\n"
     "\n"
     "DESCRIPTION: Deletes the escrow keys of the controller.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     41, 0, 105, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_DEL, TOKEN_SECURITY, TOKEN_ESCROWKEY, TOKEN_TAG_DETAILED}},
    // page of syntax row 142
    {"NAME: Erases the flash on Adapter.\n"
     "\n"
     "SYNTAX: %s /cx start nvcacheerase\n"
     "        %s /sasx start nvcacheerase\n"
     "\n"
     "DESCRIPTION: Erases the non-volatile cache (flash) of the controller.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     48, 0, 106, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_START, TOKEN_FLASHERASE, TOKEN_TAG_DETAILED}},
    // page of syntax row 143
    {"NAME: Rekeys the flash on Adapter.\n"
     "\n"
     "SYNTAX: %s /cx set nvcacherekey\n"
     "        %s /sasx set nvcacherekey\n"
     "\n"
     "DESCRIPTION: Changes the key of the non-volatile cache (flash) of the controller.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     48, 0, 107, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_FLASHREKEY, TOKEN_TAG_DETAILED}},
    // page of syntax row 144
    {"NAME: Start Diagnostic on Adapter \n"
     "\n"
     "SYNTAX: %s /cx start diag [duration=<val>]\n"
     "        %s /sasx start diag [duration=<val>]\n"
     "\n"
     "DESCRIPTION: Starts the self-diagnostic of the controller.\n"
     "OPTIONS:\n"
     "   duration : Duration of the diagnostic in seconds, 1 to 120 (default 20).\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     52, 0, 108, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_START, TOKEN_DIAG, TOKEN_DURATION, TOKEN_TAG_DETAILED}},
    // page of syntax row 145
    {"NAME: Start Patrol Read\n"
     "\n"
     "SYNTAX: %s /cx start pr|patrolread\n"
     "        %s /sasx start pr|patrolread\n"
     "\n"
     "DESCRIPTION: Starts a patrol read on the controller.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     12, 0, 109, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_START, TOKEN_PATROLREAD, TOKEN_TAG_DETAILED}},
    // page of syntax row 146
    {"NAME: Start Drive Performance Management on the requested drive\n"
     "\n"
     "SYNTAX: %s /cx start DPM [delay=<val>] [maxconcurrentpd =<value>] drives=e:s|e:s-x|e:s-x,y \n"
     "        %s /sasx start DPM [delay=<val>] [maxconcurrentpd =<value>] drives=e:s|e:s-x|e:s-x,y \n"
     "\n"
     "DESCRIPTION: Starts drive performance monitoring on the requested drives.\n"
     "OPTIONS:\n"
     "   delay           : Delay in seconds before the monitoring starts, 0 to 65535\n"
     "                     (0: no delay).\n"
     "   maxconcurrentpd : Number of drives monitored at a time, 0 to 65535 (0: the maximum).\n"
     "   drives          : The drives to monitor.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "e:s|e:s-x|e:s-x,y - 'e' specifies the enclosure id and 's' represents the slot in the enclosure.\n",
     80, 0, 110, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_START, TOKEN_DPM, TOKEN_TAG_DETAILED}},
    // page of syntax row 147
    {"NAME: Stop Patrol Read\n"
     "\n"
     "SYNTAX: %s /cx stop pr|patrolread\n"
     "        %s /sasx stop pr|patrolread\n"
     "\n"
     "DESCRIPTION: Stops the patrol read running on the controller.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     10, 0, 109, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_STOP, TOKEN_PATROLREAD, TOKEN_TAG_DETAILED}},
    // page of syntax row 148
    {"NAME: Stop DPM on the controller \n"
     "\n"
     "SYNTAX: %s /cx stop DPM\n"
     "        %s /sasx stop DPM\n"
     "\n"
     "DESCRIPTION: Stops the drive performance monitoring running on the controller.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     80, 0, 110, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_STOP, TOKEN_DPM, TOKEN_TAG_DETAILED}},
    // page of syntax row 149
    {"NAME: Suspend Patrol Read\n"
     "\n"
     "SYNTAX: %s /cx suspend pr|patrolread\n"
     "        %s /sasx suspend pr|patrolread\n"
     "\n"
     "DESCRIPTION: Suspends the patrol read running on the controller.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     11, 0, 109, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SUSPEND, TOKEN_PATROLREAD, TOKEN_TAG_DETAILED}},
    // page of syntax row 150
    {"NAME: Resume Patrol Read\n"
     "\n"
     "SYNTAX: %s /cx resume pr|patrolread\n"
     "        %s /sasx resume pr|patrolread\n"
     "\n"
     "DESCRIPTION: Resumes the suspended patrol read on the controller.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     8, 0, 109, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_RESUME, TOKEN_PATROLREAD, TOKEN_TAG_DETAILED}},
    // page of syntax row 151
    {"NAME: Resets the Adapter.\n"
     "\n"
     "SYNTAX: %s /cx reset \n"
     "        %s /sasx reset \n"
     "\n"
     "DESCRIPTION: Resets the controller without a reboot of the host, unless online\n"
     "           controller reset is disabled on the controller.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     49, 0, 33, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_RESET, TOKEN_TAG_DETAILED}},
    // page of syntax row 152
    {"NAME: Delete event log. \n"
     "\n"
     "SYNTAX: %s /cx delete events\n"
     "        %s /sasx delete events\n"
     "\n"
     "DESCRIPTION: Deletes the event log of the controller.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     0, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_DEL, TOKEN_EVENTS, TOKEN_TAG_DETAILED}},
    // page of syntax row 153
    {"NAME: Acknowledge events\n"
     "\n"
     "SYNTAX: %s /cx ack events seqnum=<sequence-number>\n"
     "        %s /sasx ack events seqnum=<sequence-number>\n"
     "\n"
     "DESCRIPTION: Acknowledges the events up to the given sequence number.\n"
     "OPTIONS:\n"
     "   seqnum : Sequence number of the last event to acknowledge.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     0, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_ACK, TOKEN_EVENTS, TOKEN_TAG_DETAILED}},
    // page of syntax row 154
    {"NAME: Show Event log. \n"
     "\n"
     "SYNTAX: %s /cx show events [ [type= <blocking | nonblocking | sincereboot | sinceshutdown | includedeleted |\n"
     "lastAcknowledged | latest=x | ccincon vd=<vd persistent id> >] filter=<info | warning | critical | fatal> \n"
     "file=<filepath> ]\n"
     "        %s /sasx show events [ [type= <blocking | nonblocking | sincereboot | sinceshutdown | includedeleted |\n"
     "lastAcknowledged | latest=x | ccincon vd=<vd persistent id> >] filter=<info | warning | critical | fatal> \n"
     "file=<filepath> ]\n"
     "\n"
     "DESCRIPTION: Displays the events of the controller, or writes them to a file.\n"
     "OPTIONS:\n"
     "   type   : Events to show: blocking, nonblocking, sincereboot, sinceshutdown,\n"
     "            includedeleted, lastAcknowledged, the latest x events, or\n"
     "            consistency check inconsistencies of a virtual drive.\n"
     "   filter : Shows only the events of that class.\n"
     "   file   : File the events are written to.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     0, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SHOW, TOKEN_EVENTS, TOKEN_TAG_DETAILED}},
    // page of syntax row 155
    {"NAME: Show Event Sequence Number information. \n"
     "\n"
     "SYNTAX: %s /cx show eventseqinfo\n"
     "        %s /sasx show eventseqinfo\n"
     "\n"
     "DESCRIPTION: Displays the event sequence numbers of the controller: newest, oldest, clear,\n"
     "           shutdown, boot and last acknowledged.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     0, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SHOW, TOKEN_EVENTLOG_INFO, TOKEN_TAG_DETAILED}},
    // page of syntax row 156
    {"NAME: Download component image onto the controller\n"
     "\n"
     "SYNTAX: %s /cx download file=<filepath> [activationtype=online|offline] [noverchk] \n"
     "        %s /sasx download file=<filepath> [activationtype=online|offline] [noverchk] \n"
     "\n"
     "DESCRIPTION: Downloads a firmware package or component image onto the controller.\n"
     "OPTIONS:\n"
     "   activationtype : online (the default) or offline activation of the new components.\n"
     "   noverchk       : Allows a firmware downgrade.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     0, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_DOWNLOAD, TOKEN_TAG_DETAILED}},
    // page of syntax row 157
    {"NAME: Uploads component image to a provided file. \n"
     "\n"
     "SYNTAX: %s /cx get component type=<val> [location=<val>] file=<filepath>\n"
     "        %s /sasx get component type=<val> [location=<val>] file=<filepath>\n"
     "\n"
     "DESCRIPTION: Uploads a component image from the controller to the given file.\n"
     "OPTIONS:\n"
     "   type     : Type of the component image: 1 - APP, 2 - FMC, 3 - BSP, 4 - BIOS,\n"
     "              5 - HIIM, 6 - HIIA, 7 - MANF, 8 - OEM.\n"
     "   location : 0 - the primary copy (default), 1 - the secondary copy.\n"
     "   file     : File the image is written to.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     0, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_GET, TOKEN_COMPONENT, TOKEN_CLI_TYPE, TOKEN_TAG_DETAILED}},
    // page of syntax row 158
    {"NAME: Get Controller activation status\n"
     "\n"
     "SYNTAX: %s /cx get activation status \n"
     "        %s /sasx get activation status \n"
     "\n"
     "DESCRIPTION: Displays the status of a pending firmware activation.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     0, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_GET, TOKEN_ACTIVATION, TOKEN_STATUS, TOKEN_TAG_DETAILED}},
    // page of syntax row 159
    {"NAME: Deletes the offline activation \n"
     "\n"
     "SYNTAX: %s /cx delete activation offline \n"
     "        %s /sasx delete activation offline \n"
     "\n"
     "DESCRIPTION: Cancels the pending offline activation of a downloaded firmware.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     0, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_DEL, TOKEN_ACTIVATION, TOKEN_OFFLINE, TOKEN_TAG_DETAILED}},
    // page of syntax row 160
    {"NAME: Show PCI Information\n"
     "\n"
     "SYNTAX: %s /cx show pci\n"
     "        %s /sasx show pci\n"
     "\n"
     "DESCRIPTION: Displays the PCI information of the controller.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     0, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_PCI, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 161
    {"NAME: Show Preserved Cache\n"
     "\n"
     "SYNTAX: %s /cx show preservedcache \n"
     "        %s /sasx show preservedcache \n"
     "\n"
     "DESCRIPTION: Displays the virtual drives that have preserved cache on the controller.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     45, 0, 118, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SHOW, TOKEN_PRESERVED_CACHE, TOKEN_TAG_DETAILED}},
    // page of syntax row 23
    {"NAME: Display Patrol read for SSD drives \n"
     "\n"
     "SYNTAX: %s /cx show supportssdpatrolread \n"
     "        %s /sasx show supportssdpatrolread \n"
     "\n"
     "DESCRIPTION: Displays whether patrol read includes SSDs.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 13, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SHOW, TOKEN_SUPPORTSSDPATROLREAD, TOKEN_TAG_DETAILED}},
    // page of syntax row 24
    {"NAME: Set Patrol read for SSD drives \n"
     "\n"
     "SYNTAX: %s /cx set supportssdpatrolread =<on|off> \n"
     "        %s /sasx set supportssdpatrolread =<on|off> \n"
     "\n"
     "DESCRIPTION: Enables or disables patrol read on SSDs.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     26, 0, 14, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_SUPPORTSSDPATROLREAD, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 162
    {"NAME: Show Platform security status\n"
     "\n"
     "SYNTAX: %s /cx show security spdm\n"
     "        %s /sasx show security spdm\n"
     "\n"
     "DESCRIPTION: Displays the platform security (SPDM) status of the controller.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     68, 0, 113, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SHOW, TOKEN_SECURITY, TOKEN_SPDM, TOKEN_TAG_DETAILED}},
    // page of syntax row 163
    {"NAME: Show certificate slot chain status\n"
     "\n"
     "SYNTAX: %s /cx show security spdm slotgroup=xx slot=yy\n"
     "        %s /sasx show security spdm slotgroup=xx slot=yy\n"
     "\n"
     "DESCRIPTION: Displays the certificate chain status of the given slot group and slot.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     68, 0, 113, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SHOW, TOKEN_SECURITY, TOKEN_SPDM, TOKEN_TAG_DETAILED}},
    // page of syntax row 164
    {"NAME: Export certificate slot chain \n"
     "\n"
     "SYNTAX: %s /cx export security spdm slotgroup=xx slot=yy subject=subjectfile file=filename \n"
     "        %s /sasx export security spdm slotgroup=xx slot=yy subject=subjectfile file=filename \n"
     "\n"
     "DESCRIPTION: Exports a certificate signing request for the given slot group and slot to a file.\n"
     "OPTIONS:\n"
     "   subject : File with the subject of the request.\n"
     "   file    : File the request is written to.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     68, 0, 114, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_EXPORT, TOKEN_SECURITY, TOKEN_SPDM, TOKEN_TAG_DETAILED}},
    // page of syntax row 165
    {"NAME: Import certificate slot chain \n"
     "\n"
     "SYNTAX: %s /cx import security spdm slotgroup=xx slot=yy file=filename\n"
     "        %s /sasx import security spdm slotgroup=xx slot=yy file=filename\n"
     "\n"
     "DESCRIPTION: Imports a certificate chain from a file into the given slot group and slot.\n"
     "OPTIONS:\n"
     "   file : File holding the certificate chain.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     68, 0, 115, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_IMPORT, TOKEN_SECURITY, TOKEN_SPDM, TOKEN_TAG_DETAILED}},
    // page of syntax row 166
    {"NAME: Invalidate certificate chain slot for a particular slotgroup/slot combination\n"
     "\n"
     "SYNTAX: %s /cx set security spdm slotgroup=xx slot=yy invalidate [force]\n"
     "        %s /sasx set security spdm slotgroup=xx slot=yy invalidate [force]\n"
     "\n"
     "DESCRIPTION: Invalidates the certificate chain of the given slot group and slot.\n"
     "OPTIONS:\n"
     "   force : Required: confirms that the slot is invalidated.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     68, 0, 116, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_SECURITY, TOKEN_SPDM, TOKEN_TAG_DETAILED}},
    // page of syntax row 167
    {"NAME: Read certificate chain slot for a particular slotgroup/slot combination\n"
     "\n"
     "SYNTAX: %s /cx get security spdm slotgroup=xx slot=yy file=filename\n"
     "        %s /sasx get security spdm slotgroup=xx slot=yy file=filename\n"
     "\n"
     "DESCRIPTION: Reads the certificate chain of the given slot group and slot into a file.\n"
     "OPTIONS:\n"
     "   file : File the certificate chain is written to.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     68, 0, 117, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_GET, TOKEN_SECURITY, TOKEN_SPDM, TOKEN_TAG_DETAILED}},
    // page of syntax row 168
    {"NAME : ADD Virtual Drive\n"
     "\n"
     "SYNTAX: %s /cx add vd r[[STR_RAID0][STR_RAID1][STR_RAID5][STR_RAID6][STR_RAID10][STR_RAID50][STR_RAID60]]\n"
     "\t[Size=<VD1_Sz>,<VD2_Sz>,..|remaining|all] [name=<VDNAME1>,..] \n"
     "\tdrives=e:s|e:s-x|e:s-x,y,e:s-x,y,z [PDperArray=x] [STR_SED]\n"
     "\t[STR_PDCACHE] [ps=default|none]\n"
     "\t[STR_WRCACHE] [STR_RDCACHE] [STR_UNMAP] [STR_WSUNMAP]\n"
     "\t[Strip=<64|256>] [AfterVd=X]\n"
     "\t[hotspare = e:s|e:s-x|e:s-x,y]\n"
     "\t[STR_CBSIZE] [init=0|1|2] [NoAutoBGI] [STR_REUSEPERSITENTID] \n"
     "        %s /sasx add vd r[[STR_RAID0][STR_RAID1][STR_RAID5][STR_RAID6][STR_RAID10][STR_RAID50][STR_RAID60]]\n"
     "\t[Size=<VD1_Sz>,<VD2_Sz>,..|remaining|all] [name=<VDNAME1>,..] \n"
     "\tdrives=e:s|e:s-x|e:s-x,y,e:s-x,y,z [PDperArray=x] [STR_SED]\n"
     "\t[STR_PDCACHE] [ps=default|none]\n"
     "\t[STR_WRCACHE] [STR_RDCACHE] [STR_UNMAP] [STR_WSUNMAP]\n"
     "\t[Strip=<64|256>] [AfterVd=X]\n"
     "\t[hotspare = e:s|e:s-x|e:s-x,y]\n"
     "\t[STR_CBSIZE] [init=0|1|2] [NoAutoBGI] [STR_REUSEPERSITENTID] \n"
     "\n"
     "DESCRIPTION: Creates virtual drives of the given RAID level on new drives or in the free space\n"
     "           of a drive group.\n"
     "OPTIONS:\n"
     "Size - Size of each virtual drive, remaining or all.\n"
     "name - Names of the virtual drives, at most 15 characters each.\n"
     "drives - The drives of the new drive group.\n"
     "PDperArray - Number of drives in each span.\n"
     "[STR_SED_DET][STR_PDCACHE_DET]ps - Power save setting of the virtual drives (default or none).\n"
     "[STR_WRCACHE_DET][STR_RDCACHE_DET][STR_UNMAP_DET][STR_WSUNMAP_DET]Strip - Strip size in KiB: 64, 128 or 256.\n"
     "AfterVd - Virtual drive after which the new ones are placed.\n"
     "hotspare - Dedicated hot spares of the new drive group.\n"
     "[STR_CBSIZE_DET]init - 0: no initialization, 1: fast, 2: full.\n"
     "NoAutoBGI - Disables automatic background initialization.\n"
     "[STR_REUSEPERSITENTID_DET]CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "e:s|e:s-x|e:s-x,y - 'e' specifies the enclosure id and 's' represents the slot in the enclosure.\n",
     4, 0, 118, 1, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_ADD, TOKEN_VD, TOKEN_TAG_DETAILED}},
    // page of syntax row 169
    {"NAME : ADD RAID0 for Each Physical Drive\n"
     "\n"
     "SYNTAX: %s /cx add vd each r0 [name=<VDNAME1>,..] drives=e:s|e:s-x|e:s-x,y\n"
     "\t[STR_SED] [STR_PDCACHE] [ps=default|none] \n"
     "\t[STR_WRCACHE] [STR_RDCACHE] [STR_UNMAP] [STR_WSUNMAP]\n"
     "\t[Strip=<64|256>]\n"
     "\t[STR_CBSIZE] [init=0|1|2] [NoAutoBGI] [STR_REUSEPERSITENTID]\n"
     "        %s /sasx add vd each r0 [name=<VDNAME1>,..] drives=e:s|e:s-x|e:s-x,y\n"
     "\t[STR_SED] [STR_PDCACHE] [ps=default|none] \n"
     "\t[STR_WRCACHE] [STR_RDCACHE] [STR_UNMAP] [STR_WSUNMAP]\n"
     "\t[Strip=<64|256>]\n"
     "\t[STR_CBSIZE] [init=0|1|2] [NoAutoBGI] [STR_REUSEPERSITENTID]\n"
     "\n"
     "DESCRIPTION: Creates one RAID 0 virtual drive on each of the given drives.\n"
     "OPTIONS:\n"
     "name - Names of the virtual drives, at most 15 characters each.\n"
     "drives - The drives to configure.\n"
     "[STR_SED_DET][STR_PDCACHE_DET]ps - Power save setting of the virtual drives (default or none).\n"
     "[STR_WRCACHE_DET][STR_RDCACHE_DET][STR_UNMAP_DET][STR_WSUNMAP_DET]Strip - Strip size in KiB: 64, 128 or 256.\n"
     "[STR_CBSIZE_DET]init - 0: no initialization, 1: fast, 2: full.\n"
     "NoAutoBGI - Disables automatic background initialization.\n"
     "[STR_REUSEPERSITENTID_DET]CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "e:s|e:s-x|e:s-x,y - 'e' specifies the enclosure id and 's' represents the slot in the enclosure.\n",
     4, 0, 119, 1, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_ADD, TOKEN_VD, TOKEN_EACH, TOKEN_TAG_DETAILED}},
    // page of syntax row 170
    {"NAME: Delete configuration \n"
     "\n"
     "SYNTAX: %s /cx delete config [force]\n"
     "        %s /sasx delete config [force]\n"
     "\n"
     "DESCRIPTION: Clears the whole configuration of the controller in one firmware command.\n"
     "OPTIONS:\n"
     "   force : Clears even when a virtual drive is a boot device with an operating system.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     6, 0, 118, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_DEL, TOKEN_CONFIG, TOKEN_TAG_DETAILED}},
    // page of syntax row 171
    {"NAME: Show Free space Information\n"
     "\n"
     "SYNTAX: %s /cx show freespace\n"
     "        %s /sasx show freespace\n"
     "\n"
     "DESCRIPTION: Displays the free space of the drive groups of the controller.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     7, 0, 118, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SHOW, TOKEN_TAG_FREESPC, TOKEN_TAG_DETAILED}},
    // page of syntax row 172
    {"NAME: Show Unusable Drive Details\n"
     "\n"
     "SYNTAX: %s /cx show unusabledriveinfo \n"
     "        %s /sasx show unusabledriveinfo \n"
     "\n"
     "DESCRIPTION: Displays the drives that the controller cannot use and the reasons.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     77, 0, 143, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SHOW, TOKEN_UNUSABLEDRIVEINFO, TOKEN_TAG_DETAILED}},
    // page of syntax row 173
    {"NAME: Spinup the requested drives\n"
     "\n"
     "SYNTAX: %s /cx spinup drives= <e:s|e:s-x|e:s-x,y>\n"
     "        %s /sasx spinup drives= <e:s|e:s-x|e:s-x,y>\n"
     "\n"
     "DESCRIPTION: Spins up the requested drives.\n"
     "OPTIONS:\n"
     "   drives : The drives to spin up.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "e:s|e:s-x|e:s-x,y - 'e' specifies the enclosure id and 's' represents the slot in the enclosure.\n",
     82, 0, 149, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_SPINUP, TOKEN_TAG_DETAILED}},
    // page of syntax row 174
    {"NAME: Displays controller secure boot information\n"
     "\n"
     "SYNTAX: %s /cx show securebootinfo\n"
     "        %s /sasx show securebootinfo\n"
     "\n"
     "DESCRIPTION: Displays the secure boot information of the controller.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SHOW, TOKEN_SECUREINFO, TOKEN_TAG_DETAILED}},
    // page of syntax row 175
    {"NAME: Register/Post the Diagnostic Buffer \n"
     "\n"
     "SYNTAX: %s /cx db register type=<trace|fw> \n"
     "        %s /sasx db register type=<trace|fw> \n"
     "\n"
     "DESCRIPTION: Registers (posts) the trace or firmware diagnostic buffer.\n"
     "OPTIONS:\n"
     "   type : trace or fw.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     83, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_DB, TOKEN_DB_REGISTER, TOKEN_TAG_DETAILED}},
    // page of syntax row 176
    {"NAME: Query Diagnostic Buffer \n"
     "\n"
     "SYNTAX: %s /cx db query \n"
     "        %s /sasx db query \n"
     "\n"
     "DESCRIPTION: Displays the state of the diagnostic buffers.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     83, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_DB, TOKEN_DB_QUERY, TOKEN_TAG_DETAILED}},
    // page of syntax row 177
    {"NAME: Diagnostic Buffer Read \n"
     "\n"
     "SYNTAX: %s /cx db get type=<trace|fw> offset=<hex-val> size=<hex-val> file=<filename> \n"
     "        %s /sasx db get type=<trace|fw> offset=<hex-val> size=<hex-val> file=<filename> \n"
     "\n"
     "DESCRIPTION: Reads the given part of a diagnostic buffer into a file.\n"
     "OPTIONS:\n"
     "   type   : trace or fw.\n"
     "   offset : Offset to start reading at, in hexadecimal.\n"
     "   size   : Number of bytes to read, in decimal.\n"
     "   file   : File the data is written to.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     83, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_DB, TOKEN_GET, TOKEN_TAG_DETAILED}},
    // page of syntax row 178
    {"NAME: Manage an I/O Unit or Host diagnostic buffer \n"
     "\n"
     "SYNTAX: %s /cx db manage type=<trace|fw> action=<release|pause|resume>  \n"
     "        %s /sasx db manage type=<trace|fw> action=<release|pause|resume>  \n"
     "\n"
     "DESCRIPTION: Releases, pauses or resumes the trace or firmware diagnostic buffer.\n"
     "OPTIONS:\n"
     "   type   : trace or fw.\n"
     "   action : release, pause or resume.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     83, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_DB, TOKEN_DB_MANAGE, TOKEN_TAG_DETAILED}},
    // page of syntax row 179
    {"NAME: Refresh the Diagnostic Buffer triggers \n"
     "\n"
     "SYNTAX: %s /cx db refresh region=<Current|Default|NVSRAM> \n"
     "        %s /sasx db refresh region=<Current|Default|NVSRAM> \n"
     "\n"
     "DESCRIPTION: Loads the diagnostic buffer triggers of the given region.\n"
     "OPTIONS:\n"
     "   region : Current, Default or NVSRAM.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     83, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_DB, TOKEN_DB_REFRESH, TOKEN_TAG_DETAILED}},
    // page of syntax row 180
    {"NAME: Get Diagnostic Buffer Trigger information\n"
     "\n"
     "SYNTAX: %s /cx trigger get type= {[global],[event],[ mpi],[ scsi]} | all \n"
     "        %s /sasx trigger get type= {[global],[event],[ mpi],[ scsi]} | all \n"
     "\n"
     "DESCRIPTION: Displays the diagnostic buffer triggers of the given types, or all of them.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     83, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TRIGGER, TOKEN_TAG_GET, TOKEN_TAG_DETAILED}},
    // page of syntax row 181
    {"NAME: Delete Diagnostic Buffer Trigger information\n"
     "\n"
     "SYNTAX: %s /cx trigger delete type= {[global],[event],[ mpi],[ scsi]} | all\n"
     "        %s /sasx trigger delete type= {[global],[event],[ mpi],[ scsi]} | all\n"
     "\n"
     "DESCRIPTION: Deletes the diagnostic buffer triggers of the given types, or all of them.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     83, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TRIGGER, TOKEN_TAG_DEL, TOKEN_TAG_DETAILED}},
    // page of syntax row 182
    {"NAME: Sets Diagnostic Buffer Global Trigger information\n"
     "\n"
     "SYNTAX: %s /cx trigger set global=<hex-val> \n"
     "        %s /sasx trigger set global=<hex-val> \n"
     "\n"
     "DESCRIPTION: Sets the global diagnostic buffer trigger.\n"
     "OPTIONS:\n"
     "   global : Trigger value in hexadecimal, up to 16 digits.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     83, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TRIGGER, TOKEN_TAG_SET, TOKEN_MASTER, TOKEN_TAG_DETAILED}},
    // page of syntax row 183
    {"NAME: Sets Diagnostic Buffer Event Trigger information\n"
     "\n"
     "SYNTAX: %s /cx trigger set event EventValue=<hex-val> \n"
     "        %s /sasx trigger set event EventValue=<hex-val> \n"
     "\n"
     "DESCRIPTION: Sets a diagnostic buffer trigger on an event.\n"
     "OPTIONS:\n"
     "   EventValue : Event code in hexadecimal, up to 2 digits.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     83, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TRIGGER, TOKEN_TAG_SET, TOKEN_EVENT, TOKEN_TAG_DETAILED}},
    // page of syntax row 184
    {"NAME: Sets Diagnostic Buffer MPI Trigger information\n"
     "\n"
     "SYNTAX: %s /cx trigger set mpi iocloginfo=<hex-val> iocstatus=<hex-val> \n"
     "        %s /sasx trigger set mpi iocloginfo=<hex-val> iocstatus=<hex-val> \n"
     "\n"
     "DESCRIPTION: Sets a diagnostic buffer trigger on an MPI IOC status and log information.\n"
     "OPTIONS:\n"
     "   iocloginfo : IOC log information in hexadecimal, up to 8 digits.\n"
     "   iocstatus  : IOC status in hexadecimal, up to 4 digits (FFFF: all).\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     83, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TRIGGER, TOKEN_TAG_SET, TOKEN_TYPE_MPI, TOKEN_TAG_DETAILED}},
    // page of syntax row 185
    {"NAME: Sets Diagnostic Buffer SCSI Trigger information\n"
     "\n"
     "SYNTAX: %s /cx trigger set scsi sensekey=<hex-val> asc=<hex-val> ascq=<hex-val> \n"
     "        %s /sasx trigger set scsi sensekey=<hex-val> asc=<hex-val> ascq=<hex-val> \n"
     "\n"
     "DESCRIPTION: Sets a diagnostic buffer trigger on SCSI sense data.\n"
     "OPTIONS:\n"
     "   sensekey : Sense key in hexadecimal, up to 2 digits (FF: all).\n"
     "   asc      : Additional sense code in hexadecimal, up to 2 digits (FF: all).\n"
     "   ascq     : Additional sense code qualifier in hexadecimal, up to 2 digits (FF: all).\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     83, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TRIGGER, TOKEN_TAG_SET, TOKEN_SCSI, TOKEN_TAG_DETAILED}},
    // page of syntax row 186
    {"NAME: Show Foreign Configuration\n"
     "\n"
     "SYNTAX: %s /cx/fall show [all] {[securityKey = xxx] [keyid = xxx]}|file=filename \n"
     "        %s /sasx/fall show [all] {[securityKey = xxx] [keyid = xxx]}|file=filename \n"
     "\n"
     "DESCRIPTION: Displays the foreign configurations found on the drives of the controller.\n"
     "           Locked foreign drives are unlocked first with the given security key.\n"
     "OPTIONS:\n"
     "   all         : Shows the details of each foreign configuration.\n"
     "   securityKey : Security key of the locked foreign drives.\n"
     "   keyid       : Id of the security key.\n"
     "   file        : File holding the key as a KEY value line.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/fall - specifies foreign configuration\n",
     30, 0, 132, 0, {TOKEN_FOREIGNALL, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 187
    {"NAME: Delete Foreign Configuration\n"
     "\n"
     "SYNTAX: %s /cx/fall del|delete {[securityKey = xxx] [keyid = xxx]}|file=filename \n"
     "        %s /sasx/fall del|delete {[securityKey = xxx] [keyid = xxx]}|file=filename \n"
     "\n"
     "DESCRIPTION: Deletes the foreign configurations of the controller.\n"
     "OPTIONS:\n"
     "   securityKey : Security key of the locked foreign drives.\n"
     "   keyid       : Id of the security key.\n"
     "   file        : File holding the key as a KEY value line.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/fall - specifies foreign configuration\n",
     30, 0, 133, 0, {TOKEN_FOREIGNALL, TOKEN_TAG_DEL, TOKEN_TAG_DETAILED}},
    // page of syntax row 188
    {"NAME: Import or Preview Foreign Configuration\n"
     "\n"
     "SYNTAX: %s /cx/fall import [preview] {[securityKey = xxx] [keyid = xxx]}|file=filename \n"
     "        %s /sasx/fall import [preview] {[securityKey = xxx] [keyid = xxx]}|file=filename \n"
     "\n"
     "DESCRIPTION: Imports the foreign configurations into the configuration of the controller, or\n"
     "           with preview shows what the import would do.\n"
     "OPTIONS:\n"
     "   preview     : Shows the result without importing.\n"
     "   securityKey : Security key of the locked foreign drives.\n"
     "   keyid       : Id of the security key.\n"
     "   file        : File holding the key as a KEY value line.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/fall - specifies foreign configuration\n",
     30, 0, 132, 0, {TOKEN_FOREIGNALL, TOKEN_TAG_IMPORT, TOKEN_TAG_PREVIEW, TOKEN_TAG_DETAILED}},
    // page of syntax row 189
    {"NAME: Delete virtual Drive\n"
     "\n"
     "SYNTAX: %s /cx/vx del|delete [discardcache] [force]\n"
     "        %s /sasx/vx del|delete [discardcache] [force]\n"
     "\n"
     "DESCRIPTION: Deletes the virtual drive.\n"
     "OPTIONS:\n"
     "   discardcache : Deletes without flushing the cached data of the virtual drive.\n"
     "   force        : Deletes even a boot device with an operating system.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/vx - specifies the virtual drive where X is the vd ID\n",
     6, 0, 118, 0, {TOKEN_TAG_VD, TOKEN_TAG_DEL, TOKEN_DISCARDCACHE, TOKEN_TAG_DETAILED}},
    // page of syntax row 190
    {"NAME: Show Virtual drive Information\n"
     "\n"
     "SYNTAX: %s /cx/vx show\n"
     "        %s /sasx/vx show\n"
     "\n"
     "DESCRIPTION: Displays the summary of the virtual drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/vx - specifies the virtual drive where X is the vd ID\n",
     25, 0, 118, 0, {TOKEN_TAG_VD, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 191
    {"NAME: Show Virtual drive Information\n"
     "\n"
     "SYNTAX: %s /cx/vx show all \n"
     "        %s /sasx/vx show all \n"
     "\n"
     "DESCRIPTION: Displays all the information of the virtual drive, its drives and its properties.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/vx - specifies the virtual drive where X is the vd ID\n",
     25, 0, 118, 0, {TOKEN_TAG_VD, TOKEN_TAG_SHOW, TOKEN_ALL, TOKEN_TAG_DETAILED}},
    // page of syntax row 192
    {"NAME: Show Background Initialization progress\n"
     "\n"
     "SYNTAX: %s /cx/vx show bgi\n"
     "        %s /sasx/vx show bgi\n"
     "\n"
     "DESCRIPTION: Displays the progress of the background initialization of the virtual drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/vx - specifies the virtual drive where X is the vd ID\n",
     25, 0, 118, 0, {TOKEN_TAG_VD, TOKEN_TAG_SHOW, TOKEN_BGI, TOKEN_TAG_DETAILED}},
    // page of syntax row 193
    {"NAME: Stop VD Background Initialization\n"
     "\n"
     "SYNTAX: %s /cx/vx stop bgi\n"
     "        %s /sasx/vx stop bgi\n"
     "\n"
     "DESCRIPTION: Stops the background initialization of the virtual drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/vx - specifies the virtual drive where X is the vd ID\n",
     36, 0, 118, 0, {TOKEN_TAG_VD, TOKEN_TAG_STOP, TOKEN_BGI, TOKEN_TAG_DETAILED}},
    // page of syntax row 194
    {"NAME: Suspend VD Background Initialization\n"
     "\n"
     "SYNTAX: %s /cx/vx suspend bgi\n"
     "        %s /sasx/vx suspend bgi\n"
     "\n"
     "DESCRIPTION: Suspends the background initialization of the virtual drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/vx - specifies the virtual drive where X is the vd ID\n",
     37, 0, 120, 0, {TOKEN_TAG_VD, TOKEN_TAG_SUSPEND, TOKEN_BGI, TOKEN_TAG_DETAILED}},
    // page of syntax row 195
    {"NAME: Resume Background Initialization\n"
     "\n"
     "SYNTAX: %s /cx/vx resume bgi\n"
     "        %s /sasx/vx resume bgi\n"
     "\n"
     "DESCRIPTION: Resumes the suspended background initialization of the virtual drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/vx - specifies the virtual drive where X is the vd ID\n",
     38, 0, 120, 0, {TOKEN_TAG_VD, TOKEN_TAG_RESUME, TOKEN_BGI, TOKEN_TAG_DETAILED}},
    // page of syntax row 196
    {"NAME: Show Initialization progress\n"
     "\n"
     "SYNTAX: %s /cx/vx show init\n"
     "        %s /sasx/vx show init\n"
     "\n"
     "DESCRIPTION: Displays the progress of the initialization of the virtual drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/vx - specifies the virtual drive where X is the vd ID\n",
     25, 0, 118, 0, {TOKEN_TAG_VD, TOKEN_TAG_SHOW, TOKEN_INIT, TOKEN_TAG_DETAILED}},
    // page of syntax row 197
    {"NAME: Start VD Initialization\n"
     "\n"
     "SYNTAX: %s /cx/vx start init[Full][Force]\n"
     "        %s /sasx/vx start init[Full][Force]\n"
     "\n"
     "DESCRIPTION: Starts the initialization of the virtual drive.\n"
     "OPTIONS:\n"
     "   Full  : Full initialization instead of a fast one.\n"
     "   Force : Initializes even a virtual drive that holds an operating system or file system.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/vx - specifies the virtual drive where X is the vd ID\n",
     35, 0, 118, 0, {TOKEN_TAG_VD, TOKEN_TAG_START, TOKEN_INIT, TOKEN_TAG_DETAILED}},
    // page of syntax row 198
    {"NAME: Stop VD Initialization\n"
     "\n"
     "SYNTAX: %s /cx/vx stop init\n"
     "        %s /sasx/vx stop init\n"
     "\n"
     "DESCRIPTION: Stops the initialization of the virtual drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/vx - specifies the virtual drive where X is the vd ID\n",
     36, 0, 118, 0, {TOKEN_TAG_VD, TOKEN_TAG_STOP, TOKEN_INIT, TOKEN_TAG_DETAILED}},
    // page of syntax row 199
    {"NAME: suspend init operation on VD\n"
     "\n"
     "SYNTAX: %s /cx/vx suspend init\n"
     "        %s /sasx/vx suspend init\n"
     "\n"
     "DESCRIPTION: Suspends the initialization of the virtual drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/vx - specifies the virtual drive where X is the vd ID\n",
     37, 0, 120, 0, {TOKEN_TAG_VD, TOKEN_TAG_SUSPEND, TOKEN_INIT, TOKEN_TAG_DETAILED}},
    // page of syntax row 200
    {"NAME: Resume init operation on VD\n"
     "\n"
     "SYNTAX: %s /cx/vx resume init\n"
     "        %s /sasx/vx resume init\n"
     "\n"
     "DESCRIPTION: Resumes the suspended initialization of the virtual drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/vx - specifies the virtual drive where X is the vd ID\n",
     38, 0, 120, 0, {TOKEN_TAG_VD, TOKEN_TAG_RESUME, TOKEN_INIT, TOKEN_TAG_DETAILED}},
    // page of syntax row 201
    {"NAME: Show Check Consistency progress\n"
     "\n"
     "SYNTAX: %s /cx/vx show cc\n"
     "        %s /sasx/vx show cc\n"
     "\n"
     "DESCRIPTION: Displays the progress of the consistency check of the virtual drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/vx - specifies the virtual drive where X is the vd ID\n",
     25, 0, 118, 0, {TOKEN_TAG_VD, TOKEN_TAG_SHOW, TOKEN_CC, TOKEN_TAG_DETAILED}},
    // page of syntax row 202
    {"NAME: Start Consistency Check\n"
     "\n"
     "SYNTAX: %s /cx/vx start cc [force]\n"
     "        %s /sasx/vx start cc [force]\n"
     "\n"
     "DESCRIPTION: Starts a consistency check of the virtual drive.\n"
     "OPTIONS:\n"
     "   force : Starts the check even on a virtual drive that is not initialized.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/vx - specifies the virtual drive where X is the vd ID\n",
     35, 0, 118, 0, {TOKEN_TAG_VD, TOKEN_TAG_START, TOKEN_CC, TOKEN_TAG_DETAILED}},
    // page of syntax row 203
    {"NAME: Stop Check Consistency\n"
     "\n"
     "SYNTAX: %s /cx/vx stop cc\n"
     "        %s /sasx/vx stop cc\n"
     "\n"
     "DESCRIPTION: Stops the consistency check of the virtual drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/vx - specifies the virtual drive where X is the vd ID\n",
     36, 0, 118, 0, {TOKEN_TAG_VD, TOKEN_TAG_STOP, TOKEN_CC, TOKEN_TAG_DETAILED}},
    // page of syntax row 204
    {"NAME: Suspend VD Check Consistency\n"
     "\n"
     "SYNTAX: %s /cx/vx suspend cc\n"
     "        %s /sasx/vx suspend cc\n"
     "\n"
     "DESCRIPTION: Suspends the consistency check of the virtual drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/vx - specifies the virtual drive where X is the vd ID\n",
     37, 0, 120, 0, {TOKEN_TAG_VD, TOKEN_TAG_SUSPEND, TOKEN_CC, TOKEN_TAG_DETAILED}},
    // page of syntax row 205
    {"NAME: Resume Check Consistency\n"
     "\n"
     "SYNTAX: %s /cx/vx resume cc\n"
     "        %s /sasx/vx resume cc\n"
     "\n"
     "DESCRIPTION: Resumes the suspended consistency check of the virtual drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/vx - specifies the virtual drive where X is the vd ID\n",
     38, 0, 120, 0, {TOKEN_TAG_VD, TOKEN_TAG_RESUME, TOKEN_CC, TOKEN_TAG_DETAILED}},
    // page of syntax row 206
    {"NAME: Start VD Locate\n"
     "\n"
     "SYNTAX: %s /cx/vx start locate\n"
     "        %s /sasx/vx start locate\n"
     "\n"
     "DESCRIPTION: Starts blinking the locate LEDs of the drives of the virtual drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/vx - specifies the virtual drive where X is the vd ID\n",
     35, 0, 118, 0, {TOKEN_TAG_VD, TOKEN_TAG_START, TOKEN_LOCATE, TOKEN_TAG_DETAILED}},
    // page of syntax row 207
    {"NAME: Stop VD Locate\n"
     "\n"
     "SYNTAX: %s /cx/vx stop locate\n"
     "        %s /sasx/vx stop locate\n"
     "\n"
     "DESCRIPTION: Stops blinking the locate LEDs of the drives of the virtual drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/vx - specifies the virtual drive where X is the vd ID\n",
     36, 0, 118, 0, {TOKEN_TAG_VD, TOKEN_TAG_STOP, TOKEN_LOCATE, TOKEN_TAG_DETAILED}},
    // page of syntax row 208
    {"NAME: Suspend current operation on VD\n"
     "\n"
     "SYNTAX: %s /cx/vx suspend current\n"
     "        %s /sasx/vx suspend current\n"
     "\n"
     "DESCRIPTION: Suspends the operation running on the virtual drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/vx - specifies the virtual drive where X is the vd ID\n",
     37, 0, 120, 0, {TOKEN_TAG_VD, TOKEN_TAG_SUSPEND, TOKEN_CURRENT, TOKEN_TAG_DETAILED}},
    // page of syntax row 209
    {"NAME: Resume Current operation on VD\n"
     "\n"
     "SYNTAX: %s /cx/vx resume current\n"
     "        %s /sasx/vx resume current\n"
     "\n"
     "DESCRIPTION: Resumes the suspended operation of the virtual drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/vx - specifies the virtual drive where X is the vd ID\n",
     38, 0, 120, 0, {TOKEN_TAG_VD, TOKEN_TAG_RESUME, TOKEN_CURRENT, TOKEN_TAG_DETAILED}},
    // page of syntax row 210
    {"NAME: Show OCE operation progress\n"
     "\n"
     "SYNTAX: %s /cx/vx show oce\n"
     "        %s /sasx/vx show oce\n"
     "\n"
     "DESCRIPTION: Displays the progress of the online capacity expansion of the virtual drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/vx - specifies the virtual drive where X is the vd ID\n",
     25, 0, 121, 0, {TOKEN_TAG_VD, TOKEN_TAG_SHOW, TOKEN_OCE, TOKEN_TAG_DETAILED}},
    // page of syntax row 211
    {"NAME: Securely erases virtual drives \n"
     "\n"
     "SYNTAX: %s /cx/vx start erase type=simple|normal|thorough [patternA=<val>]\n"
     "[patternB=<val>] [deletevd] [force]\n"
     "        %s /sasx/vx start erase type=simple|normal|thorough [patternA=<val>]\n"
     "[patternB=<val>] [deletevd] [force]\n"
     "\n"
     "DESCRIPTION: Securely erases the virtual drive.\n"
     "OPTIONS:\n"
     "   type     : simple, normal or thorough.\n"
     "   patternA : First erase pattern, up to 8 binary digits.\n"
     "   patternB : Second erase pattern, up to 8 binary digits.\n"
     "   deletevd : Deletes the virtual drive after the erase.\n"
     "   force    : Erases even a virtual drive that holds an operating system or file system.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/vx - specifies the virtual drive where X is the vd ID\n",
     35, 0, 122, 0, {TOKEN_TAG_VD, TOKEN_TAG_START, TOKEN_ERASE, TOKEN_TAG_DETAILED}},
    // page of syntax row 212
    {"NAME: Stop Erase\n"
     "\n"
     "SYNTAX: %s /cx/vx stop erase\n"
     "        %s /sasx/vx stop erase\n"
     "\n"
     "DESCRIPTION: Stops the erase of the virtual drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/vx - specifies the virtual drive where X is the vd ID\n",
     36, 0, 122, 0, {TOKEN_TAG_VD, TOKEN_TAG_STOP, TOKEN_ERASE, TOKEN_TAG_DETAILED}},
    // page of syntax row 213
    {"NAME: Show erase progress\n"
     "\n"
     "SYNTAX: %s /cx/vx show erase\n"
     "        %s /sasx/vx show erase\n"
     "\n"
     "DESCRIPTION: Displays the progress of the erase of the virtual drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/vx - specifies the virtual drive where X is the vd ID\n",
     25, 0, 122, 0, {TOKEN_TAG_VD, TOKEN_TAG_SHOW, TOKEN_ERASE, TOKEN_TAG_DETAILED}},
    // page of syntax row 214
    {"NAME: Shows information about the Bad Block Management Table.\n"
     "\n"
     "SYNTAX: %s /cx/vx show BBMT\n"
     "        %s /sasx/vx show BBMT\n"
     "\n"
     "DESCRIPTION: Displays the bad block management table of the virtual drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/vx - specifies the virtual drive where X is the vd ID\n",
     54, 0, 123, 0, {TOKEN_TAG_VD, TOKEN_TAG_SHOW, TOKEN_BBMT, TOKEN_TAG_DETAILED}},
    // page of syntax row 215
    {"NAME: Clears Bad Block Management Table.\n"
     "\n"
     "SYNTAX: %s /cx/vx delete BBMT\n"
     "        %s /sasx/vx delete BBMT\n"
     "\n"
     "DESCRIPTION: Clears the bad block management table of the virtual drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/vx - specifies the virtual drive where X is the vd ID\n",
     54, 0, 123, 0, {TOKEN_TAG_VD, TOKEN_TAG_DEL, TOKEN_BBMT, TOKEN_TAG_DETAILED}},
    // page of syntax row 216
    {"NAME: set SCSI UNMAP and WriteSame Unmap settings \n"
     "\n"
     "SYNTAX: %s /cx/vx set Unmap=<On|Off> [wsunmap=<On|Off>]\n"
     "        %s /sasx/vx set Unmap=<On|Off> [wsunmap=<On|Off>]\n"
     "\n"
     "DESCRIPTION: Enables or disables SCSI UNMAP on the virtual drive, and optionally WRITE SAME\n"
     "           with unmap.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/vx - specifies the virtual drive where X is the vd ID\n",
     33, 0, 124, 0, {TOKEN_TAG_VD, TOKEN_TAG_SET, TOKEN_UNMAP, TOKEN_TAG_DETAILED}},
    // page of syntax row 217
    {"NAME: Change WriteSame Unmap setting of a VD\n"
     "\n"
     "SYNTAX: %s /cx/vx set wsunmap=<On|Off>\n"
     "        %s /sasx/vx set wsunmap=<On|Off>\n"
     "\n"
     "DESCRIPTION: Enables or disables WRITE SAME with unmap on the virtual drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/vx - specifies the virtual drive where X is the vd ID\n",
     33, 0, 125, 0, {TOKEN_TAG_VD, TOKEN_TAG_SET, TOKEN_WSUNMAP, TOKEN_TAG_DETAILED}},
    // page of syntax row 218
    {"NAME: Sets the Cache bypass size and cache bypass mode setting\n"
     "\n"
     "SYNTAX: %s /cx/vx set cachebypass=None|All|64|128|256|512|1024 \n"
     "        %s /sasx/vx set cachebypass=None|All|64|128|256|512|1024 \n"
     "\n"
     "DESCRIPTION: Sets the cache bypass mode and size of the virtual drive.\n"
     "OPTIONS:\n"
     "   None - Cache bypass not performed for any IOs\n"
     "   All  - Cache bypass all write IOs\n"
     "   64|128|256|512|1024 - Cache bypass size in KiB\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/vx - specifies the virtual drive where X is the vd ID\n",
     33, 0, 126, 0, {TOKEN_TAG_VD, TOKEN_TAG_SET, TOKEN_CACHEBYPASS, TOKEN_TAG_DETAILED}},
    // page of syntax row 219
    {"NAME: Change Write cache setting\n"
     "\n"
     "SYNTAX: %s /cx/vx set wrcache=WT|WB|AWB\n"
     "        %s /sasx/vx set wrcache=WT|WB|AWB\n"
     "\n"
     "DESCRIPTION: Changes the write cache policy of the virtual drive.\n"
     "OPTIONS:\n"
     "   WT  : Write through.\n"
     "   WB  : Write back.\n"
     "   AWB : Always write back.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/vx - specifies the virtual drive where X is the vd ID\n",
     33, 0, 127, 0, {TOKEN_TAG_VD, TOKEN_TAG_SET, TOKEN_WRITE_CACHE, TOKEN_TAG_DETAILED}},
    // page of syntax row 220
    {"NAME: Change Read cache setting\n"
     "\n"
     "SYNTAX: %s /cx/vx set rdcache=RA|NoRA\n"
     "        %s /sasx/vx set rdcache=RA|NoRA\n"
     "\n"
     "DESCRIPTION: Changes the read cache policy of the virtual drive.\n"
     "OPTIONS:\n"
     "   RA   : Read ahead.\n"
     "   NoRA : No read ahead.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/vx - specifies the virtual drive where X is the vd ID\n",
     33, 0, 128, 0, {TOKEN_TAG_VD, TOKEN_TAG_SET, TOKEN_RC, TOKEN_TAG_DETAILED}},
    // page of syntax row 221
    {"NAME: Change PD Cache Setting\n"
     "\n"
     "SYNTAX: %s /cx/vx set pdcache=On|Off|Default\n"
     "        %s /sasx/vx set pdcache=On|Off|Default\n"
     "\n"
     "DESCRIPTION: Changes the cache policy of the drives of the virtual drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/vx - specifies the virtual drive where X is the vd ID\n",
     33, 0, 129, 0, {TOKEN_TAG_VD, TOKEN_TAG_SET, TOKEN_PDCACHE, TOKEN_TAG_DETAILED}},
    // page of syntax row 222
    {"NAME: Change the VD name\n"
     "\n"
     "SYNTAX: %s /cx/vx set name=<NameString>\n"
     "        %s /sasx/vx set name=<NameString>\n"
     "\n"
     "DESCRIPTION: Changes the name of the virtual drive. The name can have at most 15\n"
     "           characters.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/vx - specifies the virtual drive where X is the vd ID\n",
     33, 0, 118, 0, {TOKEN_TAG_VD, TOKEN_TAG_SET, TOKEN_NAME, TOKEN_TAG_DETAILED}},
    // page of syntax row 223
    {"NAME: Change Power save Setting\n"
     "\n"
     "SYNTAX: %s /cx/vx set ps=Default|None\n"
     "        %s /sasx/vx set ps=Default|None\n"
     "\n"
     "DESCRIPTION: Changes the power save setting of the virtual drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/vx - specifies the virtual drive where X is the vd ID\n",
     33, 0, 118, 0, {TOKEN_TAG_VD, TOKEN_TAG_SET, TOKEN_PS, TOKEN_TAG_DETAILED}},
    // page of syntax row 224
    {"NAME: Change auto BGI Setting\n"
     "\n"
     "SYNTAX: %s /cx/vx set autobgi=On|Off\n"
     "        %s /sasx/vx set autobgi=On|Off\n"
     "\n"
     "DESCRIPTION: Enables or disables automatic background initialization of the virtual drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/vx - specifies the virtual drive where X is the vd ID\n",
     33, 0, 118, 0, {TOKEN_TAG_VD, TOKEN_TAG_SET, TOKEN_AUTOBGI, TOKEN_TAG_DETAILED}},
    // page of syntax row 225
    {"NAME: Delete Preserved Cache\n"
     "\n"
     "SYNTAX: %s /cx/vx delete preservedcache [force] \n"
     "        %s /sasx/vx delete preservedcache [force] \n"
     "\n"
     "DESCRIPTION: Deletes the preserved cache of the virtual drive.\n"
     "OPTIONS:\n"
     "   force : Also deletes the virtual drive when it is offline.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/vx - specifies the virtual drive where X is the vd ID\n",
     45, 0, 118, 0, {TOKEN_TAG_VD, TOKEN_TAG_DEL, TOKEN_PRESERVED_CACHE, TOKEN_TAG_DETAILED}},
    // page of syntax row 226
    {"NAME: Show virtual Drive Expansion\n"
     "\n"
     "SYNTAX: %s /cx/vx show expansion\n"
     "        %s /sasx/vx show expansion\n"
     "\n"
     "DESCRIPTION: Displays how far the virtual drive can be expanded, with and without expanding\n"
     "           its drive group.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/vx - specifies the virtual drive where X is the vd ID\n",
     42, 0, 121, 0, {TOKEN_TAG_VD, TOKEN_TAG_EXPANSION, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 227
    {"NAME: Shows ongoing OCE drives information on a virtual drive\n"
     "\n"
     "SYNTAX: %s /cx/vx show ocedriveinfo\n"
     "        %s /sasx/vx show ocedriveinfo\n"
     "\n"
     "DESCRIPTION: Displays the drives of an online capacity expansion running on the virtual drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/vx - specifies the virtual drive where X is the vd ID\n",
     42, 0, 121, 0, {TOKEN_TAG_VD, TOKEN_TAG_SHOW, TOKEN_OCE_DRIVE_INFO, TOKEN_TAG_DETAILED}},
    // page of syntax row 228
    {"NAME: Expand virtual Drive\n"
     "\n"
     "SYNTAX: %s /cx/vx expand [percent=<xx>] [expandVdAndArray]\n"
     "        %s /sasx/vx expand [percent=<xx>] [expandVdAndArray]\n"
     "\n"
     "DESCRIPTION: Expands the virtual drive into the free space of its drive group.\n"
     "OPTIONS:\n"
     "   percent          : Share of the free space to add, 1 to 100 (default: all of it).\n"
     "   expandVdAndArray : Also expands the drive group over the free capacity of its drives.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/vx - specifies the virtual drive where X is the vd ID\n",
     42, 0, 121, 0, {TOKEN_TAG_VD, TOKEN_EXPAND, TOKEN_PERCENT, TOKEN_TAG_DETAILED}},
    // page of syntax row 229
    {"NAME: Start Expansion\n"
     "\n"
     "SYNTAX: %s /cx/vx expand drives=e:s|e:s-x|e:s-x,y\n"
     "        %s /sasx/vx expand drives=e:s|e:s-x|e:s-x,y\n"
     "\n"
     "DESCRIPTION: Starts an online capacity expansion of the virtual drive onto the given drives.\n"
     "OPTIONS:\n"
     "   drives : The drives added to the virtual drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/vx - specifies the virtual drive where X is the vd ID\n"
     "e:s|e:s-x|e:s-x,y - 'e' specifies the enclosure id and 's' represents the slot in the enclosure.\n",
     42, 0, 121, 0, {TOKEN_TAG_VD, TOKEN_EXPAND, TOKEN_TAG_DETAILED}},
    // page of syntax row 230
    {"NAME: Show Drive Group\n"
     "\n"
     "SYNTAX: %s /cx/dx show \n"
     "        %s /sasx/dx show \n"
     "\n"
     "DESCRIPTION: Displays the summary of the drive group.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/dx - specifies the drive group where X is the dg index\n",
     5, 0, 118, 0, {TOKEN_TAG_DG, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 231
    {"NAME: Show Drive Group Detailed Information\n"
     "\n"
     "SYNTAX: %s /cx/dx show all \n"
     "        %s /sasx/dx show all \n"
     "\n"
     "DESCRIPTION: Displays all the information of the drive group, its drives and its virtual drives.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/dx - specifies the drive group where X is the dg index\n",
     5, 0, 118, 0, {TOKEN_TAG_DG, TOKEN_TAG_SHOW, TOKEN_ALL, TOKEN_TAG_DETAILED}},
    // page of syntax row 232
    {"NAME: Make the drive group Secure\n"
     "\n"
     "SYNTAX: %s /cx/dx set security=on\n"
     "        %s /sasx/dx set security=on\n"
     "\n"
     "DESCRIPTION: Secures the drive group with the security key of the controller.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/dx - specifies the drive group where X is the dg index\n",
     34, 0, 130, 0, {TOKEN_TAG_DG, TOKEN_SECURITY, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 233
    {"NAME: Expand the drive group\n"
     "\n"
     "SYNTAX: %s /cx/dx expand \n"
     "        %s /sasx/dx expand \n"
     "\n"
     "DESCRIPTION: Expands the drive group over the free capacity of its drives.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/dx - specifies the drive group where X is the dg index\n",
     76, 0, 131, 0, {TOKEN_TAG_DG, TOKEN_EXPAND, TOKEN_TAG_DETAILED}},
    // page of syntax row 234
    {"NAME: Display enclosure information. \n"
     "\n"
     "SYNTAX: %s /cx/ex show \n"
     "        %s /sasx/ex show \n"
     "\n"
     "DESCRIPTION: Displays the summary of the enclosure.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n",
     0, 0, 0, 0, {TOKEN_TAG_ENCL, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 235
    {"NAME: Display detailed enclosure information. \n"
     "\n"
     "SYNTAX: %s /cx/ex show all \n"
     "        %s /sasx/ex show all \n"
     "\n"
     "DESCRIPTION: Displays all the information of the enclosure.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n",
     0, 0, 0, 0, {TOKEN_TAG_ENCL, TOKEN_TAG_SHOW, TOKEN_ALL, TOKEN_TAG_DETAILED}},
    // page of syntax row 236
    {"NAME: Show enclosure status \n"
     "\n"
     "SYNTAX: %s /cx/ex show status\n"
     "        %s /sasx/ex show status\n"
     "\n"
     "DESCRIPTION: Displays the status of the elements of the enclosure: fans, power supplies,\n"
     "           temperature sensors, voltage sensors and alarms.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n",
     0, 0, 0, 0, {TOKEN_TAG_ENCL, TOKEN_TAG_SHOW, TOKEN_STATUS, TOKEN_TAG_CTRL, TOKEN_TAG_DETAILED}},
    // page of syntax row 237
    {"NAME: Show enclosure Phyerrorcounters \n"
     "\n"
     "SYNTAX: %s /cx/ex show phyerrorcounters\n"
     "        %s /sasx/ex show phyerrorcounters\n"
     "\n"
     "DESCRIPTION: Displays the PHY error counters of the expanders of the enclosure.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n",
     0, 0, 0, 0, {TOKEN_TAG_ENCL, TOKEN_TAG_SHOW, TOKEN_PHY_ERROR_COUNTERS, TOKEN_TAG_CTRL, TOKEN_TAG_DETAILED}},
    // page of syntax row 238
    {"NAME: Download Enclosure Firmware\n"
     "\n"
     "SYNTAX: %s /cx/ex download file=<filepath> mode=5|7|E|F [activatenow] [chunksize=<val>] [bufferid=<val>]\n"
     "        %s /sasx/ex download file=<filepath> mode=5|7|E|F [activatenow] [chunksize=<val>] [bufferid=<val>]\n"
     "\n"
     "DESCRIPTION: Downloads firmware onto the enclosure.\n"
     "OPTIONS:\n"
     VT_HELP_DOWNLOAD_MODES
     "   bufferid    : Buffer id of the download, 0 to 255 (default 0).\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n",
     0, 0, 0, 0, {TOKEN_TAG_ENCL, TOKEN_DOWNLOAD, TOKEN_TAG_DETAILED}},
    // page of syntax row 239
    {"NAME: Sets enclosure timestamp to system time \n"
     "\n"
     "SYNTAX: %s /cx/ex set time=systemtime \n"
     "        %s /sasx/ex set time=systemtime \n"
     "\n"
     "DESCRIPTION: Sets the time stamp of the enclosure to the system time.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n",
     84, 0, 0, 0, {TOKEN_TAG_ENCL, TOKEN_TAG_SET, TOKEN_TIME, TOKEN_TAG_DETAILED}},
    // page of syntax row 240
    {"NAME: Show Drive Information\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx show \n"
     "        %s /sasx/ex/sx show \n"
     "\n"
     "DESCRIPTION: Displays the summary of the drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     0, 0, 0, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_SHOW, TOKEN_TAG_SUMMARY, TOKEN_TAG_DETAILED}},
    // page of syntax row 241
    {"NAME: Show Detailed Drive Information \n"
     "\n"
     "SYNTAX: %s /cx/ex/sx show all\n"
     "        %s /sasx/ex/sx show all\n"
     "\n"
     "DESCRIPTION: Displays all the information of the drive: state, device attributes and policies.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     0, 0, 0, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_SHOW, TOKEN_ALL, TOKEN_TAG_DETAILED}},
    // page of syntax row 242
    {"NAME: Show Drive Rebuild Status\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx show rebuild \n"
     "        %s /sasx/ex/sx show rebuild \n"
     "\n"
     "DESCRIPTION: Displays the progress of the rebuild of the drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     19, 0, 118, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_SHOW, TOKEN_REBUILD, TOKEN_TAG_DETAILED}},
    // page of syntax row 243
    {"NAME: Start Drive Rebuild\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx start rebuild \n"
     "        %s /sasx/ex/sx start rebuild \n"
     "\n"
     "DESCRIPTION: Starts a rebuild of the drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     19, 0, 118, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_START, TOKEN_REBUILD, TOKEN_TAG_DETAILED}},
    // page of syntax row 244
    {"NAME: Stop Drive Rebuild\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx stop rebuild \n"
     "        %s /sasx/ex/sx stop rebuild \n"
     "\n"
     "DESCRIPTION: Stops the rebuild of the drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     21, 0, 118, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_STOP, TOKEN_REBUILD, TOKEN_TAG_DETAILED}},
    // page of syntax row 245
    {"NAME: suspend Drive Rebuild\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx suspend rebuild \n"
     "        %s /sasx/ex/sx suspend rebuild \n"
     "\n"
     "DESCRIPTION: Suspends the rebuild of the drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     22, 0, 120, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_SUSPEND, TOKEN_REBUILD, TOKEN_TAG_DETAILED}},
    // page of syntax row 246
    {"NAME: Resume Drive Rebuild\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx resume rebuild \n"
     "        %s /sasx/ex/sx resume rebuild \n"
     "\n"
     "DESCRIPTION: Resumes the suspended rebuild of the drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     23, 0, 120, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_RESUME, TOKEN_REBUILD, TOKEN_TAG_DETAILED}},
    // page of syntax row 247
    {"NAME: suspend Drive's Current Operation\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx suspend current \n"
     "        %s /sasx/ex/sx suspend current \n"
     "\n"
     "DESCRIPTION: Suspends the operation running on the drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     22, 0, 120, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_SUSPEND, TOKEN_CURRENT, TOKEN_TAG_DETAILED}},
    // page of syntax row 248
    {"NAME: Resume Drive's Current operation\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx resume current \n"
     "        %s /sasx/ex/sx resume current \n"
     "\n"
     "DESCRIPTION: Resumes the suspended operation of the drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     23, 0, 120, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_RESUME, TOKEN_CURRENT, TOKEN_TAG_DETAILED}},
    // page of syntax row 249
    {"NAME: Start Drive Clear operation\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx start clear  \n"
     "        %s /sasx/ex/sx start clear  \n"
     "\n"
     "DESCRIPTION: Starts clearing the drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     20, 0, 118, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_START, TOKEN_CLEAR, TOKEN_TAG_DETAILED}},
    // page of syntax row 250
    {"NAME: Stop Drive Clear Operation \n"
     "\n"
     "SYNTAX: %s /cx/ex/sx stop clear  \n"
     "        %s /sasx/ex/sx stop clear  \n"
     "\n"
     "DESCRIPTION: Stops clearing the drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     21, 0, 118, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_STOP, TOKEN_CLEAR, TOKEN_TAG_DETAILED}},
    // page of syntax row 251
    {"NAME: Show Drive Clear Status\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx show clear  \n"
     "        %s /sasx/ex/sx show clear  \n"
     "\n"
     "DESCRIPTION: Displays the progress of clearing the drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     19, 0, 118, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_SHOW, TOKEN_CLEAR, TOKEN_TAG_DETAILED}},
    // page of syntax row 254
    {"NAME: Start Replace Drive operation \n"
     "\n"
     "SYNTAX: %s /cx/ex/sx start replacedrive target=e:s \n"
     "        %s /sasx/ex/sx start replacedrive target=e:s \n"
     "\n"
     "DESCRIPTION: Starts copying the drive onto the target drive, which then replaces it.\n"
     "OPTIONS:\n"
     "   target : The drive that replaces the source drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n"
     "e:s|e:s-x|e:s-x,y - 'e' specifies the enclosure id and 's' represents the slot in the enclosure.\n",
     20, 0, 118, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_START, TOKEN_REPLACE_DRIVE, TOKEN_TAG_DETAILED}},
    // page of syntax row 255
    {"NAME: Stop Replace Drive operation\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx stop replacedrive \n"
     "        %s /sasx/ex/sx stop replacedrive \n"
     "\n"
     "DESCRIPTION: Stops the replace drive operation.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     21, 0, 118, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_STOP, TOKEN_REPLACE_DRIVE, TOKEN_TAG_DETAILED}},
    // page of syntax row 256
    {"NAME: Suspend Replace Drive operation\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx suspend replacedrive \n"
     "        %s /sasx/ex/sx suspend replacedrive \n"
     "\n"
     "DESCRIPTION: Suspends the replace drive operation.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     22, 0, 120, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_SUSPEND, TOKEN_REPLACE_DRIVE, TOKEN_TAG_DETAILED}},
    // page of syntax row 257
    {"NAME: Resume Replace Drive operation\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx resume replacedrive \n"
     "        %s /sasx/ex/sx resume replacedrive \n"
     "\n"
     "DESCRIPTION: Resumes the suspended replace drive operation.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     23, 0, 120, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_RESUME, TOKEN_REPLACE_DRIVE, TOKEN_TAG_DETAILED}},
    // page of syntax row 258
    {"NAME: Show Replace Drive Status\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx show replacedrive \n"
     "        %s /sasx/ex/sx show replacedrive \n"
     "\n"
     "DESCRIPTION: Displays the progress of the replace drive operation.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     19, 0, 118, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_SHOW, TOKEN_REPLACE_DRIVE, TOKEN_TAG_DETAILED}},
    // page of syntax row 252
    {"NAME: Start Drive Locate\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx start locate \n"
     "        %s /sasx/ex/sx start locate \n"
     "\n"
     "DESCRIPTION: Starts blinking the locate LED of the drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     0, 0, 0, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_START, TOKEN_LOCATE, TOKEN_TAG_DETAILED}},
    // page of syntax row 253
    {"NAME: Stop Drive Locate\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx stop locate \n"
     "        %s /sasx/ex/sx stop locate \n"
     "\n"
     "DESCRIPTION: Stops blinking the locate LED of the drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     0, 0, 0, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_STOP, TOKEN_LOCATE, TOKEN_TAG_DETAILED}},
    // page of syntax row 259
    {"NAME: Securely erases non-SED Drives \n"
     "\n"
     "SYNTAX: %s /cx/ex/sx start erase type= <simple | normal | thorough | crypto>\n"
     "   [aue=<0|1>] [patternA=<val>] [patternB=<val>] [force]\n"
     "        %s /sasx/ex/sx start erase type= <simple | normal | thorough | crypto>\n"
     "   [aue=<0|1>] [patternA=<val>] [patternB=<val>] [force]\n"
     "\n"
     "DESCRIPTION: Securely erases the drive.\n"
     "OPTIONS:\n"
     "   type     : simple, normal, thorough or crypto.\n"
     "   aue      : Uninterrupted erase (0 or 1).\n"
     "   patternA : First pattern, up to 8 binary digits.\n"
     "   patternB : Second pattern, up to 8 binary digits.\n"
     "   force    : Required: confirms that the data on the drive is lost.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     20, 0, 134, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_START, TOKEN_ERASE, TOKEN_TAG_DETAILED}},
    // page of syntax row 260
    {"NAME: Sanitize the Drives  \n"
     "\n"
     "SYNTAX: %s /cx/ex/sx start erase type=sanitize mode=1|2|3|4 \n"
     "   [aue=<0|1>] [patternA=<val>] [patternB=<val>] [overwritecount=<val> invert=<val>] [force]\n"
     "        %s /sasx/ex/sx start erase type=sanitize mode=1|2|3|4 \n"
     "   [aue=<0|1>] [patternA=<val>] [patternB=<val>] [overwritecount=<val> invert=<val>] [force]\n"
     "\n"
     "DESCRIPTION: Sanitizes the drive.\n"
     "OPTIONS:\n"
     "   mode           : 1 - overwrite, 2 - block erase, 3 - freeze lock (SATA),\n"
     "                    4 - antifreeze lock (SATA).\n"
     "   aue            : Uninterrupted sanitize (0 or 1).\n"
     "   patternA       : First pattern, up to 8 binary digits.\n"
     "   patternB       : Second pattern, up to 8 binary digits.\n"
     "   overwritecount : Number of overwrite passes, 0 to 31 (mode 1 only).\n"
     "   invert         : 1 inverts the pattern between passes, 0 does not (mode 1 only).\n"
     "   force          : Required: confirms that the data on the drive is lost.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     20, 0, 134, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_START, TOKEN_ERASE, TOKEN_TAG_DETAILED}},
    // page of syntax row 261
    {"NAME: Securely erases SED Drives \n"
     "\n"
     "SYNTAX: %s /cx/ex/sx start erase type=reprovision [PSID= xxx] [force]\n"
     "        %s /sasx/ex/sx start erase type=reprovision [PSID= xxx] [force]\n"
     "\n"
     "DESCRIPTION: Erases a self-encrypting drive by reprovisioning it.\n"
     "OPTIONS:\n"
     "   PSID  : Physical secure id printed on the drive.\n"
     "   force : Required: confirms that the data on the drive is lost.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     20, 0, 104, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_START, TOKEN_ERASE, TOKEN_TAG_DETAILED}},
    // page of syntax row 262
    {"NAME: Stops secure erase \n"
     "\n"
     "SYNTAX: %s /cx/ex/sx stop erase \n"
     "        %s /sasx/ex/sx stop erase \n"
     "\n"
     "DESCRIPTION: Stops the erase of the drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     21, 0, 134, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_STOP, TOKEN_ERASE, TOKEN_TAG_DETAILED}},
    // page of syntax row 263
    {"NAME: Show drive secure erase status. \n"
     "\n"
     "SYNTAX: %s /cx/ex/sx show erase \n"
     "        %s /sasx/ex/sx show erase \n"
     "\n"
     "DESCRIPTION: Displays the progress of the erase of the drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     19, 0, 134, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_SHOW, TOKEN_ERASE, TOKEN_TAG_DETAILED}},
    // page of syntax row 264
    {"NAME: Show Patrol read\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx show patrolread \n"
     "        %s /sasx/ex/sx show patrolread \n"
     "\n"
     "DESCRIPTION: Displays the progress of the patrol read of the drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     73, 0, 109, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_SHOW, TOKEN_PATROLREAD, TOKEN_TAG_DETAILED}},
    // page of syntax row 265
    {"NAME: Set Drive Online\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx set online [force] \n"
     "        %s /sasx/ex/sx set online [force] \n"
     "\n"
     "DESCRIPTION: Brings the drive online.\n"
     "OPTIONS:\n"
     "   force : Forces the drive online; the controller must support forcing a drive\n"
     "           online.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     31, 0, 135, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_SET, TOKEN_ONLINE, TOKEN_TAG_DETAILED}},
    // page of syntax row 266
    {"NAME: Set Drive Offline\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx set offline \n"
     "        %s /sasx/ex/sx set offline \n"
     "\n"
     "DESCRIPTION: Takes the drive offline.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     31, 0, 136, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_SET, TOKEN_OFFLINE, TOKEN_TAG_DETAILED}},
    // page of syntax row 267
    {"NAME: Set Drive Failed\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx set failed \n"
     "        %s /sasx/ex/sx set failed \n"
     "\n"
     "DESCRIPTION: Marks the drive as failed.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     31, 0, 137, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_SET, TOKEN_FAILED, TOKEN_TAG_DETAILED}},
    // page of syntax row 268
    {"NAME: Set Drive as Missing\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx set missing \n"
     "        %s /sasx/ex/sx set missing \n"
     "\n"
     "DESCRIPTION: Marks the drive as missing.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     31, 0, 138, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_SET, TOKEN_MISSING, TOKEN_TAG_DETAILED}},
    // page of syntax row 269
    {"NAME: Insert Drive to replace missing Drive\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx insert dg=A span=B row=C \n"
     "        %s /sasx/ex/sx insert dg=A span=B row=C \n"
     "\n"
     "DESCRIPTION: Inserts the drive in place of a missing drive of a drive group.\n"
     "OPTIONS:\n"
     "   dg   : Drive group of the missing drive.\n"
     "   span : Span of the missing drive.\n"
     "   row  : Row of the missing drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     31, 0, 139, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_INSERT, TOKEN_TAG_DETAILED}},
    // page of syntax row 270
    {"NAME: Set Security on [STR_DRV_JBOD]\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx set security=on \n"
     "        %s /sasx/ex/sx set security=on \n"
     "\n"
     "DESCRIPTION: Enables security on the [STR_DRV_JBOD] drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     31, 0, 104, 1, {TOKEN_TAG_SLOT, TOKEN_TAG_SET, TOKEN_SECURITY, TOKEN_TAG_DETAILED}},
    // page of syntax row 271
    {"NAME: Show Drive KeyID\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx show security keyid \n"
     "        %s /sasx/ex/sx show security keyid \n"
     "\n"
     "DESCRIPTION: Displays the id of the security key of the drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     31, 0, 104, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_SHOW, TOKEN_SECURITY, TOKEN_KEYID, TOKEN_TAG_DETAILED}},
    // page of syntax row 272
    {"NAME: Set Drive status to Good\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx set good [force]  \n"
     "        %s /sasx/ex/sx set good [force]  \n"
     "\n"
     "DESCRIPTION: Sets the status of the logical units of the drive to Good; the state of the\n"
     "           drive itself does not change.\n"
     "OPTIONS:\n"
     "   force : Passed to the controller with the change.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     31, 0, 140, 1, {TOKEN_TAG_SLOT, TOKEN_TAG_SET, TOKEN_GOOD, TOKEN_TAG_DETAILED}},
    // page of syntax row 273
    {"NAME: Set Drive status to Bad\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx set bad [force]  \n"
     "        %s /sasx/ex/sx set bad [force]  \n"
     "\n"
     "DESCRIPTION: Sets the status of the logical units of the drive to Bad; the state of the\n"
     "           drive itself does not change.\n"
     "OPTIONS:\n"
     "   force : Required for a [STR_DRV_JBOD] drive that holds an operating system or file\n"
     "           system (or whose boot partition cannot be read); passed to the controller.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     31, 0, 140, 1, {TOKEN_TAG_SLOT, TOKEN_TAG_SET, TOKEN_BAD, TOKEN_TAG_DETAILED}},
    // page of syntax row 274
    {"NAME: Set Drive state to Unconfigured\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx set uconf [force]  \n"
     "        %s /sasx/ex/sx set uconf [force]  \n"
     "\n"
     "DESCRIPTION: Makes the drive an unconfigured drive.\n"
     "OPTIONS:\n"
     "   force : Required for a [STR_DRV_JBOD] drive that holds an operating system or file\n"
     "           system (or whose boot partition cannot be read); passed to the controller.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     31, 0, 140, 1, {TOKEN_TAG_SLOT, TOKEN_TAG_SET, TOKEN_UCONF, TOKEN_TAG_DETAILED}},
    // page of syntax row 275
    {"NAME: Set Drive state to [STR_DRV_JBOD]\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx set [STR_DRV_JBOD] [< security=on [cryptoerase] | force >]  \n"
     "        %s /sasx/ex/sx set [STR_DRV_JBOD] [< security=on [cryptoerase] | force >]  \n"
     "\n"
     "DESCRIPTION: Makes the drive a [STR_DRV_JBOD] drive.\n"
     "OPTIONS:\n"
     "   security    : Secures the drive (security=on) before its state is changed.\n"
     "   cryptoerase : Erases the drive cryptographically first.\n"
     "   force       : Passed to the controller with the change.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     31, 0, 140, 1, {TOKEN_TAG_SLOT, TOKEN_TAG_SET, TOKEN_JBOD, TOKEN_NONRAID, TOKEN_TAG_DETAILED}},
    // page of syntax row 276
    {"NAME: Add Hot Spare Drive\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx add hotspare [DGs=<N|0,1,2...>] [enclaffinity]\n"
     "        %s /sasx/ex/sx add hotspare [DGs=<N|0,1,2...>] [enclaffinity]\n"
     "\n"
     "DESCRIPTION: Makes the drive a hot spare: a global one, or a dedicated one of the given drive groups.\n"
     "OPTIONS:\n"
     "   DGs          : Drive groups the hot spare is dedicated to.\n"
     "   enclaffinity : Prefers drives of the same enclosure.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     17, 0, 141, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_ADD, TOKEN_HOTSPARE_DRIVE, TOKEN_TAG_DETAILED}},
    // page of syntax row 277
    {"NAME: Delete Hot Spare Drive\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx delete hotspare\n"
     "        %s /sasx/ex/sx delete hotspare\n"
     "\n"
     "DESCRIPTION: Removes the drive from the hot spares.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     31, 0, 141, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_DEL, TOKEN_HOTSPARE_DRIVE, TOKEN_TAG_DETAILED}},
    // page of syntax row 278
    {"NAME: Show Drive PhyErrorCounters\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx show phyerrorcounters \n"
     "        %s /sasx/ex/sx show phyerrorcounters \n"
     "\n"
     "DESCRIPTION: Displays the PHY error counters of the drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     0, 0, 0, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_SHOW, TOKEN_PHY_ERROR_COUNTERS, TOKEN_TAG_DETAILED}},
    // page of syntax row 279
    {"NAME: Show all identity Smart information for drive\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx show smartinformation \n"
     "        %s /sasx/ex/sx show smartinformation \n"
     "\n"
     "DESCRIPTION: Displays all the SMART identity information of the drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     0, 0, 0, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_SHOW, TOKEN_SMART_INFORMATION, TOKEN_TAG_DETAILED}},
    // page of syntax row 280
    {"NAME:  Enable/Disable SMART Capability on the drive.\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx set smartstate=<on|off> \n"
     "        %s /sasx/ex/sx set smartstate=<on|off> \n"
     "\n"
     "DESCRIPTION: Enables or disables the SMART capability of the drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     0, 0, 0, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_SET, TOKEN_SMART_STATE, TOKEN_TAG_DETAILED}},
    // page of syntax row 281
    {"NAME:  Executes SMART Self test on the drive\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx start smartselftest \n"
     "        %s /sasx/ex/sx start smartselftest \n"
     "\n"
     "DESCRIPTION: Starts the extended SMART self test of the drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     0, 0, 0, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_START, TOKEN_SMART_SELF_TEST, TOKEN_TAG_DETAILED}},
    // page of syntax row 282
    {"NAME:  Aborts any SMART Self test on the drive\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx stop smartselftest \n"
     "        %s /sasx/ex/sx stop smartselftest \n"
     "\n"
     "DESCRIPTION: Aborts the SMART self test running on the drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     0, 0, 0, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_STOP, TOKEN_SMART_SELF_TEST, TOKEN_TAG_DETAILED}},
    // page of syntax row 283
    {"NAME: Reset Drive PhyErrorCounters\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx reset phyerrorcounters \n"
     "        %s /sasx/ex/sx reset phyerrorcounters \n"
     "\n"
     "DESCRIPTION: Resets the PHY error counters of the drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     0, 0, 0, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_RESET, TOKEN_PHY_ERROR_COUNTERS, TOKEN_TAG_DETAILED}},
    // page of syntax row 285
    {"NAME: Undo Prepare Drive for Removal\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx undo prepforrmvl\n"
     "        %s /sasx/ex/sx undo prepforrmvl\n"
     "\n"
     "DESCRIPTION: Undoes the preparation of the drive for removal.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     20, 0, 142, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_UNDO, TOKEN_PREP_FOR_REMOVAL, TOKEN_TAG_DETAILED}},
    // page of syntax row 284
    {"NAME: Prepare Drive for Removal\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx start prepforrmvl\n"
     "        %s /sasx/ex/sx start prepforrmvl\n"
     "\n"
     "DESCRIPTION: Prepares the drive for removal.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     20, 0, 142, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_START, TOKEN_PREP_FOR_REMOVAL, TOKEN_TAG_DETAILED}},
    // page of syntax row 286
    {"NAME: Show Drive Smart information\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx show smart \n"
     "        %s /sasx/ex/sx show smart \n"
     "\n"
     "DESCRIPTION: Displays the SMART information of the drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     16, 0, 0, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_SHOW, TOKEN_SMART, TOKEN_TAG_DETAILED}},
    // page of syntax row 298
    {"NAME: Download Drive Firmware\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx download file=<filepath> mode=5|7|E [activatenow] | F [chunksize=<val>] [parallel] [noprepare]\n"
     "        %s /sasx/ex/sx download file=<filepath> mode=5|7|E [activatenow] | F [chunksize=<val>] [parallel] [noprepare]\n"
     "\n"
     "DESCRIPTION: Downloads firmware onto the drive.\n"
     "OPTIONS:\n"
     VT_HELP_DOWNLOAD_MODES
     "   parallel    : Sends each piece to all the drives at once.\n"
     "   noprepare   : Leaves out the controller's prepare request before the download.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     0, 0, 0, 0, {TOKEN_TAG_SLOT, TOKEN_DOWNLOAD, TOKEN_TAG_DETAILED}},
    // page of syntax row 287
    {"NAME: Show Drive's accumulated power on hours\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx show poh [ignoreselftest]\n"
     "        %s /sasx/ex/sx show poh [ignoreselftest]\n"
     "\n"
     "DESCRIPTION: Displays the accumulated power on hours of the drive.\n"
     "OPTIONS:\n"
     "   ignoreselftest : Does not run a self test to read the hours.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     19, 0, 0, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_SHOW, TOKEN_POH, TOKEN_TAG_DETAILED}},
    // page of syntax row 288
    {"NAME: Start Drive Recovery\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx start recovery [force] \n"
     "        %s /sasx/ex/sx start recovery [force] \n"
     "\n"
     "DESCRIPTION: Starts the recovery of the drive, when the drive needs one.\n"
     "OPTIONS:\n"
     "   force : Required: confirms that data on the drive may be lost.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     77, 0, 143, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_START, TOKEN_RECOVERY, TOKEN_TAG_DETAILED}},
    // page of syntax row 289
    {"NAME: Stop Drive Recovery\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx stop recovery\n"
     "        %s /sasx/ex/sx stop recovery\n"
     "\n"
     "DESCRIPTION: Stops the recovery of the drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     77, 0, 143, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_STOP, TOKEN_RECOVERY, TOKEN_TAG_DETAILED}},
    // page of syntax row 290
    {"NAME: Show DPM data\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx show DPM type =  HIST | LCT | RA | EXT\n"
     "        %s /sasx/ex/sx show DPM type =  HIST | LCT | RA | EXT\n"
     "\n"
     "DESCRIPTION: Displays the performance monitoring data of the drive.\n"
     "OPTIONS:\n"
     "   type : HIST - histogram of the command response times,\n"
     "          LCT  - the commands that took long,\n"
     "          RA   - running averages (IO rate, queue depth, transfer rate,\n"
     "                 response times),\n"
     "          EXT  - extended counters (sectors and commands read and written,\n"
     "                 writes with FUA, flushes).\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     80, 0, 110, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_SHOW, TOKEN_DPM, TOKEN_TAG_DETAILED}},
    // page of syntax row 291
    {"NAME: SHow drive reconfiginfo\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx show reconfiginfo type=RAID| [STR_DRV_JBOD] \n"
     "        %s /sasx/ex/sx show reconfiginfo type=RAID| [STR_DRV_JBOD] \n"
     "\n"
     "DESCRIPTION: Displays the reconfiguration information of the drive for RAID or [STR_DRV_JBOD] use.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     85, 0, 144, 1, {TOKEN_TAG_SLOT, TOKEN_TAG_SHOW, TOKEN_RECONFIGINFO, TOKEN_TAG_DETAILED}},
    // page of syntax row 292
    {"NAME: SHow drive reconfig progress\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx show reconfig \n"
     "        %s /sasx/ex/sx show reconfig \n"
     "\n"
     "DESCRIPTION: Displays the progress of the reconfiguration of the drive.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     85, 0, 144, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_SHOW, TOKEN_RECONFIG, TOKEN_TAG_DETAILED}},
    // page of syntax row 293
    {"NAME: Start Drive Reconfig\n"
     "\n"
     "SYNTAX: %s /cx/ex/sx start reconfig ns=<val> option=<val> [metaDataType=<val>]\n"
     "        %s /sasx/ex/sx start reconfig ns=<val> option=<val> [metaDataType=<val>]\n"
     "\n"
     "DESCRIPTION: Starts the reconfiguration of one namespace of the drive: a change of its\n"
     "           logical block size and protection information.\n"
     "OPTIONS:\n"
     "   ns           : Id of the namespace to reconfigure.\n"
     "   option       : 0 - 512-byte blocks, 1 - 4 KiB blocks (without protection\n"
     "                  information).\n"
     "   metaDataType : 1 - no protection information (the default), 2, 3 and 4 -\n"
     "                  protection information types 1, 2 and 3.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ex - specifies an enclosure where X is the enclosure device ID.\n"
     "/sx - specifies a physical drive where X is the slot number.\n",
     85, 0, 144, 0, {TOKEN_TAG_SLOT, TOKEN_TAG_START, TOKEN_RECONFIG, TOKEN_TAG_DETAILED}},
    // page of syntax row 294
    {"NAME: Deletes the DPM on the controller \n"
     "\n"
     "SYNTAX: %s /cx delete DPM\n"
     "        %s /sasx delete DPM\n"
     "\n"
     "DESCRIPTION: Deletes the drive performance monitoring data of the controller.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     80, 0, 110, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_DEL, TOKEN_DPM, TOKEN_TAG_DETAILED}},
    // page of syntax row 295
    {"NAME: Get the DPM Status \n"
     "\n"
     "SYNTAX: %s /cx get DPM status\n"
     "        %s /sasx get DPM status\n"
     "\n"
     "DESCRIPTION: Displays the drive performance monitoring status of the controller.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     80, 0, 110, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_GET, TOKEN_DPM, TOKEN_STATUS, TOKEN_TAG_DETAILED}},
    // page of syntax row 296
    {"NAME: Get the DPM configuration  \n"
     "\n"
     "SYNTAX: %s /cx get DPM config\n"
     "        %s /sasx get DPM config\n"
     "\n"
     "DESCRIPTION: Displays the drive performance monitoring configuration of the controller.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     80, 0, 110, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_GET, TOKEN_DPM, TOKEN_CONFIG, TOKEN_TAG_DETAILED}},
    // page of syntax row 297
    {"NAME: Set the DPM configuration  \n"
     "\n"
     "SYNTAX: %s /cx set DPM [duration=<val>]  [raFactor=<value>]\n"
     "        %s /sasx set DPM [duration=<val>]  [raFactor=<value>]\n"
     "\n"
     "DESCRIPTION: Sets the drive performance monitoring configuration of the controller.\n"
     "OPTIONS:\n"
     "   duration : Time in seconds for which the whole drive list is monitored,\n"
     "              1 to 65535.\n"
     "   raFactor : Divisor used to calculate the running averages, 1 to 999.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     80, 0, 110, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_DPM, TOKEN_TAG_DETAILED}},
    // page of syntax row 299
    {"NAME: Show Energy Pack Information\n"
     "\n"
     "SYNTAX: %s /cx/ep show [all]\n"
     "        %s /sasx/ep show [all]\n"
     "\n"
     "DESCRIPTION: Displays the status of the energy pack; with all, also its VPD and properties.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ep - specifies the Energy Pack \n",
     28, 0, 145, 0, {TOKEN_TAG_EPACK, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 300
    {"NAME: Start Energy Pack Learn Cycle\n"
     "\n"
     "SYNTAX: %s /cx/ep start learn \n"
     "        %s /sasx/ep start learn \n"
     "\n"
     "DESCRIPTION: Starts a learn cycle of the energy pack.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ep - specifies the Energy Pack \n",
     28, 0, 145, 0, {TOKEN_TAG_EPACK, TOKEN_TAG_START, TOKEN_LEARNJOB, TOKEN_TAG_DETAILED}},
    // page of syntax row 301
    {"NAME: Set Energy Pack AutoLearnMode\n"
     "\n"
     "SYNTAX: %s /cx/ep set autolearnmode=<val> \n"
     "        %s /sasx/ep set autolearnmode=<val> \n"
     "\n"
     "DESCRIPTION: Sets the auto learn mode of the energy pack.\n"
     "OPTIONS:\n"
     "   autolearnmode : \n"
     "\t     0 - Auto\n"
     "\t     1 - Disabled\n"
     "\t     2 - Warning\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ep - specifies the Energy Pack \n"
     "Note: The auto learn mode can be set on a battery energy pack only.\n",
     28, 255, 145, 0, {TOKEN_TAG_EPACK, TOKEN_TAG_SET, TOKEN_BBUAUTOLEARNMODE, TOKEN_TAG_DETAILED}},
    // page of syntax row 301
    {"NAME: Set Energy Pack AutoLearnMode\n"
     "\n"
     "SYNTAX: %s /cx/ep set autolearnmode=<val> \n"
     "        %s /sasx/ep set autolearnmode=<val> \n"
     "\n"
     "DESCRIPTION: Sets the auto learn mode of the energy pack.\n"
     "OPTIONS:\n"
     "   autolearnmode : \n"
     "\t     0 - Auto\n"
     "\t     1 - Disabled\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/ep - specifies the Energy Pack \n"
     "Note: The auto learn mode can be set on a battery energy pack only.\n",
     28, 2, 145, 0, {TOKEN_TAG_EPACK, TOKEN_TAG_SET, TOKEN_BBUAUTOLEARNMODE, TOKEN_TAG_DETAILED}},
    // page of syntax row 302
    {"NAME: Show SAS and PCIe phy information\n"
     "\n"
     "SYNTAX: %s /cx/px show [phytype=sas|pcie]\n"
     "        %s /sasx/px show [phytype=sas|pcie]\n"
     "\n"
     "DESCRIPTION: Displays the SAS and PCIe phys of the controller.\n"
     "OPTIONS:\n"
     "   phytype : sas or pcie phys only.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/px - specifies the phy where X is the phy index \n",
     62, 0, 146, 0, {TOKEN_PHY, TOKEN_TAG_PHY, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 303
    {"NAME: Show detailed SAS and PCIe phy information\n"
     "\n"
     "SYNTAX: %s /cx/px show all [phytype=sas|pcie]\n"
     "        %s /sasx/px show all [phytype=sas|pcie]\n"
     "\n"
     "DESCRIPTION: Displays the detailed information of the SAS and PCIe phys of the controller.\n"
     "OPTIONS:\n"
     "   phytype : sas or pcie phys only.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/px - specifies the phy where X is the phy index \n",
     62, 0, 146, 0, {TOKEN_PHY, TOKEN_TAG_PHY, TOKEN_TAG_SHOW, TOKEN_ALL, TOKEN_TAG_DETAILED}},
    // page of syntax row 304
    {"NAME: Set SAS Phy linkspeed \n"
     "\n"
     "SYNTAX: %s /cx/px set saslinkspeed=6|12|22.5 \n"
     "        %s /sasx/px set saslinkspeed=6|12|22.5 \n"
     "\n"
     "DESCRIPTION: Limits the link rate of the SAS phy to the given speed in Gb/s.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/px - specifies the phy where X is the phy index \n",
     62, 0, 147, 0, {TOKEN_PHY, TOKEN_TAG_PHY, TOKEN_PHY_LINK_SPEED, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 305
    {"NAME: Set PCIe Phy Linkspeed \n"
     "\n"
     "SYNTAX: %s /cx/px set pcielinkspeed=2.5|5|8|16|32 \n"
     "        %s /sasx/px set pcielinkspeed=2.5|5|8|16|32 \n"
     "\n"
     "DESCRIPTION: Limits the link rate of the PCIe link to the given speed in GT/s. All the\n"
     "           phys of the link must be addressed.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/px - specifies the phy where X is the phy index \n",
     62, 0, 148, 0, {TOKEN_PHY, TOKEN_TAG_PHY, TOKEN_PCI_LANE_SPEED, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 307
    {"NAME: Display detailed information of the controller \n"
     "\n"
     "SYNTAX: %s /cx show zeredi\n"
     "        %s /sasx show zeredi\n"
     "\n"
     "DESCRIPTION: Displays in one run all the information of the controller followed by the details of\n"
     "           every drive, virtual drive and enclosure, the energy pack, the SAS phys and PCIe lanes\n"
     "           with their error counters, and the snapdumps (which are also saved to files).\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     79, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_ZEREDI, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 306
    {"NAME: Set SAS and PCIe state \n"
     "\n"
     "SYNTAX: %s /cx/px set state=on|off [phytype=sas|pcie] \n"
     "        %s /sasx/px set state=on|off [phytype=sas|pcie] \n"
     "\n"
     "DESCRIPTION: Enables or disables the SAS or PCIe phy.\n"
     "OPTIONS:\n"
     "   phytype : sas or pcie phy.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/px - specifies the phy where X is the phy index \n",
     62, 0, 148, 0, {TOKEN_PHY, TOKEN_TAG_PHY, TOKEN_STATE, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 308
    {"NAME: Show Rebuild Operating Mode Priority\n"
     "\n"
     "SYNTAX: %s /cx show rebuildoperatingmode\n"
     "        %s /sasx show rebuildoperatingmode\n"
     "\n"
     "DESCRIPTION: Displays the rebuild operating mode priority of the controller.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 23, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_REBUILDOPERATINGMODE, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 309
    {"NAME: Set Rebuild Operating Mode Priority on controller\n"
     "\n"
     "SYNTAX: %s /cx set rebuildoperatingmode=<1|2> \n"
     "        %s /sasx set rebuildoperatingmode=<1|2> \n"
     "\n"
     "DESCRIPTION: Sets the rebuild operating mode priority: 1 - rebuild, 2 - host I/O.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     26, 0, 24, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_REBUILDOPERATINGMODE, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 310
    {"NAME: Show PCIe Reference Clock setting\n"
     "\n"
     "SYNTAX: %s /cx show refClk\n"
     "        %s /sasx show refClk\n"
     "\n"
     "DESCRIPTION: Displays the PCIe reference clock override of the controller.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_REFCLK, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 311
    {"NAME: Set PCIe Reference Clock setting\n"
     "\n"
     "SYNTAX: %s /cx set refClk=<0-3> \n"
     "        %s /sasx set refClk=<0-3> \n"
     "\n"
     "DESCRIPTION: Sets the PCIe reference clock override: 0 - default (no override), 1 - enable,\n"
     "           2 - disable, 3 - enabled upon backplane failure.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     26, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_REFCLK, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 312
    {"NAME: Show PERST (PCIe Reset Side-Band Signal) settings\n"
     "\n"
     "SYNTAX: %s /cx show perst\n"
     "        %s /sasx show perst\n"
     "\n"
     "DESCRIPTION: Displays the PERST override of the controller.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     14, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_PERST, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 313
    {"NAME:  Set PERST (PCIe Reset Side-Band Signal) setting\n"
     "\n"
     "SYNTAX: %s /cx set perst=<0-3> \n"
     "        %s /sasx set perst=<0-3> \n"
     "\n"
     "DESCRIPTION: Sets the PERST override: 0 - default (no override), 1 - deasserted,\n"
     "           2 - asserted, 3 - deasserted upon backplane failure.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     26, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_PERST, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 314
    {"NAME: Get the controller termlog\n"
     "\n"
     "SYNTAX: %s /cx show termLog file=<filepath>\n"
     "        %s /sasx show termLog file=<filepath>\n"
     "\n"
     "DESCRIPTION: Saves the terminal log of the controller to the given file.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     86, 0, 0, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TERMLOG, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 315
    {"NAME: Display detailed Physical function information of the controller \n"
     "\n"
     "SYNTAX: %s /cx/pfx show \n"
     "        %s /sasx/pfx show \n"
     "\n"
     "DESCRIPTION: Displays the information of the physical function.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/pfx  - specifies the physical function where X is the function ID\n",
     81, 0, 150, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_FUNC, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}},
    // page of syntax row 316
    {"NAME: Display detailed Physical function map information of the controller \n"
     "\n"
     "SYNTAX: %s /cx/pfx show map\n"
     "        %s /sasx/pfx show map\n"
     "\n"
     "DESCRIPTION: Displays the drives and virtual drives mapped to the physical function.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/pfx  - specifies the physical function where X is the function ID\n",
     81, 0, 150, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_FUNC, TOKEN_TAG_SHOW, TOKEN_MAP, TOKEN_TAG_DETAILED}},
    // page of syntax row 317
    {"NAME: Sets Physical function state \n"
     "\n"
     "SYNTAX: %s /cx/pfx set state=on|off\n"
     "        %s /sasx/pfx set state=on|off\n"
     "\n"
     "DESCRIPTION: Enables or disables the physical function.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/pfx  - specifies the physical function where X is the function ID\n",
     81, 0, 150, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_FUNC, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 318
    {"NAME: Sets Physical function properties\n"
     "\n"
     "SYNTAX: %s /cx/pfx set < name=<val> | iocapable=on|off >\n"
     "        %s /sasx/pfx set < name=<val> | iocapable=on|off >\n"
     "\n"
     "DESCRIPTION: Sets the name or the IO capability of the physical function. The name can\n"
     "           have at most 31 characters.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/pfx  - specifies the physical function where X is the function ID\n",
     81, 0, 150, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_FUNC, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // page of syntax row 319
    {"NAME: Drive Mapping to Function\n"
     "\n"
     "SYNTAX: %s /cx/pfx add|delete map drives=e:s|e:s-x|e:s-x,y\n"
     "        %s /sasx/pfx add|delete map drives=e:s|e:s-x|e:s-x,y\n"
     "\n"
     "DESCRIPTION: Maps the given drives to the physical function, or removes them from it.\n"
     "OPTIONS:\n"
     "   drives : The drives to map.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/pfx  - specifies the physical function where X is the function ID\n"
     "e:s|e:s-x|e:s-x,y - 'e' specifies the enclosure id and 's' represents the slot in the enclosure.\n",
     81, 0, 150, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_FUNC, TOKEN_TAG_ADD, TOKEN_TAG_DEL, TOKEN_MAP, TOKEN_TAG_DETAILED}},
    // page of syntax row 320
    {"NAME: Virtual Drive Mapping to Function\n"
     "\n"
     "SYNTAX: %s /cx/pfx add|delete map vd=x-y,z\n"
     "        %s /sasx/pfx add|delete map vd=x-y,z\n"
     "\n"
     "DESCRIPTION: Maps the given virtual drives to the physical function, or removes them from it.\n"
     "OPTIONS:\n"
     "   vd : The virtual drives to map.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n"
     "/pfx  - specifies the physical function where X is the function ID\n",
     81, 0, 150, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_FUNC, TOKEN_TAG_ADD, TOKEN_TAG_DEL, TOKEN_MAP, TOKEN_TAG_DETAILED}},
    // page of syntax row 321
    {"NAME: Display controller Function profile information of the controller \n"
     "\n"
     "SYNTAX: %s /cx show functionprofile\n"
     "        %s /sasx show functionprofile\n"
     "\n"
     "DESCRIPTION: Displays the function profiles of the controller.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     81, 0, 151, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SHOW, TOKEN_PROFILE, TOKEN_TAG_DETAILED}},
    // page of syntax row 322
    {"NAME: Sets controller Function profile ID \n"
     "\n"
     "SYNTAX: %s /cx set functionprofile profileid=<val> [force]\n"
     "        %s /sasx set functionprofile profileid=<val> [force]\n"
     "\n"
     "DESCRIPTION: Sets the function profile of the controller.\n"
     "OPTIONS:\n"
     "   profileid : Id of the profile.\n"
     "   force     : Passed to the controller with the profile change.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     81, 0, 151, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_PROFILE, TOKEN_TAG_DETAILED}},
    // page of syntax row 323
    {"NAME: Display controller KEK information of the controller \n"
     "\n"
     "SYNTAX: %s /cx show kekinfo\n"
     "        %s /sasx show kekinfo\n"
     "\n"
     "DESCRIPTION: Displays the key encryption key (KEK) information of the controller.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     81, 0, 152, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SHOW, TOKEN_KEKINFO, TOKEN_TAG_DETAILED}},
    // page of syntax row 324
    {"NAME: Display controller Debug information of the controller \n"
     "\n"
     "SYNTAX: %s /cx show debuginfo\n"
     "        %s /sasx show debuginfo\n"
     "\n"
     "DESCRIPTION: Displays the debug state and debug port details of the controller.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     81, 0, 153, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_TAG_SHOW, TOKEN_DEBUGINFO, TOKEN_TAG_DETAILED}},
    // page of syntax row 325
    {"NAME: Rekeys the KEK or HMAC \n"
     "\n"
     "SYNTAX: %s /cx set kekrekey\n"
     "        %s /sasx set kekrekey\n"
     "\n"
     "DESCRIPTION: Rekeys the key encryption key (KEK) or HMAC key of the controller.\n"
     "CONVENTION:\n"
     "/cx - specifies the controller where X is the controller index\n"
     "/sasx - specifies the controller where X is the SasAddress of the controller\n",
     81, 0, 152, 0, {TOKEN_TAG_CTRL, TOKEN_TAG_SAS, TOKEN_KEKREKEY, TOKEN_TAG_SET, TOKEN_TAG_DETAILED}},
    // closing notes
    {"\n"
     "\n"
     "Notes:\n"
     "1. Use 'page[=x]'as the last option in all the commands to set the page break.\n"
     "\tX=lines per page. Eg: '%s help page=10'\n"
     "2. Commands can be addressed both via controller index and SAS Address.\n"
     "\tEg: Controller Index addressing - /cx , x = controller index\n"
     "\t    SAS Address addressing - /sas0xABC, ABC = SAS Address of the controller\n"
     "\n",
     0, 0, 0, 0, {TOKEN_HELP, TOKEN_Q_MARK, TOKEN_HELP_SHT, TOKEN_TAG_CMDSYTX, TOKEN_TAG_DETAILED}},
};
