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

using tarvon::io::CDataOutputStream;
using namespace tvntest;

// The values of an array of T: the edges and some random bit patterns, signalling NaNs too.
template <typename T>
std::vector<T> Values(std::size_t count) {
    std::mt19937_64 rng(count * sizeof(T));
    std::vector<T> values;
    for (std::size_t i = 0; i < count; ++i) {
        values.push_back(FromBits<T>(i % 5 == 0 ? ~std::uint64_t{0} << (i % 64) : rng()));
    }
    return values;
}

// The bits of a value as an unsigned integer of its own width, on any host.
template <typename T>
std::uint64_t WordOf(T v) {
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
    std::string thrown;
    std::string output;
    int size;
    std::ios::iostate state;
    bool operator==(const Outcome& o) const {
        return thrown == o.thrown && output == o.output && size == o.size && state == o.state;
    }
};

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
        o.thrown = "CIOException";
    } catch (const std::ios_base::failure&) {
        o.thrown = "ios_base::failure";
    } catch (const std::runtime_error&) {
        o.thrown = "runtime_error";
    }
    EXPECT_TRUE(buf.GuardIntact()) << "stored past the put area";
    o.output = buf.Output();
    o.size = out.Size();
    o.state = sink.rdstate();
    return o;
}

template <typename T>
void WritesAsTheSingleCalls(void (CDataOutputStream::*bulk)(const T*, std::size_t),
                            void (CDataOutputStream::*single)(T)) {
    // Blocks of 16 bytes and a tail; with areas that end inside values.
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{37}}) {
        const std::vector<T> values = Values<T>(count);
        const auto bulkWrite = [&](CDataOutputStream& out) {
            (out.*bulk)(values.data(), values.size());
        };
        const auto singleWrites = [&](CDataOutputStream& out) {
            for (const T v : values) (out.*single)(v);
        };
        const std::size_t total = count * sizeof(T);
        for (const Path path : kBothPaths) {
            // No area, one that ends inside values, one of exactly the array, a large one.
            for (const std::size_t area :
                 {std::size_t{0}, std::size_t{7}, total, std::size_t{4096}}) {
                for (std::size_t k = 0; k <= total; ++k) {
                    for (const int fault : {0, 1, 2}) {
                        SCOPED_TRACE(Name(path) + ", area " + std::to_string(area) + ", count " +
                                     std::to_string(count) + ", failing at " + std::to_string(k) +
                                     ", fault " + std::to_string(fault));
                        const bool throwing = fault == 1;
                        const bool masked = fault == 2;
                        const Outcome want = Run(singleWrites, k, throwing, masked, area, path);
                        const Outcome got = Run(bulkWrite, k, throwing, masked, area, path);
                        ASSERT_TRUE(got == want) << got.thrown << " " << Hex(got.output);
                        ASSERT_EQ(got.output.size(), k);
                    }
                }
            }
        }
        // And the bytes are right, not only the same as the single calls'.
        std::ostringstream sink;
        CDataOutputStream out(sink);
        bulkWrite(out);
        std::string expected;
        for (const T v : values) {
            const std::uint64_t bits = WordOf(v);
            for (std::size_t b = sizeof v; b-- > 0;) {
                expected += static_cast<char>((bits >> (8 * b)) & 0xFF);
            }
        }
        EXPECT_EQ(Hex(sink.str()), Hex(expected));
    }
}

TEST(BulkArrays, WritesAreTheSingleCalls) {
    WritesAsTheSingleCalls<short>(&CDataOutputStream::WriteShorts, &CDataOutputStream::WriteShort);
    WritesAsTheSingleCalls<int>(&CDataOutputStream::WriteInts, &CDataOutputStream::WriteInt);
    WritesAsTheSingleCalls<long long>(&CDataOutputStream::WriteLongs,
                                      &CDataOutputStream::WriteLong);
    WritesAsTheSingleCalls<float>(&CDataOutputStream::WriteFloats, &CDataOutputStream::WriteFloat);
    WritesAsTheSingleCalls<double>(&CDataOutputStream::WriteDoubles,
                                   &CDataOutputStream::WriteDouble);
}

}  // namespace
