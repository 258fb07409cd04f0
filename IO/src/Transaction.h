// SPDX-License-Identifier: MIT
// What a reader keeps for a read transaction, and the mark of where the running read ends.
#pragma once

#include <cstddef>
#include <string>

namespace tarvon::io::detail {

// The capacity that a reader keeps between messages unless SetKeptCapacity says otherwise: a
// server whose connections once each received one large message keeps no copies of it, and
// messages up to this size cost no allocation once the first has been read.
constexpr std::size_t DefaultKeptCapacity = 2 * 1024;

// The kept and the waiting bytes are one copy: `bytes[0, given)` have been handed out (inside a
// transaction they are the bytes it has kept, which a rollback hands out again by setting
// `given` back to 0), `bytes[given, size)` wait to be handed out. New bytes of the stream are
// appended only once none wait, so a transaction's bytes always start at 0 (StartTransaction
// drops what reads outside a transaction took from the front).
struct Transaction {
    int level = 0;        // nesting depth; 0 when no transaction is open
    bool failed = false;  // a read since the start met the end of input or a stream failure
    std::string bytes;
    std::size_t given = 0;
    std::size_t keptCapacity = DefaultKeptCapacity;  // what `bytes` may keep between messages
    // The running read: where it ends, counted in bytes of the transaction, set by the
    // outermost read only (a string's payload, not the single bytes it is made of).
    bool inValue = false;
    unsigned long long valueEnd = 0;
    long long lacking = 0;    // what the first read that ran out of input still lacked
    long long shortfall = 0;  // after a rollback: what it lacks still (GetTransactionShortfall)

    bool Open() const noexcept { return level > 0; }
    std::size_t Waiting() const noexcept { return bytes.size() - given; }

    // Room for `count` bytes from `given` on, at least the kept capacity: messages up to it
    // reuse one buffer. May throw std::bad_alloc.
    void Reserve(std::size_t count) {
        const std::size_t need = given + count;
        if (need > bytes.capacity()) {
            bytes.reserve(need > keptCapacity ? need : keptCapacity);
        }
    }
    // Drops every byte, giving the memory back when it holds more than the kept capacity.
    void Empty() noexcept {
        given = 0;
        if (bytes.capacity() > keptCapacity) {
            std::string().swap(bytes);
        } else {
            bytes.clear();
        }
    }
    // Drops the bytes handed out, keeping the waiting ones (none, as a rule), and empties the
    // buffer if nothing is left.
    void DropGiven() noexcept {
        if (given == bytes.size()) {
            Empty();
            return;
        }
        bytes.erase(0, given);
        given = 0;
    }
};

// Marks, for the shortfall, where the read that is running ends; only the outermost read
// inside an open transaction sets the mark, and only until it returns or throws.
class ValueScope {
public:
    ValueScope(Transaction* t, unsigned long long bytes) noexcept {
        if (t != nullptr && !t->inValue) {
            m_t = t;
            t->inValue = true;
            t->valueEnd = t->given + bytes;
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
