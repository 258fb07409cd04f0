// SPDX-License-Identifier: MIT
// Mixed records: an int, a long, a double, a 24-unit ASCII string and a 12-unit string with
// non-ASCII units, 100 000 of them.
#include "Harness.h"

namespace {

using namespace bench;
constexpr int kRecords = 100000;
const std::u16string kAscii = u"customer-name-0123456789";          // 24 units
const std::u16string kMixed = u"Zo\u00EB \u20AC\u00E9 M\u00FCnch";  // 12 units, 1-3 bytes each

std::size_t RecordBytes() { return 4 + 8 + 8 + EncodedBytes(kAscii) + EncodedBytes(kMixed); }

// The records, through the library's writer, a batch or the literal writer.
template <typename Writer>
void WriteAll(Writer& out) {
    for (int i = 0; i < kRecords; ++i) {
        out.WriteInt(i);
        out.WriteLong(i * 1000003LL);
        out.WriteDouble(i * 0.5);
        out.WriteUTF(std::u16string_view(kAscii));
        out.WriteUTF(std::u16string_view(kMixed));
    }
}

// The same records from a caller that passes its strings as literals, the zero-terminated
// WriteUTF, which must find each text's end.
template <typename Writer>
void WriteAllLiterals(Writer& out) {
    for (int i = 0; i < kRecords; ++i) {
        out.WriteInt(i);
        out.WriteLong(i * 1000003LL);
        out.WriteDouble(i * 0.5);
        out.WriteUTF(u"customer-name-0123456789");
        out.WriteUTF(u"Zo\u00EB \u20AC\u00E9 M\u00FCnch");
    }
}
// The literal writer takes views only.
void WriteAllLiterals(LiteralWriter& out) { WriteAll(out); }

// The strings go into the same two strings record after record: the library's reusing read,
// and the literal reader's, which decodes into it unit by unit.
void ReadText(tarvon::io::CDataInputStream& in, std::u16string& s) { in.ReadUTF(s); }
void ReadText(LiteralReader& in, std::u16string& s) { in.ReadUTF(s); }
void ReadText(tarvon::io::CDataInputStream::Batch& in, std::u16string& s) { in.ReadUTF(s); }

template <typename Reader>
std::uint64_t ReadAll(Reader& in, std::u16string& a, std::u16string& b) {
    std::uint64_t sum = 0;
    for (int i = 0; i < kRecords; ++i) {
        sum += static_cast<std::uint64_t>(in.ReadInt());
        sum += static_cast<std::uint64_t>(in.ReadLong());
        sum += static_cast<std::uint64_t>(in.ReadDouble());
        ReadText(in, a);
        ReadText(in, b);
        sum += a.size() + b.size();
    }
    return sum;
}

template <bool Literals>
void WriteRecordsOf(benchmark::State& state) {
    FixedBuf buf(kRecords * RecordBytes());
    std::ostream os(&buf);
    for (auto _ : state) {
        buf.Rewind();
        WriteWay<true>(
            state, os,
            [](auto& out) {
                if constexpr (Literals) {
                    WriteAllLiterals(out);
                } else {
                    WriteAll(out);
                }
            },
            [&buf] {
                char* p = buf.Data();
                for (int i = 0; i < kRecords; ++i) {
                    p = Memory::PutInt(p, static_cast<std::uint32_t>(i));
                    p = Memory::PutLong(p, static_cast<std::uint64_t>(i * 1000003LL));
                    const double d = i * 0.5;
                    std::uint64_t bits;
                    std::memcpy(&bits, &d, 8);
                    p = Memory::PutLong(p, bits);
                    p = Memory::PutUTF(p, kAscii);
                    p = Memory::PutUTF(p, kMixed);
                }
                benchmark::DoNotOptimize(p);
            });
        benchmark::ClobberMemory();
    }
    Report(state, kRecords * RecordBytes());
}
void WriteRecords(benchmark::State& state) { WriteRecordsOf<false>(state); }
void WriteRecordsLiterals(benchmark::State& state) { WriteRecordsOf<true>(state); }
TVNIOU_BENCH_BATCH(WriteRecords);
TVNIOU_BENCH_BATCH(WriteRecordsLiterals);

void ReadRecords(benchmark::State& state) {
    FixedBuf buf(kRecords * RecordBytes());
    std::iostream stream(&buf);
    {
        tarvon::io::CDataOutputStream out(stream);
        WriteAll(out);
    }
    std::u16string a, b;
    for (auto _ : state) {
        buf.Rewind();
        const std::uint64_t sum = ReadWay<true>(
            state, stream, [&](auto& in) { return ReadAll(in, a, b); },
            [&] {
                const char* p = buf.Data();
                std::uint64_t s = 0;
                for (int i = 0; i < kRecords; ++i) {
                    std::uint32_t v;
                    std::uint64_t l, d;
                    p = Memory::GetInt(p, &v);
                    p = Memory::GetLong(p, &l);
                    p = Memory::GetLong(p, &d);
                    double x;
                    std::memcpy(&x, &d, 8);
                    // Into the same two strings, as the library's reusing read does.
                    p = Memory::GetUTF(p, &a);
                    p = Memory::GetUTF(p, &b);
                    s += v + l + static_cast<std::uint64_t>(x) + a.size() + b.size();
                }
                return s;
            });
        benchmark::DoNotOptimize(sum);
    }
    Report(state, kRecords * RecordBytes());
}
TVNIOU_BENCH_BATCH(ReadRecords);

}  // namespace
