// SPDX-License-Identifier: MIT
// HeldValues: members of a document held back because they came before the schema wanted
// them (jq -S sorts keys, for one), to be read again later as events.
//
// Held values are kept in memory while all of them together take at most the budget; beyond
// it they go to one temporary file in $TMPDIR (/tmp where it is not set), which is unlinked as
// soon as it is made, so that it is gone however the process ends. A held value is read in
// pieces, never whole. One thread at a time.
#pragma once

#include "encode/DocumentEvents.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace tvnio {

// The temporary file cannot be made, written or read; what() says which and why.
struct HoldError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class HoldSpace;

// One held value, in memory or in the file.
class Held {
public:
    Held() = default;
    ~Held();
    Held(Held&& other) noexcept;
    Held& operator=(Held&& other) noexcept;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

private:
    friend class HoldSpace;
    friend class HeldSource;

    HoldSpace* m_space = nullptr;
    std::string m_bytes;  // in memory; or, in the file, those not yet written
    bool m_inFile = false;
    std::uint64_t m_offset = 0;  // in the file
    std::uint64_t m_length = 0;  // in the file
};

class HoldSpace {
public:
    explicit HoldSpace(std::size_t budget);
    ~HoldSpace();
    HoldSpace(const HoldSpace&) = delete;
    HoldSpace& operator=(const HoldSpace&) = delete;

    // The value that starts at `source`'s next event, taken past it and held.
    Held Capture(EventSource& source);
    // Whether anything has gone to the file (for tests).
    bool Spilled() const { return m_fd >= 0; }

private:
    friend class Held;
    friend class HeldSource;

    void Append(Held& held, const char* bytes, std::size_t count);
    void Flush(Held& held);
    std::size_t ReadAt(std::uint64_t offset, char* into, std::size_t count);
    void Release(Held& held);

    std::size_t m_budget;
    std::size_t m_inMemory = 0;
    int m_fd = -1;
    std::uint64_t m_end = 0;  // of the file's contents
};

// The events of a held value, read again. The value and its space must outlive the source.
class HeldSource : public EventSource {
public:
    explicit HeldSource(const Held& held);
    const Event& Peek() override;
    void Next() override;

private:
    void Decode();
    void Bytes(char* into, std::size_t count);
    std::uint64_t Number();

    const Held& m_held;
    std::uint64_t m_at = 0;  // of the held bytes
    std::string m_window;    // of the file, from m_windowAt
    std::size_t m_windowNext = 0;
    Event m_part;
    bool m_ready = false;
};

}  // namespace tvnio
