// SPDX-License-Identifier: MIT
// Checked encoding of JSON lines: each field's value is the next line's, its "name" (if it has
// one) checked against the schema's path; a '*' group's rounds go on while lines do, and
// --recount finds a counted group's rounds by the lines' names.
#pragma once

#include "encode/CheckedWriter.h"
#include "encode/LineReader.h"
#include "encode/LongLine.h"
#include "json/FlatLine.h"
#include "json/JsonLine.h"
#include "json/LineNames.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvnio {

// The input could not be read: the caller says why.
struct ReadFailed {};

// Reads `lines` (borrowed) by the schema as CheckedWriter writes them.
class LineSource : public CheckedWriter {
public:
    LineSource(const Schema& schema, const std::string& text, Out& out,
               const EncodeOptions& options, LineReader& lines)
        : CheckedWriter(schema, text, out, options, false), m_lines(lines) {}

    // Whether another line is there, taken or not.
    bool More();

private:
    Type Value(const Item& item, Out& value) override;
    void CheckValue(const Item& item) override;

    std::optional<std::uint64_t> CountOf(const Item& group) override;
    void EnterRounds(const Item& group) override;
    void LeaveRounds(const Item& group, const Rounds& rounds) override;
    bool More(const Item& group, const Rounds& rounds) override;
    void EnterRound(const Item& group, std::uint64_t index) override;

    // Whether the next line is named in a round of `group`.
    bool NextInRounds(const Item& group);
    bool Flat();
    // The line that More() found, parsed into m_line, or into m_longLine where it is too long
    // for the reader's buffer.
    void Pending();
    // Takes the long line found, its value written to `value` or held in m_long.
    Type TakeLong(Out& value);
    std::string PendingName();

    LineReader& m_lines;
    bool m_pending = false;                // a line has been found and not yet taken
    std::optional<JsonLine> m_line;        // the line found, once parsed
    std::unique_ptr<LongLine> m_longLine;  // or the line found, if it is long
    FlatLine m_flat;                       // or the line found, read in place (Flat())
    bool m_hasName = false;                // whether the line taken last has a "name"
    std::string_view m_name;               // and its text, if it is a string: in the line's
    std::string m_nameText;                // bytes, or here where the line is not read in place
    bool m_nameIsString = false;
    std::vector<std::uint64_t> m_indices;  // CheckValue's, kept so that each is allocated once
    std::string m_fieldPath;
    LineNames m_names;
    std::uint64_t m_taken = 0;  // lines taken
    // For each repeated group being walked, innermost last: the lines taken when its latest
    // round began.
    std::vector<std::uint64_t> m_roundStarts;
};

}  // namespace tvnio
