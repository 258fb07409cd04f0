// SPDX-License-Identifier: MIT
#include "json/FlatLine.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace tvnio {
namespace {

using Kind = FlatValue::Kind;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A string of printable ASCII without escapes, from the '"' at *p: its bytes into *text.
bool PlainString(const char** p, const char* end, std::string_view* text) {
    const char* at = *p;
    if (at == end || *at != '"') return false;
    const char* const first = ++at;
    for (; at < end; ++at) {
        const auto c = static_cast<unsigned char>(*at);
        if (c == '"') {
            *text = std::string_view(first, static_cast<std::size_t>(at - first));
            *p = at + 1;
            return true;
        }
        if (c < 0x20 || c >= 0x80 || c == '\\') return false;
    }
    return false;
}

unsigned Byte(const char* at) { return static_cast<unsigned char>(*at); }

// The length (2 to 4) of the well-formed UTF-8 character beyond ASCII at `at`, in its shortest
// form, neither a surrogate nor above U+10FFFF nor U+FDD0; 0 for anything else.
std::size_t CharacterAt(const char* at, const char* end) {
    const unsigned b0 = Byte(at);
    const auto left = static_cast<std::size_t>(end - at);
    // The range of the second byte, which rules out the overlong forms, the surrogates
    // (ED A0 to ED BF) and the codes beyond U+10FFFF; the others are 80 to BF.
    unsigned low = 0x80, high = 0xBF;
    std::size_t length = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        if (b0 == 0xE0) low = 0xA0;
        if (b0 == 0xED) high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        if (b0 == 0xF0) low = 0x90;
        if (b0 == 0xF4) high = 0x8F;
    }
    if (length == 0 || left < length) return 0;
    if (Byte(at + 1) < low || Byte(at + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if ((Byte(at + k) & 0xC0U) != 0x80U) return 0;
    }
    const bool marker = b0 == 0xEF && Byte(at + 1) == 0xB7 && Byte(at + 2) == 0x90;
    return marker ? 0 : length;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The unit of the escape \uXXXX at `at`, or -1 if there is none.
long EscapeAt(const char* at, const char* end) {
    if (end - at < 6 || at[0] != '\\' || at[1] != 'u') return -1;
    long unit = 0;
    for (int i = 2; i < 6; ++i) {
        const int digit = HexDigit(at[i]);
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

// Writes the UTF-8 form of `c` (a code point, not a surrogate) at `to`; returns its end.
char* PutUtf8(char* to, std::uint32_t c) {
    const auto byte = [](std::uint32_t b) {
        return static_cast<char>(static_cast<unsigned char>(b));
    };
    if (c < 0x80) {
        *to++ = byte(c);
    } else if (c < 0x800) {
        *to++ = byte(0xC0U | (c >> 6U));
        *to++ = byte(0x80U | (c & 0x3FU));
    } else if (c < 0x10000) {
        *to++ = byte(0xE0U | (c >> 12U));
        *to++ = byte(0x80U | ((c >> 6U) & 0x3FU));
        *to++ = byte(0x80U | (c & 0x3FU));
    } else {
        *to++ = byte(0xF0U | (c >> 18U));
        *to++ = byte(0x80U | ((c >> 12U) & 0x3FU));
        *to++ = byte(0x80U | ((c >> 6U) & 0x3FU));
        *to++ = byte(0x80U | (c & 0x3FU));
    }
    return to;
}

// The escape at *at (its backslash) undone at *to, both moved past it; false for an escape
// that JSON lacks, a lone surrogate's and U+FDD0's, which the JSON library's reader rewrites.
bool Unescape(const char** at, const char* end, char** to) {
    const char* const from = *at;
    if (end - from < 2) return false;
    const char* const simple = "\"\\/bfnrt";
    const char* const meant = "\"\\/\b\f\n\r\t";
    for (int i = 0; simple[i] != '\0'; ++i) {
        if (from[1] == simple[i]) {
            *(*to)++ = meant[i];
            *at = from + 2;
            return true;
        }
    }
    const long unit = EscapeAt(from, end);
    if (unit < 0 || unit == 0xFDD0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
    auto code = static_cast<std::uint32_t>(unit);
    *at = from + 6;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        const long second = EscapeAt(from + 6, end);
        if (second < 0xDC00 || second > 0xDFFF) return false;
        code =
            0x10000U + ((code - 0xD800U) << 10U) + (static_cast<std::uint32_t>(second) - 0xDC00U);
        *at = from + 12;
    }
    *to = PutUtf8(*to, code);
    return true;
}

const char* Digits(const char* at, const char* end) {
    while (at < end && IsDigit(*at)) ++at;
    return at;
}

// A JSON number from *p. An integer is kept as its sign and magnitude where 64 bits hold it
// as the JSON library does (a negative one within std::int64_t); other integers, and the
// integer -0 (which the lines' reader rewrites to keep its sign), are refused.
bool Number(const char** p, const char* end, FlatValue* v) {
    const char* const first = *p;
    const char* at = first;
    v->negative = at < end && *at == '-';
    if (v->negative) ++at;
    if (at == end || !IsDigit(*at)) return false;
    const char* const digits = at;
    at = *at == '0' ? at + 1 : Digits(at, end);
    bool integer = true;
    if (at < end && *at == '.') {
        const char* const fraction = ++at;
        at = Digits(at, end);
        if (at == fraction) return false;
        integer = false;
    }
    if (at < end && (*at == 'e' || *at == 'E')) {
        ++at;
        if (at < end && (*at == '+' || *at == '-')) ++at;
        const char* const exponent = at;
        at = Digits(at, end);
        if (at == exponent) return false;
        integer = false;
    }
    v->text = std::string_view(first, static_cast<std::size_t>(at - first));
    *p = at;
    if (!integer) {
        v->kind = Kind::Decimal;
        const auto read = std::from_chars(first, at, v->decimal);
        return read.ec == std::errc() && read.ptr == at;
    }
    v->kind = Kind::Integer;
    const auto read = std::from_chars(digits, at, v->magnitude);
    if (read.ec != std::errc()) return false;
    constexpr std::uint64_t kLowest = std::uint64_t{1} << 63;  // the magnitude of INT64_MIN
    return !v->negative || (v->magnitude != 0 && v->magnitude <= kLowest);
}

bool Word(const char** p, const char* end, std::string_view word) {
    if (static_cast<std::size_t>(end - *p) < word.size() ||
        std::string_view(*p, word.size()) != word)
        return false;
    *p += word.size();
    return true;
}

}  // namespace

// A string from the '"' at *p, its text into *text: the line's own bytes, or if it has an
// escape, its copy with the escapes undone.
bool FlatLine::String(const char** p, const char* end, std::string_view* text) {
    const char* at = *p;
    if (at == end || *at != '"') return false;
    const char* const first = ++at;
    while (at < end && *at != '"') {
        const unsigned c = Byte(at);
        if (c == '\\') break;
        if (c < 0x20) return false;
        if (c < 0x80) {
            ++at;
            continue;
        }
        const std::size_t length = CharacterAt(at, end);
        if (length == 0) return false;
        at += length;
    }
    if (at == end) return false;
    if (*at == '"') {
        *text = std::string_view(first, static_cast<std::size_t>(at - first));
        *p = at + 1;
        return true;
    }
    if (m_unescaped.size() < m_lineSize) m_unescaped.resize(m_lineSize);
    char* const start = &m_unescaped[m_put];
    char* to = std::copy(first, at, start);
    while (at < end && *at != '"') {
        const unsigned c = Byte(at);
        if (c == '\\') {
            if (!Unescape(&at, end, &to)) return false;
            continue;
        }
        if (c < 0x20) return false;
        const std::size_t length = c < 0x80 ? 1 : CharacterAt(at, end);
        if (length == 0) return false;
        to = std::copy(at, at + length, to);
        at += length;
    }
    if (at == end) return false;
    const auto size = static_cast<std::size_t>(to - start);
    *text = std::string_view(start, size);
    m_put += size;
    *p = at + 1;
    return true;
}

bool FlatLine::Value(const char** p, const char* end, FlatValue* v) {
    if (*p == end) return false;
    switch (**p) {
        case '"':
            v->kind = Kind::String;
            return String(p, end, &v->text);
        case 't':
            v->kind = Kind::True;
            return Word(p, end, "true");
        case 'f':
            v->kind = Kind::False;
            return Word(p, end, "false");
        case 'n':
            v->kind = Kind::Null;
            return Word(p, end, "null");
        default:
            return Number(p, end, v);
    }
}

bool FlatLine::Parse(std::string_view line) {
    m_count = 0;
    m_lineSize = line.size();
    m_put = 0;
    const char* p = line.data();
    const char* const end = p + line.size();
    if (p == end || *p++ != '{') return false;
    if (p < end && *p == '}') return p + 1 == end;
    for (;;) {
        if (m_count == kMost) return false;
        FlatValue& v = m_values[m_count];
        if (!PlainString(&p, end, &v.name) || Find(v.name) != nullptr) return false;
        if (p == end || *p++ != ':' || !Value(&p, end, &v)) return false;
        ++m_count;
        if (p == end) return false;
        const char c = *p++;
        if (c == '}') return p == end;
        if (c != ',') return false;
    }
}

void FlatLine::Assign(const FlatValue* values, std::size_t count) {
    m_count = std::min(count, kMost);
    std::copy(values, values + m_count, m_values);
}

const FlatValue* FlatLine::Find(std::string_view name) const {
    // Byte by byte: the names of a line are a few bytes long, and a call of memcmp for each
    // took a tenth of encode's time.
    for (std::size_t i = 0; i < m_count; ++i) {
        const std::string_view other = m_values[i].name;
        if (other.size() != name.size()) continue;
        std::size_t k = 0;
        while (k < name.size() && other[k] == name[k]) ++k;
        if (k == name.size()) return &m_values[i];
    }
    return nullptr;
}

}  // namespace tvnio
