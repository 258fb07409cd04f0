// SPDX-License-Identifier: MIT
// The constructs that the schema language has and that decode, dump and encode do not read
// yet: count expressions, weighted alternatives and sized groups. A schema that uses one is
// refused before any byte is read, rather than read as if it did not.
#pragma once

#include "schema/Schema.h"

#include <string>

namespace tvnio {

// Empty if every item of `schema` (parsed from `text`) can be read; otherwise the message for
// the first that cannot, in the schema's order, with its place:
//   "schema at line 1, column 7: decode, dump and encode do not read count expressions yet"
std::string FirstUnwalked(const Schema& schema, const std::string& text);

}  // namespace tvnio
