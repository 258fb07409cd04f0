// SPDX-License-Identifier: MIT
#include "encode/CheckedWriter.h"

#include "encode/CheckedValues.h"
#include "json/JsonLine.h"
#include "schema/Counts.h"

#include <algorithm>

namespace tvnio {

// Checks each value that a source gives against the schema's item, and writes its bytes only once
// they pass. Field() collects them in m_field, or takes them from m_long, and keeps in m_slots
// what later counts, sizes and switches read, so a field has to be written before the items that
// depend on it. m_written counts the bytes sent to the output, and sized groups are measured by
// it. Under --recount, sizes that can be solved for go to m_recounts instead of being compared. A
// misfit throws Mismatch through Fail() or FailAt().
CheckedWriter::CheckedWriter(const Schema& schema, const std::string& text, Out& out,
                             const EncodeOptions& options, bool document)
    : m_text(text),
      m_options(options),
      m_slots(schema.slots),
      m_recounts(text, m_slots, options),
      m_out(out),
      m_document(document) {}

// The room must not start empty, as overflow() grows it by doubling.
FieldBytes::FieldBytes() : m_room(64, '\0') { Clear(); }

// Twice the room, the bytes so far kept.
FieldBytes::int_type FieldBytes::overflow(int_type c) {
    // Taken before the resize, which may move the storage, and before Clear(), which puts the
    // write position back at the start. With 64 bytes used the room becomes 128, the position
    // returns to 64 and `c` goes there.
    std::size_t used = static_cast<std::size_t>(pptr() - pbase());
    m_room.resize(2 * m_room.size());
    Clear();
    for (; used > 0;) {  // (pbump takes an int)
        const int step = static_cast<int>(std::min<std::size_t>(used, 1U << 30));
        pbump(step);
        used -= static_cast<std::size_t>(step);
    }
    // A call with eof only makes room: there is no character to store, and the result must not be
    // eof, which would mean failure.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

void CheckedWriter::Field(const Item& item) {
    // One buffer for every field: a stream made for each took a fifth of the time.
    m_field.Clear();
    Out value(m_fieldStream);
    const Type type = Value(item, value);
    if (type != item.type) Fail(A(NameOf(type)) + " where the schema has " + Expected(item), item);
    CheckValue(item);
    if (m_long) {
        // Moved out of the member first, so that m_long is null for the next field even if a check
        // below throws.
        const std::unique_ptr<LongValue> held = std::move(m_long);
        if (type == Type::Raw) Raw(item, held->Size());
        // A raw{N} constant: Raw() has found it N bytes, the constant's size.
        if (item.isConstant) Constant(item, held->Bytes());
        m_written += held->WriteTo(m_out);
        return;
    }
    const std::string_view bytes = m_field.Bytes();
    if (type == Type::Raw) Raw(item, bytes.size());
    if (item.isConstant) Constant(item, bytes);
    // The slot is what CountValue(), SizeValue() and Selector() go by afterwards, so it is set
    // from the bytes as decoding would read them, not from the input's text.
    if (item.slot != kNoSlot) {
        m_slots[item.slot] = ValueOf(bytes, type);
        if (m_options.recount && type != Type::Bool)
            m_recounts.Note(item, Path() + item.name, m_written);
    }
    // m_written is still the offset of this field's first byte when Note() gets it above; it moves
    // on only after the write.
    m_out.Write(bytes.data(), 0, static_cast<int>(bytes.size()));
    m_written += bytes.size();
}

void CheckedWriter::Constant(const Item& item, std::string_view bytes) const {
    if (bytes == item.constant) return;
    Fail("the constant " + Expected(item) + " is " + ConstantForm(item, std::string(bytes)) +
             ", not " + item.literal,
         item);
}

void CheckedWriter::Raw(const Item& item, std::uint64_t size) {
    // The size found becomes the field's value, so there is nothing to compare. A raw{N} with a
    // fixed N has no field to set and is checked even under --recount.
    if (m_options.recount && item.repeat != Repeat::Times) {
        m_recounts.Recounted(item, size, Path() + item.name);
        return;
    }
    std::uint64_t wanted = item.times;
    std::optional<std::int64_t> field;
    if (item.repeat != Repeat::Times) {
        field = CountValue(item, m_slots.data());
        if (!field) Fail(CountName(item) + " overflows 64 bits", item);
        // A negative count becomes the largest 64-bit number, so that the comparison below fails
        // and the message shows the count itself, such as -1.
        wanted = *field < 0 ? ~std::uint64_t{0} : static_cast<std::uint64_t>(*field);
    }
    if (size != wanted) {
        Fail("raw of " + std::to_string(size) + " bytes where the schema has " + Expected(item) +
                 (field ? ", whose " + CountName(item) + " is " + std::to_string(*field)
                        : std::string()),
             item);
    }
}

void CheckedWriter::Overweight(const Item& group, const Rounds& rounds, std::uint64_t weight) {
    FailAt("a round that counts " + std::to_string(weight) + " where " +
               Weights(group, *rounds.count) + " and " + std::to_string(rounds.used) +
               " of it are used before it (schema at " + PlaceOf(m_text, group.at) + ")",
           m_document ? Path() + group.name + "[" + std::to_string(rounds.index - 1) + "]"
                      : std::string());
}

// Pushes one entry on both stacks, which LeaveSized() pops, so that their backs belong to the
// innermost sized group. At offset 10 a size of 4 gives the end 14. The end stays unknown if
// --recount will set the size, or if the size overflows or is negative; LeaveSized() reports those
// last two.
void CheckedWriter::EnterSized(const Item& item) {
    m_sizedStarts.push_back(m_written);
    std::optional<std::uint64_t> end;
    if (!(m_options.recount && item.size.Solvable())) {
        const std::optional<std::int64_t> size = SizeValue(item, m_slots.data());
        if (size && *size >= 0) end = m_written + static_cast<std::uint64_t>(*size);
    }
    m_sizedEnds.push_back(end);
}

// A sized group takes the bytes its size gives, or --recount sets its size's field from them.
void CheckedWriter::LeaveSized(const Item& item) {
    const std::uint64_t took = m_written - m_sizedStarts.back();
    m_sizedStarts.pop_back();
    m_sizedEnds.pop_back();
    if (m_options.recount && item.size.Solvable()) {
        m_recounts.Recounted(item, took, PathOf(item));
        return;
    }
    const std::optional<std::int64_t> size = SizeValue(item, m_slots.data());
    if (!size) Fail(SizeName(item) + " overflows 64 bits", item);
    // The sign is tested before the cast, which would turn -1 into a huge unsigned size.
    if (*size < 0 || static_cast<std::uint64_t>(*size) != took) {
        Fail(std::to_string(took) + " bytes in " + Expected(item) + ", whose size " +
                 SizeName(item) + " is " + std::to_string(*size),
             item);
    }
}

// Gives what Field() last stored in the slot, so the selecting field has to be written before its
// switch is entered.
std::int64_t CheckedWriter::Selector(const Item& item) {
    m_recounts.Chose(item);
    return m_slots[item.countSlot];
}

void CheckedWriter::NoAlternative(const Item& item, std::int64_t value) {
    Fail("\"" + item.countName + "\" is " + std::to_string(value) +
             ", and the switch has no label for it and no else",
         item);
}

std::uint64_t CheckedWriter::Times(const Item& group) {
    if (group.repeat == Repeat::Times) return group.times;
    const std::optional<std::int64_t> count = CountValue(group, m_slots.data());
    if (!count) Fail(CountName(group) + " overflows 64 bits", group);
    // Refused here, since the cast below would make an enormous number of rounds of it.
    if (*count < 0)
        Fail(
            CountName(group) + " is " + std::to_string(*count) + ", and a count cannot be negative",
            group);
    return static_cast<std::uint64_t>(*count);
}

// (An expression's field is not left open: the count it gives is 1.)
bool CheckedWriter::Shapeless(const Item& group, const Rounds& rounds, std::uint64_t length) const {
    // With one round that took no bytes, a count field of 5 is left open, while 0 is not, as
    // decoding would read no round for it.
    return length == 1 && rounds.stall == 1 && group.repeat == Repeat::ByField &&
           m_slots[group.countSlot] > 0;
}

std::string CheckedWriter::Weights(const Item& group, std::uint64_t count) {
    return group.repeat == Repeat::Times ? "the schema has {" + std::to_string(count) + "}"
                                         : CountName(group) + " is " + std::to_string(count);
}

// For a field "n" of 5 and a `read` of 1 this gives: "n" is 5 and decoding reads 1, its rounds
// taking no bytes.
std::string CheckedWriter::Reads(const Item& group, std::uint64_t times, std::uint64_t read) {
    std::string reads = Weights(group, times);
    if (read != 0) {
        reads += " and decoding reads " + std::to_string(read) + ", its rounds taking no bytes";
    }
    return reads;
}

// The order of the cases decides the name: a switch is named as such although it is a group, and a
// sized group as sized whatever its repeat.
std::string CheckedWriter::Expected(const Item& item) const {
    std::string what = item.isSwitch ? "the switch" : NameOf(item.type);
    if (item.isGroup && !item.isSwitch)
        what = !item.size.empty()            ? "the sized group"
               : item.repeat == Repeat::Once ? "the group"
                                             : "the repeated group";
    if (!item.isGroup && item.type == Type::Raw) {
        what = "raw{" +
               (item.repeat == Repeat::Times     ? std::to_string(item.times)
                : item.repeat == Repeat::ByField ? item.countName
                                                 : item.count.text()) +
               "}";
    }
    if (!item.name.empty()) what += " \"" + Path() + item.name + "\"";
    return what + " (schema at " + PlaceOf(m_text, item.at) + ")";
}

// Path() ends in a separator, ready for a name to follow, so its last character is dropped here.
std::string CheckedWriter::Here() const {
    const std::string& path = Path();
    return path.empty() ? path : path.substr(0, path.size() - 1);
}

// An item without a name is placed at the level that holds it.
std::string CheckedWriter::PathOf(const Item& item) const {
    return item.name.empty() ? Here() : Path() + item.name;
}

void CheckedWriter::Fail(const std::string& message, const Item& item) const {
    throw Mismatch{message, true, m_document ? PathOf(item) : std::string()};
}

void CheckedWriter::FailAt(const std::string& message, const std::string& where) {
    throw Mismatch{message, true, where};
}

}  // namespace tvnio
