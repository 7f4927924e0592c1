// Record fixtures for the controller section tests: controller information
// and property records with masks built field by field, and a flattening of
// a section object into (name, "S:text" | "N:number") rows.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "datamgr/sections/CtrlSections.h"
#include "output/json/Json.h"
#include "storagelib/abi/Kv8CtrlRecords.h"

namespace dmtest {

typedef std::vector<std::pair<std::string, std::string>> Rows;

// Members in order; strings as "S:<text>", numbers as "N:<value>", arrays
// as "A:<count>", objects as "O:<count>".
Rows rowsOf(const json::Object& object);
std::string valueOf(const json::Object& object, const std::string& name);
bool hasRow(const json::Object& object, const std::string& name);
std::vector<std::string> namesOf(const json::Object& object);

// Marks a field filled in a mask the way firmware does: a number with 1,
// a flag or code with all of its bits.
void markField(uint8_t* mask, Kv8Field f);

struct InfoFixture {
    uint8_t st[KV8_CTRL_STATIC_INFO_BYTES];
    uint8_t stMask[KV8_CTRL_STATIC_INFO_BYTES];
    uint8_t dyn[KV8_CTRL_DYNAMIC_INFO_BYTES];
    uint8_t dynMask[KV8_CTRL_DYNAMIC_INFO_BYTES];

    InfoFixture()
    {
        std::memset(st, 0, sizeof(st));
        std::memset(stMask, 0, sizeof(stMask));
        std::memset(dyn, 0, sizeof(dyn));
        std::memset(dynMask, 0, sizeof(dynMask));
    }
    // Value and populated mark together.
    void setStatic(Kv8Field f, uint64_t v, bool populated = true)
    {
        kv8Store(st, f, v);
        if (populated)
            markField(stMask, f);
    }
    void setDynamic(Kv8Field f, uint64_t v, bool populated = true)
    {
        kv8Store(dyn, f, v);
        if (populated)
            markField(dynMask, f);
    }
    ctrlsections::CtrlInfoRecords records() const { return {st, stMask, dyn, dynMask}; }
};

struct PropFixture {
    uint8_t current[KV8_CTRL_PROP_BYTES];
    uint8_t populated[KV8_CTRL_PROP_BYTES];

    PropFixture()
    {
        std::memset(current, 0, sizeof(current));
        std::memset(populated, 0, sizeof(populated));
    }
    void set(Kv8Field f, uint64_t v, bool filled = true)
    {
        kv8Store(current, f, v);
        if (filled)
            markField(populated, f);
    }
    ctrlsections::CtrlPropRecords records() const { return {current, populated}; }
};

}  // namespace dmtest
