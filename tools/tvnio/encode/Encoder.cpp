// SPDX-License-Identifier: MIT
#include "encode/Encoder.h"

#include "encode/FlatWriter.h"
#include "encode/LongLine.h"
#include "json/JsonLine.h"
#include "json/JsonText.h"

#include <tarvon/TvnIOu.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>

namespace tvnio {
namespace {

using json = JsonLine::json;
using Line = JsonLine;
using Out = tarvon::io::CDataOutputStream;

// The integer of `magnitude` and its sign, which T must hold.
template <typename T>
T FromMagnitude(bool negative, std::uint64_t magnitude, const std::string& what) {
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
    const auto lowest =
        std::uint64_t{0} -
        static_cast<std::uint64_t>(static_cast<std::int64_t>(std::numeric_limits<T>::min()));
    if (negative ? magnitude > lowest : magnitude > max) throw LineError(what + " is out of range");
    if (!negative) return static_cast<T>(magnitude);
    const std::uint64_t bits = std::uint64_t{0} - magnitude;
    std::int64_t v;
    std::memcpy(&v, &bits, sizeof v);
    return static_cast<T>(v);
}

// An integer written as a string, as decode --int64-strings writes a long: an optional '-' and
// decimal digits, nothing else.
template <typename T>
T IntegerText(const std::string& text, const std::string& what) {
    const bool negative = !text.empty() && text[0] == '-';
    const char* first = text.data() + (negative ? 1 : 0);
    const char* last = text.data() + text.size();
    std::uint64_t magnitude = 0;
    const auto read = std::from_chars(first, last, magnitude);
    if (first == last || *first < '0' || *first > '9' || read.ptr != last)
        throw LineError(what + " must be an integer");
    if (read.ec == std::errc::result_out_of_range) throw LineError(what + " is out of range");
    return FromMagnitude<T>(negative, magnitude, what);
}

// A number in decimal or exponent form (`text`, as the line has it: jq prints 10^18 as
// 1e+18): the integer its digits give exactly.
template <typename T>
T IntegerDecimal(const std::string& text, const std::string& what) {
    bool negative = false;
    std::uint64_t magnitude = 0;
    switch (IntegerOfDecimal(text, &negative, &magnitude)) {
        case DecimalInteger::Integer:
            return FromMagnitude<T>(negative, magnitude, what);
        case DecimalInteger::Fraction:
            throw LineError(what + " must be an integer");
        case DecimalInteger::TooLarge:
            throw LineError(what + " is out of range");
        case DecimalInteger::Rounded:
            break;
    }
    throw LineError(what + ", " + text +
                    ", is a double rounded on its way, not an integer: no double holds it");
}

template <typename T>
T Integer(const json& value, const std::string& text, const std::string& what) {
    if (value.is_number_float() && !text.empty()) return IntegerDecimal<T>(text, what);
    if (!value.is_number_integer()) throw LineError(what + " must be an integer");
    if (value.is_number_unsigned())
        return FromMagnitude<T>(false, value.get<std::uint64_t>(), what);
    const auto v = value.get<std::int64_t>();
    const std::uint64_t magnitude =
        v < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    return FromMagnitude<T>(v < 0, magnitude, what);
}

// The line's member `name` as an integer: a JSON integer, a number in another form that is
// exactly one, or (`digitsToo`, for a value) a string that holds one.
template <typename T>
T IntegerMember(const JsonLine& line, const std::string& name, const std::string& type,
                const std::string& what, bool digitsToo = true) {
    const json& value = line.Get(name, type);
    if (value.is_string() && digitsToo)
        return IntegerText<T>(value.get_ref<const std::string&>(), what);
    return Integer<T>(value, line.NumberText(name), what);
}

std::string HexMember(const Line& line, const std::string& name, const std::string& type) {
    try {
        return BytesOfHex(line.String(name, type));
    } catch (const std::invalid_argument&) {
        throw LineError(Quoted(name) + " of " + A(type) + " must be hex, two digits a byte");
    }
}

// "bits" stands alone for NaNs and infinities. Next to a "value" it is checked, and the value
// wins: a decimal that decode printed reads back to exactly those bits, and one edited to
// another number (-0.0 to 0 too, although 0 == -0) gives that number's bits.
template <typename Float, typename Bits>
Float Floating(const Line& line, const std::string& type) {
    constexpr std::size_t digits = 2 * sizeof(Bits);
    Float fromBits = 0;
    if (line.Has("bits")) {
        const std::string bytes = HexMember(line, "bits", type);
        if (bytes.size() != sizeof(Bits))
            throw LineError("\"bits\" of " + A(type) + " must have " + std::to_string(digits) +
                            " hex digits");
        Bits bits = 0;
        for (const char b : bytes)
            bits = static_cast<Bits>((bits << 8) | static_cast<unsigned char>(b));
        std::memcpy(&fromBits, &bits, sizeof fromBits);
    }
    if (!line.Has("value")) return fromBits;
    const json& value = line.Get("value", type);
    if (!value.is_number()) throw LineError("the value of " + A(type) + " must be a number");
    Float fromValue = 0;
    const std::string text = line.NumberText("value");
    if (text.empty()) {
        // An integer: converted once, to the nearest value of the type.
        fromValue = value.is_number_unsigned() ? static_cast<Float>(value.get<std::uint64_t>())
                                               : static_cast<Float>(value.get<std::int64_t>());
    } else if (!DecimalTo(text, &fromValue)) {
        throw LineError("the value " + text + " is out of range for " + A(type));
    }
    return fromValue;
}

}  // namespace

int ArrayCount(const JsonLine& line, std::uint64_t size, const std::string& type) {
    if (size > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
        throw LineError("the value of " + A(type) + " is too long");
    if (!line.Has("count")) return static_cast<int>(size);
    const int count = IntegerMember<int>(line, "count", type, "\"count\"", false);
    if (count < 0 && size == 0) return count;
    if (count != static_cast<int>(size)) {
        throw LineError("\"count\" " + std::to_string(count) + " does not agree with the value (" +
                        std::to_string(size) + (type == "bytes" ? " bytes)" : " units)"));
    }
    return count;
}

namespace {

// Units given as hex, four digits a unit ("units" of a char or chars).
std::u16string UnitsMember(const Line& line, const std::string& name, const std::string& type) {
    try {
        return UnitsOfHex(line.String(name, type));
    } catch (const std::invalid_argument&) {
        throw LineError(Quoted(name) + " of " + A(type) + " must be hex, four digits a unit");
    }
}

// Whether the exact units that "encoded" or "units" give are meant by `value`: they are its
// units, or JSON's rendering of them (each lone surrogate as U+FFFD, as decode prints it).
// A value edited to anything else wins over them.
bool Meant(const std::u16string& exact, const std::u16string& value) {
    return exact == value || Replaced(exact) == value;
}

void WriteString(Out& out, const Line& line) {
    const std::string& text = line.String("value", "utf");
    // Each unit takes a byte at least: no more are worth making.
    if (UnitCount(text) > 65535) throw LineError("the string's encoded form exceeds 65535 bytes");
    const std::u16string units = UnitsOf(text);
    if (line.Has("encoded")) {
        // The bytes of a string in a form other than the shortest, or with a lone surrogate:
        // they must be one encoded string, whole.
        const std::string bytes = HexMember(line, "encoded", "utf");
        std::istringstream source(bytes);
        tarvon::io::CDataInputStream in(source);
        std::u16string exact;
        bool whole = false;
        try {
            exact = in.ReadUTF();
            whole = source.peek() == std::istringstream::traits_type::eof();
        } catch (const tarvon::io::CIOException&) {
        }
        if (!whole) throw LineError("\"encoded\" is not one encoded string");
        if (Meant(exact, units)) {
            out.Write(bytes.data(), 0, static_cast<int>(bytes.size()));
            return;
        }
    }
    out.WriteUTF(std::u16string_view(units));
}

Type TypeOf(const Line& line) {
    const std::string name = line.String("type", "");
    try {
        return TypeNamed(name);
    } catch (const SchemaError&) {
        throw UnknownType("unknown type " + Quoted(name));
    }
}

// One function a type: each takes the line's members for its type and writes the value.
std::string What(Type type) { return std::string("the value of ") + A(NameOf(type)); }
const json& Value(const Line& line, Type type) { return line.Get("value", NameOf(type)); }

void WriteBool(Out& out, const Line& line) {
    if (!line.Has("byte")) {
        const json& value = Value(line, Type::Bool);
        if (!value.is_boolean()) throw LineError(What(Type::Bool) + " must be true or false");
        out.WriteBoolean(value.get<bool>());
        return;
    }
    // A byte other than 00 or 01, which the value alone cannot give.
    const auto byte = IntegerMember<unsigned char>(line, "byte", "bool", "\"byte\"", false);
    if (line.Has("value")) {
        const json& value = Value(line, Type::Bool);
        if (!value.is_boolean() || value.get<bool>() != (byte != 0))
            throw LineError("\"byte\" does not agree with the value");
    }
    out.WriteByte(static_cast<char>(byte));
}

// byte, ubyte: the bit pattern of the value's one byte.
template <typename T>
void WriteByte(Out& out, const Line& line, Type type) {
    const auto v = IntegerMember<T>(line, "value", NameOf(type), What(type));
    char c;
    std::memcpy(&c, &v, 1);
    out.WriteByte(c);
}

// short, ushort: the bit pattern of the value's two bytes.
template <typename T>
void WriteShort(Out& out, const Line& line, Type type) {
    const auto v = IntegerMember<T>(line, "value", NameOf(type), What(type));
    short s;
    std::memcpy(&s, &v, 2);
    out.WriteShort(s);
}

// uint: the bit pattern of the value's four bytes.
void WriteUInt(Out& out, const Line& line, Type type) {
    const auto v = IntegerMember<std::uint32_t>(line, "value", NameOf(type), What(type));
    int i;
    std::memcpy(&i, &v, sizeof i);
    out.WriteInt(i);
}

// A string of one 16-bit unit, or the unit's number.
void WriteChar(Out& out, const Line& line) {
    const json& value = Value(line, Type::Char);
    if (!value.is_string()) {
        out.WriteChar(static_cast<char16_t>(
            IntegerMember<std::uint16_t>(line, "value", "char", What(Type::Char))));
        return;
    }
    const std::string& text = value.get_ref<const std::string&>();
    if (UnitCount(text) != 1) throw LineError(What(Type::Char) + " must be one 16-bit unit");
    const std::u16string unit = UnitsOf(text);
    if (line.Has("units")) {
        const std::u16string exact = UnitsMember(line, "units", "char");
        if (exact.size() != 1) throw LineError("\"units\" of a char must be one unit");
        if (Meant(exact, unit)) {
            out.WriteChar(exact[0]);
            return;
        }
    }
    out.WriteChar(unit[0]);
}

void WriteBytes(Out& out, const Line& line) {
    const std::string bytes = HexMember(line, "value", "bytes");
    out.WriteByteArray(bytes.data(), ArrayCount(line, bytes.size(), "bytes"));
}

// The units go out a piece at a time, as WriteCharArray would write them all (the count, then
// each unit low byte first), so that a long value never exists a second time as units.
void WriteChars(Out& out, const Line& line) {
    const std::string& text = line.String("value", "chars");
    if (line.Has("units")) {
        const std::u16string exact = UnitsMember(line, "units", "chars");
        if (Meant(exact, UnitsOf(text))) {
            out.WriteInt(ArrayCount(line, exact.size(), "chars"));
            std::string bytes;
            for (const char16_t u : exact) {
                bytes += static_cast<char>(static_cast<unsigned char>(u & 0xFFU));
                bytes += static_cast<char>(static_cast<unsigned char>(u >> 8));
            }
            out.Write(bytes.data(), 0, static_cast<int>(bytes.size()));
            return;
        }
    }
    const int count = ArrayCount(line, UnitCount(text), "chars");
    out.WriteInt(count);
    char bytes[2 * kUnitPiece];
    std::size_t at = 0;
    while (const std::size_t n = CharsBytesOf(text, &at, bytes))
        out.Write(bytes, 0, static_cast<int>(n));
}

// uuid, uid: their bytes, exactly as many as the type has.
void WriteIdentifier(Out& out, const Line& line, Type type) {
    const std::size_t size = RowOf(type).width;
    if (type == Type::Uuid) {
        // The canonical text, 8-4-4-4-12 hex digits, as well as 32 hex digits.
        const std::string& text = line.String("value", "uuid");
        if (const auto id = tarvon::io::UuidFromString(text)) {
            out.WriteUUID(*id);
            return;
        }
    }
    const std::string bytes = HexMember(line, "value", NameOf(type));
    if (bytes.size() != size)
        throw LineError(A(NameOf(type)) + " has " + std::to_string(size) + " bytes");
    if (type == Type::Uuid) {
        out.WriteUUID(tarvon::utility::CUUID(bytes.data()));
    } else {
        out.WriteUID(tarvon::utility::CUID(bytes.data()));
    }
}

// raw: the bytes as they are, with no count before them.
void WriteRaw(Out& out, const Line& line) {
    const std::string bytes = HexMember(line, "value", "raw");
    constexpr std::size_t kPiece = std::size_t{1} << 30;  // Write takes an int's worth at most
    for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
        const std::size_t n = std::min(kPiece, bytes.size() - at);
        out.Write(bytes.data() + at, 0, static_cast<int>(n));
    }
}

Type Write(Out& out, const Line& line) {
    const Type type = TypeOf(line);
    switch (type) {
        case Type::Bool:
            WriteBool(out, line);
            break;
        case Type::Byte:
            WriteByte<signed char>(out, line, type);
            break;
        case Type::UByte:
            WriteByte<unsigned char>(out, line, type);
            break;
        case Type::Short:
            WriteShort<short>(out, line, type);
            break;
        case Type::UShort:
            WriteShort<unsigned short>(out, line, type);
            break;
        case Type::Char:
            WriteChar(out, line);
            break;
        case Type::Int:
            out.WriteInt(IntegerMember<int>(line, "value", NameOf(type), What(type)));
            break;
        case Type::UInt:
            WriteUInt(out, line, type);
            break;
        case Type::Long:
            out.WriteLong(IntegerMember<long long>(line, "value", NameOf(type), What(type)));
            break;
        case Type::Float:
            out.WriteFloat(Floating<float, std::uint32_t>(line, NameOf(type)));
            break;
        case Type::Double:
            out.WriteDouble(Floating<double, std::uint64_t>(line, NameOf(type)));
            break;
        case Type::Utf:
            WriteString(out, line);
            break;
        case Type::Bytes:
            WriteBytes(out, line);
            break;
        case Type::Chars:
            WriteChars(out, line);
            break;
        case Type::Uuid:
        case Type::Uid:
            WriteIdentifier(out, line, type);
            break;
        case Type::Raw:
            WriteRaw(out, line);
            break;
    }
    return type;
}

}  // namespace

Type WriteLine(tarvon::io::CDataOutputStream& out, const JsonLine& line) {
    // The lines as decode prints them, without the JSON library's values (a map of them for
    // each line took a fifth of encode's time).
    Type type;
    if (line.Flat() != nullptr && WriteFlat(out, *line.Flat(), &type)) return type;
    if (!line.Has("type")) throw LineError("a line needs \"type\"");
    if (!line.Has("value") && !line.Has("bits")) throw LineError("a line needs \"value\"");
    return Write(out, line);
}

int LineFailure(const LineReader& lines, std::ostream& err) {
    try {
        throw;
    } catch (const tarvon::io::CUTFDataFormatException&) {
        err << "tvnio: line " << lines.Number()
            << ": the string's encoded form exceeds 65535 bytes\n";
        return 1;
    } catch (const tarvon::CTvnException&) {
        return 1;  // the output failed: the caller reports it
    } catch (const UnknownType& e) {
        if (lines.Failed()) return 2;
        err << "tvnio: line " << lines.Number() << ": " << e.what()
            << (lines.First() ? " (a JSON document whose first members are \"type\" and "
                                "\"value\" looks like a JSON line: give --json to read it as a "
                                "document)"
                              : "")
            << "\n";
        return 1;
    } catch (const LineError& e) {
        if (lines.Failed()) return 2;
        err << "tvnio: line " << lines.Number() << ": " << e.what() << "\n";
        return 1;
    }
}

int Encode(LineReader& lines, std::ostream& out, std::ostream& err, std::vector<Type>* types) {
    Out data(out);
    // The lines of decode's shape are read in place into this one, kept from line to line (a
    // FlatLine made for each line, with its members cleared, took a tenth of encode's time);
    // the others, and those that WriteFlat leaves, are read again as a JsonLine.
    FlatLine flat;
    while (lines.Next()) {
        try {
            Type type;
            std::string_view whole;
            const bool isWhole = lines.Whole(&whole);
            if (isWhole && flat.Parse(whole) && WriteFlat(data, flat, &type)) {
                lines.TakeWhole();
            } else if (!isWhole && lines.Long()) {
                type = WriteLongLine(lines, data);
            } else {
                const Line line(lines);
                if (lines.Failed()) return 2;  // cut short: the caller reports it
                type = WriteLine(data, line);
            }
            if (types != nullptr) types->push_back(type);
        } catch (...) {
            return LineFailure(lines, err);
        }
    }
    return lines.Failed() ? 2 : 0;
}

int Encode(std::istream& in, std::ostream& out, std::ostream& err, std::vector<Type>* types) {
    LineReader lines(in);
    return Encode(lines, out, err, types);
}

}  // namespace tvnio
