// SPDX-License-Identifier: MIT
#include "encode/DocumentSource.h"

#include "encode/CheckedValues.h"
#include "encode/DocumentNode.h"
#include "encode/DocumentStream.h"
#include "encode/Encoder.h"
#include "encode/EventWriter.h"
#include "encode/LongMembers.h"
#include "encode/LongValue.h"
#include "json/JsonLine.h"
#include "json/JsonText.h"

#include <map>

namespace tvnio {
namespace {

using json = JsonLine::json;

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

// The events of a value of which the first were read already: those, then the rest from `rest`.
class Resumed : public PieceSource {
public:
    // The first `count` of `read` (borrowed).
    Resumed(const std::vector<Event>& read, std::size_t count, PieceSource& rest)
        : m_read(read), m_count(count), m_rest(rest) {}
    const Event& Peek() override { return Ahead() ? m_read[m_next] : m_rest.Peek(); }
    void Next() override { Ahead() ? static_cast<void>(++m_next) : m_rest.Next(); }
    const Event& PeekPiece(std::size_t limit) override {
        return Ahead() ? m_read[m_next] : m_rest.PeekPiece(limit);
    }
    bool Partial() const override { return !Ahead() && m_rest.Partial(); }
    const Event& Piece() const override { return Ahead() ? m_read[m_next] : m_rest.Piece(); }
    void NextPiece() override { m_rest.NextPiece(); }

private:
    bool Ahead() const { return m_next < m_count; }

