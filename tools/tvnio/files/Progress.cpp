// SPDX-License-Identifier: MIT
#include "files/Progress.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>

#include <unistd.h>

namespace tvnio {

namespace {

// 812.3 MiB: one decimal, in the largest binary unit that leaves at least 1 of it.
std::string Amount(double bytes) {
    static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    std::size_t unit = 0;
    while (bytes >= 1024.0 && unit + 1 < sizeof kUnits / sizeof kUnits[0]) {
        bytes /= 1024.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, kUnits[unit]);
    return text;
}

// 0:09, 12:34, 1:02:03.
std::string Duration(double seconds) {
    const auto whole = static_cast<unsigned long long>(seconds + 0.5);
    char text[48];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", whole / 3600, whole / 60 % 60,
                      whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%llu:%02llu", whole / 60, whole % 60);
    }
    return text;
}

}  // namespace

std::string ProgressLine(std::uint64_t bytes, double seconds, std::optional<std::uint64_t> size) {
    std::string line = "tvnio: " + Amount(static_cast<double>(bytes)) + " read";
    if (seconds <= 0) return line;
    const double rate = static_cast<double>(bytes) / seconds;
    line += ", " + Amount(rate) + "/s";
    if (!size || *size == 0 || rate <= 0) return line;
    // A file may grow while it is read: what it held at the start is all that is promised.
    const std::uint64_t done = bytes < *size ? bytes : *size;
    const auto percent =
        static_cast<unsigned>(static_cast<double>(done) * 100.0 / static_cast<double>(*size));
    line += ", " + std::to_string(percent) + "%, " +
            Duration(static_cast<double>(*size - done) / rate) + " left";
    return line;
}

Progress::Progress(int fd, std::optional<std::uint64_t> size, bool escapes,
                   std::chrono::milliseconds delay)
    : m_fd(fd), m_size(size), m_escapes(escapes), m_start(Clock::now()), m_next(m_start + delay) {}

void Progress::Read(std::size_t bytes) {
    const std::lock_guard<std::mutex> turn(m_turn);
    m_bytes += bytes;
    const Clock::time_point now = Clock::now();
    if (now < m_next) return;
    m_next = now + kRedraw;
    const std::chrono::duration<double> seconds = now - m_start;
    std::string line;
    try {
        line = ProgressLine(m_bytes, seconds.count(), m_size);
    } catch (const std::bad_alloc&) {
        return;  // no line this time: the view never changes what the run does
    }
    Write("\r", 1);
    Write(line.data(), line.size());
    if (m_escapes) {
        Write("\x1b[K", 3);
    } else if (m_shown > line.size()) {
        Blanks(m_shown - line.size());  // over what a longer line before left
    }
    m_shown = std::max(m_shown, line.size());
}

// Allocates nothing, for it runs before a message of running out of memory too.
void Progress::Clear() {
    const std::lock_guard<std::mutex> turn(m_turn);
    if (m_shown == 0) return;
    if (m_escapes) {
        Write("\r\x1b[K", 4);
    } else {
        Write("\r", 1);
        Blanks(m_shown);
        Write("\r", 1);
    }
    m_shown = 0;
}

void Progress::Blanks(std::size_t count) const {
    static const char kBlanks[] =
        "                                                                ";
    while (count > 0) {
        const std::size_t n = std::min(count, sizeof kBlanks - 1);
        Write(kBlanks, n);
        count -= n;
    }
}

void Progress::Write(const char* from, std::size_t left) const {
    while (left > 0) {
        const ssize_t n = ::write(m_fd, from, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        from += n;
        left -= static_cast<std::size_t>(n);
    }
}

}  // namespace tvnio
