// SPDX-License-Identifier: MIT
// Standard, well-formed UTF-8, as the UTF-8 text operations take and give it, and the
// surrogate pairs that stand for its characters above U+FFFF in 16-bit text.
#pragma once

#include <cstddef>
#include <string>

namespace tarvon::io::detail {

// Decodes the code point that starts at `*p` (p < end) and moves `*p` past it. Returns false,
// leaving `*p` alone, for anything that is not well-formed UTF-8: a stray continuation byte,
// a truncated sequence, an overlong form, an encoded surrogate, a value above U+10FFFF, or a
// lead byte F5-FF.
inline bool DecodeUtf8(const unsigned char** p, const unsigned char* end, char32_t* out) noexcept {
    const unsigned char* s = *p;
    const unsigned b0 = s[0];
    std::size_t length;
    char32_t cp;
    char32_t min;
    if (b0 < 0x80) {
        *out = b0;
        *p = s + 1;
        return true;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2, cp = b0 & 0x1FU, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3, cp = b0 & 0x0FU, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4, cp = b0 & 0x07U, min = 0x10000;
    } else {
        return false;  // 80-BF continuation, C0/C1 overlong, F5-FF out of range or 5/6-byte
    }
    if (static_cast<std::size_t>(end - s) < length) {
        return false;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((s[i] & 0xC0U) != 0x80U) {
            return false;
        }
        cp = (cp << 6) | (s[i] & 0x3FU);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return false;
    }
    *out = cp;
    *p = s + length;
    return true;
}

// A character above U+FFFF as its two surrogate units, and back.
inline void SplitSurrogates(char32_t cp, char16_t* high, char16_t* low) noexcept {
    const char32_t v = cp - 0x10000;
    *high = static_cast<char16_t>(0xD800U + (v >> 10));
    *low = static_cast<char16_t>(0xDC00U + (v & 0x3FFU));
}
inline char32_t JoinSurrogates(char32_t high, char32_t low) noexcept {
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}
inline bool IsHighSurrogate(char32_t c) noexcept { return c >= 0xD800 && c <= 0xDBFF; }
inline bool IsLowSurrogate(char32_t c) noexcept { return c >= 0xDC00 && c <= 0xDFFF; }

// Writes the UTF-8 form of code point `cp` (not a surrogate, at most U+10FFFF) at `out` (room
// for four bytes) and returns the end of what it wrote.
inline unsigned char* PutUtf8(unsigned char* out, char32_t cp) noexcept {
    auto byte = [&out](char32_t b) { *out++ = static_cast<unsigned char>(b); };
    if (cp < 0x80) {
        byte(cp);
    } else if (cp < 0x800) {
        byte(0xC0 | (cp >> 6));
        byte(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        byte(0xE0 | (cp >> 12));
        byte(0x80 | ((cp >> 6) & 0x3F));
        byte(0x80 | (cp & 0x3F));
    } else {
        byte(0xF0 | (cp >> 18));
        byte(0x80 | ((cp >> 12) & 0x3F));
        byte(0x80 | ((cp >> 6) & 0x3F));
        byte(0x80 | (cp & 0x3F));
    }
    return out;
}

}  // namespace tarvon::io::detail
