// SPDX-License-Identifier: MIT
#include "WriteBuffer.h"

#include <cerrno>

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

// Writes what the buffer holds, all of it (a pipe or a device may take less at a time).
bool WriteBuffer::Drain() {
    if (m_error != 0) return false;
    const char* from = pbase();
    while (from < pptr()) {
        const ssize_t n = ::write(m_fd, from, static_cast<std::size_t>(pptr() - from));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            m_error = n < 0 ? errno : EIO;  // a write that takes nothing and says no more
            return false;
        }
        from += n;
    }
    setp(m_buffer, m_buffer + sizeof m_buffer);
    return true;
}

}  // namespace tvnio
