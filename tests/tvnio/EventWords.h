// SPDX-License-Identifier: MIT
// A document's events as words, for the tests of the readers that make them.
#pragma once

#include "encode/DocumentEvents.h"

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

}  // namespace tvntest
