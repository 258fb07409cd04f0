// SPDX-License-Identifier: MIT
#include "encode/FlatWriter.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

namespace tvnio {
namespace {

using Kind = FlatValue::Kind;
using Out = tarvon::io::CDataOutputStream;

// The integer that the member holds, as WriteLine takes it: a JSON integer, or a string of an
// optional '-' and decimal digits. Within T, or false.
template <typename T>
bool IntegerOf(const FlatValue& v, T* value) {
    bool negative = v.negative;
    std::uint64_t magnitude = v.magnitude;
    if (v.kind == Kind::String) {
        const char* first = v.text.data();
        const char* const last = first + v.text.size();
        negative = first != last && *first == '-';
        if (negative) ++first;
        if (first == last || *first < '0' || *first > '9') return false;
        const auto read = std::from_chars(first, last, magnitude);
        if (read.ec != std::errc() || read.ptr != last) return false;
    } else if (v.kind != Kind::Integer) {
        return false;
    }
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
    const auto lowest =
        std::uint64_t{0} -
        static_cast<std::uint64_t>(static_cast<std::int64_t>(std::numeric_limits<T>::min()));
    if (negative ? magnitude > lowest : magnitude > max) return false;
    const std::uint64_t bits = negative ? std::uint64_t{0} - magnitude : magnitude;
    std::int64_t signedBits;
    std::memcpy(&signedBits, &bits, sizeof signedBits);
    *value = static_cast<T>(signedBits);
    return true;
}

// Each byte's hex digit, or -1: a table, as a float's "bits" and bytes' values are looked up
// digit by digit.
struct HexDigits {
    signed char digit[256];
    constexpr HexDigits() : digit() {
        for (int c = 0; c < 256; ++c) digit[c] = -1;
        for (int d = 0; d < 10; ++d) digit['0' + d] = static_cast<signed char>(d);
        for (int d = 0; d < 6; ++d) {
            digit['a' + d] = static_cast<signed char>(10 + d);
            digit['A' + d] = static_cast<signed char>(10 + d);
        }
    }
};
constexpr HexDigits kHexDigits;

int HexDigit(char c) { return kHexDigits.digit[static_cast<unsigned char>(c)]; }

bool IsHex(std::string_view text) {
    if (text.size() % 2 != 0) return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return HexDigit(c) >= 0; });
}

// The bytes of hex `text` (IsHex), a piece at a time.
void WriteHex(Out& out, std::string_view text) {
    char piece[4096];
    for (std::size_t at = 0; at < text.size();) {
        std::size_t n = 0;
        for (; n < sizeof piece && at < text.size(); ++n, at += 2) {
            const auto high = static_cast<unsigned>(HexDigit(text[at]));
            const auto low = static_cast<unsigned>(HexDigit(text[at + 1]));
            piece[n] = static_cast<char>(static_cast<unsigned char>((high << 4U) | low));
        }
        out.Write(piece, 0, static_cast<int>(n));
    }
}

// A float or a double from its "value", which wins over "bits" (checked, as WriteLine checks
// it), or from "bits" alone.
template <typename Float, typename Bits>
bool FloatOf(const FlatValue* value, const FlatValue* bits, Float* result) {
    if (bits != nullptr) {
        if (bits->kind != Kind::String || bits->text.size() != 2 * sizeof(Bits) ||
            !IsHex(bits->text))
            return false;
        if (value == nullptr) {
            Bits pattern = 0;
            for (const char c : bits->text)
                pattern = static_cast<Bits>((pattern << 4U) | static_cast<Bits>(HexDigit(c)));
            std::memcpy(result, &pattern, sizeof pattern);
            return true;
        }
    }
    if (value->kind == Kind::Integer) {
        // Converted once, to the nearest value of the type.
        *result =
            value->negative
                ? static_cast<Float>(static_cast<std::int64_t>(std::uint64_t{0} - value->magnitude))
                : static_cast<Float>(value->magnitude);
        return true;
    }
    if (value->kind != Kind::Decimal) return false;
    if constexpr (sizeof(Float) == sizeof(double)) {
        *result = value->decimal;  // the line's reading of the same text to a double
        return true;
    }
    const char* const last = value->text.data() + value->text.size();
    const auto read = std::from_chars(value->text.data(), last, *result);
    return read.ec == std::errc() && read.ptr == last;
}

// An integer of T, by the bit pattern of its bytes.
template <typename T>
bool WriteInteger(Out& out, const FlatValue* value) {
    T v;
    if (value == nullptr || !IntegerOf(*value, &v)) return false;
    if constexpr (sizeof v == 1) {
        char c;
        std::memcpy(&c, &v, 1);
        out.WriteByte(c);
    } else if constexpr (sizeof v == 2) {
        short s;
        std::memcpy(&s, &v, 2);
        out.WriteShort(s);
    } else if constexpr (sizeof v == 4) {
        int i;
        std::memcpy(&i, &v, 4);
        out.WriteInt(i);
    } else {
        long long l;
        std::memcpy(&l, &v, 8);
        out.WriteLong(l);
    }
    return true;
}

template <typename Float, typename Bits>
bool WriteFloat(Out& out, const FlatValue* value, const FlatValue* bits) {
    Float v;
    if ((value == nullptr && bits == nullptr) || !FloatOf<Float, Bits>(value, bits, &v))
        return false;
    if constexpr (sizeof(Float) == 4) {
        out.WriteFloat(v);
    } else {
        out.WriteDouble(v);
    }
    return true;
}

