// SPDX-License-Identifier: MIT
// FlatWriter: the value of a JSON line read in place, written without the JSON library's values.
#pragma once

#include "json/FlatLine.h"
#include "schema/Schema.h"

#include <tarvon/io/DataOutputStream.h>

namespace tvnio {

// Writes the value of `line` to `out` and sets *type, for the lines that decode prints of the
// common types (bool, the integers, float, double, utf, bytes, raw), each with no
// member but "offset", "name", "type", "value" and, for a float or double, "bits". It writes
// exactly what WriteLine writes for such a line. Anything else, including every line that
// WriteLine would refuse, it leaves alone: it returns false and writes nothing, and the line
// is for WriteLine to write or refuse with its message.
bool WriteFlat(tarvon::io::CDataOutputStream& out, const FlatLine& line, Type* type);
// The same for a value of `type` whose members are known: `value` (null where there is none)
// and, for a float or double, `bits` (or null).
bool WriteFlatValue(tarvon::io::CDataOutputStream& out, Type type, const FlatValue* value,
                    const FlatValue* bits);

}  // namespace tvnio
