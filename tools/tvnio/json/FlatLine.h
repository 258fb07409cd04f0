// SPDX-License-Identifier: MIT
// FlatLine: a JSON line of the plain shape that decode prints, read in place in one pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tvnio {

// One member of a flat line. Its name and text point into the line that was parsed.
struct FlatValue {
    enum class Kind : unsigned char { String, Integer, Decimal, True, False, Null };
    std::string_view name;
    std::string_view text;  // a string's UTF-8 (its escapes undone), or a number's text
    Kind kind = Kind::Null;
    bool negative = false;        // an Integer: its sign, and
    std::uint64_t magnitude = 0;  // its magnitude
    double decimal = 0;           // a Decimal: the double that its text gives, rounded once
};

// The lines that decode prints have one shape: an object of a few members, no spaces, names
// of plain ASCII, numbers that a double or 64 bits hold, strings of well-formed UTF-8 and
// JSON's escapes. Parse() takes a line of exactly that shape and refuses (returns false for)
// anything else, however valid: spaces, escapes or bytes beyond ASCII in a name, -0, more
// than kMost members, a name twice, a number beyond 64 bits or beyond a double's finite range.
// Strings are refused where the JSON library would refuse them (UTF-8 that is ill-formed, not
// in its shortest form, of a surrogate or beyond U+10FFFF; a bad escape), and where its text
// would be rewritten on the way to it: an escape of a lone surrogate, and U+FDD0 in any form.
// Such a line is for the JSON library to read, with its own messages; every line taken here
// reads as the JSON library reads it, each string the same UTF-8.
//
// The line is borrowed: the members point into it (a string with escapes into this object's
// copy of it, undone), until the next Parse().
//
// One FlatLine is best kept for line after line: its members and its copy's room are made
// once, not for each line.
class FlatLine {
public:
    static constexpr std::size_t kMost = 8;
    // The members that decode's lines have, found without a search of the names.
    enum class Known : unsigned char { Offset, Name, Type, Value, Bits, Other };

    bool Parse(std::string_view line);
    // A line of `count` (at most kMost) members that another reader found, each name once,
    // of the same meaning as Parse() gives them; their names and texts are borrowed likewise.
    void Assign(const FlatValue* values, std::size_t count);
    std::size_t Size() const { return m_count; }
    const FlatValue& operator[](std::size_t i) const { return m_values[i]; }
    // The member of that name, or null.
    const FlatValue* Find(std::string_view name) const;
    const FlatValue* Find(Known name) const {
        const unsigned char at = m_known[static_cast<std::size_t>(name)];
        return at == kAbsent ? nullptr : &m_values[at];
    }
    // How many members have a name other than the known ones.
    std::size_t Others() const { return m_others; }

private:
    bool Value(const char** p, const char* end, FlatValue* v);
    bool String(const char** p, const char* end, std::string_view* text);

    bool Add(FlatValue& v, Known known);

    static constexpr unsigned char kAbsent = 0xFF;
    static constexpr std::size_t kKnown = static_cast<std::size_t>(Known::Other) + 1;

    FlatValue m_values[kMost];
    std::size_t m_count = 0;
    // Where each known member is, or kAbsent (Other's, always: Find(Known::Other) is null).
    unsigned char m_known[kKnown] = {kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent};
    std::size_t m_others = 0;
    // The strings with escapes, undone, from the line's first such string on: each escape is
    // longer than what it stands for, so they fit in the line's size, made room for once.
    std::string m_unescaped;
    std::size_t m_lineSize = 0;
    std::size_t m_put = 0;  // where the next one goes
};

}  // namespace tvnio
