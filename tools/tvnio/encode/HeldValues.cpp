// SPDX-License-Identifier: MIT
#include "encode/HeldValues.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace tvnio {
namespace {

// Held bytes go to the file, and come back from it, this much at a time.
constexpr std::size_t kFilePiece = 1 << 20;

// The kind of a string's piece that the string's next piece follows; its last is a String.
constexpr unsigned char kPieceOfString = 0x7FU;

// An event as bytes: its kind (or kPieceOfString, for a `piece`), then for a number its eight
// bytes, for a text its length (eight bytes) and its bytes.
void Encode(const Event& event, bool piece, std::string* into) {
    into->push_back(
        static_cast<char>(piece ? kPieceOfString : static_cast<unsigned char>(event.kind)));
    // The eight bytes are the host's own order, which suffices because the process that wrote them
    // also reads them back.
    const auto eight = [into](std::uint64_t bits) {
        char bytes[8];
        std::memcpy(bytes, &bits, sizeof bits);
        into->append(bytes, sizeof bytes);
    };
    switch (event.kind) {
        case Event::Kind::Integer: {
            std::uint64_t bits;
            std::memcpy(&bits, &event.integer, sizeof bits);
            eight(bits);
            return;
        }
        case Event::Kind::Unsigned:
            eight(event.unsigned_);
            return;
        case Event::Kind::Float: {
            std::uint64_t bits;
            std::memcpy(&bits, &event.real, sizeof bits);
            eight(bits);
            // Unlike the integers, a Float goes on to store its text after its bits: with the text
            // "1.5" it takes 1 + 8 + 8 + 3 = 20 bytes, where an Integer takes 9 and a Null 1.
            // Decode() must read the same layout.
            break;
        }
        case Event::Kind::String:
        case Event::Kind::Key:
            break;
        case Event::Kind::Null:
        case Event::Kind::False:
        case Event::Kind::True:
        case Event::Kind::StartObject:
        case Event::Kind::EndObject:
        case Event::Kind::StartArray:
        case Event::Kind::EndArray:
        case Event::Kind::End:
            return;
    }
    eight(event.text.size());
    into->append(event.text);
}

std::string Directory() {
    const char* dir = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

// Reads errno, so it must be called straight after the call that failed.
[[noreturn]] void Failed(const std::string& doing) {
    throw HoldError("cannot " + doing + " the temporary file of held members in " + Directory() +
                    ": " + std::strerror(errno));
}

}  // namespace

Held::~Held() {
    // A null m_space marks a value that was never captured, has been moved from or is already
    // released.
    if (m_space != nullptr) m_space->Release(*this);
}

Held::Held(Held&& other) noexcept
    : m_space(std::exchange(other.m_space, nullptr)),
      m_bytes(std::move(other.m_bytes)),
      m_inFile(other.m_inFile),
      m_offset(other.m_offset),
      m_length(other.m_length) {}

Held& Held::operator=(Held&& other) noexcept {
    if (this != &other) {
        // Must come before m_bytes is replaced, because Release() subtracts the size of the old
        // bytes from the space's total.
        if (m_space != nullptr) m_space->Release(*this);
        m_space = std::exchange(other.m_space, nullptr);
        m_bytes = std::move(other.m_bytes);
        m_inFile = other.m_inFile;
        m_offset = other.m_offset;
        m_length = other.m_length;
    }
    return *this;
}

HoldSpace::HoldSpace(std::size_t budget, std::size_t piece) : m_budget(budget), m_piece(piece) {}

HoldSpace::~HoldSpace() {
    if (m_fd >= 0) ::close(m_fd);
}

Held HoldSpace::Capture(EventSource& source) {
    Held held;
    // Set before anything is kept, so that if reading or writing throws, the destructor of `held`
    // takes its bytes off the total.
    held.m_space = this;
    auto* const pieces = dynamic_cast<PieceSource*>(&source);
    std::size_t depth = 0;
    // A scalar leaves depth at 0 and ends after one event. For {"a":1} depth is 1 through the key
    // and the number and 0 at the closing brace, which is still kept because the test comes last.
    do {
        const Event& event = pieces != nullptr ? pieces->PeekPiece(m_piece) : source.Peek();
        if (event.kind == Event::Kind::StartObject || event.kind == Event::Kind::StartArray)
            ++depth;
        if (event.kind == Event::Kind::EndObject || event.kind == Event::Kind::EndArray) --depth;
        if (event.kind == Event::Kind::End) break;
        for (; pieces != nullptr && pieces->Partial(); pieces->NextPiece())
            Keep(held, pieces->Piece(), true);
        Keep(held, event, false);
        source.Next();
    } while (depth != 0);
    // Writes the tail that has not reached kFilePiece. HeldSource reads a value in the file by
    // m_length alone, which counts only flushed bytes.
    if (held.m_inFile) Flush(held);
    return held;
}

void HoldSpace::Keep(Held& held, const Event& event, bool piece) {
    m_record.clear();
    Encode(event, piece, &m_record);
    Append(held, m_record.data(), m_record.size());
}

void HoldSpace::Append(Held& held, const char* bytes, std::size_t count) {
    held.m_bytes.append(bytes, count);
    if (held.m_inFile) {
        if (held.m_bytes.size() >= kFilePiece) Flush(held);
        return;
    }
    // m_inMemory is the sum of m_bytes over the values that are not in the file. With a budget of
    // 100, 60 bytes held by others and 30 here, 20 more make 110, so this value's 50 leave the
    // total, which returns to 60. Values held earlier stay in memory.
    m_inMemory += count;
    if (m_inMemory <= m_budget) return;
    // Over the budget: this value goes to the file, from its start.
    m_inMemory -= held.m_bytes.size();
    // Set before Flush(), so that if the write throws, Release() does not subtract these bytes a
    // second time.
    held.m_inFile = true;
    // The value's bytes lie in one run from here, since Flush() only appends at m_end and
    // Capture() finishes one value before the next begins.
    held.m_offset = m_end;
    Flush(held);
}

void HoldSpace::Flush(Held& held) {
    if (m_fd < 0) {
        std::string path = Directory() + "/tvnio-held-XXXXXX";
        // mkstemp writes the chosen name over the X's, so the path must be a modifiable string.
        m_fd = ::mkstemp(path.data());
        if (m_fd < 0) Failed("make");
        ::unlink(path.c_str());  // gone once closed, however the process ends
    }
    std::size_t done = 0;
    while (done < held.m_bytes.size()) {
        // pwrite may take fewer bytes than asked, so done and m_end advance together by what it
        // took and the loop goes on from there.
        const ssize_t n = ::pwrite(m_fd, held.m_bytes.data() + done, held.m_bytes.size() - done,
                                   static_cast<off_t>(m_end));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) Failed("write");
        done += static_cast<std::size_t>(n);
        m_end += static_cast<std::uint64_t>(n);
    }
    held.m_length += held.m_bytes.size();
    held.m_bytes.clear();
    // clear() alone would keep the capacity, and with it the memory that going to the file is
    // meant to free.
    held.m_bytes.shrink_to_fit();
}

