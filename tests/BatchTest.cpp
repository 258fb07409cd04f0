// SPDX-License-Identifier: MIT
// Batches: when they hand their bytes over, what they count, and what a misuse does. (The
// encoding tables and the fault sweeps run through batches as a third way.)
#include "support/Batches.h"
#include "support/Bytes.h"
#include "support/StreamBufs.h"

#include <tarvon/TvnIOu.h>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace {

using tarvon::io::CDataInputStream;
using tarvon::io::CDataOutputStream;
using tarvon::io::CIOException;
using tarvon::io::EFailure;
using namespace tvntest;

TEST(OutputBatch, HandsOverAtCommitAndAtItsEnd) {
    RefusingSink buf(1000, false, 64);
    std::ostream sink(&buf);
    CDataOutputStream out(sink);
    {
        CDataOutputStream::Batch batch(out);
        batch.WriteInt(258);
        batch.WriteUTF(u"ab");
        EXPECT_EQ(buf.Taken(), 0U);
        EXPECT_EQ(out.Size(), 0);
        batch.Commit();
        EXPECT_EQ(buf.Taken(), 8U);
        EXPECT_EQ(out.Size(), 8);
        batch.WriteShort(-1);
    }
    EXPECT_EQ(Hex(buf.Output()), "00 00 01 02 00 02 61 62 FF FF");
    EXPECT_EQ(out.Size(), 10);
}

// Where the room is exactly enough, the batch takes its own way: a value, a text in one pass
// (room for three bytes a unit), and the longest text that one pass takes.
TEST(OutputBatch, TakesItsOwnWayWhereTheRoomIsExact) {
    const std::u16string longest(21845, u'\u20AC');
    const struct {
        const char* name;
        std::size_t area;
        std::function<void(CDataOutputStream::Batch&)> write;
    } cases[] = {
        {"int", 4, [](auto& b) { b.WriteInt(1); }},
        {"text", 2 + 3 * 2, [](auto& b) { b.WriteUTF(u"ab"); }},
        {"longest text", 2 + 3 * longest.size(), [&](auto& b) { b.WriteUTF(longest); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RefusingSink buf(1 << 20, false, c.area);
        std::ostream sink(&buf);
        CDataOutputStream out(sink);
        CDataOutputStream::Batch batch(out);
        c.write(batch);
        EXPECT_EQ(buf.Taken(), 0U);
    }
}

TEST(OutputBatch, GoesOnPastTheEndOfItsArea) {
    // An area of 5 bytes, refilled at each overflow: most values straddle its end.
    RefusingSink buf(1000, false, 5);
    std::ostream sink(&buf);
    CDataOutputStream out(sink);
    {
        CDataOutputStream::Batch batch(out);
        for (int i = 0; i < 10; ++i) batch.WriteInt(i * 0x01010101);
        batch.WriteUTF(u"\u20AC");
    }
    std::string expected;
    for (int i = 0; i < 10; ++i) expected += std::string(4, static_cast<char>(i));
    EXPECT_EQ(buf.Output(), expected + FromHex("00 03 E2 82 AC"));
    EXPECT_EQ(out.Size(), 45);
}

// Something outside the batch writes while it lives: the next call into the library finds the
// area moved, hands over nothing and fails the stream.
TEST(OutputBatch, AWriteBehindItsBackFailsTheStream) {
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "found at Commit" : "found at a call into the library");
        RefusingSink buf(1000, false, 64);
        std::ostream sink(&buf);
        CDataOutputStream out(sink);
        CDataOutputStream other(out);
        CDataOutputStream::Batch batch(out);
        batch.WriteInt(1);
        other.WriteByte('x');  // the misuse
        if (commit) {
            batch.Commit();
        } else {
            EXPECT_THROW(batch.WriteString("a"), CIOException);
        }
        EXPECT_TRUE(sink.bad());
        EXPECT_THROW(batch.WriteInt(2), CIOException);
        EXPECT_EQ(out.Size(), 0);
        EXPECT_EQ(buf.Output(), "x");
    }
}

