// SPDX-License-Identifier: MIT
#include "decode/Decoder.h"

#include "decode/Canonical.h"
#include "decode/LinesSink.h"
#include "decode/MalformedString.h"
#include "json/JsonText.h"
#include "schema/Counts.h"
#include "schema/Walk.h"

#include <tarvon/TvnIOu.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <istream>
#include <optional>

namespace tvnio {
namespace {

// Bad data found where the next value or group would start: a group's count that the data
// gives and the bytes left cannot hold, a negative size of a raw field, a selector's value
// that no alternative takes, a count or size that overflows, a round that weighs past its
// group's count, a sized group's body that ends before its size.
struct BadCount {
    std::string message;
};

// A value read whole that is not what the schema says it must be: a constant.
struct BadValue {
    std::string message;
};

// How many bytes a raw value in the bytes after the schema's end (decode --rest) takes at most.
constexpr std::size_t kRestPiece = std::size_t{64} << 10;

std::uint64_t BigEndianAt(std::string_view bytes, std::size_t at, std::size_t size) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < size; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

// The four bytes of an array's count, as the stream holds them.
std::string CountBytes(std::uint32_t count) {
    std::string bytes(4, '\0');
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[i] = static_cast<char>(static_cast<unsigned char>(count >> (24 - 8 * i)));
    }
    return bytes;
}

// What a string at `start` needed when the input ran out, from the bytes it took: how many
// bytes, from where. It runs out in its count or in its bytes.
std::pair<std::uint64_t, std::uint64_t> StringNeeded(std::string_view taken, std::uint64_t start) {
    if (taken.size() < 2) return {2, start};
    return {BigEndianAt(taken, 0, 2), start + 2};
}

// `number` in decimal after `text`.
template <typename Integer>
void AppendNumber(std::string& text, Integer number) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    text.append(digits, end);
}

// The JSON text of `units` without its quotes.
std::string UnitsText(const std::u16string& units) {
    const std::string quoted = QuoteUnits(units);
    return quoted.substr(1, quoted.size() - 2);
}

class Decoder : public Walk<Decoder> {
public:
    Decoder(const Schema& schema, Input& input, ValueSink& sink, std::size_t wholeValue)
        : m_input(input),
          m_stream(&input),
          m_in(m_stream),
          m_sink(sink),
          m_slots(schema.slots),
          m_wholeValue(std::max<std::size_t>(wholeValue, 2)) {}

    std::uint64_t Offset() const { return m_input.Offset(); }
    std::size_t Index() const { return m_index; }
    const DecodedValue& Current() const { return m_value; }

    // What the value being read needed when the input ran out: how many bytes from where, and
    // how many there were from there to the end.
    struct Shortfall {
        std::uint64_t needed, from, left;
    };
    Shortfall Short() const {
        const std::uint64_t needed = m_need == kSmallest ? SmallestSize(m_value.type) : m_need;
        std::pair<std::uint64_t, std::uint64_t> need{needed, m_needFrom};
        if (m_value.type == Type::Utf)
            need = StringNeeded(m_input.Taken(m_value.offset), m_value.offset);
        const std::uint64_t end = m_end.value_or(Offset());
        return {need.first, need.second, end > need.second ? end - need.second : 0};
    }
    // The bytes of the value being read that were taken, at most kHeadBytes of them.
    std::string_view TakenOfValue() const {
        if (m_arrayHead) return m_head;
        return m_input.Taken(m_value.offset).substr(0, kHeadBytes);
    }
    // All the bytes of the value being read that are still at hand (a string's are, whole).
    std::string_view TakenWhole() const { return m_input.Taken(m_value.offset); }
    // True if the value being read was begun in pieces and not finished.
    bool Cut() const { return m_open; }

private:
    friend class Walk<Decoder>;

    void Field(const Item& item) { Value(item); }

    std::int64_t Selector(const Item& item) { return m_slots[item.countSlot]; }
    void NoAlternative(const Item& item, std::int64_t value) {
        throw BadCount{"no alternative at byte " + std::to_string(Offset()) + ": \"" +
                       item.countName + "\" is " + std::to_string(value) +
                       ", and the switch has no label for it and no else"};
    }
    void EnterGroup(const Item& item) { m_sink.Enter(ValueSink::Level::Group, item.name); }
    void LeaveGroup(const Item& /*item*/) {
        if (!m_sink.Stopped()) m_sink.Leave(ValueSink::Level::Group);
    }

