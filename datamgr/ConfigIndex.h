// Where the records of one configuration read are, by the ids their readers
// look them up by. The lists of a configuration name each other by id (a
// span its virtual drive and array, a drive-map row its array, a spare-map
// row its drive); finding each named record by walking the named list from
// its start costs the product of two lists' lengths, which a controller's
// answer sets. Each list is indexed once, in list order, instead.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "storagelib/abi/Answer.h"

// The positions of a list's elements by a 16-bit id each carries at the
// same offset, in list order within one id.
class KeyedPositions {
public:
    static constexpr size_t kNone = static_cast<size_t>(-1);

    KeyedPositions() = default;
    // keyOffset + 2 lies within the record the view was made for.
    KeyedPositions(const fw::ReplyArrayView& list, size_t keyOffset)
    {
        entries_.reserve(list.count());
        for (size_t i = 0; i < list.count(); ++i)
            entries_.push_back({fw::u16(list.at(i), keyOffset), i});
        std::stable_sort(entries_.begin(), entries_.end(),
                         [](const Entry& a, const Entry& b) { return a.first < b.first; });
    }

    // fn(position) for each element with that id, in list order, while fn
    // returns true.
    template <typename Fn>
    void forEach(uint16_t key, Fn fn) const
    {
        auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                                   [](const Entry& e, uint16_t k) { return e.first < k; });
        for (; it != entries_.end() && it->first == key; ++it)
            if (!fn(it->second))
                return;
    }
    // How many elements carry that id.
    size_t count(uint16_t key) const
    {
        size_t n = 0;
        forEach(key, [&n](size_t) {
            ++n;
            return true;
        });
        return n;
    }
    // The first element with that id, or kNone.
    size_t first(uint16_t key) const
    {
        size_t found = kNone;
        forEach(key, [&found](size_t at) {
            found = at;
            return false;
        });
        return found;
    }

private:
    using Entry = std::pair<uint16_t, size_t>;
    std::vector<Entry> entries_;
};

// The lists of the configuration kept, indexed by the ids the object model
// is built from.
struct ConfigIndex {
    KeyedPositions propsByTarget;      // LD properties, by target id
    KeyedPositions paramsByTarget;     // LD parameters, by target id
    KeyedPositions spansByTarget;      // spans, by the target id of their LD
    KeyedPositions arraysByRef;        // arrays, by array reference
    KeyedPositions driveRowsByRef;     // drive-map rows, by array reference
    KeyedPositions spareRowsByDrive;   // spare-map rows, by the spare's device id
};
