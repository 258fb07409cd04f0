// SPDX-License-Identifier: MIT
// What a reader keeps for a read transaction.
#pragma once

#include <cstddef>
#include <string>

namespace tarvon::io::detail {

struct Transaction {
    int level = 0;          // nesting depth; 0 when no transaction is open
    bool failed = false;    // a read since the start met the end of input or a stream failure
    std::string kept;       // every byte taken since the start, replayed ones included
    std::string replay;     // bytes rolled back: handed out before any new byte of the stream
    std::size_t given = 0;  // how many of `replay` have been handed out

    bool Open() const noexcept { return level > 0; }
    std::size_t Waiting() const noexcept { return replay.size() - given; }
};

}  // namespace tarvon::io::detail
