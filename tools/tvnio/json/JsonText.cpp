// SPDX-License-Identifier: MIT
#include "json/JsonText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace tvnio {
namespace {

constexpr char16_t kMarker = 0xFDD0;    // a noncharacter: never a character of its own in our text
constexpr unsigned kLoneBase = 0xE000;  // lone surrogate S travels as U+FDD0, U+E000 + (S - D800)

bool IsHigh(unsigned u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(unsigned u) { return u >= 0xDC00 && u <= 0xDFFF; }

constexpr char kHexDigits[] = "0123456789abcdef";

// Writes the escape \uXXXX of `unit` (at most 0xFFFF) at `to`; returns its end.
char* PutEscape(char* to, unsigned unit) {
    to[0] = '\\';
    to[1] = 'u';
    for (int i = 0; i < 4; ++i) to[2 + i] = kHexDigits[(unit >> (12 - 4 * i)) & 0xFU];
    return to + 6;
}

void AppendEscape(std::string& out, unsigned unit) {
    char buf[6];
    out.append(buf, PutEscape(buf, unit));
}

// Writes the UTF-8 form of `c` (a code point, not a surrogate) at `to`; returns its end.
char* PutUtf8(char* to, char32_t c) {
    const auto byte = [](char32_t b) { return static_cast<char>(static_cast<unsigned char>(b)); };
    if (c < 0x80) {
        *to++ = byte(c);
    } else if (c < 0x800) {
        *to++ = byte(0xC0 | (c >> 6));
        *to++ = byte(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *to++ = byte(0xE0 | (c >> 12));
        *to++ = byte(0x80 | ((c >> 6) & 0x3F));
        *to++ = byte(0x80 | (c & 0x3F));
    } else {
        *to++ = byte(0xF0 | (c >> 18));
        *to++ = byte(0x80 | ((c >> 12) & 0x3F));
        *to++ = byte(0x80 | ((c >> 6) & 0x3F));
        *to++ = byte(0x80 | (c & 0x3F));
    }
    return to;
}

// Writes the JSON text of a unit below 0x80 at `to`: itself, a backslash before '"' and '\\',
// or an escape for the control characters; returns its end.
char* PutAscii(char* to, unsigned u) {
    if (u < 0x20) return PutEscape(to, u);
    if (u == '"' || u == '\\') *to++ = '\\';
    *to++ = static_cast<char>(u);
    return to;
}

// Room for `most` more bytes at the end of `out`; returns where they start. The caller writes
// and then Trim()s to where it stopped.
char* Grow(std::string& out, std::size_t most) {
    const std::size_t at = out.size();
    out.resize(at + most);
    return &out[at];
}
void Trim(std::string& out, const char* end) {
    out.resize(static_cast<std::size_t>(end - out.data()));
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The unit of the \uXXXX escape at line[pos] ('\\' at pos), or -1 if there is none.
long EscapeAt(const std::string& line, std::size_t pos) {
    if (pos + 6 > line.size() || line[pos] != '\\' || line[pos + 1] != 'u') return -1;
    long unit = 0;
    for (std::size_t i = pos + 2; i < pos + 6; ++i) {
        const int d = HexDigit(line[i]);
        if (d < 0) return -1;
        unit = unit * 16 + d;
    }
    return unit;
}

// Shortest's text after `out`: "-0.0" for a negative zero, else std::to_chars' shortest form.
template <typename T>
void AppendShortestOf(std::string& out, T v) {
    if (v == 0 && std::signbit(v)) {
        out += "-0.0";
        return;
    }
    char buf[64];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

template <typename T>
bool ParseDecimal(const std::string& text, T* value) {
    const char* end = text.data() + text.size();
    T parsed{};
    const auto result = std::from_chars(text.data(), end, parsed);
    if (result.ec != std::errc() || result.ptr != end) return false;
    *value = parsed;
    return true;
}

// The length of the well-formed UTF-8 character that starts at utf8[i] (1 to 4), or 0 if the
// byte there starts none: a stray continuation byte, an overlong form, a surrogate, a code above
// U+10FFFF, or a character cut short.
std::size_t CharacterAt(std::string_view utf8, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(utf8[i]);
    if (b0 < 0x80) return 1;
    // The range of the second byte, and how many bytes follow the first.
    unsigned low = 0x80, high = 0xBF;
    std::size_t more;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        more = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        more = 2;
        if (b0 == 0xE0) low = 0xA0;
        if (b0 == 0xED) high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        more = 3;
        if (b0 == 0xF0) low = 0x90;
        if (b0 == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (more >= utf8.size() - i) return 0;
    for (std::size_t k = 1; k <= more; ++k) {
        const auto b = static_cast<unsigned char>(utf8[i + k]);
        if (b < (k == 1 ? low : 0x80U) || b > (k == 1 ? high : 0xBFU)) return 0;
    }
    return more + 1;
}

// The invisible characters that change how a terminal shows the text around them, if one
// starts at utf8[i]: the zero-width ones (U+200B to U+200F, U+FEFF), the line and paragraph
// separators (U+2028, U+2029) and the bidirectional controls (U+202A to U+202E, U+2066 to
// U+2069). Their code, or 0. Each takes three bytes of UTF-8.
unsigned FormatCharacterAt(std::string_view utf8, std::size_t i) {
    if (i + 3 > utf8.size()) return 0;
    const auto b0 = static_cast<unsigned char>(utf8[i]);
    const auto b1 = static_cast<unsigned char>(utf8[i + 1]);
    const auto b2 = static_cast<unsigned char>(utf8[i + 2]);
    if (b0 != 0xE2 && b0 != 0xEF) return 0;
    if ((b1 & 0xC0U) != 0x80 || (b2 & 0xC0U) != 0x80) return 0;
    const unsigned c = ((b0 & 0x0FU) << 12) | ((b1 & 0x3FU) << 6) | (b2 & 0x3FU);
    const bool format = (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
                        (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
    return format ? c : 0;
}

}  // namespace

std::string QuoteUnits(const std::u16string& units) {
    std::string out;
    AppendQuoted(out, units.data(), units.size());
    return out;
}

// Each unit takes at most six bytes of text (an escape; a pair takes four for two units).
void AppendQuoted(std::string& out, const char16_t* units, std::size_t count) {
    char* to = Grow(out, 6 * count + 2);
    *to++ = '"';
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned u = units[i];
        if (u < 0x80) {
            to = PutAscii(to, u);
        } else if (IsHigh(u) && i + 1 < count && IsLow(units[i + 1])) {
            to = PutUtf8(to, 0x10000 + ((u - 0xD800) << 10) + (units[++i] - 0xDC00u));
        } else if (IsHigh(u) || IsLow(u) || u == kMarker) {
            to = PutEscape(to, u);
        } else {
            to = PutUtf8(to, u);
        }
    }
    *to++ = '"';
    Trim(out, to);
}

void AppendQuotedAscii(std::string& out, const char* bytes, std::size_t count) {
    char* to = Grow(out, 6 * count + 2);
    *to++ = '"';
    for (std::size_t i = 0; i < count; ++i) to = PutAscii(to, static_cast<unsigned char>(bytes[i]));
    *to++ = '"';
    Trim(out, to);
}

bool HasLoneSurrogate(const std::u16string& units) {
    for (std::size_t i = 0; i < units.size(); ++i) {
        const unsigned u = units[i];
        if (IsHigh(u) && i + 1 < units.size() && IsLow(units[i + 1])) {
            ++i;
        } else if (IsHigh(u) || IsLow(u)) {
            return true;
        }
    }
    return false;
}

std::u16string Replaced(std::u16string units) {
    for (std::size_t i = 0; i < units.size(); ++i) {
        const unsigned u = units[i];
        if (IsHigh(u) && i + 1 < units.size() && IsLow(units[i + 1])) {
            ++i;
        } else if (IsHigh(u) || IsLow(u)) {
            units[i] = 0xFFFD;
        }
    }
    return units;
}

std::string HexOfUnits(const std::u16string& units) {
    std::string hex;
    hex.reserve(4 * units.size());
    for (const char16_t u : units) hex += HexBits(u, 4);
    return hex;
}

std::u16string UnitsOfHex(const std::string& hex) {
    if (hex.size() % 4 != 0) throw std::invalid_argument("not four hex digits a unit");
    const std::string bytes = BytesOfHex(hex);
    std::u16string units;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) << 8 |
                                              static_cast<unsigned char>(bytes[i + 1])));
    }
    return units;
}

void ParserText::Put(char c) {
    if (m_held.empty()) {
        if (!m_inString && (c != '-' || m_afterE)) {
            m_inString = c == '"';
            m_afterE = c == 'e' || c == 'E';
            m_ready.push_back(c);
            return;
        }
        if (m_inString && c == '"') {
            m_inString = false;
            m_ready.push_back(c);
            return;
        }
        if (m_inString && c != '\\' && c != '\xEF') {
            m_ready.push_back(c);
            return;
        }
    }
    m_held.push_back(c);
    Settle(false);
}

// As many Put(c), with each run of bytes that nothing can rewrite handed on at once.
void ParserText::Put(const char* bytes, std::size_t count) {
    const char* p = bytes;
    const char* const end = bytes + count;
    while (p < end) {
        if (!m_held.empty()) {
            Put(*p++);
            continue;
        }
        const char* run = p;
        if (m_inString) {
            while (run < end && *run != '"' && *run != '\\' && *run != '\xEF') ++run;
        } else {
            // A '-' is held only where a '0' may follow it and it is a number's sign (the
            // sign of -0, or of -0.5), not an exponent's (1e-0).
            const auto sign = [this, p, end](const char* at) {
                const bool zeroAhead = at + 1 == end || at[1] == '0';
                const bool afterE = at == p ? m_afterE : at[-1] == 'e' || at[-1] == 'E';
                return *at == '-' && zeroAhead && !afterE;
            };
            while (run < end && *run != '"' && !sign(run)) ++run;
            if (run != p) m_afterE = run[-1] == 'e' || run[-1] == 'E';
        }
        m_ready.append(p, run);
        if (run == end) return;
        Put(*run);
        p = run + 1;
    }
}

void ParserText::End() {
    while (!m_held.empty()) Settle(true);
}

// Decides what the held bytes are as soon as the bytes so far, or the line's end, tell.
void ParserText::Settle(bool ended) {
    const std::string& held = m_held;
    if (held[0] == '-') {  // outside strings: a number's sign
        // "-0" alone is the integer 0 to a parser, which has no sign; "-0.0" keeps it.
        if (held.size() >= 2 && held[1] != '0') return Pass(1);
        if (held.size() < 3 && !ended) return;
        if (held.size() < 2) return Pass(1);
        const bool more = held.size() >= 3 && ((held[2] >= '0' && held[2] <= '9') ||
                                               held[2] == '.' || held[2] == 'e' || held[2] == 'E');
        if (more) return Pass(2);
        m_ready += "-0.0";
        return Drop(2);
    }
    if (held[0] == '\xEF') {  // U+FDD0 is EF B7 90
        const bool may =
            (held.size() < 2 || held[1] == '\xB7') && (held.size() < 3 || held[2] == '\x90');
        if (may && held.size() < 3 && !ended) return;
        if (may && held.size() == 3) {
            Escape(kMarker);
            Escape(kMarker);
            return Drop(3);
        }
        return Pass(1);
    }
    if (held.size() < 2) {  // a backslash
        if (ended) Pass(1);
        return;
    }
    if (held[1] != 'u') return Pass(2);  // another escape: as it is
    const long unit = EscapeAt(held, 0);
    if (unit < 0) {
        bool hex = true;
        for (std::size_t i = 2; i < held.size() && i < 6; ++i) hex = hex && HexDigit(held[i]) >= 0;
        // (Six hex digits would have made an escape.)
        if (!hex || ended) return Pass(2);  // no escape after all
        return;
    }
    const auto u = static_cast<unsigned>(unit);
    if (IsHigh(u)) {
        // A pair only if a low surrogate's escape follows at once.
        const char* const next = "\\u";
        bool may = true;
        for (std::size_t i = 6; i < held.size() && i < 8; ++i) may = may && held[i] == next[i - 6];
        for (std::size_t i = 8; i < held.size(); ++i) may = may && HexDigit(held[i]) >= 0;
        if (may && held.size() < 12 && !ended) return;
        if (may && held.size() == 12 && IsLow(static_cast<unsigned>(EscapeAt(held, 6)))) {
            return Pass(12);
        }
    }
    if (IsHigh(u) || IsLow(u)) {
        Escape(kMarker);
        Escape(kLoneBase + u - 0xD800);
    } else if (u == kMarker) {
        Escape(kMarker);
        Escape(kMarker);
    } else {
        return Pass(6);
    }
    Drop(6);
}

// The first `count` held bytes go to the parser as they are; the rest are put once more.
void ParserText::Pass(std::size_t count) {
    m_ready.append(m_held, 0, count);
    Drop(count);
}

// Forgets the first `count` held bytes and puts the rest once more.
void ParserText::Drop(std::size_t count) {
    const std::string rest = m_held.substr(count);
    m_held.clear();
    for (const char c : rest) Put(c);
}

void ParserText::Escape(unsigned unit) { AppendEscape(m_ready, unit); }

std::size_t CharsBytesOf(const std::string& utf8, std::size_t* at, char* bytes) {
    char16_t units[kUnitPiece];
    const std::size_t n = UnitsOf(utf8, at, units, kUnitPiece);
    for (std::size_t i = 0; i < n; ++i) {
        const auto unit = static_cast<unsigned>(units[i]);
        bytes[2 * i] = static_cast<char>(static_cast<unsigned char>(unit & 0xFFU));
        bytes[2 * i + 1] = static_cast<char>(static_cast<unsigned char>(unit >> 8));
    }
    return 2 * n;
}

std::size_t UnitsOf(const std::string& utf8, std::size_t* at, char16_t* units, std::size_t room) {
    std::size_t& i = *at;
    auto next = [&]() -> char32_t {
        const auto b0 = static_cast<unsigned char>(utf8[i]);
        const int length = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
        char32_t c = length == 1   ? b0
                     : length == 2 ? (b0 & 0x1F)
                     : length == 3 ? (b0 & 0x0F)
                                   : (b0 & 0x07);
        for (int k = 1; k < length && i + static_cast<std::size_t>(k) < utf8.size(); ++k) {
            c = (c << 6) |
                (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
        }
        i += static_cast<std::size_t>(length);
        return c;
    };
    std::size_t n = 0;
    while (i < utf8.size() && n + 2 <= room) {  // room for a pair
        const char32_t c = next();
        if (c == kMarker && i < utf8.size()) {
            const char32_t carried = next();
            units[n++] = carried == kMarker ? kMarker
                                            : static_cast<char16_t>(0xD800 + (carried - kLoneBase));
        } else if (c > 0xFFFF) {
            units[n++] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            units[n++] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            units[n++] = static_cast<char16_t>(c);
        }
    }
    return n;
}

std::u16string UnitsOf(const std::string& utf8) {
    std::u16string units;
    char16_t piece[4096];
    std::size_t at = 0;
    while (const std::size_t n = UnitsOf(utf8, &at, piece, sizeof piece / sizeof piece[0])) {
        units.append(piece, n);
    }
    return units;
}

std::size_t UnitCount(const std::string& utf8) {
    std::size_t count = 0;
    char16_t piece[4096];
    std::size_t at = 0;
    while (const std::size_t n = UnitsOf(utf8, &at, piece, sizeof piece / sizeof piece[0])) {
        count += n;
    }
    return count;
}

// A negative zero as "-0.0": JSON parsers take "-0" for the integer 0, which has no sign.
std::string Shortest(float v) {
    std::string text;
    AppendShortestOf(text, v);
    return text;
}
std::string Shortest(double v) {
    std::string text;
    AppendShortestOf(text, v);
    return text;
}

void AppendShortest(std::string& out, float v) { AppendShortestOf(out, v); }
void AppendShortest(std::string& out, double v) { AppendShortestOf(out, v); }

bool DecimalTo(const std::string& text, float* value) { return ParseDecimal(text, value); }
bool DecimalTo(const std::string& text, double* value) { return ParseDecimal(text, value); }

std::string Printable(const std::string& utf8) {
    std::string out;
    AppendPrintable(out, utf8);
    return out;
}

namespace {

// Where the printable ASCII from utf8[i] on ends, or a little before: eight bytes a step, in
// words with the high bit set of each byte below 0x20, beyond ASCII, or 0x7F (zero after an
// xor with 0x7F), of which a word of printable ASCII has none.
std::size_t PrintableAsciiRun(std::string_view utf8, std::size_t i) {
    constexpr std::uint64_t kOnes = 0x0101010101010101U;
    constexpr std::uint64_t kHigh = 0x8080808080808080U;
    for (; utf8.size() - i >= 8; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, utf8.data() + i, sizeof w);
        const std::uint64_t del = w ^ (kOnes * 0x7FU);
        if ((((w - kOnes * 0x20U) & ~w) | ((del - kOnes) & ~del) | w) & kHigh) break;
    }
    return i;
}

// Whether utf8[i] (beyond ASCII) starts a C1 control, U+0080 to U+009F (C2 80 to C2 9F).
bool IsC1At(std::string_view utf8, std::size_t i) {
    return static_cast<unsigned char>(utf8[i]) == 0xC2 && i + 1 < utf8.size() &&
           static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
           static_cast<unsigned char>(utf8[i + 1]) <= 0x9F;
}

// The length of the well-formed character beyond ASCII at utf8[i] if it is of the kinds that
// most text holds and Printable shows as they are, found in a few tests: of two bytes from
// C3 on (C2 has the C1 controls), or of three with a first byte that has neither a narrower
// range of second bytes (E0, ED) nor an invisible character (E2, EF). 0 for any other.
std::size_t CommonCharacterAt(std::string_view utf8, std::size_t i) {
    const std::size_t left = utf8.size() - i;
    const auto b0 = static_cast<unsigned char>(utf8[i]);
    if (b0 >= 0xC3 && b0 <= 0xDF) {
        return left > 1 && (static_cast<unsigned char>(utf8[i + 1]) & 0xC0U) == 0x80U ? 2 : 0;
    }
    const bool plainThree = b0 == 0xE1 || (b0 >= 0xE3 && b0 <= 0xEC) || b0 == 0xEE;
    if (!plainThree || left <= 2) return 0;
    const bool continued = (static_cast<unsigned char>(utf8[i + 1]) & 0xC0U) == 0x80U &&
                           (static_cast<unsigned char>(utf8[i + 2]) & 0xC0U) == 0x80U;
    return continued ? 3 : 0;
}

// The end of the run from utf8[i] on of what Printable shows as it is: printable ASCII and
// the well-formed characters beyond it that are neither controls nor invisible.
std::size_t ShownRun(std::string_view utf8, std::size_t i) {
    while (i < utf8.size()) {
        i = PrintableAsciiRun(utf8, i);
        // The word that ended the run, a character at a time.
        const std::size_t stop = std::min(i + 8, utf8.size());
        while (i < stop) {
            const auto c = static_cast<unsigned char>(utf8[i]);
            if (c >= 0x20 && c < 0x7F) {
                ++i;
                continue;
            }
            if (const std::size_t size = CommonCharacterAt(utf8, i); size != 0) {
                i += size;
                continue;
            }
            if (c < 0x80 || FormatCharacterAt(utf8, i) != 0 || IsC1At(utf8, i)) return i;
            const std::size_t size = CharacterAt(utf8, i);
            if (size == 0) return i;
            i += size;
        }
    }
    return i;
}

}  // namespace

bool IsPrintable(std::string_view utf8) { return ShownRun(utf8, 0) == utf8.size(); }

void AppendPrintable(std::string& out, std::string_view utf8) {
    out.reserve(out.size() + utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // A run of what is shown as it is goes in one append (an append a character took a
        // third of what dump adds to decode's time).
        const std::size_t run = ShownRun(utf8, i);
        if (run != i) {
            out.append(utf8.data() + i, run - i);
            i = run - 1;
            continue;
        }
        const auto c = static_cast<unsigned char>(utf8[i]);
        const unsigned format = FormatCharacterAt(utf8, i);
        if (format != 0) {
            AppendEscape(out, format);
            i += 2;
        } else if (c < 0x20 || c == 0x7F) {
            AppendEscape(out, c);
        } else if (IsC1At(utf8, i)) {
            AppendEscape(out, static_cast<unsigned char>(utf8[++i]));
        } else {
            // No terminal is to take it for a control (0x9B alone is CSI to one that takes
            // 8-bit controls): its value, "\\x9b", in place of it.
            const char escape[] = {'\\', 'x', kHexDigits[c >> 4], kHexDigits[c & 0xFU]};
            out.append(escape, sizeof escape);
        }
    }
}

DecimalInteger IntegerOfDecimal(const std::string& text, bool* negative, std::uint64_t* magnitude) {
    std::size_t i = 0;
    *negative = i < text.size() && text[i] == '-';
    if (*negative) ++i;
    std::string digits;  // the significant digits, integer part and fraction, no leading zeros
    long long exponent = 0;
    bool fraction = false;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] == '.') {
            fraction = true;
            continue;
        }
        if (fraction) --exponent;
        if (!digits.empty() || text[i] != '0') digits.push_back(text[i]);
    }
    if (i < text.size()) {
        // The exponent, held far from overflow: beyond 10^17 it is all one, since no text has
        // so many digits as to make up for it (a million zeros and e-1000000000 are no integer).
        ++i;
        const bool down = i < text.size() && text[i] == '-';
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
        long long e = 0;
        for (; i < text.size(); ++i) e = std::min(e * 10 + (text[i] - '0'), 100000000000000000LL);
        exponent += down ? -e : e;
    }
    *magnitude = 0;
    while (!digits.empty() && digits.back() == '0') {
        digits.pop_back();
        ++exponent;
    }
    if (digits.empty()) return DecimalInteger::Integer;
    if (exponent < 0) return DecimalInteger::Fraction;
    if (static_cast<long long>(digits.size()) + exponent > 20) return DecimalInteger::TooLarge;
    digits.append(static_cast<std::size_t>(exponent), '0');
    const auto read = std::from_chars(digits.data(), digits.data() + digits.size(), *magnitude);
    if (read.ec != std::errc()) return DecimalInteger::TooLarge;
    // A double holds an integer exactly when its odd part has at most 53 bits.
    std::uint64_t odd = *magnitude;
    while ((odd & 1U) == 0) odd >>= 1;
    return odd >> 53 == 0 ? DecimalInteger::Integer : DecimalInteger::Rounded;
}

std::string HexOf(const void* bytes, std::size_t size) {
    std::string hex;
    AppendHex(hex, bytes, size);
    return hex;
}

void AppendHex(std::string& out, const void* bytes, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    char* to = Grow(out, 2 * size);
    for (std::size_t i = 0; i < size; ++i) {
        *to++ = kHexDigits[p[i] >> 4];
        *to++ = kHexDigits[p[i] & 0xFU];
    }
}

std::string BytesOfHex(const std::string& hex) {
    if (hex.size() % 2 != 0) throw std::invalid_argument("hex of odd length");
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = HexDigit(hex[i]);
        const int lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) throw std::invalid_argument("not hex: " + hex);
        bytes.push_back(static_cast<char>(static_cast<unsigned char>(hi * 16 + lo)));
    }
    return bytes;
}

std::string HexBits(std::uint64_t bits, int digits) {
    std::string hex;
    AppendHexBits(hex, bits, digits);
    return hex;
}

void AppendHexBits(std::string& out, std::uint64_t bits, int digits) {
    char* to = Grow(out, static_cast<std::size_t>(digits));
    for (int i = digits - 1; i >= 0; --i) *to++ = kHexDigits[(bits >> (4 * i)) & 0xFU];
}

}  // namespace tvnio
