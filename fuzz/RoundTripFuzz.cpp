// SPDX-License-Identifier: MIT
// Values drawn from the input, written, then read back: every value comes back the same (bit
// patterns for floating-point values), and the reader takes exactly the bytes written.
//
// Input: one byte of flags (bit 0: the writer takes the byte-by-byte path; bit 1: the reader
// does), then values: a kind byte followed by the value's bytes.
#include "FuzzSupport.h"
#include "support/Paths.h"
#include "support/Values.h"

#include <tarvon/TvnIOu.h>

#include <sstream>

#include <cstring>
#include <functional>
#include <type_traits>
#include <vector>

namespace {

using tvntest::FromBits;

// The same bit pattern, or on 32-bit x86 that pattern quietened, as the tests judge it.
template <typename T>
bool SameBits(T a, T b) {
    return tvntest::Same(tvntest::Value{a}, tvntest::Value{b});
}

// The length byte allows 0 to 255 units. Each unit may be any 16-bit value, so zero units and lone
// surrogates reach the UTF and char array cases.
std::u16string Units(fuzz::Input& input) {
    std::u16string units(input.Byte(), u'\0');
    for (auto& u : units) u = static_cast<char16_t>(input.Bits(2));
    return units;
}

// Nothing here makes the bytes valid UTF-8, so the text case must expect WriteString to reject
// some of them, while the byte array case takes them as they are.
std::string Bytes(fuzz::Input& input) {
    std::string bytes(input.Byte(), '\0');
    for (auto& b : bytes) b = FromBits<char>(input.Byte());
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::uint8_t flags = input.Byte();
    std::stringstream stream;
    // Bit 0 is tested here and bit 1 only once the writing is done, so flags 1 writes byte by byte
    // and reads directly, 2 does the reverse, and 0 and 3 use one path for both.
    tvntest::Use(stream, (flags & 1U) != 0 ? tvntest::Path::ByteByByte : tvntest::Path::Direct);
    tarvon::io::CDataOutputStream out(stream);
    // For each value written, the check that reads it back.
    std::vector<std::function<void(tarvon::io::CDataInputStream&)>> checks;

    // The kind bytes are not written to the stream, so the reader has no tags to go by. Each case
    // that writes a value must add exactly one check, in the same order, or the later checks would
    // read from the wrong place.
    while (!input.Empty()) {
        // The remainder gives kinds 0 to 14, and 14 goes to the default case: a byte of 29 gives
        // 14, a byte of 30 gives 0 again.
        const std::uint8_t kind = input.Byte() % 15;
        switch (kind) {
            case 0: {
                const bool v = (input.Byte() & 1U) != 0;
                out.WriteBoolean(v);
                // The lambda holds a copy of the value, as the others do: v is gone at the end of
                // this case, long before the check runs.
                checks.push_back([v](auto& in) { fuzz::Check(in.ReadBoolean() == v, "bool"); });
                break;
            }
            case 1: {
                const char v = FromBits<char>(input.Byte());
                out.WriteByte(v);
                checks.push_back([v](auto& in) { fuzz::Check(in.ReadByte() == v, "byte"); });
                break;
            }
            case 2: {
                const short v = FromBits<short>(input.Bits(2));
                out.WriteShort(v);
                checks.push_back([v](auto& in) { fuzz::Check(in.ReadShort() == v, "short"); });
                break;
            }
            case 3: {
                const auto v = static_cast<char16_t>(input.Bits(2));
                out.WriteChar(v);
                checks.push_back([v](auto& in) { fuzz::Check(in.ReadChar() == v, "char"); });
                break;
            }
            case 4: {
                const int v = FromBits<int>(input.Bits(4));
                out.WriteInt(v);
                checks.push_back([v](auto& in) { fuzz::Check(in.ReadInt() == v, "int"); });
                break;
            }
            case 5: {
                const long long v = FromBits<long long>(input.Bits(8));
                out.WriteLong(v);
                checks.push_back([v](auto& in) { fuzz::Check(in.ReadLong() == v, "long"); });
                break;
            }
            case 6: {
                // The check compares bits because == would fail for a NaN that came back intact
                // and would let 0.0 pass for -0.0.
                const float v = FromBits<float>(input.Bits(4));
                out.WriteFloat(v);
                checks.push_back(
                    [v](auto& in) { fuzz::Check(SameBits(in.ReadFloat(), v), "float bits"); });
                break;
            }
            case 7: {
                const double v = FromBits<double>(input.Bits(8));
                out.WriteDouble(v);
                checks.push_back(
                    [v](auto& in) { fuzz::Check(SameBits(in.ReadDouble(), v), "double bits"); });
                break;
            }
            case 8: {
                const std::u16string v = Units(input);
                // The view carries its length, so zero units inside the text are written too,
                // unlike in the next case.
                out.WriteUTF(std::u16string_view(v));
                checks.push_back([v](auto& in) { fuzz::Check(in.ReadUTF() == v, "utf"); });
                break;
            }
            case 9: {
                // The zero-terminated form stops at the first zero unit.
                const std::u16string v = Units(input);
                out.WriteUTF(v.c_str());
                // With no zero unit, find gives npos and substr keeps the whole text. For the
                // units 'a', 0, 'b' the expected text is just 'a'.
                const std::u16string expected = v.substr(0, v.find(u'\0'));
                checks.push_back([expected](auto& in) {
                    fuzz::Check(in.ReadUTF() == expected, "utf up to zero");
                });
                break;
            }
            case 10: {
                const std::string v = Bytes(input);
                // The size is noted before the attempt, so that a rejected text can be shown to
                // have left no partial output, such as a count without its bytes.
                const int before = out.Size();
                try {
                    out.WriteString(v);
                } catch (const tarvon::io::CUTFDataFormatException&) {
                    fuzz::Check(out.Size() == before, "rejected text wrote nothing");
                    // This leaves the switch before a check is added. A check for text that was
                    // never written would take the bytes of the next value.
                    break;
                }
                checks.push_back(
                    [v](auto& in) { fuzz::Check(in.ReadString() == v, "utf-8 text"); });
                break;
            }
            case 11: {
                const std::string v = Bytes(input);
                // The length came from one byte, so it is at most 255 and the cast to int loses
                // nothing.
                out.WriteByteArray(v.data(), static_cast<int>(v.size()));
                checks.push_back([v](auto& in) {
                    const std::vector<char> got = in.ReadByteArray();
                    fuzz::Check(std::string(got.begin(), got.end()) == v, "byte array");
                });
                break;
            }
            case 12: {
                const std::u16string v = Units(input);
                out.WriteCharArray(v.data(), static_cast<int>(v.size()));
                checks.push_back(
                    [v](auto& in) { fuzz::Check(in.ReadCharArray() == v, "char array"); });
                break;
            }
            case 13: {
                char bytes[16];
                for (auto& b : bytes) b = FromBits<char>(input.Byte());
                const tarvon::utility::CUUID v(bytes);
                out.WriteUUID(v);
                checks.push_back([v](auto& in) { fuzz::Check(in.ReadUUID() == v, "uuid"); });
                break;
            }
            default: {
                char bytes[14];
                for (auto& b : bytes) b = FromBits<char>(input.Byte());
                const tarvon::utility::CUID v(bytes);
                out.WriteUID(v);
                checks.push_back([v](auto& in) { fuzz::Check(in.ReadUID() == v, "uid"); });
                break;
            }
        }
    }
    // This compares the writer's own count with what the stream holds, so a wrong count shows even
    // where all the values read back correctly.
    fuzz::Check(static_cast<std::size_t>(out.Size()) == stream.str().size(),
                "Size() counts the bytes");

    // The same stream is given the reader's path, which must happen after the last write and is
    // done before the reader is made.
    tvntest::Use(stream, (flags & 2U) != 0 ? tvntest::Path::ByteByByte : tvntest::Path::Direct);
    tarvon::io::CDataInputStream in(stream);
    for (const auto& check : checks) check(in);
    try {
        // Reading past the end is the expected result, and the exception is the pass. It also
        // holds for input without values, where the stream is empty.
        in.ReadByte();
        fuzz::Broken("bytes left after the last value");
    } catch (const tarvon::io::CEOFException&) {
    }
    return 0;
}
