// SPDX-License-Identifier: MIT
// Where a count or a size comes from, for every reader and writer of a stream alike: a counted
// group's count and a raw field's size (a field's value, or an expression over fields), and a
// sized group's size, each worked out once where it is taken, from the latest values of the
// fields before it.
#pragma once

#include "schema/Schema.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tvnio {

// The value of the count of `item` (a group or raw field of Repeat::ByField or ByExpression)
// with the fields' values in `slots`; nothing where working out an expression overflows 64
// bits, which is bad data.
std::optional<std::int64_t> CountValue(const Item& item, const long long* slots);
// The size of the sized group `item`, alike.
std::optional<std::int64_t> SizeValue(const Item& item, const long long* slots);

// The count of `item` as messages name it, quoted as the schema writes it: "\"n\"" or
// "\"n - 1\"".
std::string CountName(const Item& item);
// The sized group's size alike: "\"length\"", "\"8\"".
std::string SizeName(const Item& item);

// The expression that --recount solves for the field that `item` (a group or raw field whose
// count, or a group whose size, is a field or an expression) is counted or sized by; null for a
// count by a field's name alone (its value is the count).
const Expression* RecountedBy(const Item& item);

}  // namespace tvnio
