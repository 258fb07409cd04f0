// SPDX-License-Identifier: MIT
// Reads the values that a schema names, for the JSON lines of `decode` and the view of `dump`.
#pragma once

#include "Schema.h"

#include <cstddef>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace tvnio {

// One value as it was read.
struct DecodedValue {
    std::size_t offset = 0;  // of its first byte
    std::size_t size = 0;    // how many bytes it took
    std::string path;        // "records[2].label" for a named field; empty for an unnamed one
    Type type = Type::Int;
    std::string value;  // as JSON; empty for a NaN or an infinity, which JSON cannot say
    // JSON members that keep what the value alone would lose: "bits" for floating-point
    // values, "byte" for a boolean other than 00 or 01, "count" for a negative array count,
    // "encoded" for a string not in its shortest form.
    std::vector<std::pair<const char*, std::string>> extras;
};

// Where decoding receives the values, one at a time and in order.
class ValueSink {
public:
    virtual ~ValueSink() = default;
    virtual void Take(const DecodedValue& value) = 0;
    // True once the sink can take no more (its output failed): decoding stops there.
    virtual bool Stopped() const = 0;
};

// Why the bytes could not be decoded: the line for standard error, without "tvnio: ", and the
// offset of the bytes that could not be read (of the value, group or bytes left over).
struct DecodeFailure {
    std::string message;
    std::size_t at = 0;
};

// Hands each value of `bytes` that `schema` names to `sink`. Returns true if all of `bytes`
// was read by the schema, or the sink stopped; false with `*failure` set otherwise, after the
// values before the failure. No schema and no bytes make it loop without taking bytes: a
// counted group that takes no bytes one time round (its own counts all zero) takes none the
// next time either, so it stops there; a count from the data larger than the bytes left can
// hold is a failure before anything of the group is read.
bool DecodeValues(const Schema& schema, const std::string& bytes, ValueSink& sink,
                  DecodeFailure* failure);

// DecodeValues into `sink`, which writes to `out`, with a failure said on `err` in one line
// after the lines before it (`out` is flushed first). Returns 0, or 1 after a failure, or 1 with
// nothing on `err` once the sink has stopped: the caller reports the output's failure.
int DecodeAndReport(const Schema& schema, const std::string& bytes, ValueSink& sink,
                    std::ostream& out, std::ostream& err, DecodeFailure* failure);

// Decodes `bytes` by `schema`, one JSON object a line on `out`:
//   {"offset":N,"type":"int","value":...}         an unnamed field
//   {"offset":N,"name":"records[2].id","type":"int","value":...}   a named one
// with the extra members of DecodedValue. Returns 0, or 1 after printing the lines decoded so
// far and one line on `err` naming the failure. If `out` fails, it stops there and returns 1
// with nothing on `err`: the caller reports the output's failure.
int Decode(const Schema& schema, const std::string& bytes, std::ostream& out, std::ostream& err);

}  // namespace tvnio
