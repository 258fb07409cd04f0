// SPDX-License-Identifier: MIT
// The one walk of a schema's structure that decoding, checked encoding (of lines and of a
// document) and --recount all drive: a driver D derives from Walk<D> and answers its hooks.
//
// The walk owns the order of the items; groups read once, sized groups among them; repeated
// groups (a fixed count, a count field or expression, to the end) and their rounds, with each
// round's index and path and, in a weighted group, the weight that each round uses of the
// count; switches and the alternative that the selector's value chooses; and the rule that a
// counted group's round that took no bytes is the last that decoding reads (nothing would
// change after it). The driver owns reading or writing a field, where a count and a selector
// come from and how they are checked, whether another round is there, what follows a round
// that took no bytes, and every message. A hook may throw: the walk then stops where it is,
// its path as it was then.
//
// The hooks, called on the driver as D's own members (a driver whose hooks are private makes
// Walk<D> a friend):
//   void Field(const Item& field)                     a field: its value read or written
//   std::int64_t Selector(const Item& item)           the value of a switch's selector
//   void NoAlternative(const Item& item, std::int64_t value)   it chooses none: throws
//   std::optional<std::uint64_t> CountOf(const Item& group)
//       where a repeated group's count comes from, asked before anything of the group is
//       walked: the rounds it calls for, or none where the rounds themselves say (WalkRounds)
//   bool More(const Item& group, const WalkRounds& rounds)
//       whether another round is there; asked only while the count, if any, calls for more
//   std::uint64_t Progress() const                    the bytes read or written so far
// and those that Walk itself gives as doing nothing, for a driver to hide with its own:
//   EnterGroup(item), LeaveGroup(item)   a named group read once, or a named switch once its
//       alternative is chosen: before its members (Path() is still the level around it), after
//   EnterRounds(group), LeaveRounds(group, rounds)   a repeated group, once its count is known
//       and after its last round, with Path() the level around it; LeaveRounds checks what the
//       rounds came to
//   EnterRound(group, index), LeaveRound(group)   a round: once Path() is the round's, and
//       before that is undone
//   bool Stopped() const   true once the driver can go no further: the walk stops before the
//       next item or round
//   EnterSized(item), LeaveSized(item)   a sized group, before its members and after them
//       (Path() the level around it in both): where the group's end is set and checked
//   Overweight(group, rounds, weight)   a weighted group's round (the latest, rounds.index - 1)
//       weighs `weight`, more than the count has left after rounds.used: a driver that checks
//       throws; if it returns, the rounds end there
// The calls are resolved when the walk is compiled, not through virtual functions: as virtual
// hooks, decoding 54-byte records of five values took 4% more instructions.
//
// One walk at a time a thread; groups nest at most kMaxGroupDepth deep, so its recursion is
// bounded by the schema.
#pragma once

#include "schema/Schema.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tvnio {

// The rounds of a repeated group, as far as they have been walked.
struct WalkRounds {
    // The rounds that the group's count calls for; none where the rounds themselves say how
    // many there are (a '*' group, --recount's counted groups).
    std::optional<std::uint64_t> count;
    std::uint64_t index = 0;  // the rounds walked so far: the next round's index
    // 0, or the rounds walked up to and including the first that took no bytes: in a counted
    // group decoding reads no round after it, as nothing would change.
    std::uint64_t stall = 0;
    // How much of the count the rounds walked used up: their weights in a weighted group (see
    // Item::weighted), else one each, so `index`.
    std::uint64_t used = 0;
};

template <typename Driver>
class Walk {
public:
    using Rounds = WalkRounds;

    // Walks `items` at the current level, in order.
    void Items(const std::vector<Item>& items) {
        for (const Item& item : items) {
            if (D().Stopped()) return;
            if (item.isSwitch) {
                Switch(item);
            } else if (!item.isGroup) {
                D().Field(item);
            } else if (!item.size.empty()) {
                D().EnterSized(item);
                Level(item, item.items);
                D().LeaveSized(item);
            } else if (item.repeat == Repeat::Once) {
                Level(item, item.items);
            } else {
                Repeated(item);
            }
        }
    }

    // The path of the current level for a named item's path: "" at the top, "recs[2]." in the
    // third round of "recs", "h." in the group "h".
    const std::string& Path() const { return m_path; }

protected:
    Walk() = default;
    ~Walk() = default;

    void EnterGroup(const Item& /*item*/) {}
    void LeaveGroup(const Item& /*item*/) {}
    void EnterRounds(const Item& /*group*/) {}
    void LeaveRounds(const Item& /*group*/, const Rounds& /*rounds*/) {}
    void EnterRound(const Item& /*group*/, std::uint64_t /*index*/) {}
    void LeaveRound(const Item& /*group*/) {}
    bool Stopped() const { return false; }
    void EnterSized(const Item& /*item*/) {}
    void LeaveSized(const Item& /*item*/) {}
    void Overweight(const Item& /*group*/, const Rounds& /*rounds*/, std::uint64_t /*weight*/) {}

private:
    Driver& D() { return static_cast<Driver&>(*this); }

    // `items` walked once as the members of `item`: a level of their own if it is named (a
    // group read once, a switch), else members of the level around it.
    void Level(const Item& item, const std::vector<Item>& items) {
        if (item.name.empty()) {
            Items(items);
            return;
        }
        D().EnterGroup(item);
        const std::size_t mark = m_path.size();
        m_path.append(item.name) += '.';
        Items(items);
        m_path.resize(mark);
        D().LeaveGroup(item);
    }

    void Switch(const Item& item) {
        const std::int64_t value = D().Selector(item);
        const Item* chosen = AlternativeFor(item, value);
        if (chosen == nullptr) {
            D().NoAlternative(item, value);
            return;
        }
        // One switch of a round has weights at most (the parser sees to it), so its
        // alternative's is the round's.
        if (chosen->weight != 1) m_weight = chosen->weight;
        Level(item, chosen->items);
    }

    void Repeated(const Item& group) {
        const std::size_t mark = m_path.size();
        Rounds rounds;
        rounds.count = D().CountOf(group);
        D().EnterRounds(group);
        const std::uint64_t outer = m_weight;  // of the round of a group around this one
        while ((!rounds.count || rounds.used < *rounds.count) && !D().Stopped() &&
               D().More(group, rounds)) {
            const std::uint64_t before = D().Progress();
            m_weight = 1;
            Round(group, rounds.index++, mark);
            const std::uint64_t weight = group.weighted ? m_weight : 1;
            if (rounds.count && weight > *rounds.count - rounds.used)
                D().Overweight(group, rounds, weight);
            rounds.used += weight;
            // Nothing taken, so nothing changed: every further round would take nothing too.
            if (rounds.stall == 0 && D().Progress() == before) rounds.stall = rounds.index;
        }
        m_weight = outer;
        D().LeaveRounds(group, rounds);
    }

    // An unnamed group's rounds are members of the level around it, with no path of their own.
    void Round(const Item& group, std::uint64_t index, std::size_t mark) {
        if (!group.name.empty()) {
            m_path.append(group.name) += '[';
            char digits[24];
            m_path.append(digits, std::to_chars(digits, digits + sizeof digits, index).ptr) += "].";
        }
        D().EnterRound(group, index);
        Items(group.items);
        D().LeaveRound(group);
        m_path.resize(mark);
    }

    std::string m_path;
    // The weight of the round being walked: that of the alternative with a weight it chose.
    std::uint64_t m_weight = 1;
};

}  // namespace tvnio
