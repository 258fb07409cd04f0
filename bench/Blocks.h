// SPDX-License-Identifier: MIT
// Blocks of 1 MiB between the tvnio ceilings and their file descriptors: one write(2) or
// read(2) a block, as a careful program buffers, so that the ceilings pay for their I/O what
// such a program would and nothing more.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

namespace ceiling {

constexpr std::size_t kBlock = std::size_t{1} << 20;

// Writes all `size` bytes across short writes and interrupts; std::runtime_error on failure.
inline void WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error(std::string("write: ") + std::strerror(errno));
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Text gathered into one block and written whole: Room(n) gives a place for n bytes (at most
// a block), writing the block out first when it lacks them, and Done(end) keeps what went there.
// Flush() must be called at the end; the destructor writes nothing.
class BlockWriter {
public:
    explicit BlockWriter(int fd) : m_fd(fd), m_block(kBlock) {}

    char* Room(std::size_t size) {
        if (kBlock - m_used < size) Flush();
        return m_block.data() + m_used;
    }
    void Done(const char* end) { m_used = static_cast<std::size_t>(end - m_block.data()); }
    void Flush() {
        WriteAll(m_fd, m_block.data(), m_used);
        m_used = 0;
    }

private:
    int m_fd;
    std::vector<char> m_block;
    std::size_t m_used = 0;
};

// A std::streambuf that writes to a file descriptor a block at a time.
class BlockOutBuf : public std::streambuf {
public:
    explicit BlockOutBuf(int fd) : m_fd(fd), m_block(kBlock) {
        setp(m_block.data(), m_block.data() + m_block.size());
    }

protected:
    int_type overflow(int_type c) override {
        if (sync() != 0) return traits_type::eof();
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }
    int sync() override {
        try {
            WriteAll(m_fd, pbase(), static_cast<std::size_t>(pptr() - pbase()));
        } catch (const std::runtime_error&) {
            return -1;
        }
        setp(m_block.data(), m_block.data() + m_block.size());
        return 0;
    }

private:
    int m_fd;
    std::vector<char> m_block;
};

// Lines from a file descriptor, read a block at a time and split with memchr. A line longer
// than the buffer grows it.
class LineSource {
public:
    explicit LineSource(int fd) : m_fd(fd), m_buffer(kBlock) {}

    // The next line, without its '\n', in [*begin, *end); false at the end of the input. A
    // last line without '\n' is a line too.
    bool Next(const char** begin, const char** end) {
        for (;;) {
            const char* const from = m_buffer.data() + m_at;
            const auto* nl = static_cast<const char*>(std::memchr(from, '\n', m_filled - m_at));
            if (nl != nullptr) {
                *begin = from;
                *end = nl;
                m_at = static_cast<std::size_t>(nl - m_buffer.data()) + 1;
                return true;
            }
            if (!Fill()) {
                *begin = m_buffer.data() + m_at;
                *end = m_buffer.data() + m_filled;
                m_at = m_filled;
                return *begin != *end;
            }
        }
    }

private:
    // Moves the part line to the front and reads a block behind it; false at the end.
    bool Fill() {
        std::memmove(m_buffer.data(), m_buffer.data() + m_at, m_filled - m_at);
        m_filled -= m_at;
        m_at = 0;
        if (m_buffer.size() - m_filled < kBlock) m_buffer.resize(m_filled + kBlock);
        for (;;) {
            const ssize_t n = ::read(m_fd, m_buffer.data() + m_filled, kBlock);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw std::runtime_error(std::string("read: ") + std::strerror(errno));
            m_filled += static_cast<std::size_t>(n);
            return n > 0;
        }
    }

    int m_fd;
    std::vector<char> m_buffer;
    std::size_t m_at = 0;
    std::size_t m_filled = 0;
};

}  // namespace ceiling
