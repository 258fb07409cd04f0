// SPDX-License-Identifier: MIT
#include "json/LineNames.h"

#include "json/JsonLine.h"

#include <charconv>

namespace tvnio {

// Needs a group opened by Enter. A round in which no named line gave an index leaves `previous` as
// it was, so the next index is still held against the last one known.
void LineNames::Round() {
    Group& group = m_groups.back();
    if (group.current) group.previous = std::move(group.current);
    // A moved-from optional still holds a value; without the reset, Take would hold the new
    // round's lines to the old round's index.
    group.current.reset();
}

// On false, `indices` may already hold the indices read before the mismatch.
bool LineNames::SamePath(std::string_view name, std::string_view path,
                         std::vector<std::uint64_t>* indices) {
    std::size_t i = 0;
    for (std::size_t j = 0; j < path.size(); ++i, ++j) {
        if (i == name.size() || name[i] != path[j]) return false;
        if (path[j] != '[') continue;
        // Both cursors jump to their own ']', so the indices may differ in length: for "r[10].v"
        // against "r[3].v", i goes to 4 and j to 3, and 10 is stored.
        j = path.find(']', j);
        const std::size_t close = name.find(']', i);
        std::uint64_t index = 0;
        const char* const first = name.data() + i + 1;
        const char* const last = name.data() + (close == std::string_view::npos ? i + 1 : close);
        const auto read = std::from_chars(first, last, index);
        // Refuses an unclosed or empty index, one beyond 64 bits, and one with anything but
        // digits.
        if (close == std::string_view::npos || first == last || read.ec != std::errc() ||
            read.ptr != last)
            return false;
        indices->push_back(index);
        i = close;
    }
    // The path has run out; a name with text left over is no match.
    return i == name.size();
}

std::string LineNames::Take(std::string_view name, long line,
                            const std::vector<std::uint64_t>& indices) {
    // Outermost group first; indices beyond the open groups go unchecked.
    for (std::size_t k = 0; k < indices.size() && k < m_groups.size(); ++k) {
        Group& group = m_groups[k];
        const std::uint64_t index = indices[k];
        if (group.current) {
            if (group.current->index == index) continue;
            return Quoted(std::string(name)) + " is in the round of " +
                   Quoted(group.current->name) + " (line " + std::to_string(group.current->line) +
                   "), but the lines of a round share its index";
        }
        // Equal counts as not rising: 2 after 2 is refused, while 5 after 2 passes.
        if (group.previous && index <= group.previous->index) {
            return Quoted(std::string(name)) + " comes after " + Quoted(group.previous->name) +
                   " (line " + std::to_string(group.previous->line) +
                   "), but a group's rounds rise";
        }
        group.current = Seen{index, std::string(name), line};
    }
    return std::string();
}

}  // namespace tvnio
