// SPDX-License-Identifier: MIT
// A buffered stream buffer over a POSIX file descriptor, for tests over real pipes.
#pragma once

#if !defined(_WIN32)
#include <unistd.h>

#include <streambuf>

namespace tvntest {

// Reads and writes go through two small arrays, refilled by underflow and emptied by sync. The
// object owns the descriptor and closes it at the end, which is why it cannot be copied.
class FdBuf : public std::streambuf {
public:
    explicit FdBuf(int fd) : m_fd(fd) { setp(m_out, m_out + sizeof m_out); }
    ~FdBuf() override {
        // Must come before the close, or bytes still in the put area would be lost.
        sync();
        ::close(m_fd);
    }
    FdBuf(const FdBuf&) = delete;
    FdBuf& operator=(const FdBuf&) = delete;

protected:
    int_type underflow() override {
        const ssize_t got = ::read(m_fd, m_in, sizeof m_in);
        // End of input and a read error both end the stream.
        if (got <= 0) {
            return traits_type::eof();
        }
        setg(m_in, m_in, m_in + got);
        return traits_type::to_int_type(m_in[0]);
    }
    int_type overflow(int_type c) override {
        if (sync() != 0) {
            return traits_type::eof();
        }
        // The sync above has emptied the put area, so there is room for the byte.
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override {
        // A pipe may take only part of the bytes, so the rest is offered again.
        for (char* p = pbase(); p < pptr();) {
            const ssize_t put = ::write(m_fd, p, static_cast<size_t>(pptr() - p));
            if (put <= 0) {
                return -1;
            }
            p += put;
        }
        setp(m_out, m_out + sizeof m_out);
        return 0;
    }

private:
    int m_fd;
    char m_in[37];  // odd sizes, so that values straddle refills
    char m_out[53];
};

}  // namespace tvntest
#endif