    // A named repeated group is an array of its rounds, entered once its count has been found
    // good.
    std::optional<std::uint64_t> CountOf(const Item& group) {
        if (group.repeat == Repeat::ToEnd) return std::nullopt;
        return group.repeat == Repeat::Times ? group.times : FieldCount(group);
    }
    void Overweight(const Item& group, const Rounds& rounds, std::uint64_t weight) {
        const std::string round = std::to_string(rounds.index - 1);
        const std::string who = group.name.empty()
                                    ? "round " + round + " of the group"
                                    : "\"" + Path() + group.name + "[" + round + "]\"";
        throw BadCount{"bad weight at byte " + std::to_string(Offset()) + ": " + who + " counts " +
                       std::to_string(weight) + ", but " + CountName(group) + " is " +
                       std::to_string(*rounds.count) + " and " + std::to_string(rounds.used) +
                       " of it are used before it"};
    }

    // A sized group's end stands in for the input's inside it.
    void EnterSized(const Item& item) {
        const std::uint64_t at = Offset();
        const std::optional<std::int64_t> size = SizeValue(item, m_slots.data());
        const auto bad = [&](const std::string& why) {
            return BadCount{"bad size at byte " + std::to_string(at) + ": " + SizeName(item) + why};
        };
        if (!size) throw bad(" overflows 64 bits");
        if (*size < 0)
            throw bad(" is " + std::to_string(*size) + ", and a size cannot be negative");
        const auto bytes = static_cast<std::uint64_t>(*size);
        const auto shorter = [&](std::optional<std::uint64_t> left) {
            return left && *left < bytes;
        };
        if (shorter(m_input.Left()) && shorter(m_input.Left(true))) {
            throw bad(" is " + std::to_string(bytes) + ", but " + std::to_string(*m_input.Left()) +
                      " bytes are left");
        }
        m_sized.push_back(Sized{&item, at, at + bytes});
        m_input.Limit(at + bytes);
    }
    void LeaveSized(const Item& item) {
        const Sized sized = m_sized.back();
        if (Stopped()) return;
        if (Offset() != sized.end) {
            throw BadCount{"bad size at byte " + std::to_string(Offset()) + ": " + SizeName(item) +
                           " is " + std::to_string(sized.end - sized.start) +
                           ", but the group's items took " +
                           std::to_string(Offset() - sized.start) + " bytes"};
        }
        m_sized.pop_back();
        m_input.Limit(m_sized.empty() ? std::nullopt
                                      : std::optional<std::uint64_t>(m_sized.back().end));
    }
    void EnterRounds(const Item& group) {
        if (!group.name.empty()) m_sink.Enter(ValueSink::Level::Array, group.name);
    }
    void LeaveRounds(const Item& group, const Rounds& /*rounds*/) {
        if (!group.name.empty() && !m_sink.Stopped()) m_sink.Leave(ValueSink::Level::Array);
    }
    // A '*' group's body takes at least one byte each round; a counted group stops after a
    // round that took none.
    bool More(const Item& /*group*/, const Rounds& rounds) {
        return rounds.count ? rounds.stall == 0 : !m_input.AtEnd();
    }
    void EnterRound(const Item& group, std::uint64_t /*index*/) {
        if (!group.name.empty()) m_sink.Enter(ValueSink::Level::Round, std::string());
    }
    void LeaveRound(const Item& group) {
        if (!group.name.empty() && !m_sink.Stopped()) m_sink.Leave(ValueSink::Level::Round);
    }

    std::uint64_t Progress() const { return Offset(); }
    bool Stopped() const { return m_sink.Stopped(); }

