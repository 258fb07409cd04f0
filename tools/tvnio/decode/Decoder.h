// SPDX-License-Identifier: MIT
// Reads the values that a schema names, for the JSON lines of `decode` and the view of `dump`.
//
// Values are read one at a time from an Input and handed on as they are read, so memory stays
// bounded whatever the size of the input: a value whose payload is at most kWholeValue bytes is
// handed on whole, a larger byte or character array in pieces of that size.
#pragma once

#include "decode/Input.h"
#include "schema/Schema.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tvnio {

// Payloads up to this size are converted and printed whole; larger arrays in pieces of it.
constexpr std::size_t kWholeValue = std::size_t{1} << 20;
// How many of a value's first bytes DecodedValue::head and DecodeFailure::taken keep.
constexpr std::size_t kHeadBytes = 64;

// The extra members of a value, in the order they were added. Their storage is kept from one
// value to the next (clear() forgets them, not their strings), so a decoder that reuses one
// DecodedValue allocates nothing for them once warm.
class Extras {
public:
    using Member = std::pair<Extra, std::string>;
    // A new last member `extra` with empty text, for the caller to fill.
    std::string& Add(Extra extra);
    void clear() { m_count = 0; }
    const Member* begin() const { return m_members.data(); }
    const Member* end() const { return m_members.data() + m_count; }

private:
    std::vector<Member> m_members;
    std::size_t m_count = 0;
};

// One value as it was read.
struct DecodedValue {
    // What a floating-point value is beyond its bits; JSON has no number for the last three.
    enum class Kind { Plain, NaN, Infinity, NegativeInfinity };

    std::uint64_t offset = 0;  // of its first byte
    std::uint64_t size = 0;    // how many bytes it takes
    std::string path;          // "records[2].label" for a named field; empty for an unnamed one
    Type type = Type::Int;
    Kind kind = Kind::Plain;
    std::string value;  // as JSON; empty when kind is not Plain, and for a value in pieces
    // The value's text has each lone surrogate as U+FFFD, which JSON readers keep; "encoded" or
    // "units" has the value exactly. (A value in pieces keeps them as \uXXXX escapes.)
    bool replaced = false;
    Extras extras;  // each member's JSON text
    // Its first bytes: all of them, or at least kHeadBytes. They are the decoder's (or the
    // input's) and stay as they are only until the call that hands the value on returns.
    std::string_view head;
    // A constant's value as the schema writes it ("0xcafe"), which it holds; else null.
    const std::string* literal = nullptr;
};

// Where decoding receives the values, one at a time and in order.
class ValueSink {
public:
    virtual ~ValueSink() = default;
    virtual void Take(const DecodedValue& value) = 0;
    // A byte or character array too large to hand on whole: Open with everything but `value`
    // (its size is the whole value's, its head the count and the payload's first bytes), then
    // the JSON text of its value in pieces, in order (the first opens the string's quotes, the
    // last closes them; each piece is whole characters), then Close. If the input ends inside
    // the value, Close is not called.
    virtual void Open(const DecodedValue& value) = 0;
    virtual void Piece(const std::string& json) = 0;
    virtual void Close(const DecodedValue& value) = 0;
    // True once the sink can take no more (its output failed): decoding stops there.
    virtual bool Stopped() const = 0;

    // The structure around the values, for a sink that nests them; the lines and the view
    // need none. Only named items are told: a named group read once or a named switch
    // (Level::Group, with its name), a named repeated group (Level::Array, with its name) and
    // each of its rounds (Level::Round, no name) are entered before their first value and left
    // after their last, so an empty one is entered and left at once. A failure leaves what
    // was entered without a Leave.
    enum class Level { Group, Array, Round };
    virtual void Enter(Level /*level*/, const std::string& /*name*/) {}
    virtual void Leave(Level /*level*/) {}
};

// Why the bytes could not be decoded: the line for standard error, without "tvnio: ", the
// offset of the bytes that could not be read (of the value, group or bytes left over), and the
// bytes from there on that decoding had taken (at most kHeadBytes; the rest are still in the
// input).
struct DecodeFailure {
    std::string message;
    std::uint64_t at = 0;
    std::string taken;
};

// What decoding does beyond the schema.
struct DecodeOptions {
    // The bytes before this offset are skipped; the values' offsets stay those of the input.
    // An input that ends before it is a failure.
    std::uint64_t offset = 0;
    // The bytes after the schema's end are not bytes left over but raw values (type Raw) of at
    // most 64 KiB each, so that the lines encode back to the whole input.
    bool rest = false;
    // How JSON lines give long values: as strings ("-5"), which JSON readers that hold numbers
    // as doubles cannot round, those beyond ±(2^53 - 1) only (the default: the others are
    // doubles' values, which such readers keep), or all of them (int64Numbers) as numbers.
    bool int64Strings = false;
    bool int64Numbers = false;
};

// Hands each value of `input` that `schema` names to `sink`. Returns true if all of the input
// was read by the schema, or the sink stopped; false with `*failure` set otherwise, after the
// values before the failure. No schema and no input make it loop without taking bytes: a
// counted group that takes no bytes one time round (its own counts all zero) takes none the
// next time either, so it stops there. Where the input's size is known, a count from the data
// larger than the bytes left can hold is a failure before anything of the group is read (and
// so is an array larger than the bytes left); elsewhere it shows as the end of the input
// inside the group. Bytes left over are counted to the end of the input. A read error ends
// the input (Input::Error() then says why). `wholeValue` is kWholeValue but for tests.
bool DecodeValues(const Schema& schema, Input& input, ValueSink& sink, DecodeFailure* failure,
                  std::size_t wholeValue = kWholeValue,
                  const DecodeOptions& options = DecodeOptions());

// DecodeValues into `sink`, which writes to `out`, with a failure said on `err` in one line
// after the lines before it (`out` is flushed first). Returns 0; or 1 after a failure; or 2
// after a read error ("cannot read NAME: why"); or 1 with nothing on `err` once the sink has
// stopped: the caller reports the output's failure.
int DecodeAndReport(const Schema& schema, Input& input, ValueSink& sink, std::ostream& out,
                    std::ostream& err, DecodeFailure* failure, std::size_t wholeValue = kWholeValue,
                    const DecodeOptions& options = DecodeOptions());

// Decodes `input` by `schema`, one JSON object a line on `out`:
//   {"offset":N,"type":"int","value":...}         an unnamed field
//   {"offset":N,"name":"records[2].id","type":"int","value":...}   a named one
// with the extra members of DecodedValue. Returns as DecodeAndReport does. A value printed in
// pieces that the input ends inside is left without the end of its line (no closing quote, no
// newline), and the failure's line says so.
int Decode(const Schema& schema, Input& input, std::ostream& out, std::ostream& err,
           std::size_t wholeValue = kWholeValue, const DecodeOptions& options = DecodeOptions());
// The same over bytes in memory.
int Decode(const Schema& schema, const std::string& bytes, std::ostream& out, std::ostream& err);

}  // namespace tvnio
