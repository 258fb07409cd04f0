// SPDX-License-Identifier: MIT
// DocumentReader: a JSON document of the form that decode --json prints, read whole into a tree.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace tvnio {

// A document that cannot be read: not valid JSON, a NUL byte, a key twice in an object, a
// number beyond a double's range, nesting too deep, or not an object at the top. The message
// names the place: a line and a column of the document, or a path (records[2].label).
struct DocumentError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Documents nest at most this deep: the levels that a schema of kMaxGroupDepth groups needs (a
// repeated group is an array of objects) and a value's object, with room to spare. Deeper
// input is refused before it costs more than this much stack anywhere.
constexpr int kMaxDocumentDepth = 2 * 64 + 4;

struct Member;

// One value of a document. Strings are as JsonLine keeps them (lone surrogates in the form
// that UnitsOf turns back into units); a number that is not an integer keeps its own text, so
// that a float's decimal is rounded once, straight to float.
struct Node {
    enum class Kind { Scalar, Object, Array };
    Kind kind = Kind::Scalar;
    nlohmann::json scalar;        // Scalar: null, a boolean, a number or a string
    std::string text;             // Scalar: a number's text when it is not an integer
    std::vector<Member> members;  // Object: in the document's order, each key once
    std::vector<Node> elements;   // Array
};

struct Member {
    std::string key;
    Node value;
};

// "a number", "a string", "an object": the kind of `node` in a sentence.
std::string KindOf(const Node& node);

// Parses `text`, which must hold one JSON object (blanks around it allowed), its first line
// being line `firstLine` of the input (blank lines before it were dropped). Memory: the tree,
// while `text` is read; the text is not copied. Throws DocumentError.
Node ReadDocument(const std::string& text, std::size_t firstLine = 1);

// Whether `line` is a whole JSON object with a string "type" member and no member that is an
// object or an array: a JSON line, not the start of a document.
bool IsJsonLine(const std::string& line);

// Whether `start`, the first bytes of a line, already holds an object or an array inside the
// line's object: what no JSON line has, however it goes on.
bool StartsNested(const std::string& start);

}  // namespace tvnio