// A unit (below 0x10000) in the encoded form, at `to`: U+0000 as two bytes, a surrogate as
// three, like the other units of 0x800 on; returns the end.
char* PutUnit(char* to, std::uint32_t u) {
    const auto byte = [](std::uint32_t b) {
        return static_cast<char>(static_cast<unsigned char>(b));
    };
    if (u != 0 && u < 0x80) {
        *to++ = byte(u);
    } else if (u < 0x800) {
        *to++ = byte(0xC0U | (u >> 6U));
        *to++ = byte(0x80U | (u & 0x3FU));
    } else {
        *to++ = byte(0xE0U | (u >> 12U));
        *to++ = byte(0x80U | ((u >> 6U) & 0x3FU));
        *to++ = byte(0x80U | (u & 0x3FU));
    }
    return to;
}

// The encoded form of well-formed UTF-8 (as FlatLine gives a string), a piece at a time: its
// bytes as they are but for U+0000 (C0 80) and a character beyond U+FFFF (its two surrogates'
// three bytes each).
void WriteEncoded(Out& out, std::string_view utf8) {
    char piece[4096];
    std::size_t n = 0;
    for (std::size_t at = 0; at < utf8.size();) {
        if (n + 6 > sizeof piece) {
            out.Write(piece, 0, static_cast<int>(n));
            n = 0;
        }
        const auto b0 = static_cast<std::uint32_t>(static_cast<unsigned char>(utf8[at]));
        if (b0 == 0) {
            n = static_cast<std::size_t>(PutUnit(piece + n, 0) - piece);
            ++at;
        } else if (b0 >= 0xF0 && at + 3 < utf8.size()) {
            std::uint32_t c = b0 & 0x07U;
            for (std::size_t k = 1; k < 4; ++k)
                c = (c << 6U) | (static_cast<unsigned char>(utf8[at + k]) & 0x3FU);
            c -= 0x10000U;
            n = static_cast<std::size_t>(PutUnit(piece + n, 0xD800U + (c >> 10U)) - piece);
            n = static_cast<std::size_t>(PutUnit(piece + n, 0xDC00U + (c & 0x3FFU)) - piece);
            at += 4;
        } else {
            piece[n++] = utf8[at++];
        }
    }
    out.Write(piece, 0, static_cast<int>(n));
}

// A string of well-formed UTF-8 (as FlatLine has it), in its encoded form: of the same bytes
// unless it holds U+0000 (a byte more) or characters beyond U+FFFF (two bytes more each).
bool WriteUtf(Out& out, const FlatValue* value) {
    if (value == nullptr || value->kind != Kind::String || value->text.size() > 65535) return false;
    const std::string_view text = value->text;  // no longer than its encoded form
    std::size_t size = text.size();
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b == 0) size += 1;
        if (b >= 0xF0) size += 2;
    }
    if (size > 65535) return false;
    out.WriteShort(static_cast<short>(static_cast<std::uint16_t>(size)));
    if (size == text.size()) {
        out.Write(text.data(), 0, static_cast<int>(text.size()));
    } else {
        WriteEncoded(out, text);
    }
    return true;
}

bool WriteHexValue(Out& out, const FlatValue* value, bool counted) {
    if (value == nullptr || value->kind != Kind::String || !IsHex(value->text)) return false;
    if (counted) out.WriteInt(static_cast<int>(value->text.size() / 2));
    WriteHex(out, value->text);
    return true;
}

// Whether the line has no member that this writer does not know for `type`: those it reads,
// and "offset" and "name", which WriteLine does not read.
bool OnlyKnown(const FlatLine& line, Type type) {
    return line.Others() == 0 &&
           (MayHave(type, Extra::Bits) || line.Find(FlatLine::Known::Bits) == nullptr);
}

bool TypeOf(const FlatLine& line, Type* type) {
    const FlatValue* named = line.Find(FlatLine::Known::Type);
    if (named == nullptr || named->kind != Kind::String || !FindType(named->text, type))
        return false;
    return OnlyKnown(line, *type);
}

}  // namespace

bool WriteFlat(Out& out, const FlatLine& line, Type* type) {
    if (!TypeOf(line, type)) return false;
    const FlatValue* bits = MayHave(*type, Extra::Bits) ? line.Find("bits") : nullptr;
    return WriteFlatValue(out, *type, line.Find(FlatLine::Known::Value), bits);
}

bool WriteFlatValue(Out& out, Type type, const FlatValue* value, const FlatValue* bits) {
    switch (type) {
        case Type::Bool:
            if (value == nullptr || (value->kind != Kind::True && value->kind != Kind::False))
                return false;
            out.WriteBoolean(value->kind == Kind::True);
            return true;
        case Type::Byte:
            return WriteInteger<signed char>(out, value);
        case Type::UByte:
            return WriteInteger<unsigned char>(out, value);
        case Type::Short:
            return WriteInteger<short>(out, value);
        case Type::UShort:
            return WriteInteger<unsigned short>(out, value);
        case Type::Int:
            return WriteInteger<int>(out, value);
        case Type::UInt:
            return WriteInteger<std::uint32_t>(out, value);
        case Type::Long:
            return WriteInteger<long long>(out, value);
        case Type::Float:
            return WriteFloat<float, std::uint32_t>(out, value, bits);
        case Type::Double:
            return WriteFloat<double, std::uint64_t>(out, value, bits);
        case Type::Utf:
            return WriteUtf(out, value);
        case Type::Bytes:
            return WriteHexValue(out, value, true);
        case Type::Raw:
            return WriteHexValue(out, value, false);
        case Type::Char:
        case Type::Chars:
        case Type::Uuid:
        case Type::Uid:
            break;  // not handled: for WriteLine, which knows their other forms
    }
    return false;
}

}  // namespace tvnio
