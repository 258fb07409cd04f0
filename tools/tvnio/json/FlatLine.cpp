// SPDX-License-Identifier: MIT
#include "json/FlatLine.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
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

// Whether a string's loop must look at byte `c`: '"', '\\', a control or beyond ASCII.
bool Special(unsigned char c) { return c == '"' || c == '\\' || c < 0x20 || c >= 0x80; }

// The first byte from `at` on that is Special, or one of the last 7 before `end`, for the
// loop to look at one by one. Eight bytes a step, as most of a string is plain ASCII: a word
// with the high bit of each byte set that is zero after an xor with '"' or '\\', below 0x20,
// or beyond ASCII, has one set where a byte is Special (and none where no byte is).
const char* PlainRun(const char* at, const char* end) {
    constexpr std::uint64_t kOnes = 0x0101010101010101U;
    constexpr std::uint64_t kHigh = 0x8080808080808080U;
    for (; end - at >= 8; at += 8) {
        std::uint64_t w;
        std::memcpy(&w, at, sizeof w);
        const std::uint64_t quote = w ^ (kOnes * 0x22U);
        const std::uint64_t backslash = w ^ (kOnes * 0x5CU);
        const std::uint64_t found =
            (((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) |
             ((w - kOnes * 0x20U) & ~w) | w) &
            kHigh;
        if (found != 0) {
            while (!Special(static_cast<unsigned char>(*at))) ++at;
            return at;
        }
    }
    return at;
}

// Whether the bytes at `at` are `quoted` (its size known here, so the comparison is inline).
template <std::size_t N>
bool Is(const char* at, const char (&quoted)[N]) {
    return std::memcmp(at, quoted, N - 1) == 0;
}

// The name of a known member, quoted, at *p: which one it is, its name into *name and *p past
// it; Other, with nothing moved, for any other name (which the caller reads in full). Each is
// told by its first letter and one comparison of its quoted bytes.
FlatLine::Known QuotedKnown(const char** p, const char* end, std::string_view* name) {
    using Known = FlatLine::Known;
    static constexpr std::size_t kSizes[] = {6, 4, 4, 5, 4};  // of each, in Known's order
    const char* const at = *p;
    if (end - at < 8) return Known::Other;  // (each comparison below takes the quote too)
    Known known = Known::Other;
    switch (at[1]) {
        case 'o':
            if (Is(at, "\"offset\"")) known = Known::Offset;
            break;
        case 'n':
            if (Is(at, "\"name\"")) known = Known::Name;
            break;
        case 't':
            if (Is(at, "\"type\"")) known = Known::Type;
            break;
        case 'v':
            if (Is(at, "\"value\"")) known = Known::Value;
            break;
        case 'b':
            if (Is(at, "\"bits\"")) known = Known::Bits;
            break;
        default:
            break;
    }
    if (known == Known::Other) return known;
    const std::size_t size = kSizes[static_cast<std::size_t>(known)];
    *name = std::string_view(at + 1, size);
    *p = at + size + 2;
    return known;
}

// Which of the known members `name` is.
FlatLine::Known KnownOf(std::string_view name) {
    using Known = FlatLine::Known;
    const char* const n = name.data();
    switch (name.size()) {
        case 4:
            if (std::memcmp(n, "name", 4) == 0) return Known::Name;
            if (std::memcmp(n, "type", 4) == 0) return Known::Type;
            if (std::memcmp(n, "bits", 4) == 0) return Known::Bits;
            break;
        case 5:
            if (std::memcmp(n, "value", 5) == 0) return Known::Value;
            break;
        case 6:
            if (std::memcmp(n, "offset", 6) == 0) return Known::Offset;
            break;
        default:
            break;
    }
    return Known::Other;
}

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

// The end of the digits from `at` on; *value is what they give, modulo 2^64 (exact for 19
// digits or fewer).
const char* Digits(const char* at, const char* end, std::uint64_t* value) {
    std::uint64_t v = 0;
    for (; at < end && IsDigit(*at); ++at) v = v * 10U + static_cast<unsigned char>(*at - '0');
    *value = v;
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
    std::uint64_t magnitude = 0;
    at = *at == '0' ? at + 1 : Digits(at, end, &magnitude);
    const auto size = static_cast<std::size_t>(at - digits);
    bool integer = true;
    std::uint64_t ignored = 0;
    if (at < end && *at == '.') {
        const char* const fraction = ++at;
        at = Digits(at, end, &ignored);
        if (at == fraction) return false;
        integer = false;
    }
    if (at < end && (*at == 'e' || *at == 'E')) {
        ++at;
        if (at < end && (*at == '+' || *at == '-')) ++at;
        const char* const exponent = at;
        at = Digits(at, end, &ignored);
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
    v->magnitude = magnitude;
    if (size > 19) {  // which 64 bits may not hold
        const auto read = std::from_chars(digits, at, v->magnitude);
        if (read.ec != std::errc()) return false;
    }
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
    while (at < end) {
        at = PlainRun(at, end);
        if (at == end) break;
        const unsigned c = Byte(at);
        if (c == '"' || c == '\\') break;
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
    m_others = 0;
    std::fill(std::begin(m_known), std::end(m_known), kAbsent);
    m_lineSize = line.size();
    m_put = 0;
    const char* p = line.data();
    const char* const end = p + line.size();
    if (p == end || *p++ != '{') return false;
    if (p < end && *p == '}') return p + 1 == end;
    for (;;) {
        if (m_count == kMost) return false;
        FlatValue& v = m_values[m_count];
        Known known = QuotedKnown(&p, end, &v.name);
        if (known == Known::Other) {
            if (!PlainString(&p, end, &v.name)) return false;
            known = KnownOf(v.name);
        }
        if (!Add(v, known)) return false;
        if (p == end || *p++ != ':' || !Value(&p, end, &v)) return false;
        ++m_count;
        if (p == end) return false;
        const char c = *p++;
        if (c == '}') return p == end;
        if (c != ',') return false;
    }
}

// Takes note of the name of `v`, the next member, which is `known`; false if the line has it
// already.
bool FlatLine::Add(FlatValue& v, Known known) {
    if (known == Known::Other) {
        if (Find(v.name) != nullptr) return false;
        ++m_others;
        return true;
    }
    unsigned char& at = m_known[static_cast<std::size_t>(known)];
    if (at != kAbsent) return false;
    at = static_cast<unsigned char>(&v - m_values);
    return true;
}

void FlatLine::Assign(const FlatValue* values, std::size_t count) {
    m_count = 0;
    m_others = 0;
    std::fill(std::begin(m_known), std::end(m_known), kAbsent);
    for (std::size_t i = 0; i < std::min(count, kMost); ++i) {
        m_values[m_count] = values[i];
        if (Add(m_values[m_count], KnownOf(values[i].name))) ++m_count;
    }
}

const FlatValue* FlatLine::Find(std::string_view name) const {
    const Known known = KnownOf(name);
    if (known != Known::Other) return Find(known);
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
