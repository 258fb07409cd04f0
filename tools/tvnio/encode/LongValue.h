// SPDX-License-Identifier: MIT
// LongValue: a document's bytes, raw or chars value too long to keep as its text, read a piece
// at a time from its source (hex, or a chars value's text) and held as the bytes that it
// writes until it is written, a bytes or chars value's count first.
#pragma once

#include "encode/DocumentEvents.h"
#include "schema/Schema.h"

#include <tarvon/io/DataOutputStream.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tvnio {

// The bytes are held in memory up to kLongValueMemory, and beyond it in a temporary file in
// $TMPDIR (/tmp where it is not set), unlinked as soon as it is made, so that it is gone however
// the process ends. Memory: that much and a piece of the source's. One thread.
constexpr std::size_t kLongValueMemory = std::size_t{16} << 20;

// The bytes of the hex string at `source` (which has given its first piece), a piece at a time,
// to `sink`: true, or false (the bytes before it given) at the first fault, a digit that is not
// hex or a last digit without its pair.
bool HexPieces(PieceSource& source, const std::function<void(const char*, std::size_t)>& sink);

class LongValue {
public:
    LongValue() = default;
    ~LongValue();
    LongValue(const LongValue&) = delete;
    LongValue& operator=(const LongValue&) = delete;

    // Reads the string value at `source`, which has given its first piece (Partial()), as the
    // value of a field of `type` (bytes, raw: hex; chars: text). Throws LineError as WriteLine
    // would for the line of that value: not hex, two digits a byte; a value too long for its
    // count. Throws DocumentError where the source does, HoldError where the file fails.
    void Read(PieceSource& source, Type type);
    // Or: the next `count` bytes of a value of `type` (bytes, raw; chars: its units, low byte
    // first), checked by the caller. Throws HoldError where the file fails.
    void Append(Type type, const char* bytes, std::size_t count) {
        m_type = type;
        Hold(bytes, count);
    }
    std::uint64_t Size() const { return m_size; }
    // Its bytes, whole (no count): for a value whose size is known to be small.
    std::string Bytes() const;
    // Writes the value (a bytes value's count first) and returns how many bytes that took.
    std::uint64_t WriteTo(tarvon::io::CDataOutputStream& out);

private:
    template <typename Sink>
    void Each(const Sink& sink) const;
    void ReadUnits(PieceSource& source);
    void Hold(const char* bytes, std::size_t count);

    Type m_type = Type::Bytes;
    std::string m_memory;
    int m_fd = -1;
    std::uint64_t m_size = 0;
};

}  // namespace tvnio
