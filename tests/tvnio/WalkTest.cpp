// SPDX-License-Identifier: MIT
// The schema's walk by itself: a driver that records each hook the walk calls, over a table of
// schemas, shows the order of the items and rounds with their paths, the alternative that a
// selector chooses, and that a counted group's round that took no bytes is noted as the
// stall, with whether further rounds follow left to the driver.
#include "schema/Schema.h"
#include "schema/Walk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace {

using tvnio::Item;
using tvnio::Repeat;
using tvnio::Type;

// Every count and selector by its field's name; a field takes one byte, raw{N} N of them. A
// '*' group has `ends` rounds; a counted group's rounds go on after a stall only if `further`.
class Recorder : public tvnio::Walk<Recorder> {
public:
    Recorder(std::map<std::string, std::int64_t> values, std::uint64_t ends, bool further)
        : m_values(std::move(values)), m_ends(ends), m_further(further) {}

    std::string events;

private:
    friend class tvnio::Walk<Recorder>;

    void Field(const Item& field) {
        Note(Path() + (field.name.empty() ? tvnio::NameOf(field.type) : field.name));
        m_bytes += field.type == Type::Raw ? field.times : 1;
    }
    std::int64_t Selector(const Item& item) { return m_values.at(item.countName); }
    void NoAlternative(const Item& item, std::int64_t value) {
        Note("!" + item.countName + "=" + std::to_string(value));
    }
    void EnterGroup(const Item& item) { Note("{" + Path() + item.name); }
    void LeaveGroup(const Item& /*item*/) { Note("}"); }
    std::optional<std::uint64_t> CountOf(const Item& group) {
        if (group.repeat == Repeat::ToEnd) return std::nullopt;
        if (group.repeat == Repeat::Times) return group.times;
        return static_cast<std::uint64_t>(m_values.at(group.countName));
    }
    void EnterRounds(const Item& group) { Note("[" + Path() + group.name); }
    void LeaveRounds(const Item& /*group*/, const Rounds& rounds) {
        Note("]" + std::to_string(rounds.index) +
             (rounds.stall == 0 ? "" : " stall " + std::to_string(rounds.stall)));
    }
    bool More(const Item& /*group*/, const Rounds& rounds) {
        if (!rounds.count) return rounds.index < m_ends;
        return rounds.stall == 0 || m_further;
    }
    void EnterRound(const Item& /*group*/, std::uint64_t index) {
        Note("<" + std::to_string(index) + ":" + Path());
    }
    void LeaveRound(const Item& /*group*/) { Note(">"); }
    std::uint64_t Progress() const { return m_bytes; }

    void Note(const std::string& event) { events += (events.empty() ? "" : " ") + event; }

    std::map<std::string, std::int64_t> m_values;
    std::uint64_t m_ends;
    bool m_further;
    std::uint64_t m_bytes = 0;
};

struct Case {
    const char* schema;
    std::map<std::string, std::int64_t> values;
    std::uint64_t ends;
    bool further;
    const char* events;
};

TEST(Walk, HooksInOrder) {
    const Case cases[] = {
        // Items in order; a named group and a named switch are levels of the path, unnamed
        // ones are not; a switch walks the alternative its selector's value chooses.
        {"a:int g:(b:int s:switch a (1: (c:int) else: (d:int))) (e:int) switch a (2: (f:int))",
         {{"a", 1}},
         0,
         false,
         "a {g g.b {g.s g.s.c } } e !a=1"},
        {"a:int s:switch a (1: (c:int) else: (d:int)) switch a (2: (f:int))",
         {{"a", 2}},
         0,
         false,
         "a {s s.d } f"},
        // Rounds: a fixed count, a count field's, to the end; named ones index the path,
        // unnamed ones leave it as it is; an empty count walks no round.
        {"r:(x:int){2} n:int q:(y:int){n} (z:int)*",
         {{"n", 0}},
         2,
         false,
         "[r <0:r[0]. r[0].x > <1:r[1]. r[1].x > ]2 n [q ]0 [ <0: z > <1: z > ]2"},
        {"o:(i:(x:int){1}){2}",
         {},
         0,
         false,
         "[o <0:o[0]. [o[0].i <0:o[0].i[0]. o[0].i[0].x > ]1 > "
         "<1:o[1]. [o[1].i <0:o[1].i[0]. o[1].i[0].x > ]1 > ]2"},
        // A counted group's round that took no bytes is the stall; decoding goes no further,
        // an encoder may take the further rounds that it is given.
        {"n:int r:(x:raw{0}){n}", {{"n", 3}}, 0, false, "n [r <0:r[0]. r[0].x > ]1 stall 1"},
        {"n:int r:(x:raw{0}){n}",
         {{"n", 3}},
         0,
         true,
         "n [r <0:r[0]. r[0].x > <1:r[1]. r[1].x > <2:r[2]. r[2].x > ]3 stall 1"},
        // The stall is each group's own: an inner group's stops it, not the rounds around it.
        {"o:(i:(raw{0}){5} y:int){2}",
         {},
         0,
         false,
         "[o <0:o[0]. [o[0].i <0:o[0].i[0]. o[0].i[0].raw > ]1 stall 1 o[0].y > "
         "<1:o[1]. [o[1].i <0:o[1].i[0]. o[1].i[0].raw > ]1 stall 1 o[1].y > ]2"},
        // A round that took bytes is no stall, whatever rounds after it take.
        {"r:(x:raw{1}){2}", {}, 0, false, "[r <0:r[0]. r[0].x > <1:r[1]. r[1].x > ]2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.schema);
        const tvnio::Schema schema = tvnio::ParseSchema(c.schema);
        Recorder recorder(c.values, c.ends, c.further);
        recorder.Items(schema.items);
        EXPECT_EQ(recorder.events, c.events);
        EXPECT_EQ(recorder.Path(), "");
    }
}

}  // namespace
