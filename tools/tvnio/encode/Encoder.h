// SPDX-License-Identifier: MIT
// Reads JSON lines in the form that Decode prints and writes the stream they describe.
#pragma once

#include "encode/LineReader.h"
#include "json/JsonLine.h"
#include "schema/Schema.h"

#include <tarvon/io/DataOutputStream.h>

#include <istream>
#include <ostream>
#include <vector>

namespace tvnio {

// Writes one value for each JSON line of `lines` to `out` (blank lines are skipped; "offset" and
// "name" are ignored), and appends its type to `types` where that is not null. A line at a time:
// the memory it takes does not grow with the input. A line longer than the reader's buffer goes
// through a temporary file (WriteLongLine), its long strings read from there in pieces, so
// that its memory does not grow with it either. Returns 0, or 1 after one line on `err` that names
// the line and what is wrong with it; the values of the lines before it have been written. If `out`
// fails, returns 1 with nothing on `err`: the caller reports the output's failure. If reading
// fails, returns 2 with nothing on `err`: lines.Error() says why. A line whose "type" names no
// type. On the first line it may be a JSON document with a member "type" that was taken for a line.
struct UnknownType : LineError {
    using LineError::LineError;
};

// Writes the value of one JSON line to `out` and returns its type. Throws LineError for a line
// that is not one of the forms Decode prints, and what `out` throws.
Type WriteLine(tarvon::io::CDataOutputStream& out, const JsonLine& line);

// The count of a bytes or chars value of `size` bytes or units, as WriteLine writes it: where
// the line has "count" it must agree with the value, or be negative (a count that no payload
// follows) with an empty value. Throws LineError otherwise, and for a value too long for an
// int's count.
int ArrayCount(const JsonLine& line, std::uint64_t size, const std::string& type);

int Encode(LineReader& lines, std::ostream& out, std::ostream& err,
           std::vector<Type>* types = nullptr);
// Called in a catch block while writing the current line of `lines`: reports the exception
// being handled as Encode does and returns the exit status (a LineError: 1 after one line on
// `err`, or 2 with nothing if reading failed; a string too long: 1 after one line; the output's
// failure: 1 with nothing). Any other exception is thrown on.
int LineFailure(const LineReader& lines, std::ostream& err);
// The same for the lines of `in`.
int Encode(std::istream& in, std::ostream& out, std::ostream& err,
           std::vector<Type>* types = nullptr);

}  // namespace tvnio
