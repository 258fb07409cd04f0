// SPDX-License-Identifier: MIT
// The bulk arrays of numbers against the single calls they stand for: the same bytes, Size(),
// flags and exception at every byte where a sink or a source can fail.
#include "support/Bytes.h"
#include "support/Paths.h"
#include "support/StreamBufs.h"
#include "support/Values.h"

#include <tarvon/TvnIOu.h>

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>
#include <vector>

namespace {

using tarvon::io::CDataInputStream;
using tarvon::io::CDataOutputStream;
using namespace tvntest;

// The values of an array of T: the edges and some random bit patterns, signalling NaNs too.
template <typename T>
std::vector<T> Values(std::size_t count) {
    // The seed depends only on the count and the width, so repeated calls give the same array and
    // a failing case can be run again. Types of equal width, such as int and float, draw from the
    // same sequence.
    std::mt19937_64 rng(count * sizeof(T));
    std::vector<T> values;
    for (std::size_t i = 0; i < count; ++i) {
        // At i = 0 the edge pattern is all ones, at i = 5 it has the low five bits clear, at i =
        // 35 the low 35. The remainder by 64 keeps the shift below the word's width, where a
        // larger one would be undefined.
        values.push_back(FromBits<T>(i % 5 == 0 ? ~std::uint64_t{0} << (i % 64) : rng()));
    }
    return values;
}

// The bits of a value as an unsigned integer of its own width, on any host.
template <typename T>
std::uint64_t WordOf(T v) {
    // Copying the object's bytes keeps a NaN's payload and the sign bit, which a conversion of the
    // value would not. The result is widened from an unsigned word, so a short of -1 gives 0xFFFF
    // with the upper bits zero.
    if constexpr (sizeof(T) == 2) {
        std::uint16_t w;
        std::memcpy(&w, &v, 2);
        return w;
    } else if constexpr (sizeof(T) == 4) {
        std::uint32_t w;
        std::memcpy(&w, &v, 4);
        return w;
    } else {
        std::uint64_t w;
        std::memcpy(&w, &v, 8);
        return w;
    }
}

// What a write did: which exception, and what reached the sink.
struct Outcome {
    // Empty when nothing was thrown; otherwise the name given by the handler in Run that caught
    // it.
    std::string thrown;
    std::string output;
    int size;
    std::ios::iostate state;
    bool operator==(const Outcome& o) const {
        return thrown == o.thrown && output == o.output && size == o.size && state == o.state;
    }
};

// Builds a fresh sink and stream for each call, so that no flag or byte is carried from one case
// to the next and two outcomes differ only through the write passed in.
Outcome Run(const std::function<void(CDataOutputStream&)>& write, std::size_t limit, bool throwing,
            bool masked, std::size_t area, Path path) {
    RefusingSink buf(limit, throwing, area);
    std::ostream sink(&buf);
    Use(sink, path);
    if (masked) sink.exceptions(std::ios::badbit);
    CDataOutputStream out(sink);
    Outcome o;
    try {
        write(out);
    } catch (const tarvon::io::CIOException&) {
        // The order of the handlers matters: ios_base::failure derives from runtime_error, so with
        // the last two exchanged a failure raised by the exception mask would be recorded as a
        // plain runtime_error.
        o.thrown = "CIOException";
    } catch (const std::ios_base::failure&) {
        o.thrown = "ios_base::failure";
    } catch (const std::runtime_error&) {
        o.thrown = "runtime_error";
    }
    EXPECT_TRUE(buf.GuardIntact()) << "stored past the put area";
    o.output = buf.Output();
    // Read only after the write has returned or unwound. A batch made inside the write is
    // destroyed by then, so the bytes it handed over at its end are counted here too.
    o.size = out.Size();
    o.state = sink.rdstate();
    return o;
}

// Runs one array three ways, as a bulk call, through a batch and as a loop of single calls, and
// takes the loop's outcome as the reference. It returns void because the ASSERT macros need that;
// a fatal failure leaves this function only, and the next type is still tested.
template <typename T>
void WritesAsTheSingleCalls(void (CDataOutputStream::*bulk)(const T*, std::size_t),
                            void (CDataOutputStream::Batch::*batched)(const T*, std::size_t),
                            void (CDataOutputStream::*single)(T)) {
    // Blocks of 16 bytes and a tail; with areas that end inside values.
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{37}}) {
        // For 37 shorts the array is 74 bytes, four blocks of 16 and a tail of 10; for 37 ints it
        // is 148, nine blocks and a tail of 4; for 37 eight-byte values it is 296, eighteen blocks
        // and a tail of 8.
        const std::vector<T> values = Values<T>(count);
        const auto bulkWrite = [&](CDataOutputStream& out) {
            (out.*bulk)(values.data(), values.size());
        };
        const auto batchWrite = [&](CDataOutputStream& out) {
            // The batch must end inside this lambda, since its end is what hands over the bytes
            // still held; Run looks at the sink right afterwards.
            CDataOutputStream::Batch batch(out);
            (batch.*batched)(values.data(), values.size());
        };
        const auto singleWrites = [&](CDataOutputStream& out) {
            for (const T v : values) (out.*single)(v);
        };
        const std::size_t total = count * sizeof(T);
        for (const Path path : kBothPaths) {
            // No area, one that ends inside values, one of exactly the array, a large one.
            for (const std::size_t area :
                 {std::size_t{0}, std::size_t{7}, total, std::size_t{4096}}) {
                // The last k, equal to total, is the case where the whole array fits. Any smaller
                // k cuts it, often inside a value: with ints, k = 5 lets the first through and one
                // byte of the second.
                for (std::size_t k = 0; k <= total; ++k) {
                    // Fault 0 is a sink that refuses bytes, 1 one that throws, and 2 one that
                    // refuses while badbit is in the stream's exception mask.
                    for (const int fault : {0, 1, 2}) {
                        SCOPED_TRACE(Name(path) + ", area " + std::to_string(area) + ", count " +
                                     std::to_string(count) + ", failing at " + std::to_string(k) +
                                     ", fault " + std::to_string(fault));
                        const bool throwing = fault == 1;
                        const bool masked = fault == 2;
                        const Outcome want = Run(singleWrites, k, throwing, masked, area, path);
                        const Outcome got = Run(bulkWrite, k, throwing, masked, area, path);
                        ASSERT_TRUE(got == want) << got.thrown << " " << Hex(got.output);
                        // Equal outcomes alone could mean that both ways lost the same bytes. This
                        // requires every byte before the failure to have reached the sink, a
                        // value's leading bytes included.
                        ASSERT_EQ(got.output.size(), k);
                        const Outcome viaBatch = Run(batchWrite, k, throwing, masked, area, path);
                        ASSERT_TRUE(viaBatch == want)
                            << "batch: " << viaBatch.thrown << " " << Hex(viaBatch.output);
                    }
                }
            }
        }
        // And the bytes are right, not only the same as the single calls'.
        std::ostringstream sink;
        CDataOutputStream out(sink);
        // Both writes go to the same stream one after the other, hence the doubled expectation
        // below.
        bulkWrite(out);
        batchWrite(out);
        std::string expected;
        for (const T v : values) {
            const std::uint64_t bits = WordOf(v);
            // The decrement sits in the condition because the index is unsigned and would wrap
            // below zero. It visits the highest byte first: the short 0x0102 gives 01 at b = 1,
            // then 02 at b = 0, whatever the host's byte order.
            for (std::size_t b = sizeof v; b-- > 0;) {
                expected += static_cast<char>((bits >> (8 * b)) & 0xFF);
            }
        }
        EXPECT_EQ(Hex(sink.str()), Hex(expected + expected));
    }
}

