// SPDX-License-Identifier: MIT
#include "encode/LineReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ios>

#include <poll.h>

namespace tvnio {
namespace {

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

bool LineReader::Next() {
    m_ahead = false;
    while (!m_ended) {  // the rest of the current line
        const int c = Bump();
        m_ended = c == '\n' || c == kEnd;
    }
    for (;;) {
        ++m_number;
        m_column = m_blanks = m_nulAt = 0;
        m_stopped = false;
        int c = Peek();
        for (; IsBlank(c); c = Peek()) {
            Bump();
            ++m_blanks;
        }
        if (c == kEnd) return false;
        m_ended = false;
        if (c != '\n') {
            ++m_lines;
            return true;
        }
        Bump();  // a blank line
        m_ended = true;
    }
}

int LineReader::Get() {
    if (m_stopped) return kEnd;
    ++m_column;
    // The leading blanks, given back as spaces: a JSON parser takes all three alike, and
    // counts them in the places it reports.
    if (m_blanks > 0) {
        --m_blanks;
        return ' ';
    }
    const int c = Bump();
    if (c == '\n' || c == kEnd) {
        m_ended = m_stopped = true;
        return kEnd;
    }
    if (c == 0) {
        m_nulAt = m_column;
        m_stopped = true;
        return kEnd;
    }
    return c;
}

std::size_t LineReader::Get(char* into, std::size_t room) {
    std::size_t n = 0;
    while (n < room && m_blanks > 0 && !m_stopped) into[n++] = static_cast<char>(Get());
    while (n < room && !m_stopped) {
        if (m_at == m_end) {  // nothing left here: a read, as Get() would make
            const int c = Get();
            if (c != kEnd) into[n++] = static_cast<char>(c);
            continue;
        }
        const std::size_t most = std::min(room - n, m_end - m_at);
        const char* const from = m_data.get() + m_at;
        std::size_t k = 0;
        while (k < most && from[k] != '\n' && from[k] != '\0') ++k;
        std::memcpy(into + n, from, k);
        n += k;
        m_at += k;
        m_column += k;
        if (k < most) Get();  // the line's end or its NUL
    }
    return n;
}

bool LineReader::Whole(std::string_view* line) {
    m_long = false;
    if (m_column != 0 || m_blanks != 0 || m_stopped) return false;
    std::size_t scanned = 0;
    for (;;) {
        const char* const at = m_data.get() + m_at;
        const std::size_t held = m_end - m_at;
        if (const void* found = std::memchr(at + scanned, '\n', held - scanned)) {
            const auto size = static_cast<std::size_t>(static_cast<const char*>(found) - at);
            *line = std::string_view(at, size);
            m_wholeEnd = m_at + size + 1;
            return true;
        }
        scanned = held;
        if (m_at != 0) {  // the line to the buffer's start, to make room for the rest
            std::memmove(m_data.get(), at, held);
            m_at = 0;
            m_end = held;
        }
        if (m_end == kBuffer) {
            m_long = true;
            return false;
        }
        if (!Load()) {
            if (m_failed) return false;
            *line = std::string_view(m_data.get(), m_end);  // the input ends the line
            m_wholeEnd = m_end;
            return true;
        }
    }
}

void LineReader::TakeWhole() {
    m_column += m_wholeEnd - m_at;
    m_at = m_wholeEnd;
    m_ended = m_stopped = true;
}

int LineReader::Peek() {
    if (m_at == m_end && !Load()) return kEnd;
    return static_cast<unsigned char>(m_data[m_at]);
}

int LineReader::Bump() {
    const int c = Peek();
    if (c != kEnd) ++m_at;
    return c;
}

// Appends to the buffer, after its bytes, those that the stream buffer holds already, or
// (if it holds none) what one read gives it. False at the end of the input, when the buffer
// is full, and after a failed read.
bool LineReader::Load() {
    if (m_at == m_end) m_at = m_end = 0;
    while (!m_failed && m_buffer != nullptr && m_end < kBuffer) {
        try {
            errno = 0;
            if (m_buffer->sgetc() == std::streambuf::traits_type::eof()) return false;
            const std::streamsize held = std::max<std::streamsize>(m_buffer->in_avail(), 1);
            const auto room = static_cast<std::streamsize>(kBuffer - m_end);
            const std::streamsize got = m_buffer->sgetn(m_data.get() + m_end, std::min(held, room));
            m_end += static_cast<std::size_t>(got);
            return got > 0;
        } catch (const std::ios_base::failure&) {
            if (!Waited()) {
                Failure();
                return false;
            }
        }
    }
    return false;
}

// After a read that failed: if it failed only because a non-blocking descriptor had nothing
// yet, waits until it has, and returns true (the read is tried again).
bool LineReader::Waited() {
    if (m_waitFd < 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    pollfd ready{m_waitFd, POLLIN, 0};
    ::poll(&ready, 1, -1);
    return true;
}

int LineReader::Failure() {
    m_failed = true;
    m_error = errno != 0 ? std::strerror(errno) : "read error";
    return kEnd;
}

}  // namespace tvnio
