// SPDX-License-Identifier: MIT
// LineReader: the lines of a text stream, one at a time, whole or a byte at a time, in memory
// that does not grow with the input or with a line.
#pragma once

#include <cstddef>
#include <istream>
#include <memory>
#include <string>
#include <string_view>

namespace tvnio {

// Reads the lines of `in` through its stream buffer. The stream is borrowed: it must outlive
// the reader, and nothing else may read it meanwhile. The reader takes what the stream buffer
// holds already into a buffer of its own, of kBuffer bytes, so that a line that fits in it can
// be had whole (Whole()); a longer line costs no more memory, read a byte or a piece at a time.
// It reads (and may wait) only when it has no byte left that the line at hand needs, so a line
// is had as soon as its '\n' has come.
// - A line ends at '\n' or at the end of the input. Blank lines (spaces, tabs and CRs only)
//   are skipped, but counted.
// - A NUL byte ends what Get() gives of a line, as its end would, and NulAt() says where: text
//   with a NUL in it is no JSON line, and must not pass for a shorter one.
// - A read that fails (the stream buffer throws, as a file's does on an I/O error) ends the
//   input; Failed() and Error() say so. If `waitFd` (the descriptor that `in` reads) is given,
//   a read that fails because it is non-blocking and has nothing yet (EAGAIN) waits for it.
class LineReader {
public:
    static constexpr std::size_t kBuffer = std::size_t{1} << 18;

    explicit LineReader(std::istream& in, int waitFd = -1)
        : m_buffer(in.rdbuf()), m_waitFd(waitFd), m_data(new char[kBuffer]) {}
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // Moves to the next line that is not blank, past what is left of the current one. False
    // at the end of the input and after a failed read.
    bool Next();
    // Numbers the lines as if `lines` lines had come before the first: those that a reader
    // took and dropped before this one (blank lines). Before the first Next() only.
    void StartAfter(long lines) { m_number = lines; }
    // The current line's number, from 1.
    long Number() const { return m_number; }
    // Whether the current line is the first that is not blank.
    bool First() const { return m_lines == 1; }
    // The current line's next byte (0 to 255), or kEnd once the line has ended.
    int Get();
    static constexpr int kEnd = -1;
    // What Get() would give, up to `room` bytes at once, into `into`: how many (0 once the
    // line has ended).
    std::size_t Get(char* into, std::size_t room);
    // The current line, without its '\n', if nothing of it has been taken, it has no leading
    // blanks and it fits in the buffer (reading on to its end if need be); false otherwise,
    // and after a failed read. A NUL byte in it is
    // for the caller to refuse. The view holds until the next call of any other function here.
    bool Whole(std::string_view* line);
    // After Whole(): the line is taken, to its end.
    void TakeWhole();
    // Whether the last Whole() was false because the line is longer than the buffer.
    bool Long() const { return m_long; }

    // The place (from 1, in bytes) of the NUL byte that ended the current line, or 0.
    std::size_t NulAt() const { return m_nulAt; }
    bool Failed() const { return m_failed && !m_ahead; }
    // For a reader that takes a line's bytes before it knows that they are wanted: while
    // Ahead(true), a read that fails ends the line as ever, but Failed() says so only after
    // Ahead(false) or Next(). EndedShort(): the line ended at a NUL or at a failed read (a read
    // ahead that failed while bytes of the line are still held has not ended it yet).
    void Ahead(bool on) { m_ahead = on; }
    bool EndedShort() const { return (m_failed && m_at == m_end) || m_nulAt != 0; }
    // Why the read failed: the system's reason.
    const std::string& Error() const { return m_error; }

private:
    int Peek();
    int Bump();
    bool Load();
    bool Waited();
    int Failure();

    std::streambuf* m_buffer;
    int m_waitFd;
    long m_number = 0;
    long m_lines = 0;          // the lines that are not blank, so far
    std::size_t m_column = 0;  // the bytes that Get() has given of the current line
    std::size_t m_blanks = 0;  // the leading blanks that Next() took and Get() gives back
    std::size_t m_nulAt = 0;
    bool m_ended = true;     // the current line's '\n' (or the input's end) has been taken
    bool m_stopped = false;  // Get() gives nothing more of the current line
    bool m_failed = false;
    bool m_ahead = false;
    std::string m_error;
    std::unique_ptr<char[]> m_data;  // kBuffer bytes: what is read, from m_at to m_end
    std::size_t m_at = 0, m_end = 0;
    std::size_t m_wholeEnd = 0;  // after Whole(): where the line's '\n' or the input ends
    bool m_long = false;
};

}  // namespace tvnio
