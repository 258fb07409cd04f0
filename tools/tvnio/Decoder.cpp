// SPDX-License-Identifier: MIT
#include "Decoder.h"

#include "JsonText.h"

#include <tarvon/TvnIOu.h>

#include <cmath>
#include <cstring>
#include <sstream>

namespace tvnio {
namespace {

// The name of the library exception's class, without its namespaces.
std::string ShortName(const tarvon::CTvnException& e) {
    const std::string what = e.what();
    const auto colon = what.rfind(':');
    return colon == std::string::npos ? what : what.substr(colon + 1);
}

class Decoder {
public:
    Decoder(const std::string& bytes, std::ostream& out)
        : m_bytes(bytes), m_source(bytes), m_in(m_source), m_out(out) {}

    // Stops early, as if at the end, once the output has failed: the caller reports that.
    void Items(const std::vector<Item>& items) {
        for (const Item& item : items) {
            if (m_out.bad()) return;
            if (!item.isGroup) {
                Value(item.type);
            } else if (!item.repeats) {
                Items(item.items);
            } else {
                while (Offset() < m_bytes.size() && !m_out.bad()) Items(item.items);
            }
        }
    }

    std::size_t Offset() { return static_cast<std::size_t>(m_source.tellg()); }
    std::size_t Index() const { return m_index; }
    Type CurrentType() const { return m_type; }
    std::size_t Start() const { return m_start; }

private:
    void Value(Type type) {
        m_type = type;
        m_start = Offset();
        std::string value;  // the JSON value; empty for a NaN or an infinity, which have none
        std::string extra;  // members that keep what the value alone would lose
        switch (type) {
            case Type::Bool: {
                const unsigned b = m_in.ReadUnsignedByte();
                value = b != 0 ? "true" : "false";
                if (b > 1) extra = ",\"byte\":" + std::to_string(b);
                break;
            }
            case Type::Byte: {
                const int b = m_in.ReadUnsignedByte();
                value = std::to_string(b >= 128 ? b - 256 : b);
                break;
            }
            case Type::UByte:
                value = std::to_string(unsigned{m_in.ReadUnsignedByte()});
                break;
            case Type::Short:
                value = std::to_string(m_in.ReadShort());
                break;
            case Type::UShort:
                value = std::to_string(m_in.ReadUnsignedShort());
                break;
            case Type::Char:
                value = std::to_string(unsigned{m_in.ReadChar()});
                break;
            case Type::Int:
                value = std::to_string(m_in.ReadInt());
                break;
            case Type::Long:
                value = std::to_string(m_in.ReadLong());
                break;
            case Type::Float: {
                const int bits = m_in.ReadInt();
                float v;
                std::memcpy(&v, &bits, 4);
                if (std::isfinite(v)) value = Shortest(v);
                extra = ",\"bits\":\"" + HexBits(static_cast<std::uint32_t>(bits), 8) + "\"";
                break;
            }
            case Type::Double: {
                const long long bits = m_in.ReadLong();
                double v;
                std::memcpy(&v, &bits, 8);
                if (std::isfinite(v)) value = Shortest(v);
                extra = ",\"bits\":\"" + HexBits(static_cast<std::uint64_t>(bits), 16) + "\"";
                break;
            }
            case Type::Utf: {
                const std::u16string units = m_in.ReadUTF();
                value = QuoteUnits(units);
                // A string in another form than the writer's (an overlong byte, say) keeps its
                // bytes.
                std::ostringstream canonical;
                tarvon::io::CDataOutputStream(canonical).WriteUTF(std::u16string_view(units));
                const std::string taken = m_bytes.substr(m_start, Offset() - m_start);
                if (canonical.str() != taken) {
                    extra = ",\"encoded\":\"" + HexOf(taken.data(), taken.size()) + "\"";
                }
                break;
            }
            case Type::Bytes:
            case Type::Chars: {
                const int count = m_in.ReadInt();
                if (count < 0) {
                    value = "\"\"";
                    extra = ",\"count\":" + std::to_string(count);
                    break;
                }
                // Back to the count: the allocating array reads take the count themselves, and
                // the input is a string in memory, so going back costs nothing. (A negative
                // count, above, has no payload for them to read.)
                m_source.seekg(static_cast<std::streamoff>(m_start));
                if (type == Type::Bytes) {
                    const std::vector<char> bytes = m_in.ReadByteArray();
                    value = "\"" + HexOf(bytes.data(), bytes.size()) + "\"";
                } else {
                    value = QuoteUnits(m_in.ReadCharArray());
                }
                break;
            }
            case Type::Uuid: {
                const tarvon::utility::CUUID id = m_in.ReadUUID();
                Whole();
                unsigned char bytes[16];
                id.ToBytes(bytes);
                value = "\"" + HexOf(bytes, sizeof bytes) + "\"";
                break;
            }
            case Type::Uid: {
                const tarvon::utility::CUID id = m_in.ReadUID();
                Whole();
                char bytes[14];
                id.ToBytes(bytes);
                value = "\"" + HexOf(bytes, sizeof bytes) + "\"";
                break;
            }
        }
        m_out << "{\"offset\":" << m_start << ",\"type\":\"" << NameOf(type) << "\""
              << (value.empty() ? "" : ",\"value\":" + value) << extra << "}\n";
        ++m_index;
    }

    // Identifiers are read in bulk, which reports nothing: a short one is the end of input.
    void Whole() {
        if (m_source.eof()) throw tarvon::io::CEOFException();
    }

    const std::string& m_bytes;
    std::istringstream m_source;
    tarvon::io::CDataInputStream m_in;
    std::ostream& m_out;
    std::size_t m_index = 0;
    std::size_t m_start = 0;
    Type m_type = Type::Int;
};

}  // namespace

int Decode(const std::vector<Item>& schema, const std::string& bytes, std::ostream& out,
           std::ostream& err) {
    Decoder decoder(bytes, out);
    try {
        decoder.Items(schema);
    } catch (const tarvon::CTvnException& e) {
        out.flush();
        err << "tvnio: " << ShortName(e) << " at byte " << decoder.Start() << " reading value "
            << decoder.Index() << " (" << NameOf(decoder.CurrentType()) << ")\n";
        return 1;
    }
    if (out.bad()) return 1;
    const std::size_t end = decoder.Offset();
    if (end < bytes.size()) {
        out.flush();
        err << "tvnio: " << bytes.size() - end << " bytes left over at byte " << end << "\n";
        return 1;
    }
    return 0;
}

}  // namespace tvnio