TEST(OutputBatch, ItsEndReportsAMisuseOnlyWhereThatRaisesNothing) {
    for (const bool masked : {false, true}) {
        SCOPED_TRACE(masked ? "bad flag in the mask" : "no mask");
        RefusingSink buf(1000, false, 64);
        std::ostream sink(&buf);
        CDataOutputStream out(sink);
        {
            CDataOutputStream::Batch batch(out);
            batch.WriteInt(1);
            sink.exceptions(masked ? std::ios::badbit : std::ios::goodbit);  // a misuse
            buf.sputc('x');  // and one that moves the area
        }                    // must not throw
        EXPECT_EQ(sink.bad(), !masked);
        EXPECT_EQ(out.Size(), 0);
        EXPECT_EQ(buf.Output(), "x");
    }
}

TEST(OutputBatch, AFailedStreamMakesItGoThePlainWay) {
    std::ostringstream sink;
    CDataOutputStream out(sink);
    sink.setstate(std::ios::failbit);
    CDataOutputStream::Batch batch(out);
    EXPECT_THROW(batch.WriteInt(1), CIOException);
    out.Close();  // (between calls, for this test: the batch holds nothing)
    batch.WriteInt(2);
    batch.Commit();
    EXPECT_EQ(Hex(sink.str()), "00 00 00 02");
    EXPECT_EQ(out.Size(), 4);
}

// A flag set on the stream while the batch lives: the bytes copied since the last hand-over
// never reach the stream buffer nor Size(), as a plain write into a failed stream puts nothing,
// and Commit() or the next call into the library throws.
TEST(OutputBatch, AFlagSetWhileItLivesDropsItsBytes) {
    const struct {
        const char* name;
        std::function<void(CDataOutputStream::Batch&)> then;
    } cases[] = {
        {"found at Commit", [](auto& b) { EXPECT_THROW(b.Commit(), CIOException); }},
        {"found at a call into the library",
         [](auto& b) { EXPECT_THROW(b.WriteString("a"), CIOException); }},
        {"found where the area is short",
         [](auto& b) { EXPECT_THROW(b.WriteLong(1), CIOException); }},
        {"found at its end", [](auto&) {}},
    };
    for (const auto& c : cases) {
        for (const auto flag : {std::ios::failbit, std::ios::eofbit}) {
            SCOPED_TRACE(std::string(c.name) + (flag == std::ios::failbit ? ", fail" : ", eof"));
            RefusingSink buf(1000, false, 12);
            std::ostream sink(&buf);
            CDataOutputStream out(sink);
            {
                CDataOutputStream::Batch batch(out);
                batch.WriteInt(1);
                batch.Commit();
                batch.WriteInt(2);
                batch.WriteShort(3);
                sink.setstate(flag);
                c.then(batch);
            }
            EXPECT_EQ(Hex(buf.Output()), "00 00 00 01");
            EXPECT_EQ(out.Size(), 4);
            EXPECT_FALSE(sink.bad());
            // What threw says why; the end of the batch throws nothing and records nothing.
            EXPECT_EQ(out.GetLastFailure(), std::string(c.name) == "found at its end"
                                                ? EFailure::None
                                                : EFailure::StreamFailed);
        }
    }
}

