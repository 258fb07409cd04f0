// SPDX-License-Identifier: MIT
#include "encode/DocumentEvents.h"

#include <cstddef>

namespace tvnio {

// Names a value's kind for messages from its first event alone, and moves a source past a value
// that nobody needs, counting open containers instead of keeping what they hold.
std::string KindOf(const Event& first) {
    switch (first.kind) {
        case Event::Kind::Null:
            return "null";
        case Event::Kind::False:
        case Event::Kind::True:
            return "a boolean";
        case Event::Kind::Integer:
        case Event::Kind::Unsigned:
        case Event::Kind::Float:
            return "a number";
        case Event::Kind::String:
            return "a string";
        case Event::Kind::StartObject:
            return "an object";
        case Event::Kind::StartArray:
            return "an array";
        case Event::Kind::Key:
        case Event::Kind::EndObject:
        case Event::Kind::EndArray:
        case Event::Kind::End:
            break;
    }
    return "nothing";  // not the start of a value: the sources never place one here
}

void SkipValue(EventSource& source) {
    std::size_t depth = 0;
    do {
        // A scalar leaves the depth at 0 and ends the loop after one event; {"a":[1]} goes through
        // 1, 1, 2, 2, 1, 0. The source must be at a value's start, since an end event at depth 0
        // would wrap the unsigned count.
        const Event::Kind kind = source.Peek().kind;
        if (kind == Event::Kind::StartObject || kind == Event::Kind::StartArray) ++depth;
        if (kind == Event::Kind::EndObject || kind == Event::Kind::EndArray) --depth;
        if (kind == Event::Kind::End) return;
        source.Next();
    } while (depth != 0);
}

}  // namespace tvnio
