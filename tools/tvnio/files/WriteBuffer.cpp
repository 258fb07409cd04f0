// SPDX-License-Identifier: MIT
#include "files/WriteBuffer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <poll.h>
#include <unistd.h>

namespace tvnio {

WriteBuffer::WriteBuffer(int fd) : m_fd(fd) { setp(m_buffer, m_buffer + sizeof m_buffer); }

WriteBuffer::int_type WriteBuffer::overflow(int_type c) {
    if (!Drain()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

int WriteBuffer::sync() { return Drain() ? 0 : -1; }

std::streamsize WriteBuffer::xsputn(const char* bytes, std::streamsize count) {
    if (count <= epptr() - pptr()) {
        std::memcpy(pptr(), bytes, static_cast<std::size_t>(count));
        pbump(static_cast<int>(count));
        return count;
    }
    return std::streambuf::xsputn(bytes, count);
}

// Writes what the buffer holds, all of it (a pipe or a device may take less at a time).
bool WriteBuffer::Drain() {
    if (m_error != 0) return false;
    const char* from = pbase();
    while (from < pptr()) {
        const ssize_t n = ::write(m_fd, from, static_cast<std::size_t>(pptr() - from));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {  // a non-blocking one: wait
            pollfd ready{m_fd, POLLOUT, 0};
            ::poll(&ready, 1, -1);
            continue;
        }
        if (n <= 0) {
            m_error = n < 0 ? errno : EIO;  // a write that takes nothing and says no more
            return false;
        }
        from += n;
        m_drained += static_cast<std::uint64_t>(n);
    }
    setp(m_buffer, m_buffer + sizeof m_buffer);
    return true;
}

bool WriteBuffer::Patch(std::uint64_t offset, const char* bytes, std::size_t size) {
    if (m_error != 0) return false;
    // Written so that no sum can wrap: offset + size may exceed 64 bits.
    const std::uint64_t put = Put();
    if (offset > put || size > put - offset) {
        m_error = EINVAL;
        return false;
    }
    while (size > 0 && offset < m_drained) {  // the part that reached the file
        const auto room =
            static_cast<std::size_t>(std::min<std::uint64_t>(size, m_drained - offset));
        const ssize_t n = ::pwrite(m_fd, bytes, room, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            m_error = n < 0 ? errno : EIO;
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    if (size > 0) std::memcpy(pbase() + (offset - m_drained), bytes, size);
    return true;
}

}  // namespace tvnio
