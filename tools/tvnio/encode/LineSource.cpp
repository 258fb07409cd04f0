// SPDX-License-Identifier: MIT
#include "encode/LineSource.h"

#include "encode/Encoder.h"
#include "encode/FlatWriter.h"
#include "encode/Recount.h"

namespace tvnio {
namespace {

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

// --recount's counted groups: their count is the rounds that the lines' names give (their
// weights, in a weighted group).
bool Recounted(const Item& group, const EncodeOptions& options) {
    return options.recount &&
           (group.repeat == Repeat::ByField || group.repeat == Repeat::ByExpression);
}

}  // namespace

bool LineSource::More() {
    if (!m_pending) {
        m_pending = m_lines.Next();
        if (m_lines.Failed()) throw ReadFailed();
    }
    return m_pending;
}

std::optional<std::uint64_t> LineSource::CountOf(const Item& group) {
    if (group.repeat == Repeat::ToEnd || Recounted(group, m_options)) return std::nullopt;
    return Times(group);
}

void LineSource::EnterRounds(const Item& group) {
    if (!group.name.empty()) m_names.Enter();
    m_roundStarts.push_back(m_taken);
}

// A counted group's rounds after one that took no bytes are taken only if the lines give
// them, found by their names, and then all of them; --recount's rounds are those that the
// names give, and stop after one of no lines, which would be taken for ever.
bool LineSource::More(const Item& group, const Rounds& rounds) {
    // A '*' group in a sized group ends with it: where the size is known, once its bytes are
    // written, as decoding reads; else (--recount) its rounds are those that the names give,
    // and an unnamed one's lines, which have no names to tell, go on to the lines' end.
    if (group.repeat == Repeat::ToEnd) {
        if (!InSized()) return More();
        if (const std::optional<std::uint64_t> end = SizedEnd()) return Progress() < *end;
        return !group.name.empty() ? NextInRounds(group) : More();
    }
    if (!rounds.count) {
        if (rounds.index != 0 && m_taken == m_roundStarts.back()) return false;
        return NextInRounds(group);
    }
    return rounds.stall == 0 || (!group.name.empty() && NextInRounds(group));
}

void LineSource::EnterRound(const Item& group, std::uint64_t /*index*/) {
    if (!group.name.empty()) m_names.Round();
    m_roundStarts.back() = m_taken;
}

void LineSource::LeaveRounds(const Item& group, const Rounds& rounds) {
    if (Recounted(group, m_options)) {
        // Rounds that take no lines leave no trace in them: the count stays as it is, unless
        // another group or raw field that it counts gives it a value.
        if (rounds.index != 0 || !TakesNothing(group.items, m_slots)) {
            m_recounts.Recounted(group, rounds.used, Path() + group.name,
                                 Shapeless(group, rounds, rounds.index));
        }
    } else if (rounds.count && rounds.stall != 0 && rounds.index != rounds.stall &&
               rounds.index != *rounds.count) {
        Fail(std::to_string(rounds.index) + " rounds of " + Expected(group) + " where " +
                 Reads(group, *rounds.count, rounds.stall),
             group);
    }
    m_roundStarts.pop_back();
    if (!group.name.empty()) m_names.Leave();
}

bool LineSource::NextInRounds(const Item& group) {
    return More() && InRounds(PendingName(), Path() + group.name);
}

Type LineSource::Value(const Item& item, Out& value) {
    if (!More()) throw Mismatch{"the lines end before " + Expected(item), false, ""};
    ++m_taken;
    m_pending = false;
    Type type;
    if (!m_line && !m_longLine && Flat() && WriteFlat(value, m_flat, &type)) {
        const FlatValue* name = m_flat.Find(FlatLine::Known::Name);
        m_hasName = name != nullptr;
        m_nameIsString = true;
        if (m_hasName) m_name = name->text;  // the line's own bytes, held until CheckValue()
        m_lines.TakeWhole();
        return type;
    }
    Pending();
    if (m_longLine) return TakeLong(value);
    const JsonLine line = std::move(*m_line);
    m_line.reset();
    m_hasName = line.Has("name");
    if (m_hasName) m_nameIsString = line.StringMember("name", &m_nameText);
    m_name = m_nameText;
    return WriteLine(value, line);
}

// Whether the line that More() found is of decode's shape, its name (if any) a string; then
// m_flat has it, read in place (the JSON library's reading of it took most of the time).
bool LineSource::Flat() {
    std::string_view whole;
    if (!m_lines.Whole(&whole) || !m_flat.Parse(whole)) return false;
    const FlatValue* name = m_flat.Find(FlatLine::Known::Name);
    return name == nullptr || name->kind == FlatValue::Kind::String;
}

// A long bytes, raw or chars value is held in pieces (a raw constant's too, which Field()
// checks against the constant once its size is found to be the constant's).
Type LineSource::TakeLong(Out& value) {
    const std::unique_ptr<LongLine> line = std::move(m_longLine);
    const std::string* name = line->Name(&m_nameIsString);
    m_hasName = name != nullptr;
    if (m_hasName) m_name = m_nameText = *name;
    return line->Write(value, &m_long);
}

// The name of the line just taken, where it has one, against the schema's path.
void LineSource::CheckValue(const Item& item) {
    if (!m_hasName) return;
    if (!m_nameIsString) Fail("\"name\" must be a string", item);
    const std::string_view name = m_name;
    std::vector<std::uint64_t>& indices = m_indices;
    indices.clear();
    // At the top level the path is the field's name, which needs no copy.
    const std::string& path =
        Path().empty() ? item.name : m_fieldPath.assign(Path()).append(item.name);
    if (item.name.empty() || !LineNames::SamePath(name, path, &indices))
        Fail("\"name\" is " + Quoted(std::string(name)) + " where the schema has " + Expected(item),
             item);
    const std::string why = m_names.Take(name, m_lines.Number(), indices);
    if (!why.empty()) Fail(why, item);
}

void LineSource::Pending() {
    if (m_line || m_longLine) return;
    std::string_view whole;
    if (!m_lines.Whole(&whole) && m_lines.Long()) {
        m_longLine = std::make_unique<LongLine>(m_lines);
    } else {
        m_line.emplace(m_lines);
    }
    if (m_lines.Failed()) throw ReadFailed();
}

std::string LineSource::PendingName() {
    if (!m_line && !m_longLine && Flat()) {
        const FlatValue* name = m_flat.Find(FlatLine::Known::Name);
        return name == nullptr ? std::string() : std::string(name->text);
    }
    Pending();
    if (m_longLine) {
        bool isString = false;
        const std::string* name = m_longLine->Name(&isString);
        return name != nullptr && isString ? *name : std::string();
    }
    const JsonLine& line = *m_line;
    if (!line.Has("name")) return std::string();
    const JsonLine::json& name = line.Get("name", "");
    return name.is_string() ? name.get<std::string>() : std::string();
}

}  // namespace tvnio
