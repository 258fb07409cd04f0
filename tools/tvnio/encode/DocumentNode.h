// SPDX-License-Identifier: MIT
// Node: one field's value of a document, read whole (a scalar, or a small object of "value"
// and the members that a line may have besides), as the checked encoder turns it into a line.
#pragma once

#include "encode/DocumentEvents.h"
#include "json/JsonLine.h"

#include <string>
#include <vector>

namespace tvnio {

struct Member;

// Inside an object an object or an array is kept as its kind alone: no field's value holds one,
// so that what it holds is never needed (and costs nothing however large it is).
struct Node {
    enum class Kind { Scalar, Object, Array };
    Kind kind = Kind::Scalar;
    JsonLine::json scalar;        // Scalar: null, a boolean, a number or a string
    std::string text;             // Scalar: a number's text when it is not an integer
    std::vector<Member> members;  // Object: in the document's order, each key once
};

struct Member {
    std::string key;
    Node value;
};

// "a number", "a string", "an object": the kind of `node` in a sentence.
std::string KindOf(const Node& node);

// The value that starts at `source`'s next event, which is taken past it.
Node ReadNode(EventSource& source);

}  // namespace tvnio
