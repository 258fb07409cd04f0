// SPDX-License-Identifier: MIT
#include "decode/Input.h"

#include "json/JsonText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ios>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tvnio {

// Feeds decoding from a file descriptor or a string through one buffer, which holds bytes already
// taken followed by one fresh chunk. When the reader runs out, underflow() slides the last kKept
// bytes to the front, moves m_base on by what it dropped, and has Fill() copy from memory or call
// ReadFd(). An offset is m_base plus a place in the buffer, so Offset(), Left() and Taken() stay
// right across refills. Limit() ends the input early by pulling egptr() back, while m_filled
// remembers where the bytes really end.
std::unique_ptr<Input> Input::Open(const std::string& path, std::ostream* flush, std::string* why) {
    const bool standard = path == "-";
    const int fd = standard ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *why = std::strerror(errno);
        return nullptr;
    }
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        if (!standard) ::close(fd);
        *why = std::strerror(EISDIR);
        return nullptr;
    }
    return std::unique_ptr<Input>(
        new Input(fd, !standard, standard ? "standard input" : Printable(path), flush));
}

Input::Input(int fd, bool owned, std::string name, std::ostream* flush)
    : m_fd(fd), m_ownsFd(owned), m_name(std::move(name)), m_flush(flush) {
    // The buffer is never resized after construction, so the pointers given to setg() stay good.
    // All three start equal: the first read finds nothing and calls underflow().
    m_buffer.resize(kKept + m_chunk);
    setg(m_buffer.data(), m_buffer.data(), m_buffer.data());
    // Standard input may be a file that someone has read part of: its size counts from here.
    const off_t here = ::lseek(fd, 0, SEEK_CUR);
    // A pipe or terminal cannot seek, so lseek gives -1 here and m_size stays empty.
    if (here >= 0) {
        m_start = static_cast<std::uint64_t>(here);
        m_size = SizeOfFile();
    }
}

// A chunk of 0 is raised to 1, since a Fill() of no bytes would be taken as the end of the input.
Input::Input(std::string bytes, bool sizeKnown, std::size_t chunk)
    : m_name("the input"), m_memory(std::move(bytes)), m_chunk(std::max<std::size_t>(chunk, 1)) {
    m_buffer.resize(kKept + m_chunk);
    setg(m_buffer.data(), m_buffer.data(), m_buffer.data());
    if (sizeKnown) m_size = m_memory.size();
}

Input::~Input() {
    if (m_ownsFd) ::close(m_fd);
}