// The arrays' own way (the count and payload in the get area) against the plain reads, where
// the room, the limit, the count or the area's end sends the batch the plain way.
TEST(InputBatch, ArraysAreThePlainReads) {
    const struct {
        const char* name;
        const char* hex;
        int room;
        int limit;
        std::size_t area;
    } cases[] = {
        {"fits", "00 00 00 03 61 62 63", 3, 3, 64},
        {"over the room", "00 00 00 03 61 62 63", 2, 100, 64},
        {"over the limit", "00 00 00 04 61 62 63 64", 100, 3, 64},
        {"the area ends in the payload", "00 00 00 04 61 62 63 64", 100, 100, 7},
        {"the area ends in the count", "00 00 00 01 61", 100, 100, 3},
        {"cut short", "00 00 00 05 61 62", 100, 100, 64},
        {"zero", "00 00 00 00", 0, 0, 64},
        {"negative", "FF FF FF FE", 100, 100, 64},
    };
    struct Outcome {
        std::string thrown, value;
        int length;
        std::size_t consumed;
        bool operator==(const Outcome& o) const {
            return thrown == o.thrown && value == o.value && length == o.length &&
                   consumed == o.consumed;
        }
    };
    for (const auto& c : cases) {
        for (int form = 0; form < 4; ++form) {  // bytes, chars; into a buffer, allocated
            SCOPED_TRACE(std::string(c.name) + ", form " + std::to_string(form));
            const auto run = [&](bool batched) {
                // A byte first, read plainly, so that the batch finds a get area: that byte
                // and then `area` bytes of the array.
                ChunkSource chunks("\x5B" + FromHex(c.hex) + "\x5A", c.area + 1);
                std::istream source(&chunks);
                CDataInputStream in(source);
                in.SetArrayLimit(form % 2 == 0 ? c.limit : 2 * c.limit);
                EXPECT_EQ(in.ReadByte(), '\x5B');
                std::vector<char> room(static_cast<std::size_t>(2 * c.room) + 1, 'x');
                Outcome o{"", "", 2 * c.room, 0};
                const auto read = [&](auto& r) {
                    if (form == 0) {
                        o.length = c.room;
                        r.ReadByteArray(room.data(), &o.length);
                        o.value.assign(room.begin(), room.end());
                    } else if (form == 1) {
                        r.ReadCharArray(reinterpret_cast<char16_t*>(room.data()), &o.length);
                        o.value.assign(room.begin(), room.end());
                    } else if (form == 2) {
                        const std::vector<char> v = r.ReadByteArray();
                        o.value.assign(v.begin(), v.end());
                    } else {
                        o.value = Units(r.ReadCharArray());
                    }
                };
                try {
                    if (batched) {
                        CDataInputStream::Batch batch(in);
                        read(batch);
                    } else {
                        read(in);
                    }
                } catch (const tarvon::io::CEOFException&) {
                    o.thrown = "CEOFException";
                } catch (const CIOException&) {
                    o.thrown = "CIOException";
                }
                o.consumed = chunks.Consumed();
                return o;
            };
            const Outcome plain = run(false), batch = run(true);
            EXPECT_TRUE(batch == plain) << batch.thrown << " " << batch.length << " "
                                        << Hex(batch.value) << " consumed " << batch.consumed;
        }
    }
}

// Where the room and the array limit are exactly the payload, an array is still the batch's
// own: nothing is taken from the stream buffer until the batch hands over.
TEST(InputBatch, ArraysThatJustFitAreItsOwn) {
    ChunkSource chunks(FromHex("5B 00 00 00 03 61 62 63 00 00 00 02 41 00 AC 20 00 01 02 03 5A"),
                       64);
    std::istream source(&chunks);
    CDataInputStream in(source);
    in.SetArrayLimit(4);
    EXPECT_EQ(in.ReadByte(), '\x5B');  // the get area: this byte and all the rest
    {
        CDataInputStream::Batch batch(in);
        char bytes[3];
        int length = 3;
        batch.ReadByteArray(bytes, &length);
        EXPECT_EQ(Hex(std::string(bytes, 3)), "61 62 63");
        char16_t units[2];
        length = 4;
        batch.ReadCharArray(units, &length);
        EXPECT_EQ(length, 4);
        EXPECT_EQ(Units(std::u16string(units, 2)), "0041 20AC");
        short pair[2];
        batch.ReadShorts(pair, 2);
        EXPECT_EQ(pair[0], 1);
        EXPECT_EQ(pair[1], 0x0203);
        // (On a big-endian host the character array goes the plain way, which hands over.)
        if (HostIsLittleEndian()) {
            EXPECT_EQ(chunks.Consumed(), 1U);
        }
    }
    EXPECT_EQ(chunks.Consumed(), 20U);
    EXPECT_EQ(in.ReadByte(), '\x5A');
}

