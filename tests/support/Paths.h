// SPDX-License-Identifier: MIT
// The two ways the streams move bytes: straight on the stream buffer (the default wherever it
// cannot be told apart), and byte by byte through put and get. A stream with a tied stream
// always takes the byte-by-byte way, so every test can run over both and show they agree.
#pragma once

#include <atomic>
#include <ios>
#include <ostream>
#include <string>

namespace tvntest {

enum class Path { Direct, ByteByByte };

constexpr Path kBothPaths[] = {Path::Direct, Path::ByteByByte};

inline std::string Name(Path path) { return path == Path::Direct ? "direct" : "byte by byte"; }

// Keeps nothing and counts its flushes: a stream over it, tied to another, shows how often
// that other stream's put and get flushed it (once before each byte).
class SyncCounter : public std::streambuf {
public:
    long Syncs() const { return m_syncs.load(); }

protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    int sync() override {
        ++m_syncs;
        return 0;
    }

private:
    std::atomic<long> m_syncs{0};
};

// What Use() set up, to be asked after the bytes have moved whether they took that way.
class PathCheck {
public:
    PathCheck(const SyncCounter& tie, Path path) : m_tie(tie), m_path(path), m_start(tie.Syncs()) {}
    // The tied stream's flushes since Use(): none on the direct way, one a byte byte by byte.
    long TieFlushes() const { return m_tie.Syncs() - m_start; }
    // True when the bytes moved the way that was set up (byte by byte shows in the flushes).
    bool Taken() const { return (TieFlushes() > 0) == (m_path == Path::ByteByByte); }

private:
    const SyncCounter& m_tie;
    Path m_path;
    long m_start;
};

// Sets `stream` up to take `path`. Flushing the tied stream does nothing visible but count.
inline PathCheck Use(std::ios& stream, Path path) {
    static SyncCounter counter;
    static std::ostream tie(&counter);
    stream.tie(path == Path::ByteByByte ? &tie : nullptr);
    return PathCheck(counter, path);
}

}  // namespace tvntest