std::optional<std::uint64_t> Input::SizeOfFile() const {
    // A file of no bytes may still give some: the system's own files (/proc/...) say 0 and
    // are read as a pipe is. (A file that is truly empty ends before any count is read.)
    struct stat status {};
    if (::fstat(m_fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size == 0) {
        return std::nullopt;
    }
    const auto size = static_cast<std::uint64_t>(status.st_size);
    // A file cut to less than m_start counts as 0 bytes left, where the unsigned subtraction would
    // wrap.
    return size > m_start ? size - m_start : 0;
}

std::uint64_t Input::Offset() const {
    return m_base + static_cast<std::uint64_t>(gptr() - eback());
}

std::optional<std::uint64_t> Input::Left(bool fresh) {
    if (fresh && m_fd >= 0 && m_size) m_size = SizeOfFile();
    const std::uint64_t at = Offset();
    // With no limit the largest number stands in, so that min() below picks the file's own size.
    // The subtraction cannot wrap, as a limit is not before Offset().
    const std::uint64_t limited = m_limit ? *m_limit - at : ~std::uint64_t{0};
    if (!m_size) {
        if (m_limit) return limited;
        return std::nullopt;
    }
    // More may have been read than m_size says, if the file grew since it was looked at: that
    // gives 0.
    return std::min(limited, *m_size > at ? *m_size - at : 0);
}

void Input::Limit(std::optional<std::uint64_t> end) {
    m_limit = end;
    Clip();
}

// Example: with m_base 100, 50 bytes in the buffer and a limit of 120, egptr() goes to the 20th
// byte and m_filled keeps the 50th. A later Limit() with nothing brings the other 30 back without
// a read.
void Input::Clip() {
    // Must come before m_filled is cleared: after that Filled() would give the clipped egptr() and
    // the bytes past it would be lost.
    char* const filled = Filled();
    m_filled = nullptr;
    if (m_limit && m_base + static_cast<std::uint64_t>(filled - eback()) > *m_limit) {
        m_filled = filled;
        setg(eback(), gptr(), eback() + (*m_limit - m_base));
        return;
    }
    setg(eback(), gptr(), filled);
}

bool Input::AtEnd() { return traits_type::eq_int_type(sgetc(), traits_type::eof()); }

std::string_view Input::Taken(std::uint64_t at) const {
    const std::uint64_t now = Offset();
    if (at < m_base || at > now) return {};
    return std::string_view(eback() + (at - m_base), static_cast<std::size_t>(now - at));
}

std::string Input::TakeUpTo(std::size_t count) {
    std::string bytes(count, '\0');
    // Cut to what sgetn() delivered, so that the zeros put in for missing bytes are not returned.
    bytes.resize(
        static_cast<std::size_t>(sgetn(bytes.data(), static_cast<std::streamsize>(count))));
    return bytes;
}

Input::int_type Input::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    // Reaching the limit does not set m_ended, so reading can go on once the limit is lifted.
    if (m_ended || (m_limit && Offset() >= *m_limit)) return traits_type::eof();
    // Keep the last kKept bytes taken in front of the new ones.
    const auto taken = static_cast<std::size_t>(gptr() - eback());
    // Example: with 70000 bytes taken, 65537 are kept and m_base grows by 4463. Offset() is the
    // same before and after.
    const std::size_t keep = std::min(taken, kKept);
    // The two ranges may overlap, which memmove allows and memcpy does not.
    std::memmove(m_buffer.data(), gptr() - keep, keep);
    m_base += taken - keep;
    char* const next = m_buffer.data() + keep;
    const std::size_t got = Fill(next, m_chunk);
    setg(m_buffer.data(), next, next + got);
    m_filled = nullptr;
    // The limit may fall inside the new chunk. It lies beyond Offset(), as checked above, so at
    // least one new byte stays readable.
    Clip();
    if (got == 0) {
        m_ended = true;
        return traits_type::eof();
    }
    return traits_type::to_int_type(*next);
}

std::size_t Input::Fill(char* to, std::size_t room) {
    if (m_fd < 0) {
        const std::size_t n = std::min(room, m_memory.size() - m_memoryAt);
        std::memcpy(to, m_memory.data() + m_memoryAt, n);
        m_memoryAt += n;
        return n;
    }
    return ReadFd(to, room);
}

std::size_t Input::ReadFd(char* to, std::size_t room) {
    pollfd ready{m_fd, POLLIN, 0};
    int polled = 0;
    do {
        polled = ::poll(&ready, 1, 0);
    } while (polled < 0 && errno == EINTR);
    // Nothing to read yet: what has been printed goes out before the wait.
    if (m_flush != nullptr && polled == 0) m_flush->flush();
    for (;;) {
        const ssize_t n = ::read(m_fd, to, room);
        // A read of 0 bytes is the end of the input, and is returned without being counted.
        if (n > 0 && m_counted) m_counted(static_cast<std::size_t>(n));
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {  // a non-blocking descriptor: wait
            ready.revents = 0;
            ::poll(&ready, 1, -1);
            continue;
        }
        // Kept at once, because the calls that follow may change errno. It is put back after the
        // exception is built, just before the throw.
        const int error = errno;
        m_error = std::strerror(error);
        if (m_throws) {
            std::ios_base::failure failure(m_error);
            errno = error;
            throw failure;
        }
        return 0;
    }
}

}  // namespace tvnio
