// SPDX-License-Identifier: MIT
// Read transactions: messages that arrive in pieces are read exactly once, in order, however
// the pieces fall, with the stream's exception mask set or not; rollback, commit, abort,
// nesting, the limit, copies and moves, the memory kept, the shortfall and FillTransaction,
// and Close.
#include "support/Bytes.h"
#include "support/RandomValues.h"
#include "support/StreamBufs.h"
#include "support/Values.h"

#include <tarvon/TvnIOu.h>

#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include <pthread.h>
#include <unwind.h>
#endif

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace {

using tarvon::io::CDataInputStream;
using tarvon::io::CDataOutputStream;
using tarvon::io::CEOFException;
using tarvon::io::CIOException;
using namespace tvntest;

// Hands out what has "arrived" so far, in random pieces through its get area, and reports the
// end of input where the arrived bytes end; Arrive() lets more in. ThrowOnceAt(k) makes it
// throw std::runtime_error, once, when asked for byte k.
class ArrivingBuf : public std::streambuf {
public:
    ArrivingBuf(std::string bytes, std::uint64_t seed) : m_bytes(std::move(bytes)), m_rng(seed) {}
    void Arrive(std::size_t count) { m_arrived = std::min(m_bytes.size(), m_arrived + count); }
    void ThrowOnceAt(std::size_t k) { m_throwAt = k; }
    bool AllArrived() const { return m_arrived == m_bytes.size(); }
    std::size_t Taken() const { return static_cast<std::size_t>(gptr() - eback()) + m_start; }
    std::size_t Refills() const { return m_refills; }

protected:
    int_type underflow() override {
        m_start += static_cast<std::size_t>(gptr() - eback());
        setg(nullptr, nullptr, nullptr);
        ++m_refills;
        if (m_start == m_throwAt) {
            m_throwAt = std::string::npos;
            throw std::runtime_error("the source failed");
        }
        if (m_start >= m_arrived) {
            return traits_type::eof();
        }
        std::size_t piece = static_cast<std::size_t>(1 + m_rng() % (m_arrived - m_start));
        if (m_throwAt > m_start && m_throwAt - m_start < piece) {
            piece = m_throwAt - m_start;
        }
        char* begin = &m_bytes[m_start];
        setg(begin, begin, begin + piece);
        return traits_type::to_int_type(*gptr());
    }

private:
    std::string m_bytes;
    std::mt19937_64 m_rng;
    std::size_t m_arrived = 0;
    std::size_t m_start = 0;  // where the get area starts
    std::size_t m_throwAt = std::string::npos;
    std::size_t m_refills = 0;
};

// Every test below runs with the stream's exception mask at none and at failbit | badbit: the
// reads then throw std::ios_base::failure where they would throw CEOFException.
class Masked : public ::testing::TestWithParam<std::ios_base::iostate> {};

INSTANTIATE_TEST_SUITE_P(Mask, Masked,
                         ::testing::Values(std::ios_base::goodbit,
                                           std::ios_base::failbit | std::ios_base::badbit),
                         [](const auto& param) {
                             return std::string(param.param == std::ios_base::goodbit ? "None"
                                                                                      : "FailBad");
                         });

// True for what a read that runs off the end throws: CEOFException, or the stream's own
// exception under the mask.
bool RanOff(const std::exception& e) {
    return dynamic_cast<const CEOFException*>(&e) != nullptr ||
           dynamic_cast<const std::ios_base::failure*>(&e) != nullptr;
}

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

TEST_P(Masked, ManyMessagesInRandomPiecesAreEachReadOnceAndInOrder) {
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
    source.exceptions(GetParam());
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
        } catch (const std::exception& e) {
            ASSERT_TRUE(RanOff(e)) << e.what();
            in.RollbackTransaction();
        }
        ++rollbacks;
        ASSERT_FALSE(in.IsInTransaction());
        ASSERT_TRUE(source.good());
        ASSERT_FALSE(buf.AllArrived()) << "message " << next << " failed with all its bytes there";
        buf.Arrive(static_cast<std::size_t>(1 + rng() % 40));
    }
    source.exceptions(std::ios_base::goodbit);
    EXPECT_THROW(in.ReadByte(), CEOFException);
    EXPECT_GT(rollbacks, 1000);  // the pieces really did cut messages
}

// A record of every kind of value, cut at every byte: the reads fail or the commit does, the
// rollback keeps everything, and once the rest arrives the record reads back exactly.
TEST_P(Masked, ARecordCutAtEveryByteReadsBackWhole) {
    const std::vector<Value> record = MixedRecord(26, 6);
    std::ostringstream sink;
    CDataOutputStream out(sink);
    for (const auto& v : record) WriteValue(out, v);
    const std::string bytes = sink.str();
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        ArrivingBuf buf(bytes, cut);
        std::istream source(&buf);
        source.exceptions(GetParam());
        CDataInputStream in(source);
        buf.Arrive(cut);
        in.StartTransaction();
        bool threw = false;
        try {
            for (const auto& v : record) ReadValue(in, v);
        } catch (const std::exception& e) {
            ASSERT_TRUE(RanOff(e)) << e.what();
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
        source.exceptions(std::ios_base::goodbit);
        EXPECT_THROW(in.ReadByte(), CEOFException);
    }
}

