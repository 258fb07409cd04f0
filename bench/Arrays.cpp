// SPDX-License-Identifier: MIT
// 1 KiB byte arrays, 10 000 of them; the limit is memcpy of the same bytes. The arrays of
// numbers below go through the bulk calls plain and through a batch ("batch, bulk").
#include "Harness.h"

namespace {

using namespace bench;
// Times writing and reading 10 000 blocks of 1 KiB, as byte arrays with a count in front and as
// bare runs of ints or doubles. Each benchmark sets up one fixed buffer, rewinds it before every
// pass and hands WriteWay or ReadWay a callable for each kind of path; the benchmark's argument
// picks the one that runs. The read benchmarks fill the buffer through the library's writer before
// the timed loop, so every way starts from the same bytes. Report then turns the bytes of a pass
// into throughput.
constexpr int kArrays = 10000;
constexpr int kSize = 1024;

void WriteByteArrays(benchmark::State& state) {
    // An array takes 4 count bytes and 1024 payload bytes, so a pass fills the buffer exactly:
    // 10000 * 1028 = 10280000 bytes. FixedBuf cannot grow, so a larger layout needs a larger size
    // here.
    FixedBuf buf(kArrays * (4 + kSize));
    std::ostream os(&buf);
    const std::vector<char> payload(kSize, 'x');
    for (auto _ : state) {
        // A pass leaves the put area full; without the rewind the next one would have no room.
        buf.Rewind();
        WriteWay<true>(
            state, os,
            [&payload](auto& out) {
                for (int i = 0; i < kArrays; ++i) out.WriteByteArray(payload.data(), kSize);
            },
            [&] {
                char* p = buf.Data();
                for (int i = 0; i < kArrays; ++i) {
                    p = Memory::PutInt(p, kSize);
                    std::memcpy(p, payload.data(), kSize);
                    p += kSize;
                }
                // Nothing reads p afterwards; passing it on, together with the ClobberMemory
                // below, keeps the compiler from dropping the copies.
                benchmark::DoNotOptimize(p);
            });
        benchmark::ClobberMemory();
    }
    Report(state, kArrays * (4 + kSize));
}
TVNIOU_BENCH_BATCH(WriteByteArrays);

void ReadByteArrays(benchmark::State& state) {
    FixedBuf buf(kArrays * (4 + kSize));
    std::iostream stream(&buf);
    {
        const std::vector<char> payload(kSize, 'x');
        tarvon::io::CDataOutputStream out(stream);
        for (int i = 0; i < kArrays; ++i) out.WriteByteArray(payload.data(), kSize);
    }
    std::vector<char> target(kSize);
    for (auto _ : state) {
        // Puts the get area back at its start, since the previous pass consumed all of it.
        buf.Rewind();
        const std::uint64_t total = ReadWay<true>(
            state, stream,
            [&target](auto& in) {
                std::uint64_t n = 0;
                for (int i = 0; i < kArrays; ++i) {
                    // Set afresh for each array, because the count comes back through it. The sum
                    // is 10000 * 1024 = 10240000, the total that the limit path returns too.
                    int length = kSize;
                    in.ReadByteArray(target.data(), &length);
                    n += static_cast<std::uint64_t>(length);
                }
                return n;
            },
            [&] {
                const char* p = buf.Data();
                std::uint64_t n = 0;
                for (int i = 0; i < kArrays; ++i) {
                    std::uint32_t count;
                    p = Memory::GetInt(p, &count);
                    std::memcpy(target.data(), p, count);
                    benchmark::ClobberMemory();  // each copy must happen, as the library's does
                    p += count;
                    n += count;
                }
                return n;
            });
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    Report(state, kArrays * (4 + kSize));
}
TVNIOU_BENCH_BATCH(ReadByteArrays);

}  // namespace

namespace {

using namespace bench;

// 1 KiB arrays of numbers, 10 000 of them, with no count: the bulk calls, the single calls one
// value at a time, and the limit, memcpy of the same number of bytes (no swap at all).
template <typename T>
void WriteNumberArrays(benchmark::State& state) {
    // 256 ints or 128 doubles. No count goes with them, so a pass is 10000 * 1024 = 10240000
    // bytes.
    constexpr std::size_t kPerArray = kSize / sizeof(T);
    FixedBuf buf(kArrays * kSize);
    std::ostream os(&buf);
    std::vector<T> values(kPerArray);
    for (std::size_t i = 0; i < kPerArray; ++i) values[i] = static_cast<T>(i * 7);
    for (auto _ : state) {
        buf.Rewind();
        WriteWay<true>(
            state, os,
            [&values](auto& out) {
                for (int a = 0; a < kArrays; ++a) {
                    for (const T v : values) {
                        // Tells the element type by its size alone, so T has to be int or double:
                        // a type of any size but 4 would go out as a double. The test is settled
                        // at compile time and costs the timed loop no branch.
                        if constexpr (sizeof(T) == 4) {
                            out.WriteInt(static_cast<int>(v));
                        } else {
                            out.WriteDouble(static_cast<double>(v));
                        }
                    }
                }
            },
            [&] {
                char* p = buf.Data();
                for (int a = 0; a < kArrays; ++a) {
                    std::memcpy(p, values.data(), kSize);
                    p += kSize;
                }
                benchmark::DoNotOptimize(p);
            },
            [&values](auto& out, Way) {
                for (int a = 0; a < kArrays; ++a) {
                    // Bulk and BatchBulk make the same call, so the Way parameter stays unnamed.
                    // The generic `out` matters: WriteWay runs BatchBulk only if this callable
                    // accepts a Batch, and otherwise does no work for it.
                    if constexpr (sizeof(T) == 4) {
                        out.WriteInts(values.data(), kPerArray);
                    } else {
                        out.WriteDoubles(values.data(), kPerArray);
                    }
                }
            });
        benchmark::ClobberMemory();
    }
    Report(state, kArrays * kSize);
}

// BENCHMARK takes a plain function name, so each element type gets a wrapper, and the results are
// listed under the wrapper's name.
void WriteIntArrays(benchmark::State& s) { WriteNumberArrays<int>(s); }
void WriteDoubleArrays(benchmark::State& s) { WriteNumberArrays<double>(s); }
// Literal is not among these ways, yet the single-call lambda must still compile for
// LiteralWriter, because WriteWay's switch instantiates that case regardless.
TVNIOU_BENCH_WAYS(WriteIntArrays, Library, Limit, Batch, Bulk, BatchBulk);
TVNIOU_BENCH_WAYS(WriteDoubleArrays, Library, Limit, Batch, Bulk, BatchBulk);

}  // namespace

namespace {

using namespace bench;

// The same arrays read back: the bulk calls, the single calls, and memcpy out of the buffer.
template <typename T>
void ReadNumberArrays(benchmark::State& state) {
    constexpr std::size_t kPerArray = kSize / sizeof(T);
    FixedBuf buf(kArrays * kSize);
    std::iostream stream(&buf);
    {
        tarvon::io::CDataOutputStream out(stream);
        for (int a = 0; a < kArrays; ++a) {
            for (std::size_t i = 0; i < kPerArray; ++i) {
                // Writes 0, 7, 14 and so on, the values that WriteNumberArrays sends, up to 255 *
                // 7 = 1785 for ints and 127 * 7 = 889 for doubles.
                if constexpr (sizeof(T) == 4) {
                    out.WriteInt(static_cast<int>(i * 7));
                } else {
                    out.WriteDouble(static_cast<double>(i * 7));
                }
            }
        }
    }
    std::vector<T> values(kPerArray);
    for (auto _ : state) {
        buf.Rewind();
        const std::uint64_t total = ReadWay<true>(
            state, stream,
            [&values](auto& in) {
                for (int a = 0; a < kArrays; ++a) {
                    for (T& v : values) {
                        if constexpr (sizeof(T) == 4) {
                            v = in.ReadInt();
                        } else {
                            v = in.ReadDouble();
                        }
                    }
                    // Every array lands in the same vector, so without this barrier the compiler
                    // could drop stores that the next array overwrites.
                    benchmark::ClobberMemory();
                }
                // Only a token for DoNotOptimize, 256 or 128, and not a sum of what was read; the
                // barriers are what keep the reads alive.
                return std::uint64_t{values.size()};
            },
            [&] {
                const char* p = buf.Data();
                for (int a = 0; a < kArrays; ++a) {
                    std::memcpy(values.data(), p, kSize);
                    benchmark::ClobberMemory();  // each copy must happen, as the library's does
                    p += kSize;
                }
                return std::uint64_t{values.size()};
            },
            [&values](auto& in, Way) {
                for (int a = 0; a < kArrays; ++a) {
                    if constexpr (sizeof(T) == 4) {
                        in.ReadInts(values.data(), kPerArray);
                    } else {
                        in.ReadDoubles(values.data(), kPerArray);
                    }
                    benchmark::ClobberMemory();
                }
                return std::uint64_t{values.size()};
            });
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
    Report(state, kArrays * kSize);
}

void ReadIntArrays(benchmark::State& s) { ReadNumberArrays<int>(s); }
void ReadDoubleArrays(benchmark::State& s) { ReadNumberArrays<double>(s); }
TVNIOU_BENCH_WAYS(ReadIntArrays, Library, Limit, Batch, Bulk, BatchBulk);
TVNIOU_BENCH_WAYS(ReadDoubleArrays, Library, Limit, Batch, Bulk, BatchBulk);

}  // namespace
