// SPDX-License-Identifier: MIT
// What the benchmarks share: a stream buffer over fixed memory, the literal byte-by-byte
// reference path (one put or get and one state test per byte), an encoder and decoder
// straight into memory with no stream at all (the limit), and the three ways each workload
// runs.
#pragma once

#include <tarvon/TvnIOu.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace bench {

// A stream buffer whose put and get areas are one fixed block of memory.
class FixedBuf : public std::streambuf {
public:
    explicit FixedBuf(std::size_t size) : m_memory(size) { Rewind(); }
    void Rewind() {
        setp(m_memory.data(), m_memory.data() + m_memory.size());
        setg(m_memory.data(), m_memory.data(), m_memory.data() + m_memory.size());
    }
    char* Data() { return m_memory.data(); }

private:
    std::vector<char> m_memory;
};

inline char Char(std::uint32_t v) { return static_cast<char>(static_cast<unsigned char>(v)); }

// Hands each byte of the modified UTF-8 form of `text` (without its count) to `put`: the
// literal writer's encoder, and the sizes of the workloads.
template <typename Put>
void ForEachEncodedByte(std::u16string_view text, Put put) {
    for (const char16_t u : text) {
        const std::uint32_t c = u;
        if (c >= 1 && c <= 0x7F) {
            put(Char(c));
        } else if (c <= 0x7FF) {
            put(Char(0xC0 | (c >> 6))), put(Char(0x80 | (c & 0x3F)));
        } else {
            put(Char(0xE0 | (c >> 12))), put(Char(0x80 | ((c >> 6) & 0x3F))),
                put(Char(0x80 | (c & 0x3F)));
        }
    }
}

// The bytes that WriteUTF(text) writes, its count included.
inline std::size_t EncodedBytes(std::u16string_view text) {
    std::size_t n = 2;
    ForEachEncodedByte(text, [&n](char) { ++n; });
    return n;
}

// Decodes the n bytes of a modified UTF-8 form that `take` hands out, into `out`: the literal
// reader's decoder.
template <typename Take>
void DecodeEncodedBytes(unsigned n, Take take, std::u16string* out) {
    out->clear();
    for (unsigned taken = 0; taken < n;) {
        const unsigned c = take();
        if (c < 0x80) {
            out->push_back(static_cast<char16_t>(c)), taken += 1;
        } else if ((c >> 5) == 6) {
            out->push_back(static_cast<char16_t>(((c & 0x1F) << 6) | (take() & 0x3F))), taken += 2;
        } else {
            const unsigned c2 = take(), c3 = take();
            out->push_back(
                static_cast<char16_t>(((c & 0x0F) << 12) | ((c2 & 0x3F) << 6) | (c3 & 0x3F)));
            taken += 3;
        }
    }
}

// The byte-by-byte path, kept here as the reference the library is measured against.
class LiteralWriter {
public:
    explicit LiteralWriter(std::ostream& s) : m_s(s) {}
    void Write(char b) {
        m_s.put(b);
        if (!m_s.good()) throw std::runtime_error("write failed");
    }
    void WriteInt(std::int32_t v) {
        std::uint32_t u;
        std::memcpy(&u, &v, 4);
        for (int shift = 24; shift >= 0; shift -= 8) Write(Char(u >> shift));
    }
    void WriteLong(std::int64_t v) {
        std::uint64_t u;
        std::memcpy(&u, &v, 8);
        for (int shift = 56; shift >= 0; shift -= 8)
            Write(Char(static_cast<std::uint32_t>(u >> shift)));
    }
    void WriteDouble(double v) {
        std::int64_t bits;
        std::memcpy(&bits, &v, 8);
        WriteLong(bits);
    }
    void WriteUTF(std::u16string_view text) {
        const std::size_t n = EncodedBytes(text) - 2;
        Write(Char(static_cast<std::uint32_t>(n >> 8)));
        Write(Char(static_cast<std::uint32_t>(n)));
        ForEachEncodedByte(text, [this](char b) { Write(b); });
    }
    void WriteByteArray(const char* data, int count) {
        WriteInt(count);
        for (int i = 0; i < count; ++i) Write(data[i]);
    }

private:
    std::ostream& m_s;
};

