// SPDX-License-Identifier: MIT
// Long strings: 1 024 ASCII units, and 1 024 mixed units (one, two and three bytes each), each
// read as a new string.
#include "Harness.h"

namespace {

using namespace bench;
// Strings a pass. With 1 024 units each, a pass moves 2 048 000 units whichever text is used.
constexpr int kStrings = 2000;

std::u16string Text(bool mixed) {
    std::u16string t(1024, u'a');
    if (mixed) {
        for (std::size_t i = 0; i < t.size(); ++i) {
            // The cycle of three gives 342 one-byte, 341 two-byte and 341 three-byte units, 2 047
            // bytes of text against 1 024 for the ASCII one. Neighbours always differ in width, so
            // no run of equal widths forms.
            t[i] = i % 3 == 0 ? u'a' : i % 3 == 1 ? u'\u00E9' : u'\u20AC';
        }
    }
    return t;
}

// The library's zero-terminated form, the literal writer's string.
void WriteText(tarvon::io::CDataOutputStream& out, const std::u16string& t) {
    // Passing the pointer drops the known length, so the end of the text has to be found again on
    // each call.
    out.WriteUTF(t.c_str());
}
void WriteText(LiteralWriter& out, const std::u16string& t) { out.WriteUTF(t); }

void WriteStrings(benchmark::State& state, bool mixed) {
    const std::u16string text = Text(mixed);
    // Room for one pass exactly, which is why each iteration rewinds before it writes.
    FixedBuf buf(kStrings * EncodedBytes(text));
    std::ostream os(&buf);
    for (auto _ : state) {
        buf.Rewind();
        WriteWay(
            state, os,
            [&text](auto& out) {
                // The lambda is generic, so WriteText's overloads choose the form that suits the
                // writer it is given.
                for (int i = 0; i < kStrings; ++i) WriteText(out, text);
            },
            [&] {
                char* p = buf.Data();
                for (int i = 0; i < kStrings; ++i) p = Memory::PutUTF(p, text);
                benchmark::DoNotOptimize(p);
            });
        benchmark::ClobberMemory();
    }
    Report(state, kStrings * EncodedBytes(text));
}

void ReadStrings(benchmark::State& state, bool mixed) {
    const std::u16string text = Text(mixed);
    FixedBuf buf(kStrings * EncodedBytes(text));
    std::iostream stream(&buf);
    {
        // The block ends this writer's life before the timed loop starts to read from the same
        // stream.
        tarvon::io::CDataOutputStream out(stream);
        for (int i = 0; i < kStrings; ++i) out.WriteUTF(text.c_str());
    }
    for (auto _ : state) {
        buf.Rewind();
        const std::uint64_t total = ReadWay(
            state, stream,
            [](auto& in) {
                std::uint64_t n = 0;
                for (int i = 0; i < kStrings; ++i) n += in.ReadUTF().size();
                return n;
            },
            [&buf] {
                const char* p = buf.Data();
                std::uint64_t n = 0;
                for (int i = 0; i < kStrings; ++i) {
                    // Declared inside the loop so that each string starts empty, like the one
                    // ReadUTF() returns. Moved outside, it would keep its capacity and the two
                    // ways would no longer compare.
                    std::u16string s;
                    p = Memory::GetUTF(p, &s);
                    n += s.size();
                }
                return n;
            });
        benchmark::DoNotOptimize(total);
    }
    Report(state, kStrings * EncodedBytes(text));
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
