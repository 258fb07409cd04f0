// Typed values for the tests, with one way to write each kind and one way to read it back, so
// that a single table of {value, bytes} serves the writer, the reader and the round trip.
#pragma once

#include "Bytes.h"

#include <tarvon/TvnIOu.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <random>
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

// A random value of kind `kind` (an index into Value); texts and arrays have at most `longest`
// units or bytes.
inline Value RandomValue(std::mt19937_64& rng, std::size_t kind, std::size_t longest = 40) {
    auto bits = [&] { return rng(); };
    auto text = [&](std::size_t max) {
        std::u16string t(static_cast<std::size_t>(rng() % (max + 1)), u'\0');
        for (auto& u : t) {
            // Mostly the interesting edges: zero, ASCII, two- and three-byte units, surrogates.
            switch (rng() % 4) {
                case 0:
                    u = static_cast<char16_t>(rng() % 0x80);
                    break;
                case 1:
                    u = static_cast<char16_t>(0x80 + rng() % 0x780);
                    break;
                case 2:
                    u = static_cast<char16_t>(0xD800 + rng() % 0x800);
                    break;
                default:
                    u = static_cast<char16_t>(rng());
                    break;
            }
        }
        return t;
    };
    switch (kind) {
        case 0:
            return (bits() & 1) != 0;
        case 1:
            return Byte{FromBits<signed char>(bits())};
        case 2:
            return FromBits<short>(bits());
        case 3:
            return static_cast<char16_t>(bits());
        case 4:
            return FromBits<int>(bits());
        case 5:
            return FromBits<long long>(bits());
        case 6:
            return BitsFloat(static_cast<std::uint32_t>(bits()));
        case 7:
            return BitsDouble(bits());
        case 8:
            return Utf{text(longest)};
        case 9: {
            std::vector<char> b(static_cast<std::size_t>(rng() % (longest + 1)));
            for (auto& c : b) c = static_cast<char>(static_cast<unsigned char>(rng()));
            return ByteArray{b};
        }
        case 10:
            return CharArray{text(longest)};
        case 11: {
            char b[16];
            for (auto& c : b) c = static_cast<char>(static_cast<unsigned char>(rng()));
            return CUUID(b);
        }
        default: {
            char b[14];
            for (auto& c : b) c = static_cast<char>(static_cast<unsigned char>(rng()));
            return CUID(b);
        }
    }
}

// `count` values of every kind in turn, the same on every run.
inline std::vector<Value> MixedRecord(std::size_t count, std::size_t longest = 40) {
    std::mt19937_64 rng(7);
    std::vector<Value> values;
    for (std::size_t i = 0; i < count; ++i) {
        values.push_back(RandomValue(rng, i % std::variant_size_v<Value>, longest));
    }
    return values;
}

// One row of the encoding table: a value and exactly the bytes it is written as.
struct EncodingRow {
    const char* name;
    Value value;
    const char* hex;
};

inline void PrintTo(const EncodingRow& row, std::ostream* os) {
    *os << row.name << ": " << Describe(row.value) << " <-> " << row.hex;
}

// Every kind of value, with the edges of its range.
inline std::vector<EncodingRow> EncodingTable() {
    return {
        {"BoolTrue", true, "01"},
        {"BoolFalse", false, "00"},
        {"ByteZero", Byte{0}, "00"},
        {"ByteMax", Byte{127}, "7F"},
        {"ByteMinusOne", Byte{-1}, "FF"},
        {"ByteMin", Byte{-128}, "80"},
        {"ShortZero", short{0}, "00 00"},
        {"ShortMinusOne", short{-1}, "FF FF"},
        {"Short258", short{258}, "01 02"},
        {"ShortMax", short{32767}, "7F FF"},
        {"ShortMin", short{-32768}, "80 00"},
        {"CharE9", u'\u00E9', "00 E9"},
        {"CharEuro", u'\u20AC', "20 AC"},
        {"CharFFFF", u'\uFFFF', "FF FF"},
        {"CharZero", u'\0', "00 00"},
        {"Int258", 258, "00 00 01 02"},
        {"IntMinusTwo", -2, "FF FF FF FE"},
        {"IntMax", 2147483647, "7F FF FF FF"},
        {"IntMin", -2147483647 - 1, "80 00 00 00"},
        {"LongOne", 1LL, "00 00 00 00 00 00 00 01"},
        {"LongMinusOne", -1LL, "FF FF FF FF FF FF FF FF"},
        {"LongLowHalfUnsigned", 8589934591LL, "00 00 00 01 FF FF FF FF"},
        {"LongMin", -9223372036854775807LL - 1, "80 00 00 00 00 00 00 00"},
        {"LongPattern", 0x0102030405060708LL, "01 02 03 04 05 06 07 08"},
        {"FloatOne", 1.0f, "3F 80 00 00"},
        {"FloatMinusZero", -0.0f, "80 00 00 00"},
        {"FloatInfinity", BitsFloat(0x7F800000U), "7F 80 00 00"},
        {"FloatQuietNaNPayload", BitsFloat(0x7FC12345U), "7F C1 23 45"},
        {"FloatSignallingNaN", BitsFloat(0x7F800001U), "7F 80 00 01"},
        {"FloatDenormal", BitsFloat(0x00000001U), "00 00 00 01"},
        {"DoubleOne", 1.0, "3F F0 00 00 00 00 00 00"},
        {"DoubleMinusZero", -0.0, "80 00 00 00 00 00 00 00"},
        {"DoubleNaNPayload", BitsDouble(0xFFF8000000000ABCULL), "FF F8 00 00 00 00 0A BC"},
        {"DoubleSignallingNaN", BitsDouble(0x7FF0000000000001ULL), "7F F0 00 00 00 00 00 01"},
        {"UtfEmpty", Utf{u""}, "00 00"},
        {"UtfThreeSizes", Utf{u"A\u00E9\u20AC"}, "00 06 41 C3 A9 E2 82 AC"},
        {"UtfSurrogatePair", Utf{u"\U0001F600"}, "00 06 ED A0 BD ED B8 80"},
        {"UtfLoneSurrogate", Utf{std::u16string(1, char16_t{0xDC00})}, "00 03 ED B0 80"},
        {"UtfBoundaries", Utf{u"\u007F\u0080\u07FF\u0800\uFFFF"},
         "00 0B 7F C2 80 DF BF E0 A0 80 EF BF BF"},
        {"UtfZeroUnitAsTwoBytes", Utf{std::u16string(u"A\0B", 3)}, "00 04 41 C0 80 42"},
        {"ByteArrayEmpty", ByteArray{{}}, "00 00 00 00"},
        {"ByteArrayThree", ByteArray{{'\x01', '\x7F', '\xFF'}}, "00 00 00 03 01 7F FF"},
        {"CharArrayEmpty", CharArray{u""}, "00 00 00 00"},
        {"CharArrayLowByteFirst", CharArray{u"A\u20AC"}, "00 00 00 02 41 00 AC 20"},
        {"UUID", MakeUUID("00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF"),
         "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF"},
        {"UID", MakeUID("FF EE DD CC BB AA 99 88 77 66 55 44 33 22"),
         "FF EE DD CC BB AA 99 88 77 66 55 44 33 22"},
    };
}

}  // namespace tvntest
