// SPDX-License-Identifier: MIT
// GetLastFailure and Describe: each cause that a reader and a writer record, whichever
// exception carries it and whatever the stream's mask, and what resets it.
#include "support/Bytes.h"
#include "support/StreamBufs.h"

#include <tarvon/TvnIOu.h>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <typeinfo>

namespace {

using tarvon::io::CDataInputStream;
using tarvon::io::CDataOutputStream;
using tarvon::io::EFailure;
using namespace tvntest;

// One failing read: the call is made on a reader over the bytes of hex, and afterwards the reader
// must name the cause. Whether the call throws is left open, since that depends on the case and on
// the stream's mask.
struct ReadCase {
    const char* name;
    std::string hex;      // the input
    bool throwsAtTheEnd;  // a stream buffer that throws, not one that ends
    std::function<void(CDataInputStream&)> read;
    EFailure cause;
};

// GoogleTest finds this overload by the argument's type and shows the name instead of the object's
// raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

const ReadCase kReads[] = {
    {"IntCut", "00 00 01", false, [](CDataInputStream& in) { in.ReadInt(); }, EFailure::EndOfInput},
    {"StringCut", "00 04 41 42", false, [](CDataInputStream& in) { in.ReadUTF(); },
     EFailure::EndOfInput},
    {"ShortBulkReadThrowsNothing", "01 02 03", false,
     [](CDataInputStream& in) {
         // Three of the eight bytes exist; the call returns 3, and the short read is recorded all
         // the same.
         char bytes[8];
         EXPECT_EQ(in.Read(bytes, 0, 8), 3);
     },
     EFailure::EndOfInput},
    {"IdentifierCut", "01 02 03", false, [](CDataInputStream& in) { in.ReadUUID(); },
     EFailure::EndOfInput},
    {"ArrayCut", "00 00 00 04 01 02", false, [](CDataInputStream& in) { in.ReadByteArray(); },
     EFailure::EndOfInput},
    {"BulkIntsCut", "00 00 00 01 00 00", false,
     [](CDataInputStream& in) {
         // Two ints need eight bytes and the input has six, so the cut falls inside the second.
         int values[2];
         in.ReadInts(values, 2);
     },
     EFailure::EndOfInput},
    {"BufferThrows", "00 00", true, [](CDataInputStream& in) { in.ReadInt(); },
     EFailure::StreamFailed},
    {"BufferThrowsInABulkRead", "00 00", true,
     [](CDataInputStream& in) {
         char bytes[8];
         in.Read(bytes, 0, 8);
     },
     EFailure::StreamFailed},
    {"ArrayOverItsLimit", "00 00 00 03 01 02 03", false,
     [](CDataInputStream& in) {
         // All three bytes are there, so only the limit of 2 can be the cause.
         in.SetArrayLimit(2);
         in.ReadByteArray();
     },
     EFailure::ArrayLimit},
    {"TransactionOverItsLimit", "00 00 00 03", false,
     [](CDataInputStream& in) {
         // The int needs four bytes, one more than the transaction may keep, although the input
         // holds all four.
         in.SetTransactionLimit(3);
         in.StartTransaction();
         in.ReadInt();
     },
     EFailure::TransactionLimit},
    {"MalformedString", "00 01 80", false, [](CDataInputStream& in) { in.ReadUTF(); },
     EFailure::MalformedText},
    {"UnpairedSurrogateAsUtf8", "00 03 ED A0 80", false,
     [](CDataInputStream& in) { in.ReadString(); }, EFailure::MalformedText},
    {"ArrayLargerThanTheRoom", "00 00 00 03 01 02 03", false,
     [](CDataInputStream& in) {
         // On the way in, length tells the reader how much room the array has: 2, for an array of
         // 3.
         char bytes[2];
         int length = 2;
         in.ReadByteArray(bytes, &length);
     },
     EFailure::NoRoom},
};

class ReadCause : public ::testing::TestWithParam<ReadCase> {};

INSTANTIATE_TEST_SUITE_P(Causes, ReadCause, ::testing::ValuesIn(kReads),
                         [](const auto& row) { return std::string(row.param.name); });

// The same cause with the stream's exception mask at none and at every flag, where the
// stream's own exception carries the end of input or the failure.
TEST_P(ReadCause, IsRecordedWhateverCarriesIt) {
    for (const std::ios_base::iostate mask :
         {std::ios_base::goodbit,
          std::ios_base::eofbit | std::ios_base::failbit | std::ios_base::badbit}) {
        SCOPED_TRACE(mask);
        ThrowingSource throwing(FromHex(GetParam().hex));
        std::istringstream ends(FromHex(GetParam().hex));
        // Both sources are built, but only one feeds the stream. The cast gives the two arms of
        // the conditional a common pointer type.
        std::istream source(GetParam().throwsAtTheEnd ? static_cast<std::streambuf*>(&throwing)
                                                      : ends.rdbuf());
        source.exceptions(mask);
        CDataInputStream in(source);
        EXPECT_EQ(in.GetLastFailure(), EFailure::None);
        // The exception's type varies with the mask, and a short bulk read may throw nothing, so
        // whatever comes is dropped and only the recorded cause is judged.
        try {
            GetParam().read(in);
        } catch (const std::exception&) {
        }
        EXPECT_EQ(in.GetLastFailure(), GetParam().cause) << Describe(in.GetLastFailure());
        EXPECT_EQ(CDataInputStream(in).GetLastFailure(), GetParam().cause);  // the stream's
        in.Close();
        EXPECT_EQ(in.GetLastFailure(), EFailure::None);
    }
}

TEST(Failure, KeptUntilTheNextFailureThroughSuccessfulReads) {
    // The malformed string takes up its three bytes, 00 01 80, so ReadInt() starts right after it
    // and gets 5. One byte is then left, too few for the short.
    std::istringstream source(FromHex("00 01 80 00 00 00 05 00"));
    CDataInputStream in(source);
    EXPECT_THROW(in.ReadUTF(), tarvon::io::CUTFDataFormatException);
    EXPECT_EQ(in.ReadInt(), 5);
    EXPECT_EQ(in.GetLastFailure(), EFailure::MalformedText);
    EXPECT_THROW(in.ReadShort(), tarvon::io::CEOFException);
    EXPECT_EQ(in.GetLastFailure(), EFailure::EndOfInput);
}

// DataOutputStreamTest.cpp has a different struct of this name; the unnamed namespaces keep the
// two apart.
struct WriteCase {
    const char* name;
    std::function<void(CDataOutputStream&)> write;
    EFailure cause;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

// A long needs eight bytes where the sink below takes four. FF cannot occur in UTF-8. The two long
// texts come to 65536 bytes and to 21846 * 3 = 65538, both above the 65535 that a length can
// state.
const WriteCase kWrites[] = {
    {"SinkRefuses", [](CDataOutputStream& out) { out.WriteLong(1); }, EFailure::StreamFailed},
    {"IllFormedUtf8", [](CDataOutputStream& out) { out.WriteString("a\xFF"); },
     EFailure::MalformedText},
    {"Utf8TooLong", [](CDataOutputStream& out) { out.WriteString(std::string(65536, 'a')); },
     EFailure::TextTooLong},
    {"UnitsTooLong", [](CDataOutputStream& out) { out.WriteUTF(std::u16string(21846, u'\u20AC')); },
     EFailure::TextTooLong},
};

class WriteCause : public ::testing::TestWithParam<WriteCase> {};

INSTANTIATE_TEST_SUITE_P(Causes, WriteCause, ::testing::ValuesIn(kWrites),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_P(WriteCause, IsRecordedWhateverCarriesIt) {
    for (const bool throwing : {false, true}) {
        for (const std::ios_base::iostate mask : {std::ios_base::goodbit, std::ios_base::badbit}) {
            RefusingSink sink(4, throwing);
            std::ostream stream(&sink);
            stream.exceptions(mask);
            CDataOutputStream out(stream);
            EXPECT_EQ(out.GetLastFailure(), EFailure::None);
            // Depending on the sink and the mask, the exception may be the library's, the stream's
            // own or the buffer's, so any type will do here.
            EXPECT_ANY_THROW(GetParam().write(out));
            EXPECT_EQ(out.GetLastFailure(), GetParam().cause);
            out.Close();
            EXPECT_EQ(out.GetLastFailure(), EFailure::None);
        }
    }
}

// A reader and a writer on one stream keep a cause each.
TEST(Failure, AReaderAndAWriterOfOneStreamEachHaveTheirOwn) {
    std::stringstream both;
    CDataOutputStream out(both);
    CDataInputStream in(both);
    // The write has to come first: a read that hits the end leaves its flags on the shared stream,
    // and the write could then fail for those instead of for its text.
    EXPECT_THROW(out.WriteString("\xC0"), tarvon::io::CUTFDataFormatException);
    EXPECT_THROW(in.ReadInt(), tarvon::io::CEOFException);
    EXPECT_EQ(out.GetLastFailure(), EFailure::MalformedText);
    EXPECT_EQ(in.GetLastFailure(), EFailure::EndOfInput);
}

TEST(Failure, EachCauseHasAPhraseOfItsOwn) {
    std::set<std::string> phrases;
    // The loop relies on the enumerators running from 0 without gaps and on NoRoom being the last;
    // one added after it would not be visited.
    for (int i = 0; i <= static_cast<int>(EFailure::NoRoom); ++i) {
        const std::string phrase = Describe(static_cast<EFailure>(i));
        EXPECT_FALSE(phrase.empty());
        // insert() gives false in second when the phrase is already in the set, which exposes two
        // causes that share one.
        EXPECT_TRUE(phrases.insert(phrase).second) << phrase;
    }
    EXPECT_STREQ(Describe(EFailure::TransactionLimit),
                 "a read would keep more than the transaction limit");
    // A value outside the enumeration still has to give a usable string.
    EXPECT_STREQ(Describe(static_cast<EFailure>(99)), "unknown failure");
}

}  // namespace
