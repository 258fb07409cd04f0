// Long strings: 1 024 ASCII units, and 1 024 mixed units (one, two and three bytes each).
#include "Harness.h"

namespace {

using namespace bench;
constexpr int kStrings = 2000;

std::u16string Text(bool mixed) {
    std::u16string t(1024, u'a');
    if (mixed) {
        for (std::size_t i = 0; i < t.size(); ++i) {
            t[i] = i % 3 == 0 ? u'a' : i % 3 == 1 ? u'\u00E9' : u'\u20AC';
        }
    }
    return t;
}

std::size_t Encoded(const std::u16string& t) {
    std::size_t n = 2;
    for (const char16_t c : t) n += (c >= 1 && c <= 0x7F) ? 1 : c <= 0x7FF ? 2 : 3;
    return n;
}

void WriteStrings(benchmark::State& state, bool mixed) {
    const std::u16string text = Text(mixed);
    FixedBuf buf(kStrings * Encoded(text));
    std::ostream os(&buf);
    for (auto _ : state) {
        buf.Rewind();
        switch (state.range(0)) {
            case Library: {
                tarvon::io::CDataOutputStream out(os);
                for (int i = 0; i < kStrings; ++i) out.WriteUTF(text.c_str());
                break;
            }
            case Literal: {
                LiteralWriter out(os);
                for (int i = 0; i < kStrings; ++i) out.WriteUTF(text);
                break;
            }
            default: {
                char* p = buf.Data();
                for (int i = 0; i < kStrings; ++i) p = Memory::PutUTF(p, text);
                benchmark::DoNotOptimize(p);
            }
        }
        benchmark::ClobberMemory();
    }
    Report(state, kStrings * Encoded(text));
}

void ReadStrings(benchmark::State& state, bool mixed) {
    const std::u16string text = Text(mixed);
    FixedBuf buf(kStrings * Encoded(text));
    std::iostream stream(&buf);
    {
        tarvon::io::CDataOutputStream out(stream);
        for (int i = 0; i < kStrings; ++i) out.WriteUTF(text.c_str());
    }
    for (auto _ : state) {
        buf.Rewind();
        std::size_t total = 0;
        switch (state.range(0)) {
            case Library: {
                tarvon::io::CDataInputStream in(stream);
                for (int i = 0; i < kStrings; ++i) total += in.ReadUTF().size();
                break;
            }
            case Literal: {
                LiteralReader in(stream);
                for (int i = 0; i < kStrings; ++i) total += in.ReadUTF().size();
                break;
            }
            default: {
                const char* p = buf.Data();
                for (int i = 0; i < kStrings; ++i) {
                    std::u16string s;
                    p = Memory::GetUTF(p, &s);
                    total += s.size();
                }
            }
        }
        benchmark::DoNotOptimize(total);
    }
    Report(state, kStrings * Encoded(text));
}

void WriteAsciiStrings(benchmark::State& s) { WriteStrings(s, false); }
void WriteMixedStrings(benchmark::State& s) { WriteStrings(s, true); }
void ReadAsciiStrings(benchmark::State& s) { ReadStrings(s, false); }
void ReadMixedStrings(benchmark::State& s) { ReadStrings(s, true); }
TVNIOU_BENCH(WriteAsciiStrings);
TVNIOU_BENCH(WriteMixedStrings);
TVNIOU_BENCH(ReadAsciiStrings);
TVNIOU_BENCH(ReadMixedStrings);

}  // namespace
