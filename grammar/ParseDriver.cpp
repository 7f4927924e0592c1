/*
 * Runs one command line through the generated parser and supplies the routines its rule actions
 * call to fill a command object. parseCommand publishes the command and the input text in globals,
 * bindOptionList then attaches the command's option list, and from there on the actions append
 * key/value options to it. Range and list helpers turn a short text into one option per member and
 * stop at the first member beyond a limit, leaving a message through yyerror. All of this state is
 * global, so parses must neither nest nor run in parallel.
 */
#include "grammar/ParseDriver.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "cmdline/CmdObject.h"
#include "grammar/ParseActions.h"
#include "grammar/KeywordTable.h"
#include "grammar/Scanner.h"
#include "cmdline/TokenIds.h"
#include "output/Conversions.h"

// The generated parser's entry (yacc.c skeleton, pure, scanner as parameter).
int yyparse(void* scanner);

const char* const kGeneralHelpCommand = "pleh ? ";

CmdObject* currentCmdObject = nullptr;
KeyValueList* currentOptionList = nullptr;
char* parseErrorText = nullptr;

namespace {
// Overwritten by the next intToText call, so a caller has to use or store the text before it
// converts another number.
char gIntText[32];
char gSizeText[32];

// Drive-list state of the drives= and hotspare= lists.
long long gPdListCount = 0;
// 65535 means that no enclosure has been named yet. It cannot clash with an accepted one, because
// enclosures above 65534 refuse the line.
long long gPdListEnclosure = 65535;

// TOKEN_OBJ_ENCLOSURE options in the bound option list, kept up to date by
// appendOption so that a long drive list is not recounted item by item.
long long gEnclosureOptions = 0;
}  // namespace

// ---- Parse driver ----------------------------------------------------------

void resetParseState() {
    resetScannerState();
    gPdListCount = 0;
    gPdListEnclosure = 65535;
}

// Returns the token list of an accepted line, or null for a refused one. On refusal the message
// passes to the caller through errorText, to be freed with delete[], or is freed here when
// errorText is null. On success *errorText is not written, so the caller should test the return
// value or preset the pointer.
ArrayList<Token*>* parseCommand(const char* text, CmdObject* cmd, char** errorText) {
    resetParseState();
    currentCmdObject = cmd;
    currentOptionList = nullptr;
    gEnclosureOptions = 0;
    parseErrorText = nullptr;
    setScanInput(text);

    void* scanner = nullptr;
    // Stays 2, the value a yacc parser returns for exhausted memory, when no scanner could be
    // created, so that case takes the refusal path below.
    int result = 2;
    if (yylex_init(&scanner) == 0) {
        result = yyparse(scanner);
    } else {
        yyerror(nullptr, "memory exhausted");
    }

    ArrayList<Token*>* tokens = nullptr;
    if (result != 0) {
        if (errorText != nullptr) {
            *errorText = parseErrorText;
        } else {
            delete[] parseErrorText;
        }
        parseErrorText = nullptr;
        releaseTokenList();
    } else {
        tokens = takeTokenList();
        // An accepted line never leaves a message; drop any stray one.
        delete[] parseErrorText;
        parseErrorText = nullptr;
    }
    if (scanner != nullptr) yylex_destroy(scanner);
    // Comes after the parse is over and its message has been taken. The message survives because
    // yyerror stores a copy instead of pointing into scanned text.
    releaseScanTexts();
    // With both pointers null again, the setters and appendOption do nothing outside a parse
    // instead of reaching a command the caller may have freed.
    currentCmdObject = nullptr;
    currentOptionList = nullptr;
    return tokens;
}

// Keeps only the latest message: a later call replaces the earlier one. The copy is made before
// the old text is freed, so message may even be the current parseErrorText.
void yyerror(void* /*scanner*/, const char* message) {
    std::size_t length = std::strlen(message);
    char* copy = new char[length + 2]();
    std::memcpy(copy, message, length);
    delete[] parseErrorText;
    parseErrorText = copy;
}

// ---- Shared routines of the actions ------------------------------------------

const char* intToText(int value) {
    std::snprintf(gIntText, sizeof(gIntText), "%d", value);
    return gIntText;
}