// Each kind of read, after an int, its bytes cut at every point or its stream buffer throwing
// at every point: what it took before the end or the throw is kept, and once the rest is there
// (or the stream is mended) the same read gives the same value.
struct ReadKind {
    const char* name;
    std::function<void(CDataOutputStream&)> write;
    std::function<std::string(CDataInputStream&)> read;  // the value, as bytes
};

std::string Bytes(const std::vector<char>& v) { return std::string(v.begin(), v.end()); }
std::string Bytes(const std::u16string& u) {
    return std::string(reinterpret_cast<const char*>(u.data()), 2 * u.size());
}

std::vector<ReadKind> ReadKinds() {
    const std::string payload = FromHex("A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF B0 B1");
    const std::u16string text = u"Zo\u00EB \u20AC\U0001F600";
    return {
        {"UUID",
         [](CDataOutputStream& out) {
             out.WriteUUID(MakeUUID("A0A1A2A3A4A5A6A7A8A9AAABACADAEAF"));
         },
         [](CDataInputStream& in) {
             unsigned char b[16];
             in.ReadUUID().ToBytes(b);
             return std::string(reinterpret_cast<char*>(b), 16);
         }},
        {"UID",
         [](CDataOutputStream& out) { out.WriteUID(MakeUID("A0A1A2A3A4A5A6A7A8A9AAABACAD")); },
         [](CDataInputStream& in) {
             char b[14];
             in.ReadUID().ToBytes(b);
             return std::string(b, 14);
         }},
        {"ByteArrayIntoABuffer",
         [payload](CDataOutputStream& out) { out.WriteByteArray(payload.data(), 18); },
         [](CDataInputStream& in) {
             char b[18];
             int length = sizeof b;
             in.ReadByteArray(b, &length);
             return std::string(b, static_cast<std::size_t>(length));
         }},
        {"ByteArray", [payload](CDataOutputStream& out) { out.WriteByteArray(payload.data(), 18); },
         [](CDataInputStream& in) { return Bytes(in.ReadByteArray()); }},
        {"CharArrayIntoABuffer",
         [text](CDataOutputStream& out) {
             out.WriteCharArray(text.data(), static_cast<int>(text.size()));
         },
         [](CDataInputStream& in) {
             char16_t b[8];
             int length = sizeof b;
             in.ReadCharArray(b, &length);
             return Bytes(std::u16string(b, static_cast<std::size_t>(length) / 2));
         }},
        {"CharArray",
         [text](CDataOutputStream& out) {
             out.WriteCharArray(text.data(), static_cast<int>(text.size()));
         },
         [](CDataInputStream& in) { return Bytes(in.ReadCharArray()); }},
        {"SkippedPayload",  // larger than the room: skipped, then CIOException
         [payload](CDataOutputStream& out) {
             out.WriteByteArray(payload.data(), 18);
             out.WriteByte(0x5A);
         },
         [](CDataInputStream& in) {
             char b[4];
             int length = sizeof b;
             try {
                 in.ReadByteArray(b, &length);
                 ADD_FAILURE() << "a payload larger than the room was read";
             } catch (const CEOFException&) {
                 throw;
             } catch (const CIOException&) {  // skipped, as it should be
             }
             return std::string(1, in.ReadByte());
         }},
        {"Read", [payload](CDataOutputStream& out) { out.Write(payload.data(), 0, 18); },
         [](CDataInputStream& in) {
             char b[18];
             return std::string(b, static_cast<std::size_t>(in.Read(b, 0, 18)));
         }},
        {"SkipBytes",
         [payload](CDataOutputStream& out) {
             out.Write(payload.data(), 0, 18);
             out.WriteByte(0x5A);
         },
         [](CDataInputStream& in) {
             EXPECT_EQ(in.SkipBytes(18), 18);
             return std::string(1, in.ReadByte());
         }},
        {"UTF", [text](CDataOutputStream& out) { out.WriteUTF(text); },
         [](CDataInputStream& in) { return Bytes(in.ReadUTF()); }},
        {"Long", [](CDataOutputStream& out) { out.WriteLong(0x0102030405060708LL); },
         [](CDataInputStream& in) { return std::to_string(in.ReadLong()); }},
    };
}

