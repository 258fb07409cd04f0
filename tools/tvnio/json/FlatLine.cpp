// SPDX-License-Identifier: MIT
#include "json/FlatLine.h"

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

bool Value(const char** p, const char* end, FlatValue* v) {
    if (*p == end) return false;
    switch (**p) {
        case '"':
            v->kind = Kind::String;
            return PlainString(p, end, &v->text);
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

}  // namespace

bool FlatLine::Parse(std::string_view line) {
    m_count = 0;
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
