// SPDX-License-Identifier: MIT
#include "encode/CheckedEncoder.h"

#include "encode/DocumentNode.h"
#include "encode/DocumentStream.h"
#include "encode/Encoder.h"
#include "encode/EventWriter.h"
#include "encode/HeldValues.h"
#include "encode/LongValue.h"
#include "json/JsonLine.h"
#include "json/JsonText.h"
#include "json/LineNames.h"

#include <tarvon/TvnIOu.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

namespace tvnio {
namespace {

using json = JsonLine::json;
using Out = tarvon::io::CDataOutputStream;

// A bytes, raw or chars value longer than this is read in pieces (LongValue).
constexpr std::size_t kLongPiece = std::size_t{1} << 20;
const char* const kUtfTooLong = "the string's encoded form exceeds 65535 bytes";

// What does not fit the schema: after "line N: " in the lines form (or alone, once the lines
// have ended or for --recount), after its path in a document (or alone, at the top).
struct Mismatch {
    std::string message;
    bool atLine;
    std::string where;
};

// The input could not be read: the caller says why.
struct ReadFailed {};

// The output failed while a field was written again: the caller reports it.
struct PatchFailed {};

// The value that decoding would take from the bytes of an integer or bool field.
long long ValueOf(const std::string& bytes, Type type) {
    if (type == Type::Bool) return bytes[0] != 0 ? 1 : 0;
    std::uint64_t bits = 0;
    for (const char b : bytes) bits = (bits << 8) | static_cast<unsigned char>(b);
    const bool isSigned =
        type == Type::Byte || type == Type::Short || type == Type::Int || type == Type::Long;
    const std::uint64_t sign = std::uint64_t{1} << (8 * bytes.size() - 1);
    if (isSigned && (bits & sign) != 0 && bytes.size() < 8) bits |= ~((sign << 1) - 1);
    long long value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The width and the largest value of a count field's type.
std::size_t WidthOf(Type type) {
    switch (type) {
        case Type::Byte:
        case Type::UByte:
            return 1;
        case Type::Short:
        case Type::UShort:
            return 2;
        case Type::Int:
            return 4;
        default:
            return 8;
    }
}
std::uint64_t LargestOf(Type type) {
    const bool isSigned =
        type == Type::Byte || type == Type::Short || type == Type::Int || type == Type::Long;
    const std::size_t bits = 8 * WidthOf(type) - (isSigned ? 1 : 0);
    return bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
}

// Whether a document's scalar can be the value of a field of `type` (the object form is
// checked by the value's writer).
bool Fits(const json& value, Type type) {
    switch (type) {
        case Type::Bool:
            return value.is_boolean();
        case Type::Byte:
        case Type::UByte:
        case Type::Short:
        case Type::UShort:
        case Type::Int:
        case Type::Long:
        case Type::Char:
            return value.is_number() || value.is_string();
        case Type::Float:
        case Type::Double:
            return value.is_number();
        default:
            return value.is_string();
    }
}

// Whether a line of `type` may have the member `key` besides "value".
bool MayHave(Type type, const std::string& key) {
    switch (type) {
        case Type::Bool:
            return key == "byte";
        case Type::Float:
        case Type::Double:
            return key == "bits";
        case Type::Bytes:
            return key == "count";
        case Type::Chars:
            return key == "count" || key == "units";
        case Type::Char:
            return key == "units";
        case Type::Utf:
            return key == "encoded";
        default:
            return false;
    }
}

// A field's value as a line of the schema's type: a scalar is its "value"; an object gives its
// members, of those that a line may have (else *bad is the first other), and "value": null
// stands for no value.
std::optional<JsonLine> LineOf(const Node& node, Type type, const Member** bad) {
    std::map<std::string, json> members{{"type", json(NameOf(type))}};
    std::map<std::string, std::string> texts;
    if (node.kind == Node::Kind::Scalar) {
        members.emplace("value", node.scalar);
        if (!node.text.empty()) texts.emplace("value", node.text);
        return JsonLine(std::move(members), std::move(texts));
    }
    for (const Member& member : node.members) {
        const std::string& key = member.key;
        const bool known = key == "value" || MayHave(type, key);
        if (!known || member.value.kind != Node::Kind::Scalar) {
            *bad = &member;
            return std::nullopt;
        }
        if (key == "value" && member.value.scalar.is_null()) continue;
        members.emplace(key, member.value.scalar);
        if (!member.value.text.empty()) texts.emplace(key, member.value.text);
    }
    return JsonLine(std::move(members), std::move(texts));
}

// Whether `name` names a value in a round of the group `prefix` (its path and name): it starts
// with `prefix` and "[", the indices of the rounds around it being any.
bool InRounds(const std::string& name, const std::string& prefix) {
    std::size_t i = 0;
    for (std::size_t j = 0; j < prefix.size(); ++i, ++j) {
        if (i == name.size() || name[i] != prefix[j]) return false;
        if (prefix[j] != '[') continue;
        while (j + 1 < prefix.size() && prefix[j + 1] != ']') ++j;
        while (i + 1 < name.size() && name[i + 1] != ']') ++i;
    }
    return i < name.size() && name[i] == '[';
}

// Walks the schema as decoding does and writes each field's value, taken from JSON lines or
// from a document.
class Checked {
public:
    Checked(const Schema& schema, const std::string& text, Out& out, const EncodeOptions& options)
        : m_text(text),
          m_out(out),
          m_options(options),
          m_slots(schema.slots),
          m_recounts(schema.slots),
          m_space(options.holdBudget) {}

    void FromLines(LineReader& lines) { m_lines = &lines; }
    void FromDocument(EventSource& document) {
        Taken top;
        top.source = &document;
        Enter(std::move(top));
    }

    void Items(const std::vector<Item>& items) {
        for (const Item& item : items) {
            if (item.isSwitch) {
                Switch(item);
            } else if (item.isGroup) {
                Group(item);
            } else {
                Field(item);
            }
        }
    }

    // Whether another line is there, taken or not.
    bool More() {
        if (!m_pending) {
            m_pending = m_lines->Next();
            if (m_lines->Failed()) throw ReadFailed();
        }
        return m_pending;
    }

    // The document's top level has nothing that the schema does not.
    void End() { Leave(); }

private:
    // The field whose value the data after it gives, while --recount waits for that.
    struct Recount {
        const Item* field = nullptr;
        std::string path;
        std::uint64_t offset = 0;
        bool known = false;
        std::uint64_t value = 0;
        std::string by;                     // the group or raw field that gave the value
        std::string openBy;                 // a group whose rounds left the value open (Shapeless)
        std::vector<const Item*> selected;  // the switches that chose by the value as written
    };

    // A member's value, at the start of its events: in the document as it is read, or held.
    struct Taken {
        std::unique_ptr<Held> held;
        std::unique_ptr<HeldSource> replay;
        EventSource* source = nullptr;
    };

    // An object of the document that is being read: where its events come from, the members
    // that came before the schema wanted them (in the document's order), and whether its end
    // has been read.
    struct Open {
        Taken from;
        std::vector<std::pair<std::string, Held>> held;
        bool ended = false;
        std::string path;
    };

    void Group(const Item& group) {
        const std::size_t mark = m_path.size();
        const bool indexed =
            m_lines != nullptr && group.repeat != Repeat::Once && !group.name.empty();
        if (indexed) m_names.Enter();
        if (m_lines == nullptr && group.repeat != Repeat::Once) {
            Rounds(group, mark);
        } else if (group.repeat == Repeat::Once) {
            const bool object = m_lines == nullptr && !group.name.empty();
            if (object) Enter(Object(group));
            if (!group.name.empty()) m_path += group.name + ".";
            Items(group.items);
            if (object) Leave();
        } else if (group.repeat == Repeat::ToEnd) {
            for (std::uint64_t i = 0; More(); ++i) Round(group, i, mark);
        } else if (m_options.recount && group.repeat == Repeat::ByField) {
            // (The rounds move the path on: it is named first.)
            const std::string by = m_path + group.name;
            const std::uint64_t before = m_written;
            const std::uint64_t rounds = LineRounds(group, mark);
            // Rounds that take no lines leave no trace in them: the count stays as it is,
            // unless another group or raw field that it counts gives it a value.
            if (rounds != 0 || !TakesNothing(group.items))
                Recounted(group, rounds, by, Shapeless(group, rounds, before));
        } else {
            const std::uint64_t times = Times(group);
            std::uint64_t i = 0;
            while (i < times) {
                const std::uint64_t before = m_written;
                Round(group, i++, mark);
                if (m_written == before) break;  // as decoding stops: nothing would change
            }
            // Decoding shows one round that takes no bytes; the others, up to the count, may
            // be given too, found by their names, but all of them.
            const std::uint64_t read = i;
            const std::string prefix = m_path.substr(0, mark) + group.name;
            while (i < times && !group.name.empty() && More() && InRounds(PendingName(), prefix))
                Round(group, i++, mark);
            if (i != read && i != times) {
                m_path.resize(mark);
                Fail(std::to_string(i) + " rounds of " + Expected(group) + " where " +
                         Reads(group, times, read),
                     group);
            }
        }
        m_path.resize(mark);
        if (indexed) m_names.Leave();
    }

    // How many rounds a counted group has: `times`, or `read` (if not 0) where its rounds take
    // no bytes from there on.
    static std::string Reads(const Item& group, std::uint64_t times, std::uint64_t read) {
        std::string reads = group.repeat == Repeat::ByField
                                ? "\"" + group.countName + "\" is " + std::to_string(times)
                                : "the schema has {" + std::to_string(times) + "}";
        if (read != 0) {
            reads += " and decoding reads " + std::to_string(read) + ", its rounds taking no bytes";
        }
        return reads;
    }

    // Whether reading `items` now, by the values of the fields before them, would take no line
    // (and so no byte): no field, only switches that choose such an alternative and groups
    // that are counted 0 or have such a body.
    bool TakesNothing(const std::vector<Item>& items) const {
        for (const Item& item : items) {
            if (item.isSwitch) {
                const Item* chosen = AlternativeFor(item, m_slots[item.countSlot]);
                if (chosen == nullptr || !TakesNothing(chosen->items)) return false;
            } else if (!item.isGroup || item.repeat == Repeat::ToEnd) {
                return false;
            } else if (item.repeat == Repeat::Times     ? item.times != 0
                       : item.repeat == Repeat::ByField ? m_slots[item.countSlot] != 0
                                                        : true) {
                if (!TakesNothing(item.items)) return false;
            }
        }
        return true;
    }

    // The rounds of a counted group that --recount finds by the lines' names.
    std::uint64_t LineRounds(const Item& group, std::size_t mark) {
        const std::string prefix = m_path + group.name;
        std::uint64_t i = 0;
        while (More() && InRounds(PendingName(), prefix)) {
            const std::uint64_t taken = m_taken;
            Round(group, i++, mark);
            if (m_taken == taken) break;  // a round of no lines would be taken for ever
        }
        return i;
    }

    // Whether `rounds` rounds of a counted group, written since `before`, leave its count open:
    // one round that took no bytes is what decoding reads for any count above 0 (it stops
    // there, as nothing would change), so the count field keeps its value, or takes that of
    // another group it counts.
    bool Shapeless(const Item& group, std::uint64_t rounds, std::uint64_t before) const {
        return rounds == 1 && m_written == before && m_slots[group.countSlot] > 0;
    }

    // How many times a counted group is read, by its count or its count field.
    std::uint64_t Times(const Item& group) {
        if (group.repeat != Repeat::ByField) return group.times;
        const long long count = m_slots[group.countSlot];
        if (count < 0)
            Fail("\"" + group.countName + "\" is " + std::to_string(count) +
                     ", and a count cannot be negative",
                 group);
        return static_cast<std::uint64_t>(count);
    }

    // A round of a group; in a document, the round's object.
    void Round(const Item& group, std::uint64_t i, std::size_t mark,
               EventSource* object = nullptr) {
        if (!group.name.empty()) {
            m_path.resize(mark);
            m_path += group.name + "[" + std::to_string(i) + "].";
            if (m_lines != nullptr) m_names.Round();
        }
        if (object != nullptr) {
            Taken round;
            round.source = object;
            Enter(std::move(round));
        }
        Items(group.items);
        if (object != nullptr) Leave();
    }

    // A repeated group of a document: an array of objects, one a round, read as they come.
    void Rounds(const Item& group, std::size_t mark) {
        const Taken array = Take(group);
        EventSource& events = *array.source;
        if (events.Peek().kind != Event::Kind::StartArray)
            Fail(KindOf(events.Peek()) + " where the schema has " + Expected(group), group);
        events.Next();
        const std::uint64_t start = m_written;
        const bool counted = group.repeat != Repeat::ToEnd && !m_options.recount;
        const std::uint64_t times = counted ? Times(group) : ~std::uint64_t{0};
        // Decoding stops after the first round that takes no bytes (nothing would change), so
        // it reads `read` rounds; an array of those or of the count's is taken.
        std::uint64_t read = 0;
        std::uint64_t length = 0;
        for (; length < times && events.Peek().kind != Event::Kind::EndArray; ++length) {
            const std::uint64_t before = m_written;
            m_path.resize(mark);
            if (events.Peek().kind != Event::Kind::StartObject) {
                FailAt(
                    KindOf(events.Peek()) + " where the schema has a round of " + Expected(group),
                    m_path + group.name + "[" + std::to_string(length) + "]");
            }
            Round(group, length, mark, &events);
            if (counted && read == 0 && m_written == before) read = length + 1;
        }
        for (; events.Peek().kind != Event::Kind::EndArray; ++length) SkipValue(events);
        events.Next();
        m_path.resize(mark);
        if (counted && length != times && (read == 0 || length != read)) {
            Fail("an array of " + std::to_string(length) + " where " + Reads(group, times, read) +
                     " (schema at " + PlaceOf(m_text, group.at) + ")",
                 group);
        }
        if (m_options.recount && group.repeat == Repeat::ByField)
            Recounted(group, length, m_path + group.name, Shapeless(group, length, start));
    }

    void Switch(const Item& item) {
        const long long value = m_slots[item.countSlot];
        const Item* chosen = AlternativeFor(item, value);
        Recount& pending = m_recounts[item.countSlot];
        if (pending.field != nullptr && !pending.known) pending.selected.push_back(&item);
        if (chosen == nullptr) {
            Fail("\"" + item.countName + "\" is " + std::to_string(value) +
                     ", and the switch has no label for it and no else",
                 item);
        }
        const std::size_t mark = m_path.size();
        const bool object = m_lines == nullptr && !item.name.empty();
        Taken node = object ? Object(item) : Taken();
        if (!item.name.empty()) m_path += item.name + ".";
        if (object) Enter(std::move(node));
        Items(chosen->items);
        if (object) Leave();
        m_path.resize(mark);
    }

    void Field(const Item& item) {
        // One buffer for every field: a stream made for each took a fifth of the time.
        std::ostringstream& buffer = m_field;
        buffer.str(std::string());
        Out value(buffer);
        const Type type = m_lines != nullptr ? LineValue(item, value) : DocumentValue(item, value);
        if (type != item.type)
            Fail(A(NameOf(type)) + " where the schema has " + Expected(item), item);
        if (m_lines != nullptr) CheckName(item);
        if (m_long) {
            const std::unique_ptr<LongValue> held = std::move(m_long);
            if (type == Type::Raw) Raw(item, held->Size());
            m_written += held->WriteTo(m_out);
            return;
        }
        const std::string bytes = buffer.str();
        if (type == Type::Raw) Raw(item, bytes.size());
        if (item.isConstant && bytes != item.constant) {
            Fail("the constant " + Expected(item) + " is " + ConstantForm(item, bytes) + ", not " +
                     item.literal,
                 item);
        }
        if (item.slot != kNoSlot) {
            m_slots[item.slot] = ValueOf(bytes, type);
            if (m_options.recount && type != Type::Bool)
                m_recounts[item.slot] =
                    Recount{&item, m_path + item.name, m_written, false, 0, {}, {}, {}};
        }
        m_out.Write(bytes.data(), 0, static_cast<int>(bytes.size()));
        m_written += bytes.size();
    }

    // The next line's value, written to `value`.
    Type LineValue(const Item& item, Out& value) {
        if (!More()) throw Mismatch{"the lines end before " + Expected(item), false, ""};
        Pending();
        m_pending = false;
        ++m_taken;
        const JsonLine line = std::move(*m_line);
        m_line.reset();
        m_name.reset();
        if (line.Has("name")) m_nameIsString = line.StringMember("name", &m_name.emplace());
        return WriteLine(value, line);
    }

    // The name of the line just taken, where it has one, against the schema's path.
    void CheckName(const Item& item) {
        if (!m_name) return;
        if (!m_nameIsString) Fail("\"name\" must be a string", item);
        const std::string& name = *m_name;
        std::vector<std::uint64_t>& indices = m_indices;
        indices.clear();
        m_fieldPath.assign(m_path).append(item.name);
        if (item.name.empty() || !LineNames::SamePath(name, m_fieldPath, &indices))
            Fail("\"name\" is " + Quoted(name) + " where the schema has " + Expected(item), item);
        const std::string why = m_names.Take(name, m_lines->Number(), indices);
        if (!why.empty()) Fail(why, item);
    }

    // The line that More() found, parsed.
    const JsonLine& Pending() {
        if (!m_line) {
            m_line.emplace(*m_lines);
            if (m_lines->Failed()) throw ReadFailed();
        }
        return *m_line;
    }

    std::string PendingName() {
        const JsonLine& line = Pending();
        if (!line.Has("name")) return std::string();
        const json& name = line.Get("name", "");
        return name.is_string() ? name.get<std::string>() : std::string();
    }

    // The member that the schema's field names, written to `value`.
    Type DocumentValue(const Item& item, Out& value) {
        const Taken taken = Take(item);
        if (LongString(item, taken)) return item.type;
        // A scalar of the plain forms straight from its event: a node of it, and a line of
        // the JSON library's values, took most of a document's time.
        if (WriteEvent(value, taken.source->Peek(), item.type, m_flat)) {
            taken.source->Next();
            return item.type;
        }
        const Node node = ReadNode(*taken.source);
        const Member* bad = nullptr;
        std::optional<JsonLine> line;
        if (node.kind != Node::Kind::Array) line = LineOf(node, item.type, &bad);
        if (bad != nullptr) {
            const std::string where = PathOf(item) + "." + Printable(bad->key);
            if (bad->value.kind == Node::Kind::Scalar)
                FailAt("a member that the schema does not have", where);
            FailAt(KindOf(bad->value) + " where the schema has " + Expected(item), where);
        }
        if (!line || (node.kind == Node::Kind::Scalar && !Fits(node.scalar, item.type)))
            Fail(KindOf(node) + " where the schema has " + Expected(item), item);
        const bool alone = item.type == Type::Bool || item.type == Type::Float ||
                           item.type == Type::Double;  // "byte" or "bits" alone will do
        if (!line->Has("value") && !(alone && line->Has(item.type == Type::Bool ? "byte" : "bits")))
            Fail("no \"value\" where the schema has " + Expected(item), item);
        try {
            return WriteLine(value, *line);
        } catch (const LineError& e) {
            Fail(e.what() + std::string(" (schema at ") + PlaceOf(m_text, item.at) + ")", item);
        } catch (const tarvon::io::CUTFDataFormatException&) {
            Fail("the string's encoded form exceeds 65535 bytes", item);
        }
    }

    // A bytes, raw or chars value of more than a piece, read from the document in pieces into
    // m_long (not for a constant or a count, whose bytes are kept); a utf value of more than a
    // piece is refused as too long at once. Else false, nothing read.
    bool LongString(const Item& item, const Taken& taken) {
        const bool pieces =
            item.type == Type::Bytes || item.type == Type::Raw || item.type == Type::Chars;
        if ((!pieces && item.type != Type::Utf) || item.isConstant || item.slot != kNoSlot)
            return false;
        auto* const document = dynamic_cast<DocumentStream*>(taken.source);
        if (document == nullptr) return false;
        PullParser& parser = document->Parser();
        const Event& head = parser.PeekPiece(kLongPiece);
        if (head.kind != Event::Kind::String || !parser.Partial()) return false;
        // A piece holds more than 65535 units (each of its characters is 6 bytes at most).
        if (!pieces) Fail(kUtfTooLong + (" (schema at " + PlaceOf(m_text, item.at) + ")"), item);
        m_long = std::make_unique<LongValue>();
        try {
            m_long->Read(parser, item.type);
        } catch (const LineError& e) {
            Fail(e.what() + std::string(" (schema at ") + PlaceOf(m_text, item.at) + ")", item);
        }
        return true;
    }

    void Raw(const Item& item, std::uint64_t size) {
        if (m_options.recount && item.repeat == Repeat::ByField) {
            Recounted(item, size, m_path + item.name);
            return;
        }
        std::uint64_t wanted = item.times;
        if (item.repeat == Repeat::ByField) {
            const long long field = m_slots[item.countSlot];
            wanted = field < 0 ? ~std::uint64_t{0} : static_cast<std::uint64_t>(field);
        }
        if (size != wanted) {
            Fail("raw of " + std::to_string(size) + " bytes where the schema has " +
                     Expected(item) +
                     (item.repeat == Repeat::ByField ? ", whose \"" + item.countName + "\" is " +
                                                           std::to_string(m_slots[item.countSlot])
                                                     : std::string()),
                 item);
        }
    }

    // --recount: `user` (a counted group, a raw{name}) at `by` found `value` for its field;
    // or, `open`, any value above 0 (Shapeless), which leaves the field as it is until another
    // user gives it one.
    void Recounted(const Item& user, std::uint64_t value, const std::string& by,
                   bool open = false) {
        Recount& count = m_recounts[user.countSlot];
        if (count.field == nullptr) return;
        const Item& field = *count.field;
        if (open) {
            if (!count.known) {
                count.openBy = by;
                return;
            }
            value = count.value > 0 ? count.value : 1;
        }
        if (!count.known && !count.openBy.empty() && value == 0) {
            Recounting("\"" + count.path + "\" would be 0 for \"" + by +
                       "\" but is 1 or more for \"" + count.openBy + "\" (schema at " +
                       PlaceOf(m_text, field.at) + ")");
        }
        const std::string named = "\"" + count.path + "\" would be " + std::to_string(value);
        const std::string place = " (schema at " + PlaceOf(m_text, field.at) + ")";
        if (count.known) {
            if (count.value != value) {
                Recounting(named + " for \"" + by + "\" but is " + std::to_string(count.value) +
                           " for \"" + count.by + "\"" + place);
            }
            return;
        }
        if (value > LargestOf(field.type))
            Recounting(named + ", more than " + A(NameOf(field.type)) + " holds" + place);
        const std::size_t width = WidthOf(field.type);
        std::string bytes(width, '\0');
        for (std::size_t i = 0; i < width; ++i)
            bytes[width - 1 - i] = static_cast<char>((value >> (8 * i)) & 0xFFU);
        const long long old = m_slots[user.countSlot];
        for (const Item* chose : count.selected) {
            if (AlternativeFor(*chose, static_cast<long long>(value)) ==
                AlternativeFor(*chose, old))
                continue;
            Recounting(named + " for \"" + by + "\" but is " + std::to_string(old) +
                       " for the switch at " + PlaceOf(m_text, chose->at));
        }
        if (field.isConstant && bytes != field.constant) {
            Recounting("the constant \"" + count.path + "\" would be " +
                       ConstantForm(field, bytes) + ", not " + field.literal + place);
        }
        if (!m_options.patch || !m_options.patch(count.offset, bytes)) throw PatchFailed();
        m_slots[user.countSlot] = static_cast<long long>(value);
        count.known = true;
        count.value = value;
        count.by = by;
    }

    // The member of the innermost object that `item` names: held, or read on to, holding
    // the members before it.
    Taken Take(const Item& item) {
        Open& open = m_open.back();
        Taken taken;
        for (auto member = open.held.begin(); member != open.held.end(); ++member) {
            if (member->first != item.name) continue;
            taken.held = std::make_unique<Held>(std::move(member->second));
            open.held.erase(member);
            taken.replay = std::make_unique<HeldSource>(*taken.held);
            taken.source = taken.replay.get();
            return taken;
        }
        EventSource& events = *open.from.source;
        while (!open.ended && events.Peek().kind == Event::Kind::Key) {
            std::string key = events.Peek().text;
            events.Next();
            if (key == item.name) {
                taken.source = &events;
                return taken;
            }
            open.held.emplace_back(std::move(key), m_space.Capture(events));
        }
        if (!open.ended) {
            events.Next();  // the object's end
            open.ended = true;
        }
        Fail("nothing where the schema has " + Expected(item), item);
    }

    Taken Object(const Item& item) {
        Taken taken = Take(item);
        if (taken.source->Peek().kind != Event::Kind::StartObject)
            Fail(KindOf(taken.source->Peek()) + " where the schema has " + Expected(item), item);
        return taken;
    }

    void Enter(Taken object) {
        object.source->Next();  // the object's start
        m_open.push_back(Open{std::move(object), {}, false, Here()});
    }

    // Leaves the innermost object, which must have nothing that the schema has not taken.
    void Leave() {
        Open& open = m_open.back();
        const std::string* key = open.held.empty() ? nullptr : &open.held.front().first;
        if (key == nullptr && !open.ended) {
            if (open.from.source->Peek().kind == Event::Kind::Key)
                key = &open.from.source->Peek().text;
        }
        if (key != nullptr) {
            FailAt("a member that the schema does not have",
                   open.path.empty() ? Printable(*key) : open.path + "." + Printable(*key));
        }
        if (!open.ended) open.from.source->Next();  // the object's end
        m_open.pop_back();
    }

    // "int "records[2].id" (schema at line 3, column 5)".
    std::string Expected(const Item& item) const {
        std::string what = item.isSwitch ? "the switch" : NameOf(item.type);
        if (item.isGroup && !item.isSwitch)
            what = item.repeat == Repeat::Once ? "the group" : "the repeated group";
        if (!item.isGroup && item.type == Type::Raw) {
            what = "raw{" +
                   (item.repeat == Repeat::Times ? std::to_string(item.times) : item.countName) +
                   "}";
        }
        if (!item.name.empty()) what += " \"" + m_path + item.name + "\"";
        return what + " (schema at " + PlaceOf(m_text, item.at) + ")";
    }

    // The path of the level being read: "records[2]", or empty at the top.
    std::string Here() const {
        return m_path.empty() ? m_path : m_path.substr(0, m_path.size() - 1);
    }
    std::string PathOf(const Item& item) const {
        return item.name.empty() ? Here() : m_path + item.name;
    }

    // In the lines form, at the current line; in a document, at the item's path.
    [[noreturn]] void Fail(const std::string& message, const Item& item) {
        throw Mismatch{message, true, m_lines == nullptr ? PathOf(item) : std::string()};
    }
    [[noreturn]] void FailAt(const std::string& message, const std::string& where) {
        throw Mismatch{message, true, where};
    }
    [[noreturn]] static void Recounting(const std::string& message) {
        throw Mismatch{"--recount: " + message, false, ""};
    }

    const std::string& m_text;
    Out& m_out;
    const EncodeOptions& m_options;
    LineReader* m_lines = nullptr;  // the lines form; else a document, m_open
    std::vector<long long> m_slots;
    std::vector<Recount> m_recounts;  // by slot
    std::vector<Open> m_open;
    HoldSpace m_space;
    std::string m_path;
    bool m_pending = false;                // a line has been found and not yet taken
    std::optional<JsonLine> m_line;        // the line found, once parsed
    std::ostringstream m_field;            // the bytes of the field being written
    std::unique_ptr<LongValue> m_long;     // or, for a long bytes or raw value, those bytes
    FlatLine m_flat;                       // a document's scalar on its way to WriteFlat
    std::optional<std::string> m_name;     // the "name" of the line taken last, if it has one
    bool m_nameIsString = false;           // and whether it is a string (then m_name is its text)
    std::vector<std::uint64_t> m_indices;  // CheckName's, kept so that each is allocated once
    std::string m_fieldPath;
    LineNames m_names;
    std::uint64_t m_taken = 0;  // lines taken
    std::uint64_t m_written = 0;
};

}  // namespace

int EncodeChecked(const Schema& schema, const std::string& text, LineReader& lines,
                  std::ostream& out, std::ostream& err, const EncodeOptions& options) {
    Out data(out);
    Checked checked(schema, text, data, options);
    checked.FromLines(lines);
    try {
        checked.Items(schema.items);
        if (checked.More()) {
            throw Mismatch{"a line is left over after the schema's end", true, ""};
        }
    } catch (const Mismatch& m) {
        err << "tvnio: " << (m.atLine ? "line " + std::to_string(lines.Number()) + ": " : "")
            << m.message << "\n";
        return 1;
    } catch (const ReadFailed&) {
        return 2;
    } catch (const PatchFailed&) {
        return 1;  // the output failed: the caller reports it
    } catch (...) {
        return LineFailure(lines, err);
    }
    return 0;
}

int EncodeDocument(const Schema& schema, const std::string& text, DocumentInput input,
                   std::ostream& out, std::ostream& err, const EncodeOptions& options) {
    DocumentStream document(input.source, std::move(input.held), input.firstLine);
    int status = 1;
    std::string message;
    try {
        Out data(out);
        Checked checked(schema, text, data, options);
        checked.FromDocument(document);
        checked.Items(schema.items);
        checked.End();
        status = 0;
    } catch (const Mismatch& m) {
        message = (m.where.empty() ? "" : m.where + ": ") + m.message;
    } catch (const HoldError& e) {
        message = e.what();
        status = 2;
    } catch (const DocumentError&) {
    } catch (const DocumentReadError&) {
    } catch (const PatchFailed&) {
    } catch (const tarvon::CTvnException&) {
        // the output failed: the caller reports it
    }
    // The document's own trouble counts first, wherever it lies, as when it was read whole
    // before any value was written.
    try {
        document.Finish();
    } catch (const DocumentError& e) {
        err << "tvnio: " << e.what() << "\n";
        return 1;
    } catch (const DocumentReadError& e) {
        if (input.readError != nullptr) *input.readError = e.what();
        return 2;
    }
    if (!message.empty()) err << "tvnio: " << message << "\n";
    return status;
}

}  // namespace tvnio
