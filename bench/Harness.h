// What the benchmarks share: a stream buffer over fixed memory, the literal byte-by-byte
// reference path (one put or get and one state test per byte), and an encoder and decoder
// straight into memory with no stream at all (the limit).
#pragma once

#include <tarvon/TvnIOu.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <string_view>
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
    std::size_t Written() const { return static_cast<std::size_t>(pptr() - pbase()); }
    char* Data() { return m_memory.data(); }

private:
    std::vector<char> m_memory;
};

// The byte-by-byte path, kept here as the reference the library is measured against.
class LiteralWriter {
public:
    explicit LiteralWriter(std::ostream& s) : m_s(s) {}
    void Write(char b) {
        m_s.put(b);
        if (!m_s.good()) throw std::runtime_error("write failed");
        if (m_n < 2147483647) ++m_n;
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
        std::uint32_t n = 0;
        for (const char16_t c : text) n += (c >= 1 && c <= 0x7F) ? 1 : c <= 0x7FF ? 2 : 3;
        Write(Char(n >> 8));
        Write(Char(n));
        for (const char16_t u : text) {
            const std::uint32_t c = u;
            if (c >= 1 && c <= 0x7F) {
                Write(Char(c));
            } else if (c <= 0x7FF) {
                Write(Char(0xC0 | (c >> 6))), Write(Char(0x80 | (c & 0x3F)));
            } else {
                Write(Char(0xE0 | (c >> 12))), Write(Char(0x80 | ((c >> 6) & 0x3F)));
                Write(Char(0x80 | (c & 0x3F)));
            }
        }
    }
    void WriteByteArray(const char* data, int count) {
        WriteInt(count);
        for (int i = 0; i < count; ++i) Write(data[i]);
    }

private:
    static char Char(std::uint32_t v) {
        return static_cast<char>(static_cast<unsigned char>(v & 0xFF));
    }
    std::ostream& m_s;
    int m_n = 0;
};

class LiteralReader {
public:
    explicit LiteralReader(std::istream& s) : m_s(s) {}
    unsigned Read() {
        char c = 0;
        m_s.get(c);
        if (m_s.eof()) throw std::runtime_error("end");
        if (m_s.bad() || m_s.fail()) throw std::runtime_error("failed");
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
    std::u16string ReadUTF() {
        const unsigned n = (Read() << 8) | Read();
        std::u16string out;
        for (unsigned taken = 0; taken < n;) {
            const unsigned c = Read();
            if (c < 0x80) {
                out.push_back(static_cast<char16_t>(c)), taken += 1;
            } else if ((c >> 5) == 6) {
                out.push_back(static_cast<char16_t>(((c & 0x1F) << 6) | (Read() & 0x3F))),
                    taken += 2;
            } else {
                const unsigned c2 = Read(), c3 = Read();
                out.push_back(
                    static_cast<char16_t>(((c & 0x0F) << 12) | ((c2 & 0x3F) << 6) | (c3 & 0x3F)));
                taken += 3;
            }
        }
        return out;
    }
    void ReadByteArray(char* buffer) {
        const std::int32_t count = ReadInt();
        for (std::int32_t i = 0; i < count; ++i) buffer[i] = static_cast<char>(Read());
    }

private:
    std::istream& m_s;
};

// The same bytes encoded and decoded straight in memory: no stream, no checks.
struct Memory {
    static char* PutInt(char* p, std::uint32_t u) {
        p[0] = static_cast<char>(u >> 24), p[1] = static_cast<char>(u >> 16);
        p[2] = static_cast<char>(u >> 8), p[3] = static_cast<char>(u);
        return p + 4;
    }
    static char* PutLong(char* p, std::uint64_t u) {
        return PutInt(PutInt(p, static_cast<std::uint32_t>(u >> 32)),
                      static_cast<std::uint32_t>(u));
    }
    static char* PutUTF(char* p, const std::u16string& text) {
        char* start = p;
        p += 2;
        for (const char16_t u : text) {
            const std::uint32_t c = u;
            if (c >= 1 && c <= 0x7F) {
                *p++ = static_cast<char>(c);
            } else if (c <= 0x7FF) {
                *p++ = static_cast<char>(0xC0 | (c >> 6)),
                *p++ = static_cast<char>(0x80 | (c & 0x3F));
            } else {
                *p++ = static_cast<char>(0xE0 | (c >> 12));
                *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                *p++ = static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        const auto n = static_cast<std::uint32_t>(p - start - 2);
        start[0] = static_cast<char>(n >> 8), start[1] = static_cast<char>(n);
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

}  // namespace bench

namespace bench {

// Each benchmark runs three ways, chosen by its argument.
enum Way : int { Library = 0, Literal = 1, Limit = 2 };

// Reports `perIteration` bytes for each iteration, and names the way.
inline void Report(benchmark::State& state, std::size_t perIteration) {
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(perIteration));
    static const char* const names[] = {"library", "literal per-byte", "memory (limit)"};
    state.SetLabel(names[state.range(0)]);
}

// Registers a benchmark for the three ways.
#define TVNIOU_BENCH(fn) \
    BENCHMARK(fn)->ArgName("way")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond)

}  // namespace bench
