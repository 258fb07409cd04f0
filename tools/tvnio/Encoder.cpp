#include "Encoder.h"

#include "JsonText.h"
#include "Schema.h"

#include <tarvon/TvnIOu.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace tvnio {
namespace {

using nlohmann::json;

struct LineError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

template <typename T>
T Integer(const json& value, const char* type) {
    if (!value.is_number_integer())
        throw LineError(std::string("the value of a ") + type + " must be an integer");
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
            throw LineError(std::string("value out of range for ") + type);
        return static_cast<T>(v);
    }
    const auto v = value.get<std::int64_t>();
    if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
        (v > 0 && static_cast<std::uint64_t>(v) >
                      static_cast<std::uint64_t>(std::numeric_limits<T>::max()))) {
        throw LineError(std::string("value out of range for ") + type);
    }
    return static_cast<T>(v);
}

// "bits" stands alone for NaNs and infinities. Next to a "value" it keeps the exact pattern
// while the two agree; a "value" edited to another number wins.
template <typename Float, typename Bits>
Float Floating(const json& line, int digits) {
    bool haveBits = false;
    Float fromBits = 0;
    if (line.contains("bits")) {
        const std::string hex = line.at("bits").get<std::string>();
        if (hex.size() != static_cast<std::size_t>(digits))
            throw LineError("\"bits\" must have " + std::to_string(digits) + " hex digits");
        Bits bits = 0;
        for (const char b : BytesOfHex(hex))
            bits = static_cast<Bits>((bits << 8) | static_cast<unsigned char>(b));
        std::memcpy(&fromBits, &bits, sizeof fromBits);
        haveBits = true;
    }
    if (!line.contains("value")) return fromBits;
    const json& value = line.at("value");
    if (!value.is_number())
        throw LineError("the value of a floating-point number must be a number");
    const auto fromValue = static_cast<Float>(value.get<double>());
    return haveBits && fromValue == fromBits ? fromBits : fromValue;
}

std::string Hex(const json& value, std::size_t size, const char* type) {
    const std::string bytes = BytesOfHex(value.get<std::string>());
    if (size != 0 && bytes.size() != size)
        throw LineError(std::string("a ") + type + " has " + std::to_string(size) + " bytes");
    return bytes;
}

void Write(tarvon::io::CDataOutputStream& out, const json& line) {
    const Type type = TypeNamed(line.at("type").get<std::string>());
    // Floating-point values may carry "bits" alone; everything else needs "value".
    auto value = [&line]() -> const json& { return line.at("value"); };
    switch (type) {
        case Type::Bool:
            if (line.contains("byte")) {
                out.WriteByte(
                    static_cast<char>(Integer<unsigned char>(line.at("byte"), "bool's byte")));
            } else {
                out.WriteBoolean(value().get<bool>());
            }
            break;
        case Type::Byte: {
            const auto v = Integer<signed char>(value(), "byte");
            char c;
            std::memcpy(&c, &v, 1);
            out.WriteByte(c);
            break;
        }
        case Type::UByte: {
            const auto v = Integer<unsigned char>(value(), "ubyte");
            char c;
            std::memcpy(&c, &v, 1);
            out.WriteByte(c);
            break;
        }
        case Type::Short:
            out.WriteShort(Integer<short>(value(), "short"));
            break;
        case Type::UShort: {
            const auto v = Integer<unsigned short>(value(), "ushort");
            short s;
            std::memcpy(&s, &v, 2);
            out.WriteShort(s);
            break;
        }
        case Type::Char:
            out.WriteChar(static_cast<char16_t>(Integer<std::uint16_t>(value(), "char")));
            break;
        case Type::Int:
            out.WriteInt(Integer<int>(value(), "int"));
            break;
        case Type::Long:
            out.WriteLong(Integer<long long>(value(), "long"));
            break;
        case Type::Float:
            out.WriteFloat(Floating<float, std::uint32_t>(line, 8));
            break;
        case Type::Double:
            out.WriteDouble(Floating<double, std::uint64_t>(line, 16));
            break;
        case Type::Utf:
            if (line.contains("encoded")) {
                const std::string bytes = Hex(line.at("encoded"), 0, "string");
                out.Write(bytes.data(), 0, static_cast<int>(bytes.size()));
            } else {
                out.WriteUTF(std::u16string_view(UnitsOf(value().get<std::string>())));
            }
            break;
        case Type::Bytes:
            if (line.contains("count")) {
                out.WriteByteArray("", Integer<int>(line.at("count"), "count"));
            } else {
                const std::string bytes = Hex(value(), 0, "bytes");
                out.WriteByteArray(bytes.data(), static_cast<int>(bytes.size()));
            }
            break;
        case Type::Chars:
            if (line.contains("count")) {
                out.WriteCharArray(u"", Integer<int>(line.at("count"), "count"));
            } else {
                const std::u16string units = UnitsOf(value().get<std::string>());
                out.WriteCharArray(units.data(), static_cast<int>(units.size()));
            }
            break;
        case Type::Uuid:
            out.WriteUUID(tarvon::utility::CUUID(Hex(value(), 16, "uuid").data()));
            break;
        case Type::Uid:
            out.WriteUID(tarvon::utility::CUID(Hex(value(), 14, "uid").data()));
            break;
    }
}

}  // namespace

int Encode(std::istream& in, std::ostream& out, std::ostream& err) {
    tarvon::io::CDataOutputStream data(out);
    std::string text;
    for (long number = 1; std::getline(in, text); ++number) {
        if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
        try {
            const json line = json::parse(PrepareLine(text));
            if (!line.is_object()) throw LineError("not a JSON object");
            if (!line.contains("type") || (!line.contains("value") && !line.contains("bits"))) {
                throw LineError("a line needs \"type\" and \"value\"");
            }
            Write(data, line);
        } catch (const tarvon::io::CUTFDataFormatException&) {
            err << "tvnio: line " << number << ": the string's encoded form exceeds 65535 bytes\n";
            return 1;
        } catch (const tarvon::CTvnException& e) {
            err << "tvnio: line " << number << ": writing failed (" << e.what() << ")\n";
            return 1;
        } catch (const std::exception& e) {
            err << "tvnio: line " << number << ": " << e.what() << "\n";
            return 1;
        }
    }
    data.Flush();
    return 0;
}

}  // namespace tvnio
