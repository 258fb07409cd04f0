// SPDX-License-Identifier: MIT
// CDataOutputStream: the bytes of every value, the written count, and the stream's failures.
#include "support/Batches.h"
#include "support/Bytes.h"
#include "support/EncodingTable.h"
#include "support/Paths.h"
#include "support/StreamBufs.h"
#include "support/Values.h"

#include <tarvon/TvnIOu.h>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <sstream>
#include <vector>

namespace {

using tarvon::io::CDataOutputStream;
using tarvon::io::CIOException;
using tarvon::io::CUTFDataFormatException;
using namespace tvntest;

// The three tests that follow run once for each row of EncodingTable(), where a row pairs a value
// with the hex of its bytes. A row added there is checked straight to a stream, through a one-byte
// buffer and inside a batch, each on both paths.
class WriteTable : public ::testing::TestWithParam<EncodingRow> {};

TEST_P(WriteTable, WritesExactlyTheRowsBytes) {
    for (const Path path : kBothPaths) {
        SCOPED_TRACE(Name(path));
        std::ostringstream sink;
        // The check is kept until the value is written, because Taken() can judge the path only
        // from what the write did to the stream.
        const PathCheck check = Use(sink, path);
        CDataOutputStream out(sink);
        WriteValue(out, GetParam().value);
        EXPECT_EQ(Hex(sink.str()), GetParam().hex);
        EXPECT_EQ(out.Size(), static_cast<int>(sink.str().size()));
        EXPECT_TRUE(check.Taken()) << check.TieFlushes() << " flushes of the tied stream";
    }
}

TEST_P(WriteTable, SameBytesThroughAOneByteBuffer) {
    for (const Path path : kBothPaths) {
        SCOPED_TRACE(Name(path));
        // With no put area behind the stream, the writer cannot place a value straight into the
        // buffer's memory, so the rows also cover that route.
        OneByteBuf buf;
        std::ostream sink(&buf);
        Use(sink, path);
        CDataOutputStream out(sink);
        WriteValue(out, GetParam().value);
        EXPECT_EQ(Hex(buf.Output()), GetParam().hex);
    }
}

TEST_P(WriteTable, SameBytesThroughABatch) {
    for (const Path path : kBothPaths) {
        // Room for the value's largest form, and none at all.
        for (const std::size_t area : {std::size_t{64}, std::size_t{0}}) {
            SCOPED_TRACE(Name(path) + ", area " + std::to_string(area));
            // The limit of 1000 bytes is far above the 64 that hold a row's largest form, so this
            // sink does not refuse. Only the size of its put area varies.
            RefusingSink buf(1000, false, area);
            std::ostream sink(&buf);
            const PathCheck check = Use(sink, path);
            CDataOutputStream out(sink);
            {
                // The inner braces matter: the batch hands its bytes over when it goes out of
                // scope, and the checks after them expect the whole value in the sink.
                CDataOutputStream::Batch batch(out);
                WriteValue(batch, GetParam().value);
                // Held by the batch, where it may take its own way, until it hands them over.
                const bool held =
                    path == Path::Direct && area > 0 && BatchTakesItsOwnWay(GetParam().value);
                // While the batch holds the bytes, neither the sink nor Size() knows of them. In
                // the other combinations, such as an area of 0, bytes must already have arrived
                // and been counted at this point.
                EXPECT_EQ(buf.Taken() == 0, held);
                EXPECT_EQ(out.Size() == 0, held);
            }
            EXPECT_EQ(Hex(buf.Output()), GetParam().hex);
            EXPECT_EQ(out.Size(), static_cast<int>(buf.Output().size()));
            EXPECT_TRUE(check.Taken()) << check.TieFlushes() << " flushes of the tied stream";
        }
    }
}

// GoogleTest builds test names from this, so the names in the table must be unique and made of
// letters, digits and underscores.
std::string RowName(const ::testing::TestParamInfo<EncodingRow>& row) { return row.param.name; }

INSTANTIATE_TEST_SUITE_P(EveryKind, WriteTable, ::testing::ValuesIn(EncodingTable()), RowName);

// Streams that must go byte by byte, because each byte put has an effect that one bulk copy
// would not have: a tied stream is flushed before each byte, a unitbuf stream after each.
class SyncCountingBuf : public std::stringbuf {
public:
    long Syncs() const { return m_syncs; }

protected:
    // Flushing a stream ends up here through pubsync(). Returning 0 reports success; a -1 would
    // set badbit on the stream and make the writes after it throw.
    int sync() override {
        ++m_syncs;
        return 0;
    }

private:
    long m_syncs = 0;
};

TEST(DataOutputStream, TiedAndUnitbufStreamsAreFlushedAtEveryByte) {
    // A tied stream is flushed before each byte, a unitbuf stream's own buffer after each.
    for (const bool tied : {true, false}) {
        SCOPED_TRACE(tied ? "tied" : "unitbuf");
        SyncCountingBuf buf;
        std::ostream sink(&buf);
        SyncCounter tieBuf;
        std::ostream tie(&tieBuf);
        if (tied) {
            sink.tie(&tie);
        } else {
            sink.setf(std::ios::unitbuf);
        }
        // The flushes land in different buffers: the tied stream's for a tie, the sink's own for
        // unitbuf.
        const auto syncs = [&] { return tied ? tieBuf.Syncs() : buf.Syncs(); };
        CDataOutputStream out(sink);
        out.WriteInt(258);
        EXPECT_EQ(syncs(), 4);
        out.WriteUTF(u"ab");
        out.WriteByteArray("xyz", 3);
        // One flush a byte: 4 for the int, 2 of length and 2 of text for "ab", then 4 of count and
        // 3 of data for "xyz", 15 in all.
        EXPECT_EQ(syncs(), 4 + 4 + 7);
        EXPECT_EQ(Hex(buf.str()), "00 00 01 02 00 02 61 62 00 00 00 03 78 79 7A");
    }
}

// Writes that have no reader of their own, or that no round trip can show.
struct WriteCase {
    const char* name;
    std::function<void(CDataOutputStream&)> write;
    std::string hex;
};

TEST(DataOutputStream, WritesWithoutAReaderOfTheirOwn) {
    // Static storage lets the lambdas below use the array without capturing it.
    static const char data[] = "abcdef";
    // The character writers differ in what they keep of a unit: for U+20AC WriteBytes gives AC and
    // WriteChars gives 20 AC. Given a pointer, the text writers end at the first zero unit, so
    // "A\0B" is one character long. A negative count gives no elements, but the array writers
    // still put the count itself in four bytes, so -2 becomes FF FF FF FE, while a raw Write puts
    // nothing.
    const WriteCase cases[] = {
        {"WriteBytesKeepsLowBytes", [](auto& o) { o.WriteBytes(u"A\u00E9\u20AC"); }, "41 E9 AC"},
        {"WriteCharsHighFirst", [](auto& o) { o.WriteChars(u"A\u00E9\u20AC"); },
         "00 41 00 E9 20 AC"},
        {"WriteUTFStopsAtZero", [](auto& o) { o.WriteUTF(u"A\0B"); }, "00 01 41"},
        {"WriteBytesStopsAtZero", [](auto& o) { o.WriteBytes(u"A\0B"); }, "41"},
        {"WriteRawWithOffset", [](auto& o) { o.Write(data, 2, 3); }, "63 64 65"},
        {"WriteRawEmpty", [](auto& o) { o.Write(data, 3, 0); }, ""},
        {"WriteRawNegative", [](auto& o) { o.Write(data, 0, -4); }, ""},
        {"ByteArrayNegativeCountIsCountOnly", [](auto& o) { o.WriteByteArray(data, -1); },
         "FF FF FF FF"},
        {"CharArrayNegativeCountIsCountOnly", [](auto& o) { o.WriteCharArray(u"ab", -2); },
         "FF FF FF FE"},
        {"WriteByteIsRaw",
         [](auto& o) {
             o.WriteByte('\x80');
             o.Write('\x7F');
         },
         "80 7F"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream sink;
        CDataOutputStream out(sink);
        c.write(out);
        EXPECT_EQ(Hex(sink.str()), c.hex);
        EXPECT_EQ(out.Size(), static_cast<int>(sink.str().size()));
    }
}

TEST(DataOutputStream, LongTextsAreWrittenWhole) {
    // 40000 is 9C 40 in hex, with the top bit set, so this length comes out right only if the two
    // bytes are treated as unsigned.
    const std::u16string ascii(40000, u'x');
    std::ostringstream sink;
    CDataOutputStream out(sink);
    out.WriteUTF(ascii.c_str());
    EXPECT_EQ(Hex(sink.str().substr(0, 2)), "9C 40");
    EXPECT_EQ(sink.str().substr(2), std::string(40000, 'x'));

    std::ostringstream bytes;
    CDataOutputStream byteOut(bytes);
    byteOut.WriteBytes(ascii.c_str());
    byteOut.WriteChars(ascii.c_str());
    // Neither call writes a length: WriteBytes gives one byte a unit and WriteChars two, so 40000
    // + 80000 = 120000.
    EXPECT_EQ(byteOut.Size(), 3 * 40000);
}

TEST(DataOutputStream, LongMixedTextIsTheSameOnEveryWay) {
    // Long enough to span many chunks, with units of every size and ASCII runs of all lengths.
    std::u16string text;
    for (int i = 0; i < 3000; ++i) {
        text += std::u16string(static_cast<std::size_t>(i % 37), u'a');
        // The units added after the runs take two, three and three bytes. The last is a high
        // surrogate with no partner, which is encoded on its own as ED A0 BD.
        text += i % 3 == 0 ? u'\u00E9' : i % 3 == 1 ? u'\u20AC' : char16_t{0xD83D};
        // The text ends at no more than 20037 units, since a round adds at most 36 + 1. Even at
        // three bytes a unit that is 60111 bytes, so WriteUTF cannot refuse it as too long.
        if (text.size() > 20000) break;
    }
    // The two spaces hold the place of the length, which is known only once the text has been
    // encoded.
    std::string expected = "  ";
    for (const char16_t u : text) {
        const unsigned c = u;
        // The expected bytes are worked out here by hand, so the library is not compared with
        // itself. A zero unit fails this first test and would take the two-byte form C0 80. U+00E9
        // becomes C3 A9, and U+20AC becomes E2 82 AC.
        if (c >= 1 && c <= 0x7F) {
            expected += static_cast<char>(c);
        } else if (c <= 0x7FF) {
            expected += static_cast<char>(0xC0 | (c >> 6));
            expected += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            expected += static_cast<char>(0xE0 | (c >> 12));
            expected += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            expected += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    // The length goes high byte first and leaves out its own two bytes, hence the - 2.
    expected[0] = static_cast<char>((expected.size() - 2) >> 8);
    expected[1] = static_cast<char>((expected.size() - 2) & 0xFF);
    for (const Path path : kBothPaths) {
        SCOPED_TRACE(Name(path));
        OneByteBuf unbuffered;  // no put area: the chunked way
        std::ostream sink(&unbuffered);
        std::ostringstream buffered;  // a put area that grows: straight into it
        // The cast gives both elements the type std::ostream*; a braced list of two different
        // pointer types would not compile here.
        for (std::ostream* s : {&sink, static_cast<std::ostream*>(&buffered)}) {
            Use(*s, path);
            CDataOutputStream out(*s);
            out.WriteUTF(text.c_str());
            EXPECT_EQ(out.Size(), static_cast<int>(expected.size()));
        }
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing two strings of more than
        // 20000 bytes each.
        EXPECT_TRUE(unbuffered.Output() == expected);
        EXPECT_TRUE(buffered.str() == expected);
    }
}

TEST(DataOutputStream, EncodedFormsUpTo65535BytesFit) {
    struct FitCase {
        const char* name;
        std::u16string text;
        bool fits;
    };
    // The length prefix has 16 bits, so 65535 encoded bytes is the most that fits. U+0800 and
    // U+0080 are the smallest units of three and of two bytes: 21845 * 3 = 65535 fits and 21846 *
    // 3 = 65538 does not; 32767 * 2 + 1 = 65535 fits and 32768 * 2 = 65536 does not.
    const FitCase cases[] = {
        {"65535 ASCII", std::u16string(65535, u'a'), true},
        {"65536 ASCII", std::u16string(65536, u'a'), false},
        {"21845 three-byte", std::u16string(21845, u'\u0800'), true},
        {"21846 three-byte", std::u16string(21846, u'\u0800'), false},
        {"32767 two-byte and one ASCII", std::u16string(32767, u'\u0080') + u"a", true},
        {"32768 two-byte", std::u16string(32768, u'\u0080'), false},
        {"100000 ASCII", std::u16string(100000, u'a'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream sink;
        CDataOutputStream out(sink);
        // Four bytes go first, so that a refused text can be seen to leave both the count and the
        // sink where they were.
        out.WriteInt(1);
        if (c.fits) {
            out.WriteUTF(c.text.c_str());
            // After the int, bytes 4 and 5 are the length. They are cast to unsigned char first,
            // because a plain char may be signed and FF would then count as -1.
            EXPECT_EQ(sink.str().size(), 4 + 2 +
                                             ((static_cast<unsigned char>(sink.str()[4]) << 8) |
                                              static_cast<unsigned char>(sink.str()[5])));
        } else {
            // Both forms of the call must refuse before their first byte goes out, the length
            // included, so the int's four bytes stay the whole output.
            EXPECT_THROW(out.WriteUTF(c.text.c_str()), CUTFDataFormatException);
            EXPECT_THROW(out.WriteUTF(std::u16string_view(c.text)), CUTFDataFormatException);
            EXPECT_EQ(out.Size(), 4);
            EXPECT_EQ(sink.str().size(), 4U);
        }
    }
    // Zero units take two bytes each in the view form.
    std::ostringstream sink;
    CDataOutputStream out(sink);
    // 32768 * 2 = 65536 is one byte too many. The temporary string lives until the call has
    // returned, so the view stays valid throughout.
    EXPECT_THROW(out.WriteUTF(std::u16string_view(std::u16string(32768, u'\0'))),
                 CUTFDataFormatException);
    EXPECT_EQ(out.Size(), 0);
}

TEST(DataOutputStream, SizeCountsBytesAndCopiesCountSeparately) {
    std::ostringstream sink;
    CDataOutputStream out(sink);
    EXPECT_EQ(out.Size(), 0);
    out.WriteInt(7);
    EXPECT_EQ(out.Size(), 4);
    // An empty text still costs the two bytes of its length.
    out.WriteUTF(u"");
    EXPECT_EQ(out.Size(), 6);

    // The copy starts from the count so far, 6, and writes to the same sink. From here each object
    // counts only its own bytes: the sink ends with 9, while the copy says 8 and the first writer
    // 7.
    CDataOutputStream copy(out);
    EXPECT_EQ(copy.Size(), 6);
    copy.WriteShort(1);
    out.WriteByte('x');
    EXPECT_EQ(copy.Size(), 8);
    EXPECT_EQ(out.Size(), 7);
    EXPECT_EQ(Hex(sink.str()), "00 00 00 07 00 00 00 01 78");
}

TEST(DataOutputStream, SizeSaturatesAt2147483647) {
    DiscardingSink buf;
    std::ostream sink(&buf);
    CDataOutputStream out(sink);
    const std::vector<char> block(1 << 20);
    // 2047 blocks of 1048576 bytes make 2146435072. The shorter write after the loop adds 1048574,
    // which leaves the count one below the largest int.
    for (int i = 0; i < 2047; ++i) {
        out.Write(block.data(), 0, static_cast<int>(block.size()));
    }
    out.Write(block.data(), 0, (1 << 20) - 2);
    EXPECT_EQ(out.Size(), 2147483646);
    out.WriteByte('a');
    EXPECT_EQ(out.Size(), 2147483647);
    // The count is already at its top, so these writes must go through without throwing or
    // wrapping to a negative number. A copy takes over the full count and stays there too.
    out.WriteInt(1);
    out.Write(block.data(), 0, static_cast<int>(block.size()));
    CDataOutputStream copy(out);
    copy.WriteByte('b');
    EXPECT_EQ(out.Size(), 2147483647);
    EXPECT_EQ(copy.Size(), 2147483647);

    Use(sink, Path::ByteByByte);  // the same on the byte-by-byte path
    out.WriteLong(1);
    EXPECT_EQ(out.Size(), 2147483647);
}

TEST(DataOutputStream, AFailedStreamThrowsAtOnceUntilClosed) {
    std::ostringstream sink;
    CDataOutputStream out(sink);
    out.WriteByte('a');
    // The flag is set behind the writer's back, so the writer has to look at the stream's state
    // before it puts a byte.
    sink.setstate(std::ios::failbit);
    EXPECT_THROW(out.WriteInt(1), CIOException);
    EXPECT_EQ(out.Size(), 1);
    // Close() clears the stream's flags and keeps the count, so the writer carries on from 1 to 2.
    out.Close();
    EXPECT_TRUE(sink.good());
    out.WriteByte('b');
    EXPECT_EQ(out.Size(), 2);
    EXPECT_EQ(sink.str(), "ab");
}

TEST(DataOutputStream, AnEndOfFileFlagAloneMakesWritesThrow) {
    std::stringstream both("xy");
    std::string word;
    both >> word;  // reads to the end: only eofbit is set
    // good() is false with eofbit alone, while fail() looks only at failbit and badbit. A writer
    // that tested fail() would miss this state.
    ASSERT_TRUE(both.eof());
    ASSERT_FALSE(both.fail());
    CDataOutputStream out(both);
    EXPECT_THROW(out.WriteBoolean(true), CIOException);
    EXPECT_EQ(out.Size(), 0);
    out.Close();
    out.WriteBoolean(true);
    EXPECT_EQ(out.Size(), 1);
}

TEST(DataOutputStream, ASinkThatRefusesPartWayKeepsWhatItTook) {
    static const char array[] = "\x01\x02\x03\x04\x05\x06\x07\x08";
    // These are also the bytes of the long written below, high byte first, so one expected string
    // serves both the bulk and the single-value write.
    const std::string full = FromHex("01 02 03 04 05 06 07 08");
    for (const Path path : kBothPaths) {
        for (const bool bulk : {false, true}) {
            for (std::size_t limit = 0; limit < 8; ++limit) {
                SCOPED_TRACE(Name(path) + (bulk ? " bulk" : " long") + " limit " +
                             std::to_string(limit));
                RefusingSink buf(limit);
                std::ostream sink(&buf);
                Use(sink, path);
                CDataOutputStream out(sink);
                if (bulk) {
                    EXPECT_THROW(out.Write(array, 0, 8), CIOException);
                } else {
                    EXPECT_THROW(out.WriteLong(0x0102030405060708LL), CIOException);
                }
                // The limits run from 0 to 7, always short of the eight bytes. With a limit of 3,
                // for example, the sink keeps 01 02 03 and Size() must say 3, neither 0 nor 8.
                EXPECT_EQ(out.Size(), static_cast<int>(limit));
                EXPECT_EQ(buf.Output(), full.substr(0, limit));
                EXPECT_TRUE(sink.bad());
                EXPECT_THROW(out.WriteByte('x'), CIOException);  // stays failed
                EXPECT_EQ(out.Size(), static_cast<int>(limit));
            }
        }
    }
}

TEST(DataOutputStream, ASinkThatThrowsFailsTheStream) {
    // The bytes taken before the throw are counted, on both paths, in values and in bulk.
    for (const Path path : kBothPaths) {
        SCOPED_TRACE(Name(path));
        // The second argument makes the sink throw at its limit instead of refusing. With no
        // exception mask set, the caller sees a CIOException and the stream is left with badbit.
        RefusingSink buf(3, true);
        std::ostream sink(&buf);
        Use(sink, path);
        CDataOutputStream out(sink);
        EXPECT_THROW(out.WriteInt(0x01020304), CIOException);
        EXPECT_TRUE(sink.bad());
        EXPECT_EQ(out.Size(), 3);
        EXPECT_EQ(Hex(buf.Output()), "01 02 03");

        RefusingSink bulkBuf(3, true);
        std::ostream bulkSink(&bulkBuf);
        Use(bulkSink, path);
        CDataOutputStream bulkOut(bulkSink);
        EXPECT_THROW(bulkOut.Write("abcdef", 0, 6), CIOException);
        EXPECT_TRUE(bulkSink.bad());
        EXPECT_EQ(bulkBuf.Output(), "abc");
        EXPECT_EQ(bulkOut.Size(), 3);
    }
}

TEST(DataOutputStream, TheStreamsOwnExceptionsPassThrough) {
    RefusingSink refusing(2);
    std::ostream sink(&refusing);
    // With this mask the stream throws by itself as soon as a flag is set, and the caller receives
    // that exception instead of a CIOException. The count must still be right: 258 starts with 00
    // 00, the two bytes taken.
    sink.exceptions(std::ios::badbit | std::ios::failbit);
    CDataOutputStream out(sink);
    EXPECT_THROW(out.WriteInt(258), std::ios_base::failure);
    EXPECT_EQ(out.Size(), 2);

    RefusingSink throwing(1, true);
    std::ostream sink2(&throwing);
    sink2.exceptions(std::ios::badbit);
    CDataOutputStream out2(sink2);
    EXPECT_THROW(out2.WriteShort(1), std::runtime_error);  // rethrown by put under badbit
    EXPECT_EQ(out2.Size(), 1);
}

TEST(DataOutputStream, AFailingFlushShowsAtTheNextWrite) {
    FailingSyncBuf buf;
    std::ostream sink(&buf);
    CDataOutputStream out(sink);
    out.WriteByte('a');
    // The failed sync sets badbit on the stream, but Flush() does not report it. The next write
    // does, and its byte is not counted.
    EXPECT_NO_THROW(out.Flush());
    EXPECT_THROW(out.WriteByte('b'), CIOException);
    EXPECT_EQ(out.Size(), 1);
    out.Close();
    out.WriteByte('c');
    EXPECT_EQ(buf.Output(), "ac");  // the bad stream never took b
}

TEST(DataOutputStream, IdentifiersAreTheirBytes) {
    std::ostringstream sink;
    CDataOutputStream out(sink);
    const auto uuid = MakeUUID("01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10");
    // Identifiers go out as they are, with no length before them and no change of byte order: 16
    // bytes and then 14 make 30.
    out.WriteUUID(uuid);
    out.WriteUID(MakeUID("A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE"));
    EXPECT_EQ(Hex(sink.str()),
              "01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 "
              "A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE");
    EXPECT_EQ(out.Size(), 30);
}

}  // namespace

namespace {

// Texts around the put area's room: a text is written in one pass only where the area has
// room for its largest encoding (three bytes a unit), else in two; the bytes never differ.
TEST(DataOutputStream, TextsThatFillTheAreaExactlyAndByOneByteMore) {
    struct Text {
        const char16_t* units;
        const char* hex;
    };
    const Text texts[] = {
        {u"hello", "00 05 68 65 6C 6C 6F"},
        {u"A\u00E9\u20AC", "00 06 41 C3 A9 E2 82 AC"},
        {u"\u20AC\u20AC", "00 06 E2 82 AC E2 82 AC"},
    };
    for (const Text& t : texts) {
        const std::size_t units = std::u16string_view(t.units).size();
        const std::size_t encoded = FromHex(t.hex).size();
        const std::size_t largest = 2 + 3 * units;
        // For "hello" the largest form is 2 + 3 * 5 = 17 bytes and the real one 7, so the areas
        // are 18, 17, 16, 7 and 6. The text of two U+20AC really takes its largest form, 8 bytes,
        // so there some sizes repeat.
        for (const std::size_t area : {largest + 1, largest, largest - 1, encoded, encoded - 1}) {
            for (const Way way : kBothWays) {
                SCOPED_TRACE(Hex(FromHex(t.hex)) + " in an area of " + std::to_string(area) + ", " +
                             Name(way));
                RefusingSink buf(1000, false, area);
                std::ostream sink(&buf);
                CDataOutputStream out(sink);
                Writer writer(out, way);
                writer.Write(Utf{t.units});
                // The byte after the text shows that the writer's position is right: a gap or an
                // overlap would move or damage the 5A. End() comes before the checks so that they
                // see the finished output.
                writer.Write(Byte{0x5A});
                writer.End();
                EXPECT_EQ(Hex(buf.Output()), std::string(t.hex) + " 5A");
                EXPECT_EQ(out.Size(), static_cast<int>(encoded + 1));
            }
        }
    }
}

}  // namespace