// May give fewer bytes than `count`, but at least one; Bytes() calls again for the rest.
std::size_t HoldSpace::ReadAt(std::uint64_t offset, char* into, std::size_t count) {
    for (;;) {
        const ssize_t n = ::pread(m_fd, into, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes must fail too, or Bytes() would ask for the same place for ever.
        if (n <= 0) Failed("read");
        return static_cast<std::size_t>(n);
    }
}

void HoldSpace::Release(Held& held) {
    // A value in the file left the total in Append(). Its room in the file is not used again.
    if (!held.m_inFile) m_inMemory -= held.m_bytes.size();
    held.m_space = nullptr;
}

HeldSource::HeldSource(const Held& held) : m_held(held) {}

// Joins what is left of a string to the piece in m_part, so a long string is whole in memory here.
// Repeated calls give the same event until Next().
const Event& HeldSource::Peek() {
    if (!m_ready) Start();
    while (m_partial) m_partial = Decode(true);  // the rest of the string, after its piece
    return m_part;
}

// Passes over the remaining pieces one by one without joining them, then leaves the next event to
// be decoded when it is asked for.
void HeldSource::Next() {
    if (!m_ready) Start();
    while (m_partial) m_partial = Decode(false);
    m_ready = false;
}

const Event& HeldSource::PeekPiece(std::size_t /*limit*/) {
    if (!m_ready) Start();
    return m_part;
}

void HeldSource::NextPiece() {
    if (m_partial) m_partial = Decode(false);
}

void HeldSource::Start() {
    m_partial = Decode(false);
    m_ready = true;
}

// The next event into m_part (its text after the text there, if `more`): whether it is a piece
// of a string that goes on.
bool HeldSource::Decode(bool more) {
    const std::uint64_t length = m_held.m_inFile ? m_held.m_length : m_held.m_bytes.size();
    if (!more) m_part.text.clear();
    // m_at stays put here, so further calls give End again.
    if (m_at == length) {
        m_part.kind = Event::Kind::End;  // past the value: its container's reader stops first
        return false;
    }
    char kind;
    Bytes(&kind, 1);
    // "abcdef" held as "abc" and "def" is a kPieceOfString record, then a String record. The first
    // call returns true with "abc"; the second returns false, with "abcdef" if `more`, else "def".
    if (static_cast<unsigned char>(kind) == kPieceOfString) {
        m_part.kind = Event::Kind::String;
        Text();
        return true;
    }
    m_part.kind = static_cast<Event::Kind>(kind);
    switch (m_part.kind) {
        case Event::Kind::Integer: {
            const std::uint64_t bits = Number();
            std::memcpy(&m_part.integer, &bits, sizeof bits);
            return false;
        }
        case Event::Kind::Unsigned:
            m_part.unsigned_ = Number();
            return false;
        case Event::Kind::Float: {
            const std::uint64_t bits = Number();
            std::memcpy(&m_part.real, &bits, sizeof bits);
            break;
        }
        case Event::Kind::String:
        case Event::Kind::Key:
            break;
        case Event::Kind::Null:
        case Event::Kind::False:
        case Event::Kind::True:
        case Event::Kind::StartObject:
        case Event::Kind::EndObject:
        case Event::Kind::StartArray:
        case Event::Kind::EndArray:
        case Event::Kind::End:
            return false;
    }
    Text();
    return false;
}

// A text's length and bytes, after those of m_part's text.
void HeldSource::Text() {
    const std::size_t before = m_part.text.size();
    m_part.text.resize(before + static_cast<std::size_t>(Number()));
    // The data pointer is taken after the resize, which may move the text.
    Bytes(m_part.text.data() + before, m_part.text.size() - before);
}

std::uint64_t HeldSource::Number() {
    std::uint64_t bits;
    char bytes[8];
    Bytes(bytes, sizeof bytes);
    std::memcpy(&bits, bytes, sizeof bits);
    return bits;
}

void HeldSource::Bytes(char* into, std::size_t count) {
    if (!m_held.m_inFile) {
        std::memcpy(into, m_held.m_bytes.data() + m_at, count);
        m_at += count;
        return;
    }
    while (count != 0) {
        // An empty window means m_at is the first byte not yet read from the file, as both
        // positions advance together below.
        if (m_windowNext == m_window.size()) {
            const std::uint64_t left = m_held.m_length - m_at;
            // Capped at what is left of this value, so the window never runs into the next value's
            // bytes. A value of 2.5 MiB is read as windows of at most 1, 1 and 0.5 MiB.
            m_window.resize(static_cast<std::size_t>(std::min<std::uint64_t>(left, kFilePiece)));
            // Trims the window to the bytes that the read really gave.
            m_window.resize(
                m_held.m_space->ReadAt(m_held.m_offset + m_at, m_window.data(), m_window.size()));
            m_windowNext = 0;
        }
        // A number or text may straddle two windows: with 3 bytes left of the 8 wanted, 3 are
        // copied, the window is refilled and 5 follow.
        const std::size_t n = std::min(count, m_window.size() - m_windowNext);
        std::memcpy(into, m_window.data() + m_windowNext, n);
        m_windowNext += n;
        m_at += n;
        into += n;
        count -= n;
    }
}

}  // namespace tvnio
