// SPDX-License-Identifier: MIT
#include "Encoder.h"

#include "JsonText.h"

#include <tarvon/TvnIOu.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <limits>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

namespace tvnio {
namespace {

using nlohmann::json;

// What is wrong with a line, in words for the person who wrote it.
struct LineError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A name from the line, quoted for a message, with no control characters left to reach the
// terminal.
std::string Quoted(const std::string& name) { return "\"" + Printable(name) + "\""; }

// "a short", "an int": the type named in a sentence.
std::string A(const std::string& type) { return (type == "int" ? "an " : "a ") + type; }

// One line: a JSON object whose members are strings, numbers, booleans or null, nothing
// nested. Each number that is not an integer keeps its own text, so that a float's decimal is
// rounded once, straight to float.
class Line {
public:
    explicit Line(const std::string& text);

    bool Has(const std::string& name) const { return m_members.count(name) != 0; }
    // The member, or a LineError naming what the line lacks.
    const json& Get(const std::string& name, const std::string& type) const {
        const auto found = m_members.find(name);
        if (found == m_members.end()) throw LineError(A(type) + " line needs " + Quoted(name));
        return found->second;
    }
    std::string String(const std::string& name, const std::string& type) const {
        const json& member = Get(name, type);
        if (!member.is_string()) throw LineError(Quoted(name) + " must be a string");
        return member.get<std::string>();
    }
    // The number's text if it is not an integer; empty for an integer.
    std::string NumberText(const std::string& name) const {
        // An empty result is how Floating tells the two kinds apart: 3 is converted from the
        // parsed integer, but 3.0 and 3e0 from their text.
        const auto found = m_texts.find(name);
        return found == m_texts.end() ? std::string() : found->second;
    }

private:
    class Reader;
    std::map<std::string, json> m_members;
    // Raw text by member name, filled by Reader::number_float, so it has entries only for numbers
    // that arrive there.
    std::map<std::string, std::string> m_texts;
};

// Fills a Line from parser events rather than from a parsed json tree, because number_float hands
// over the number's raw text. A handler that returns false stops the parse, and each such return
// goes through Fail, so Error() has a message whenever the parse fails.
class Line::Reader : public nlohmann::json_sax<json> {
public:
    explicit Reader(Line& line) : m_line(line) {}
    const std::string& Error() const { return m_error; }

    bool null() override { return Member(json(nullptr)); }
    bool boolean(bool v) override { return Member(json(v)); }
    bool number_integer(number_integer_t v) override { return Member(json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return Member(json(v)); }
    // The parser comes here for numbers with a fraction or an exponent, and for integers too large
    // for 64 bits. 18446744073709551616 is therefore stored as a float, and Integer then refuses
    // it as not an integer.
    bool number_float(number_float_t v, const string_t& text) override {
        if (m_depth == 1) m_line.m_texts[m_key] = text;
        return Member(json(v));
    }
    bool string(string_t& v) override { return Member(json(v)); }
    bool binary(binary_t&) override { return Fail("a line holds no binary values"); }
    bool start_object(std::size_t) override {
        // Only the outermost object is let in, so m_depth is 0 or 1, and m_key names the member
        // whose value opened this object.
        if (m_depth != 0) return Fail(Quoted(m_key) + " must not be an object");
        ++m_depth;
        return true;
    }
    bool key(string_t& name) override {
        m_key = name;
        return true;
    }
    bool end_object() override {
        --m_depth;
        return true;
    }
    bool start_array(std::size_t) override {
        return Fail(m_depth == 0 ? "not a JSON object" : Quoted(m_key) + " must not be an array");
    }
    bool end_array() override { return true; }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception&) override {
        return Fail("not valid JSON (at character " + std::to_string(position) + ")");
    }

private:
    bool Member(json value) {
        // A bare value such as 5 is valid JSON but comes before any object has started; without
        // this test it would be stored under an empty name.
        if (m_depth == 0) return Fail("not a JSON object");
        m_line.m_members[m_key] = std::move(value);
        return true;
    }
    bool Fail(std::string error) {
        if (m_error.empty()) m_error = std::move(error);
        return false;
    }

    Line& m_line;
    int m_depth = 0;
    std::string m_key;
    std::string m_error;
};

Line::Line(const std::string& text) {
    Reader reader(*this);
    // sax_parse is strict by default: text after the closing brace, as in {} 1, is a parse error
    // too.
    if (!json::sax_parse(text, &reader)) throw LineError(reader.Error());
}

// Converts a JSON integer to T, or throws LineError naming `what`. The parser stores integers
// without a minus sign as unsigned and the others as signed, so each kind is compared in its own
// 64-bit type and nothing wraps before the test. For short, 40000 fails against 32767; for
// unsigned char, -1 fails against 0.
template <typename T>
T Integer(const json& value, const std::string& what) {
    if (!value.is_number_integer()) throw LineError(what + " must be an integer");
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
            throw LineError(what + " is out of range");
        return static_cast<T>(v);
    }
    const auto v = value.get<std::int64_t>();
    // The maximum is compared as unsigned, and only for a positive v, since a negative v cast to
    // std::uint64_t would look huge: -1 would become 18446744073709551615.
    if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
        (v > 0 && static_cast<std::uint64_t>(v) >
                      static_cast<std::uint64_t>(std::numeric_limits<T>::max()))) {
        throw LineError(what + " is out of range");
    }
    return static_cast<T>(v);
}

