/*
 * Turns option text into numbers, copies parsed commands for each controller and looks options up
 * by key. A copy gets its own list node for each option but shares the KeyValue objects, so
 * destroying a command frees only its list. grammarOptions must therefore gather the pointers
 * while a command still holds them, and deleteGrammarOptions releases them once no copy needs
 * them.
 */
#include "cmdline/CmdObject.h"

#include <cctype>
#include <climits>
#include <cstring>

namespace {

// atoi/atoll without their undefined behaviour on overflow: the value
// saturates at the limits of the result type.
long long decimalPrefix(const std::string& text, long long low, long long high) {
    const char* p = text.c_str();
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    unsigned long long magnitude = 0;
    // The lower limit's magnitude is one above the upper's; adding 1 before negating avoids
    // overflow at LLONG_MIN, e.g. -2147483648 gives 2147483647 + 1.
    const unsigned long long limit = negative ? static_cast<unsigned long long>(-(low + 1)) + 1
                                              : static_cast<unsigned long long>(high);
    for (; *p >= '0' && *p <= '9'; ++p) {
        unsigned digit = static_cast<unsigned>(*p - '0');
        // Tests before multiplying, so magnitude never passes limit. With limit 2147483647 and
        // magnitude 214748364, digit 7 is accepted, while digit 8 makes the bound 214748363 and
        // saturates.
        if (magnitude > (limit - digit) / 10) {
            magnitude = limit;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    // A magnitude equal to limit may not fit a positive long long, so low is returned directly
    // instead of being negated.
    if (negative) return magnitude == limit ? low : -static_cast<long long>(magnitude);
    return static_cast<long long>(magnitude);
}

}  // namespace

int KeyValue::getIntValue() const {
    return static_cast<int>(decimalPrefix(value_, INT_MIN, INT_MAX));
}

long long KeyValue::getLongLong() const {
    return decimalPrefix(value_, LLONG_MIN, LLONG_MAX);
}

ParsedObject::ParsedObject() : type_(kNoType), controllerIndex_(kNoController), complete_(0) {
    std::memset(sasAddress_, 0, sizeof(sasAddress_));
}

void ParsedObject::setSasAddressUpper(const char* text) {
    std::memset(sasAddress_, 0, sizeof(sasAddress_));
    if (text == nullptr) return;
    // Stops at 51 characters, so the last zeroed byte remains as terminator.
    for (unsigned i = 0; i + 1 < kSasAddressSize && text[i] != '\0'; ++i)
        sasAddress_[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
}

CmdObject::CmdObject() : cpId_(0), options_(new KeyValueList()), outputFormat_(2), pageSize_(0) {}

// Appends to options_, so it relies on the empty list the delegated constructor has just made.
// Page size, controller index and address are not copied.
void CmdObject::copyFrom(const CmdObject& other) {
    type_ = other.type_;
    complete_ = other.complete_;
    outputFormat_ = other.outputFormat_;
    cpId_ = other.cpId_;
    for (KeyValueList::iterator it = other.options_->begin(); !it.atEnd(); ++it)
        options_->add(*it);
}

CmdObject::CmdObject(const CmdObject& other, unsigned char controllerIndex) : CmdObject() {
    copyFrom(other);
    controllerIndex_ = controllerIndex;
}

CmdObject::CmdObject(const CmdObject& other, const char* sasAddress) : CmdObject() {
    copyFrom(other);
    setSasAddressUpper(sasAddress);
    controllerIndex_ = kBySasAddress;
}

// The KeyValue objects are shared with the copies and are not released here.
CmdObject::~CmdObject() { delete options_; }

int KeyValueFinder::getCount() const { return list_ ? list_->size() : 0; }

int KeyValueFinder::countKey(unsigned short key) const {
    int count = 0;
    if (list_ == nullptr) return 0;
    for (KeyValueList::iterator it = list_->begin(); !it.atEnd(); ++it)
        if (*it != nullptr && (*it)->getKey() == key) ++count;
    return count;
}

KeyValue* KeyValueFinder::findWithIndex(unsigned short key, int n, int* position) const {
    if (list_ == nullptr) return nullptr;
    int seen = 0;
    int index = 0;
    for (KeyValueList::iterator it = list_->begin(); !it.atEnd(); ++it, ++index) {
        KeyValue* kv = *it;
        if (kv == nullptr || kv->getKey() != key) continue;
        // Compares before incrementing, so n = 1 skips one match and returns the second. A
        // negative n matches nothing, and position is written only on success.
        if (seen++ == n) {
            if (position != nullptr) *position = index;
            return kv;
        }
    }
    return nullptr;
}

KeyValue* KeyValueFinder::find(unsigned short key, int n) const {
    return findWithIndex(key, n, nullptr);
}

KeyValue* KeyValueFinder::getAt(int i) const {
    if (list_ == nullptr) return nullptr;
    // Reading past the end grows the list: getAt(5) on three options appends three null ones and
    // returns null. Later counts include them, which is why the key searches test for null.
    return list_->get(i);
}

std::vector<KeyValue*> grammarOptions(const CmdObject& cmd) {
    // One walk: indexing a linked list per option would be quadratic in
    // the option count, which a range such as e0-65534 makes large.
    std::vector<KeyValue*> options;
    KeyValueList* list = cmd.getKeyValueList();
    if (list == nullptr) return options;
    for (KeyValueList::iterator it = list->begin(); !it.atEnd(); ++it)
        options.push_back(*it);
    return options;
}

// The lists still hold the deleted pointers, so no command sharing these options may read them
// afterwards.
void deleteGrammarOptions(std::vector<KeyValue*>& options) {
    for (KeyValue* option : options)
        delete option;
    options.clear();
}
