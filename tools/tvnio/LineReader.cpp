// SPDX-License-Identifier: MIT
#include "LineReader.h"

#include <cerrno>
#include <cstring>
#include <ios>

namespace tvnio {
namespace {

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

// Finishes the current line, then skips blank lines and the next line's leading blanks, which are
// only counted so that Get can give them back. Returns false at the end of the input or after a
// read failure, since Peek gives kEnd for both.
bool LineReader::Next() {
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
        if (c != '\n') return true;
        Bump();  // a blank line
        m_ended = true;
    }
}

// After a newline, the end or a NUL byte, keeps returning kEnd until Next starts another line.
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
    // A NUL byte ends the line for the caller but not for Next: m_ended stays false, so Next still
    // skips the rest. m_nulAt keeps its column, counted from 1, with 0 for none.
    if (c == 0) {
        m_nulAt = m_column;
        m_stopped = true;
        return kEnd;
    }
    return c;
}

int LineReader::Peek() {
    if (m_failed || m_buffer == nullptr) return kEnd;
    try {
        // Cleared so that Failure reports the error of this read, not an older one.
        errno = 0;
        const auto c = m_buffer->sgetc();
        return c == std::streambuf::traits_type::eof() ? kEnd : static_cast<unsigned char>(c);
    } catch (const std::ios_base::failure&) {
        return Failure();
    }
}

int LineReader::Bump() {
    if (m_failed || m_buffer == nullptr) return kEnd;
    try {
        errno = 0;
        const auto c = m_buffer->sbumpc();
        return c == std::streambuf::traits_type::eof() ? kEnd : static_cast<unsigned char>(c);
    } catch (const std::ios_base::failure&) {
        return Failure();
    }
}

int LineReader::Failure() {
    m_failed = true;
    m_error = errno != 0 ? std::strerror(errno) : "read error";
    return kEnd;
}

}  // namespace tvnio