    // The value of the field or expression that counts `group`, checked against the bytes
    // left where their number is known.
    std::uint64_t FieldCount(const Item& group) {
        const std::optional<std::int64_t> value = CountValue(group, m_slots.data());
        const std::uint64_t at = Offset();
        if (!value) {
            throw BadCount{"bad count at byte " + std::to_string(at) + ": " + CountName(group) +
                           " overflows 64 bits"};
        }
        const long long count = *value;
        const auto bad = [&](const std::string& why) {
            return BadCount{"bad count at byte " + std::to_string(at) + ": " + CountName(group) +
                            " is " + std::to_string(count) + why};
        };
        if (count < 0) throw bad(", and a count cannot be negative");
        // A weighted round may use more than one of the count: it is not held to the bytes.
        const auto tooMany = [&](std::optional<std::uint64_t> left) {
            return left && group.bodySize > 0 && !group.weighted &&
                   static_cast<std::uint64_t>(count) > *left / group.bodySize;
        };
        // A file may have grown since its size was taken (a log being written): look again
        // before refusing. (No test: a test cannot time a file's growth against the tool.)
        if (tooMany(m_input.Left()) && tooMany(m_input.Left(true))) {
            const std::uint64_t left = *m_input.Left();
            throw bad(", but the " + std::to_string(left) + " bytes left hold it at most " +
                      std::to_string(left / group.bodySize) + " times (" +
                      std::to_string(group.bodySize) + " bytes or more each)");
        }
        return static_cast<std::uint64_t>(count);
    }

    // Starts the value of `item` at the next byte; the strings keep their storage.
    void Start(const Item& item) {
        m_value.offset = Offset();
        m_value.type = item.type;
        m_value.kind = DecodedValue::Kind::Plain;
        m_value.path.clear();
        if (!item.name.empty()) m_value.path.append(Path()).append(item.name);
        m_value.value.clear();
        m_value.replaced = false;
        m_value.extras.clear();
        m_need = kSmallest;
        m_needFrom = m_value.offset;
        m_end.reset();
        m_arrayHead = false;
        m_open = false;
        m_value.literal = item.isConstant ? &item.literal : nullptr;
    }

    void Value(const Item& item) {
        Start(item);
        long long number = 0;  // an integer's value, for a count
        switch (item.type) {
            case Type::Bool:
                number = Boolean();
                break;
            case Type::Byte:
            case Type::UByte:
            case Type::Short:
            case Type::UShort:
            case Type::Int:
            case Type::UInt:
            case Type::Long:
                number = Integer(item.type);
                AppendNumber(m_value.value, number);
                break;
            case Type::Char:
                m_units.assign(1, m_in.ReadChar());
                m_value.value = Characters(m_units);
                break;
            case Type::Float:
                Floating<float, std::uint32_t>(m_in.ReadInt());
                break;
            case Type::Double:
                Floating<double, std::uint64_t>(m_in.ReadLong());
                break;
            case Type::Utf:
                String();
                break;
            case Type::Bytes:
            case Type::Chars:
                if (!Array(item.type)) {  // handed on in pieces
                    ++m_index;
                    return;
                }
                break;
            case Type::Uuid:
                Identifier<unsigned char, 16>(m_in.ReadUUID());
                break;
            case Type::Uid:
                Identifier<char, 14>(m_in.ReadUID());
                break;
            case Type::Raw:
                if (!Raw(item)) {  // handed on in pieces
                    ++m_index;
                    return;
                }
                break;
        }
        if (item.isConstant) Constant(item);
        if (item.slot != kNoSlot) m_slots[item.slot] = number;
        m_value.size = Offset() - m_value.offset;
        m_value.head = TakenOfValue();
        m_sink.Take(m_value);
        ++m_index;
    }

    // Returns 0 or 1, as a selector reads it.
    long long Boolean() {
        const unsigned b = m_in.ReadUnsignedByte();
        m_value.value = b != 0 ? "true" : "false";
        if (b > 1) AppendNumber(m_value.extras.Add(Extra::Byte), b);
        return b != 0 ? 1 : 0;
    }

    // raw{N}, raw{name}: the bytes as they are, as hex. Returns false if they were handed on
    // in pieces. A constant is read whole: its size is the schema's.
    bool Raw(const Item& item) {
        std::uint64_t size = item.times;
        if (item.repeat != Repeat::Times) {
            const std::optional<std::int64_t> field = CountValue(item, m_slots.data());
            const std::string at = "bad count at byte " + std::to_string(m_value.offset) + ": ";
            if (!field) throw BadCount{at + CountName(item) + " overflows 64 bits"};
            if (*field < 0) {
                throw BadCount{at + CountName(item) + " is " + std::to_string(*field) +
                               ", and a raw field's size cannot be negative"};
            }
            size = static_cast<std::uint64_t>(*field);
        }
        m_head.clear();
        m_arrayHead = true;
        m_need = size;
        const auto shorter = [&](std::optional<std::uint64_t> left) {
            return left && *left < size;
        };
        if (shorter(m_input.Left()) && shorter(m_input.Left(true))) {
            m_end = Offset() + *m_input.Left();
            throw tarvon::io::CEOFException();
        }
        if (size <= m_wholeValue || item.isConstant) {
            Payload(Type::Bytes, static_cast<std::size_t>(size), true, true);
            return true;
        }
        Pieces(Type::Bytes, size, 0);
        return false;
    }

