// SPDX-License-Identifier: MIT
// What a reader keeps for a read transaction, and the mark of where the running read ends.
#pragma once

#include <cstddef>
#include <string>

namespace tarvon::io::detail {

// The capacity that a reader keeps for its kept and waiting bytes once a transaction is over:
// a server whose connections once each received one large message keeps no copies of it.
constexpr std::size_t KeptCapacity = 64 * 1024;

struct Transaction {
    int level = 0;          // nesting depth; 0 when no transaction is open
    bool failed = false;    // a read since the start met the end of input or a stream failure
    std::string kept;       // every byte taken since the start, replayed ones included
    std::string replay;     // bytes rolled back: handed out before any new byte of the stream
    std::size_t given = 0;  // how many of `replay` have been handed out
    // The running read: where it ends, counted in bytes of the transaction (`kept`), set by
    // the outermost read only (a string's payload, not the single bytes it is made of).
    bool inValue = false;
    unsigned long long valueEnd = 0;
    long long lacking = 0;    // what the first read that ran out of input still lacked
    long long shortfall = 0;  // after a rollback: what it lacks still (GetTransactionShortfall)

    bool Open() const noexcept { return level > 0; }
    std::size_t Waiting() const noexcept { return replay.size() - given; }
};

// Empties `bytes`, giving its memory back when it holds more than KeptCapacity.
inline void Empty(std::string& bytes) noexcept {
    if (bytes.capacity() > KeptCapacity) {
        std::string().swap(bytes);
    } else {
        bytes.clear();
    }
}

// Marks, for the shortfall, where the read that is running ends; only the outermost read
// inside an open transaction sets the mark, and only until it returns or throws.
class ValueScope {
public:
    ValueScope(Transaction* t, unsigned long long bytes) noexcept {
        if (t != nullptr && !t->inValue) {
            m_t = t;
            t->inValue = true;
            t->valueEnd = t->kept.size() + bytes;
        }
    }
    ~ValueScope() {
        if (m_t != nullptr) {
            m_t->inValue = false;
        }
    }
    ValueScope(const ValueScope&) = delete;
    ValueScope& operator=(const ValueScope&) = delete;

private:
    Transaction* m_t = nullptr;
};

}  // namespace tarvon::io::detail
