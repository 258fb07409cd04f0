// SPDX-License-Identifier: MIT
#include "encode/DocumentParser.h"

#include "json/FeedIterator.h"
#include "json/JsonText.h"

#include <nlohmann/json.hpp>

#include <unordered_set>
#include <utility>
#include <vector>

namespace tvnio {
namespace {

using json = nlohmann::json;

// Hands the library's callbacks on as events. Each open container has a frame: its kind, the key
// of its member being read (objects) or how many values it has had (arrays), and its keys.
class Events : public nlohmann::json_sax<json> {
public:
    Events(DocumentFeed& feed, EventSink& sink) : m_feed(feed), m_sink(sink) {}
    const std::string& Error() const { return m_error; }

    bool null() override { return Value(Event::Kind::Null); }
    bool boolean(bool v) override { return Value(v ? Event::Kind::True : Event::Kind::False); }
    bool number_integer(number_integer_t v) override {
        Event event;
        event.kind = Event::Kind::Integer;
        event.integer = v;
        return Value(std::move(event));
    }
    bool number_unsigned(number_unsigned_t v) override {
        Event event;
        event.kind = Event::Kind::Unsigned;
        event.unsigned_ = v;
        return Value(std::move(event));
    }
    bool number_float(number_float_t v, const string_t& text) override {
        Event event;
        event.kind = Event::Kind::Float;
        event.real = v;
        event.text = text;
        return Value(std::move(event));
    }
    bool string(string_t& v) override {
        Event event;
        event.kind = Event::Kind::String;
        event.text = std::move(v);
        return Value(std::move(event));
    }
    bool binary(binary_t&) override { return Fail(At("not valid JSON")); }
    bool start_object(std::size_t) override { return Open(true); }
    bool start_array(std::size_t) override { return Open(false); }
    bool key(string_t& name) override {
        // Which of two members would count is a guess that other readers make differently.
        if (!m_open.back().keys.insert(name).second) {
            return Fail(Path(&name) + ": the key appears twice (document at " + m_feed.Where() +
                        ")");
        }
        m_key = name;
        Event event;
        event.kind = Event::Kind::Key;
        event.text = std::move(name);
        return m_sink.Put(std::move(event));
    }
    bool end_object() override { return Close(Event::Kind::EndObject); }
    bool end_array() override { return Close(Event::Kind::EndArray); }
    bool parse_error(std::size_t, const std::string& token,
                     const nlohmann::detail::exception& e) override {
        // A number beyond a double's range is valid JSON, out of range for every type here.
        if (e.id == kNumberOverflow && !m_open.empty()) {
            return Fail(Path(Last()) + ": the number " + token + " is out of range (document at " +
                        m_feed.Where() + ")");
        }
        return Fail(At("not valid JSON"));
    }

private:
    static constexpr int kNumberOverflow = 406;  // the JSON library's out_of_range.406

    struct Frame {
        bool object;
        std::string key;          // object: of the member being read
        std::uint64_t count = 0;  // array: its values so far
        std::unordered_set<std::string> keys;
    };

    std::string At(const std::string& what) const {
        return "document at " + m_feed.Where() + ": " + what;
    }

    bool Value(Event::Kind kind) {
        Event event;
        event.kind = kind;
        return Value(std::move(event));
    }
    bool Value(Event&& event) {
        if (!Add()) return false;
        return m_sink.Put(std::move(event));
    }

    // A value comes in the innermost container.
    bool Add() {
        if (m_open.empty()) return Fail(At("not a JSON object"));
        Frame& top = m_open.back();
        if (top.object) {
            top.key = std::move(m_key);
        } else {
            ++top.count;
        }
        return true;
    }

    bool Open(bool object) {
        if (m_open.size() == static_cast<std::size_t>(kMaxDocumentDepth)) {
            return Fail(At("nested more than " + std::to_string(kMaxDocumentDepth) +
                           " deep, which no schema needs"));
        }
        if (m_open.empty() ? !object : !Add()) return Fail(At("not a JSON object"));
        m_open.push_back(Frame{object, std::string(), 0, {}});
        Event event;
        event.kind = object ? Event::Kind::StartObject : Event::Kind::StartArray;
        return m_sink.Put(std::move(event));
    }

    bool Close(Event::Kind kind) {
        m_open.pop_back();
        Event event;
        event.kind = kind;
        return m_sink.Put(std::move(event));
    }

    // The key or the index that the next value would have.
    const std::string* Last() {
        const Frame& top = m_open.back();
        if (top.object) return &m_key;
        m_index = "[" + std::to_string(top.count) + "]";
        return nullptr;
    }

    // "records[2].label": the path of the open containers, then `last` (a key), or the index
    // in m_index where `last` is null.
    std::string Path(const std::string* last) const {
        std::string path;
        for (std::size_t i = 1; i < m_open.size(); ++i) {
            const Frame& parent = m_open[i - 1];
            if (parent.object) {
                path += (path.empty() ? "" : ".") + Printable(parent.key);
            } else {
                path += "[" + std::to_string(parent.count - 1) + "]";
            }
        }
        if (last == nullptr) return path + m_index;
        return path + (path.empty() ? "" : ".") + Printable(*last);
    }

    bool Fail(std::string error) {
        if (m_error.empty()) m_error = std::move(error);
        return false;
    }

    DocumentFeed& m_feed;
    EventSink& m_sink;
    std::vector<Frame> m_open;
    std::string m_key;
    std::string m_index;
    std::string m_error;
};

}  // namespace

bool ParseEvents(DocumentFeed& feed, EventSink& sink, std::string* error) {
    Events events(feed, sink);
    const bool parsed =
        json::sax_parse(FeedIterator<DocumentFeed>(feed), FeedIterator<DocumentFeed>(), &events);
    *error = events.Error();
    return parsed;
}

}  // namespace tvnio
