// SPDX-License-Identifier: MIT
// DocumentFeed: a document's bytes on their way to the JSON library, read from the input in
// pieces and rewritten by ParserText, with the place of the last byte that the library took;
// and, apart from that, the place of the input's first NUL byte, and whether a read failed.
#pragma once

#include "json/JsonText.h"

#include <cstddef>
#include <streambuf>
#include <string>

namespace tvnio {

// Whether the reading should stop: asked before each piece of input.
class StopSignal {
public:
    virtual ~StopSignal() = default;
    virtual bool Stopped() = 0;
};

// "line 3, column 5": lines counted by '\n', columns by characters, from 1.
std::string Place(std::size_t line, std::size_t column);

class DocumentFeed {
public:
    // The input is borrowed; `held`, its bytes already read, come first; `stop` is asked.
    DocumentFeed(std::streambuf* input, std::string held, std::size_t firstLine, StopSignal& stop);

    int Peek() {
        if (m_current == kNone) m_current = Fetch();
        return m_current;
    }
    void Advance();
    // The place of the last byte taken (of the first, before any).
    std::string Where() const;

    // Reads what is left of the input, for its NUL byte or its read error.
    void ReadToEnd();
    // "document at line 2, column 1" of the first NUL byte read, or empty.
    const std::string& NulAt() const { return m_nulAt; }
    bool Unreadable() const { return !m_why.empty(); }
    const std::string& Why() const { return m_why; }

private:
    static constexpr int kNone = -2;

    int Fetch();
    // The next piece of the input, noted for NUL bytes; false at its end (or a failure).
    bool ReadPiece();
    void Note(const char* bytes, std::size_t count);

    std::streambuf* m_input;
    std::string m_piece;
    StopSignal& m_stop;
    ParserText m_rewritten;
    bool m_ended = false;
    int m_current = kNone;
    std::size_t m_line;
    std::size_t m_column = 0;
    // Of the input as it is (before the rewriting), for the place of a NUL byte.
    std::size_t m_rawLine;
    std::size_t m_rawColumn = 0;
    std::string m_nulAt;
    std::string m_why;
    bool m_draining = false;  // ReadToEnd
};

}  // namespace tvnio
