// SPDX-License-Identifier: MIT
#include "encode/Recount.h"

#include "encode/CheckedValues.h"
#include "json/JsonLine.h"
#include "schema/Counts.h"

namespace tvnio {

// Overwrites the slot's whole entry, so a slot noted again starts without a known value, an open
// user or recorded switches. Only the address of the field is kept, so the item must stay in place
// until its value is found.
void Recounts::Note(const Item& field, const std::string& path, std::uint64_t offset) {
    m_recounts[field.slot] = Recount{&field, path, offset, false, 0, {}, {}, {}};
}

void Recounts::Chose(const Item& item) {
    Recount& pending = m_recounts[item.countSlot];
    // Once the value is known, Write() has already put it in the slot, so a later switch chooses
    // by the final value and needs no check.
    if (pending.field != nullptr && !pending.known) pending.selected.push_back(&item);
}

void Recounts::Recounted(const Item& user, std::uint64_t value, const std::string& by, bool open) {
    // A user with an expression names its field through the expression, any other through its own
    // count slot. Write() finds the slot in the same way.
    const Expression* expression = RecountedBy(user);
    const std::size_t slot = expression != nullptr ? expression->SolvedSlot() : user.countSlot;
    Recount& count = m_recounts[slot];
    if (count.field == nullptr) return;
    const Item& field = *count.field;
    // From here on the value is the field's, not the user's count: with an expression that doubles
    // the field, a count of 6 becomes 3.
    if (expression != nullptr) value = Solved(*expression, count, value, by);
    if (open) {
        if (!count.known) {
            count.openBy = by;
            return;
        }
        // An open user agrees with any known value above 0, so that value is compared with itself.
        // A known 0 is compared with 1 instead and fails below.
        value = count.value > 0 ? count.value : 1;
    }
    // The same conflict in the other order: an open user came first and needs at least 1, and now
    // a user finds 0.
    if (!count.known && !count.openBy.empty() && value == 0) {
        Recounting("\"" + count.path + "\" would be 0 for \"" + by + "\" but is 1 or more for \"" +
                   count.openBy + "\" (schema at " + PlaceOf(m_text, field.at) + ")");
    }
    // The first definite value has been written already, so later users can only confirm it.
    if (count.known) {
        if (count.value != value) {
            Recounting("\"" + count.path + "\" would be " + std::to_string(value) + " for \"" + by +
                       "\" but is " + std::to_string(count.value) + " for \"" + count.by +
                       "\" (schema at " + PlaceOf(m_text, field.at) + ")");
        }
        return;
    }
    Write(count, user, value, by);
}

// The field's value for which `expression` is `wanted`, the count or size that `by` found.
std::uint64_t Recounts::Solved(const Expression& expression, const Recount& count,
                               std::uint64_t wanted, const std::string& by) const {
    const std::string place = " (schema at " + PlaceOf(m_text, count.field->at) + ")";
    const std::string named =
        "\"" + by + "\" needs " + expression.text() + " to be " + std::to_string(wanted) + ", ";
    // Checked before the cast to a signed number, which could turn a larger count negative.
    if (wanted > static_cast<std::uint64_t>(INT64_MAX))
        Recounting(named + "more than 64 bits hold" + place);
    const Expression::Solution solution = expression.Solve(static_cast<std::int64_t>(wanted));
    if (solution.solved != Expression::Solved::Value)
        Recounting(named + "and no value of \"" + count.path + "\" gives that" + place);
    // Refused before the cast to unsigned, where -1 would become 18446744073709551615.
    if (solution.value < 0) {
        Recounting(named + "which \"" + count.path + "\" would be " +
                   std::to_string(solution.value) + " for, less than 0" + place);
    }
    return static_cast<std::uint64_t>(solution.value);
}

// The field's first value found: checked against its type, the switches that chose by the value
// as written and its constant, then written again.
void Recounts::Write(Recount& count, const Item& user, std::uint64_t value, const std::string& by) {
    const Item& field = *count.field;
    const std::string named = "\"" + count.path + "\" would be " + std::to_string(value);
    const std::string place = " (schema at " + PlaceOf(m_text, field.at) + ")";
    if (value > LargestOf(field.type))
        Recounting(named + ", more than " + A(NameOf(field.type)) + " holds" + place);
    const std::size_t width = WidthOf(field.type);
    std::string bytes(width, '\0');
    // Most significant byte first: 258 in two bytes puts 2 in bytes[1], then 1 in bytes[0].
    for (std::size_t i = 0; i < width; ++i)
        bytes[width - 1 - i] = static_cast<char>((value >> (8 * i)) & 0xFFU);
    const Expression* expression = RecountedBy(user);
    const std::size_t slot = expression != nullptr ? expression->SolvedSlot() : user.countSlot;
    // Taken before the slot is overwritten below, as it is the value by which the recorded
    // switches chose.
    const long long old = m_slots[slot];
    for (const Item* chose : count.selected) {
        // The alternatives are compared, not the values: a changed value passes as long as it
        // leads to the same alternative.
        if (AlternativeFor(*chose, static_cast<long long>(value)) == AlternativeFor(*chose, old))
            continue;
        Recounting(named + " for \"" + by + "\" but is " + std::to_string(old) +
                   " for the switch at " + PlaceOf(m_text, chose->at));
    }
    if (field.isConstant && bytes != field.constant) {
        Recounting("the constant \"" + count.path + "\" would be " + ConstantForm(field, bytes) +
                   ", not " + field.literal + place);
    }
    // Every check comes before this, so a mismatch leaves the output and the slot as they were. A
    // missing patch function counts as a failure, and the slot changes only after the patch
    // succeeds.
    if (!m_options.patch || !m_options.patch(count.offset, bytes)) throw PatchFailed();
    m_slots[slot] = static_cast<long long>(value);
    count.known = true;
    count.value = value;
    count.by = by;
}

void Recounts::Recounting(const std::string& message) {
    throw Mismatch{"--recount: " + message, false, ""};
}

// An empty list takes nothing. The first item that may take a line settles the answer as false.
bool TakesNothing(const std::vector<Item>& items, const std::vector<long long>& slots) {
    for (const Item& item : items) {
        if (item.isSwitch) {
            // A value that selects no alternative counts as taking something.
            const Item* chosen = AlternativeFor(item, slots[item.countSlot]);
            if (chosen == nullptr || !TakesNothing(chosen->items, slots)) return false;
        } else if (!item.isGroup || item.repeat == Repeat::ToEnd) {
            // A count of 0 skips the body unseen. With any other count the number of rounds
            // doesn't matter, only whether the body itself takes nothing.
            return false;
        } else if (item.repeat == Repeat::Times ? item.times != 0
                                                : CountValue(item, slots.data()) != 0) {
            if (!TakesNothing(item.items, slots)) return false;
        }
    }
    return true;
}

}  // namespace tvnio
