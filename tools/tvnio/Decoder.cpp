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
    // Keeps what follows the last colon: "a::b::CEOFException" gives "CEOFException", and text
    // without a colon is returned whole.
    const std::string what = e.what();
    const auto colon = what.rfind(':');
    return colon == std::string::npos ? what : what.substr(colon + 1);
}

// A group's count that the data gives and the bytes left cannot hold.
struct BadCount {
    // The whole message, without the "tvnio: " prefix. It is a type of its own so that
    // DecodeValues can place the failure at the group and not at the last value read.
    std::string message;
};

// The caller must have checked that `size` bytes exist from `at`. The bytes 01 2C give 300.
std::uint64_t BigEndianAt(const std::string& bytes, std::size_t at, std::size_t size) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < size; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

// What a value of `type` at `start` needed when the input ran out: how many bytes, from where.
// Strings and arrays run out in their count or in their payload.
std::pair<std::uint64_t, std::size_t> Needed(Type type, const std::string& bytes,
                                             std::size_t start) {
    // `start` must not lie beyond the end, or this subtraction wraps.
    const std::size_t left = bytes.size() - start;
    switch (type) {
        case Type::Utf:
            // With fewer than two bytes the count itself is what ran out; otherwise the count says
            // how many encoded bytes should follow it.
            if (left < 2) return {2, start};
            return {BigEndianAt(bytes, start, 2), start + 2};
        case Type::Bytes:
        case Type::Chars: {
            if (left < 4) return {4, start};
            const auto count = static_cast<std::uint32_t>(BigEndianAt(bytes, start, 4));
            // The product is taken in 64 bits, because a large count of two-byte units does not
            // fit in 32. For chars with a count of 3 and nine bytes left, the answer is 6 bytes
            // from start + 4, where 5 remain.
            return {(type == Type::Chars ? 2 : 1) * std::uint64_t{count}, start + 4};
        }
        default:
            return {SmallestSize(type), start};
    }
}

// Walks the schema over the bytes and hands each value to the sink as soon as it is read. The
// stream's position is the one record of progress: offsets, sizes and the loops' ends all come
// from Offset(). A single DecodedValue is reused, so a sink that wants to keep one must copy it.
class Decoder {
public:
    Decoder(const Schema& schema, const std::string& bytes, ValueSink& sink)
        : m_bytes(bytes), m_source(bytes), m_in(m_source), m_sink(sink), m_slots(schema.slots) {}

    void Items(const std::vector<Item>& items) {
        for (const Item& item : items) {
            // Asked before each item, so a failed output ends the walk at every level of nesting.
            if (m_sink.Stopped()) return;
            if (!item.isGroup) {
                Value(item);
                continue;
            }
            const std::size_t mark = m_path.size();
            switch (item.repeat) {
                case Repeat::Once:
                    if (!item.name.empty()) m_path += item.name + ".";
                    Items(item.items);
                    break;
                case Repeat::ToEnd:
                    // The body takes at least one byte each time round.
                    for (std::uint64_t i = 0; Offset() < m_bytes.size() && !m_sink.Stopped(); ++i)
                        Once(item, i, mark);
                    break;
                case Repeat::Times:
                    Counted(item, item.times, mark);
                    // A count fixed by the schema is not compared with the bytes left; if they run
                    // out, the read of a value throws.
                    break;
                case Repeat::ByField:
                    // The count is taken once, before the first round, so a field in the body that
                    // writes to the same slot does not change the number of rounds.
                    Counted(item, CountOf(item), mark);
                    break;
            }
            // Takes off what this group added, so the next item starts from the outer path.
            m_path.resize(mark);
        }
    }

