// SPDX-License-Identifier: MIT
// Read transactions: a bulk read inside one against the same read outside, and after a
// rollback with all its bytes waiting. Each row's "÷ limit" in Summary.py is against the read
// outside a transaction (way 2 here).
#include "Harness.h"

#include <cstring>
#include <vector>

namespace {

using bench::FixedBuf;

constexpr std::size_t kPerArray = 256;  // 1 KiB of ints, 2 KiB of doubles
constexpr int kArrays = 10000;

enum Place : int { Inside = 0, Outside = 2, Waiting = 6 };

template <typename T>
void Read(tarvon::io::CDataInputStream& in, std::vector<T>& values) {
    if constexpr (sizeof(T) == 4) {
        in.ReadInts(values.data(), values.size());
    } else {
        in.ReadDoubles(values.data(), values.size());
    }
}

template <typename T>
void BulkInTransactions(benchmark::State& state) {
    const std::size_t size = kPerArray * sizeof(T);
    FixedBuf buf(kArrays * size);
    std::iostream stream(&buf);
    {
        tarvon::io::CDataOutputStream out(stream);
        std::vector<T> values(kPerArray);
        for (std::size_t i = 0; i < kPerArray; ++i) values[i] = static_cast<T>(i * 7);
        for (int a = 0; a < kArrays; ++a) {
            if constexpr (sizeof(T) == 4) {
                out.WriteInts(values.data(), kPerArray);
            } else {
                out.WriteDoubles(values.data(), kPerArray);
            }
        }
    }
    std::vector<T> values(kPerArray);
    const auto place = static_cast<Place>(state.range(0));
    tarvon::io::CDataInputStream in(stream);
    for (auto _ : state) {
        buf.Rewind();
        for (int a = 0; a < kArrays; ++a) {
            if (place == Outside) {
                Read(in, values);
            } else {
                in.StartTransaction();
                Read(in, values);
                if (place == Waiting) {  // the bytes wait; the read again takes them from there
                    in.RollbackTransaction();
                    in.StartTransaction();
                    Read(in, values);
                }
                in.CommitTransaction();
            }
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(values.data());
    }
    // A waiting row reads every array twice; it counts the second read only, whose time it
    // cannot be told from: its figure is a lower bound for the read of waiting bytes.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kArrays * size));
    state.SetLabel(place == Outside  ? "outside a transaction"
                   : place == Inside ? "inside a transaction"
                                     : "inside, read twice (rollback)");
}

void ReadIntArraysInTransactions(benchmark::State& s) { BulkInTransactions<int>(s); }
void ReadDoubleArraysInTransactions(benchmark::State& s) { BulkInTransactions<double>(s); }
TVNIOU_BENCH_WAYS(ReadIntArraysInTransactions, Inside, Outside, Waiting);
TVNIOU_BENCH_WAYS(ReadDoubleArraysInTransactions, Inside, Outside, Waiting);

}  // namespace
