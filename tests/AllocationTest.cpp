// SPDX-License-Identifier: MIT
// What the streams allocate: no write allocates at all, and the reader's allocations follow
// the data that arrives, not the counts that the data claims.
//
// This program replaces the global operator new to count what the library allocates, so it is
// a program of its own.
#include "support/EncodingTable.h"
#include "support/StreamBufs.h"
#include "support/Values.h"

#include <tarvon/TvnIOu.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <sstream>

#if defined(__GNUC__) && !defined(__clang__)
// The replacement pair below is matched; GCC cannot see that through std::free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
std::atomic<long> allocations{0};
std::atomic<long> live{0};
std::atomic<std::size_t> largest{0};
std::atomic<long> failAt{0};  // the allocation, counted from now, that fails; 0 for none
std::atomic<std::size_t> liveBytes{0};
// Each block starts with its size, so that delete knows how many live bytes it gives back.
constexpr std::size_t Header = alignof(std::max_align_t);
}  // namespace

void* operator new(std::size_t size) {
    if (failAt.load() > 0 && --failAt == 0) {
        throw std::bad_alloc();
    }
    ++allocations;
    std::size_t seen = largest.load();
    while (size > seen && !largest.compare_exchange_weak(seen, size)) {
    }
    if (void* p = std::malloc(Header + size)) {
        ++live;
        liveBytes += size;
        std::memcpy(p, &size, sizeof size);
        return static_cast<char*>(p) + Header;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    if (p == nullptr) return;
    --live;
    char* block = static_cast<char*>(p) - Header;
    std::size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    liveBytes -= size;
    std::free(block);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using tarvon::io::CDataInputStream;
using tarvon::io::CDataOutputStream;
using tarvon::io::CEOFException;
using namespace tvntest;

// Counts the allocations made while it lives.
class AllocationScope {
public:
    AllocationScope() : m_start(allocations.load()) { largest = 0; }
    long Count() const { return allocations.load() - m_start; }
    std::size_t Largest() const { return largest.load(); }

private:
    long m_start;
};

TEST(Allocation, NoWriteAllocates) {
    const auto table = EncodingTable();
    const std::u16string longText(21845, u'\u20AC');
    const std::u16string withZeros(100, u'\0');
    DiscardingSink buf;
    std::ostream sink(&buf);
    CDataOutputStream out(sink);
    const AllocationScope scope;
    for (const auto& row : table) {
        WriteValue(out, row.value);
    }
    out.WriteUTF(longText.c_str());
    out.WriteUTF(std::u16string_view(withZeros));
    out.WriteBytes(longText.c_str());
    out.WriteChars(longText.c_str());
    out.Write("abc", 0, 3);
    out.Flush();
    out.Close();
    EXPECT_EQ(scope.Count(), 0);
}

TEST(Allocation, ACorruptCountCostsAtMostOneChunk) {
    const std::string bytes = FromHex("7F FF FF FF 01 02 03 04 05 06 07 08 09 0A");
    for (const bool chars : {false, true}) {
        SCOPED_TRACE(chars ? "chars" : "bytes");
        std::istringstream source(bytes);
        CDataInputStream in(source);
        const AllocationScope scope;
        if (chars) {
            EXPECT_THROW(in.ReadCharArray(), CEOFException);
        } else {
            EXPECT_THROW(in.ReadByteArray(), CEOFException);
        }
        EXPECT_LE(scope.Largest(), 64U * 1024U + 64U);
    }
}

// Inside a transaction the buffer forms keep what they take: the room for it must follow the
// bytes that arrive, not the count, which the caller's large room lets through.
TEST(Allocation, InATransactionACorruptCountOfABufferFormCostsAtMostOneChunk) {
    constexpr int Room = 16 << 20;
    const std::unique_ptr<char[]> buffer(new char[Room]);  // never touched
    for (const bool chars : {false, true}) {
        SCOPED_TRACE(chars ? "chars" : "bytes");
        std::istringstream source(
            FromHex(chars ? "00 40 00 00 01 02 03 04 05 06" : "00 80 00 00 01 02 03 04 05 06"));
        CDataInputStream in(source);
        in.StartTransaction();
        const AllocationScope scope;
        int length = Room;
        if (chars) {
            in.ReadCharArray(reinterpret_cast<char16_t*>(buffer.get()), &length);
        } else {
            in.ReadByteArray(buffer.get(), &length);
        }
        EXPECT_EQ(length, 8 << 20);
        EXPECT_LE(scope.Largest(), 64U * 1024U + 64U);
        EXPECT_FALSE(in.CommitTransaction());
        EXPECT_EQ(in.GetTransactionShortfall(), (8 << 20) - 6);
    }
}

TEST(Allocation, ReadUTFAllocatesOnlyItsResult) {
    std::stringstream stream;
    CDataOutputStream out(stream);
    out.WriteUTF(std::u16string(1000, u'x').c_str());
    CDataInputStream in(stream);
    const AllocationScope scope;
    const std::u16string text = in.ReadUTF();
    EXPECT_EQ(scope.Count(), 1);
    EXPECT_EQ(text.size(), 1000U);
}

TEST(Allocation, ReadsIntoAReusedStringAllocateOnlyToGrow) {
    std::stringstream stream;
    CDataOutputStream out(stream);
    for (int i = 0; i < 3; ++i) {
        out.WriteUTF(std::u16string(1000, u'\u20AC').c_str());
        out.WriteString(std::string(1000, 'x'));
    }
    CDataInputStream in(stream);
    std::u16string units;
    std::string utf8;
    {
        const AllocationScope scope;
        in.ReadUTF(units);
        in.ReadString(utf8);
        EXPECT_EQ(scope.Count(), 2);  // each string grows once
    }
    for (int i = 0; i < 2; ++i) {
        const AllocationScope scope;
        in.ReadUTF(units);
        in.ReadString(utf8);
        EXPECT_EQ(scope.Count(), 0);
    }
    EXPECT_EQ(units, std::u16string(1000, u'\u20AC'));
    EXPECT_EQ(utf8, std::string(1000, 'x'));
}

// An array read through a reader's batch whose result cannot be allocated: the values the
// batch gave before it stay taken and its count is taken, as by the plain reads, so the reads
// after the failure go on from the array's payload, never from a value read already.
TEST(Allocation, ABatchsArrayThatCannotBeAllocatedLeavesTheStreamWhereThePlainReadWould) {
    for (const bool chars : {false, true}) {
        SCOPED_TRACE(chars ? "char array" : "byte array");
        // 40 bytes of payload either way, too many for a string's own room.
        std::stringstream stream;
        CDataOutputStream out(stream);
        out.WriteInt(7);
        if (chars) {
            out.WriteCharArray(std::u16string(20, u'a').c_str(), 20);
        } else {
            out.WriteByteArray(std::string(40, 'a').c_str(), 40);
        }
        out.WriteInt(9);
        for (const bool batched : {false, true}) {
            SCOPED_TRACE(batched ? "through a batch" : "plain");
            stream.clear();
            stream.seekg(0);
            CDataInputStream in(stream);
            static_cast<void>(in.ReadByte());  // a get area for the batch
            stream.seekg(0);
            // (A batch only where it is read through: while one lives the reader is its own.)
            std::optional<CDataInputStream::Batch> batch;
            if (batched) batch.emplace(in);
            EXPECT_EQ(batched ? batch->ReadInt() : in.ReadInt(), 7);
            failAt = 1;
            if (chars) {
                EXPECT_THROW(
                    static_cast<void>(batched ? batch->ReadCharArray() : in.ReadCharArray()),
                    std::bad_alloc);
            } else {
                EXPECT_THROW(
                    static_cast<void>(batched ? batch->ReadByteArray() : in.ReadByteArray()),
                    std::bad_alloc);
            }
            failAt = 0;
            // The payload comes next (the 7 is not read again), then the 9.
            std::int32_t payload[10] = {};
            if (batched) {
                batch->ReadInts(payload, 10);
            } else {
                in.ReadInts(payload, 10);
            }
            EXPECT_EQ(payload[0], chars ? 0x61006100 : 0x61616161);
            EXPECT_EQ(payload[9], payload[0]);
            EXPECT_EQ(batched ? batch->ReadInt() : in.ReadInt(), 9);
        }
    }
}

TEST(Allocation, ACopyThatRunsOutOfMemoryReleasesWhatItBuilt) {
    using tarvon::CTvnException;
    // A chain of four links with messages long enough to need memory of their own.
    tarvon::io::CEOFException source;
    source.SetMessage(u"the top of the chain, long enough to live on the heap");
    CTvnException* tail = &source;
    for (int i = 0; i < 3; ++i) {
        auto link = std::make_unique<CTvnException>();
        link->SetMessage(u"a link of the chain, long enough to live on the heap");
        CTvnException* raw = link.get();
        tail->SetInnerException(std::move(link));
        tail = raw;
    }
    int failures = 0;
    for (long n = 1;; ++n) {
        const long before = live.load();
        failAt = n;
        try {
            const tarvon::io::CEOFException copy(source);
            failAt = 0;
            EXPECT_EQ(copy.GetFullMessage(), source.GetFullMessage());
            break;  // n is past the last allocation the copy needs
        } catch (const std::bad_alloc&) {
            failAt = 0;
            ++failures;
            EXPECT_EQ(live.load(), before)
                << "allocation " << n << " failed and left memory behind";
        }
        // Assignment gives the strong guarantee: the target is unchanged after a failure.
        tarvon::io::CEOFException target;
        target.SetMessage(u"target");
        failAt = n;
        try {
            target = source;
            failAt = 0;
        } catch (const std::bad_alloc&) {
            failAt = 0;
            EXPECT_EQ(target.GetFullMessage(), u"target");
        }
    }
    EXPECT_EQ(failures, 7);  // the top message, then a link and its message for each of three
}

// Each test runs in a process of its own (CTest runs them one by one), so each what() here is
// the first of its class in the process.
TEST(Allocation, WithNoMemoryLeftTheLibrarysClassesStillNameThemselves) {
    const tarvon::io::CEOFException eof;
    const tarvon::io::CUTFDataFormatException utf;
    const tarvon::io::CIOException io;
    const tarvon::CTvnException base;
    const struct {
        const tarvon::CTvnException& e;
        const char* name;
    } cases[] = {{eof, "class tarvon::io::CEOFException"},
                 {utf, "class tarvon::io::CUTFDataFormatException"},
                 {io, "class tarvon::io::CIOException"},
                 {base, "class tarvon::CTvnException"}};
    for (const auto& c : cases) {
        failAt = 1;  // the next allocation fails
        const char* name = c.e.what();
        failAt = 0;
        EXPECT_STREQ(name, c.name);
    }
}

TEST(Allocation, WithNoMemoryLeftAnotherClassIsNamedAsTheBase) {
    struct COtherException : tarvon::CTvnException {};
    const COtherException other;
    failAt = 1;
    const char* name = other.what();
    failAt = 0;
    EXPECT_STREQ(name, "class tarvon::CTvnException");
    // With memory, the class gets its own name.
    EXPECT_NE(std::string(other.what()).find("COtherException"), std::string::npos);
}

// After a large message with a rollback, the reader gives the memory back: it keeps at most
// its kept capacity (2 KiB by default) once the transaction is over.
TEST(Allocation, AReaderGivesTheMemoryOfALargeMessageBack) {
    std::ostringstream sink;
    CDataOutputStream out(sink);
    const std::string blob(8 << 20, 'm');
    out.WriteByteArray(blob.data(), static_cast<int>(blob.size()));
    for (int i = 0; i < 100; ++i) out.WriteInt(i);
    const std::string bytes = sink.str();
    // Hands out what has arrived, from one get area.
    class Arriving : public std::streambuf {
    public:
        explicit Arriving(const std::string& all) : m_all(all) {}
        void Arrive(std::size_t n) {
            char* at = const_cast<char*>(m_all.data()) + m_end;
            m_end = std::min(m_all.size(), m_end + n);
            setg(eback() == nullptr ? at : eback(), gptr() == nullptr ? at : gptr(),
                 const_cast<char*>(m_all.data()) + m_end);
        }

    private:
        const std::string& m_all;
        std::size_t m_end = 0;
    };
    Arriving buf(bytes);
    std::istream source(&buf);
    const std::size_t before = liveBytes.load();
    {
        CDataInputStream in(source);
        buf.Arrive(bytes.size() / 2);
        in.StartTransaction();
        EXPECT_THROW(in.ReadByteArray(), CEOFException);
        in.RollbackTransaction();
        buf.Arrive(bytes.size());
        in.StartTransaction();
        EXPECT_EQ(in.ReadByteArray().size(), blob.size());
        EXPECT_TRUE(in.CommitTransaction());
        for (int i = 0; i < 100; ++i) {
            in.StartTransaction();
            EXPECT_EQ(in.ReadInt(), i);
            EXPECT_TRUE(in.CommitTransaction());
        }
        EXPECT_LE(liveBytes.load() - before, 2048 + 512);
        Arriving again(bytes);
        again.Arrive(bytes.size());
        source.rdbuf(&again);
        in.StartTransaction();
        EXPECT_EQ(in.ReadByteArray().size(), blob.size());
        in.Close();  // inside the transaction
        EXPECT_LE(liveBytes.load() - before, 2048 + 512);
    }
}

// A 64 KiB message that arrives in pieces: while its bytes wait after a rollback the reader
// holds one copy of them, and once it has been read only the small kept capacity (or what
// SetKeptCapacity says); messages up to that capacity then cost no allocation at all.
TEST(Allocation, AReaderHoldsOneCopyWhileBytesWaitAndLittleBetweenMessages) {
    constexpr std::size_t kMessage = 64 * 1024;
    std::ostringstream sink;
    CDataOutputStream out(sink);
    const std::string blob(kMessage - 4, 'm');
    out.WriteByteArray(blob.data(), static_cast<int>(blob.size()));
    const std::string small(2000, 's');
    for (int i = 0; i < 50; ++i) out.WriteByteArray(small.data(), static_cast<int>(small.size()));
    const std::string bytes = sink.str();
    for (const int capacity : {-1, 0, 2048, 128 * 1024}) {
        SCOPED_TRACE(capacity);
        tvntest::ChunkSource source(bytes, 1460);
        std::istream stream(&source);
        const std::size_t before = liveBytes.load();
        CDataInputStream in(stream);
        if (capacity >= 0) in.SetKeptCapacity(capacity);
        const std::size_t kept = capacity < 0 ? 2048 : static_cast<std::size_t>(capacity);
        EXPECT_EQ(in.GetKeptCapacity(), static_cast<int>(kept));
        std::size_t waitingMost = 0;
        std::vector<char> got;
        for (;;) {
            in.StartTransaction();
            try {
                got = in.ReadByteArray();
                if (in.CommitTransaction()) break;
            } catch (const CEOFException&) {
                in.RollbackTransaction();
            }
            waitingMost = std::max(waitingMost, liveBytes.load() - before);
            in.FillTransaction();
            stream.clear();
        }
        EXPECT_EQ(got.size(), blob.size());
        got = std::vector<char>();
        EXPECT_LE(waitingMost, std::max(kMessage, kept) + 512);  // not twice the message
        const std::size_t between = liveBytes.load() - before;
        EXPECT_LE(between, (kept < kMessage ? 0 : 2 * kMessage) + 512);
        in.StartTransaction();  // the first small message may allocate the buffer
        EXPECT_EQ(in.ReadByteArray().size(), small.size());
        EXPECT_TRUE(in.CommitTransaction());
        std::vector<char> reused;
        reused.reserve(small.size());
        const long allocationsBefore = allocations.load();
        for (int i = 1; i < 50; ++i) {
            int length = static_cast<int>(small.size());
            in.StartTransaction();
            in.ReadByteArray(reused.data(), &length);
            EXPECT_TRUE(in.CommitTransaction());
        }
        if (kept >= small.size() + 4) {
            EXPECT_EQ(allocations.load(), allocationsBefore);
        }
        EXPECT_LE(liveBytes.load() - before - reused.capacity(),
                  std::max(kept, 2 * kMessage * (kept >= kMessage)) + 512);
    }
}

}  // namespace
