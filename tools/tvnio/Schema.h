// SPDX-License-Identifier: MIT
// The schema that names the values of a stream: type names, and groups that repeat.
#pragma once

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

// One item of a schema: a value of one type, or a group of items, which with `repeats` is
// read again and again until the input ends cleanly at the group's start.
struct Item {
    bool isGroup = false;
    Type type = Type::Int;
    std::vector<Item> items;
    bool repeats = false;
};

// Unknown type names, unbalanced parentheses, groups nested too deep.
struct SchemaError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Groups nest at most this deep; a deeper schema is a SchemaError. (Parsing and decoding
// recurse once per level, so the bound also bounds their stack.)
constexpr int kMaxGroupDepth = 64;

// Type names separated by blanks or commas; "( ... )" groups, "( ... )*" repeating groups.
std::vector<Item> ParseSchema(const std::string& text);

}  // namespace tvnio