// Returns null when the number does not parse or its block count does not fit. The result sits in
// one shared buffer that the next successful call overwrites.
const char* sizeValueText(const char* number, int unitToken) {
    long long whole = 0;
    int fraction = 0;
    if (parseDecimalSize(number, &whole, &fraction) != kSizeOk) return nullptr;
    int unit;
    switch (unitToken) {
    case TOKEN_SZ_KB: unit = 0; break;
    case TOKEN_SZ_KIB: unit = 1; break;
    case TOKEN_SZ_MB: unit = 2; break;
    case TOKEN_SZ_MIB: unit = 3; break;
    case TOKEN_SZ_GB: unit = 4; break;
    case TOKEN_SZ_GIB: unit = 5; break;
    case TOKEN_SZ_TB: unit = 6; break;
    case TOKEN_SZ_TIB: unit = 7; break;
    // Any other unit token counts as TOKEN_SZ_MB.
    default: unit = 2; break;
    }
    long long blocks = 0;
    if (sizeToBlocks(unit, whole, fraction, fraction != 0, &blocks) != kSizeOk) return nullptr;
    std::snprintf(gSizeText, sizeof(gSizeText), "%lld", blocks);
    return gSizeText;
}

// ---- Action vocabulary ----------------------------------------------------------

void bindOptionList() {
    if (currentCmdObject == nullptr) return;
    currentOptionList = currentCmdObject->getKeyValueList();
    // Counts what the list already holds, since appendOption only adds the enclosures that come
    // after this point.
    gEnclosureOptions = KeyValueFinder(currentOptionList).countKey(TOKEN_OBJ_ENCLOSURE);
    currentCmdObject->setComplete(1);
}

void setType(unsigned short verb) {
    if (currentCmdObject != nullptr) currentCmdObject->setType(verb);
}

void setCpId(unsigned short id) {
    if (currentCmdObject != nullptr) currentCmdObject->setCpId(id);
}

void setJsonOutput() {
    if (currentCmdObject != nullptr) currentCmdObject->setOutputFormat(1);
}

void setPaging(int lines) {
    if (currentCmdObject != nullptr) currentCmdObject->setPageSize(lines);
}

// Options are dropped silently until bindOptionList has run. Callers pass stack buffers and
// temporaries that change or vanish right after the call, so KeyValue has to keep its own copy of
// the text.
void appendOption(unsigned short key, const char* value) {
    if (currentOptionList == nullptr) return;
    currentOptionList->add(new KeyValue(key, value != nullptr ? value : ""));
    if (key == TOKEN_OBJ_ENCLOSURE) ++gEnclosureOptions;
}

void helpForm(const char* kindTag) {
    setType(TOKEN_HELP_MWCLI);
    setCpId(TOKEN_CPID_HELP);
    appendOption(TOKEN_HELP_TAG, kindTag);
}

int optionCount(unsigned short key) {
    KeyValueFinder finder(currentOptionList);
    return finder.countKey(key);
}

// Also true when no option has the key, so a rule that needs at least one has to check optionCount
// as well.
bool allOptionsAtMost(unsigned short key, long long bound) {
    if (currentOptionList == nullptr) return true;
    for (KeyValueList::iterator it = currentOptionList->begin(); !it.atEnd(); ++it) {
        KeyValue* option = *it;
        if (option != nullptr && option->getKey() == key && option->getLongLong() > bound) return false;
    }
    return true;
}

long long numberValue(const char* text) {
    // Goes through a temporary KeyValue so that a number text reads exactly as it would once
    // stored as an option, which keeps bounds checked here and in allOptionsAtMost in agreement.
    return KeyValue(0, text != nullptr ? text : "").getLongLong();
}

int pageValue(const char* text) {
    return static_cast<int>(numberValue(text));
}

namespace {

// Value of a run of digits; saturates instead of overflowing.
long long digitsValue(const char*& p) {
    const long long limit = 1000000000000000000LL;
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        int digit = *p - '0';
        // Tests before multiplying, so the product cannot overflow. At 10^17 with digit 5, (10^18
        // - 5) / 10 is one less than the value, so the result becomes 10^18 and stays there while
        // the remaining digits are skipped.
        value = value <= (limit - digit) / 10 ? value * 10 + digit : limit;
    }
    return value;
}

}  // namespace

// The text needs both numbers: "5-3" gives 3, 4, 5, but a missing second number reads as 0.
bool expandRange(const char* rangeText, unsigned short key, long long upper, const char* message) {
    const char* p = rangeText != nullptr ? rangeText : "";
    long long first = digitsValue(p);
    if (*p == '-') ++p;
    long long second = digitsValue(p);
    if (second < first) {
        long long t = first;
        first = second;
        second = t;
    }
    char text[32];
    for (long long n = first; n <= second; ++n) {
        std::snprintf(text, sizeof(text), "%lld", n);
        appendOption(key, text);
        // Also bounds the work: "3-999999999" with upper 10 stops after appending 11 rather than
        // running through the whole range.
        if (n > upper) {
            yyerror(nullptr, message);
            return false;
        }
    }
    return true;
}