TEST(BulkArrays, WritesAreTheSingleCalls) {
    using Out = CDataOutputStream;
    WritesAsTheSingleCalls<short>(&Out::WriteShorts, &Out::Batch::WriteShorts, &Out::WriteShort);
    WritesAsTheSingleCalls<int>(&Out::WriteInts, &Out::Batch::WriteInts, &Out::WriteInt);
    WritesAsTheSingleCalls<long long>(&Out::WriteLongs, &Out::Batch::WriteLongs, &Out::WriteLong);
    WritesAsTheSingleCalls<float>(&Out::WriteFloats, &Out::Batch::WriteFloats, &Out::WriteFloat);
    WritesAsTheSingleCalls<double>(&Out::WriteDoubles, &Out::Batch::WriteDoubles,
                                   &Out::WriteDouble);
}

// What a read did: which exception, the values stored, the bytes consumed and the flags.
struct ReadOutcome {
    std::string thrown;
    // Kept as bytes because a NaN compares unequal to itself, so comparing floating-point values
    // would fail on correct reads.
    std::string values;  // the stored values' bytes
    std::size_t consumed;
    std::ios::iostate state;
    bool operator==(const ReadOutcome& o) const {
        return thrown == o.thrown && values == o.values && consumed == o.consumed &&
               state == o.state;
    }
};