TEST(InputBatch, MarksTheBytesTakenAtCommitAndAtItsEnd) {
    ChunkSource chunks(FromHex("00 00 01 02 00 02 61 62 FF FF 5A"), 64);
    std::istream source(&chunks);
    CDataInputStream in(source);
    {
        CDataInputStream::Batch batch(in);
        EXPECT_EQ(batch.ReadInt(), 258);
        EXPECT_EQ(batch.ReadString(), "ab");  // a call into the library: hands over first
        EXPECT_EQ(chunks.Consumed(), 8U);
        EXPECT_EQ(batch.ReadShort(), -1);
        EXPECT_EQ(chunks.Consumed(), 8U);
        batch.Commit();
        EXPECT_EQ(chunks.Consumed(), 10U);
    }
    EXPECT_EQ(in.ReadByte(), '\x5A');
}

// Where the get area holds exactly the value, the batch takes its own way.
TEST(InputBatch, TakesItsOwnWayWhereTheAreaHoldsExactlyTheValue) {
    ChunkSource chunks(FromHex("5A 00 00 01 02 5B"), 5);
    std::istream source(&chunks);
    CDataInputStream in(source);
    EXPECT_EQ(in.ReadByte(), '\x5A');  // the first area: this byte and exactly an int
    {
        CDataInputStream::Batch batch(in);
        EXPECT_EQ(batch.ReadInt(), 258);
        EXPECT_EQ(chunks.Consumed(), 1U);  // held by the batch
    }
    EXPECT_EQ(chunks.Consumed(), 5U);
    EXPECT_EQ(in.ReadByte(), '\x5B');
}

// While the reader keeps bytes (a transaction open, or rolled-back bytes waiting), a batch goes
// the plain way: the transaction keeps every byte, and the waiting bytes come first.
TEST(InputBatch, GoesThePlainWayWhileTheReaderKeepsBytes) {
    std::istringstream source(FromHex("00 00 00 07 00 00 00 08 00 01 41"));
    CDataInputStream in(source);
    in.StartTransaction();
    {
        CDataInputStream::Batch batch(in);
        EXPECT_EQ(batch.ReadInt(), 7);
        EXPECT_EQ(batch.ReadInt(), 8);
    }
    in.RollbackTransaction();
    {
        CDataInputStream::Batch batch(in);
        EXPECT_EQ(batch.ReadInt(), 7);  // from the waiting bytes
        EXPECT_EQ(batch.ReadInt(), 8);
        EXPECT_EQ(batch.ReadUTF(), u"A");  // from the stream again
    }
    EXPECT_THROW(in.ReadByte(), tarvon::io::CEOFException);
}

TEST(InputBatch, AReadBehindItsBackFailsTheStream) {
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "found at Commit" : "found at a call into the library");
        std::istringstream source(FromHex("00 00 00 07 00 00 00 08 00 01 41"));
        CDataInputStream in(source);
        CDataInputStream other(in);
        CDataInputStream::Batch batch(in);
        EXPECT_EQ(batch.ReadInt(), 7);
        EXPECT_EQ(other.ReadByte(), '\0');  // the misuse: it reads the int's first byte again
        if (commit) {
            batch.Commit();
        } else {
            EXPECT_THROW(batch.ReadString(), CIOException);
        }
        EXPECT_TRUE(source.bad());
        EXPECT_THROW(batch.ReadInt(), CIOException);
    }
}

TEST(InputBatch, ItsEndReportsAMisuseOnlyWhereThatRaisesNothing) {
    for (const bool masked : {false, true}) {
        SCOPED_TRACE(masked ? "bad flag in the mask" : "no mask");
        std::istringstream source(FromHex("00 00 00 07 5A"));
        CDataInputStream in(source);
        {
            CDataInputStream::Batch batch(in);
            EXPECT_EQ(batch.ReadInt(), 7);
            source.exceptions(masked ? std::ios::badbit : std::ios::goodbit);  // a misuse
            source.rdbuf()->sbumpc();  // and one that moves the area
        }                              // must not throw
        EXPECT_EQ(source.bad(), !masked);
    }
}

}  // namespace
