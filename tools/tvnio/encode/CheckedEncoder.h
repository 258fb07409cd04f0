// SPDX-License-Identifier: MIT
// encode --schema: JSON lines or a JSON document written as Encode writes lines, each value
// checked against the schema.
#pragma once

#include "encode/LineReader.h"
#include "schema/Schema.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <streambuf>
#include <string>

namespace tvnio {

struct EncodeOptions {
    // --recount: each count field and each raw{name} size field takes its value from the data
    // after it (the rounds of the groups it counts, the size of the raw value), and is written
    // again through `patch` once that is known: its offset in the output and its new bytes.
    // `patch` returns false if the output failed. In the lines form a counted group's rounds
    // are the consecutive lines whose "name" starts with the group's path and "[" (so every
    // field and repeated group must be named: UnnamedForDocument).
    bool recount = false;
    std::function<bool(std::uint64_t offset, const std::string& bytes)> patch;
    // A document's members held back (see HeldValues) stay in memory up to this many bytes
    // (their strings' spare room may take as much again).
    std::size_t holdBudget = std::size_t{8} << 20;
};

// A document, read from `source` (borrowed) as it arrives: `held` are its bytes already read,
// the first of them on line `firstLine`. A failed read is 2, why in *readError, nothing on err.
struct DocumentInput {
    std::streambuf* source = nullptr;
    std::string held;
    std::size_t firstLine = 1;
    std::string* readError = nullptr;
};

// Writes the values of `lines` to `out` as Encode does, reading them by `schema` (parsed from
// `text`, for the places that messages name) as decode would: each line must have the type of
// the schema's next field (raw the field's size, a constant its value); a group is read as
// many times as its count, or its count field, says, or to the end of the lines for a '*'
// group; a switch reads the alternative that its selector's line chose; and no line may be
// left after the schema's end. A group whose time round wrote no bytes stops there, as
// decoding does. Returns 0; or 1 after one line on `err` naming the line (or the end of the
// lines), what is wrong and the schema's line and column, the values before it written; or 1
// with nothing on `err` if `out` failed; or 2 with nothing on `err` if reading failed
// (lines.Error() says why).
int EncodeChecked(const Schema& schema, const std::string& text, LineReader& lines,
                  std::ostream& out, std::ostream& err, const EncodeOptions& options = {});

// The same for a JSON document, read as it arrives and written as it is read (DocumentStream),
// in bounded memory: each member is found by the schema's names, and those that come before
// the schema wants them are held until it does (HeldValues); a named
// group read once and a named switch are objects, a repeated group an array of objects (as
// many as its count, or its count field, says; any number for a '*' group); a value is what a
// line's "value" holds, or an object of "value" and the members that a line may have besides.
// A member missing, one that the schema does not have, or one that does not fit is 1 after one
// line on `err` that names its path and the schema's line and column. A document that is not
// one (DocumentError) is 1 after its line on `err`, in place of any other trouble, wherever it
// lies; a temporary file that fails is 2 after one line on `err`. The schema must name every
// field and repeated group (UnnamedForDocument is empty): the caller checks that once, where it
// parses the schema.
int EncodeDocument(const Schema& schema, const std::string& text, DocumentInput input,
                   std::ostream& out, std::ostream& err, const EncodeOptions& options = {});

}  // namespace tvnio
