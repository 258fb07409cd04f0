// SPDX-License-Identifier: MIT
// CDataInputStream: every layout read back, the bytes each read consumes, the decoder's rules,
// the stream's flags, and counts that cannot be trusted.
#include "support/Batches.h"
#include "support/Bytes.h"
#include "support/EncodingTable.h"
#include "support/FdBuf.h"
#include "support/Paths.h"
#include "support/RandomValues.h"
#include "support/StreamBufs.h"
#include "support/Values.h"

#include <tarvon/TvnIOu.h>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

namespace {

using tarvon::io::CDataInputStream;
using tarvon::io::CDataOutputStream;
using tarvon::io::CEOFException;
using tarvon::io::CIOException;
using tarvon::io::CUTFDataFormatException;
using namespace tvntest;

// Each parameter is a row holding a value and the hex of its encoding. The tests below share it to
// read a row whole, cut short, and through a batch.
class ReadTable : public ::testing::TestWithParam<EncodingRow> {};

// The extra 5A byte marks where the value ends. Both counters must stop one short of the total,
// and the final ReadByte must return the marker, so a read that took too few or too many bytes
// fails.
TEST_P(ReadTable, ReadsTheValueAndConsumesExactlyItsBytes) {
    const std::string bytes = FromHex(GetParam().hex) + "\x5A";
    for (const Path path : kBothPaths) {
        SCOPED_TRACE(Name(path));
        OneByteBuf buf(bytes);
        std::istream source(&buf);
        const PathCheck check = Use(source, path);
        CDataInputStream in(source);
        const Value got = ReadValue(in, GetParam().value);
        EXPECT_TRUE(Same(got, GetParam().value)) << Describe(got);
        EXPECT_EQ(buf.Consumed(), bytes.size() - 1);
        // Consumed counts bytes taken and Asked counts bytes requested, so a reader that peeks at
        // the next byte without taking it passes the line above and fails here.
        EXPECT_EQ(buf.Asked(), bytes.size() - 1) << "looked past the value";
        EXPECT_TRUE(check.Taken()) << check.TieFlushes() << " flushes of the tied stream";
        EXPECT_EQ(in.ReadByte(), '\x5A');

        std::istringstream buffered(bytes);  // a buffer that holds all of it at once
        Use(buffered, path);
        CDataInputStream bufferedIn(buffered);
        EXPECT_TRUE(Same(ReadValue(bufferedIn, GetParam().value), GetParam().value));
        EXPECT_EQ(bufferedIn.ReadByte(), '\x5A');
    }
}

TEST_P(ReadTable, EveryStrictPrefixEndsInEndOfInput) {
    // Identifiers are read in bulk, which reports nothing: the end shows at the next byte.
    const bool bulk = IsIdentifier(GetParam().value);
    const std::string bytes = FromHex(GetParam().hex);
    for (const Path path : kBothPaths) {
        // The cut stops before the full length, so a four-byte encoding is tried with 0, 1, 2 and
        // 3 bytes and never complete.
        for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
            SCOPED_TRACE(Name(path) + " cut at " + std::to_string(cut));
            OneByteBuf buf(bytes.substr(0, cut));
            std::istream source(&buf);
            Use(source, path);
            CDataInputStream in(source);
            if (bulk) {
                // The short bulk read returns normally but leaves the stream's flags set, and the
                // ReadByte that follows turns them into the exception.
                EXPECT_NO_THROW(ReadValue(in, GetParam().value));
                EXPECT_THROW(in.ReadByte(), CEOFException);
            } else {
                EXPECT_THROW(ReadValue(in, GetParam().value), CEOFException);
            }
            // A failed read does not put back what it took: the bytes that were there are gone,
            // whichever way the end was reported.
            EXPECT_EQ(buf.Consumed(), cut);
            // End of input sets the eof and fail flags but not bad, which keeps it distinct from a
            // source that failed.
            EXPECT_TRUE(source.eof() && source.fail() && !source.bad());
        }
    }
}

