// SPDX-License-Identifier: MIT
#include "encode/LineReader.h"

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
        // The bytes that the stream buffer holds already are taken without a read that might
        // fail (showmanyc() of the stream buffers here counts only those).
        const int c = m_buffer != nullptr && m_buffer->in_avail() > 0
                          ? static_cast<unsigned char>(m_buffer->sbumpc())
                          : Bump();
        ++m_column;
        if (c == '\n' || c == kEnd) {
            m_ended = m_stopped = true;
        } else if (c == 0) {
            m_nulAt = m_column;
            m_stopped = true;
        } else {
            into[n++] = static_cast<char>(c);
        }
    }
    return n;
}

int LineReader::Peek() {
    while (!m_failed && m_buffer != nullptr) {
        try {
            errno = 0;
            const auto c = m_buffer->sgetc();
            return c == std::streambuf::traits_type::eof() ? kEnd : static_cast<unsigned char>(c);
        } catch (const std::ios_base::failure&) {
            if (!Waited()) return Failure();
        }
    }
    return kEnd;
}

int LineReader::Bump() {
    while (!m_failed && m_buffer != nullptr) {
        try {
            errno = 0;
            const auto c = m_buffer->sbumpc();
            return c == std::streambuf::traits_type::eof() ? kEnd : static_cast<unsigned char>(c);
        } catch (const std::ios_base::failure&) {
            if (!Waited()) return Failure();
        }
    }
    return kEnd;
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
