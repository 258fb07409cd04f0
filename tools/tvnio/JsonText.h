// SPDX-License-Identifier: MIT
// The JSON forms of values that a JSON library cannot give as they are: strings of 16-bit
// units that may hold lone surrogates, floating-point numbers in their shortest form, hex.
#pragma once

#include <cstdint>
#include <string>

namespace tvnio {

// A JSON string literal of `units`: pairs and other characters as UTF-8, lone surrogates,
// U+0000 and control characters as \uXXXX escapes, so that every unit is kept.
std::string QuoteUnits(const std::u16string& units);

// JSON text parsers reject a \uXXXX escape of a lone surrogate. PrepareLine rewrites each one
// (and each U+FDD0 already in a string) into a pair that starts with the noncharacter U+FDD0,
// so that the line parses; UnitsOf turns a string parsed from such a line back into its units.
std::string PrepareLine(const std::string& line);
std::u16string UnitsOf(const std::string& utf8);

// The shortest decimal form that reads back to the same bits (finite values only).
std::string Shortest(float v);
std::string Shortest(double v);

// The JSON number `text` rounded once, straight to the type (never through double on the way
// to float). False for anything else, and for a value beyond the type's finite range.
bool DecimalTo(const std::string& text, float* value);
bool DecimalTo(const std::string& text, double* value);

// `utf8` with the characters that a terminal would take as controls (U+0000 to U+001F, U+007F to
// U+009F) and the invisible ones that reorder or hide the text around them (U+200B to U+200F,
// U+2028 to U+202E, U+2066 to U+2069, U+FEFF) as \uXXXX escapes, so that text from the input
// can be shown as it is otherwise.
std::string Printable(const std::string& utf8);

std::string HexOf(const void* bytes, std::size_t size);
// Lowercase or uppercase hex, two digits a byte; throws std::invalid_argument otherwise.
std::string BytesOfHex(const std::string& hex);
std::string HexBits(std::uint64_t bits, int digits);

}  // namespace tvnio
