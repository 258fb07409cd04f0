// SPDX-License-Identifier: MIT
// Read transactions: messages that arrive in pieces are read exactly once, in order, however
// the pieces fall; rollback, commit, abort, nesting, the limit, copies and Close.
#include "support/Bytes.h"
#include "support/RandomValues.h"
#include "support/StreamBufs.h"
#include "support/Values.h"

#include <tarvon/TvnIOu.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <sstream>

namespace {

using tarvon::io::CDataInputStream;
using tarvon::io::CDataOutputStream;
using tarvon::io::CEOFException;
using tarvon::io::CIOException;
using namespace tvntest;

// Hands out what has "arrived" so far, in random pieces through its get area, and reports the
// end of input where the arrived bytes end; Arrive() lets more in.
class ArrivingBuf : public std::streambuf {
public:
    ArrivingBuf(std::string bytes, std::uint64_t seed) : m_bytes(std::move(bytes)), m_rng(seed) {}
    void Arrive(std::size_t count) { m_arrived = std::min(m_bytes.size(), m_arrived + count); }
    bool AllArrived() const { return m_arrived == m_bytes.size(); }
    std::size_t Taken() const { return static_cast<std::size_t>(gptr() - eback()) + m_start; }

protected:
    int_type underflow() override {
        m_start += static_cast<std::size_t>(gptr() - eback());
        if (m_start >= m_arrived) {
            setg(nullptr, nullptr, nullptr);
            return traits_type::eof();
        }
        const auto piece = static_cast<std::size_t>(1 + m_rng() % (m_arrived - m_start));
        char* begin = &m_bytes[m_start];
        setg(begin, begin, begin + piece);
        return traits_type::to_int_type(*gptr());
    }

private:
    std::string m_bytes;
    std::mt19937_64 m_rng;
    std::size_t m_arrived = 0;
    std::size_t m_start = 0;  // where the get area starts
};

// A message: a count of values, the values, and a buffer-form byte array at the end.
struct Message {
    std::vector<Value> values;
    std::string tail;
};

void Write(CDataOutputStream& out, const Message& m) {
    out.WriteInt(static_cast<int>(m.values.size()));
    for (const auto& v : m.values) WriteValue(out, v);
    out.WriteByteArray(m.tail.data(), static_cast<int>(m.tail.size()));
}

TEST(Transaction, ManyMessagesInRandomPiecesAreEachReadOnceAndInOrder) {
    std::mt19937_64 rng(20261223);
    std::vector<Message> messages(10000);
    std::ostringstream sink;
    CDataOutputStream out(sink);
    for (auto& m : messages) {
        for (auto n = static_cast<std::size_t>(rng() % 6); n > 0; --n) {
            m.values.push_back(
                RandomValue(rng, static_cast<std::size_t>(rng() % std::variant_size_v<Value>), 20));
        }
        m.tail =
            std::string(static_cast<std::size_t>(rng() % 9), static_cast<char>('a' + rng() % 26));
        Write(out, m);
    }
    ArrivingBuf buf(sink.str(), 7);
    std::istream source(&buf);
    CDataInputStream in(source);
    std::size_t next = 0;
    int rollbacks = 0;
    while (next < messages.size()) {
        const Message& expected = messages[next];
        in.StartTransaction();
        try {
            ASSERT_EQ(in.ReadInt(), static_cast<int>(expected.values.size()));
            for (const auto& like : expected.values) {
                const Value got = ReadValue(in, like);
                // Values read from a message that has not all arrived may be cut (an identifier
                // read in bulk): only a committed message is compared.
                if (in.IsInTransaction() && !source.fail()) {
                    ASSERT_TRUE(Same(got, like)) << "message " << next << ": " << Describe(got);
                }
            }
            char tail[8];
            int length = sizeof tail;
            in.ReadByteArray(tail, &length);
            if (in.CommitTransaction()) {
                ASSERT_EQ(std::string(tail, static_cast<std::size_t>(length)), expected.tail);
                ++next;
                continue;
            }
        } catch (const CEOFException&) {
            in.RollbackTransaction();
        }
        ++rollbacks;
        ASSERT_FALSE(in.IsInTransaction());
        ASSERT_TRUE(source.good());
        ASSERT_FALSE(buf.AllArrived()) << "message " << next << " failed with all its bytes there";
        buf.Arrive(static_cast<std::size_t>(1 + rng() % 40));
    }
    EXPECT_THROW(in.ReadByte(), CEOFException);
    EXPECT_GT(rollbacks, 1000);  // the pieces really did cut messages
}

// A record of every kind of value, cut at every byte: the reads fail or the commit does, the
// rollback keeps everything, and once the rest arrives the record reads back exactly.
TEST(Transaction, ARecordCutAtEveryByteReadsBackWhole) {
    const std::vector<Value> record = MixedRecord(26, 6);
    std::ostringstream sink;
    CDataOutputStream out(sink);
    for (const auto& v : record) WriteValue(out, v);
    const std::string bytes = sink.str();
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        ArrivingBuf buf(bytes, cut);
        std::istream source(&buf);
        CDataInputStream in(source);
        buf.Arrive(cut);
        in.StartTransaction();
        bool threw = false;
        try {
            for (const auto& v : record) ReadValue(in, v);
        } catch (const CEOFException&) {
            threw = true;
        }
        EXPECT_FALSE(in.CommitTransaction());  // a throw, or a short identifier, fails it
        EXPECT_TRUE(threw || IsIdentifier(record.back()));
        EXPECT_TRUE(source.good());
        buf.Arrive(bytes.size());
        in.StartTransaction();
        for (const auto& v : record) {
            const Value got = ReadValue(in, v);
            ASSERT_TRUE(Same(got, v)) << Describe(got) << " for " << Describe(v);
        }
        EXPECT_TRUE(in.CommitTransaction());
        EXPECT_EQ(buf.Taken(), bytes.size());
        EXPECT_THROW(in.ReadByte(), CEOFException);
    }
}