std::string HexMember(const Line& line, const std::string& name, const std::string& type) {
    // Only the complaint of BytesOfHex is reworded; the LineError for an absent member, or for one
    // that is not a string, derives from std::runtime_error and passes through.
    try {
        return BytesOfHex(line.String(name, type));
    } catch (const std::invalid_argument&) {
        throw LineError(Quoted(name) + " of " + A(type) + " must be hex, two digits a byte");
    }
}

// "bits" stands alone for NaNs and infinities. Next to a "value" it keeps the exact pattern
// while the two agree; a "value" edited to another number wins.
template <typename Float, typename Bits>
Float Floating(const Line& line, const std::string& type) {
    constexpr std::size_t digits = 2 * sizeof(Bits);
    bool haveBits = false;
    Float fromBits = 0;
    if (line.Has("bits")) {
        const std::string bytes = HexMember(line, "bits", type);
        if (bytes.size() != sizeof(Bits))
            throw LineError("\"bits\" of " + A(type) + " must have " + std::to_string(digits) +
                            " hex digits");
        Bits bits = 0;
        // The first hex byte is the most significant, whatever the machine's byte order: 3f800000
        // gives 0x3F800000, the float 1.
        for (const char b : bytes)
            bits = static_cast<Bits>((bits << 8) | static_cast<unsigned char>(b));
        std::memcpy(&fromBits, &bits, sizeof fromBits);
        haveBits = true;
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
    // With bits 3f800000 a value of 1 keeps the bits and a value of 2.5 replaces them. Bits
    // 80000000 beside -0 survive as well: JSON's -0 arrives as the integer 0, which equals -0.0,
    // so the sign comes from the bits. A NaN equals nothing, so a number beside NaN bits wins.
    return haveBits && fromValue == fromBits ? fromBits : fromValue;
}

// The array count: where "count" is given it must agree with the value, or be negative (a
// count that no payload follows) with an empty value.
template <typename Payload>
int ArrayCount(const Line& line, const Payload& payload, const std::string& type) {
    const auto size = payload.size();
    if (size > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw LineError("the value of " + A(type) + " is too long");
    if (!line.Has("count")) return static_cast<int>(size);
    const int count = Integer<int>(line.Get("count", type), "\"count\"");
    // So -1 with an empty value is passed on as -1, while -1 with three bytes falls through to the
    // mismatch below.
    if (count < 0 && size == 0) return count;
    if (count != static_cast<int>(size)) {
        throw LineError("\"count\" " + std::to_string(count) + " does not agree with the value (" +
                        std::to_string(size) + (type == "bytes" ? " bytes)" : " units)"));
    }
    return count;
}

void WriteString(tarvon::io::CDataOutputStream& out, const Line& line) {
    const std::u16string units = UnitsOf(line.String("value", "utf"));
    if (!line.Has("encoded")) {
        out.WriteUTF(std::u16string_view(units));
        return;
    }
    // The bytes of a string in a form other than the shortest: they must be one encoded string,
    // whole, and read back as the value.
    const std::string bytes = HexMember(line, "encoded", "utf");
    std::istringstream source(bytes);
    tarvon::io::CDataInputStream in(source);
    bool agrees = false;
    try {
        // ReadUTF runs first; the peek then finds any byte left over after the string. A read that
        // throws CIOException leaves agrees false, so it gets the same message.
        agrees = in.ReadUTF() == units && source.peek() == std::istringstream::traits_type::eof();
    } catch (const tarvon::io::CIOException&) {
    }
    if (!agrees) throw LineError("\"encoded\" is not one encoded string of the value");
    // The bytes go out as given; WriteUTF would encode the units again in its own form.
    out.Write(bytes.data(), 0, static_cast<int>(bytes.size()));
}

Type TypeOf(const Line& line) {
    const std::string name = line.String("type", "");
    try {
        return TypeNamed(name);
    } catch (const SchemaError&) {
        throw LineError("unknown type " + Quoted(name));
    }
}

// Checks a line against its type completely before the one call on `out` that writes it, so a
// LineError leaves nothing of that line in the stream. The type is returned for Encode's list.
Type Write(tarvon::io::CDataOutputStream& out, const Line& line) {
    const Type type = TypeOf(line);
    const std::string name = NameOf(type);
    // Looked up on use, not up front: a float or double line may have only "bits", and an early
    // lookup would refuse it.
    auto value = [&]() -> const json& { return line.Get("value", name); };
    const std::string what = "the value of " + A(name);
    switch (type) {
        case Type::Bool:
            // "byte" keeps the exact byte of a bool: 2 beside true agrees, since 2 is not 0, and
            // is written as 2.
            if (line.Has("byte")) {
                const auto byte = Integer<unsigned char>(line.Get("byte", name), "\"byte\"");
                if (line.Has("value") &&
                    (!value().is_boolean() || value().get<bool>() != (byte != 0)))
                    throw LineError("\"byte\" does not agree with the value");
                out.WriteByte(static_cast<char>(byte));
            } else {
                if (!value().is_boolean()) throw LineError(what + " must be true or false");
                out.WriteBoolean(value().get<bool>());
            }
            break;
        case Type::Byte: {
            const auto v = Integer<signed char>(value(), what);
            char c;
            // Copies the bits, so that -1 is written as FF whether or not char is signed here.
            std::memcpy(&c, &v, 1);
            out.WriteByte(c);
            break;
        }
        case Type::UByte: {
            const auto v = Integer<unsigned char>(value(), what);
            char c;
            std::memcpy(&c, &v, 1);
            out.WriteByte(c);
            break;
        }
        case Type::Short:
            out.WriteShort(Integer<short>(value(), what));
            break;
        case Type::UShort: {
            const auto v = Integer<unsigned short>(value(), what);
            short s;
            // WriteShort is given a short, so the bits are moved over: 65535 goes in as -1, which
            // has the same two bytes.
            std::memcpy(&s, &v, 2);
            out.WriteShort(s);
            break;
        }
        case Type::Char:
            if (value().is_string()) {
                const std::u16string units = UnitsOf(value().get<std::string>());
                // Counted after UnitsOf, which turns the pair PrepareLine made for a lone
                // surrogate back into one unit; a character beyond U+FFFF is two units and is
                // refused.
                if (units.size() != 1) throw LineError(what + " must be one 16-bit unit");
                out.WriteChar(units[0]);
            } else {
                out.WriteChar(static_cast<char16_t>(Integer<std::uint16_t>(value(), what)));
            }
            break;
        case Type::Int:
            out.WriteInt(Integer<int>(value(), what));
            break;
        case Type::Long:
            out.WriteLong(Integer<long long>(value(), what));
            break;
        case Type::Float:
            out.WriteFloat(Floating<float, std::uint32_t>(line, name));
            break;
        case Type::Double:
            out.WriteDouble(Floating<double, std::uint64_t>(line, name));
            break;
        case Type::Utf:
            WriteString(out, line);
            break;
        case Type::Bytes: {
            const std::string bytes = HexMember(line, "value", name);
            out.WriteByteArray(bytes.data(), ArrayCount(line, bytes, name));
            break;
        }
        case Type::Chars: {
            const std::u16string units = UnitsOf(line.String("value", name));
            out.WriteCharArray(units.data(), ArrayCount(line, units, name));
            break;
        }
        case Type::Uuid:
        case Type::Uid: {
            const std::size_t size = type == Type::Uuid ? 16 : 14;
            const std::string bytes = HexMember(line, "value", name);
            // The constructors below get a pointer without a length, so the size has to be settled
            // here.
            if (bytes.size() != size)
                throw LineError(A(name) + " has " + std::to_string(size) + " bytes");
            if (type == Type::Uuid) {
                out.WriteUUID(tarvon::utility::CUUID(bytes.data()));
            } else {
                out.WriteUID(tarvon::utility::CUID(bytes.data()));
            }
            break;
        }
    }
    return type;
}

}  // namespace

int Encode(std::istream& in, std::ostream& out, std::ostream& err, std::vector<Type>* types) {
    tarvon::io::CDataOutputStream data(out);
    std::string text;
    for (long number = 1; std::getline(in, text); ++number) {
        // A blank line still counts, so the numbers in messages match the input's lines. The \r is
        // here for lines that end in CR LF.
        if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
        try {
            const Line line(PrepareLine(text));
            if (!line.Has("type")) throw LineError("a line needs \"type\"");
            // "bits" is accepted for any type at this point; where the type needs a value, the
            // lookup in Write reports it.
            if (!line.Has("value") && !line.Has("bits")) throw LineError("a line needs \"value\"");
            const Type type = Write(data, line);
            if (types != nullptr) types->push_back(type);
        } catch (const tarvon::io::CUTFDataFormatException&) {
            err << "tvnio: line " << number << ": the string's encoded form exceeds 65535 bytes\n";
            return 1;
        } catch (const tarvon::CTvnException&) {
            return 1;  // the output failed: the caller reports it
        } catch (const LineError& e) {
            err << "tvnio: line " << number << ": " << e.what() << "\n";
            return 1;
        }
    }
    return 0;
}

}  // namespace tvnio