    // A constant's bytes against the value's, which were read whole.
    void Constant(const Item& item) {
        const std::string_view found = item.type == Type::Raw
                                           ? std::string_view(m_payload.data(), m_payload.size())
                                           : m_input.Taken(m_value.offset);
        if (found == item.constant) return;
        const std::string who = m_value.path.empty() ? std::string("the ") + NameOf(item.type)
                                                     : "\"" + m_value.path + "\"";
        throw BadValue{"bad constant at byte " + std::to_string(m_value.offset) + ": " + who +
                       " is " + ConstantForm(item, std::string(found)) + ", not " + item.literal};
    }

    // An integer of the width and sign that its row gives.
    long long Integer(Type type) {
        const TypeRow& row = RowOf(type);
        std::uint64_t bits;
        if (row.width == 1) {
            bits = m_in.ReadUnsignedByte();
        } else if (row.width == 2) {
            bits = m_in.ReadUnsignedShort();
        } else if (row.width == 4) {
            bits = static_cast<std::uint32_t>(m_in.ReadInt());
        } else {
            return m_in.ReadLong();
        }
        const std::uint64_t sign = std::uint64_t{1} << (8 * row.width - 1);
        if (IsSigned(type) && (bits & sign) != 0) bits |= ~((sign << 1) - 1);
        long long value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    template <typename Number, typename Bits, typename Signed>
    void Floating(Signed read) {
        const auto bits = static_cast<Bits>(read);
        Number v;
        std::memcpy(&v, &bits, sizeof v);
        using Kind = DecodedValue::Kind;
        if (std::isfinite(v)) {
            AppendShortest(m_value.value, v);
        } else {
            m_value.kind = std::isnan(v)     ? Kind::NaN
                           : std::signbit(v) ? Kind::NegativeInfinity
                                             : Kind::Infinity;
        }
        std::string& text = m_value.extras.Add(Extra::Bits);
        text += '"';
        AppendHexBits(text, bits, static_cast<int>(2 * sizeof bits));
        text += '"';
    }

    // The JSON text of a char's or whole chars' `units`; with a lone surrogate, as U+FFFD, and
    // the units exactly in "units".
    std::string Characters(const std::u16string& units) {
        if (!HasLoneSurrogate(units)) return QuoteUnits(units);
        m_value.replaced = true;
        m_value.extras.Add(Extra::Units).append("\"").append(HexOfUnits(units)).append("\"");
        return QuoteUnits(Replaced(units));
    }

    // A string of characters written as their own UTF-8 goes straight from the input's buffer
    // (PlainString); of the rest, a string whose units each took one byte (ASCII, or U+0000
    // as a 00 byte) is quoted from its bytes, any other from its units.
    void String() {
        if (PlainString()) return;
        m_in.ReadUTF(m_units);
        // The string's bytes are all at hand (Input::kKept): its count, then its text.
        const std::string_view taken = m_input.Taken(m_value.offset);
        const std::string_view text = taken.substr(2);
        bool canonical;
        if (text.size() == m_units.size()) {
            AppendQuotedAscii(m_value.value, text.data(), text.size());
            // Units of one byte each are written so, but for U+0000 (C0 80).
            canonical = text.empty() || std::memchr(text.data(), 0, text.size()) == nullptr;
        } else {
            m_value.replaced = HasLoneSurrogate(m_units);
            if (m_value.replaced) {
                const std::u16string shown = Replaced(m_units);
                AppendQuoted(m_value.value, shown.data(), shown.size());
            } else {
                AppendQuoted(m_value.value, m_units.data(), m_units.size());
            }
            canonical = !m_value.replaced && IsWritersForm(m_units, text);
        }
        // A string in another form than the writer's (an overlong byte, say), or with a lone
        // surrogate, keeps its bytes.
        if (!canonical) {
            std::string& encoded = m_value.extras.Add(Extra::Encoded);
            encoded += '"';
            AppendHex(encoded, taken.data(), taken.size());
            encoded += '"';
        }
    }

    // A string whose bytes are all at hand and are the writer's form of characters that are
    // written as their own UTF-8 (IsPlainWritersForm): it is quoted from the buffer, the
    // reader's work of no use; plain text (ASCII from ' ' on, but for '"' and '\\') is its own
    // JSON text. Returns false, having taken nothing, for any other string.
    bool PlainString() {
        const std::string_view ahead = m_input.Ahead();
        if (ahead.size() < 2) return false;
        const std::size_t count = static_cast<std::size_t>(static_cast<unsigned char>(ahead[0]))
                                      << 8 |
                                  static_cast<unsigned char>(ahead[1]);
        if (ahead.size() - 2 < count) return false;
        const char* const text = ahead.data() + 2;
        unsigned plain = 1;  // no branch a byte
        for (std::size_t i = 0; i < count; ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            plain &= static_cast<unsigned>(c >= 0x20U) & static_cast<unsigned>(c < 0x80U) &
                     static_cast<unsigned>(c != '"') & static_cast<unsigned>(c != '\\');
        }
        if (plain != 0) {
            m_value.value.append(1, '"').append(text, count) += '"';
        } else if (IsPlainWritersForm(std::string_view(text, count))) {
            AppendQuotedAscii(m_value.value, text, count);
        } else {
            return false;
        }
        m_input.Skip(2 + count);
        return true;
    }

    // Identifiers are read in bulk, which reports nothing: a short one is the end of input.
    template <typename Byte, std::size_t Size, typename Id>
    void Identifier(const Id& id) {
        if (m_stream.eof()) throw tarvon::io::CEOFException();
        Byte bytes[Size];
        id.ToBytes(bytes);
        m_value.value += '"';
        AppendHex(m_value.value, bytes, sizeof bytes);
        m_value.value += '"';
    }

    // A counted byte or character array. Returns false if it was handed on in pieces.
    bool Array(Type type) {
        const int count = m_in.ReadInt();
        m_head = CountBytes(static_cast<std::uint32_t>(count));
        m_arrayHead = true;
        if (count < 0) {
            m_value.value = "\"\"";
            AppendNumber(m_value.extras.Add(Extra::Count), count);
            return true;
        }
        const std::uint64_t payload =
            (type == Type::Chars ? 2 : 1) * static_cast<std::uint64_t>(count);
        m_need = payload;
        m_needFrom = Offset();
        // Where the size is known, a payload longer than what is left fails before any of it
        // is read (or printed).
        const auto shorter = [&](std::optional<std::uint64_t> left) {
            return left && *left < payload;
        };
        if (shorter(m_input.Left()) && shorter(m_input.Left(true))) {
            m_end = Offset() + *m_input.Left();
            throw tarvon::io::CEOFException();
        }
        if (payload <= m_wholeValue) {
            Payload(type, static_cast<std::size_t>(payload), true, true);
            return true;
        }
        Pieces(type, payload, 4);
        return false;
    }

    // A payload of `payload` bytes after `header` bytes of the value (an array's count).
    void Pieces(Type type, std::uint64_t payload, std::uint64_t header) {
        const std::size_t piece = m_wholeValue & ~std::size_t{1};
        m_value.size = header + payload;
        for (std::uint64_t done = 0; done < payload && !m_sink.Stopped();) {
            const auto want =
                static_cast<std::size_t>(std::min<std::uint64_t>(piece, payload - done));
            done += want;
            Payload(type, want, done == want, done == payload);
        }
        if (m_sink.Stopped()) return;
        m_sink.Close(m_value);
    }

    // Reads `size` bytes of an array's payload and makes its JSON text: the first piece opens
    // the quotes, the last closes them. A piece that is not the whole value goes to the sink.
    void Payload(Type type, std::size_t size, bool first, bool last) {
        m_payload.resize(size);
        const std::size_t got =
            size == 0
                ? 0
                : static_cast<std::size_t>(m_in.Read(m_payload.data(), 0, static_cast<int>(size)));
        // The head is the value's first kHeadBytes: an array's count (if any), then its bytes.
        if (first) m_head.append(m_payload.data(), std::min(got, kHeadBytes - m_head.size()));
        m_value.head = m_head;
        const bool whole = first && last;
        if (!whole && first && got == size) {
            m_sink.Open(m_value);
            m_open = true;
        }
        std::string& text = m_value.value;
        text = first ? "\"" : "";
        if (type == Type::Bytes) {
            AppendHex(text, m_payload.data(), got);
        } else if (whole && got == size) {
            const std::string quoted = Characters(Units(got, true));
            text.append(quoted, 1, quoted.size() - 2);  // (the quotes are those of `text`)
        } else {
            text += UnitsText(Units(got, last || got < size));
        }
        if (last && got == size) text += "\"";
        if (m_open) m_sink.Piece(text);
        if (got < size) {
            if (m_stream.eof()) throw tarvon::io::CEOFException();
            throw tarvon::io::CIOException();
        }
    }

    // The characters in the first `size` bytes of the payload, low byte of each unit first; a
    // high surrogate at the end waits for the next piece unless `last`.
    const std::u16string& Units(std::size_t size, bool last) {
        m_units.assign(m_carry);
        m_carry.clear();
        for (std::size_t i = 0; i + 1 < size; i += 2) {
            m_units.push_back(
                static_cast<char16_t>(static_cast<unsigned char>(m_payload[i]) |
                                      static_cast<unsigned char>(m_payload[i + 1]) << 8));
        }
        if (!last && !m_units.empty() && m_units.back() >= 0xD800 && m_units.back() <= 0xDBFF) {
            m_carry.assign(1, m_units.back());
            m_units.pop_back();
        }
        return m_units;
    }

    Input& m_input;
    std::istream m_stream;
    tarvon::io::CDataInputStream m_in;
    ValueSink& m_sink;
    std::vector<long long> m_slots;  // the latest value of each named integer field
    const std::size_t m_wholeValue;
    std::size_t m_index = 0;
    DecodedValue m_value;  // the value being read, or last read
    // What the value being read needs next, from where; and, where a read was not tried, the
    // end of the input.
    std::uint64_t m_need = 0, m_needFrom = 0;
    // m_need's value while it is the value's smallest size, worked out only for a failure.
    static constexpr std::uint64_t kSmallest = ~std::uint64_t{0};
    std::optional<std::uint64_t> m_end;
    std::string m_head;        // an array's first bytes, built as it was read
    bool m_arrayHead = false;  // m_value.head is m_head
    bool m_open = false;       // a value in pieces was begun and not finished
    std::u16string m_units, m_carry;
    std::vector<char> m_payload;
    // The sized groups being read, innermost last: where each starts and ends.
    struct Sized {
        const Item* item;
        std::uint64_t start, end;
    };
    std::vector<Sized> m_sized;

public:
    // Inside a sized group, which ends where the input does for the value being read: "; the
    // sized group ends at byte 12, its size \"len\" being 8", else empty.
    std::string InSized() const {
        if (m_sized.empty()) return "";
        const Sized& sized = m_sized.back();
        return "; the sized group ends at byte " + std::to_string(sized.end) + ", its size " +
               SizeName(*sized.item) + " being " + std::to_string(sized.end - sized.start);
    }
};

// What was being read, where, and what went wrong, in the tool's words: "value 1 (int \"b\") at
// byte 4 is cut short: 4 bytes needed, 1 left at byte 4".
std::string FailureMessage(const Decoder& decoder, const tarvon::CTvnException& e) {
    const DecodedValue& v = decoder.Current();
    std::string message = "value " + std::to_string(decoder.Index()) + " (" + NameOf(v.type) +
                          (v.path.empty() ? "" : " \"" + v.path + "\"") + ") at byte " +
                          std::to_string(v.offset);
    if (dynamic_cast<const tarvon::io::CEOFException*>(&e) != nullptr) {
        const Decoder::Shortfall s = decoder.Short();
        message += " is cut short";
        if (s.needed > s.left) {
            message += ": " + std::to_string(s.needed) + " bytes needed, " +
                       std::to_string(s.left) + " left at byte " + std::to_string(s.from);
        } else {
            message += " by the end of the input";
        }
        message += decoder.InSized();
    } else if (dynamic_cast<const tarvon::io::CUTFDataFormatException*>(&e) != nullptr) {
        const std::string why = MalformedAt(decoder.TakenWhole(), v.offset);
        message += " is a malformed string" + (why.empty() ? "" : ": " + why);
    } else {
        message += " cannot be read";
    }
    if (decoder.Cut()) message += "; its line is cut short";
    return message;
}

// Bytes after the schema's end: counted to the end of the input where its size is not known,
// the first kHeadBytes of them kept.
void LeftOver(Input& input, std::uint64_t end, DecodeFailure* failure) {
    failure->at = end;
    std::uint64_t left = input.Left().value_or(0);
    if (left == 0) {
        failure->taken = input.TakeUpTo(kHeadBytes);
        left = failure->taken.size();
        for (std::string more; !(more = input.TakeUpTo(Input::kChunk)).empty();)
            left += more.size();
    }
    failure->message = std::to_string(left) + " bytes left over at byte " + std::to_string(end);
}

// Takes the `offset` bytes before the schema's first value. False, with `*failure` set, if the
// input ends first.
bool Skip(Input& input, std::uint64_t offset, DecodeFailure* failure) {
    while (input.Offset() < offset) {
        const std::uint64_t want = std::min<std::uint64_t>(offset - input.Offset(), Input::kChunk);
        if (input.TakeUpTo(static_cast<std::size_t>(want)).empty()) {
            failure->at = input.Offset();
            failure->message = "--offset " + std::to_string(offset) +
                               " is past the end of the input, at byte " +
                               std::to_string(input.Offset());
            return false;
        }
    }
    return true;
}

// The bytes after the schema's end, as raw values of at most kRestPiece bytes each.
void Rest(Input& input, ValueSink& sink) {
    DecodedValue v;
    v.type = Type::Raw;
    while (!sink.Stopped()) {
        v.offset = input.Offset();
        const std::string bytes = input.TakeUpTo(kRestPiece);
        if (bytes.empty()) return;
        v.size = bytes.size();
        v.value = "\"" + HexOf(bytes.data(), bytes.size()) + "\"";
        v.head = std::string_view(bytes).substr(0, kHeadBytes);
        sink.Take(v);
    }
}

}  // namespace

