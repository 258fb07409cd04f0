// SPDX-License-Identifier: MIT
// LongMembers: the members of one object that describes a value (a JSON line, or a document's
// value in its object form) when its strings may be too long to hold: each short member kept as
// a JsonLine keeps it, each long string only measured, and read again in pieces where it is
// written.
#pragma once

#include "encode/DocumentEvents.h"
#include "encode/LongValue.h"
#include "json/JsonLine.h"
#include "schema/Schema.h"

#include <tarvon/io/DataOutputStream.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace tvnio {

// What is known of a string too long to hold, from one pass over its pieces.
struct LongText {
    std::uint64_t bytes = 0;  // of its text, as the source gives it
    std::uint64_t units = 0;  // UnitCount of its text
    bool hex = true;          // hex digits only
    bool integer = true;      // an integer's text: an optional '-' and digits only
    std::string digits;       // then: its digits past the leading zeros, 21 at most
    std::string head;         // its first characters, 64 bytes at most
};

// One pass over the pieces of the string at `source`, whose first piece is `first` (Partial()
// set), and past it: what LongText knows of it. Memory: a piece at a time.
LongText Measure(PieceSource& source, const Event& first);

// A short string that WriteLine's check of member `key` of a line (of `type`, where it is
// known) takes as it would the long string `text`: a text of the same integer, hex digits of
// the same parity, more units than any limit. Only a long "type" or "name" is named by its first
// characters.
std::string StandIn(const std::string& key, const LongText& text, std::optional<Type> type);

// The object's members, read once when this is made from `reopen`, which gives a new source
// of the object's events from its start each time it is called (the object's start is its
// first event); the source must give long strings in pieces (PieceSource).
//
// Memory: the short members, and a piece of a long one at a time; a long bytes, raw or chars
// value that is held goes to a LongValue (memory, then its temporary file).
//
// Throws LineError, in JsonLine's words, for a member that is an object or an array (reading
// stops there, as JsonLine's does); what the source throws passes through (a PullParser's
// DocumentError for text that is not valid JSON, or a key twice). One thread.
class LongMembers {
public:
    using Reopen = std::function<std::unique_ptr<PieceSource>()>;

    // `piece`: the length past which a string is long (tests make it small). Where
    // `noNullValue` is set, a "value" that is null is taken as no "value" at all (as a
    // document's value in its object form has it).
    explicit LongMembers(Reopen reopen, std::size_t piece = kStringPiece, bool noNullValue = false);

    // Whether any member is a long string.
    bool AnyLong() const { return !m_long.empty(); }
    // Whether the object has the member.
    bool Has(const std::string& key) const {
        return m_members.count(key) != 0 || m_long.count(key) != 0;
    }
    // Its short string member `key` (or, for a long one, its first characters and "..."), or
    // null if it has none; *isString says whether it is a string.
    const std::string* StringOf(const std::string& key, bool* isString);

    // Writes the value as WriteLine writes the line of these members, with "type" (if it is
    // given) set to its name, and returns its type: exactly the same bytes, and the same
    // LineError where WriteLine refuses the line. A long bytes or raw value, and a chars value
    // of which "value" or "units" is long, is read in pieces; if `held` is given, it goes to a
    // LongValue put there, the count (if it has one) left for the LongValue to write. Every
    // other long string gives WriteLine a short string in its place that each of its checks
    // takes as it would the long one: a text of the same integer, hex digits of the same
    // parity, more units than any limit. Only a long "type" or "name" is then named by its
    // first characters.
    Type Write(tarvon::io::CDataOutputStream& out, std::optional<Type> type = std::nullopt,
               std::unique_ptr<LongValue>* held = nullptr);

private:
    using json = JsonLine::json;
    using Sink = std::function<void(const char* bytes, std::size_t count)>;

    void Read(PieceSource& source);
    std::unique_ptr<PieceSource> Open(const std::string& key) const;
    JsonLine Line(std::optional<Type> type) const;
    void WriteHex(const Sink& sink) const;
    Type WriteChars(const JsonLine& line, tarvon::io::CDataOutputStream& out,
                    std::unique_ptr<LongValue>* held) const;
    bool UnitsMeant() const;

    Reopen m_reopen;
    std::size_t m_piece;
    bool m_noNullValue;
    std::map<std::string, json> m_members;       // the short ones
    std::map<std::string, std::string> m_texts;  // of their numbers that are not integers
    std::map<std::string, LongText> m_long;      // the long strings
    std::string m_standIn;                       // StringOf()'s of a long one
};

}  // namespace tvnio
