// SPDX-License-Identifier: MIT
// LongLine: a JSON line too long for the reader's buffer, written in memory that does not grow
// with it, by way of a temporary file.
#pragma once

#include "encode/LineReader.h"
#include "schema/Schema.h"

#include <tarvon/io/DataOutputStream.h>

namespace tvnio {

// Writes the value of the current line of `lines`, one that Whole() found too long for the
// reader's buffer (lines.Long()), and returns its type, as Encode's WriteLine would.
//
// The line is copied, as it comes, to a temporary file in $TMPDIR (or /tmp), which is removed
// from its folder as soon as it is made, so that nothing is left of it however the run ends.
// A line of decode's shape whose value is hex (bytes, raw) or a string of ASCII (utf, chars) is
// read from there twice, a piece at a time: once to check all of it, once to write it (a bytes
// value's count comes first, and only the whole line gives it). Memory: the pieces, and the
// line's other members. Any other line is read again from the file by the JSON library, which
// holds it whole, with its messages.
//
// Throws LineError for a line that is refused, and what `out` throws. A read that fails
// throws a LineError too, with lines.Failed() set. A temporary file that cannot be made or
// written is a LineError that says so.
Type WriteLongLine(LineReader& lines, tarvon::io::CDataOutputStream& out);

}  // namespace tvnio
