// SPDX-License-Identifier: MIT
// DocumentEvents: a JSON document as the sequence of its events (an object's start, a key, a
// string...), and the sources that hand them out one at a time: the document as it is read, or
// a member held back because it came before the schema wanted it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace tvnio {

// A document that cannot be read: not valid JSON, a NUL byte, a key twice in an object, a
// number beyond a double's range, nesting too deep, or not an object at the top. The message
// names the place: a line and a column of the document, or a path (records[2].label).
struct DocumentError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The input could not be read; what() says why (the system's words).
struct DocumentReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One event of a document. Strings and keys are as JsonLine keeps them (lone surrogates in the
// form that UnitsOf turns back into units); a number that is not an integer keeps its text, so
// that a float's decimal is rounded once, straight to float.
struct Event {
    enum class Kind : unsigned char {
        Null,
        False,
        True,
        Integer,   // `integer`, below 0
        Unsigned,  // `unsigned_`, 0 and above
        Float,     // `real`, and its `text`
        String,    // `text`
        Key,       // `text`
        StartObject,
        EndObject,
        StartArray,
        EndArray,
        End,  // after the document's last event: there is nothing else in the input
    };
    Kind kind = Kind::End;
    std::string text;
    std::int64_t integer = 0;
    std::uint64_t unsigned_ = 0;
    double real = 0;
};

// Where a value's events come from. Peek() gives the next event; it throws DocumentError or
// DocumentReadError where the document turns out to be wrong or unreadable there.
class EventSource {
public:
    virtual ~EventSource() = default;
    virtual const Event& Peek() = 0;
    virtual void Next() = 0;  // past the event that Peek() gives
};

// A string value longer than this is read in pieces of about this size where its source can
// give them, so that it is never whole in memory.
constexpr std::size_t kStringPiece = std::size_t{1} << 20;

// A source that can give a long string value in pieces. PeekPiece() is Peek() but for a string
// value of more than about `limit` bytes, which comes with only its first piece in the event's
// text and Partial() set. NextPiece() puts the next piece in the text's place (a character is
// never split, nor the two units of a lone surrogate's form) and clears Partial() with the
// last. Next() goes past the whole string, the pieces not yet read unkept.
class PieceSource : public EventSource {
public:
    virtual const Event& PeekPiece(std::size_t limit) = 0;
    virtual bool Partial() const = 0;
    // The event at hand as it is: while Partial(), its text is the current piece.
    virtual const Event& Piece() const = 0;
    virtual void NextPiece() = 0;
};

// "a number", "a string", "an object": a value that starts with `first`, in a sentence.
std::string KindOf(const Event& first);

// Past the whole value that starts at `source`'s next event.
void SkipValue(EventSource& source);

}  // namespace tvnio
