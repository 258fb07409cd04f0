// SPDX-License-Identifier: MIT
// What read transactions cost in memory: allocations a message, for messages within the
// reader's kept capacity and above it, and what 10 000 idle readers hold after each read a
// 64 KiB message that arrived in 1 460-byte pieces. Its own program (tvniou_bench_memory),
// because it replaces the global operator new to count.
#include <tarvon/TvnIOu.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace {
std::atomic<long> allocations{0};
std::atomic<long long> liveBytes{0};
constexpr std::size_t Header = alignof(std::max_align_t);
}  // namespace

void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(Header + size)) {
        liveBytes += static_cast<long long>(size);
        std::memcpy(p, &size, sizeof size);
        return static_cast<char*>(p) + Header;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    if (p == nullptr) return;
    char* block = static_cast<char*>(p) - Header;
    std::size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    liveBytes -= static_cast<long long>(size);
    std::free(block);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

// Hands out its bytes a piece of `piece` bytes at a time, and the end of input after each
// piece until Arrive() lets the next one in: a non-blocking socket.
class Pieces : public std::streambuf {
public:
    Pieces(const std::string& bytes, std::size_t piece) : m_bytes(bytes), m_piece(piece) {}
    void Arrive() { m_arrived = std::min(m_bytes.size(), m_arrived + m_piece); }

protected:
    int_type underflow() override {
        const std::size_t at = m_start + static_cast<std::size_t>(gptr() - eback());
        m_start = at;
        if (at >= m_arrived) {
            setg(nullptr, nullptr, nullptr);
            return traits_type::eof();
        }
        char* begin = const_cast<char*>(m_bytes.data()) + at;
        setg(begin, begin, begin + (m_arrived - at));
        return traits_type::to_int_type(*gptr());
    }

private:
    const std::string& m_bytes;
    std::size_t m_piece;
    std::size_t m_arrived = 0;
    std::size_t m_start = 0;
};

std::string Messages(std::size_t size, int count) {
    std::ostringstream sink;
    tarvon::io::CDataOutputStream out(sink);
    const std::string payload(size - 4, 'p');
    for (int i = 0; i < count; ++i) out.WriteByteArray(payload.data(), static_cast<int>(size - 4));
    return sink.str();
}

// Reads every message of `bytes` with the README's loop, each into `room`.
void ReadAll(tarvon::io::CDataInputStream& in, std::istream& stream, Pieces& source,
             std::vector<char>& room, int count) {
    for (int read = 0; read < count;) {
        if (in.GetTransactionShortfall() == 0) {
            in.StartTransaction();
            try {
                int length = static_cast<int>(room.size());
                in.ReadByteArray(room.data(), &length);
                if (in.CommitTransaction()) {
                    ++read;
                    continue;
                }
            } catch (const std::exception&) {
                in.RollbackTransaction();
            }
        }
        source.Arrive();
        stream.clear();
        in.FillTransaction();
    }
}

// Messages of range(0) bytes that arrive in 1 460-byte pieces, read in a transaction each into a
// reused buffer: the allocations and bytes allocated a message, once the first message is read.
void TransactionMessages(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    constexpr int kCount = 200;
    const std::string bytes = Messages(size, kCount + 1);
    std::vector<char> room(size);
    long perRun = 0;
    for (auto _ : state) {
        Pieces source(bytes, 1460);
        std::istream stream(&source);
        tarvon::io::CDataInputStream in(stream);
        ReadAll(in, stream, source, room, 1);  // the first, which may allocate the buffer
        const long before = allocations.load();
        ReadAll(in, stream, source, room, kCount);
        perRun = allocations.load() - before;
    }
    state.counters["allocations a message"] = static_cast<double>(perRun) / kCount;
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kCount * size));
}
BENCHMARK(TransactionMessages)
    ->Arg(1024)
    ->Arg(2000)
    ->Arg(4096)
    ->Arg(64 * 1024)
    ->Unit(benchmark::kMillisecond);

// 10 000 readers, each after one 64 KiB message that arrived in 1 460-byte pieces: what they
// hold in all beside their own objects.
void IdleReaders(benchmark::State& state) {
    constexpr int kReaders = 10000;
    const std::string bytes = Messages(64 * 1024, 1);
    std::vector<char> room(64 * 1024);
    double held = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<Pieces>> sources;
        std::vector<std::unique_ptr<std::istream>> streams;
        std::vector<tarvon::io::CDataInputStream> readers;
        readers.reserve(kReaders);
        for (int i = 0; i < kReaders; ++i) {
            sources.push_back(std::make_unique<Pieces>(bytes, 1460));
            streams.push_back(std::make_unique<std::istream>(sources.back().get()));
            readers.emplace_back(*streams.back());
        }
        const long long before = liveBytes.load();  // the objects themselves, not counted
        for (int i = 0; i < kReaders; ++i) {
            ReadAll(readers[static_cast<std::size_t>(i)], *streams[static_cast<std::size_t>(i)],
                    *sources[static_cast<std::size_t>(i)], room, 1);
        }
        held = static_cast<double>(liveBytes.load() - before);
    }
    state.counters["held MiB"] = held / (1 << 20);
    state.counters["held a reader"] = held / kReaders;
}
BENCHMARK(IdleReaders)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
