// SPDX-License-Identifier: MIT
// What a reader keeps for a read transaction, and the mark of where the running read ends.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>

namespace tarvon::io::detail {

// The capacity that a reader keeps between messages unless SetKeptCapacity says otherwise: a
// server whose connections once each received one large message keeps no copies of it, and
// messages up to this size cost no allocation once the first has been read.
constexpr std::size_t DefaultKeptCapacity = 2 * 1024;

// A growable run of bytes whose room past its end is handed out unfilled (Extend), so that a
// read can store its kept copy there in the same pass that hands the values out. Up to 16
// bytes (a count, a fixed value) live in the object itself and cost no allocation; beyond, it
// grows as a string does: to what is asked, at least twice what it had.
class KeptBytes {
public:
    KeptBytes() = default;
    // A copy holds the same bytes, in room for just them. May throw std::bad_alloc.
    KeptBytes(const KeptBytes& other) {
        reserve(other.m_size);
        append(other.data(), other.m_size);
    }
    KeptBytes& operator=(const KeptBytes& other) {
        if (this != &other) {
            KeptBytes copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    // A moved-from run is empty.
    KeptBytes(KeptBytes&& other) noexcept { *this = std::move(other); }
    KeptBytes& operator=(KeptBytes&& other) noexcept {
        m_heap = std::move(other.m_heap);
        std::memcpy(m_small, other.m_small, sizeof m_small);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, sizeof other.m_small);
        return *this;
    }
    ~KeptBytes() = default;

    const char* data() const noexcept { return m_heap ? m_heap.get() : m_small; }
    std::size_t size() const noexcept { return m_size; }
    std::size_t capacity() const noexcept { return m_capacity; }
    bool empty() const noexcept { return m_size == 0; }

    // May throw std::bad_alloc, keeping what it holds.
    void reserve(std::size_t count) {
        if (count <= m_capacity) {
            return;
        }
        const std::size_t grown = count < 2 * m_capacity ? 2 * m_capacity : count;
        std::unique_ptr<char[]> bigger(new char[grown]);
        if (m_size > 0) {
            std::memcpy(bigger.get(), data(), m_size);
        }
        m_heap = std::move(bigger);
        m_capacity = grown;
    }
    // `count` more bytes, unfilled, within the room reserve made: the caller fills them.
    unsigned char* Extend(std::size_t count) noexcept {
        unsigned char* end = reinterpret_cast<unsigned char*>(Data()) + m_size;
        m_size += count;
        return end;
    }
    // Within the room reserve made.
    void append(const char* bytes, std::size_t count) noexcept {
        if (count > 0) {
            std::memcpy(Extend(count), bytes, count);
        }
    }
    void push_back(char byte) noexcept { append(&byte, 1); }
    void clear() noexcept { m_size = 0; }
    // Drops the first `count` bytes.
    void DropFront(std::size_t count) noexcept {
        std::memmove(Data(), Data() + count, m_size - count);
        m_size -= count;
    }
    // Drops every byte and gives the memory back.
    void Release() noexcept {
        m_heap.reset();
        m_size = 0;
        m_capacity = sizeof m_small;
    }

private:
    char* Data() noexcept { return m_heap ? m_heap.get() : m_small; }

    std::unique_ptr<char[]> m_heap;
    std::size_t m_size = 0;
    std::size_t m_capacity = 16;
    char m_small[16] = {};
};

// The kept and the waiting bytes are one copy: `bytes[0, given)` have been handed out (inside a
// transaction they are the bytes it has kept, which a rollback hands out again by setting
// `given` back to 0), `bytes[given, size)` wait to be handed out. New bytes of the stream are
// appended only once none wait, so a transaction's bytes always start at 0 (StartTransaction
// drops what reads outside a transaction took from the front).
struct Transaction {
    int level = 0;        // nesting depth; 0 when no transaction is open
    bool failed = false;  // a read since the start met the end of input or a stream failure
    KeptBytes bytes;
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
            bytes.Release();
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
        bytes.DropFront(given);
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
