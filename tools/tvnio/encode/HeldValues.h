// SPDX-License-Identifier: MIT
// HeldValues: members of a document held back because they came before the schema wanted
// them (jq -S sorts keys, for one), to be read again later as events.
//
// Held values are kept in memory while all of them together take at most the budget; beyond
// it they go to one temporary file in $TMPDIR (/tmp where it is not set), which is unlinked as
// soon as it is made, so that it is gone however the process ends. A held value is read in
// pieces, never whole; so is a long string in it, where its source gives it in pieces
// (PieceSource), and it is given back in the same pieces. One thread at a time.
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
    // A string value of more than about `piece` bytes is held in pieces of that size.
    explicit HoldSpace(std::size_t budget, std::size_t piece = kStringPiece);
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

    void Keep(Held& held, const Event& event, bool piece);
    void Append(Held& held, const char* bytes, std::size_t count);
    void Flush(Held& held);
    std::size_t ReadAt(std::uint64_t offset, char* into, std::size_t count);
    void Release(Held& held);

    std::size_t m_budget;
    std::size_t m_piece;
    std::string m_record;  // an event's bytes, on their way to a held value
    std::size_t m_inMemory = 0;
    int m_fd = -1;
    std::uint64_t m_end = 0;  // of the file's contents
};

// The events of a held value, read again. The value and its space must outlive the source. A
// string that was held in pieces is given in those pieces by PeekPiece(), whatever its limit,
// and one that was held whole is given whole.
class HeldSource : public PieceSource {
public:
    explicit HeldSource(const Held& held);
    const Event& Peek() override;
    void Next() override;
    const Event& PeekPiece(std::size_t limit) override;
    bool Partial() const override { return m_partial; }
    const Event& Piece() const override { return m_part; }
    void NextPiece() override;

private:
    void Start();
    bool Decode(bool more);
    void Text();
    void Bytes(char* into, std::size_t count);
    std::uint64_t Number();

    const Held& m_held;
    std::uint64_t m_at = 0;  // of the held bytes
    std::string m_window;    // of the file, from m_windowAt
    std::size_t m_windowNext = 0;
    Event m_part;
    bool m_ready = false;
    bool m_partial = false;  // m_part is a piece of a string that goes on
};

}  // namespace tvnio