TEST_P(Masked, EveryReadKindKeepsWhatItTookBeforeTheEndOrAThrow) {
    for (const ReadKind& kind : ReadKinds()) {
        std::ostringstream sink;
        CDataOutputStream out(sink);
        out.WriteInt(7);
        kind.write(out);
        const std::string bytes = sink.str();
        std::string whole;
        {
            std::istringstream all(bytes);
            CDataInputStream in(all);
            in.ReadInt();
            whole = kind.read(in);
        }
        for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
            for (const bool throwing : {false, true}) {
                SCOPED_TRACE(std::string(kind.name) + (throwing ? ", throwing at " : ", cut at ") +
                             std::to_string(cut));
                ArrivingBuf buf(bytes, cut);
                std::istream source(&buf);
                source.exceptions(GetParam());
                CDataInputStream in(source);
                buf.Arrive(throwing ? bytes.size() : cut);
                if (throwing) buf.ThrowOnceAt(cut);
                in.StartTransaction();
                try {
                    EXPECT_EQ(in.ReadInt(), 7);
                    kind.read(in);
                } catch (const std::exception&) {
                }
                EXPECT_FALSE(in.CommitTransaction());
                // Running out leaves a shortfall; a stream failure leaves none.
                EXPECT_EQ(in.GetTransactionShortfall() > 0, !throwing);
                source.clear();  // a thrown source is mended; the kept bytes still wait
                buf.Arrive(bytes.size());
                in.StartTransaction();
                EXPECT_EQ(in.ReadInt(), 7);
                EXPECT_EQ(kind.read(in), whole);
                EXPECT_TRUE(in.CommitTransaction());
                EXPECT_EQ(buf.Taken(), bytes.size());
            }
        }
    }
}

// Inside a transaction the bulk reads take their bytes another way than istream::read, with
// the same outcome (flags, exception, count) for a short read and a stream buffer that throws.
TEST_P(Masked, BulkReadsEndAsOutsideATransaction) {
    for (const bool throwing : {false, true}) {
        std::ios_base::iostate flags[2];
        std::string outcome[2];
        for (const bool tracked : {false, true}) {
            SCOPED_TRACE(std::string(throwing ? "throwing" : "short") +
                         (tracked ? ", inside" : ""));
            ThrowingSource throws("abc");
            std::istringstream ends("abc");
            std::istream source(throwing ? static_cast<std::streambuf*>(&throws) : ends.rdbuf());
            source.exceptions(GetParam());
            CDataInputStream in(source);
            if (tracked) in.StartTransaction();
            char bytes[8];
            try {
                outcome[tracked] = std::to_string(in.Read(bytes, 0, 8));
            } catch (const std::exception& e) {
                outcome[tracked] = typeid(e).name();
            }
            flags[tracked] = source.rdstate();
        }
        EXPECT_EQ(flags[0], flags[1]);
        // The count too, after a throw that the stream lets go (where istream::read would say
        // 0): both ways count the bytes they took.
        EXPECT_EQ(outcome[0], outcome[1]);
        if (throwing && GetParam() == std::ios_base::goodbit) {
            EXPECT_EQ(outcome[0], "3");
        }
    }
}

