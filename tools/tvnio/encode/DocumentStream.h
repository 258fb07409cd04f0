// SPDX-License-Identifier: MIT
// DocumentStream: a JSON document read as it arrives, its events handed out in order.
//
// The document is read in large pieces by a PullParser on the consumer's own thread, a token
// at a time as the consumer asks, so that memory stays bounded whatever the document's size (a
// string is held whole while it is the event at hand). The document's errors are those of
// DocumentError; a failed read is DocumentReadError; either is thrown where the consumer
// reaches it, and a NUL byte anywhere in the input is reported in place of a later error of
// the text, as a read error is in place of both. A long string value may be read in pieces
// (PieceSource), as the parser gives them.
//
// The input is borrowed: it must outlive the object, and nobody else may read it meanwhile.
// One thread.
#pragma once

#include "encode/DocumentEvents.h"
#include "json/PullParser.h"

#include <cstddef>
#include <streambuf>
#include <string>

namespace tvnio {

class DocumentStream : public PieceSource {
public:
    // `held` are the input's bytes already read from `input`, before the rest; the first of
    // them is on line `firstLine`.
    DocumentStream(std::streambuf* input, std::string held, std::size_t firstLine);

    const Event& Peek() override;
    void Next() override;
    const Event& PeekPiece(std::size_t limit) override { return m_parser.PeekPiece(limit); }
    bool Partial() const override { return m_parser.Partial(); }
    const Event& Piece() const override { return m_parser.Piece(); }
    void NextPiece() override { m_parser.NextPiece(); }

    // Reads the rest of the input and throws what is wrong in it, if anything: for the
    // document's first error to count before any trouble that was found in its values.
    void Finish();
    // The parser, for a value that is read in pieces.
    PullParser& Parser() { return m_parser; }

private:
    PullParser m_parser;
};

}  // namespace tvnio