// A source of `bytes` that ends at byte k (source 0: no get area; 1: get areas of 7 bytes),
// or throws there (2), or throws there under the exception mask (3).
template <typename T>
ReadOutcome RunRead(const std::function<void(CDataInputStream&, std::vector<T>&)>& read,
                    const std::string& bytes, std::size_t k, int source, Path path,
                    std::size_t count) {
    OneByteBuf unbuffered(bytes.substr(0, k));
    ChunkSource chunks(bytes.substr(0, k), 7);
    ThrowingSource throwing(bytes.substr(0, k));
    // The casts give the arms of the conditional a common pointer type. Sources 2 and 3 share the
    // throwing buffer and differ only in the mask set below.
    std::istream in(source == 0   ? static_cast<std::streambuf*>(&unbuffered)
                    : source == 1 ? static_cast<std::streambuf*>(&chunks)
                                  : &throwing);
    Use(in, path);
    if (source == 3) in.exceptions(std::ios::badbit);
    CDataInputStream reader(in);
    // A known fill shows which elements a failed read left alone. With ints and k = 6, the single
    // calls store the first value and leave the second as it was filled, and the bulk read must do
    // the same.
    std::vector<T> values(count, FromBits<T>(0x5A5A5A5A5A5A5A5AULL));
    ReadOutcome o;
    try {
        read(reader, values);
    } catch (const tarvon::io::CEOFException&) {
        o.thrown = "CEOFException";
    } catch (const tarvon::io::CIOException&) {
        o.thrown = "CIOException";
    } catch (const std::runtime_error&) {
        // This also catches an ios_base::failure, which derives from runtime_error, so the two are
        // not told apart for reads.
        o.thrown = "runtime_error";
    }
    o.values.assign(reinterpret_cast<const char*>(values.data()), count * sizeof(T));
    // The throwing sources report 0 whatever was read, so for them the comparison rests on the
    // exception, the values and the flags.
    o.consumed = source == 0 ? unbuffered.Consumed() : source == 1 ? chunks.Consumed() : 0;
    o.state = in.rdstate();
    return o;
}