    // tellg() returns -1 once the stream has failed or hit its end flag, so this holds only while
    // reads succeed. A failed read is therefore located by the offset that Value() saved before
    // it.
    std::size_t Offset() { return static_cast<std::size_t>(m_source.tellg()); }
    std::size_t Index() const { return m_index; }
    // After an exception from a read, this describes the value that failed: its offset, type and
    // path are set, its size is not.
    const DecodedValue& Current() const { return m_value; }

private:
    // Cuts the path back to the group's start before adding the new index, since the previous
    // round's "records[0]." is still there.
    void Once(const Item& group, std::uint64_t i, std::size_t mark) {
        if (!group.name.empty()) {
            m_path.resize(mark);
            m_path += group.name + "[" + std::to_string(i) + "].";
        }
        Items(group.items);
    }

    void Counted(const Item& group, std::uint64_t times, std::size_t mark) {
        for (std::uint64_t i = 0; i < times && !m_sink.Stopped(); ++i) {
            const std::size_t before = Offset();
            Once(group, i, mark);
            // Nothing read, so nothing changed: every further time round would read nothing.
            if (Offset() == before) break;
        }
    }

    // The value of the field that counts `group`, checked against the bytes left.
    std::uint64_t CountOf(const Item& group) {
        // The counting field must already have been read; its latest value is used.
        const long long count = m_slots[group.countSlot];
        const std::size_t at = Offset();
        const std::size_t left = m_bytes.size() - at;
        const auto bad = [&](const std::string& why) {
            return BadCount{"bad count at byte " + std::to_string(at) + ": \"" + group.countName +
                            "\" is " + std::to_string(count) + why};
        };
        // Must come before the casts to unsigned, where a negative count would look like a huge
        // one.
        if (count < 0) throw bad(", and a count cannot be negative");
        // Dividing the bytes left avoids the overflow that count * bodySize could have. With 30
        // bytes left and a body of 4, at most 7 rounds fit, so a count of 10 is refused before
        // anything is read. A body that may be empty (size 0) has no such limit, and Counted()
        // ends it when a round reads nothing.
        if (group.bodySize > 0 && static_cast<std::uint64_t>(count) > left / group.bodySize) {
            throw bad(", but the " + std::to_string(left) + " bytes left hold it at most " +
                      std::to_string(left / group.bodySize) + " times (" +
                      std::to_string(group.bodySize) + " bytes or more each)");
        }
        return static_cast<std::uint64_t>(count);
    }

