// SPDX-License-Identifier: MIT
// A document's events as words, for the tests (and the fuzz target) of the readers that make
// them, and the JSON library's reading of a document as words, the reference they are held to.
#pragma once

#include "encode/DocumentEvents.h"
#include "encode/DocumentFeed.h"
#include "encode/DocumentParser.h"

#include <sstream>
#include <string>

namespace tvntest {

// An event as a word: "{", "k:name", "s:text", "i:-1", "u:7", "f:1.5", "null"...
inline std::string Word(const tvnio::Event& event) {
    switch (event.kind) {
        case tvnio::Event::Kind::Null:
            return "null";
        case tvnio::Event::Kind::False:
            return "false";
        case tvnio::Event::Kind::True:
            return "true";
        case tvnio::Event::Kind::Integer:
            return "i:" + std::to_string(event.integer);
        case tvnio::Event::Kind::Unsigned:
            return "u:" + std::to_string(event.unsigned_);
        case tvnio::Event::Kind::Float:
            return "f:" + event.text;
        case tvnio::Event::Kind::String:
            return "s:" + event.text;
        case tvnio::Event::Kind::Key:
            return "k:" + event.text;
        case tvnio::Event::Kind::StartObject:
            return "{";
        case tvnio::Event::Kind::EndObject:
            return "}";
        case tvnio::Event::Kind::StartArray:
            return "[";
        case tvnio::Event::Kind::EndArray:
            return "]";
        case tvnio::Event::Kind::End:
            break;
    }
    return "end";
}

// The words of `text`, `word(event)` for each event, as the JSON library's SAX parser reads it
// after ParserText; after an error, "error: " and its message (a NUL byte's before any other).
template <typename WordOf>
std::string LibraryWords(const std::string& text, const WordOf& word) {
    struct Sink : tvnio::EventSink {
        explicit Sink(const WordOf& of) : wordOf(of) {}
        bool Put(tvnio::Event&& event) override {
            words += wordOf(event);
            return true;
        }
        bool Stopped() override { return false; }
        const WordOf& wordOf;
        std::string words;
    } sink(word);
    std::istringstream in(text);
    tvnio::DocumentFeed feed(in.rdbuf(), std::string(), 1, sink);
    std::string error;
    const bool parsed = tvnio::ParseEvents(feed, sink, &error);
    if (!parsed) feed.ReadToEnd();
    if (!feed.NulAt().empty()) return "error: " + feed.NulAt() + ": a NUL byte";
    if (!parsed) return "error: " + error;
    return sink.words;
}

}  // namespace tvntest
