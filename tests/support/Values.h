// SPDX-License-Identifier: MIT
// Typed values for the tests, with one way to write each kind and one way to read it back, so
// that a single table of {value, bytes} serves the writer, the reader and the round trip.
#pragma once

#include "Bytes.h"

#include <tarvon/TvnIOu.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace tvntest {

using tarvon::utility::CUID;
using tarvon::utility::CUUID;

struct Byte {
    signed char v;
};
struct Utf {
    std::u16string text;
};
struct ByteArray {
    std::vector<char> bytes;
};
struct CharArray {
    std::u16string units;
};

using Value = std::variant<bool, Byte, short, char16_t, int, long long, float, double, Utf,
                           ByteArray, CharArray, CUUID, CUID>;

// The host's byte order, by the bytes of a word: where a batch may take a character array's
// units as they stand (low byte first, as on the stream), and where it must go the plain way.
inline bool HostIsLittleEndian() {
    const std::uint16_t one = 1;
    unsigned char first = 0;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

// Whether a batch writes or reads `value` in its own way where the area has room for it: all but
// a character array with units on a big-endian host, whose units the plain call must swap.
inline bool BatchTakesItsOwnWay(const Value& value) {
    const CharArray* chars = std::get_if<CharArray>(&value);
    return chars == nullptr || chars->units.empty() || HostIsLittleEndian();
}

template <class... F>
struct Overload : F... {
    using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

template <typename T>
std::uint64_t Bits(T v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof v);  // the low bytes on a little-endian host; only compared
    return bits;
}

// The value of type T whose object representation is the low sizeof(T) bytes of `bits`, taken
// from an unsigned integer of T's own width (so this holds on any host byte order).
template <typename T>
T FromBits(std::uint64_t bits) {
    T v;
    if constexpr (sizeof(T) == 8) {
        std::memcpy(&v, &bits, 8);
    } else if constexpr (sizeof(T) == 4) {
        const auto b = static_cast<std::uint32_t>(bits);
        std::memcpy(&v, &b, 4);
    } else if constexpr (sizeof(T) == 2) {
        const auto b = static_cast<std::uint16_t>(bits);
        std::memcpy(&v, &b, 2);
    } else {
        const auto b = static_cast<std::uint8_t>(bits);
        std::memcpy(&v, &b, 1);
    }
    return v;
}

// Floating-point values built from their bits without passing through a function's return
// value (which on 32-bit x86 travels in an x87 register, and would quieten a signalling NaN).
inline Value BitsFloat(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return Value(f);
}
inline Value BitsDouble(std::uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, 8);
    return Value(d);
}

// 32-bit x86 returns float and double in an x87 register, and loading a signalling NaN there
// quietens it: ReadFloat and ReadDouble give back such a NaN with its quiet bit set. Nothing
// else about the bits changes, and the bytes on the stream are always exact.
#if defined(__i386__) || defined(_M_IX86)
constexpr bool kReturnQuietensNaN = true;
#else
constexpr bool kReturnQuietensNaN = false;
#endif

// Whether `got` is `sent` quietened on the way back, as kReturnQuietensNaN describes.
template <typename Bits>
bool QuietenedNaN(Bits sent, Bits got, int mantissaBits, int exponentBits) {
    const Bits one = 1;
    const Bits quiet = one << (mantissaBits - 1);
    const Bits exponent = ((one << exponentBits) - 1) << mantissaBits;
    const Bits mantissa = (one << mantissaBits) - 1;
    const bool signalling =
        (sent & exponent) == exponent && (sent & mantissa) != 0 && (sent & quiet) == 0;
    return kReturnQuietensNaN && signalling && got == (sent | quiet);
}

// Identifiers are read in bulk, which reports nothing of its own.
inline bool IsIdentifier(const Value& v) {
    return std::holds_alternative<CUUID>(v) || std::holds_alternative<CUID>(v);
}

// Writes `value` the way its kind is written. Text without a zero unit goes through the
// zero-terminated WriteUTF, other text through the string-view form.
inline void WriteValue(tarvon::io::CDataOutputStream& out, const Value& value) {
    std::visit(Overload{
                   [&](bool v) { out.WriteBoolean(v); },
                   [&](Byte v) { out.WriteByte(static_cast<char>(v.v)); },
                   [&](short v) { out.WriteShort(v); },
                   [&](char16_t v) { out.WriteChar(v); },
                   [&](int v) { out.WriteInt(v); },
                   [&](long long v) { out.WriteLong(v); },
                   [&](float v) { out.WriteFloat(v); },
                   [&](double v) { out.WriteDouble(v); },
                   [&](const Utf& v) {
                       if (v.text.find(u'\0') == std::u16string::npos) {
                           out.WriteUTF(v.text.c_str());
                       } else {
                           out.WriteUTF(std::u16string_view(v.text));
                       }
                   },
                   [&](const ByteArray& v) {
                       out.WriteByteArray(v.bytes.data(), static_cast<int>(v.bytes.size()));
                   },
                   [&](const CharArray& v) {
                       out.WriteCharArray(v.units.data(), static_cast<int>(v.units.size()));
                   },
                   [&](const CUUID& v) { out.WriteUUID(v); },
                   [&](const CUID& v) { out.WriteUID(v); },
               },
               value);
}

