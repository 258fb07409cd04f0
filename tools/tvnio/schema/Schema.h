// SPDX-License-Identifier: MIT
// The schema that names the values of a stream: typed fields, which may be named and may be
// constants; groups, which may be named and may repeat a fixed number of times, as many times
// as an earlier field's value (or an expression over such values) says, or to the end of the
// input, or may have a size in bytes that an earlier field gives; and switches, which read one
// of their groups, chosen by an earlier field's value, and whose groups may count as more than
// one round of the count around them.
#pragma once

#include "schema/Expression.h"
#include "schema/Types.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tvnio {

// How often a group's body is read.
enum class Repeat {
    Once,          // ( ... )
    ToEnd,         // ( ... )*  until the input ends cleanly where the body would start again
    Times,         // ( ... ){N}
    ByField,       // ( ... ){name}  as many times as an earlier integer field's value
    ByExpression,  // ( ... ){n - 1}  as many times as Item::count's value
};

constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);

// One item of a schema: a value of one type, or a group of items.
struct Item {
    bool isGroup = false;
    Type type = Type::Int;
    std::string name;  // empty for an unnamed field or group
    std::vector<Item> items;
    Repeat repeat = Repeat::Once;
    std::uint64_t times = 0;  // Repeat::Times; raw{N}: N
    // Repeat::ByField (a group's count, or raw{name}'s size), and a switch's selector: the
    // field's name as the schema writes it and the slot that holds that field's value. A raw
    // field's repeat is Times for raw{N}, ByField for raw{name}.
    std::string countName;
    std::size_t countSlot = kNoSlot;
    std::size_t slot = kNoSlot;  // a named integer or bool field: the slot its latest value goes to
    std::uint64_t bodySize = 0;  // a group: the fewest bytes one reading of its body takes
    std::size_t at = 0;          // where the item starts in the schema's text

    // A constant (an integer field or raw{N}): the bytes that the stream must hold for it.
    bool isConstant = false;
    std::string constant;
    std::string literal;  // the constant as the schema writes it: "0xcafe", "-2"

    // A switch is a group (isGroup) whose items are its alternatives, of which it reads the
    // one whose labels hold the selector's value, or else the one marked isElse; a bool
    // selector's value is 0 or 1. An alternative is an unnamed group read once, and may hold no
    // items; its bodySize is its own, the switch's the smallest of its alternatives'.
    bool isSwitch = false;
    std::vector<std::int64_t> labels;  // an alternative: the values that choose it
    bool isElse = false;               // an alternative: chosen when no labels hold the value
    // A switch: every label of its alternatives with the index of its alternative, in the
    // order of the labels, and the index of its 'else' (kNoSlot for none).
    std::vector<std::pair<std::int64_t, std::size_t>> choices;
    std::size_t otherwise = kNoSlot;

    // Repeat::ByExpression (a group's count, or raw{expr}'s size): the expression, its fields
    // resolved to slots. Empty for every other repeat.
    Expression count;
    // A sized group, ( ... )[expr]: the bytes its one reading takes, all of them; empty for
    // any other item. A sized group's repeat is Once. Inside it, a '*' group reads to the
    // sized group's end.
    Expression size;
    // An alternative: how many rounds of the count around it a reading of it takes
    // (`5 | 6 counts 2: ( ... )`); 1 unless the schema gives more.
    std::uint64_t weight = 1;
    // A counted group whose body holds a switch with weights (one at most, through groups read
    // once and switches, not through repeated groups): its count is of weights, not of
    // readings of the body.
    bool weighted = false;
};

// The alternative of the switch `item` that the selector's value `value` chooses: the one
// whose labels hold it, or else its 'else'; null where it has neither. Its work grows with the
// logarithm of the number of labels, not with the number.
const Item* AlternativeFor(const Item& item, std::int64_t value);

struct Schema {
    std::vector<Item> items;
    std::size_t slots = 0;  // how many named integer and bool fields there are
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
//   item    := [name ':'] (field | group | switch)       '#' starts a comment to the line's end
//   field   := (type | 'raw{' count '}') ['=' literal]
//   group   := '(' item+ ')' ['*' | '{' count '}' | '[' count ']']
//   switch  := 'switch' name '(' alternative+ ')'
//   alternative := (label ('|' label)* | 'else') ['counts' N] ':' '(' item* ')'
//   count   := term (('+' | '-') term)*     blanks and tabs may be between the parts
//   term    := factor ('*' factor)*
//   factor  := N | name | '(' count ')'
//   name    := a letter or '_', then letters, digits or '_'
//   literal, label := a decimal integer, maybe negative, or '0x' and hex digits
// A name is used once a level; a level is the whole schema, a named group or a named switch,
// and an unnamed group's or switch's names belong to the level around it. Names may repeat
// across a switch's alternatives, since only one is read. In '{name}', the name is that of an
// integer field (byte, ubyte, short, ushort, int, uint, long) before the group, looked up in the
// group's own level first and then outwards, and read exactly once each time round its level
// (so not in an unnamed repeated group, nor in an alternative that the group is not in). A
// switch's selector is looked up in the same way and may be a bool as well. A label or a
// constant must fit its type: a decimal literal by its value, a 0x literal as the bit pattern
// of the type's width (0xffff is -1 for a short); a label is given once a switch, and a switch
// has one 'else' at most. Only integer fields and raw{N} can be constants; raw{N}'s literal is
// 0x and exactly 2N hex digits. raw{name}'s name is looked up as a count's is. A '*' group reads to
// the end of the input, so nothing may follow it at its level or any level around it, it may not be
// in a counted group, and its body must take at least one byte, whichever alternatives it reads.
//
// A count that is one number or one name is Repeat::Times or Repeat::ByField, as it always was;
// any other is Repeat::ByExpression with Item::count, its names looked up as a count's and parts
// with no name folded into a literal (one with no name at all is Repeat::Times): a literal in it
// is at most 2^63 - 1, a step of the folding may not overflow int64, the count it folds to may not
// be negative, and parentheses nest kMaxExpressionNesting deep at most. raw{count} is alike.
// '[' count ']' sizes a group read once (Item::size, also for a lone number or name); its names
// are looked up as a count's, a number may not be smaller than the body's fewest bytes, and inside
// it a '*' group reads to its end, so items may follow it. 'counts N' (1 <= N < 2^63) weighs an
// alternative; the nearest repeated group around it must have a count, not '*', and a round of
// that group holds one switch with weights at most (through groups read once and alternatives).
// Throws SchemaError naming the line and the column.
Schema ParseSchema(const std::string& text);

// The bytes of a field with a constant (`item`) as a value in the form of its literal, so that
// messages show the two alike: raw and a 0x literal as 0x and hex at the type's width
// (0xfeedfeed), a decimal literal in decimal (-2).
std::string ConstantForm(const Item& item, const std::string& bytes);

// "line 2, column 7": the place of byte `at` of a schema's `text` (an Item's `at`), lines
// counted by '\n', columns by characters.
std::string PlaceOf(const std::string& text, std::size_t at);

// Why `schema` (parsed from `text`) has no document form, or empty if it has one: a document
// keys every field and every repeated group by its name, so each must have one (a group read
// once and a switch need none: their members belong to the level around them). The message
// names `option` (--json, or --recount, which finds rounds by the same names), the first such
// item in the schema's order and its place:
//   "--json needs a name for every field and every repeated group: the int at line 1,
//    column 5 has none"
std::string UnnamedForDocument(const Schema& schema, const std::string& text,
                               const std::string& option = "--json");

}  // namespace tvnio