// SkipBytes(n) in a transaction takes its bytes in runs, and ends as n calls of Read() do
// outside one (the same flags and exception) under every mask, for a short input and a stream
// buffer that throws.
TEST(Transaction, ASkipCutShortEndsAsTheSingleReadsDo) {
    using std::ios_base;
    for (const ios_base::iostate mask : {ios_base::goodbit, ios_base::eofbit, ios_base::failbit,
                                         ios_base::badbit, ios_base::failbit | ios_base::badbit}) {
        for (const bool throwing : {false, true}) {
            ios_base::iostate flags[2];
            std::string outcome[2];
            for (const bool tracked : {false, true}) {
                SCOPED_TRACE(std::string(throwing ? "throwing" : "short") +
                             (tracked ? ", inside" : "") + ", mask " + std::to_string(mask));
                ThrowingSource throws("abc");
                std::istringstream ends("abc");
                std::istream source(throwing ? static_cast<std::streambuf*>(&throws)
                                             : ends.rdbuf());
                source.exceptions(mask);
                CDataInputStream in(source);
                if (tracked) in.StartTransaction();
                try {
                    outcome[tracked] = std::to_string(in.SkipBytes(8));
                } catch (const std::exception& e) {
                    outcome[tracked] = typeid(e).name();
                }
                flags[tracked] = source.rdstate();
            }
            SCOPED_TRACE(std::string(throwing ? "throwing" : "short") + ", mask " +
                         std::to_string(mask));
            EXPECT_EQ(flags[0], flags[1]);
            EXPECT_EQ(outcome[0], outcome[1]);
        }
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

    // A level started after some reads keeps what the outer level kept before it.
    source.clear();
    source.seekg(0);
    in.StartTransaction();
    EXPECT_EQ(in.ReadInt(), 1);
    in.StartTransaction();
    EXPECT_EQ(in.ReadInt(), 2);
    in.RollbackTransaction();
    EXPECT_EQ(in.ReadInt(), 1);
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

// A copy is in its original's state (level, kept and waiting bytes, limits); a move takes that
// state over, allocating nothing, so that a growing vector of readers moves them.
TEST(Transaction, CopiesAndMovesKeepTheStateAndCloseEndsIt) {
    std::istringstream source(FromHex("00 00 04 57 00 00 08 AE 00 00 00 03"));
    CDataInputStream in(source);
    in.SetTransactionLimit(100);
    in.StartTransaction();
    EXPECT_EQ(in.ReadInt(), 1111);
    {
        CDataInputStream open(in);  // inside the transaction
        EXPECT_TRUE(open.IsInTransaction());
        EXPECT_EQ(open.GetTransactionLimit(), 100);
        EXPECT_EQ(open.ReadInt(), 2222);
        open.RollbackTransaction();  // its own kept bytes, 1111 and 2222
        EXPECT_EQ(open.ReadInt(), 1111);
        EXPECT_EQ(open.ReadInt(), 2222);
        EXPECT_EQ(open.ReadInt(), 3);
    }
    source.seekg(4);
    in.RollbackTransaction();  // 1111 waits

    std::vector<CDataInputStream> readers;
    readers.push_back(in);
    for (int i = 0; i < 20; ++i) readers.push_back(CDataInputStream(source));  // it grows
    EXPECT_EQ(readers.front().ReadInt(), 1111);
    EXPECT_EQ(readers.front().ReadInt(), 2222);

    CDataInputStream moved(std::move(in));
    EXPECT_EQ(in.ReadInt(), 3);  // the source has no waiting bytes left: the stream's next
    source.seekg(4);
    EXPECT_EQ(moved.ReadInt(), 1111);  // the waiting bytes went with the move
    EXPECT_EQ(moved.ReadInt(), 2222);
    static_assert(std::is_nothrow_move_constructible_v<CDataInputStream>);

    moved.StartTransaction();
    EXPECT_EQ(moved.ReadInt(), 3);
    moved.RollbackTransaction();  // 3 waits to be read again
    moved.Close();                // and is dropped
    source.clear();
    source.seekg(4);
    EXPECT_EQ(moved.ReadInt(), 2222);
}

// The limit is what one transaction may keep: exactly the limit is allowed.
TEST(Transaction, ATransactionOfExactlyItsLimitIsCommitted) {
    std::istringstream source(FromHex("00 00 00 07 00 08"));
    CDataInputStream in(source);
    in.SetTransactionLimit(6);
    in.StartTransaction();
    EXPECT_EQ(in.ReadInt(), 7);
    EXPECT_EQ(in.ReadShort(), 8);
    EXPECT_TRUE(in.CommitTransaction());
}

#if defined(__GLIBC__)
// A thread cancelled while a read waits for its stream buffer unwinds through the library
// (which sets the bad flag on the way, as the standard streams do): a bulk read inside a
// transaction, and a single byte taken the direct way.
class CancelledBuf : public std::streambuf {
protected:
    int_type underflow() override {
        for (;;) {
            pthread_testcancel();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

TEST(Transaction, ACancelledThreadUnwindsThroughARead) {
    using Body = void* (*)(void*);
    const Body bodies[] = {
        [](void* stream) -> void* {
            CDataInputStream in(*static_cast<std::istream*>(stream));
            in.StartTransaction();
            char bytes[4];
            in.Read(bytes, 0, 4);
            return nullptr;
        },
        [](void* stream) -> void* {
            CDataInputStream in(*static_cast<std::istream*>(stream));
            in.ReadInt();
            return nullptr;
        },
    };
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' runtimes do not survive a cancelled thread's unwinding";
#endif
    for (const Body body : bodies) {
        CancelledBuf buf;
        std::istream source(&buf);
        pthread_t thread;
        ASSERT_EQ(pthread_create(&thread, nullptr, body, &source), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(pthread_cancel(thread), 0);
        void* result = nullptr;
        ASSERT_EQ(pthread_join(thread, &result), 0);
        EXPECT_EQ(result, PTHREAD_CANCELED);
        EXPECT_TRUE(source.bad());
    }
}

// Any exception that is not a C++ object (as a cancelled thread's unwinding is not) goes on
// through a read, whatever the memory beside it holds: where a C++ exception has its header,
// before the unwinder's part, a foreign one may have anything.
struct ForeignException {
    unsigned char before[128];
    _Unwind_Exception exception;
};

class ForeignBuf : public std::streambuf {
protected:
    int_type underflow() override {
        std::memset(m_raised.before, 0xA5, sizeof m_raised.before);
        m_raised.exception.exception_class = 0x464F524549474E00;  // "FOREIGN", not C++'s
        m_raised.exception.exception_cleanup = [](_Unwind_Reason_Code, _Unwind_Exception*) {};
        _Unwind_RaiseException(&m_raised.exception);
        std::abort();  // nothing handled it
    }

private:
    ForeignException m_raised{};
};

TEST(Transaction, AForeignExceptionGoesOnThroughARead) {
    for (const bool tracked : {false, true}) {
        SCOPED_TRACE(tracked ? "a bulk read inside a transaction" : "a byte the direct way");
        ForeignBuf buf;
        std::istream source(&buf);
        CDataInputStream in(source);
        if (tracked) in.StartTransaction();
        bool foreign = false;
        try {
            char bytes[4];
            tracked ? static_cast<void>(in.Read(bytes, 0, 4)) : static_cast<void>(in.ReadInt());
        } catch (const std::exception&) {
        } catch (...) {
            foreign = true;
        }
        EXPECT_TRUE(foreign);
        EXPECT_TRUE(source.bad());
    }
}
#endif

// On a bad stream whose mask holds badbit a rollback throws nothing and leaves the flags.
TEST(Transaction, RollbackAbortAndCloseThrowNothingOnABadMaskedStream) {
    ThrowingSource buf("ab");
    std::istream source(&buf);
    source.exceptions(std::ios_base::badbit);
    CDataInputStream in(source);
    in.StartTransaction();
    EXPECT_THROW(in.ReadInt(), std::runtime_error);  // the buffer's own exception
    EXPECT_TRUE(source.bad());
    EXPECT_NO_THROW(in.RollbackTransaction());
    EXPECT_TRUE(source.bad());
    in.StartTransaction();
    EXPECT_THROW(in.ReadInt(), std::ios_base::failure);  // the bad stream, by the mask
    EXPECT_NO_THROW(EXPECT_FALSE(in.CommitTransaction()));
    in.StartTransaction();
    EXPECT_NO_THROW(in.AbortTransaction());
    EXPECT_NO_THROW(in.Close());
    EXPECT_TRUE(source.good());
}

// A large value in many pieces: with the shortfall and FillTransaction, a single counted value
// needs at most 3 attempts however it is cut, and the shortfall says what is still missing.
struct Cutting {
    const char* name;
    std::size_t payload;  // bytes of the value's payload
    std::size_t piece;    // bytes that arrive at a time
};

class Shortfall : public ::testing::TestWithParam<Cutting> {};

INSTANTIATE_TEST_SUITE_P(Values, Shortfall,
                         ::testing::Values(Cutting{"StringByTheByte", 65535, 1},
                                           Cutting{"ArrayInSegments", 1 << 22, 1460},
                                           Cutting{"ArrayByTheByte", 3000, 1}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_P(Shortfall, AValueCutAnyWayIsReadInAtMostThreeAttempts) {
    const Cutting c = GetParam();
    const bool text = c.piece == 1 && c.payload == 65535;
    std::ostringstream sink;
    CDataOutputStream out(sink);
    const std::string payload(c.payload, 'q');
    if (text) {
        out.WriteString(payload);
    } else {
        out.WriteByteArray(payload.data(), static_cast<int>(payload.size()));
    }
    ArrivingBuf buf(sink.str(), 11);
    std::istream source(&buf);
    CDataInputStream in(source);
    int attempts = 0;
    std::string got;
    for (;;) {
        if (in.GetTransactionShortfall() == 0) {
            ++attempts;
            in.StartTransaction();
            try {
                got = text ? in.ReadString() : Bytes(in.ReadByteArray());
                if (in.CommitTransaction()) break;
            } catch (const CEOFException&) {
                in.RollbackTransaction();
            }
            ASSERT_GT(in.GetTransactionShortfall(), 0);
        }
        ASSERT_FALSE(buf.AllArrived() && in.GetTransactionShortfall() > 0 &&
                     buf.Taken() == sink.str().size());
        buf.Arrive(c.piece);  // readable again
        in.FillTransaction();
    }
    EXPECT_EQ(got, payload);
    EXPECT_LE(attempts, 3);
    EXPECT_EQ(buf.Taken(), sink.str().size());
}

// In a message, each further value costs at most one attempt more, and a string or an array
// two (its count, then its payload), however the message is cut.
TEST(Transaction, AMessageCostsAtMostAnAttemptForEachValueOrPartOfOne) {
    std::ostringstream sink;
    CDataOutputStream out(sink);
    const std::string text(300, 't');
    const std::string blob(5000, 'b');
    out.WriteInt(1);
    out.WriteString(text);
    out.WriteByteArray(blob.data(), static_cast<int>(blob.size()));
    out.WriteLong(2);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{1460}}) {
        SCOPED_TRACE(piece);
        ArrivingBuf buf(sink.str(), piece);
        std::istream source(&buf);
        CDataInputStream in(source);
        int attempts = 0;
        for (;;) {
            if (in.GetTransactionShortfall() == 0) {
                ++attempts;
                in.StartTransaction();
                try {
                    in.ReadInt();
                    in.ReadString();
                    in.ReadByteArray();
                    in.ReadLong();
                    if (in.CommitTransaction()) break;
                } catch (const CEOFException&) {
                    in.RollbackTransaction();
                }
            }
            ASSERT_LT(attempts, 100);
            buf.Arrive(piece);
            in.FillTransaction();
        }
        EXPECT_LE(attempts, 1 + 1 + 2 + 2 + 1);
    }
}

// What the shortfall is after each kind of failure, and what FillTransaction takes.
TEST(Transaction, TheShortfallAndWhatFillTransactionTakes) {
    std::ostringstream sink;
    CDataOutputStream out(sink);
    out.WriteInt(5);
    out.WriteUTF(u"abcdefghij");  // 2 + 10 bytes
    const std::string bytes = sink.str();
    ArrivingBuf buf(bytes, 5);
    std::istream source(&buf);
    CDataInputStream in(source);
    EXPECT_EQ(in.GetTransactionShortfall(), 0);
    EXPECT_EQ(in.FillTransaction(), 0);  // nothing to fill: takes nothing
    buf.Arrive(2);
    in.StartTransaction();
    EXPECT_THROW(in.ReadInt(), CEOFException);
    in.RollbackTransaction();
    EXPECT_EQ(in.GetTransactionShortfall(), 2);  // the rest of the int
    {
        CDataInputStream retry(in);
        retry.StartTransaction();
        EXPECT_EQ(retry.GetTransactionShortfall(), 0);  // inside a transaction
    }
    buf.Arrive(7);                       // the int's end, the count, 3 bytes of text
    EXPECT_EQ(in.FillTransaction(), 0);  // takes only what the int lacked
    EXPECT_EQ(buf.Taken(), 4U);
    EXPECT_TRUE(source.good());
    in.StartTransaction();
    EXPECT_EQ(in.FillTransaction(), 0);  // inside a transaction: nothing
    EXPECT_EQ(buf.Taken(), 4U);
    EXPECT_EQ(in.ReadInt(), 5);
    EXPECT_THROW(in.ReadUTF(), CEOFException);
    EXPECT_FALSE(in.CommitTransaction());
    EXPECT_EQ(in.GetTransactionShortfall(), 7);  // the rest of the whole string
    while (in.FillTransaction() > 0 && buf.Taken() < 9) {
    }
    EXPECT_EQ(in.GetTransactionShortfall(), 7);  // nothing more has arrived
    EXPECT_TRUE(source.good());
    buf.Arrive(100);
    for (std::size_t refills = buf.Refills(); in.FillTransaction() > 0; refills = buf.Refills()) {
        EXPECT_EQ(buf.Refills(), refills + 1);  // one refill a call, once the get area is empty
    }
    EXPECT_EQ(buf.Taken(), bytes.size());
    in.StartTransaction();
    EXPECT_EQ(in.GetTransactionShortfall(), 0);
    EXPECT_EQ(in.ReadInt(), 5);
    EXPECT_EQ(in.ReadUTF(), u"abcdefghij");
    EXPECT_TRUE(in.CommitTransaction());

    // A rollback that followed no end of input: 0.
    std::istringstream bad(FromHex("00 02 80 41"));
    CDataInputStream badIn(bad);
    badIn.StartTransaction();
    EXPECT_THROW(badIn.ReadUTF(), tarvon::io::CUTFDataFormatException);
    badIn.RollbackTransaction();
    EXPECT_EQ(badIn.GetTransactionShortfall(), 0);
    EXPECT_EQ(badIn.FillTransaction(), 0);
}

// FillTransaction keeps no more than the limit allows, and keeps what it took when the stream
// buffer throws.
TEST(Transaction, FillTransactionWithinTheLimitAndAThrowingBuffer) {
    std::ostringstream sink;
    CDataOutputStream out(sink);
    const std::string payload(40, 'z');
    out.WriteByteArray(payload.data(), 40);
    ArrivingBuf buf(sink.str(), 9);
    std::istream source(&buf);
    CDataInputStream in(source);
    in.SetTransactionLimit(44);
    buf.Arrive(10);
    in.StartTransaction();
    EXPECT_THROW(in.SkipBytes(44), CEOFException);  // the whole skip is within the limit
    in.RollbackTransaction();
    EXPECT_EQ(in.GetTransactionShortfall(), 34);
    in.SetTransactionLimit(30);  // lowered since: the rest no longer fits
    buf.Arrive(100);
    EXPECT_THROW(while (in.FillTransaction() > 0){}, CIOException);
    EXPECT_EQ(in.GetTransactionShortfall(), 0);
    EXPECT_TRUE(source.good());
    EXPECT_EQ(in.ReadByte(), 'z');  // the waiting bytes were dropped: the stream's next

    // Up to exactly the limit, it fills.
    ArrivingBuf exact(sink.str(), 9);
    std::istream exactSource(&exact);
    CDataInputStream exactIn(exactSource);
    exactIn.SetTransactionLimit(44);
    exact.Arrive(10);
    exactIn.StartTransaction();
    EXPECT_THROW(exactIn.SkipBytes(44), CEOFException);
    exactIn.RollbackTransaction();
    exact.Arrive(100);
    while (exactIn.FillTransaction() > 0) {
    }
    exactIn.StartTransaction();
    EXPECT_EQ(exactIn.SkipBytes(44), 44);
    EXPECT_TRUE(exactIn.CommitTransaction());

    ArrivingBuf throwing(sink.str(), 9);
    std::istream thrown(&throwing);
    CDataInputStream reader(thrown);
    throwing.Arrive(10);
    reader.StartTransaction();
    EXPECT_THROW(Bytes(reader.ReadByteArray()), CEOFException);
    reader.RollbackTransaction();
    throwing.Arrive(100);
    throwing.ThrowOnceAt(25);
    EXPECT_THROW(while (reader.FillTransaction() > 0){}, std::runtime_error);
    EXPECT_TRUE(thrown.good());  // flags as they were
    while (reader.FillTransaction() > 0) {
    }
    reader.StartTransaction();
    EXPECT_EQ(Bytes(reader.ReadByteArray()), payload);
    EXPECT_TRUE(reader.CommitTransaction());
}

}  // namespace

// The README's loop, with its one catch clause: a count and then a bulk read of 2 MiB, in
// pieces of 1 460 bytes, takes at most 3 attempts whatever the bulk read and the mask.
struct BulkRead {
    const char* name;
    std::size_t width;                                                // bytes a value
    std::function<void(CDataInputStream&, char*, std::size_t)> read;  // `count` values into
};

const BulkRead kBulkReads[] = {
    {"Shorts", 2,
     [](CDataInputStream& in, char* to, std::size_t n) {
         in.ReadShorts(reinterpret_cast<short*>(to), n);
     }},
    {"Ints", 4,
     [](CDataInputStream& in, char* to, std::size_t n) {
         in.ReadInts(reinterpret_cast<int*>(to), n);
     }},
    {"Longs", 8,
     [](CDataInputStream& in, char* to, std::size_t n) {
         in.ReadLongs(reinterpret_cast<long long*>(to), n);
     }},
    {"Floats", 4,
     [](CDataInputStream& in, char* to, std::size_t n) {
         in.ReadFloats(reinterpret_cast<float*>(to), n);
     }},
    {"Doubles", 8,
     [](CDataInputStream& in, char* to, std::size_t n) {
         in.ReadDoubles(reinterpret_cast<double*>(to), n);
     }},
    {"Bytes", 1,
     [](CDataInputStream& in, char* to, std::size_t n) {
         in.Read(to, 0, static_cast<int>(n));  // short: CommitTransaction() says so
     }},
    {"Skip", 1,
     [](CDataInputStream& in, char*, std::size_t n) {
         EXPECT_EQ(in.SkipBytes(static_cast<int>(n)), static_cast<int>(n));
     }},
};

TEST_P(Masked, ACountAndABulkReadTakeAtMostThreeAttempts) {
    constexpr std::size_t kPayload = 2 << 20;
    std::string payload(kPayload, '\0');
    for (std::size_t i = 0; i < kPayload; ++i) payload[i] = static_cast<char>(i * 7 + i / 251);
    for (const BulkRead& bulk : kBulkReads) {
        SCOPED_TRACE(bulk.name);
        const std::size_t count = kPayload / bulk.width;
        std::ostringstream sink;
        CDataOutputStream out(sink);
        out.WriteInt(static_cast<int>(count));
        out.Write(payload.data(), 0, static_cast<int>(payload.size()));
        out.WriteByte('!');
        ArrivingBuf buf(sink.str(), 3);
        std::istream source(&buf);
        source.exceptions(GetParam());
        CDataInputStream in(source);
        std::string got(kPayload, '\0');
        int attempts = 0;
        for (;;) {
            if (in.GetTransactionShortfall() == 0) {
                ++attempts;
                in.StartTransaction();
                try {
                    ASSERT_EQ(in.ReadInt(), static_cast<int>(count));
                    bulk.read(in, &got[0], count);
                    if (in.CommitTransaction()) break;
                } catch (const std::exception&) {
                    ASSERT_EQ(in.GetLastFailure(), tarvon::io::EFailure::EndOfInput);
                    in.RollbackTransaction();
                }
                ASSERT_GT(in.GetTransactionShortfall(), 0);
            }
            ASSERT_FALSE(buf.AllArrived() && in.GetTransactionShortfall() > 0 &&
                         buf.Taken() == sink.str().size());
            buf.Arrive(1460);
            in.FillTransaction();
        }
        EXPECT_LE(attempts, 3);
        EXPECT_EQ(in.GetWaitingBytes(), 0);
        EXPECT_EQ(in.ReadByte(), '!');
        if (bulk.width == 1 && std::string(bulk.name) != "Skip") {
            EXPECT_TRUE(got == payload);
        } else if (bulk.width > 1) {
            std::istringstream whole(payload);
            CDataInputStream plain(whole);
            std::string want(kPayload, '\0');
            bulk.read(plain, &want[0], count);  // outside a transaction, all bytes there
            EXPECT_TRUE(got == want);
        }
    }
}

// After a bulk read cut short inside a transaction, the shortfall is the rest of the whole
// read; the values before the cut are stored and the cut one is left alone, as by the single
// reads. Read again outside a transaction, the waiting bytes and the stream's join up.
TEST(Transaction, ACutBulkReadLacksTheRestOfTheWholeRead) {
    std::ostringstream sink;
    CDataOutputStream out(sink);
    std::vector<long long> sent(1000);
    for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<long long>(i) * -977;
    out.WriteLongs(sent.data(), sent.size());
    ArrivingBuf buf(sink.str(), 5);
    std::istream source(&buf);
    CDataInputStream in(source);
    buf.Arrive(8 * 10 + 3);
    std::vector<long long> got(sent.size(), 42);
    in.StartTransaction();
    EXPECT_THROW(in.ReadLongs(got.data(), got.size()), CEOFException);
    EXPECT_EQ(got[9], sent[9]);
    EXPECT_EQ(got[10], 42);
    in.RollbackTransaction();
    EXPECT_EQ(in.GetTransactionShortfall(), 8000 - 83);
    EXPECT_EQ(in.GetWaitingBytes(), 83);
    buf.Arrive(8000);
    in.ReadLongs(got.data(), got.size());  // 83 waiting, the rest from the stream
    EXPECT_EQ(got, sent);
    EXPECT_EQ(in.GetWaitingBytes(), 0);
}

// What GetWaitingBytes says: what a rollback or FillTransaction left, less what reads took,
// inside a transaction too; it tells a peer that closed mid-message from one that closed
// between messages.
TEST(Transaction, WaitingBytesAreWhatTheReaderHoldsAndHasNotHandedOut) {
    std::istringstream source(FromHex("00 00 00 07 00 08 00 09"));
    CDataInputStream in(source);
    EXPECT_EQ(in.GetWaitingBytes(), 0);
    in.StartTransaction();
    EXPECT_EQ(in.ReadInt(), 7);
    EXPECT_EQ(in.GetWaitingBytes(), 0);  // kept, but nothing waits
    in.RollbackTransaction();
    EXPECT_EQ(in.GetWaitingBytes(), 4);
    in.StartTransaction();
    EXPECT_EQ(in.ReadShort(), 0);
    EXPECT_EQ(in.GetWaitingBytes(), 2);
    in.RollbackTransaction();
    EXPECT_EQ(in.GetWaitingBytes(), 4);
    EXPECT_EQ(in.ReadShort(), 0);  // outside a transaction
    EXPECT_EQ(in.GetWaitingBytes(), 2);
    EXPECT_EQ(in.ReadInt(), 0x00070008);
    EXPECT_EQ(in.GetWaitingBytes(), 0);
    in.StartTransaction();
    EXPECT_THROW(in.ReadInt(), CEOFException);  // a peer that closed mid-message
    in.RollbackTransaction();
    EXPECT_EQ(in.GetWaitingBytes(), 2);
    in.Close();
    EXPECT_EQ(in.GetWaitingBytes(), 0);
}

// Every read is refused for its whole size before any of it is taken, above the 64 KiB pieces
// in which payloads are read and skipped too. A counted read takes only its count first, so a
// caller can skip the refused payload by its count and go on with the next value.
struct OverLimit {
    const char* name;
    bool counted;  // the stream holds a count, then the payload
    std::function<void(CDataInputStream&)> read;
};

TEST(Transaction, EveryReadIsRefusedForItsWholeSizeBeforeAnyByte) {
    constexpr int kPayload = 1000000;
    const OverLimit reads[] = {
        {"ByteArray", true, [](CDataInputStream& in) { in.ReadByteArray(); }},
        {"CharArray", true, [](CDataInputStream& in) { in.ReadCharArray(); }},
        {"ByteArrayIntoRoom", true,
         [](CDataInputStream& in) {
             std::vector<char> room(kPayload);
             int length = kPayload;
             in.ReadByteArray(room.data(), &length);
         }},
        {"ByteArrayWithoutRoom", true,
         [](CDataInputStream& in) {
             char room[16];
             int length = 16;
             in.ReadByteArray(room, &length);
         }},
        {"CharArrayWithoutRoom", true,
         [](CDataInputStream& in) {
             char16_t room[16];
             int length = 32;
             in.ReadCharArray(room, &length);
         }},
        {"Read", false,
         [](CDataInputStream& in) {
             std::vector<char> to(kPayload);
             in.Read(to.data(), 0, kPayload);
         }},
        {"Skip", false, [](CDataInputStream& in) { in.SkipBytes(kPayload); }},
    };
    std::vector<OverLimit> all(std::begin(reads), std::end(reads));
    for (const BulkRead& bulk : kBulkReads) {
        if (bulk.width == 1) continue;
        all.push_back({bulk.name, false, [&bulk](CDataInputStream& in) {
                           std::vector<char> to(kPayload);
                           bulk.read(in, to.data(), kPayload / bulk.width);
                       }});
    }
    for (const OverLimit& r : all) {
        SCOPED_TRACE(r.name);
        const bool chars = std::string(r.name).rfind("Char", 0) == 0;
        std::ostringstream sink;
        CDataOutputStream out(sink);
        if (r.counted) out.WriteInt(chars ? kPayload / 2 : kPayload);
        out.Write(std::string(kPayload, 'p').data(), 0, kPayload);
        out.WriteByte('!');
        std::istringstream source(sink.str());
        CDataInputStream in(source);
        in.SetTransactionLimit(100000);
        in.StartTransaction();
        EXPECT_THROW(r.read(in), CIOException);
        EXPECT_EQ(in.GetLastFailure(), tarvon::io::EFailure::TransactionLimit);
        EXPECT_FALSE(in.IsInTransaction());
        EXPECT_EQ(source.tellg(), r.counted ? 4 : 0);
        EXPECT_EQ(in.SkipBytes(kPayload), kPayload);  // outside a transaction: no limit
        EXPECT_EQ(in.ReadByte(), '!');
    }
}

// A zero count is stored and nothing more is taken, whatever the room (a negative one too).
TEST(Transaction, AZeroCountTakesNothingMoreWhateverTheRoom) {
    for (const int room : {-1, 0, 5}) {
        SCOPED_TRACE(room);
        std::istringstream source(FromHex("00 00 00 00 00 00 00 00 21"));
        CDataInputStream in(source);
        char bytes[8];
        int length = room;
        EXPECT_NO_THROW(in.ReadByteArray(bytes, &length));
        EXPECT_EQ(length, 0);
        char16_t units[4];
        length = room;
        EXPECT_NO_THROW(in.ReadCharArray(units, &length));
        EXPECT_EQ(length, 0);
        EXPECT_EQ(in.ReadByte(), '!');
    }
}
