// SPDX-License-Identifier: MIT
#include "schema/Counts.h"

namespace tvnio {

// Takes an item's count from its expression or straight from its slot, depending on how it
// repeats, and its size from an expression; the names quote the matching schema text.
std::optional<std::int64_t> CountValue(const Item& item, const long long* slots) {
    if (item.repeat == Repeat::ByExpression) return item.count.Evaluate(slots);
    return slots[item.countSlot];
}

std::optional<std::int64_t> SizeValue(const Item& item, const long long* slots) {
    return item.size.Evaluate(slots);
}

std::string CountName(const Item& item) {
    return "\"" + (item.repeat == Repeat::ByExpression ? item.count.text() : item.countName) + "\"";
}

std::string SizeName(const Item& item) { return "\"" + item.size.text() + "\""; }

const Expression* RecountedBy(const Item& item) {
    // A size goes before a count; a fixed count yields null too.
    if (!item.size.empty()) return &item.size;
    return item.repeat == Repeat::ByExpression ? &item.count : nullptr;
}

}  // namespace tvnio
