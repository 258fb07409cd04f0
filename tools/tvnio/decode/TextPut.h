// SPDX-License-Identifier: MIT
// TextPut: writes a line or member of output text through a pointer, into room that the caller
// made beforehand for all of it, with no check of room per piece (the sinks' lines are many
// small pieces, which std::string::append checks and copies one call at a time).
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tvnio {

class TextPut {
public:
    explicit TextPut(char* at) : m_at(at) {}
    TextPut& operator<<(std::string_view text) {
        std::memcpy(m_at, text.data(), text.size());
        m_at += text.size();
        return *this;
    }
    TextPut& operator<<(char c) {
        *m_at++ = c;
        return *this;
    }
    // In decimal: at most 20 digits.
    TextPut& operator<<(std::uint64_t number) {
        m_at = std::to_chars(m_at, m_at + 20, number).ptr;
        return *this;
    }
    // `count` spaces.
    TextPut& Spaces(std::size_t count) {
        std::memset(m_at, ' ', count);
        m_at += count;
        return *this;
    }
    char* At() const { return m_at; }

private:
    char* m_at;
};

}  // namespace tvnio