    const std::vector<Event>& m_read;
    std::size_t m_count;
    std::size_t m_next = 0;
    PieceSource& m_rest;
};

}  // namespace

DocumentSource::DocumentSource(const Schema& schema, const std::string& text, Out& out,
                               const EncodeOptions& options, PieceSource& document)
    : CheckedWriter(schema, text, out, options, true), m_space(options.holdBudget) {
    Taken top;
    top.source = &document;
    Enter(std::move(top), std::string());
}

// The member that the schema's field names, written to `value`. A string of more than a piece
// and a value in its object form are never read whole.
Type DocumentSource::Value(const Item& item, Out& value) {
    const Taken taken = Take(item);
    PieceSource& source = *taken.source;
    std::optional<Event> standIn;
    const Event& head = source.PeekPiece(kStringPiece);
    if (head.kind == Event::Kind::StartObject) return ObjectForm(item, source, value);
    if (head.kind == Event::Kind::String && source.Partial()) {
        if (LongString(item, source)) return item.type;
        // Measured, and checked and written as the short string that the checks take as they
        // would the long one: every message is the long one's.
        standIn.emplace();
        standIn->kind = Event::Kind::String;
        standIn->text = StandIn("value", Measure(source, head), item.type);
    }
    // A scalar of the plain forms straight from its event: a node of it, and a line of the
    // JSON library's values, took most of a document's time.
    if (WriteEvent(value, standIn ? *standIn : source.Peek(), item.type)) {
        if (!standIn) source.Next();
        return item.type;
    }
    Node node;
    if (standIn) {
        node.scalar = standIn->text;
    } else {
        node = ReadNode(source);
    }
    return Write(item, node, value);
}

// A value in its object form, read as its events while its strings are short: then as a node.
// At a string of more than a piece it is held from its start (the events read so far again,
// then the rest), its members are checked as a line's, and its long strings are read in pieces
// where they are written, held in m_long where they are a bytes, raw or chars value. (Holding
// every such value took as long again as the rest of a document of them.)
Type DocumentSource::ObjectForm(const Item& item, PieceSource& source, Out& value) {
    std::size_t count = 0;
    // Into m_read, whose events keep their room from value to value.
    const auto keep = [this, &count](const Event& event) {
        if (count == m_read.size()) {
            m_read.push_back(event);
        } else {
            m_read[count] = event;
        }
        ++count;
    };
    keep(source.Peek());
    source.Next();
    while (source.Peek().kind == Event::Kind::Key) {
        keep(source.Peek());
        source.Next();
        const Event& member = source.PeekPiece(kStringPiece);
        // (Any value may take the held way, which gives the same bytes: this one is for speed.)
        if (member.kind == Event::Kind::String && source.Partial()) {
            Resumed again(m_read, count, source);
            return LongObject(item, again, value);
        }
        if (member.kind != Event::Kind::StartObject && member.kind != Event::Kind::StartArray) {
            keep(member);
            source.Next();
            continue;
        }
        // Kept as its kind alone, as a node keeps it: an empty one of that kind.
        Event empty;
        empty.kind = member.kind;
        keep(empty);
        empty.kind = member.kind == Event::Kind::StartObject ? Event::Kind::EndObject
                                                             : Event::Kind::EndArray;
        keep(empty);
        SkipValue(source);
    }
    keep(source.Peek());  // the object's end
    source.Next();
    Resumed again(m_read, count, source);
    return Write(item, ReadNode(again), value);
}

Type DocumentSource::LongObject(const Item& item, PieceSource& source, Out& value) {
    const Held held = m_space.Capture(source);
    {
        HeldSource members(held);
        CheckMembers(item, members);
    }
    try {
        LongMembers line([&held] { return std::make_unique<HeldSource>(held); }, kStringPiece,
                         true);
        return line.Write(value, item.type, &m_long);
    } catch (const LineError& e) {
        Fail(e.what() + std::string(" (schema at ") + PlaceOf(m_text, item.at) + ")", item);
    } catch (const tarvon::io::CUTFDataFormatException&) {
        Fail("the string's encoded form exceeds 65535 bytes", item);
    }
}

// LineOf's checks of the members of a value's object form at `source`, in the document's order:
// each is one that a line may have, a scalar, and "value" or the member that stands for it is
// given (a "value" that is null is none).
void DocumentSource::CheckMembers(const Item& item, PieceSource& source) {
    std::map<std::string, json> given;
    source.Next();  // the object's start
    for (; source.Peek().kind == Event::Kind::Key; source.Next()) {
        const std::string key = source.Peek().text;
        source.Next();
        const Event& member = source.PeekPiece(kStringPiece);
        const bool nested =
            member.kind == Event::Kind::StartObject || member.kind == Event::Kind::StartArray;
        if (nested || (key != "value" && !MayHave(item.type, key))) {
            const std::string where = PathOf(item) + "." + Printable(key);
            if (!nested) FailAt("a member that the schema does not have", where);
            FailAt(KindOf(member) + " where the schema has " + Expected(item), where);
        }
        if (key != "value" || member.kind != Event::Kind::Null) given.emplace(key, json());
    }
    if (!GivesValue(JsonLine(std::move(given), {}), item.type))
        Fail("no \"value\" where the schema has " + Expected(item), item);
}

// The value of `node`, read whole, as the line of its members.
Type DocumentSource::Write(const Item& item, const Node& node, Out& value) {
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
    if (!GivesValue(*line, item.type))
        Fail("no \"value\" where the schema has " + Expected(item), item);
    try {
        return WriteLine(value, *line);
    } catch (const LineError& e) {
        Fail(e.what() + std::string(" (schema at ") + PlaceOf(m_text, item.at) + ")", item);
    } catch (const tarvon::io::CUTFDataFormatException&) {
        Fail("the string's encoded form exceeds 65535 bytes", item);
    }
}

// A bytes, raw or chars value (not a count) at `source`, a string of more than a piece, read in
// pieces into m_long (a raw{N} constant's too: Field() checks it, N bytes at most); a utf value
// of more than a piece is refused as too long at once. Else false, nothing read.
bool DocumentSource::LongString(const Item& item, PieceSource& source) {
    const bool pieces =
        item.type == Type::Bytes || item.type == Type::Raw || item.type == Type::Chars;
    if ((!pieces && item.type != Type::Utf) || item.slot != kNoSlot) return false;
    const std::string place = " (schema at " + PlaceOf(m_text, item.at) + ")";
    // A piece holds more than 65535 units (each of its characters is 6 bytes at most).
    if (!pieces) Fail("the string's encoded form exceeds 65535 bytes" + place, item);
    m_long = std::make_unique<LongValue>();
    try {
        m_long->Read(source, item.type);
    } catch (const LineError& e) {
        Fail(e.what() + place, item);
    }
    return true;
}

// A named group's object names its members in messages by the level around it, a switch's by
// the switch's path.
void DocumentSource::EnterGroup(const Item& item) {
    Taken object = Object(item);
    Enter(std::move(object), item.isSwitch ? PathOf(item) : Here());
}

// A repeated group's array is taken before its count is checked.
std::optional<std::uint64_t> DocumentSource::CountOf(const Item& group) {
    Taken array = Take(group);
    EventSource& events = *array.source;
    if (events.Peek().kind != Event::Kind::StartArray)
        Fail(KindOf(events.Peek()) + " where the schema has " + Expected(group), group);
    events.Next();
    m_arrays.push_back(std::move(array));
    if (group.repeat == Repeat::ToEnd || m_options.recount) return std::nullopt;
    return Times(group);
}

// Rounds come as long as the array does, each an object; after one that took no bytes the
// others up to the count may be given too, but all of them.
bool DocumentSource::More(const Item& group, const Rounds& rounds) {
    EventSource& events = *m_arrays.back().source;
    if (events.Peek().kind == Event::Kind::EndArray) return false;
    if (events.Peek().kind != Event::Kind::StartObject) {
        FailAt(KindOf(events.Peek()) + " where the schema has a round of " + Expected(group),
               Path() + group.name + "[" + std::to_string(rounds.index) + "]");
    }
    return true;
}

void DocumentSource::EnterRound(const Item& /*group*/, std::uint64_t /*index*/) {
    Taken round;
    round.source = m_arrays.back().source;
    Enter(std::move(round), Here());
}

// An array of the rounds that decoding reads, or of the count's, is taken.
void DocumentSource::LeaveRounds(const Item& group, const Rounds& rounds) {
    EventSource& events = *m_arrays.back().source;
    std::uint64_t length = rounds.index;
    for (; events.Peek().kind != Event::Kind::EndArray; ++length) SkipValue(events);
    events.Next();
    if (group.weighted && rounds.count &&
        (length != rounds.index || rounds.used != *rounds.count)) {
        const std::string count = Weights(group, *rounds.count);
        Fail("an array of " + std::to_string(length) + " entries " +
                 (length != rounds.index
                      ? "where " + count + ", which the first " + std::to_string(rounds.index) +
                            " use up"
                      : "that count " + std::to_string(rounds.used) + " where " + count) +
                 " (schema at " + PlaceOf(m_text, group.at) + ")",
             group);
    } else if (!group.weighted && rounds.count && length != *rounds.count &&
               (rounds.stall == 0 || length != rounds.stall)) {
        Fail("an array of " + std::to_string(length) + " where " +
                 Reads(group, *rounds.count, rounds.stall) + " (schema at " +
                 PlaceOf(m_text, group.at) + ")",
             group);
    }
    if (m_options.recount &&
        (group.repeat == Repeat::ByField || group.repeat == Repeat::ByExpression)) {
        m_recounts.Recounted(group, group.weighted ? rounds.used : length, Path() + group.name,
                             Shapeless(group, rounds, length));
    }
    m_arrays.pop_back();
}

// The member of the innermost object that `item` names: held, or read on to, holding the
// members before it.
DocumentSource::Taken DocumentSource::Take(const Item& item) {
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
    PieceSource& events = *open.from.source;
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

DocumentSource::Taken DocumentSource::Object(const Item& item) {
    Taken taken = Take(item);
    if (taken.source->Peek().kind != Event::Kind::StartObject)
        Fail(KindOf(taken.source->Peek()) + " where the schema has " + Expected(item), item);
    return taken;
}

void DocumentSource::Enter(Taken object, std::string path) {
    object.source->Next();  // the object's start
    m_open.push_back(Open{std::move(object), {}, false, std::move(path)});
}

// Leaves the innermost object, which must have nothing that the schema has not taken.
void DocumentSource::Leave() {
    Open& open = m_open.back();
    const std::string* key = open.held.empty() ? nullptr : &open.held.front().first;
    if (key == nullptr && !open.ended) {
        if (open.from.source->Peek().kind == Event::Kind::Key) key = &open.from.source->Peek().text;
    }
    if (key != nullptr) {
        FailAt("a member that the schema does not have",
               open.path.empty() ? Printable(*key) : open.path + "." + Printable(*key));
    }
    if (!open.ended) open.from.source->Next();  // the object's end
    m_open.pop_back();
}

}  // namespace tvnio
