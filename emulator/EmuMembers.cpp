/*
 * Gives fast access to named members of JSON objects. A MemberNames table sorts its names into
 * hash buckets once; Members then walks an object a single time and stores a pointer to each known
 * value under the name's key. Lists of numbers and drive objects are looked up by address and kept
 * between calls. Those results hold pointers into the JSON, so they are dropped as soon as the
 * generation watch reports a move.
 */
#include "emulator/EmuMembers.h"
#include "emulator/EmuDriveMembers.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <unordered_map>

namespace vt8emu {

MemberNames::MemberNames(std::initializer_list<std::string_view> names) : byKey_(names)
{
    if (byKey_.size() > Members::kMaxKeys || std::count(byKey_.begin(), byKey_.end(), std::string_view()))
        fatal("a member table takes up to 72 names, none of them empty");
    byBucket_.resize(byKey_.size());
    for (unsigned k = 0; k < byBucket_.size(); ++k) byBucket_[k] = static_cast<uint8_t>(k);
    // A stable sort keeps table order within a bucket, so a name listed twice resolves to its
    // first key.
    std::stable_sort(byBucket_.begin(), byBucket_.end(),
                     [&](uint8_t a, uint8_t b) { return bucketOf(byKey_[a]) < bucketOf(byKey_[b]); });
    size_t j = 0;
    for (unsigned b = 0; b < 256; ++b) {
        bucketStart_[b] = static_cast<uint16_t>(j);
        while (j < byBucket_.size() && bucketOf(byKey_[byBucket_[j]]) == b) ++j;
    }
    bucketStart_[256] = static_cast<uint16_t>(j);
}

int MemberNames::keyOf(std::string_view name) const
{
    if (name.empty()) return -1;
    const unsigned b = bucketOf(name);
    // Bucket b ends where b + 1 starts, which is why the table has a 257th entry.
    for (size_t j = bucketStart_[b]; j < bucketStart_[b + 1]; ++j)
        if (byKey_[byBucket_[j]] == name) return byBucket_[j];
    return -1;
}

// Returns false for negative numbers, fractions and other types, leaving out untouched for the
// caller to handle.
bool plainU64(const json* v, uint64_t def, uint64_t& out)
{
    if (!v || v->is_null()) {
        out = def;
        return true;
    }
    if (v->is_number_unsigned()) {
        out = v->get_ref<const json::number_unsigned_t&>();
        return true;
    }
    if (v->is_number_integer() && v->get_ref<const json::number_integer_t&>() >= 0) {
        out = static_cast<uint64_t>(v->get_ref<const json::number_integer_t&>());
        return true;
    }
    return false;
}

Members::Members(const json& obj, const MemberNames& names) : obj_(&obj), names_(&names)
{
    // Members the object lacks stay null, and a value that is not an object leaves them all null.
    std::fill(at_, at_ + names.size(), nullptr);
    if (!obj.is_object()) return;
    for (const auto& [name, value] : obj.get_ref<const json::object_t&>()) {
        const int key = names.keyOf(name);
        if (key >= 0) at_[key] = &value;
    }
}

const std::vector<uint64_t>& memberValues(const json& list, const char* key, uint64_t def, const std::string& where)
{
    struct Kept {
        const json* list;
        const char* key;
        uint64_t def;
        std::vector<uint64_t> values;
    };
    static std::deque<Kept> kept;   // a deque: a list kept stays where it is while others are added
    static GenerationWatch watch;
    if (watch.moved()) kept.clear();
    // The default is part of the match, since it is baked into the values.
    for (const Kept& k : kept)
        if (k.list == &list && std::strcmp(k.key, key) == 0 && k.def == def) return k.values;
    std::vector<uint64_t> values;
    values.reserve(list.size());
    for (const json& e : list) values.push_back(getU64(e, key, def, where));
    kept.push_back({&list, key, def, std::move(values)});
    return kept.back().values;
}

const DriveMembers& driveMembersOf(const json& drive)
{
    // Entries of an unordered_map don't move when it grows, so returned references last until the
    // next clear.
    static std::unordered_map<const json*, DriveMembers> kept;
    static GenerationWatch watch;
    if (watch.moved()) kept.clear();
    auto it = kept.find(&drive);
    if (it == kept.end()) it = kept.emplace(&drive, DriveMembers(drive)).first;
    return it->second;
}

const MemberNames& driveMemberNames()
{
#define VT8EMU_DRIVE_NAME(name) #name,
    static const MemberNames names{VT8EMU_DRIVE_MEMBERS(VT8EMU_DRIVE_NAME)};
#undef VT8EMU_DRIVE_NAME
    return names;
}

}  // namespace vt8emu