// Reads a value of the same kind as `like`.
inline Value ReadValue(tarvon::io::CDataInputStream& in, const Value& like) {
    return std::visit(
        Overload{
            [&](bool) -> Value { return in.ReadBoolean(); },
            [&](Byte) -> Value { return Byte{static_cast<signed char>(in.ReadByte())}; },
            [&](short) -> Value { return in.ReadShort(); },
            [&](char16_t) -> Value { return in.ReadChar(); },
            [&](int) -> Value { return in.ReadInt(); },
            [&](long long) -> Value { return in.ReadLong(); },
            [&](float) -> Value { return in.ReadFloat(); },
            [&](double) -> Value { return in.ReadDouble(); },
            [&](const Utf&) -> Value { return Utf{in.ReadUTF()}; },
            [&](const ByteArray&) -> Value { return ByteArray{in.ReadByteArray()}; },
            [&](const CharArray&) -> Value { return CharArray{in.ReadCharArray()}; },
            [&](const CUUID&) -> Value { return in.ReadUUID(); },
            [&](const CUID&) -> Value { return in.ReadUID(); },
        },
        like);
}

// Equality with floating-point values compared as bit patterns; on a target whose returns
// quieten signalling NaNs, a NaN equals its quietened self.
inline bool Same(const Value& a, const Value& b) {
    if (a.index() != b.index()) {
        return false;
    }
    return std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            const T& y = std::get<T>(b);
            if constexpr (std::is_same_v<T, float>) {
                std::uint32_t sent, got;
                std::memcpy(&sent, &x, 4);
                std::memcpy(&got, &y, 4);
                return sent == got || QuietenedNaN<std::uint32_t>(sent, got, 23, 8) ||
                       QuietenedNaN<std::uint32_t>(got, sent, 23, 8);
            } else if constexpr (std::is_same_v<T, double>) {
                std::uint64_t sent, got;
                std::memcpy(&sent, &x, 8);
                std::memcpy(&got, &y, 8);
                return sent == got || QuietenedNaN<std::uint64_t>(sent, got, 52, 11) ||
                       QuietenedNaN<std::uint64_t>(got, sent, 52, 11);
            } else if constexpr (std::is_same_v<T, Byte>) {
                return x.v == y.v;
            } else if constexpr (std::is_same_v<T, Utf>) {
                return x.text == y.text;
            } else if constexpr (std::is_same_v<T, ByteArray>) {
                return x.bytes == y.bytes;
            } else if constexpr (std::is_same_v<T, CharArray>) {
                return x.units == y.units;
            } else {
                return x == y;
            }
        },
        a);
}

inline std::string Units(const std::u16string& text) {
    std::string out;
    for (const char16_t u : text) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%s%04X", out.empty() ? "" : " ", static_cast<unsigned>(u));
        out += buf;
    }
    return out;
}

// A readable form of a value, for failure messages.
inline std::string Describe(const Value& value) {
    return std::visit(
        Overload{
            [](bool v) -> std::string { return v ? "bool true" : "bool false"; },
            [](Byte v) -> std::string { return "byte " + std::to_string(v.v); },
            [](short v) -> std::string { return "short " + std::to_string(v); },
            [](char16_t v) -> std::string { return "char " + Units(std::u16string(1, v)); },
            [](int v) -> std::string { return "int " + std::to_string(v); },
            [](long long v) -> std::string { return "long " + std::to_string(v); },
            [](float v) -> std::string { return "float bits " + std::to_string(Bits(v)); },
            [](double v) -> std::string { return "double bits " + std::to_string(Bits(v)); },
            [](const Utf& v) -> std::string { return "utf [" + Units(v.text) + "]"; },
            [](const ByteArray& v) -> std::string {
                return "bytes [" + Hex(std::string(v.bytes.begin(), v.bytes.end())) + "]";
            },
            [](const CharArray& v) -> std::string { return "chars [" + Units(v.units) + "]"; },
            [](const CUUID& v) -> std::string {
                unsigned char b[16];
                v.ToBytes(b);
                return "uuid " + Hex(std::string(reinterpret_cast<char*>(b), 16));
            },
            [](const CUID& v) -> std::string {
                char b[14];
                v.ToBytes(b);
                return "uid " + Hex(std::string(b, 14));
            },
        },
        value);
}

inline CUUID MakeUUID(const std::string& hex) { return CUUID(FromHex(hex).data()); }
inline CUID MakeUID(const std::string& hex) { return CUID(FromHex(hex).data()); }

}  // namespace tvntest
