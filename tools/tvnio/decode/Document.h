// SPDX-License-Identifier: MIT
// decode --json: the values that a schema names as one JSON document, written as they are read.
//
// The document is an object of the top level's named fields and groups, in schema order: a
// named group read once and a named switch are objects of their members, a named repeated group
// an array of one object a round; an unnamed group read once or unnamed switch gives its
// members to the object around it. The schema must name every field and every repeated group
// (UnnamedForDocument says which does not). It is laid out as `jq .` prints: two spaces of
// indent a level, a member a line, `"key": value`, [] and {} when empty, a newline at the end.
//
// A value is the JSON lines' "value", except that a long is a string of its digits unless
// numbers are asked for, and that a value whose line has a member beyond a finite float's
// "bits" ("bits" of a NaN or an infinity, "byte", "count", "encoded") is an object of "value"
// (null for a NaN or an infinity) and those members, on one line: {"value":true,"byte":2}.
// A value too large to be handed on whole is written in pieces inside its member.
//
// Nothing is written before the first member. On bad data the document stops where the lines
// would, unclosed, and the failure is said as the lines' is.
#pragma once

#include "decode/Decoder.h"
#include "decode/Input.h"
#include "schema/Schema.h"

#include <cstddef>
#include <ostream>

namespace tvnio {

// Decodes `input` by `schema` (which UnnamedForDocument accepts) into a document on `out`;
// `int64Numbers` writes long values as JSON numbers. Returns as DecodeAndReport does; the
// document is closed only when it returns 0. `options.rest` must be false.
int DecodeDocument(const Schema& schema, Input& input, std::ostream& out, std::ostream& err,
                   bool int64Numbers, std::size_t wholeValue = kWholeValue,
                   const DecodeOptions& options = DecodeOptions());

}  // namespace tvnio
