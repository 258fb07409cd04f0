// SPDX-License-Identifier: MIT
// 10 M ints written and read.
#include "Harness.h"
#include "Unoptimised.h"

namespace {

using namespace bench;
// Times the ints 0 to 9999999 through single calls, bulk calls, batches, a caller from
// Unoptimised.h and the reference paths of Harness.h. The write benchmark refills one buffer of
// 40000000 bytes in each pass. The read benchmark fills its buffer once before timing, then adds
// up what each pass decodes, so that the values are used.
constexpr int kInts = 10000000;

// Built on the first call and then kept, so repetitions share one vector. WriteInts asks for it
// before its loop, which keeps the building out of the timing.
const std::vector<int>& Ints() {
    static const std::vector<int> ints = [] {
        std::vector<int> v(kInts);
        for (int i = 0; i < kInts; ++i) v[static_cast<std::size_t>(i)] = i;
        return v;
    }();
    return ints;
}

void WriteInts(benchmark::State& state) {
    FixedBuf buf(kInts * 4);
    std::ostream os(&buf);
    const std::vector<int>& ints = Ints();
    for (auto _ : state) {
        buf.Rewind();
        WriteWay<true>(
            state, os,
            [](auto& out) {
                for (int i = 0; i < kInts; ++i) out.WriteInt(i);
            },
            [&buf] {
                char* p = buf.Data();
                for (int i = 0; i < kInts; ++i)
                    p = Memory::PutInt(p, static_cast<std::uint32_t>(i));
                benchmark::DoNotOptimize(p);
            },
            [&ints](auto& out, Way way) {
                // decltype of an `auto&` parameter is a reference type, hence the & in the
                // comparison. For a Batch the branch is discarded at compile time, so
                // WriteIntsUnoptimised need only accept the stream.
                if constexpr (std::is_same_v<decltype(out), tarvon::io::CDataOutputStream&>) {
                    if (way == Unoptimised) return WriteIntsUnoptimised(out, kInts);
                }
                out.WriteInts(ints.data(), ints.size());
            });
        benchmark::ClobberMemory();
    }
    Report(state, kInts * 4);
}
TVNIOU_BENCH_WAYS(WriteInts, Library, Literal, Limit, Batch, Bulk, Unoptimised, BatchBulk);

void ReadInts(benchmark::State& state) {
    std::vector<int> ints(kInts);
    FixedBuf buf(kInts * 4);
    std::iostream stream(&buf);
    {
        tarvon::io::CDataOutputStream out(stream);
        for (int i = 0; i < kInts; ++i) out.WriteInt(i);
    }
    for (auto _ : state) {
        buf.Rewind();
        const std::uint64_t sum = ReadWay<true>(
            state, stream,
            [](auto& in) {
                // Unsigned so that the sum may wrap: the true total, 49999995000000, does not fit
                // 32 bits and comes out as 2280707264, where overflow of a signed int would be
                // undefined.
                std::uint32_t s = 0;
                for (int i = 0; i < kInts; ++i) s += static_cast<std::uint32_t>(in.ReadInt());
                return std::uint64_t{s};
            },
            [&buf] {
                const char* p = buf.Data();
                std::uint32_t s = 0;
                for (int i = 0; i < kInts; ++i) {
                    std::uint32_t v;
                    p = Memory::GetInt(p, &v);
                    s += v;
                }
                return std::uint64_t{s};
            },
            [&ints](auto& in, Way way) {
                if constexpr (std::is_same_v<decltype(in), tarvon::io::CDataInputStream&>) {
                    // This must return exactly std::uint64_t, because the lambda's return type is
                    // deduced and both returns have to agree.
                    if (way == Unoptimised) return ReadIntsUnoptimised(in, kInts);
                }
                // Fills the whole vector first and adds in a second walk over it, which counts
                // towards the time of the bulk ways.
                in.ReadInts(ints.data(), ints.size());
                std::uint32_t s = 0;
                for (const int v : ints) s += static_cast<std::uint32_t>(v);
                return std::uint64_t{s};
            });
        benchmark::DoNotOptimize(sum);
    }
    Report(state, kInts * 4);
}
TVNIOU_BENCH_WAYS(ReadInts, Library, Literal, Limit, Batch, Bulk, Unoptimised, BatchBulk);

}  // namespace