TEST_P(ReadTable, TheSameThroughABatch) {
    // Identifiers are read in bulk, which reports nothing: the end shows at the next byte.
    const bool bulk = IsIdentifier(GetParam().value);
    // A byte first, read plainly, so that a batch finds a get area (a ChunkSource has none
    // before its first read) and takes its own way where the area holds the value.
    const std::string bytes = "\x5B" + FromHex(GetParam().hex) + "\x5A";
    for (const Path path : kBothPaths) {
        // Get areas that hold it all, that end inside the value, and none at all.
        for (const std::size_t chunk : {std::size_t{64}, std::size_t{3}, std::size_t{0}}) {
            SCOPED_TRACE(Name(path) + ", get areas of " + std::to_string(chunk));
            // For a four-byte value the input is six bytes: 5B, the value, 5A. With areas of three
            // bytes the first holds 5B and two value bytes, so the batch has to carry on across a
            // refill.
            ChunkSource chunks(bytes, chunk);
            OneByteBuf unbuffered(bytes);
            // The cast gives both arms of the conditional one type. The two buffer classes are
            // unrelated, so without it the expression would not compile.
            std::istream source(chunk > 0 ? static_cast<std::streambuf*>(&chunks) : &unbuffered);
            const PathCheck check = Use(source, path);
            CDataInputStream in(source);
            EXPECT_EQ(in.ReadByte(), '\x5B');
            {
                // The inner block destroys the batch before the consumed bytes are counted and
                // before the plain stream is read again, so both checks see the state a finished
                // batch leaves behind.
                CDataInputStream::Batch batch(in);
                const Value got = ReadValue(batch, GetParam().value);
                EXPECT_TRUE(Same(got, GetParam().value)) << Describe(got);
            }
            EXPECT_EQ(chunk > 0 ? chunks.Consumed() : unbuffered.Consumed(), bytes.size() - 1);
            EXPECT_TRUE(check.Taken()) << check.TieFlushes() << " flushes of the tied stream";
            EXPECT_EQ(in.ReadByte(), '\x5A');
        }
        // Every strict prefix ends in end of input, with the bytes taken consumed.
        for (std::size_t cut = 1; cut + 1 < bytes.size(); ++cut) {
            // Cuts start at 1, which keeps the leading 5B readable, and end one byte short of the
            // complete value. For a four-byte value they are 1 to 4, leaving 0 to 3 value bytes
            // for the batch.
            SCOPED_TRACE(Name(path) + " cut at " + std::to_string(cut));
            ChunkSource chunks(bytes.substr(0, cut), 3);
            std::istream source(&chunks);
            Use(source, path);
            CDataInputStream in(source);
            EXPECT_EQ(in.ReadByte(), '\x5B');
            {
                CDataInputStream::Batch batch(in);
                if (bulk) {
                    EXPECT_NO_THROW(ReadValue(batch, GetParam().value));
                } else {
                    // The exception is caught while the batch is still alive, so its destructor
                    // then runs on a stream that has already failed, and the counts and flags
                    // below are checked after that.
                    EXPECT_THROW(ReadValue(batch, GetParam().value), CEOFException);
                }
            }
            // The probe goes through the plain stream after the batch has ended, so the flags set
            // by a short bulk read must outlive the batch.
            if (bulk) {
                EXPECT_THROW(in.ReadByte(), CEOFException);
            }
            EXPECT_EQ(chunks.Consumed(), cut);
            EXPECT_TRUE(source.eof() && source.fail() && !source.bad());
        }
    }
}

// GoogleTest builds the test names from these, so row names must be unique and made of letters,
// digits and underscores.
std::string RowName(const ::testing::TestParamInfo<EncodingRow>& row) { return row.param.name; }

INSTANTIATE_TEST_SUITE_P(EveryKind, ReadTable, ::testing::ValuesIn(EncodingTable()), RowName);

// A tied stream is flushed before each byte taken, so a reader with one goes byte by byte.
TEST(DataInputStream, ATiedStreamIsFlushedBeforeEveryByte) {
    SyncCounter tieBuf;
    std::ostream tie(&tieBuf);
    // Nine bytes: four for the int 258, two for the string's count, two for its characters and one
    // for the last byte.
    std::istringstream source(FromHex("00 00 01 02 00 02 61 62 5A"));
    source.tie(&tie);
    CDataInputStream in(source);
    EXPECT_EQ(in.ReadInt(), 258);
    // Input from a standard stream flushes the tied stream first, so one flush per byte gives four
    // for the int. A bulk read of the four bytes would show fewer.
    EXPECT_EQ(tieBuf.Syncs(), 4);
    EXPECT_EQ(in.ReadUTF(), u"ab");
    EXPECT_EQ(in.ReadByte(), '\x5A');
    // The string adds four flushes, two for its count and two for its characters, and the single
    // byte adds one, making nine in all.
    EXPECT_EQ(tieBuf.Syncs(), 4 + 4 + 1);
}

TEST(DataInputStream, RandomValuesOfEveryKindRoundTrip) {
    // The fixed seed makes each run produce the same sequence, so a failure can be repeated.
    std::mt19937_64 rng(20261222);
    std::vector<Value> values;
    for (int i = 0; i < 5000; ++i) {
        // The remainder by the variant's size picks the index of an alternative, so a kind added
        // to Value is drawn here without changing this test.
        values.push_back(
            RandomValue(rng, static_cast<std::size_t>(rng() % std::variant_size_v<Value>)));
    }
    std::stringstream stream;
    CDataOutputStream out(stream);
    for (const auto& v : values) {
        WriteValue(out, v);
    }
    CDataInputStream in(stream);
    for (const auto& v : values) {
        // The encoding carries no type tag, so the written value is passed along to tell ReadValue
        // which kind to read.
        const Value got = ReadValue(in, v);
        // The test stops at the first mismatch, because after one wrong read the stream may be out
        // of step and later differences would mean nothing.
        ASSERT_TRUE(Same(got, v)) << Describe(v) << " read as " << Describe(got);
    }
    EXPECT_THROW(in.ReadByte(), CEOFException);
}

