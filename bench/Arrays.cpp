// 1 KiB byte arrays, 10 000 of them; the limit is memcpy of the same bytes.
#include "Harness.h"

namespace {

using namespace bench;
constexpr int kArrays = 10000;
constexpr int kSize = 1024;

void WriteByteArrays(benchmark::State& state) {
    FixedBuf buf(kArrays * (4 + kSize));
    std::ostream os(&buf);
    std::vector<char> payload(kSize, 'x');
    for (auto _ : state) {
        buf.Rewind();
        switch (state.range(0)) {
            case Library: {
                tarvon::io::CDataOutputStream out(os);
                for (int i = 0; i < kArrays; ++i) out.WriteByteArray(payload.data(), kSize);
                break;
            }
            case Literal: {
                LiteralWriter out(os);
                for (int i = 0; i < kArrays; ++i) out.WriteByteArray(payload.data(), kSize);
                break;
            }
            default: {
                char* p = buf.Data();
                for (int i = 0; i < kArrays; ++i) {
                    p = Memory::PutInt(p, kSize);
                    std::memcpy(p, payload.data(), kSize);
                    p += kSize;
                }
                benchmark::DoNotOptimize(p);
            }
        }
        benchmark::ClobberMemory();
    }
    Report(state, kArrays * (4 + kSize));
}
TVNIOU_BENCH(WriteByteArrays);

void ReadByteArrays(benchmark::State& state) {
    FixedBuf buf(kArrays * (4 + kSize));
    std::iostream stream(&buf);
    std::vector<char> payload(kSize, 'x');
    {
        tarvon::io::CDataOutputStream out(stream);
        for (int i = 0; i < kArrays; ++i) out.WriteByteArray(payload.data(), kSize);
    }
    std::vector<char> target(kSize);
    for (auto _ : state) {
        buf.Rewind();
        switch (state.range(0)) {
            case Library: {
                tarvon::io::CDataInputStream in(stream);
                for (int i = 0; i < kArrays; ++i) {
                    int length = kSize;
                    in.ReadByteArray(target.data(), &length);
                }
                break;
            }
            case Literal: {
                LiteralReader in(stream);
                for (int i = 0; i < kArrays; ++i) in.ReadByteArray(target.data());
                break;
            }
            default: {
                const char* p = buf.Data();
                for (int i = 0; i < kArrays; ++i) {
                    std::uint32_t n;
                    p = Memory::GetInt(p, &n);
                    std::memcpy(target.data(), p, n);
                    benchmark::ClobberMemory();  // each copy must happen, as the library's does
                    p += n;
                }
                benchmark::DoNotOptimize(p);
            }
        }
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    Report(state, kArrays * (4 + kSize));
}
TVNIOU_BENCH(ReadByteArrays);

}  // namespace