template <typename T>
void ReadsAsTheSingleCalls(void (CDataInputStream::*bulk)(T*, std::size_t),
                           void (CDataInputStream::Batch::*batched)(T*, std::size_t),
                           T (CDataInputStream::*single)()) {
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{37}}) {
        const std::vector<T> sent = Values<T>(count);
        std::ostringstream sink;
        CDataOutputStream out(sink);
        for (const T v : sent) WriteValue(out, Value(v));
        const std::string bytes = sink.str();
        const std::function<void(CDataInputStream&, std::vector<T>&)> bulkRead =
            [&](CDataInputStream& in, std::vector<T>& values) {
                (in.*bulk)(values.data(), values.size());
            };
        const std::function<void(CDataInputStream&, std::vector<T>&)> batchRead =
            [&](CDataInputStream& in, std::vector<T>& values) {
                CDataInputStream::Batch batch(in);
                (batch.*batched)(values.data(), values.size());
            };
        const std::function<void(CDataInputStream&, std::vector<T>&)> singleReads =
            [&](CDataInputStream& in, std::vector<T>& values) {
                // An element is assigned only once its call has returned, so the one whose read
                // throws keeps its fill.
                for (T& v : values) v = (in.*single)();
            };
        for (const Path path : kBothPaths) {
            for (std::size_t k = 0; k <= bytes.size(); ++k) {
                for (const int source : {0, 1, 2, 3}) {
                    SCOPED_TRACE(Name(path) + ", count " + std::to_string(count) + ", source " +
                                 std::to_string(source) + " failing at " + std::to_string(k));
                    const ReadOutcome want = RunRead<T>(singleReads, bytes, k, source, path, count);
                    const ReadOutcome got = RunRead<T>(bulkRead, bytes, k, source, path, count);
                    ASSERT_TRUE(got == want) << got.thrown << " " << Hex(got.values);
                    const ReadOutcome viaBatch =
                        RunRead<T>(batchRead, bytes, k, source, path, count);
                    ASSERT_TRUE(viaBatch == want)
                        << "batch: " << viaBatch.thrown << " " << Hex(viaBatch.values);
                }
            }
        }
        // The values themselves, bit for bit, and in a transaction rolled back and read again:
        // the transaction keeps every byte that the bulk read took. The second attempt goes
        // through a batch, which must hand out the waiting bytes first and keep them again.
        std::istringstream source(bytes + "\x5A");
        // The extra byte after the array shows at the end that the reads took exactly the array
        // and no more.
        CDataInputStream in(source);
        for (int attempt = 0; attempt < 3; ++attempt) {
            in.StartTransaction();
            // For a count of zero data() may be null, so the bulk and batch reads have to accept a
            // null pointer with no elements.
            std::vector<T> got(count);
            if (attempt == 1) {
                CDataInputStream::Batch batch(in);
                (batch.*batched)(got.data(), got.size());
            } else {
                (in.*bulk)(got.data(), got.size());
            }
            EXPECT_EQ(
                Hex(std::string(reinterpret_cast<const char*>(got.data()), count * sizeof(T))),
                Hex(std::string(reinterpret_cast<const char*>(sent.data()), count * sizeof(T))));
            // The first two attempts are rolled back, so the second and third read the same bytes
            // again; the third commits, which leaves the stream at the byte after the array.
            if (attempt < 2) {
                in.RollbackTransaction();
            } else {
                EXPECT_TRUE(in.CommitTransaction());
            }
        }
        EXPECT_EQ(in.ReadByte(), '\x5A');
    }
}

TEST(BulkArrays, ReadsAreTheSingleCalls) {
    using In = CDataInputStream;
    ReadsAsTheSingleCalls<short>(&In::ReadShorts, &In::Batch::ReadShorts, &In::ReadShort);
    ReadsAsTheSingleCalls<int>(&In::ReadInts, &In::Batch::ReadInts, &In::ReadInt);
    ReadsAsTheSingleCalls<long long>(&In::ReadLongs, &In::Batch::ReadLongs, &In::ReadLong);
    ReadsAsTheSingleCalls<float>(&In::ReadFloats, &In::Batch::ReadFloats, &In::ReadFloat);
    ReadsAsTheSingleCalls<double>(&In::ReadDoubles, &In::Batch::ReadDoubles, &In::ReadDouble);
}

}  // namespace
