// SPDX-License-Identifier: MIT
// The JSON forms of values that a JSON library cannot give as they are: strings of 16-bit
// units that may hold lone surrogates, floating-point numbers in their shortest form, hex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tvnio {

// A JSON string literal of `units`: pairs and other characters as UTF-8, lone surrogates,
// U+0000 and control characters as \uXXXX escapes, so that every unit is kept.
std::string QuoteUnits(const std::u16string& units);
// QuoteUnits' text of `count` units appended to `out`; AppendQuotedAscii the same for `count`
// bytes below 0x80, each one unit (other bytes it copies as they are). Both make room once and
// write through a pointer: the decoder quotes every string it reads this way, with no string of its
// own per value.
void AppendQuoted(std::string& out, const char16_t* units, std::size_t count);
void AppendQuotedAscii(std::string& out, const char* bytes, std::size_t count);

// Whether `units` hold a surrogate that is not half of a pair: what JSON text cannot carry
// through other readers (jq refuses a lone high one and turns a lone low one into U+FFFD).
bool HasLoneSurrogate(const std::u16string& units);
// `units` with each lone surrogate replaced by U+FFFD, which every reader keeps.
std::u16string Replaced(std::u16string units);
// Units as hex, four digits a unit ("0041d800"), and back (std::invalid_argument otherwise).
std::string HexOfUnits(const std::u16string& units);
std::u16string UnitsOfHex(const std::string& hex);

// JSON text parsers reject a \uXXXX escape of a lone surrogate. ParserText takes a line's bytes
// one at a time and hands them on with each such escape (and each U+FDD0 already in a string)
// rewritten into a pair that starts with the noncharacter U+FDD0, so that the line parses;
// UnitsOf turns a string parsed from such a line back into its units. Outside strings it hands
// on the number -0 as -0.0 (an exponent's -0 as it is), which parsers keep as a negative zero (they
// read -0 as the integer 0, which has no sign). It holds back at most the twelve bytes of two
// escapes that might be a pair.
class ParserText {
public:
    // The line's next byte; End() after its last.
    void Put(char c);
    void Put(const char* bytes, std::size_t count);
    void End();
    // The next byte for the parser (0 to 255), or -1 while there is none.
    int Take() {
        if (m_next < m_ready.size()) return static_cast<unsigned char>(m_ready[m_next++]);
        m_ready.clear();
        m_next = 0;
        return -1;
    }

    // The bytes ready for the parser, and all of them taken at once (appended to `into`).
    std::size_t Ready() const { return m_ready.size() - m_next; }
    void TakeAll(std::string* into) {
        into->append(m_ready, m_next, std::string::npos);
        m_ready.clear();
        m_next = 0;
    }

private:
    void Settle(bool ended);
    void Pass(std::size_t count);
    void Drop(std::size_t count);
    void Escape(unsigned unit);

    bool m_inString = false;
    bool m_afterE = false;  // the last byte outside strings was an exponent's 'e' or 'E'
    std::string m_held;     // bytes of a string that may still be rewritten
    std::string m_ready;    // bytes for the parser, from m_ready[m_next]
    std::size_t m_next = 0;
};

std::u16string UnitsOf(const std::string& utf8);
// The number of units of UnitsOf(utf8), without them.
std::size_t UnitCount(const std::string& utf8);
// UnitsOf a piece at a time: the units from utf8[*at] on, at most `room` (2 or more) of them,
// into `units`; moves *at past their bytes and returns how many there are (0 at the end).
std::size_t UnitsOf(const std::string& utf8, std::size_t* at, char16_t* units, std::size_t room);
// The same units as a chars value's payload holds them, low byte first: at most kUnitPiece
// units from utf8[*at] on, into `bytes` (2 * kUnitPiece of room); returns how many bytes.
constexpr std::size_t kUnitPiece = 4096;
std::size_t CharsBytesOf(const std::string& utf8, std::size_t* at, char* bytes);

// The shortest decimal form that reads back to the same bits (finite values only).
std::string Shortest(float v);
std::string Shortest(double v);
// Shortest(v) appended to `out`.
void AppendShortest(std::string& out, float v);
void AppendShortest(std::string& out, double v);

// The JSON number `text` rounded once, straight to the type (never through double on the way
// to float). False for anything else, and for a value beyond the type's finite range.
bool DecimalTo(const std::string& text, float* value);
bool DecimalTo(const std::string& text, double* value);

// `utf8` with the characters that a terminal would take as controls (U+0000 to U+001F, U+007F to
// U+009F) and the invisible ones that reorder or hide the text around them (U+200B to U+200F,
// U+2028 to U+202E, U+2066 to U+2069, U+FEFF) as \uXXXX escapes, and each byte that is no part
// of a well-formed UTF-8 character (a file name need not be UTF-8) as \xHH, so that text from
// the input can be shown as it is otherwise.
std::string Printable(const std::string& utf8);
// Printable(utf8) appended to `out`.
void AppendPrintable(std::string& out, std::string_view utf8);
// Whether Printable(utf8) is `utf8` itself.
bool IsPrintable(std::string_view utf8);

// What the JSON number `text`, in decimal or exponent form (5.0, 1e+18), is as an integer,
// judged from its digits alone, never through a double: an integer (its sign and magnitude
// set), a value with a fraction, an integer beyond 64 bits, or an integer that no double holds
// exactly (1.0000000000000001e18): such a text is a double rounded on its way, not a value.
enum class DecimalInteger { Integer, Fraction, TooLarge, Rounded };
DecimalInteger IntegerOfDecimal(const std::string& text, bool* negative, std::uint64_t* magnitude);

std::string HexOf(const void* bytes, std::size_t size);
// HexOf(bytes, size) appended to `out`.
void AppendHex(std::string& out, const void* bytes, std::size_t size);
// Lowercase or uppercase hex, two digits a byte; throws std::invalid_argument otherwise.
std::string BytesOfHex(const std::string& hex);
// The low 4 * `digits` bits of `bits` as `digits` lowercase hex digits (1 to 16), leading zeros
// kept: HexBits(0x3ff, 4) is "03ff". AppendHexBits appends them to `out`.
std::string HexBits(std::uint64_t bits, int digits);
void AppendHexBits(std::string& out, std::uint64_t bits, int digits);

}  // namespace tvnio