struct UtfCase {
    const char* name;
    const char* hex;
    std::optional<std::u16string> units;  // empty: malformed
    // Includes the two count bytes. For malformed input it counts up to the byte at which decoding
    // gives up, so a bad lead byte right after the count gives 3, whatever the count promised.
    std::size_t consumed;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of UtfCase.
// Without it a failing parameter would be printed as raw bytes.
void PrintTo(const UtfCase& c, std::ostream* os) { *os << c.name << ": " << c.hex; }

class ReadUtf : public ::testing::TestWithParam<UtfCase> {};

// The same case goes through the decoder from a one-byte source, a full buffer, a reused string, a
// batch and split get areas. All of them must agree on the result and on the number of bytes
// taken, even when the string is rejected.
TEST_P(ReadUtf, DecodesOrRejectsTakingExactlyTheseBytes) {
    const UtfCase& c = GetParam();
    for (const Path path : kBothPaths) {
        SCOPED_TRACE(Name(path));
        // The padding bytes are not valid continuation bytes, and there are enough of them that a
        // decoder reading too far would move the counters instead of running into the end of
        // input.
        OneByteBuf buf(FromHex(c.hex) + "\x5A\x5A\x5A");
        std::istream source(&buf);
        const PathCheck check = Use(source, path);
        CDataInputStream in(source);
        if (c.units) {
            EXPECT_EQ(Units(in.ReadUTF()), Units(*c.units));
        } else {
            EXPECT_THROW(in.ReadUTF(), CUTFDataFormatException);
        }
        EXPECT_EQ(buf.Consumed(), c.consumed);
        EXPECT_EQ(buf.Asked(), c.consumed) << "looked past what it took";
        // Malformed text is an error in the data, not in the stream: the exception is thrown but
        // no flag is set, so the caller can go on reading from the byte after.
        EXPECT_TRUE(source.good());
        EXPECT_TRUE(check.Taken());

        // A buffer that holds the whole string, as the in-buffer decoder sees it.
        std::istringstream buffered(FromHex(c.hex) + "\x5A\x5A\x5A");
        Use(buffered, path);
        CDataInputStream bufferedIn(buffered);
        if (c.units) {
            EXPECT_EQ(Units(bufferedIn.ReadUTF()), Units(*c.units));
        } else {
            EXPECT_THROW(bufferedIn.ReadUTF(), CUTFDataFormatException);
        }
        // The string starts at position 0, so the read position equals the number of bytes taken.
        // A failed stream would report -1 here.
        EXPECT_EQ(buffered.tellg(), static_cast<std::streamoff>(c.consumed));
        EXPECT_TRUE(buffered.good());

        // Into a reused string, byte by byte and in the buffer: the same outcome and bytes
        // taken; the string is empty after a throw.
        OneByteBuf oneByte(FromHex(c.hex) + "\x5A");
        std::istream fromOneByte(&oneByte);
        std::istringstream fromBuffer(FromHex(c.hex) + "\x5A");
        // The cast gives both list elements the type std::istream*, which the loop's initializer
        // list needs in order to be deduced.
        for (std::istream* from : {&fromOneByte, static_cast<std::istream*>(&fromBuffer)}) {
            Use(*from, path);
            CDataInputStream reusing(*from);
            // The old content is longer than any expected result, so a read that appended to it or
            // left its tail in place would not compare equal.
            std::u16string out(100, u'x');
            if (c.units) {
                reusing.ReadUTF(out);
                EXPECT_EQ(Units(out), Units(*c.units));
            } else {
                EXPECT_THROW(reusing.ReadUTF(out), CUTFDataFormatException);
                EXPECT_TRUE(out.empty());
            }
        }
        // Each of the two sources was read once in the loop, so their totals can be checked
        // together afterwards, against the same expected count.
        EXPECT_EQ(oneByte.Consumed(), c.consumed);
        EXPECT_EQ(fromBuffer.tellg(), static_cast<std::streamoff>(c.consumed));

        // Through a batch, whose own decoder takes a whole string that the area holds, into a
        // reused string: the same outcome, bytes taken and empty string after a throw.
        {
            std::istringstream batched(FromHex(c.hex) + "\x5A");
            Use(batched, path);
            CDataInputStream batchedIn(batched);
            std::u16string out(100, u'x');
            {
                // The batch ends before tellg is called, so the position seen is the one it hands
                // back to the stream.
                CDataInputStream::Batch batch(batchedIn);
                if (c.units) {
                    batch.ReadUTF(out);
                    EXPECT_EQ(Units(out), Units(*c.units));
                } else {
                    EXPECT_THROW(batch.ReadUTF(out), CUTFDataFormatException);
                    EXPECT_TRUE(out.empty());
                }
            }
            EXPECT_EQ(batched.tellg(), static_cast<std::streamoff>(c.consumed));
        }

        // Get areas that end where the string ends, and one byte before.
        const std::string bytes = FromHex(c.hex) + "\x5A";
        // The empty string is the smallest case: with its marker it is three bytes, giving areas
        // of 2 and 1. The lower bound of 1 keeps the area size from reaching zero.
        for (const std::size_t chunk :
             {bytes.size() - 1, std::max<std::size_t>(bytes.size() - 2, 1)}) {
            ChunkSource chunks(bytes, chunk);
            std::istream chunked(&chunks);
            Use(chunked, path);
            CDataInputStream chunkedIn(chunked);
            if (c.units) {
                EXPECT_EQ(Units(chunkedIn.ReadUTF()), Units(*c.units));
            } else {
                EXPECT_THROW(chunkedIn.ReadUTF(), CUTFDataFormatException);
            }
            EXPECT_EQ(chunks.Consumed(), c.consumed) << "get areas of " << chunk;
        }
    }
}

// In each row the first two bytes are the payload length and the last field is that length's two
// bytes plus the payload bytes taken. A form that would cross the length is refused at its lead:
// 00 01 C3 A9 takes 3 bytes and leaves A9. Surrogates are coded one by one: ED A0 BD is D83D and
// ED B8 80 is DE00, together U+1F600. In the long ASCII error the length is hex 12, or 18, and the
// bad byte comes last, so 2 + 18 = 20 bytes are taken.
const UtfCase utfCases[] = {
    {"Empty", "00 00", u"", 2},
    {"ZeroAsTwoBytes", "00 02 C0 80", std::u16string(1, u'\0'), 4},
    {"ZeroAsOneByte", "00 01 00", std::u16string(1, u'\0'), 3},
    {"OverlongThreeByteZero", "00 03 E0 80 80", std::u16string(1, u'\0'), 5},
    {"OverlongTwoByte7F", "00 02 C1 BF", u"\u007F", 4},
    {"SurrogatesPassThrough", "00 06 ED A0 BD ED B8 80", u"\U0001F600", 8},
    {"LoneLowSurrogate", "00 03 ED B0 80", std::u16string(1, char16_t{0xDC00}), 5},
    {"CountStopsDecoding", "00 01 41 42", u"A", 3},
    {"PairBeyondCountRejectedBeforeReadingOn", "00 01 C3 A9", std::nullopt, 3},
    {"TripleBeyondCountRejectedBeforeReadingOn", "00 02 E2 82 AC", std::nullopt, 3},
    {"BadSecondOfPair", "00 02 C3 41", std::nullopt, 4},
    {"BothContinuationsTakenBeforeTesting", "00 03 E2 41 41", std::nullopt, 5},
    {"BadThirdOfTriple", "00 03 E2 82 41", std::nullopt, 5},
    {"ContinuationAsLead", "00 01 80", std::nullopt, 3},
    {"ContinuationBFAsLead", "00 01 BF", std::nullopt, 3},
    {"FourByteLead", "00 04 F0 9F 98 80", std::nullopt, 3},
    {"FFLead", "00 01 FF", std::nullopt, 3},
    {"ErrorAfterGoodUnits", "00 04 41 42 43 80", std::nullopt, 6},
    // Runs of ASCII, which the in-buffer decoder takes eight bytes at a time.
    {"ErrorAfterBlocksOfAscii", "00 12 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 80",
     std::nullopt, 20},
    {"CountStopsARunOfAscii", "00 09 41 41 41 41 41 41 41 41 41 42", u"AAAAAAAAA", 11},
    {"AsciiBlockAfterAPair", "00 0B C3 A9 61 61 61 61 61 61 61 61 61", u"\u00E9aaaaaaaaa", 13},
    {"ZeroBytesInARun", "00 09 41 00 41 00 41 00 41 00 41", std::u16string(u"A\0A\0A\0A\0A", 9),
     11},
};

std::string UtfName(const ::testing::TestParamInfo<UtfCase>& c) { return c.param.name; }

INSTANTIATE_TEST_SUITE_P(Cases, ReadUtf, ::testing::ValuesIn(utfCases), UtfName);

TEST(DataInputStream, EndOfInputInsideAStringIsEndOfInput) {
    // The continuation bytes of a form are taken before they are tested, so running out
    // there is end of input, not a format error.
    for (const Path path : kBothPaths) {
        // The first input promises three bytes and has a bad second one, but the third is fetched
        // before any test, so the end is met first. The others lack a continuation byte, three of
        // five characters, and half of the count.
        for (const char* hex : {"00 03 E2 41", "00 02 C0", "00 05 41 42", "00"}) {
            SCOPED_TRACE(Name(path) + " " + hex);
            std::istringstream source(FromHex(hex));
            Use(source, path);
            CDataInputStream in(source);
            EXPECT_THROW(in.ReadUTF(), CEOFException);
        }
    }
}

TEST(DataInputStream, LongestEncodedStringReadsBack) {
    std::stringstream stream;
    CDataOutputStream out(stream);
    // U+FFFF takes three bytes, and 21845 times 3 is 65535, the largest length that the two count
    // bytes can express.
    const std::u16string text(21845, u'\uFFFF');
    out.WriteUTF(text.c_str());
    CDataInputStream in(stream);
    EXPECT_EQ(in.ReadUTF(), text);
}

TEST(DataInputStream, FlagsAreTestedEndOfInputFirst) {
    struct FlagCase {
        const char* name;
        std::ios::iostate flags;
        bool eof;  // else CIOException
    };
    const FlagCase cases[] = {
        {"eof", std::ios::eofbit, true},
        {"eof and bad", std::ios::eofbit | std::ios::badbit, true},
        {"eof and fail", std::ios::eofbit | std::ios::failbit, true},
        {"bad", std::ios::badbit, false},
        {"fail", std::ios::failbit, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream source("abc");
        // The flags are set before anything is read, so the exception can come from nothing but
        // the flag test, and the string's first character must still be there at the end.
        source.setstate(c.flags);
        CDataInputStream in(source);
        if (c.eof) {
            EXPECT_THROW(in.Read(), CEOFException);
        } else {
            // EXPECT_THROW with CIOException would also accept a class derived from it, so the
            // end-of-input exception is caught first and counted as a failure.
            try {
                in.Read();
                ADD_FAILURE() << "no exception";
            } catch (const CEOFException&) {
                ADD_FAILURE() << "CEOFException";
            } catch (const CIOException&) {
            }
        }
        // The flags would make the next read throw again. That it succeeds shows that Close resets
        // them and leaves the source usable.
        in.Close();
        EXPECT_EQ(in.Read(), 'a');  // nothing was taken
    }
}

TEST(DataInputStream, AThrowingSourceFailsTheStream) {
    for (const Path path : kBothPaths) {
        SCOPED_TRACE(Name(path));
        ThrowingSource buf("abc");
        std::istream source(&buf);
        Use(source, path);
        CDataInputStream in(source);
        // Takes a and b, leaving one byte. The int below therefore gets c and then runs into the
        // source's exception in the middle of a value.
        EXPECT_EQ(in.ReadShort(), 0x6162);
        EXPECT_THROW(in.ReadInt(), CIOException);  // the stream caught it and set its bad flag
        EXPECT_TRUE(source.bad() && source.fail() && !source.eof());
        // The bad flag stays set, so later reads keep failing until the flags are cleared.
        EXPECT_THROW(in.ReadByte(), CIOException);
    }

    ThrowingSource buf2("a");
    std::istream masked(&buf2);
    // With badbit in its exception mask a standard stream rethrows what the buffer threw instead
    // of swallowing it, so the caller sees the source's own type rather than CIOException.
    masked.exceptions(std::ios::badbit);
    CDataInputStream in2(masked);
    EXPECT_THROW(in2.ReadShort(), std::runtime_error);  // the source's own, under the mask
}

TEST(DataInputStream, SingleBytesAndTheirSignedness) {
    std::istringstream source(FromHex("FF FF 02 00 80 00"));
    CDataInputStream in(source);
    // The cast is needed because plain char is unsigned on some hosts, where FF would compare as
    // 255 instead of -1.
    EXPECT_EQ(static_cast<signed char>(in.ReadByte()), -1);
    EXPECT_EQ(in.ReadUnsignedByte(), 255);
    // The byte here is 02: a boolean is true for more than the value 01.
    EXPECT_TRUE(in.ReadBoolean());
    EXPECT_FALSE(in.ReadBoolean());
    EXPECT_EQ(in.ReadUnsignedShort(), 0x8000);
    // The unsigned short took the last two bytes, so this read starts exactly at the end.
    EXPECT_THROW(in.ReadShort(), CEOFException);
}

TEST(DataInputStream, ReadIntWithThreeBytesLeftConsumesThem) {
    OneByteBuf buf(FromHex("01 02 03"));
    std::istream source(&buf);
    CDataInputStream in(source);
    EXPECT_THROW(in.ReadInt(), CEOFException);
    EXPECT_EQ(buf.Consumed(), 3U);
}

TEST(DataInputStream, SkipBytes) {
    OneByteBuf buf("abcdefg");
    std::istream source(&buf);
    CDataInputStream in(source);
    EXPECT_EQ(in.SkipBytes(0), 0);
    EXPECT_EQ(in.SkipBytes(-5), 0);
    EXPECT_EQ(buf.Consumed(), 0U);
    // Skips a to e, so the next byte is f and just g remains for the skip of five that must fail.
    EXPECT_EQ(in.SkipBytes(5), 5);
    EXPECT_EQ(in.ReadByte(), 'f');
    EXPECT_THROW(in.SkipBytes(5), CEOFException);
    // The failed skip still took the one byte that was left, which brings the total to all seven.
    EXPECT_EQ(buf.Consumed(), 7U);
}

TEST(DataInputStream, AShortBulkReadShowsAtTheNextByte) {
    std::istringstream source("wxyz");
    CDataInputStream in(source);
    char buffer[12] = {};
    // The arguments are the offset and the count: 2 + 10 just fills the twelve-byte buffer. The
    // result is the number of bytes that arrived, here 4, and the shortfall raises nothing.
    EXPECT_EQ(in.Read(buffer, 2, 10), 4);
    EXPECT_EQ(std::string(buffer + 2, 4), "wxyz");
    EXPECT_THROW(in.ReadByte(), CEOFException);
    // Close has to come before the seek, since seekg does nothing while the fail flag is set.
    in.Close();
    source.seekg(0);
    EXPECT_EQ(in.ReadByte(), 'w');
}

TEST(DataInputStream, BulkReadOfNothingTakesNothing) {
    std::istringstream source("ab");
    CDataInputStream in(source);
    char buffer[2] = {'-', '-'};
    EXPECT_EQ(in.Read(buffer, 0, 0), 0);
    EXPECT_EQ(in.Read(buffer, 0, -3), 0);
    EXPECT_TRUE(source.good());
    EXPECT_EQ(in.ReadByte(), 'a');
}

// The buffer forms: room on entry, what comes back, and what is left in the stream.
struct ArrayCase {
    const char* name;
    // Selects ReadCharArray over ReadByteArray. Room and length are in bytes for both, so two
    // units count as 4.
    bool chars;
    const char* hex;      // the stream, count first, then "5A" as the next value
    int room;             // bytes
    int length;           // *length afterwards
    bool throws;          // CIOException
    const char* payload;  // hex of the bytes expected in the buffer
};

void PrintTo(const ArrayCase& c, std::ostream* os) { *os << c.name; }

class ArrayRoom : public ::testing::TestWithParam<ArrayCase> {};

// The length argument goes in as the room and comes back as the size the stream announced, also
// when the call throws, so a caller can learn how much room the value needed.
TEST_P(ArrayRoom, NeverWritesPastTheRoomAndStaysInStep) {
    const ArrayCase& c = GetParam();
    std::istringstream source(FromHex(c.hex));
    CDataInputStream in(source);
    // Guard bytes around the room show any write past it.
    std::vector<unsigned char> memory(static_cast<std::size_t>(c.room) + 16, 0xEE);
    // Eight guard bytes lie on each side of the room. The offset is a multiple of the size of
    // char16_t, so the buffer stays aligned for units.
    char* buffer = reinterpret_cast<char*>(memory.data() + 8);
    int length = c.room;
    if (c.throws) {
        if (c.chars) {
            EXPECT_THROW(in.ReadCharArray(reinterpret_cast<char16_t*>(buffer), &length),
                         CIOException);
        } else {
            EXPECT_THROW(in.ReadByteArray(buffer, &length), CIOException);
        }
    } else if (c.chars) {
        in.ReadCharArray(reinterpret_cast<char16_t*>(buffer), &length);
    } else {
        in.ReadByteArray(buffer, &length);
    }
    EXPECT_EQ(length, c.length);
    const std::string payload = FromHex(c.payload);
    if (c.chars) {
        // Units arrive low byte first and land as host units.
        for (std::size_t i = 0; i + 1 < payload.size(); i += 2) {
            char16_t unit;
            std::memcpy(&unit, buffer + i, 2);
            // The expected unit is put together by shifts, not by copying, so the check does not
            // depend on the host's byte order: AC 20 must give 20AC.
            EXPECT_EQ(unit,
                      static_cast<char16_t>(static_cast<unsigned char>(payload[i]) |
                                            (static_cast<unsigned char>(payload[i + 1]) << 8)));
        }
    } else {
        EXPECT_EQ(Hex(std::string(buffer, payload.size())), Hex(payload));
    }
    for (std::size_t i = 0; i < memory.size(); ++i) {
        // Skips just the bytes that were meant to be written. When the value does not fit the
        // payload is empty, so the room itself must be untouched as well as the guards.
        if (i < 8 + payload.size() && i >= 8) continue;
        ASSERT_EQ(memory[i], 0xEE) << "byte " << i << " of the guarded memory was written";
    }
    // Clearing the flags leaves position as the one thing tested: the marker comes back only if
    // the whole value, skipped or stored, was taken.
    source.clear();
    EXPECT_EQ(in.ReadByte(), '\x5A');
}

// A unit is two bytes, so two units need 4 and do not fit a room of 3. Negative counts carry no
// payload and do not throw: -1 bytes is reported as -1, and -2 units as -4. Doubling the smallest
// int would overflow, so it is reported as INT_MIN.
const ArrayCase arrayCases[] = {
    {"BytesFit", false, "00 00 00 03 61 62 63 5A", 3, 3, false, "61 62 63"},
    {"BytesFitWithRoomToSpare", false, "00 00 00 02 61 62 5A", 8, 2, false, "61 62"},
    {"BytesTooBigAreSkipped", false, "00 00 00 04 61 62 63 64 5A", 3, 4, true, ""},
    {"BytesZeroCount", false, "00 00 00 00 5A", 4, 0, false, ""},
    {"BytesNegativeCount", false, "FF FF FF FF 5A", 4, -1, false, ""},
    {"BytesIntoNoRoom", false, "00 00 00 01 61 5A", 0, 1, true, ""},
    {"CharsFit", true, "00 00 00 02 41 00 AC 20 5A", 4, 4, false, "41 00 AC 20"},
    {"CharsTooBigAreSkipped", true, "00 00 00 02 41 00 AC 20 5A", 3, 4, true, ""},
    {"CharsNegativeCountIsDoubled", true, "FF FF FF FE 5A", 4, -4, false, ""},
    {"CharsHugeNegativeCountSaturates", true, "80 00 00 00 5A", 4, INT_MIN, false, ""},
};

std::string ArrayName(const ::testing::TestParamInfo<ArrayCase>& c) { return c.param.name; }

INSTANTIATE_TEST_SUITE_P(Cases, ArrayRoom, ::testing::ValuesIn(arrayCases), ArrayName);

// A payload too big for the room is skipped exactly: the source is never asked for the byte
// after it. On a pipe whose writer sent the value and now waits for an answer, asking for that
// byte would block; on a source that fails past its data, it would fail a complete value.
TEST(DataInputStream, SkippingAPayloadTakesExactlyItsBytes) {
    const struct {
        const char* name;
        bool chars;
        const char* hex;
    } cases[] = {{"bytes", false, "00 00 00 04 61 62 63 64"},
                 {"chars", true, "00 00 00 02 41 00 AC 20"},
                 {"long bytes", false, "00 00 20 01"}};  // 8193 bytes follow: more than a piece
    for (const auto& c : cases) {
        std::string bytes = FromHex(c.hex);
        // The long case spells out just its count, hex 2001, which is 8193, and the payload is
        // added here.
        bytes.resize(bytes.size() + (c.name[0] == 'l' ? 8193 : 0), 'x');
        for (const Path path : kBothPaths) {
            SCOPED_TRACE(std::string(c.name) + ", " + Name(path));
            // Two bytes are fewer than any of the three payloads, so each case takes the skipping
            // path.
            char room[2] = {};
            const auto read = [&](CDataInputStream& in) {
                // Set anew on each call, because the read overwrites it with the announced size.
                // Kept from the first call, it would claim more room than there is.
                int length = sizeof room;
                if (c.chars) {
                    EXPECT_THROW(in.ReadCharArray(reinterpret_cast<char16_t*>(room), &length),
                                 CIOException);
                } else {
                    EXPECT_THROW(in.ReadByteArray(room, &length), CIOException);
                }
            };
            OneByteBuf pipeLike(bytes);
            std::istream fromPipe(&pipeLike);
            Use(fromPipe, path);
            CDataInputStream pipeIn(fromPipe);
            read(pipeIn);
            EXPECT_EQ(pipeLike.Consumed(), bytes.size());
            EXPECT_EQ(pipeLike.Asked(), bytes.size()) << "asked for the byte after the value";
            EXPECT_TRUE(fromPipe.good());

            // This source throws when asked for anything past its data, so a single request too
            // many would set the bad flag that the check below looks for.
            ThrowingSource failsPastTheData(bytes);
            std::istream fromSource(&failsPastTheData);
            Use(fromSource, path);
            CDataInputStream sourceIn(fromSource);
            read(sourceIn);
            EXPECT_TRUE(fromSource.good()) << "the complete value failed the stream";
        }
    }
}

// Host-independent: on a little-endian host the buffer holds the units as they came.
TEST(DataInputStream, CharArrayUnitsAreLowByteFirstOnEveryHost) {
    std::istringstream source(FromHex("00 00 00 02 41 00 AC 20"));
    CDataInputStream in(source);
    char16_t units[2] = {};
    // The room is given in bytes, not units: 4 for the two units.
    int length = sizeof units;
    in.ReadCharArray(units, &length);
    EXPECT_EQ(units[0], u'A');
    EXPECT_EQ(units[1], u'\u20AC');
}

TEST(DataInputStream, HugeCharCountIsSkippedToTheEnd) {
    // 2^30 units would be 2^31 bytes: more than any room. The input ends during the skip.
    std::istringstream source(FromHex("40 00 00 00 41 00"));
    CDataInputStream in(source);
    char16_t units[4] = {};
    int length = sizeof units;
    EXPECT_THROW(in.ReadCharArray(units, &length), CIOException);
    // The size in bytes, 2147483648, is one more than an int can hold, so the reported length
    // stops at INT_MAX instead of wrapping to a negative number.
    EXPECT_EQ(length, INT_MAX);
    // The units that did arrive belong to a value that could not fit, so they are skipped and not
    // stored.
    EXPECT_EQ(units[0], 0);
    EXPECT_THROW(in.ReadByte(), CEOFException);
}

TEST(DataInputStream, AllocatingArrayFormsTrustOnlyTheData) {
    // The count promises 2147483647 bytes and ten follow. The read has to end at the end of the
    // data, whatever the count says.
    std::istringstream source(FromHex("7F FF FF FF 01 02 03 04 05 06 07 08 09 0A"));
    CDataInputStream in(source);
    EXPECT_THROW(in.ReadByteArray(), CEOFException);
    EXPECT_TRUE(source.eof());

    std::istringstream chars(FromHex("7F FF FF FF 41 00"));
    CDataInputStream charIn(chars);
    EXPECT_THROW(charIn.ReadCharArray(), CEOFException);

    // The counts are -1 and the smallest int. Each gives an empty result and takes its own four
    // bytes and no more, so the marker is next.
    std::istringstream negative(FromHex("FF FF FF FF 80 00 00 00 5A"));
    CDataInputStream negIn(negative);
    EXPECT_TRUE(negIn.ReadByteArray().empty());
    EXPECT_TRUE(negIn.ReadCharArray().empty());
    EXPECT_EQ(negIn.ReadByte(), '\x5A');
}

TEST(DataInputStream, AllocatingArrayFormsReadPayloadsLongerThanAChunk) {
    std::vector<char> bytes(200000);
    std::u16string units(100001, u'\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    // The multiplier is odd, so the pattern runs through all 65536 unit values before it repeats,
    // zeros and lone surrogates included.
    for (std::size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(i * 31);
    std::stringstream stream;
    CDataOutputStream out(stream);
    out.WriteByteArray(bytes.data(), static_cast<int>(bytes.size()));
    // The writer takes the count in units, unlike the reader's buffer form, which takes its room
    // in bytes. The payload here is 200002 bytes.
    out.WriteCharArray(units.data(), static_cast<int>(units.size()));
    CDataInputStream in(stream);
    EXPECT_EQ(in.ReadByteArray(), bytes);
    EXPECT_EQ(in.ReadCharArray(), units);
}

TEST(DataInputStream, ShortIdentifierReadsAreZeroFilledAndShowLater) {
    std::istringstream source(FromHex("01 02 03"));
    CDataInputStream in(source);
    const CUUID id = in.ReadUUID();
    // Three bytes arrived, and the other thirteen must read as zero rather than hold whatever was
    // in memory.
    EXPECT_EQ(Describe(id), "uuid 01 02 03 00 00 00 00 00 00 00 00 00 00 00 00 00");
    EXPECT_THROW(in.ReadByte(), CEOFException);
    // Clears the flags left by the short read, so the next identifier makes a fresh attempt at the
    // end of the input and comes back all zero.
    in.Close();
    const CUID uid = in.ReadUID();  // at the end: nothing more arrives
    EXPECT_EQ(Describe(uid), "uid 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
}

TEST(DataInputStream, CopiesReadFromTheSameStream) {
    std::istringstream source("ab");
    CDataInputStream in(source);
    // The copy refers to the same source and keeps no position of its own, so the two take turns
    // on one sequence of bytes.
    CDataInputStream copy(in);
    EXPECT_EQ(in.ReadByte(), 'a');
    EXPECT_EQ(copy.ReadByte(), 'b');
}

TEST(DataInputStream, ThroughARealFile) {
    const auto values = MixedRecord(500);
    const std::string path =
        ::testing::TempDir() + "tvniou-file-test-" +
        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".bin";
    {
        // The inner block closes the file before it is opened again for reading, so nothing is
        // left in the writer's buffer.
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        CDataOutputStream out(file);
        for (const auto& v : values) WriteValue(out, v);
        out.Flush();
    }
    std::ifstream file(path, std::ios::binary);
    CDataInputStream in(file);
    for (const auto& v : values) {
        ASSERT_TRUE(Same(ReadValue(in, v), v)) << Describe(v);
    }
    EXPECT_THROW(in.ReadByte(), CEOFException);
    std::remove(path.c_str());
}

#if !defined(_WIN32)
TEST(DataInputStream, ThroughARealPipe) {
    const auto values = MixedRecord(2000);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // A pipe holds a limited amount, so writing everything before reading could block for good,
    // and the writer gets its own thread. It refers to values without copying them, so the vector
    // must live until the join.
    std::thread writer([&values, fd = fds[1]] {
        FdBuf buf(fd);
        std::ostream sink(&buf);
        CDataOutputStream out(sink);
        for (const auto& v : values) WriteValue(out, v);
        out.Flush();
    });  // the descriptor closes with buf: the reader sees the end
    FdBuf buf(fds[0]);
    std::istream source(&buf);
    CDataInputStream in(source);
    for (const auto& v : values) {
        ASSERT_TRUE(Same(ReadValue(in, v), v)) << Describe(v);
    }
    // A pipe reports its end once the writing side is closed, so this read waits for the writer's
    // buffer to be destroyed and has to come before the join.
    EXPECT_THROW(in.ReadByte(), CEOFException);
    writer.join();
}
#endif

}  // namespace
