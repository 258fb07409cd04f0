// SPDX-License-Identifier: MIT
#include "encode/DocumentFeed.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ios>
#include <utility>

namespace tvnio {
namespace {

// One read of the input asks for this much: 64 KiB pieces keep the parser's bytes in cache.
constexpr std::size_t kPiece = 1 << 16;

std::size_t Characters(const char* from, const char* to) {
    return static_cast<std::size_t>(std::count_if(
        from, to, [](char c) { return (static_cast<unsigned>(c) & 0xC0U) != 0x80U; }));
}

}  // namespace

std::string Place(std::size_t line, std::size_t column) {
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

DocumentFeed::DocumentFeed(std::streambuf* input, std::string held, std::size_t firstLine,
                           StopSignal& stop)
    : m_input(input),
      m_piece(std::move(held)),
      m_stop(stop),
      m_line(firstLine),
      m_rawLine(firstLine) {
    Note(m_piece.data(), m_piece.size());
    m_rewritten.Put(m_piece.data(), m_piece.size());
}

void DocumentFeed::Advance() {
    const int c = Peek();
    if (c == '\n') {
        ++m_line;
        m_column = 0;
    } else if ((static_cast<unsigned>(c) & 0xC0U) != 0x80U) {
        ++m_column;  // the first byte of a character
    }
    m_current = kNone;
}

std::string DocumentFeed::Where() const {
    return Place(m_line, std::max<std::size_t>(m_column, 1));
}

int DocumentFeed::Fetch() {
    for (;;) {
        const int c = m_rewritten.Take();
        if (c >= 0 || m_ended) return c;
        if (!ReadPiece()) {
            m_rewritten.End();
            m_ended = true;
            continue;
        }
        m_rewritten.Put(m_piece.data(), m_piece.size());
    }
}

bool DocumentFeed::ReadPiece() {
    // After a NUL byte the parser is given no more (the document is refused for it), but the
    // rest is read all the same: a read error is reported in its place.
    if (m_input == nullptr || !m_why.empty() || (!m_draining && !m_nulAt.empty()) ||
        m_stop.Stopped())
        return false;
    m_piece.resize(kPiece);
    std::streamsize n = 0;
    try {
        errno = 0;
        n = m_input->sgetn(m_piece.data(), static_cast<std::streamsize>(kPiece));
    } catch (const std::ios_base::failure&) {
        m_why = errno != 0 ? std::strerror(errno) : "read error";
        return false;
    }
    m_piece.resize(static_cast<std::size_t>(n));
    if (n <= 0) {
        m_input = nullptr;
        return false;
    }
    Note(m_piece.data(), m_piece.size());
    return true;
}

void DocumentFeed::Note(const char* bytes, std::size_t count) {
    const char* const end = bytes + count;
    const char* const nul = static_cast<const char*>(std::memchr(bytes, '\0', count));
    const char* const upTo = nul != nullptr ? nul + 1 : end;
    const char* lineStart = bytes;
    for (const char* c = bytes; c != upTo; ++c) {
        c = std::find(c, upTo, '\n');
        if (c == upTo) break;
        ++m_rawLine;
        m_rawColumn = 0;
        lineStart = c + 1;
    }
    m_rawColumn += Characters(lineStart, upTo);
    if (nul != nullptr && m_nulAt.empty()) m_nulAt = "document at " + Place(m_rawLine, m_rawColumn);
}

void DocumentFeed::ReadToEnd() {
    m_draining = true;
    while (ReadPiece()) {
    }
}

}  // namespace tvnio