std::string& Extras::Add(Extra extra) {
    if (m_count == m_members.size()) m_members.emplace_back();
    Member& member = m_members[m_count++];
    member.first = extra;
    member.second.clear();
    return member.second;
}

bool DecodeValues(const Schema& schema, Input& input, ValueSink& sink, DecodeFailure* failure,
                  std::size_t wholeValue, const DecodeOptions& options) {
    if (!Skip(input, options.offset, failure)) return false;
    Decoder decoder(schema, input, sink, wholeValue);
    // A failure inside a sized group leaves the input whole for whatever reads it next.
    struct Whole {
        Input& input;
        ~Whole() { input.Limit(std::nullopt); }
    } whole{input};
    try {
        decoder.Items(schema.items);
    } catch (const tarvon::CTvnException& e) {
        failure->at = decoder.Current().offset;
        failure->message = FailureMessage(decoder, e);
        failure->taken.assign(decoder.TakenOfValue());
        return false;
    } catch (const BadCount& bad) {
        failure->at = decoder.Offset();
        failure->message = bad.message;
        return false;
    } catch (const BadValue& bad) {
        failure->at = decoder.Current().offset;
        failure->message = bad.message;
        failure->taken.assign(decoder.TakenOfValue());
        return false;
    }
    if (sink.Stopped() || input.AtEnd()) return true;
    if (options.rest) {
        Rest(input, sink);
        return true;
    }
    LeftOver(input, decoder.Offset(), failure);
    return false;
}

int DecodeAndReport(const Schema& schema, Input& input, ValueSink& sink, std::ostream& out,
                    std::ostream& err, DecodeFailure* failure, std::size_t wholeValue,
                    const DecodeOptions& options) {
    const bool whole = DecodeValues(schema, input, sink, failure, wholeValue, options);
    if (sink.Stopped()) return 1;
    if (!input.Error().empty()) {
        out.flush();
        err << "tvnio: cannot read " << input.Name() << ": " << input.Error() << "\n";
        err.flush();
        return 2;
    }
    if (whole) return 0;
    out.flush();
    err << "tvnio: " << failure->message << "\n";
    err.flush();
    return 1;
}

int Decode(const Schema& schema, Input& input, std::ostream& out, std::ostream& err,
           std::size_t wholeValue, const DecodeOptions& options) {
    LinesSink lines(out, options);
    DecodeFailure failure;
    return DecodeAndReport(schema, input, lines, out, err, &failure, wholeValue, options);
}

int Decode(const Schema& schema, const std::string& bytes, std::ostream& out, std::ostream& err) {
    Input input(bytes);
    return Decode(schema, input, out, err);
}

}  // namespace tvnio
