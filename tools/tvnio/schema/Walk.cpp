// SPDX-License-Identifier: MIT
#include "schema/Walk.h"

#include <charconv>

namespace tvnio {

void Walk::Items(const std::vector<Item>& items) {
    for (const Item& item : items) {
        if (Stopped()) return;
        if (item.isSwitch) {
            Switch(item);
        } else if (!item.isGroup) {
            Field(item);
        } else if (item.repeat == Repeat::Once) {
            Level(item, item.items);
        } else {
            Repeated(item);
        }
    }
}

// `items` walked once as the members of `item`: a level of their own if it is named (a group
// read once, a switch), else members of the level around it.
void Walk::Level(const Item& item, const std::vector<Item>& items) {
    if (item.name.empty()) {
        Items(items);
        return;
    }
    EnterGroup(item);
    const std::size_t mark = m_path.size();
    m_path.append(item.name) += '.';
    Items(items);
    m_path.resize(mark);
    LeaveGroup(item);
}

void Walk::Switch(const Item& item) {
    const std::int64_t value = Selector(item);
    const Item* chosen = AlternativeFor(item, value);
    if (chosen == nullptr) {
        NoAlternative(item, value);
        return;
    }
    Level(item, chosen->items);
}

void Walk::Repeated(const Item& group) {
    const std::size_t mark = m_path.size();
    Rounds rounds;
    rounds.count = CountOf(group);
    EnterRounds(group);
    std::uint64_t used = 0;  // of the count
    while ((!rounds.count || used < *rounds.count) && !Stopped() && More(group, rounds)) {
        const std::uint64_t before = Progress();
        Round(group, rounds.index++, mark);
        used += Weight(group);
        // Nothing taken, so nothing changed: every further round would take nothing too.
        if (rounds.stall == 0 && Progress() == before) rounds.stall = rounds.index;
    }
    LeaveRounds(group, rounds);
}

// An unnamed group's rounds are members of the level around it, and have no path of their own.
void Walk::Round(const Item& group, std::uint64_t index, std::size_t mark) {
    if (!group.name.empty()) {
        m_path.append(group.name) += '[';
        char digits[24];
        m_path.append(digits, std::to_chars(digits, digits + sizeof digits, index).ptr) += "].";
    }
    EnterRound(group, index);
    Items(group.items);
    LeaveRound(group);
    m_path.resize(mark);
}

std::uint64_t Walk::Weight(const Item& /*group*/) { return 1; }

}  // namespace tvnio
