// SPDX-License-Identifier: MIT
#include "encode/Replay.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ios>
#include <utility>

#include <poll.h>

namespace tvnio {
namespace {

using Traits = std::streambuf::traits_type;
// Outside the range 0 to 255 of bytes, and different from the usual end-of-file value of -1.
constexpr int kFailed = -2;

// A byte of `source` (or Traits::eof()), or kFailed with the reason in *why.
int Read(std::streambuf* source, int waitFd, std::string* why) {
    for (;;) {
        try {
            // Cleared so that an error left by an earlier call is not taken for the reason of this
            // one.
            errno = 0;
            return source->sbumpc();
        } catch (const std::ios_base::failure&) {
            // Retried only with a descriptor to wait on. The poll has no time limit, and its
            // result is not needed because the next read shows the state.
            if (waitFd >= 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd ready{waitFd, POLLIN, 0};
                ::poll(&ready, 1, -1);
                continue;
            }
            *why = errno != 0 ? std::strerror(errno) : "read error";
            return kFailed;
        }
    }
}

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

Replay::Replay(std::streambuf* source, std::string held)
    : m_source(source), m_held(std::move(held)) {
    // The get area points into m_held itself, so that string must not change while bytes of it
    // remain.
    setg(m_held.data(), m_held.data(), m_held.data() + m_held.size());
}

Replay::int_type Replay::underflow() {
    if (Holds()) return Traits::to_int_type(*gptr());
    // With no get area of its own, each further read comes back to these overrides and goes on to
    // the source.
    setg(nullptr, nullptr, nullptr);
    return m_source->sgetc();
}

Replay::int_type Replay::uflow() {
    if (Holds()) {
        // Converted so that a held byte 0xFF is not mistaken for the end of the input.
        const int_type c = Traits::to_int_type(*gptr());
        gbump(1);
        return c;
    }
    setg(nullptr, nullptr, nullptr);
    return m_source->sbumpc();
}

// What is held, then the source's bytes in one call of its own (not a call a byte).
std::streamsize Replay::xsgetn(char* into, std::streamsize count) {
    std::streamsize got = 0;
    if (Holds()) {
        // With 4 bytes held and 10 wanted, 4 are copied here and 6 are asked of the source.
        got = std::min<std::streamsize>(count, egptr() - gptr());
        std::memcpy(into, gptr(), static_cast<std::size_t>(got));
        gbump(static_cast<int>(got));
    }
    if (got == count) return got;
    try {
        const std::streamsize more = m_source->sgetn(into + got, count - got);
        // Dropped only after the source's read has returned, since the handler below needs the old
        // position to step back.
        setg(nullptr, nullptr, nullptr);
        return got + more;
    } catch (...) {
        gbump(-static_cast<int>(got));  // what was held is given again after a failed read
        throw;
    }
}

// Reached through in_avail() only when no held byte is left, as the base class counts those
// itself.
std::streamsize Replay::showmanyc() { return m_source->in_avail(); }

bool PeekFirstLine(std::streambuf* source, int waitFd, std::string* held, std::string* line,
                   bool* whole, long* blankLines, std::string* why) {
    held->clear();
    line->clear();
    *whole = true;
    *blankLines = 0;
    bool blank = true;  // the current line holds blanks only, so far
    for (;;) {
        const int c = Read(source, waitFd, why);
        if (c == kFailed) return false;
        if (c == Traits::eof()) break;
        // For "\n \n{}\n" this runs twice, leaving a count of 2, "{}\n" in *held and "{}" in
        // *line.
        if (c == '\n' && blank) {  // counted, not held: any number of them costs nothing
            held->clear();
            ++*blankLines;
            continue;
        }
        held->push_back(static_cast<char>(c));
        if (c == '\n') break;
        if (!IsBlank(c)) blank = false;
        // Blanks count too: a line that reaches the limit with blanks alone ends here with *line
        // empty and *whole false.
        if (held->size() >= kPeekLimit) {
            *whole = false;
            break;
        }
    }
    if (!blank) *line = *held;
    if (!line->empty() && line->back() == '\n') line->pop_back();
    return true;
}

bool ReadRest(std::streambuf* source, int waitFd, std::string* text, std::string* why) {
    char piece[1 << 16];
    for (;;) {
        // What the source has buffered is taken in bulk. Otherwise a single byte goes through
        // Read(), which can wait and report errors, and which may refill the buffer for the next
        // round.
        const std::streamsize ready = source->in_avail();
        if (ready > 0) {
            const auto n = std::min<std::streamsize>(ready, sizeof piece);
            text->append(piece, static_cast<std::size_t>(source->sgetn(piece, n)));
            continue;
        }
        const int c = Read(source, waitFd, why);
        if (c == kFailed) return false;
        if (c == Traits::eof()) return true;
        text->push_back(static_cast<char>(c));
    }
}

}  // namespace tvnio
