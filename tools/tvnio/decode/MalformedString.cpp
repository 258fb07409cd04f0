// SPDX-License-Identifier: MIT
#include "decode/MalformedString.h"

#include "json/JsonText.h"

#include <algorithm>

namespace tvnio {
namespace {

// Finds the first byte that breaks an encoded string's rules and words it with its position in the
// input. MalformedAt() reads the two-byte count, then steps from character to character:
// LengthOf() tells from the lead byte how many bytes to expect, and Continues() checks those after
// it.
std::string Byte(std::string_view bytes, std::size_t i, std::uint64_t start) {
    return "byte " + std::to_string(start + i) + " (0x" + HexOf(bytes.data() + i, 1) + ")";
}

bool Continues(char c) { return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U; }

// How many bytes the character that `lead` starts takes, or 0 if it starts none.
std::size_t LengthOf(char lead) {
    const auto c = static_cast<unsigned char>(lead);
    if (c < 0x80U) return 1;
    if ((c >> 5) == 0x6U) return 2;
    if ((c >> 4) == 0xEU) return 3;
    return 0;  // 10xxxxxx continues a character; 1111xxxx has no form here
}

}  // namespace

std::string MalformedAt(std::string_view encoded, std::uint64_t start) {
    if (encoded.size() < 2) return "";
    // The count is big-endian: bytes 0x01 0x02 mean 258.
    const std::size_t count = static_cast<std::size_t>(static_cast<unsigned char>(encoded[0]))
                                  << 8 |
                              static_cast<unsigned char>(encoded[1]);
    const std::size_t end = 2 + count;
    // The input may have ended inside the string: `end` is where the count says it stops, `held`
    // where the bytes at hand do. Only bytes before `held` may be looked at.
    const std::size_t held = std::min(end, encoded.size());
    for (std::size_t i = 2; i < held;) {
        const std::size_t length = LengthOf(encoded[i]);
        if (length == 0) return Byte(encoded, i, start) + " cannot start a character";
        // Measured against `end`, not `held`, so that a character cut off by the input's end is
        // not blamed on the string.
        if (i + length > end) {
            return "the character that " + Byte(encoded, i, start) +
                   " starts is cut short by the string's end at byte " +
                   std::to_string(start + end);
        }
        for (std::size_t k = 1; k < length && i + k < held; ++k) {
            if (!Continues(encoded[i + k])) {
                return Byte(encoded, i + k, start) + " does not continue the character that " +
                       Byte(encoded, i, start) + " starts";
            }
        }
        // May step past `held` when the last character is incomplete, which just ends the loop.
        i += length;
    }
    return "";
}

}  // namespace tvnio
