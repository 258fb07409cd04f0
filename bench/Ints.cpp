// 10 M ints written and read.
#include "Harness.h"

namespace {

using namespace bench;
constexpr int kInts = 10000000;

void WriteInts(benchmark::State& state) {
    FixedBuf buf(kInts * 4);
    std::ostream os(&buf);
    for (auto _ : state) {
        buf.Rewind();
        switch (state.range(0)) {
            case Library: {
                tarvon::io::CDataOutputStream out(os);
                for (int i = 0; i < kInts; ++i) out.WriteInt(i);
                break;
            }
            case Literal: {
                LiteralWriter out(os);
                for (int i = 0; i < kInts; ++i) out.WriteInt(i);
                break;
            }
            default: {
                char* p = buf.Data();
                for (int i = 0; i < kInts; ++i)
                    p = Memory::PutInt(p, static_cast<std::uint32_t>(i));
                benchmark::DoNotOptimize(p);
            }
        }
        benchmark::ClobberMemory();
    }
    Report(state, kInts * 4);
}
TVNIOU_BENCH(WriteInts);

void ReadInts(benchmark::State& state) {
    FixedBuf buf(kInts * 4);
    std::iostream stream(&buf);
    {
        tarvon::io::CDataOutputStream out(stream);
        for (int i = 0; i < kInts; ++i) out.WriteInt(i);
    }
    for (auto _ : state) {
        buf.Rewind();
        std::uint32_t sum = 0;
        switch (state.range(0)) {
            case Library: {
                tarvon::io::CDataInputStream in(stream);
                for (int i = 0; i < kInts; ++i) sum += static_cast<std::uint32_t>(in.ReadInt());
                break;
            }
            case Literal: {
                LiteralReader in(stream);
                for (int i = 0; i < kInts; ++i) sum += static_cast<std::uint32_t>(in.ReadInt());
                break;
            }
            default: {
                const char* p = buf.Data();
                for (int i = 0; i < kInts; ++i) {
                    std::uint32_t v;
                    p = Memory::GetInt(p, &v);
                    sum += v;
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    Report(state, kInts * 4);
}
TVNIOU_BENCH(ReadInts);

}  // namespace
