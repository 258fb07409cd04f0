// SPDX-License-Identifier: MIT
// The input of decode and dump: a stream buffer that reads a file descriptor (or bytes in
// memory) a bounded piece at a time, keeps the latest bytes taken at hand, and flushes the
// tool's output just before it would wait for more.
//
// Contract
// - Memory is bounded: the buffer holds kKept bytes already taken and at most kChunk new ones,
//   whatever the size of the input.
// - Live output: before a read(2) that would block (a zero-timeout poll finds nothing ready),
//   the output given to the constructor is flushed; never otherwise, so a file or a full pipe
//   costs no flush at all.
// - The end of the input is final: once read(2) has said so (or failed), no byte is asked
//   for again, so a terminal's end of input is not waited for twice.
// - A read that fails (an I/O error) ends the input; Error() then says why. Nothing throws,
//   unless ThrowOnError() was called: then the failed read throws std::ios_base::failure, with
//   errno the read's, as a file's stream buffer does (what LineReader expects).
// - The buffer has no tie to any stream, so CDataInputStream over it takes its direct path.
// - One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace tvnio {

class Input : public std::streambuf {
public:
    // Bytes already taken that stay at hand: the longest encoded string (its two-byte count and
    // 65 535 bytes), so that a string just read is there whole, and more than the 64 bytes that
    // a failure's view starts with.
    static constexpr std::size_t kKept = 2 + 65535;
    // The most bytes one read(2) asks for. 64 KiB, 256 KiB and 1 MiB decode a 16 MiB file in
    // the same time (0.52 to 0.64 s each, bench/tvnio.sh's records): the reads are a small part
    // of the work. 256 KiB keeps them few on a fast pipe at little memory.
    static constexpr std::size_t kChunk = std::size_t{1} << 18;

    // Opens `path` ("-" for standard input) for reading. Returns null, with the system's reason
    // in *why, if it cannot be opened or is a folder. `flush` (may be null) is flushed before
    // each read that would wait; it must outlive the input.
    static std::unique_ptr<Input> Open(const std::string& path, std::ostream* flush,
                                       std::string* why);

    // Bytes in memory, handed out at most `chunk` bytes at a time. With `sizeKnown` false the
    // input acts as a pipe does: Left() knows nothing.
    explicit Input(std::string bytes, bool sizeKnown = true, std::size_t chunk = kChunk);
    ~Input() override;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // How many bytes have been taken so far.
    std::uint64_t Offset() const;
    // How many bytes are left after Offset(), where the input's size is known (a regular file,
    // bytes in memory); nothing on a pipe or terminal. With `fresh`, a file's size is looked at
    // again first (a file may grow while it is read).
    std::optional<std::uint64_t> Left(bool fresh = false);
    // Whether there is no further byte. May wait for one.
    bool AtEnd();
    // The bytes from offset `at` up to Offset(), if they are all still at hand; else empty.
    std::string_view Taken(std::uint64_t at) const;
    // The bytes at hand that have not been taken yet (none, perhaps, short of the end), and
    // Skip() to take `count` of them (at most Ahead().size()), for a reader that takes a value
    // straight from the buffer where it is all there.
    std::string_view Ahead() const {
        return std::string_view(gptr(), static_cast<std::size_t>(egptr() - gptr()));
    }
    void Skip(std::size_t count) { gbump(static_cast<int>(count)); }
    // Takes up to `count` further bytes (fewer at the end of the input).
    std::string TakeUpTo(std::size_t count);
    // From here on the input ends at offset `end` (not before Offset()), for every reader of
    // it, Left(), AtEnd() and Ahead() too, though bytes after it are there: a sized group's
    // end stands in for the input's. With nothing, the input ends where it does again.
    void Limit(std::optional<std::uint64_t> end);

    // `flush` (may be null; it must outlive the input) is flushed before each read that would
    // wait, in place of the one given to Open().
    void FlushBeforeWait(std::ostream* flush) { m_flush = flush; }
    // A read that fails throws from here on (see the contract).
    void ThrowOnError() { m_throws = true; }
    // `counted` (may be empty) is called with the size of each read(2) that gave bytes: once a
    // read of up to kChunk bytes, never once a byte, so that a view of progress costs nothing
    // on the bytes' way.
    void CountReads(std::function<void(std::size_t)> counted) { m_counted = std::move(counted); }

    // Why a read failed; empty while none has.
    const std::string& Error() const { return m_error; }
    // "standard input" or the path, for messages.
    const std::string& Name() const { return m_name; }

protected:
    int_type underflow() override;

private:
    Input(int fd, bool owned, std::string name, std::ostream* flush);
    std::size_t Fill(char* to, std::size_t room);
    std::size_t ReadFd(char* to, std::size_t room);
    std::optional<std::uint64_t> SizeOfFile() const;
    // Where the bytes at hand end: egptr(), but where Limit() cuts them short.
    char* Filled() const { return m_filled != nullptr ? m_filled : egptr(); }
    // Sets egptr() to Filled() or the limit, whichever comes first.
    void Clip();

    int m_fd = -1;
    bool m_ownsFd = false;
    std::string m_name;
    std::ostream* m_flush = nullptr;
    std::string m_memory;  // the bytes, for an input in memory
    std::size_t m_memoryAt = 0;
    std::size_t m_chunk = kChunk;
    std::vector<char> m_buffer;
    std::uint64_t m_base = 0;   // the offset of m_buffer[0]
    std::uint64_t m_start = 0;  // where a file's reading began (standard input may be part-way)
    std::optional<std::uint64_t> m_size;  // the bytes from m_start to the end, where known
    bool m_ended = false;
    bool m_throws = false;
    std::string m_error;
    std::function<void(std::size_t)> m_counted;
    std::optional<std::uint64_t> m_limit;
    char* m_filled = nullptr;  // the end of the bytes at hand while egptr() is clipped
};

}  // namespace tvnio
