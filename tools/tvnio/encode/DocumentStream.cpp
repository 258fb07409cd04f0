// SPDX-License-Identifier: MIT
#include "encode/DocumentStream.h"

#include "encode/DocumentFeed.h"
#include "encode/DocumentParser.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

namespace tvnio {
namespace {

// A block is handed over once it holds this many events or this much text: a handover costs a
// lock and a wake-up, which a few thousand events make small (about 1% of a document's time).
constexpr std::size_t kBlockParts = 4096;
constexpr std::size_t kBlockText = 1 << 20;
constexpr std::size_t kQueuedBlocks = 4;

}  // namespace

// How the reading thread ended, once it has.
enum class Ending { Running, Done, Wrong, Unreadable, OutOfMemory };

struct DocumentStream::Shared : EventSink {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::vector<Event>> queue;
    Ending ending = Ending::Running;
    std::string why;
    bool stop = false;  // the consumer wants no more

    std::vector<Event> filling;  // the reading thread's
    std::size_t text = 0;

    std::vector<Event> current;  // the consumer's
    std::size_t at = 0;
    Event end;
    std::thread reader;

    // EventSink, on the reading thread.
    bool Put(Event&& event) override {
        text += event.text.size();
        filling.push_back(std::move(event));
        if (filling.size() < kBlockParts && text < kBlockText) return true;
        return Hand();
    }

    bool Hand() {
        std::unique_lock<std::mutex> held(lock);
        changed.wait(held, [this] { return stop || queue.size() < kQueuedBlocks; });
        if (stop) return false;
        queue.push_back(std::move(filling));
        filling.clear();
        text = 0;
        changed.notify_all();
        return true;
    }

    bool Stopped() override {
        std::lock_guard<std::mutex> held(lock);
        return stop;
    }

    void End(Ending how, std::string message) {
        Hand();
        std::lock_guard<std::mutex> held(lock);
        ending = how;
        why = std::move(message);
        changed.notify_all();
    }

    void Read(std::streambuf* input, std::string held, std::size_t firstLine) {
        try {
            DocumentFeed feed(input, std::move(held), firstLine, *this);
            std::string error;
            const bool parsed = ParseEvents(feed, *this, &error);
            if (!parsed) feed.ReadToEnd();
            if (feed.Unreadable()) return End(Ending::Unreadable, feed.Why());
            if (!feed.NulAt().empty()) return End(Ending::Wrong, feed.NulAt() + ": a NUL byte");
            if (!parsed) return End(Ending::Wrong, error);
            End(Ending::Done, std::string());
        } catch (const std::bad_alloc&) {
            End(Ending::OutOfMemory, std::string());
        }
    }

    // The consumer's next block; false once the reading thread has ended with nothing left.
    bool Take() {
        std::unique_lock<std::mutex> held(lock);
        changed.wait(held, [this] { return !queue.empty() || ending != Ending::Running; });
        if (queue.empty()) return false;
        current = std::move(queue.front());
        queue.pop_front();
        at = 0;
        changed.notify_all();
        return true;
    }

    [[noreturn]] void Throw() {
        if (ending == Ending::Unreadable) throw DocumentReadError(why);
        if (ending == Ending::OutOfMemory) throw std::bad_alloc();
        throw DocumentError(why);
    }
};

DocumentStream::DocumentStream(std::streambuf* input, std::string held, std::size_t firstLine)
    : m_shared(std::make_unique<Shared>()) {
    Shared& shared = *m_shared;
    shared.reader = std::thread([&shared, input, firstLine, text = std::move(held)]() mutable {
        shared.Read(input, std::move(text), firstLine);
    });
}

DocumentStream::~DocumentStream() {
    {
        std::lock_guard<std::mutex> held(m_shared->lock);
        m_shared->stop = true;
        m_shared->changed.notify_all();
    }
    m_shared->reader.join();
}

const Event& DocumentStream::Peek() {
    Shared& shared = *m_shared;
    while (shared.at == shared.current.size()) {
        if (shared.Take()) continue;
        if (shared.ending != Ending::Done) shared.Throw();
        return shared.end;  // Kind::End
    }
    return shared.current[shared.at];
}

void DocumentStream::Next() {
    if (Peek().kind != Event::Kind::End) ++m_shared->at;
}

void DocumentStream::Finish() {
    Shared& shared = *m_shared;
    shared.current.clear();
    shared.at = 0;
    while (shared.Take()) shared.current.clear();
    if (shared.ending != Ending::Done) shared.Throw();
}

}  // namespace tvnio
