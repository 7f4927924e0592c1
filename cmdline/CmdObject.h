// Parsed commands and their options.
//
// The grammar fills one CmdObject per command line: the verb token, the
// command-processor id (a TOKEN_CPID_* id), the output format, the page size
// and the options in the order the grammar appended them. Each option is a
// KeyValue: a token id as key and a text as value (as typed, empty, or the
// decimal id of a token, e.g. "571" for all objects). The command driver makes
// one copy per addressed controller; the copies share the KeyValue objects
// but own their option lists. Whoever ran the parse collects the options with
// grammarOptions and deletes them with deleteGrammarOptions once every copy
// is gone.
// Command processors read options through a KeyValueFinder on the stack.
#ifndef FRONTEND_CMDOBJECT_H
#define FRONTEND_CMDOBJECT_H

#include <string>
#include <vector>

#include "base/containers/LinkedList.h"

class KeyValue {
public:
    KeyValue(unsigned short key, const std::string& value) : key_(key), value_(value) {}
    KeyValue(const KeyValue& other) = default;
    KeyValue& operator=(const KeyValue& other) = default;
    virtual ~KeyValue() {}

    unsigned short getKey() const { return key_; }
    void setKey(unsigned short key) { key_ = key; }

    std::string getValue() const { return value_; }
    std::string getString() const { return value_; }
    // Valid while the option lives.
    const char* getCString() const { return value_.c_str(); }
    void setValue(const std::string& value) { value_ = value; }

    // Decimal conversion in the manner of atoi: leading blanks, optional sign,
    // digits up to the first other character; 0 without digits.
    int getIntValue() const;
    int getInt() const { return getIntValue(); }
    // Callers keep the low 16 bits.
    unsigned short getUShort() const { return static_cast<unsigned short>(getIntValue()); }
    long long getLongLong() const;

private:
    unsigned short key_;
    std::string value_;
};

typedef LinkedList<KeyValue*> KeyValueList;

class ParsedObject {
public:
    static constexpr unsigned short kNoType = 0xFFFF;
    static constexpr unsigned char kNoController = 255;
    static constexpr unsigned char kAllControllers = 252;
    static constexpr unsigned char kBySasAddress = 254;
    static constexpr unsigned kSasAddressSize = 52;

    ParsedObject();
    virtual ParsedObject* create() const = 0;
    virtual ~ParsedObject() {}

    unsigned short getType() const { return type_; }
    void setType(unsigned short type) { type_ = type; }
    unsigned char getControllerIndex() const { return controllerIndex_; }
    void setControllerIndex(unsigned char index) { controllerIndex_ = index; }
    const char* getSasAddress() const { return sasAddress_; }

protected:
    void setSasAddressUpper(const char* text);

    unsigned short type_;
    unsigned char controllerIndex_;
    unsigned char complete_;
    char sasAddress_[kSasAddressSize];
};

class CmdObject : public ParsedObject {
public:
    CmdObject();
    // Per-controller copy: same verb, id, format and complete flag; its own
    // list holding the same options; page size 0.
    CmdObject(const CmdObject& other, unsigned char controllerIndex);
    // Per-SAS-address copy: as above, controller index 254 and the address in
    // upper case.
    CmdObject(const CmdObject& other, const char* sasAddress);
    CmdObject(const CmdObject&) = delete;
    CmdObject& operator=(const CmdObject&) = delete;
    ~CmdObject() override;

    ParsedObject* create() const override { return new CmdObject(); }

    bool isComplete() const { return complete_ != 0; }
    void setComplete(int complete) { complete_ = complete ? 1 : 0; }
    unsigned short getCpId() const { return cpId_; }
    void setCpId(unsigned short id) { cpId_ = id; }
    int getOutputFormat() const { return outputFormat_; }
    void setOutputFormat(int format) { outputFormat_ = format; }
    int getPageSize() const { return pageSize_; }
    void setPageSize(int size) { pageSize_ = size; }
    KeyValueList* getKeyValueList() const { return options_; }

private:
    void copyFrom(const CmdObject& other);

    unsigned short cpId_;
    KeyValueList* options_;
    int outputFormat_;
    int pageSize_;
};

// Counts and finds options by key; does not own the list.
class KeyValueFinder {
public:
    explicit KeyValueFinder(KeyValueList* list) : list_(list) {}

    int getCount() const;
    int countKey(unsigned short key) const;
    // The n-th (from 0) option with the key, or null when there are fewer.
    KeyValue* find(unsigned short key, int n = 0) const;
    // As find; *position receives the option's position in the whole list.
    KeyValue* findWithIndex(unsigned short key, int n, int* position) const;
    // The i-th option whatever its key (the list's own rule past the end).
    KeyValue* getAt(int i) const;

private:
    KeyValueList* list_;
};

// The options the grammar appended to a parsed command, and their release.
std::vector<KeyValue*> grammarOptions(const CmdObject& cmd);
void deleteGrammarOptions(std::vector<KeyValue*>& options);

#endif
