// SPDX-License-Identifier: MIT
#include "encode/DocumentStream.h"

#include <utility>

namespace tvnio {

// Forwards each call to one PullParser, which is handed the bytes already read, so whole events
// and pieces advance a single shared position.
DocumentStream::DocumentStream(std::streambuf* input, std::string held, std::size_t firstLine)
    : m_parser(input, std::move(held), firstLine) {}

const Event& DocumentStream::Peek() { return m_parser.Peek(); }

void DocumentStream::Next() { m_parser.Next(); }

void DocumentStream::Finish() { m_parser.Finish(); }

}  // namespace tvnio
