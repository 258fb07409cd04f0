// SPDX-License-Identifier: MIT
// Progress: one line on a terminal that shows how far a long run has read, redrawn in place.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace tvnio {

// The line's text: "tvnio: 812.3 MiB read, 95.1 MiB/s, 43%, 0:09 left"; the rate only once
// `seconds` is above 0, the percent and the time left only where `size` (the input's bytes) is
// known and a rate is.
std::string ProgressLine(std::uint64_t bytes, double seconds, std::optional<std::uint64_t> size);

// Draws ProgressLine on the terminal `fd` (borrowed) as bytes are read: first once `delay` has
// passed since construction, then at most every kRedraw, each time over the line before it
// ('\r', the text, then clear to the end of the line). Without `escapes` (TERM=dumb) the line
// is cleared with blanks instead, so that '\r' is the only control written. Clear() and the
// destructor take the line away again, leaving the cursor where it was before the first one.
// Writes to `fd` directly, never through a stream, and ignores their failures: the view must
// never change what the run does. Read() and Clear() may come from two threads (a document is
// read on a thread of its own while messages come from the main one): they take turns.
class Progress {
public:
    static constexpr std::chrono::milliseconds kRedraw{250};

    Progress(int fd, std::optional<std::uint64_t> size, bool escapes,
             std::chrono::milliseconds delay);
    ~Progress() { Clear(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Counts `bytes` more, and redraws if it is time to.
    void Read(std::size_t bytes);
    // Takes the line away, if one is shown (the next Read() may draw it again).
    void Clear();

private:
    void Write(const char* from, std::size_t size) const;
    void Blanks(std::size_t count) const;

    using Clock = std::chrono::steady_clock;
    std::mutex m_turn;
    int m_fd;
    std::optional<std::uint64_t> m_size;
    bool m_escapes;
    Clock::time_point m_start;
    Clock::time_point m_next;  // the earliest time of the next drawing
    std::uint64_t m_bytes = 0;
    std::size_t m_shown = 0;  // the length of the line on the terminal, 0 for none
};

}  // namespace tvnio
