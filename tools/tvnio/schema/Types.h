// SPDX-License-Identifier: MIT
// The value types of a schema, and one table that holds what each is: its name, its width, its
// range, its JSON form and the members a line of it may have.
//
// A new type is a new enumerator before Raw and a new row of kTypeRows in the same place (a
// static_assert holds the rows in the enum's order). The places that treat each
// type in a way of its own switch over Type with no default, so that the compiler names each
// one a new type must handle; the places that need only a property read it here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tvnio {

enum class Type {
    Bool,
    Byte,
    UByte,
    Short,
    UShort,
    Char,
    Int,
    UInt,
    Long,
    Float,
    Double,
    Utf,
    Bytes,
    Chars,
    Uuid,
    Uid,
    Raw  // raw{N}, raw{name}: bytes as they are, with no count on the stream (the last)
};

// A JSON member that keeps what the value alone would lose.
enum class Extra {
    Bits,     // "bits": a floating-point value's bit pattern, in hex
    Byte,     // "byte": a boolean's byte other than 00 or 01
    Count,    // "count": a negative array count
    Encoded,  // "encoded": a string's bytes, when they are not its shortest form or it holds a
              // lone surrogate
    Units,    // "units": a char's or chars' units in hex, when they hold a lone surrogate
};
constexpr Extra kExtras[] = {Extra::Bits, Extra::Byte, Extra::Count, Extra::Encoded, Extra::Units};
// The member's name in a JSON line.
const char* NameOf(Extra extra);
// One bit an extra, for a set of them.
constexpr unsigned Bit(Extra extra) { return 1U << static_cast<unsigned>(extra); }

// How a value of a type is written in JSON.
enum class JsonForm {
    Bool,     // true or false
    Integer,  // a number (and, read back, a string of its digits too)
    Long,     // a number, or a string of its digits where readers of doubles would round it
    Float,    // a number; NaN and the infinities by their "bits" alone
    Unit,     // a string of one 16-bit unit (and, read back, the unit's number too)
    String,   // a string
    Hex,      // a string of hex digits, two a byte (a uuid's also as 8-4-4-4-12, read back)
};

// What a type is.
struct TypeRow {
    Type type;
    const char* name;  // as schemas and JSON lines spell it
    unsigned width;    // the bytes of a value of fixed width; 0 where the stream or schema says
    bool integer;      // can be a count, a raw{name}'s size, a constant and a selector
    // An integer's or a bool's values as a selector reads them (a bool's: 0 or 1); signed
    // where least is below 0. Zero for the other types.
    std::int64_t least;
    std::int64_t most;
    JsonForm json;
    unsigned extras;         // the Bit()s of the members a line of it may have beside "value"
    std::uint64_t smallest;  // the fewest bytes a value takes (an array: its count; raw: none)
};

// clang-format off
constexpr TypeRow kTypeRows[] = {
//   type           name      width integer least       most        JSON form
//                  extras                                    smallest
    {Type::Bool,    "bool",   1,  false, 0,          1,          JsonForm::Bool,
                    Bit(Extra::Byte),                         1},
    {Type::Byte,    "byte",   1,  true,  -128,       127,        JsonForm::Integer,
                    0,                                        1},
    {Type::UByte,   "ubyte",  1,  true,  0,          255,        JsonForm::Integer,
                    0,                                        1},
    {Type::Short,   "short",  2,  true,  -32768,     32767,      JsonForm::Integer,
                    0,                                        2},
    {Type::UShort,  "ushort", 2,  true,  0,          65535,      JsonForm::Integer,
                    0,                                        2},
    {Type::Char,    "char",   2,  false, 0,          0,          JsonForm::Unit,
                    Bit(Extra::Units),                        2},
    {Type::Int,     "int",    4,  true,  INT32_MIN,  INT32_MAX,  JsonForm::Integer,
                    0,                                        4},
    {Type::UInt,    "uint",   4,  true,  0,          UINT32_MAX, JsonForm::Integer,
                    0,                                        4},
    {Type::Long,    "long",   8,  true,  INT64_MIN,  INT64_MAX,  JsonForm::Long,
                    0,                                        8},
    {Type::Float,   "float",  4,  false, 0,          0,          JsonForm::Float,
                    Bit(Extra::Bits),                         4},
    {Type::Double,  "double", 8,  false, 0,          0,          JsonForm::Float,
                    Bit(Extra::Bits),                         8},
    {Type::Utf,     "utf",    0,  false, 0,          0,          JsonForm::String,
                    Bit(Extra::Encoded),                      2},
    {Type::Bytes,   "bytes",  0,  false, 0,          0,          JsonForm::Hex,
                    Bit(Extra::Count),                        4},
    {Type::Chars,   "chars",  0,  false, 0,          0,          JsonForm::String,
                    Bit(Extra::Count) | Bit(Extra::Units),    4},
    {Type::Uuid,    "uuid",   16, false, 0,          0,          JsonForm::Hex,
                    0,                                        16},
    {Type::Uid,     "uid",    14, false, 0,          0,          JsonForm::Hex,
                    0,                                        14},
    {Type::Raw,     "raw",    0,  false, 0,          0,          JsonForm::Hex,
                    0,                                        0},
};
// clang-format on
constexpr std::size_t kTypeCount = sizeof kTypeRows / sizeof kTypeRows[0];

constexpr bool RowsInEnumOrder() {
    for (std::size_t i = 0; i < kTypeCount; ++i) {
        if (kTypeRows[i].type != static_cast<Type>(i)) return false;
    }
    return kTypeCount == static_cast<std::size_t>(Type::Raw) + 1;
}
static_assert(RowsInEnumOrder(), "kTypeRows holds one row a type, in the enum's order");

// The row of `type`.
constexpr const TypeRow& RowOf(Type type) { return kTypeRows[static_cast<std::size_t>(type)]; }

// The name of `type` as schemas and JSON lines spell it.
inline const char* NameOf(Type type) { return RowOf(type).name; }
// The type called `name`; throws SchemaError for any other name.
Type TypeNamed(const std::string& name);
// The type called `name`, into *type; false, leaving it, for any other name.
bool FindType(std::string_view name, Type* type);
// The fewest bytes a value of `type` takes (an empty string, an empty array: its count; raw:
// none, its size being the item's).
inline std::uint64_t SmallestSize(Type type) { return RowOf(type).smallest; }
// Whether a line of `type` may have the member `extra`.
inline bool MayHave(Type type, Extra extra) { return (RowOf(type).extras & Bit(extra)) != 0; }
// Whether an integer's bytes (and its JSON value) are two's complement.
inline bool IsSigned(Type type) { return RowOf(type).least < 0; }
// The integer types' names, in the table's order, as a message lists them: "byte, ubyte, short,
// ushort, int, uint or long".
std::string IntegerNames();

}  // namespace tvnio
