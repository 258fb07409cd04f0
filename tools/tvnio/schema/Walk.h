// SPDX-License-Identifier: MIT
// The one walk of a schema's structure that decoding, checked encoding (of lines and of a
// document) and --recount all drive: a driver derives from Walk and answers its hooks.
//
// The walk owns the order of the items; groups read once; repeated groups (a fixed count, a
// count field, to the end) and their rounds, with each round's index and path; switches and
// the alternative that the selector's value chooses; and the rule that a counted group's round
// that took no bytes is the last that decoding reads (nothing would change after it). The
// driver owns reading or writing a field, where a count and a selector come from and how they
// are checked, whether another round is there, what follows a round that took no bytes, and
// every message. A hook may throw: the walk then stops where it is, its path as it was then.
//
// One walk at a time a thread; groups nest at most kMaxGroupDepth deep, so its recursion is
// bounded by the schema.
#pragma once

#include "schema/Schema.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tvnio {

class Walk {
public:
    virtual ~Walk() = default;

    // The rounds of a repeated group, as far as they have been walked.
    struct Rounds {
        // The rounds that the group's count calls for; none where the rounds themselves say how
        // many there are (a '*' group, --recount's counted groups).
        std::optional<std::uint64_t> count;
        std::uint64_t index = 0;  // the rounds walked so far: the next round's index
        // 0, or the rounds walked up to and including the first that took no bytes: in a
        // counted group decoding reads no round after it, as nothing would change.
        std::uint64_t stall = 0;
    };

    // Walks `items` at the current level, in order.
    void Items(const std::vector<Item>& items);

    // The path of the current level for a named item's path: "" at the top, "recs[2]." in the
    // third round of "recs", "h." in the group "h".
    const std::string& Path() const { return m_path; }

protected:
    // A field: its value read or written.
    virtual void Field(const Item& field) = 0;

    // The value of the selector of `item`, a switch.
    virtual std::int64_t Selector(const Item& item) = 0;
    // `value` chooses no alternative of the switch `item`: throws.
    virtual void NoAlternative(const Item& item, std::int64_t value) = 0;
    // A named group read once, or a named switch once its alternative is chosen: entered
    // before its members (Path() is still the level around it) and left after them.
    virtual void EnterGroup(const Item& /*item*/) {}
    virtual void LeaveGroup(const Item& /*item*/) {}

    // Where the count of a repeated group comes from, called before anything of the group is
    // walked: the rounds it calls for, or none (see Rounds::count).
    virtual std::optional<std::uint64_t> CountOf(const Item& group) = 0;
    // A repeated group, entered once its count is known and left after its last round, with
    // Path() the level around it. LeaveRounds checks what the rounds came to.
    virtual void EnterRounds(const Item& /*group*/) {}
    virtual void LeaveRounds(const Item& /*group*/, const Rounds& /*rounds*/) {}
    // Whether another round is there; asked only while the count, if any, calls for more.
    virtual bool More(const Item& group, const Rounds& rounds) = 0;
    // Round `index` of `group`: entered once Path() is the round's, left before it is undone.
    virtual void EnterRound(const Item& /*group*/, std::uint64_t /*index*/) {}
    virtual void LeaveRound(const Item& /*group*/) {}

    // The bytes read or written so far: a round that leaves them as they were took none.
    virtual std::uint64_t Progress() const = 0;
    // True once the driver can go no further: the walk stops before the next item or round.
    virtual bool Stopped() const { return false; }

private:
    void Level(const Item& item, const std::vector<Item>& items);
    void Switch(const Item& item);
    void Repeated(const Item& group);
    void Round(const Item& group, std::uint64_t index, std::size_t mark);
    // How much of its group's count a round uses up.
    static std::uint64_t Weight(const Item& group);

    std::string m_path;
};

}  // namespace tvnio
