// SPDX-License-Identifier: MIT
// EventWriter: a field's value that a document gives as one scalar event, written straight from
// the event, without a node or the JSON library's values on the way.
#pragma once

#include "encode/DocumentEvents.h"
#include "schema/Schema.h"

#include <tarvon/io/DataOutputStream.h>

namespace tvnio {

// Writes `event`, a document's scalar, as the value of a field of `type`, for the types and
// forms that WriteFlat writes, and returns true: exactly the bytes that the line
// {"type": type, "value": event} gives through WriteLine. Anything else (an object, a string
// that carries a lone surrogate or U+FDD0, a number beyond 64 bits that is not a decimal, a
// value that the type does not take) it leaves alone: it returns false and writes nothing.
// Declining is always safe: the caller then takes the value's general way, which gives the same
// bytes; only what it accepts must be exact.
bool WriteEvent(tarvon::io::CDataOutputStream& out, const Event& event, Type type);

}  // namespace tvnio
