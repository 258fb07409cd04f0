// SPDX-License-Identifier: MIT
// FeedIterator: the JSON library reads a range of iterators; this one walks a source of bytes
// that offers Peek() (its next byte, 0 to 255, or a negative number once it has no more) and
// Advance() (past that byte), and equals the end (the default iterator) once it has no more.
// The source is borrowed: it must outlive every iterator over it.
#pragma once

#include <cstddef>
#include <iterator>

namespace tvnio {

template <typename Source>
class FeedIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;

    FeedIterator() = default;
    explicit FeedIterator(Source& source) : m_source(&source) {}

    char operator*() const { return static_cast<char>(m_source->Peek()); }
    FeedIterator& operator++() {
        m_source->Advance();
        return *this;
    }
    bool operator==(const FeedIterator& other) const { return AtEnd() == other.AtEnd(); }
    bool operator!=(const FeedIterator& other) const { return !(*this == other); }

private:
    bool AtEnd() const { return m_source == nullptr || m_source->Peek() < 0; }

    Source* m_source = nullptr;
};

}  // namespace tvnio
