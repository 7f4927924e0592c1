// Lookups in the constant catalogues: arrays of rows with an int member
// `code`, kept in code order so that a lookup is a binary search. A table
// found out of order (a row added in the wrong place) is still searched row
// by row, so lookups stay right while the order test fails.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>

template <typename Row, size_t N>
bool codeTableSorted(const Row (&table)[N])
{
    return std::is_sorted(std::begin(table), std::end(table),
                          [](const Row& a, const Row& b) { return a.code < b.code; });
}

// The first row of the code, or null.
template <typename Row, size_t N>
const Row* findCodeRow(const Row (&table)[N], int code, bool sorted)
{
    if (!sorted) {
        for (const Row& row : table)
            if (row.code == code) return &row;
        return nullptr;
    }
    const Row* it = std::lower_bound(std::begin(table), std::end(table), code,
                                     [](const Row& row, int c) { return row.code < c; });
    return it == std::end(table) || it->code != code ? nullptr : it;
}
