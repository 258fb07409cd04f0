// SPDX-License-Identifier: MIT
// encode --schema: JSON lines written as Encode writes them, each checked against the schema.
#pragma once

#include "LineReader.h"
#include "Schema.h"

#include <ostream>
#include <string>

namespace tvnio {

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
                  std::ostream& out, std::ostream& err);

}  // namespace tvnio
