// SPDX-License-Identifier: MIT
// FlatLine: a JSON line of the plain shape that decode prints, read in place in one pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tvnio {

// One member of a flat line. Its name and text point into the line that was parsed.
struct FlatValue {
    enum class Kind : unsigned char { String, Integer, Decimal, True, False, Null };
    std::string_view name;
    std::string_view text;  // a string's bytes (without its quotes), or a number's text
    Kind kind = Kind::Null;
    bool negative = false;        // an Integer: its sign, and
    std::uint64_t magnitude = 0;  // its magnitude
    double decimal = 0;           // a Decimal: the double that its text gives, rounded once
};

// The lines that decode prints have one shape: an object of a few members, no spaces, names
// and strings of plain ASCII, numbers that a double or 64 bits hold. Parse() takes a line of
// exactly that shape and refuses (returns false for) anything else, however valid: spaces,
// escapes, bytes beyond ASCII, -0, more than kMost members, a name twice, a number beyond
// 64 bits or beyond a double's finite range. Such a line is for the JSON library to read, with
// its own messages; every line taken here reads as the JSON library reads it.
//
// The line is borrowed: the members point into it, until the next Parse().
class FlatLine {
public:
    static constexpr std::size_t kMost = 8;

    bool Parse(std::string_view line);
    std::size_t Size() const { return m_count; }
    const FlatValue& operator[](std::size_t i) const { return m_values[i]; }
    // The member of that name, or null.
    const FlatValue* Find(std::string_view name) const;

private:
    FlatValue m_values[kMost];
    std::size_t m_count = 0;
};

}  // namespace tvnio