namespace {

bool isSasAddress(const std::string& piece) {
    // 18 characters are the "0x" prefix and 16 digits.
    if (piece.size() != 18 || piece[0] != '0' || (piece[1] != 'x' && piece[1] != 'X')) return false;
    for (std::size_t i = 2; i < piece.size(); ++i) {
        char c = piece[i];
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return false;
    }
    return true;
}

}  // namespace

bool appendSasAddresses(const char* text) {
    std::string all(text != nullptr ? text : "");
    std::size_t start = 0;
    // The <= lets a trailing comma end cleanly: for "a," start becomes 2, the length, and the last
    // piece is empty and skipped. Addresses ahead of a malformed piece stay in the option list.
    while (start <= all.size()) {
        std::size_t comma = all.find(',', start);
        std::size_t end = comma == std::string::npos ? all.size() : comma;
        std::string piece = all.substr(start, end - start);
        if (!piece.empty()) {
            if (!isSasAddress(piece)) {
                yyerror(nullptr, "Invalid sasaddress");
                return false;
            }
            appendOption(TOKEN_OBJ_SAS, piece.c_str());
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return true;
}

// ---- Drive, virtual-drive and name lists --------------------------------------

namespace {

// "a-b[-c...]": the first two numbers, and whether a third one follows.
void splitRange(const char* rangeText, long long* first, long long* second, bool* third) {
    const char* p = rangeText != nullptr ? rangeText : "";
    *first = digitsValue(p);
    if (*p == '-') ++p;
    *second = digitsValue(p);
    *third = *p == '-';
    // Putting the smaller number first guarantees that the callers' loops run at least once, so
    // their limit checks are always reached.
    if (*second < *first) {
        long long t = *first;
        *first = *second;
        *second = t;
    }
}

std::string decimal(long long value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%lld", value);
    return text;
}

// One below 65535, the mark for a list without an enclosure.
const long long kMaxDriveNumber = 65534;
const long long kEnclosureOptionLimit = 65536;

}  // namespace

void resetDriveList() {
    gPdListCount = 0;
    gPdListEnclosure = 65535;
}

void resetDriveCount() {
    gPdListCount = 0;
}

const char* driveCountText() {
    return intToText(static_cast<int>(gPdListCount));
}

// The drive and its enclosure are appended as a pair and in this order by all four item routines,
// so the nth TOKEN_OBJ_PD belongs with the nth TOKEN_OBJ_ENCLOSURE they add.
bool driveItemEnclosureSlot(const char* enclosure, const char* slot) {
    long long e = numberValue(enclosure);
    long long s = numberValue(slot);
    appendOption(TOKEN_OBJ_PD, slot);
    appendOption(TOKEN_OBJ_ENCLOSURE, enclosure);
    gPdListEnclosure = e;
    ++gPdListCount;
    if (s > kMaxDriveNumber || e > kMaxDriveNumber) {
        yyerror(nullptr, MSG_RANGE_COUNT);
        return false;
    }
    return true;
}

bool driveItemEnclosureRange(const char* enclosure, const char* range) {
    long long e = numberValue(enclosure);
    gPdListEnclosure = e;
    long long first = 0, second = 0;
    bool third = false;
    splitRange(range, &first, &second, &third);
    // Checked before the loop, so a range with a third number adds no drives.
    if (third) {
        yyerror(nullptr, MSG_THIRD_RANGE_NUMBER);
        return false;
    }
    for (long long v = first; v <= second; ++v) {
        appendOption(TOKEN_OBJ_PD, decimal(v).c_str());
        appendOption(TOKEN_OBJ_ENCLOSURE, enclosure);
        ++gPdListCount;
        // The enclosure is tested along with each member, so one that is too large refuses the
        // line after the first pair.
        if (v > kMaxDriveNumber || e > kMaxDriveNumber) {
            yyerror(nullptr, MSG_RANGE_COUNT);
            return false;
        }
    }
    return true;
}

// A bare slot takes the enclosure of the last "e:" item: after "252:1", the item "2" means 252:2.
// With no such item before it the line is refused and nothing is appended.
bool driveItemSlot(const char* slot) {
    if (gPdListEnclosure == 65535) {
        yyerror(nullptr, MSG_BAD_SYNTAX);
        return false;
    }
    appendOption(TOKEN_OBJ_PD, slot);
    appendOption(TOKEN_OBJ_ENCLOSURE, decimal(gPdListEnclosure).c_str());
    ++gPdListCount;
    // appendOption has already counted this item, so the 65535th enclosure option passes and the
    // 65536th refuses the line.
    if (numberValue(slot) > kMaxDriveNumber || gEnclosureOptions >= kEnclosureOptionLimit) {
        yyerror(nullptr, MSG_RANGE_COUNT);
        return false;
    }
    return true;
}

bool driveItemRange(const char* range) {
    long long first = 0, second = 0;
    bool third = false;
    splitRange(range, &first, &second, &third);
    if (gPdListEnclosure == 65535) {
        yyerror(nullptr, MSG_BAD_SYNTAX);
        return false;
    }
    // Counted once, then kept up to date: a long range must not rescan the list.
    long long enclosures = optionCount(TOKEN_OBJ_ENCLOSURE);
    std::string enclosure = decimal(gPdListEnclosure);
    for (long long v = first; v <= second; ++v) {
        appendOption(TOKEN_OBJ_PD, decimal(v).c_str());
        appendOption(TOKEN_OBJ_ENCLOSURE, enclosure.c_str());
        ++gPdListCount;
        ++enclosures;
        if (v > kMaxDriveNumber || enclosures >= kEnclosureOptionLimit) {
            yyerror(nullptr, MSG_RANGE_COUNT);
            return false;
        }
    }
    return true;
}

bool expandSlotRange(const char* rangeText) {
    long long first = 0, second = 0;
    bool third = false;
    splitRange(rangeText, &first, &second, &third);
    // Starts from the slots of earlier ranges, so the limit holds for the whole selection.
    // "0-65534" alone adds 65535 slots and passes; one more slot after it is refused.
    long long slots = optionCount(TOKEN_OBJ_SLOT);
    for (long long v = first; v <= second; ++v) {
        appendOption(TOKEN_OBJ_SLOT, decimal(v).c_str());
        ++slots;
        if (v >= 65535 || slots >= 65536) {
            yyerror(nullptr, MSG_RANGE_MEMBER);
            return false;
        }
    }
    return true;
}

void appendNames(const char* text) {
    std::string all(text != nullptr ? text : "");
    std::size_t start = 0;
    while (start <= all.size()) {
        std::size_t comma = all.find(',', start);
        std::size_t end = comma == std::string::npos ? all.size() : comma;
        // Skips empty pieces: "a,,b" yields a and b.
        if (end > start) appendOption(TOKEN_NAME, all.substr(start, end - start).c_str());
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
}

char* sizeBlocks(const char* number, unsigned short unitToken) {
    // The unit option is added before the conversion, so it is in the list even when null is
    // returned.
    appendOption(unitToken, "");
    return const_cast<char*>(sizeValueText(number, unitToken));
}

char* tokenIdText(int tokenId) {
    // One slot per token id, filled on first use and never changed afterwards, which is what keeps
    // the returned pointers valid. An id must have at most 7 digits to fit with its NUL.
    static char texts[kMaxTokenId + 1][8];
    // An id outside the table gets the shared intToText buffer, so that text lasts only until the
    // next conversion.
    if (tokenId < 0 || static_cast<unsigned>(tokenId) > kMaxTokenId) return const_cast<char*>(intToText(tokenId));
    char* text = texts[tokenId];
    if (text[0] == '\0') std::snprintf(text, sizeof(texts[0]), "%d", tokenId);
    return text;
}

char* tokenWord(int tokenId) {
    // The first entry of every context with the token: for a token of several
    // spellings that is the one the table lists first, in upper case.
    const KeywordEntry* table = keywordTable();
    // The returned pointer leads into the keyword table itself, so callers must not write to it or
    // free it. A token found only among the first-word entries falls through to its decimal id.
    for (std::size_t i = 0; i < keywordCount(); ++i)
        if (table[i].context == kAnyContext && table[i].token == tokenId) return const_cast<char*>(table[i].word);
    return tokenIdText(tokenId);
}

void helpTag(int tokenId) {
    // The shared buffer is enough here because the option is stored before helpTags converts the
    // next tag.
    appendOption(TOKEN_HELP_TAG, intToText(tokenId));
}

void helpTags(std::initializer_list<int> tags) {
    setType(TOKEN_HELP_MWCLI);
    setCpId(TOKEN_CPID_HELP);
    for (int tag : tags) helpTag(tag);
}
