// SPDX-License-Identifier: MIT
// LongLine: a JSON line too long for the reader's buffer, written in memory that does not grow
// with it, by way of a temporary file.
#pragma once

#include "encode/LineReader.h"
#include "encode/LongValue.h"
#include "schema/Schema.h"

#include <tarvon/io/DataOutputStream.h>

#include <memory>
#include <string>

namespace tvnio {

// The current line of `lines`, one that Whole() found too long for the reader's buffer
// (lines.Long()), taken to its end when it is made.
//
// The line is copied, as it comes, to a temporary file in $TMPDIR (or /tmp), which is removed
// from its folder as soon as it is made, so that nothing is left of it however the run ends.
// It is read from there by the pull parser (LongMembers), each string of more than a piece
// (kStringPiece) measured and read again in pieces where it is written: memory is a few
// pieces and the line's short members. A line that is not valid JSON (or names a member
// twice), or that holds a NUL, is read again by the JSON library, for its messages: that
// reading holds its strings whole.
//
// Throws LineError for a line that is refused, and what `out` throws. A read that fails
// throws a LineError too, with lines.Failed() set. A temporary file that cannot be made or
// written is a LineError that says so. One thread.
class LongLine {
public:
    explicit LongLine(LineReader& lines);
    ~LongLine();
    LongLine(const LongLine&) = delete;
    LongLine& operator=(const LongLine&) = delete;

    // The line's "name" member, or null if it has none; *isString says whether it is a string
    // (then the result is its text).
    const std::string* Name(bool* isString);
    // Writes the value as Encode's WriteLine would, once, and returns its type. If `held` is
    // given, a bytes, raw or chars value read in pieces goes to a LongValue put there instead,
    // its count (if it has one) left for the LongValue to write; any other value goes to `out`.
    Type Write(tarvon::io::CDataOutputStream& out, std::unique_ptr<LongValue>* held = nullptr);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// LongLine(lines).Write(out).
Type WriteLongLine(LineReader& lines, tarvon::io::CDataOutputStream& out);

}  // namespace tvnio
