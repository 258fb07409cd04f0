// SPDX-License-Identifier: MIT
// LineNames: with a schema, each JSON line's "name" checked against the schema's path for its
// value, so that lines sorted or moved by hand (jq's sort_by(.name) puts r[10] before r[2]) are
// bad data, not a stream written in another order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvnio {

// The rounds of the named repeated groups being read, innermost last, each with the index that
// its lines' names gave it. A name must be the schema's path with any indices in the places of
// the path's; within a group the indices must rise from one round to the next (lines deleted
// before --recount leave gaps, which pass), and the lines of one round share its index.
class LineNames {
public:
    // A named repeated group's first round is about to be read; a round of it begins; the
    // group has been read.
    void Enter() { m_groups.emplace_back(); }
    void Round();
    void Leave() { m_groups.pop_back(); }

    // Whether `name` is `path` (a schema's path, "r[3].v") with any indices in the places of
    // its indices; those of `name` go to `indices`.
    static bool SamePath(std::string_view name, std::string_view path,
                         std::vector<std::uint64_t>* indices);

    // Checks the indices of `name`, line `line`'s, against the rounds so far and takes them as
    // the current rounds'. Empty if they fit, else why not:
    //   "\"r[2].v\" comes after \"r[10].v\" (line 5), but a group's rounds rise"
    std::string Take(std::string_view name, long line, const std::vector<std::uint64_t>& indices);

private:
    struct Seen {
        std::uint64_t index = 0;
        std::string name;
        long line = 0;
    };
    struct Group {
        std::optional<Seen> current;   // the round being read, once a named line gave its index
        std::optional<Seen> previous;  // the last round before it that a named line indexed
    };
    std::vector<Group> m_groups;
};

}  // namespace tvnio
