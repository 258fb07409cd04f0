// SPDX-License-Identifier: MIT
// The schema that names the values of a stream: typed fields, which may be named, and groups,
// which may be named and may repeat a fixed number of times, as many times as an earlier
// field's value says, or to the end of the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tvnio {

enum class Type {
    Bool,
    Byte,
    UByte,
    Short,
    UShort,
    Char,
    Int,
    Long,
    Float,
    Double,
    Utf,
    Bytes,
    Chars,
    Uuid,
    Uid
};

// The name of `type` as schemas and JSON lines spell it.
const char* NameOf(Type type);
// The type called `name`; throws SchemaError for any other name.
Type TypeNamed(const std::string& name);
// The fewest bytes a value of `type` takes (an empty string, an empty array: its count).
std::uint64_t SmallestSize(Type type);

// How often a group's body is read.
enum class Repeat {
    Once,     // ( ... )
    ToEnd,    // ( ... )*  until the input ends cleanly where the body would start again
    Times,    // ( ... ){N}
    ByField,  // ( ... ){name}  as many times as an earlier integer field's value
};

constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);

// One item of a schema: a value of one type, or a group of items.
struct Item {
    bool isGroup = false;
    Type type = Type::Int;
    std::string name;  // empty for an unnamed field or group
    std::vector<Item> items;
    Repeat repeat = Repeat::Once;
    std::uint64_t times = 0;          // Repeat::Times
    std::string countName;            // Repeat::ByField: the field's name as the schema writes it
    std::size_t countSlot = kNoSlot;  // Repeat::ByField: the slot that holds that field's value
    std::size_t slot = kNoSlot;       // a named integer field: the slot its latest value goes to
    std::uint64_t bodySize = 0;       // a group: the fewest bytes one reading of its body takes
    std::size_t at = 0;               // where the item starts in the schema's text
};

struct Schema {
    std::vector<Item> items;
    std::size_t slots = 0;  // how many named integer fields there are
};

// A schema that cannot be read, with the line and column where the trouble is.
struct SchemaError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Groups nest at most this deep; a deeper schema is a SchemaError. (Parsing and decoding
// recurse once per level, so the bound also bounds their stack.)
constexpr int kMaxGroupDepth = 64;

// Parses the schema language:
//   schema  := item*                      items are separated by blanks, commas or newlines;
//   item    := [name ':'] (type | group)  '#' starts a comment that runs to the end of its line
//   group   := '(' item+ ')' ['*' | '{' N '}' | '{' name '}']
//   name    := a letter or '_', then letters, digits or '_'
// A name is used once a level; a level is the whole schema or a named group, and an unnamed
// group's names belong to the level around it. In '{name}', the name is that of an integer
// field (byte, ubyte, short, ushort, int, long) before the group, looked up in the group's own
// level first and then outwards, and read exactly once each time round its level (so not in
// an unnamed repeated group). A '*' group reads to the end of the input, so nothing may follow
// it at its level or any level around it, it may not be in a counted group, and its body must
// take at least one byte. Throws SchemaError naming the line and the column.
Schema ParseSchema(const std::string& text);

}  // namespace tvnio
