// SPDX-License-Identifier: MIT
#include "encode/LongValue.h"

#include "encode/HeldValues.h"
#include "json/JsonLine.h"
#include "json/JsonText.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace tvnio {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

[[noreturn]] void NotHex(Type type) {
    throw LineError(Quoted("value") + " of " + A(NameOf(type)) + " must be hex, two digits a byte");
}

// An unlinked file of its own in $TMPDIR (or /tmp).
int TemporaryFile() {
    const char* dir = std::getenv("TMPDIR");
    const std::string folder = dir != nullptr && *dir != '\0' ? dir : "/tmp";
    // mkstemp() writes the name it chose over the X's, so the path has to be a string that can be
    // changed.
    std::string path = folder + "/tvnio-value.XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd < 0) {
        throw HoldError("cannot make the temporary file of a long value in " + folder + ": " +
                        std::strerror(errno));
    }
    ::unlink(path.c_str());
    // With its name gone, the file lives as long as this descriptor, which the LongValue closes
    // when it is destroyed.
    return fd;
}

}  // namespace

LongValue::~LongValue() {
    if (m_fd >= 0) ::close(m_fd);
}

// The source must have a current piece, and is not moved past the string. Returns false at a
// character that is no hex digit, or for an odd number of digits; pieces before that have already
// gone to the sink.
bool HexPieces(PieceSource& source, const std::function<void(const char*, std::size_t)>& sink) {
    std::string bytes;
    int high = -1;  // a digit whose pair is in the next piece
    for (;;) {
        bytes.clear();
        for (const char c : source.Piece().text) {
            const int digit = HexDigit(c);
            if (digit < 0) return false;
            if (high < 0) {
                high = digit;
                continue;
            }
            // With the pieces "4a6" and "f", the first gives 0x4A and leaves 6 in `high`; the
            // second completes 0x6F.
            bytes.push_back(static_cast<char>(static_cast<unsigned>(high) << 4U |
                                              static_cast<unsigned>(digit)));
            high = -1;
        }
        sink(bytes.data(), bytes.size());
        if (!source.Partial()) return high < 0;
        source.NextPiece();
    }
}

void LongValue::Read(PieceSource& source, Type type) {
    m_type = type;
    if (type == Type::Chars) return ReadUnits(source);
    if (!HexPieces(source, [this](const char* bytes, std::size_t n) { Hold(bytes, n); }))
        NotHex(type);
    // Only a bytes value is limited here, because its length is written as an int; a raw value has
    // no count.
    if (type == Type::Bytes && m_size > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
        throw LineError("the value of " + A(NameOf(type)) + " is too long");
    source.Next();
}

// A chars value: its units, low byte first, as WriteChars writes them. A piece never ends
// inside a character or between the two that carry a lone surrogate.
void LongValue::ReadUnits(PieceSource& source) {
    // Room for one round of CharsBytesOf(), which moves `at` along the piece and gives 0 when the
    // piece is used up.
    char bytes[2 * kUnitPiece];
    for (;;) {
        const std::string& text = source.Piece().text;
        std::size_t at = 0;
        while (const std::size_t n = CharsBytesOf(text, &at, bytes)) Hold(bytes, n);
        if (!source.Partial()) break;
        source.NextPiece();
    }
    // The count is in units, and each unit takes two of the bytes held.
    if (m_size / 2 > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
        throw LineError("the value of " + A(NameOf(Type::Chars)) + " is too long");
    source.Next();
}

void LongValue::Hold(const char* bytes, std::size_t count) {
    // Counts every byte wherever it ends up; the limits, the count written and the end of Each()
    // go by it.
    m_size += count;
    if (m_fd < 0 && m_memory.size() + count <= kLongValueMemory) {
        if (m_memory.empty()) m_memory.reserve(kLongValueMemory);
        m_memory.append(bytes, count);
        return;
    }
    // From the first bytes that do not fit, everything goes to the file, even a later piece that
    // would fit in memory.
    if (m_fd < 0) m_fd = TemporaryFile();
    // What was in memory goes first, to keep the order. After the first time m_memory is empty and
    // only the new bytes are written. The cast gives both entries of the list one type.
    for (const char* from : {static_cast<const char*>(m_memory.data()), bytes}) {
        std::size_t left = from == bytes ? count : m_memory.size();
        while (left > 0) {
            const ssize_t n = ::write(m_fd, from, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
                throw HoldError("cannot write a long value to its temporary file: " +
                                std::string(std::strerror(errno)));
            from += n;
            left -= static_cast<std::size_t>(n);
        }
    }
    m_memory.clear();
}

// The bytes held, a piece at a time, to `sink(bytes, count)`.
template <typename Sink>
void LongValue::Each(const Sink& sink) const {
    if (m_fd < 0) {
        sink(m_memory.data(), m_memory.size());
        return;
    }
    // pread() leaves the descriptor's own position alone, so write() in Hold() still adds at the
    // end.
    std::string piece(1 << 20, '\0');
    for (std::uint64_t at = 0; at < m_size;) {
        const ssize_t n = ::pread(m_fd, piece.data(), piece.size(), static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 means that the file ended before m_size bytes were read.
        if (n <= 0)
            throw HoldError("cannot read a long value from its temporary file: " +
                            std::string(n < 0 ? std::strerror(errno) : "it is cut short"));
        sink(piece.data(), static_cast<std::size_t>(n));
        at += static_cast<std::uint64_t>(n);
    }
}

// The value without its count, all in memory at once, however long it is.
std::string LongValue::Bytes() const {
    std::string bytes;
    Each([&bytes](const char* from, std::size_t count) { bytes.append(from, count); });
    return bytes;
}

// Returns the bytes written, the count's four included: a chars value of 6 bytes writes the count
// 3 and returns 10, a raw one of 6 returns 6.
std::uint64_t LongValue::WriteTo(tarvon::io::CDataOutputStream& out) {
    std::uint64_t written = m_size;
    if (m_type == Type::Bytes || m_type == Type::Chars) {
        out.WriteInt(static_cast<int>(m_type == Type::Chars ? m_size / 2 : m_size));
        written += 4;
    }
    Each([&out](const char* from, std::size_t count) {
        out.Write(from, 0, static_cast<int>(count));
    });
    return written;
}

}  // namespace tvnio
