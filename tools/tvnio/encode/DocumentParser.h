// SPDX-License-Identifier: MIT
// ParseEvents: the JSON library's parse of a document, as events in order, with the checks that
// the library does not make (a key twice, nesting too deep, an object at the top) and the
// document's errors in its own words.
#pragma once

#include "encode/DocumentEvents.h"
#include "encode/DocumentFeed.h"

#include <string>

namespace tvnio {

// Documents nest at most this deep: the levels that a schema of kMaxGroupDepth groups needs (a
// repeated group is an array of objects) and a value's object, with room to spare. Deeper
// input is refused before it costs more than this much stack anywhere.
constexpr int kMaxDocumentDepth = 2 * 64 + 4;

// Takes the events. Put() returns false to stop the parse (the consumer wants no more).
class EventSink : public StopSignal {
public:
    virtual bool Put(Event&& event) = 0;
};

// Parses the one JSON object of `feed` (blanks around it allowed) into `sink`. False, with
// the DocumentError's message in *error, where it is not one or the sink stopped it.
bool ParseEvents(DocumentFeed& feed, EventSink& sink, std::string* error);

}  // namespace tvnio
