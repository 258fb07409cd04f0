// SPDX-License-Identifier: MIT
// Whether --recount can set the fields of a schema's count expressions and sizes: it writes a
// field from the rounds or the bytes it wrote, which it can do only where the expression is
// that field alone or that field plus, minus or times a number.
#pragma once

#include "schema/Schema.h"

#include <string>

namespace tvnio {

// Empty if --recount can set every field that `schema` (parsed from `text`) counts or sizes by
// an expression; otherwise the message for the first expression that it cannot, in the
// schema's order, with the place of its item:
//   "--recount sets a count's field only where the count is that field plus, minus or times a
//    number: {a + b} of the group at line 1, column 15 is not"
std::string UnsolvedForRecount(const Schema& schema, const std::string& text);

}  // namespace tvnio