class LiteralReader {
public:
    explicit LiteralReader(std::istream& s) : m_s(s) {}
    unsigned Read() {
        char c = 0;
        m_s.get(c);
        if (m_s.eof()) throw std::runtime_error("end");
        if (m_s.fail()) throw std::runtime_error("failed");
        return static_cast<unsigned char>(c);
    }
    std::int32_t ReadInt() {
        std::uint32_t u = 0;
        for (int i = 0; i < 4; ++i) u = (u << 8) | Read();
        std::int32_t v;
        std::memcpy(&v, &u, 4);
        return v;
    }
    std::int64_t ReadLong() {
        std::uint64_t u = 0;
        for (int i = 0; i < 8; ++i) u = (u << 8) | Read();
        std::int64_t v;
        std::memcpy(&v, &u, 8);
        return v;
    }
    double ReadDouble() {
        const std::int64_t bits = ReadLong();
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    void ReadUTF(std::u16string& out) {
        const unsigned n = (Read() << 8) | Read();
        DecodeEncodedBytes(
            n, [this] { return Read(); }, &out);
    }
    std::u16string ReadUTF() {
        std::u16string out;
        ReadUTF(out);
        return out;
    }
    void ReadByteArray(char* buffer, int* length) {
        *length = ReadInt();
        for (std::int32_t i = 0; i < *length; ++i) buffer[i] = static_cast<char>(Read());
    }

private:
    std::istream& m_s;
};

// The same bytes encoded and decoded straight in memory: no stream, no checks.
struct Memory {
    static char* PutInt(char* p, std::uint32_t u) {
        p[0] = Char(u >> 24), p[1] = Char(u >> 16), p[2] = Char(u >> 8), p[3] = Char(u);
        return p + 4;
    }
    static char* PutLong(char* p, std::uint64_t u) {
        return PutInt(PutInt(p, static_cast<std::uint32_t>(u >> 32)),
                      static_cast<std::uint32_t>(u));
    }
    // The limit's own single-pass encoder, written for speed: the count goes in last, and the
    // pointer stays a local the compiler can keep in a register.
    static char* PutUTF(char* p, std::u16string_view text) {
        char* start = p;
        p += 2;
        for (const char16_t u : text) {
            const std::uint32_t c = u;
            if (c >= 1 && c <= 0x7F) {
                *p++ = Char(c);
            } else if (c <= 0x7FF) {
                *p++ = Char(0xC0 | (c >> 6));
                *p++ = Char(0x80 | (c & 0x3F));
            } else {
                *p++ = Char(0xE0 | (c >> 12));
                *p++ = Char(0x80 | ((c >> 6) & 0x3F));
                *p++ = Char(0x80 | (c & 0x3F));
            }
        }
        const auto n = static_cast<std::uint32_t>(p - start - 2);
        start[0] = Char(n >> 8), start[1] = Char(n);
        return p;
    }
    static const char* GetInt(const char* p, std::uint32_t* u) {
        const auto* b = reinterpret_cast<const unsigned char*>(p);
        *u = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) |
             (std::uint32_t{b[2]} << 8) | b[3];
        return p + 4;
    }
    static const char* GetLong(const char* p, std::uint64_t* u) {
        std::uint32_t high, low;
        p = GetInt(GetInt(p, &high), &low);
        *u = (std::uint64_t{high} << 32) | low;
        return p;
    }
    static const char* GetUTF(const char* p, std::u16string* out) {
        const auto* b = reinterpret_cast<const unsigned char*>(p);
        const unsigned n = (unsigned{b[0]} << 8) | b[1];
        out->clear();
        for (unsigned i = 2; i < n + 2;) {
            const unsigned c = b[i];
            if (c < 0x80) {
                out->push_back(static_cast<char16_t>(c)), i += 1;
            } else if ((c >> 5) == 6) {
                out->push_back(static_cast<char16_t>(((c & 0x1F) << 6) | (b[i + 1] & 0x3F))),
                    i += 2;
            } else {
                out->push_back(static_cast<char16_t>(((c & 0x0F) << 12) | ((b[i + 1] & 0x3F) << 6) |
                                                     (b[i + 2] & 0x3F)));
                i += 3;
            }
        }
        return p + 2 + n;
    }
};

// The ways a workload runs, chosen by the benchmark's argument: the library's plain calls,
// the literal byte-by-byte path, the limit (the same bytes straight in memory), a batch, the
// bulk array calls, the plain calls from a caller built without optimisation, and the bulk
// array calls through a batch.
enum Way : int {
    Library = 0,
    Literal = 1,
    Limit = 2,
    Batch = 3,
    Bulk = 4,
    Unoptimised = 5,
    BatchBulk = 6
};