TEST(Transaction, AnIdentifierCutShortIsNotCommitted) {
    const std::string bytes = FromHex("00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF");
    ArrivingBuf buf(bytes, 1);
    std::istream source(&buf);
    CDataInputStream in(source);
    buf.Arrive(10);
    in.StartTransaction();
    in.ReadUUID();  // a bulk read: reports nothing of its own
    EXPECT_FALSE(in.CommitTransaction());
    buf.Arrive(6);
    in.StartTransaction();
    EXPECT_TRUE(in.ReadUUID() == MakeUUID("00112233445566778899AABBCCDDEEFF"));
    EXPECT_TRUE(in.CommitTransaction());
}

TEST(Transaction, LevelsCommitAbortAndNoTransactionAtAll) {
    std::istringstream source(FromHex("00 00 00 01 00 00 00 02 00 00 00 03"));
    CDataInputStream in(source);
    EXPECT_TRUE(in.CommitTransaction());  // none open
    in.RollbackTransaction();
    in.AbortTransaction();
    EXPECT_FALSE(in.IsInTransaction());

    in.StartTransaction();
    in.StartTransaction();
    EXPECT_EQ(in.ReadInt(), 1);
    EXPECT_TRUE(in.CommitTransaction());  // the inner level only
    EXPECT_TRUE(in.IsInTransaction());
    EXPECT_EQ(in.ReadInt(), 2);
    in.RollbackTransaction();  // every level, back to the outer start
    EXPECT_FALSE(in.IsInTransaction());
    EXPECT_EQ(in.ReadInt(), 1);

    in.StartTransaction();
    EXPECT_EQ(in.ReadInt(), 2);
    in.AbortTransaction();  // the bytes stay consumed
    EXPECT_EQ(in.ReadInt(), 3);
}

// A rollback while bytes of an earlier one still wait keeps those too, after its own.
TEST(Transaction, RollbackKeepsTheBytesThatStillWait) {
    std::istringstream source(FromHex("00 00 00 01 00 00 00 02"));
    CDataInputStream in(source);
    in.StartTransaction();
    EXPECT_EQ(in.ReadInt(), 1);
    EXPECT_EQ(in.ReadInt(), 2);
    in.RollbackTransaction();
    in.StartTransaction();
    EXPECT_EQ(in.ReadInt(), 1);  // half of what waits
    in.RollbackTransaction();
    EXPECT_EQ(in.ReadInt(), 1);
    EXPECT_EQ(in.ReadInt(), 2);
    EXPECT_THROW(in.ReadByte(), CEOFException);
}

TEST(Transaction, RollbackClearsTheEndButNotARealFailure) {
    ThrowingSource buf("ab");
    std::istream source(&buf);
    CDataInputStream in(source);
    in.StartTransaction();
    EXPECT_THROW(in.ReadInt(), CIOException);
    EXPECT_TRUE(source.bad());
    EXPECT_FALSE(in.CommitTransaction());
    EXPECT_TRUE(source.bad());  // kept: it is no end of input
    EXPECT_THROW(in.ReadShort(), CIOException);
}

TEST(Transaction, TheLimitRefusesAReadBeforeTakingIt) {
    std::istringstream source(FromHex("00 00 00 07 00 08 00 09"));
    CDataInputStream in(source);
    in.SetTransactionLimit(5);
    EXPECT_EQ(in.GetTransactionLimit(), 5);
    in.StartTransaction();
    EXPECT_EQ(in.ReadInt(), 7);
    EXPECT_THROW(in.ReadShort(), CIOException);  // would keep 6 bytes
    EXPECT_FALSE(in.IsInTransaction());          // aborted
    EXPECT_EQ(in.ReadShort(), 8);                // outside a transaction, no limit
    char bytes[2];
    in.StartTransaction();
    in.SetTransactionLimit(1);
    EXPECT_THROW(in.Read(bytes, 0, 2), CIOException);  // bulk reads too
    EXPECT_EQ(in.ReadShort(), 9);
    in.SetTransactionLimit(-3);
    EXPECT_EQ(in.GetTransactionLimit(), 0);

    // A limit lowered below what a transaction has kept already refuses its next read.
    std::istringstream more(FromHex("00 00 00 0A 00 0B"));
    CDataInputStream moreIn(more);
    moreIn.StartTransaction();
    EXPECT_EQ(moreIn.ReadInt(), 10);
    moreIn.SetTransactionLimit(2);
    EXPECT_THROW(moreIn.ReadShort(), CIOException);
    EXPECT_FALSE(moreIn.IsInTransaction());
}

TEST(Transaction, CopiesStartWithoutOneAndCloseEndsIt) {
    std::istringstream source(FromHex("00 00 00 01 00 00 00 02"));
    CDataInputStream in(source);
    in.SetTransactionLimit(100);
    in.StartTransaction();
    EXPECT_EQ(in.ReadInt(), 1);
    const CDataInputStream copy(in);
    EXPECT_FALSE(copy.IsInTransaction());
    EXPECT_EQ(copy.GetTransactionLimit(), 100);

    in.RollbackTransaction();  // 00 00 00 01 waits to be read again
    in.Close();                // and is dropped
    source.seekg(4);
    EXPECT_EQ(in.ReadInt(), 2);
}

}  // namespace