    // Reads one value, turns it into JSON text and passes it on. Integer cases just set `number`
    // and share the conversion at the end; the others write `value` themselves.
    void Value(const Item& item) {
        // Offset, type and path are filled in before any read, because DecodeValues builds its
        // message from them if the read throws.
        m_value.offset = Offset();
        m_value.type = item.type;
        m_value.path = item.name.empty() ? std::string() : m_path + item.name;
        // The record still holds the previous value, and an old extra would otherwise show up on
        // this one.
        m_value.value.clear();
        m_value.extras.clear();
        long long number = 0;  // an integer's value, for a count
        std::string& value = m_value.value;
        auto& extras = m_value.extras;
        switch (item.type) {
            case Type::Bool: {
                // Read as a byte and not as a boolean, so that an odd value survives: 02 gives
                // true with the extra "byte" 2.
                const unsigned b = m_in.ReadUnsignedByte();
                value = b != 0 ? "true" : "false";
                if (b > 1) extras.emplace_back("byte", std::to_string(b));
                break;
            }
            case Type::Byte: {
                const int b = m_in.ReadUnsignedByte();
                // Maps 128 to 255 onto -128 to -1: FE is 254, and 254 - 256 is -2.
                number = b >= 128 ? b - 256 : b;
                break;
            }
            case Type::UByte:
                number = m_in.ReadUnsignedByte();
                break;
            case Type::Short:
                number = m_in.ReadShort();
                break;
            case Type::UShort:
                number = m_in.ReadUnsignedShort();
                break;
            case Type::Char:
                value = QuoteUnits(std::u16string(1, m_in.ReadChar()));
                break;
            case Type::Int:
                number = m_in.ReadInt();
                break;
            case Type::Long:
                number = m_in.ReadLong();
                break;
            case Type::Float: {
                // Taken as an integer so that the exact pattern can be kept in "bits", including
                // that of a NaN.
                const int bits = m_in.ReadInt();
                float v;
                std::memcpy(&v, &bits, 4);
                // Left empty for a NaN or an infinity; the test after the switch must then leave
                // it empty too.
                if (std::isfinite(v)) value = Shortest(v);
                extras.emplace_back("bits",
                                    "\"" + HexBits(static_cast<std::uint32_t>(bits), 8) + "\"");
                break;
            }
            case Type::Double: {
                const long long bits = m_in.ReadLong();
                double v;
                std::memcpy(&v, &bits, 8);
                if (std::isfinite(v)) value = Shortest(v);
                extras.emplace_back("bits",
                                    "\"" + HexBits(static_cast<std::uint64_t>(bits), 16) + "\"");
                break;
            }
            case Type::Utf: {
                const std::u16string units = m_in.ReadUTF();
                value = QuoteUnits(units);
                // A string in another form than the writer's (an overlong byte, say) keeps its
                // bytes.
                std::ostringstream canonical;
                tarvon::io::CDataOutputStream(canonical).WriteUTF(std::u16string_view(units));
                // Includes the two count bytes, as WriteUTF's output does, so the two can be
                // compared as they stand.
                const std::string taken = m_bytes.substr(m_value.offset, Offset() - m_value.offset);
                if (canonical.str() != taken)
                    extras.emplace_back("encoded", "\"" + HexOf(taken.data(), taken.size()) + "\"");
                break;
            }
            case Type::Bytes:
            case Type::Chars: {
                const int count = m_in.ReadInt();
                // Just the four count bytes are consumed. The value is an empty string, and the
                // extra tells it apart from an array whose count is 0.
                if (count < 0) {
                    value = "\"\"";
                    extras.emplace_back("count", std::to_string(count));
                    break;
                }
                // Back to the count: the allocating array reads take the count themselves, and
                // the input is a string in memory, so going back costs nothing. (A negative
                // count, above, has no payload for them to read.)
                m_source.seekg(static_cast<std::streamoff>(m_value.offset));
                if (item.type == Type::Bytes) {
                    const std::vector<char> bytes = m_in.ReadByteArray();
                    value = "\"" + HexOf(bytes.data(), bytes.size()) + "\"";
                } else {
                    value = QuoteUnits(m_in.ReadCharArray());
                }
                break;
            }
            case Type::Uuid: {
                const tarvon::utility::CUUID id = m_in.ReadUUID();
                // Must come before the bytes are used and before Offset() is asked again, since
                // neither means anything after a short read.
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
        // An empty text here means an integer, except for floating-point types, where it means a
        // value that JSON cannot express and must not turn into 0.
        if (value.empty() && item.type != Type::Float && item.type != Type::Double)
            value = std::to_string(number);
        // Stored before the sink is called and before the next item, which may be the group that
        // this field counts.
        if (item.slot != kNoSlot) m_slots[item.slot] = number;
        m_value.size = Offset() - m_value.offset;
        m_sink.Take(m_value);
        // Raised after the value is done, so during a read it is the zero-based number of that
        // value: a failure in the third one says "reading value 2".
        ++m_index;
    }

    // Identifiers are read in bulk, which reports nothing: a short one is the end of input.
    void Whole() {
        // The end flag is set by an attempt to read past the end, not by taking the last byte, so
        // an identifier that ends exactly with the input passes.
        if (m_source.eof()) throw tarvon::io::CEOFException();
    }

    const std::string& m_bytes;
    // Holds its own copy of the bytes. It is declared before m_in, which is built on it.
    std::istringstream m_source;
    tarvon::io::CDataInputStream m_in;
    ValueSink& m_sink;
    std::vector<long long> m_slots;  // the latest value of each named integer field
    std::string m_path;              // "records[2]." inside the third time round of records
    std::size_t m_index = 0;
    DecodedValue m_value;  // the value being read, or last read
};

// One JSON object a line.
class JsonLines : public ValueSink {
public:
    explicit JsonLines(std::ostream& out) : m_out(out) {}

    // Values and extras arrive as finished JSON and are inserted unchanged; escaping them here
    // would do it twice.
    void Take(const DecodedValue& v) override {
        m_line = "{\"offset\":" + std::to_string(v.offset);
        if (!v.path.empty()) m_line += ",\"name\":\"" + v.path + "\"";
        m_line += ",\"type\":\"";
        m_line += NameOf(v.type);
        m_line += "\"";
        // The member is omitted for a NaN or an infinity, and "bits" then carries the value.
        if (!v.value.empty()) m_line += ",\"value\":" + v.value;
        for (const auto& extra : v.extras) {
            m_line += ",\"";
            m_line += extra.first;
            m_line += "\":" + extra.second;
        }
        m_line += "}\n";
        m_out << m_line;
    }
    // Tests the stream's bad state, which stays set after a failed write until it is cleared.
    bool Stopped() const override { return m_out.bad(); }

private:
    std::ostream& m_out;
    std::string m_line;
};

}  // namespace

bool DecodeValues(const Schema& schema, const std::string& bytes, ValueSink& sink,
                  DecodeFailure* failure) {
    Decoder decoder(schema, bytes, sink);
    try {
        decoder.Items(schema.items);
    } catch (const tarvon::CTvnException& e) {
        const DecodedValue& v = decoder.Current();
        // The start of the value that failed, even if part of it, such as its count, could be
        // read.
        failure->at = v.offset;
        failure->message = ShortName(e) + " at byte " + std::to_string(v.offset) +
                           " reading value " + std::to_string(decoder.Index()) + " (" +
                           NameOf(v.type) + (v.path.empty() ? "" : " \"" + v.path + "\"") + ")";
        if (dynamic_cast<const tarvon::io::CEOFException*>(&e) != nullptr) {
            const auto needed = Needed(v.type, bytes, v.offset);
            const std::size_t left = bytes.size() - needed.second;
            // Added just when it explains the failure. An int at byte 10 of 12 gives "4 bytes
            // needed, 2 left at byte 10".
            if (needed.first > left) {
                failure->message += ": " + std::to_string(needed.first) + " bytes needed, " +
                                    std::to_string(left) + " left at byte " +
                                    std::to_string(needed.second);
            }
        }
        return false;
    } catch (const BadCount& bad) {
        // Nothing of the group has been read yet, so the stream is intact and stands at the
        // group's first byte.
        failure->at = decoder.Offset();
        failure->message = bad.message;
        return false;
    }
    // Must come before the check for bytes left over: a sink that stopped early leaves some
    // unread, and that is no fault of the data.
    if (sink.Stopped()) return true;
    const std::size_t end = decoder.Offset();
    if (end < bytes.size()) {
        failure->at = end;
        failure->message =
            std::to_string(bytes.size() - end) + " bytes left over at byte " + std::to_string(end);
        return false;
    }
    return true;
}

int DecodeAndReport(const Schema& schema, const std::string& bytes, ValueSink& sink,
                    std::ostream& out, std::ostream& err, DecodeFailure* failure) {
    const bool whole = DecodeValues(schema, bytes, sink, failure);
    // Asked first because DecodeValues returns true for a stopped sink as well, which would pass
    // for success.
    if (sink.Stopped()) return 1;
    if (whole) return 0;
    out.flush();
    err << "tvnio: " << failure->message << "\n";
    err.flush();
    return 1;
}

int Decode(const Schema& schema, const std::string& bytes, std::ostream& out, std::ostream& err) {
    JsonLines lines(out);
    DecodeFailure failure;
    return DecodeAndReport(schema, bytes, lines, out, err, &failure);
}

}  // namespace tvnio
