// SPDX-License-Identifier: MIT
// 1 KiB byte arrays, 10 000 of them; the limit is memcpy of the same bytes.
#include "Harness.h"

namespace {

using namespace bench;
constexpr int kArrays = 10000;
constexpr int kSize = 1024;

void WriteByteArrays(benchmark::State& state) {
    FixedBuf buf(kArrays * (4 + kSize));
    std::ostream os(&buf);
    const std::vector<char> payload(kSize, 'x');
    for (auto _ : state) {
        buf.Rewind();
        WriteWay(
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
                benchmark::DoNotOptimize(p);
            });
        benchmark::ClobberMemory();
    }
    Report(state, kArrays * (4 + kSize));
}
TVNIOU_BENCH(WriteByteArrays);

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
        buf.Rewind();
        const std::uint64_t total = ReadWay(
            state, stream,
            [&target](auto& in) {
                std::uint64_t n = 0;
                for (int i = 0; i < kArrays; ++i) {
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
TVNIOU_BENCH(ReadByteArrays);

}  // namespace
