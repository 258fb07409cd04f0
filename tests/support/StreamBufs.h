// SPDX-License-Identifier: MIT
// Stream buffers that behave the way real devices sometimes do.
#pragma once

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <streambuf>
#include <string>

namespace tvntest {

// Hands out, and takes, one byte per call: no get or put area at all, so every byte goes
// through underflow/uflow or overflow.
class OneByteBuf : public std::streambuf {
public:
    explicit OneByteBuf(std::string input = {}) : m_input(std::move(input)) {}
    const std::string& Output() const { return m_output; }
    std::size_t Consumed() const { return m_pos; }
    // How many bytes it has been asked for, a look at the next byte included: more than
    // Consumed() means that a reader looked past what it took (on a pipe, that blocks).
    std::size_t Asked() const { return m_asked; }

protected:
    int_type underflow() override {
        m_asked = std::max(m_asked, m_pos + 1);
        return m_pos < m_input.size() ? traits_type::to_int_type(m_input[m_pos])
                                      : traits_type::eof();
    }
    int_type uflow() override {
        const int_type c = underflow();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            ++m_pos;
        }
        return c;
    }
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            m_output.push_back(traits_type::to_char_type(c));
        }
        return traits_type::not_eof(c);
    }

private:
    std::string m_input;
    std::size_t m_pos = 0;
    std::size_t m_asked = 0;
    std::string m_output;
};

// Takes the first `limit` bytes, then refuses every byte (overflow returns end-of-file), or,
// with `throwing`, throws std::runtime_error in place of the refusal. Mend() makes it take
// everything from then on. With an `area` of n bytes it has a put area of n bytes (never
// reaching past the limit), so that writers take their direct way until the limit; with none,
// every byte goes through overflow.
class RefusingSink : public std::streambuf {
public:
    explicit RefusingSink(std::size_t limit, bool throwing = false, std::size_t area = 0)
        : m_limit(limit), m_throwing(throwing), m_area(area) {
        Open();
    }
    // Every byte taken, those still in the put area too (which it hands over: not while a
    // batch is writing).
    const std::string& Output() {
        Drain();
        return m_output;
    }
    void Mend() {
        m_limit = static_cast<std::size_t>(-1);
        Drain();
    }
    // Whether nothing was stored past the end of the put area.
    bool GuardIntact() const {
        const char* end = epptr();
        if (end == nullptr) return true;
        const auto guard = static_cast<std::size_t>(m_memory.data() + m_memory.size() - end);
        return std::string(end, guard).find_first_not_of(kGuardByte) == std::string::npos;
    }
    // How many bytes it has taken, looking without handing anything over.
    std::size_t Taken() const {
        return m_output.size() + static_cast<std::size_t>(pptr() - pbase());
    }

protected:
    int_type overflow(int_type c) override {
        Drain();
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        if (m_output.size() >= m_limit) {
            if (m_throwing) {
                throw std::runtime_error("sink refused");
            }
            return traits_type::eof();
        }
        m_output.push_back(traits_type::to_char_type(c));
        Open();
        return c;
    }

private:
    void Drain() {
        if (pbase() != nullptr) m_output.append(pbase(), pptr());
        Open();
    }
    void Open() {
        const std::size_t left = m_limit > m_output.size() ? m_limit - m_output.size() : 0;
        // Guard bytes after the area: a writer that stores past its end shows in GuardIntact.
        m_memory.assign(m_area + kGuard, kGuardByte);
        setp(m_memory.data(), m_memory.data() + std::min(m_area, left));
    }

    static constexpr std::size_t kGuard = 16;
    static constexpr char kGuardByte = '\xEE';
    std::size_t m_limit;
    bool m_throwing;
    std::size_t m_area;
    std::string m_memory;
    std::string m_output;
};

// Hands out `input` a get area of `chunk` bytes at a time, then the end of input (or, with
// `throwing`, throws std::runtime_error when asked for more).
class ChunkSource : public std::streambuf {
public:
    ChunkSource(std::string input, std::size_t chunk, bool throwing = false)
        : m_input(std::move(input)), m_chunk(chunk), m_throwing(throwing) {}
    // The bytes taken from the get areas so far.
    std::size_t Consumed() const { return m_handed - static_cast<std::size_t>(egptr() - gptr()); }

protected:
    int_type underflow() override {
        if (m_handed == m_input.size()) {
            if (m_throwing) throw std::runtime_error("source failed");
            return traits_type::eof();
        }
        const std::size_t n = std::min(m_chunk, m_input.size() - m_handed);
        char* start = m_input.data() + m_handed;
        setg(start, start, start + n);
        m_handed += n;
        return traits_type::to_int_type(*start);
    }

private:
    std::string m_input;
    std::size_t m_chunk;
    bool m_throwing;
    std::size_t m_handed = 0;
};

// Hands out `input`, then throws std::runtime_error when asked for more.
class ThrowingSource : public std::streambuf {
public:
    explicit ThrowingSource(std::string input) : m_input(std::move(input)) {
        setg(m_input.data(), m_input.data(), m_input.data() + m_input.size());
    }

protected:
    int_type underflow() override { throw std::runtime_error("source failed"); }

private:
    std::string m_input;
};

// Takes every byte and keeps none: its put area starts over whenever it fills. Allocates
// nothing.
class DiscardingSink : public std::streambuf {
public:
    DiscardingSink() { setp(m_area, m_area + sizeof m_area); }

protected:
    int_type overflow(int_type c) override {
        setp(m_area, m_area + sizeof m_area);
        if (!traits_type::eq_int_type(c, traits_type::eof())) sputc(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }

private:
    char m_area[1 << 16];
};

// Keeps every byte but fails every flush.
class FailingSyncBuf : public std::streambuf {
public:
    const std::string& Output() const { return m_output; }

protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            m_output.push_back(traits_type::to_char_type(c));
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return -1; }

private:
    std::string m_output;
};

}  // namespace tvntest
