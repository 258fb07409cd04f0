// SPDX-License-Identifier: MIT
// WriteBuffer: a stream buffer that writes to a file descriptor and keeps the system's reason
// for the first write that failed, so that a failure reported later names its real cause.
#pragma once

#include <cstddef>
#include <cstdint>
#include <streambuf>

namespace tvnio {

// Writes through a buffer of its own to `fd`, which is borrowed: the caller closes it. A write
// that fails (other than by EINTR, which is retried, or EAGAIN on a non-blocking descriptor,
// which waits until it may write) makes every later one fail too, and
// Error() gives its errno. Nothing is written but on overflow and sync (flush): the destructor
// drops what is still buffered.
class WriteBuffer : public std::streambuf {
public:
    explicit WriteBuffer(int fd);
    WriteBuffer(const WriteBuffer&) = delete;
    WriteBuffer& operator=(const WriteBuffer&) = delete;

    // The errno of the first failed write, or 0.
    int Error() const { return m_error; }

    // The bytes put so far: those written to `fd` and those still in the buffer.
    std::uint64_t Put() const { return m_drained + static_cast<std::uint64_t>(pptr() - pbase()); }

    // Writes `size` bytes over those put at `offset` (counted from the first byte put): in the
    // buffer where they still are, else with pwrite where they went, so `fd` must be a regular
    // file written from its start. Nothing is flushed. Returns false, the failure kept as a
    // write's is, if pwrite fails or the buffer has failed. A range that is not all put yet
    // (offset + size beyond Put(), however large the two) is refused before anything is
    // written: false, and the buffer fails with EINVAL, as pwrite refuses a bad offset; no byte
    // outside what was put, in the buffer or in the file, is touched.
    bool Patch(std::uint64_t offset, const char* bytes, std::size_t size);

protected:
    int_type overflow(int_type c) override;
    int sync() override;
    // Bytes that fit in the buffer go in with one copy (decode hands over a line at a time, and
    // the generic copy loop cost about 4% of its time); more fill it, drain it and go on.
    std::streamsize xsputn(const char* bytes, std::streamsize count) override;

private:
    bool Drain();

    int m_fd;
    int m_error = 0;
    std::uint64_t m_drained = 0;  // the bytes written to fd, before the buffer's
    char m_buffer[1 << 16];
};

}  // namespace tvnio