// Runs one iteration the way the benchmark's argument names: `work` over the library's writer,
// a batch over it or the literal writer, or `memory`, which encodes the same bytes straight
// into the buffer. `other` runs the ways that the workload has a function of its own for.
// `WithBatch` says that `work` is made of values that a batch has.
template <bool WithBatch = false, typename Work, typename InMemory, typename Other>
void WriteWay(benchmark::State& state, std::ostream& os, Work work, InMemory memory, Other other) {
    switch (state.range(0)) {
        case Library: {
            tarvon::io::CDataOutputStream out(os);
            work(out);
            break;
        }
        case Batch: {
            if constexpr (WithBatch) {
                tarvon::io::CDataOutputStream out(os);
                tarvon::io::CDataOutputStream::Batch batch(out);
                work(batch);
            }
            break;
        }
        case Literal: {
            LiteralWriter out(os);
            work(out);
            break;
        }
        case Limit:
            memory();
            break;
        case BatchBulk: {
            if constexpr (std::is_invocable_v<Other, tarvon::io::CDataOutputStream::Batch&, Way>) {
                tarvon::io::CDataOutputStream out(os);
                tarvon::io::CDataOutputStream::Batch batch(out);
                other(batch, BatchBulk);
            }
            break;
        }
        default: {
            tarvon::io::CDataOutputStream out(os);
            other(out, static_cast<Way>(state.range(0)));
        }
    }
}
template <bool WithBatch = false, typename Work, typename InMemory>
void WriteWay(benchmark::State& state, std::ostream& os, Work work, InMemory memory) {
    WriteWay<WithBatch>(state, os, work, memory, [](tarvon::io::CDataOutputStream&, Way) {});
}

// Likewise for reading. Returns what the way returns, for DoNotOptimize.
template <bool WithBatch = false, typename Work, typename InMemory, typename Other>
std::uint64_t ReadWay(benchmark::State& state, std::istream& is, Work work, InMemory memory,
                      Other other) {
    switch (state.range(0)) {
        case Library: {
            tarvon::io::CDataInputStream in(is);
            return work(in);
        }
        case Batch: {
            if constexpr (WithBatch) {
                tarvon::io::CDataInputStream in(is);
                tarvon::io::CDataInputStream::Batch batch(in);
                return work(batch);
            }
            return 0;
        }
        case Literal: {
            LiteralReader in(is);
            return work(in);
        }
        case Limit:
            return memory();
        case BatchBulk: {
            if constexpr (std::is_invocable_v<Other, tarvon::io::CDataInputStream::Batch&, Way>) {
                tarvon::io::CDataInputStream in(is);
                tarvon::io::CDataInputStream::Batch batch(in);
                return other(batch, BatchBulk);
            }
            return 0;
        }
        default: {
            tarvon::io::CDataInputStream in(is);
            return other(in, static_cast<Way>(state.range(0)));
        }
    }
}
template <bool WithBatch = false, typename Work, typename InMemory>
std::uint64_t ReadWay(benchmark::State& state, std::istream& is, Work work, InMemory memory) {
    return ReadWay<WithBatch>(state, is, work, memory,
                              [](tarvon::io::CDataInputStream&, Way) { return std::uint64_t{0}; });
}

// Reports `perIteration` bytes for each iteration, and names the way.
inline void Report(benchmark::State& state, std::size_t perIteration) {
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(perIteration));
    static const char* const names[] = {"library", "literal per-byte",    "memory (limit)", "batch",
                                        "bulk",    "library, -O0 caller", "batch, bulk"};
    state.SetLabel(names[state.range(0)]);
}

// The spread of a benchmark's repetitions, beside their median: the smallest and the largest.
inline double Smallest(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}
inline double Largest(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// Registers a benchmark for the given ways. The repetitions and their interleaving are the
// run's (run-bench: 9 repetitions of every way, in random order, in one process).
#define TVNIOU_BENCH_WAYS(fn, ...)                  \
    BENCHMARK(fn)                                   \
        ->ArgName("way")                            \
        ->ArgsProduct({{__VA_ARGS__}})              \
        ->Unit(benchmark::kMicrosecond)             \
        ->ComputeStatistics("min", bench::Smallest) \
        ->ComputeStatistics("max", bench::Largest)
// The three ways every workload has, and a batch where it is made of values a batch has.
#define TVNIOU_BENCH(fn) TVNIOU_BENCH_WAYS(fn, bench::Library, bench::Literal, bench::Limit)
#define TVNIOU_BENCH_BATCH(fn) \
    TVNIOU_BENCH_WAYS(fn, bench::Library, bench::Literal, bench::Limit, bench::Batch)

}  // namespace bench
