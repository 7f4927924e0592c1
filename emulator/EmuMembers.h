// The members of one object of the state file that a family of answers
// reads, found in one walk over the object instead of one map search per
// read. A read keeps the rules and the messages of getU64, getBool and
// getString: a value of the expected kind comes from the table, and any other
// value is read again through them, so that a wrong type is reported with the
// same text as before. The table points into the object, so it serves only
// while the state does not change: made for one answer, or kept for one
// state generation by its owner (see driveMembersOf).
#pragma once

#include "emulator/EmuState.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vt8emu {

// The place of a message: given whole, or made by a callable only when a
// message needs it.
inline std::string_view placeText(std::string_view where) { return where; }
inline std::string_view placeText(const std::string& where) { return where; }
template <typename F, typename = std::enable_if_t<std::is_invocable_r_v<std::string, const F&>>>
std::string placeText(const F& where)
{
    return where();
}

// The names a table looks for, by key (the position in the list), and a
// small hash of them.
class MemberNames {
public:
    MemberNames(std::initializer_list<std::string_view> names);
    size_t size() const { return byKey_.size(); }
    std::string_view name(unsigned key) const { return byKey_[key]; }
    // The key of a name, or -1 when the table does not look for it.
    int keyOf(std::string_view name) const;

private:
    static unsigned bucketOf(std::string_view name)
    {
        return (static_cast<unsigned char>(name.front()) ^ static_cast<unsigned char>(name.back()) * 7u ^
                static_cast<unsigned>(name.size()) * 31u) & 0xFFu;
    }

    std::vector<std::string_view> byKey_;
    std::vector<uint8_t> byBucket_;          // keys grouped by the bucket of their names
    std::array<uint16_t, 257> bucketStart_{};
};

// The value of a member read by getU64 when it is absent, null or a whole
// number; false for any other value (getU64 reads it then: a text, or a
// value it reports as wrong).
bool plainU64(const json* v, uint64_t def, uint64_t& out);

// The members of one object that a MemberNames looks for, by key.
class Members {
public:
    static constexpr size_t kMaxKeys = 72;

    // Walks `obj` once (no member when it is no object).
    Members(const json& obj, const MemberNames& names);

    const json& object() const { return *obj_; }
    // The member, or null when absent (a member whose value is null is there).
    const json* at(unsigned key) const { return at_[key]; }
    bool has(unsigned key) const { return at_[key] != nullptr; }

    // getU64 / getBool / getString of the member `key`.
    template <typename W>
    uint64_t u64(unsigned key, uint64_t def, const W& where) const
    {
        uint64_t v = 0;
        if (plainU64(at_[key], def, v)) return v;
        return getU64(*obj_, names_->name(key), def, placeText(where));
    }
    template <typename W>
    bool flag(unsigned key, bool def, const W& where) const
    {
        const json* v = at_[key];
        if (!v || v->is_null()) return def;
        if (v->is_boolean()) return v->get_ref<const json::boolean_t&>();
        return getBool(*obj_, names_->name(key), def, placeText(where));
    }
    // The text without a copy; `def` when absent.
    template <typename W>
    std::string_view view(unsigned key, std::string_view def, const W& where) const
    {
        const json* v = at_[key];
        if (!v || v->is_null()) return def;
        if (v->is_string()) return v->get_ref<const std::string&>();
        getString(*obj_, names_->name(key), std::string(def), placeText(where));   // reports the wrong type
        return def;
    }
    template <typename W>
    std::string text(unsigned key, std::string_view def, const W& where) const
    {
        return std::string(view(key, def, where));
    }

private:
    const json* obj_;
    const MemberNames* names_;
    const json* at_[kMaxKeys];
};

// Member `key` of each element of the array `list` (getU64 with `def` and
// `where`), read once per state generation: the lists every drive's answer
// searches (the spares by drive, the enclosures by id), in the order a
// range-for over `list` visits its elements. Owned here, dropped when the
// generation changes (hold the reference no longer than the answer); a bad
// value is reported by the first read, as the search itself would.
const std::vector<uint64_t>& memberValues(const json& list, const char* key, uint64_t def, const std::string& where);

}  // namespace vt8emu
