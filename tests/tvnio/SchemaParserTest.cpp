// SPDX-License-Identifier: MIT
// The schema parser by itself: a table of schema texts and the tree each gives (types, names,
// slots, counts and selectors with the slot they read, constants with their bytes, the fewest
// bytes of each group), or the message with its place; and the parts that read the tree.
#include "json/JsonText.h"
#include "schema/Schema.h"
#include "schema/Solvable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using tvnio::Item;
using tvnio::kNoSlot;
using tvnio::Repeat;
using tvnio::Type;

std::string Shape(const std::vector<Item>& items);

// "#N" for a slot; "@N" for the slot that a count or a selector reads.
std::string Slot(const char* mark, std::size_t slot) {
    return slot == kNoSlot ? "" : mark + std::to_string(slot);
}

// An expression as written, then its steps in postfix order: "@N" a field's slot, a literal
// by its value: "{n - (1 + 1)=@0 2 -}".
std::string Steps(const tvnio::Expression& expression) {
    std::string text = expression.text() + "=";
    const char* ops = "  +-*";
    for (const auto& step : expression.steps()) {
        if (text.back() != '=') text += " ";
        switch (step.op) {
            case tvnio::Expression::Op::Literal:
                text += std::to_string(step.value);
                break;
            case tvnio::Expression::Op::Field:
                text += "@" + std::to_string(step.value);
                break;
            case tvnio::Expression::Op::Add:
            case tvnio::Expression::Op::Subtract:
            case tvnio::Expression::Op::Multiply:
                text += ops[static_cast<int>(step.op)];
        }
    }
    return text;
}

std::string Counted(const Item& item) {
    switch (item.repeat) {
        case Repeat::Once:
            return "";
        case Repeat::ToEnd:
            return "*";
        case Repeat::Times:
            return "{" + std::to_string(item.times) + "}";
        case Repeat::ByField:
            return "{" + item.countName + Slot("@", item.countSlot) + "}";
        case Repeat::ByExpression:
            return "{" + Steps(item.count) + "}";
    }
    return "?";
}

// A group's repeat, then its size ("[len=@0]") and "w" for a count of weights.
std::string Repeated(const Item& item) {
    return Counted(item) + (item.size.empty() ? "" : "[" + Steps(item.size) + "]") +
           (item.weighted ? "w" : "");
}

// A switch: its selector, then each alternative with its labels as values and "^N" for a
// weight; "/N" is its fewest bytes.
std::string SwitchShape(const Item& item) {
    std::string text = "switch " + item.countName + Slot("@", item.countSlot) + " (";
    for (const Item& alternative : item.items) {
        std::string labels = alternative.isElse ? "else" : "";
        for (const std::int64_t label : alternative.labels)
            labels += (labels.empty() ? "" : "|") + std::to_string(label);
        if (alternative.weight != 1) labels += "^" + std::to_string(alternative.weight);
        text += labels + ":(" + Shape(alternative.items) + ") ";
    }
    return text + ")/" + std::to_string(item.bodySize);
}

// One item as the schema would write it, with what the parser made of it: a field's type,
// slot and constant (its literal, then its bytes as hex); a group's body, repeat and fewest
// bytes of one reading of its body.
std::string ItemShape(const Item& item) {
    std::string text = item.name.empty() ? "" : item.name + ":";
    if (item.isSwitch) return text + SwitchShape(item);
    if (item.isGroup) {
        return text + "(" + Shape(item.items) + ")" + Repeated(item) + "/" +
               std::to_string(item.bodySize);
    }
    text += tvnio::NameOf(item.type);
    if (item.type == Type::Raw) text += Repeated(item);
    text += Slot("#", item.slot);
    if (item.isConstant) {
        text += "=" + item.literal + ":" + tvnio::HexOf(item.constant.data(), item.constant.size());
    }
    return text;
}

std::string Shape(const std::vector<Item>& items) {
    std::string text;
    for (const Item& item : items) text += (text.empty() ? "" : " ") + ItemShape(item);
    return text;
}

// What parsing `text` gives: the tree's shape and its number of slots, or the message.
std::string Parsed(const std::string& text) {
    try {
        const tvnio::Schema schema = tvnio::ParseSchema(text);
        return Shape(schema.items) + " [" + std::to_string(schema.slots) + "]";
    } catch (const tvnio::SchemaError& e) {
        return std::string("! ") + e.what();
    }
}

TEST(SchemaParser, TextsGiveTheirTreeOrTheirPlace) {
    const struct {
        const char* text;
        const char* parsed;
    } cases[] = {
        // Every type by its name; blanks, commas and comments between items.
        {"bool byte,ubyte\tshort\r\nushort char # int\n int uint long float double utf bytes "
         "chars uuid uid",
         "bool byte ubyte short ushort char int uint long float double utf bytes chars uuid uid "
         "[0]"},
        // Named integer and bool fields have slots; other named fields and unnamed ones none.
        {"a:int b:utf c:bool int d:long e:double f:ubyte",
         "a:int#0 b:utf c:bool#1 int d:long#2 e:double f:ubyte#3 [4]"},
        // A count is found in the group's own level first, then outwards; an unnamed group's
        // names are its level's.
        {"n:ubyte outer:(n:ubyte inner:(v:byte){n}){1} (m:short) (int){m} (int){n}",
         "n:ubyte#0 outer:(n:ubyte#1 inner:(v:byte#2){n@1}/1){1}/1 (m:short#3)/2 (int){m@3}/4 "
         "(int){n@0}/4 [4]"},
        // The fewest bytes of a body: its fields', its groups' read a fixed number of times,
        // none for a counted or '*' group or a raw{name}; saturated where they would overflow.
        {"((int short){3} utf n:byte (int){n} raw{5} raw{n} (byte)*)",
         "((int short){3}/6 utf n:byte#0 (int){n@0}/4 raw{5} raw{n@0} (byte)*/1)/26 [1]"},
        {"((byte){18446744073709551615} (byte){2}){18446744073709551615}",
         "((byte){18446744073709551615}/1 (byte){2}/1){18446744073709551615}/18446744073709551615 "
         "[0]"},
        // Constants keep their literal and the stream's bytes: a 0x literal is the type's bit
        // pattern, a decimal its value.
        {"b:byte = -2 s:short=0xffff u:ushort = 65535 l:long = -9223372036854775808 "
         "m:raw{2} = 0xCAFE ubyte = 0x80 w:uint = 4294967295",
         "b:byte#0=-2:fe s:short#1=0xffff:ffff u:ushort#2=65535:ffff "
         "l:long#3=-9223372036854775808:8000000000000000 m:raw{2}=0xCAFE:cafe ubyte=0x80:80 "
         "w:uint#4=4294967295:ffffffff [5]"},
        {"raw{0} = 0x", "raw{0}=0x: [0]"},  // no bytes, no digits
        // A switch: its selector's slot, labels as the selector's values (0x by its width),
        // its fewest bytes the smallest alternative's; names may repeat across alternatives.
        {"k:short s:switch k (1 | 0xffff: (x:int) 3: (x:byte y:byte) else: (raw{2}))",
         "k:short#0 s:switch k@0 (1|-1:(x:int#1) 3:(x:byte#2 y:byte#3) else:(raw{2}) )/2 [4]"},
        {"f:bool switch f (0x0: () 1: (a:int)) tail:byte",
         "f:bool#0 switch f@0 (0:() 1:(a:int#1) )/0 tail:byte#2 [3]"},
        // The place of the trouble counts lines and characters.
        {"", "! schema at line 1, column 1: the schema names no values"},
        {"int # \xC3\xA9\xC3\xA9\r\n\tint quux",
         "! schema at line 2, column 6: unknown type 'quux'"},
        {"a:int (a:short)",
         "! schema at line 1, column 8: the name 'a' is already used at this level, at line 1, "
         "column 1"},
        {"k:byte switch k (1: (x:int)) x:int",
         "! schema at line 1, column 30: the name 'x' is already used at this level, at line 1, "
         "column 22"},
        {"b:bool (int){b}",
         "! schema at line 1, column 14: the count 'b' is bool; a count is a byte, ubyte, short, "
         "ushort, int, uint or long"},
        {"k:ubyte switch k (0x100: ())",
         "! schema at line 1, column 19: the label 0x100 is out of range for the selector 'k', a "
         "ubyte (0 to 255, or 0x0 to 0xff)"},
        {"int prix\xE2\x82\xAC",
         "! schema at line 1, column 9: a name is ASCII letters, digits and '_', and this is "
         "byte 0xE2, a byte of a non-ASCII character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Parsed(c.text), c.parsed);
    }
}

// Count expressions, sized groups and weighted alternatives: the tree each gives, or the
// message with its place.
TEST(SchemaParser, ExpressionsSizesAndWeights) {
    const struct {
        std::string text;
        const char* parsed;
    } cases[] = {
        // Fields resolve to their slots; a part with no field folds into one literal, a
        // constant left of a field goes before it; a count with no field is a plain count.
        {"n:int (int){n - 1} (byte){2 * n} (short){1 + n * (3 - 1)} (int){(n)} "
         "(int){2 * (3 + 4)} raw{2*2} = 0x01020304 raw{n * 2}",
         "n:int#0 (int){n - 1=@0 1 -}/4 (byte){2 * n=2 @0 *}/1 (short){1 + n * (3 - 1)=1 @0 2 * "
         "+}/2 (int){(n)=@0}/4 (int){14}/4 raw{4}=0x01020304:01020304 raw{n * 2=@0 2 *} [1]"},
        // A sized group is read once; its '*' groups read to its end, so items may follow;
        // a literal size is its fewest bytes.
        {"len:ushort info:(a:int (b:byte)*)[len] x:byte ((int)[9] byte) (short)[len - 2] "
         "(int)[4]",
         "len:ushort#0 info:(a:int#1 (b:byte#2)*/1)[len=@0]/4 x:byte#3 ((int)[9=9]/4 byte)/10 "
         "(short)[len - 2=@0 2 -]/2 (int)[4=4]/4 [4]"},
        // A count of weights: the switch's weighted alternative may be inside groups read
        // once and switches, not inside a repeated group, whose rounds are its own; counts 1
        // is no weight.
        {"count:ushort cp:(tag:ubyte switch tag (5 | 6 counts 2: (v:long) else: ())){count - 1}",
         "count:ushort#0 cp:(tag:ubyte#1 switch tag@1 (5|6^2:(v:long#2) else:() )/0){count - "
         "1=@0 1 -}w/1 [3]"},
        {"n:byte (x:(k:byte s:switch k (else counts 3: ()))){n} ((k:byte switch k (1 counts 1: "
         "()))){2}",
         "n:byte#0 (x:(k:byte#1 s:switch k@1 (else^3:() )/0)/1){n@0}w/1 ((k:byte#2 switch k@2 "
         "(1:() )/0)/1){2}/1 [3]"},
        {"((k:byte switch k (1 counts 2: ())){2}){3}",
         "((k:byte#0 switch k@0 (1^2:() )/0){2}w/1){3}/2 [1]"},
        // Expressions.
        {"(int){2 + }",
         "! schema at line 1, column 11: an operator must be followed by a number, the name of "
         "an integer field or '('; found '}'"},
        {"(int){(1 + 2}",
         "! schema at line 1, column 13: the '(' at line 1, column 7 must be closed by ')' "
         "before '}'"},
        {"(int){(1 + 2", "! schema at line 1, column 7: a '(' is not closed"},
        {"(int){1 +", "! schema at line 1, column 10: a '{' is not closed"},
        {"(int){1 - 2}", "! schema at line 1, column 7: the count 1 - 2 is negative"},
        {"(int){9223372036854775807 + 1}",
         "! schema at line 1, column 27: this '+' overflows 64 bits"},
        {"(int){1 + 9223372036854775808}",
         "! schema at line 1, column 11: the number 9223372036854775808 is too large for a sum "
         "or a product (at most 9223372036854775807)"},
        {"(int){1 + 2x}", "! schema at line 1, column 11: '2x' is not a count"},
        {"(int){1 + n}",
         "! schema at line 1, column 11: no field named 'n' comes before this group"},
        {"s:utf (int){s * 2}",
         "! schema at line 1, column 13: the count 's' is utf; a count is a byte, ubyte, short, "
         "ushort, int, uint or long"},
        {"(n:int){n + 1}",
         "! schema at line 1, column 9: the count 'n' is inside its own group; it must come "
         "before"},
        {"(int){" + std::string(33, '(') + "1" + std::string(33, ')') + "}",
         "! schema at line 1, column 39: parentheses nest deeper than 32"},
        // Sized groups.
        {"s:utf (int)[s]",
         "! schema at line 1, column 13: the size 's' is utf; a size is a byte, ubyte, short, "
         "ushort, int, uint or long"},
        {"(int)[len]",
         "! schema at line 1, column 7: no field named 'len' comes before this group"},
        {"(int short)[5]",
         "! schema at line 1, column 13: the group takes at least 6 bytes, more than its size 5"},
        {"(int)[2 - 3]", "! schema at line 1, column 7: the size 2 - 3 is negative"},
        {"n:int (int)[n", "! schema at line 1, column 14: a '[' is not closed"},
        {"(int)[]",
         "! schema at line 1, column 7: '[' must hold a size: a number, the name of a field or a "
         "sum"},
        {"(int)[",
         "! schema at line 1, column 7: '[' must hold a size: a number, the name of a field or a "
         "sum"},
        {"n:int (int)[n n]",
         "! schema at line 1, column 15: '[' holds numbers and integer fields' names joined by "
         "+, - or * and grouped by ( ), then ']'; found 'n'"},
        {"n:int (int){n}[n]",
         "! schema at line 1, column 15: a counted group has no size; a sized group goes inside "
         "it, (len:ushort body:( ... )[len]){n}"},
        {"n:int (int)[n]{2}",
         "! schema at line 1, column 15: a sized group is read once; a repeated group goes "
         "around it, (len:ushort body:( ... )[len]){n}"},
        {"n:int k:byte switch k (1: ()[n])",
         "! schema at line 1, column 29: an alternative has no size of its own; a sized group "
         "goes inside it"},
        {"int[4]", "! schema at line 1, column 4: '[' must follow a group's ')'"},
        // Weights.
        {"k:byte switch k (1 counts 2: ())",
         "! schema at line 1, column 18: a weight counts rounds of a counted group, and this "
         "alternative is in none"},
        {"(k:byte switch k (1 counts 2: ()))*",
         "! schema at line 1, column 19: a weight counts rounds of a counted group, and the '*' "
         "group at line 1, column 1 has no count"},
        {"(k:byte switch k (1 counts 2: ()) switch k (2 counts 3: ())){3}",
         "! schema at line 1, column 45: a round of the group at line 1, column 1 has one "
         "weight, and the alternative at line 1, column 19 gives it one already"},
        {"(k:byte switch k (1 counts 2: (switch k (else counts 2: ())))){3}",
         "! schema at line 1, column 42: a round of the group at line 1, column 1 has one "
         "weight, and the alternative at line 1, column 19 gives it one already"},
        {"(k:byte switch k (1 counts 0: ())){3}",
         "! schema at line 1, column 28: a weight is at least 1: a reading takes one round of "
         "the count or more"},
        {"(k:byte switch k (1 counts two: ())){3}",
         "! schema at line 1, column 28: 'counts' must be followed by the alternative's weight, "
         "a number of rounds from 1"},
        {"(k:byte switch k (1 counts 9223372036854775808: ())){3}",
         "! schema at line 1, column 28: the weight 9223372036854775808 is too large"},
        {"k:byte switch k (1 \xC3\xA9: ())",
         "! schema at line 1, column 20: an alternative's labels must be followed by ':'"},
        {"(k:byte switch k (1 counts 2 counts 2: ())){3}",
         "! schema at line 1, column 30: an alternative's labels must be followed by ':'"},
        {"(int counts 2){3}",
         "! schema at line 1, column 6: 'counts N' gives a switch's alternative its weight, "
         "after its labels: 5 | 6 counts 2: ( ... )"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Parsed(c.text), c.parsed);
    }
}

// --recount solves an expression for its field only where it is that field alone or with
// one number; the first it cannot, depth first, is named with its item's place.
TEST(SchemaParser, RecountNamesTheFirstExpressionItCannotSolve) {
    const struct {
        const char* text;
        const char* message;  // after "--recount sets ... times a number: "
    } cases[] = {
        {"n:int (int){n - 1} raw{2 * n} (byte)[n] (byte)[4] (byte)[10 - n] (int){n}", ""},
        {"a:int b:int (int){a + b} (int){a * a}",
         "{a + b} of the group at line 1, column 13 is not"},
        {"a:int raw{a * a}", "raw{a * a} of the field at line 1, column 7 is not"},
        {"a:int (int){a * 0}", "{a * 0} of the group at line 1, column 7 is not"},
        {"a:int g:(x:(int)[a - 1 - 1]){2}", "[a - 1 - 1] of the group at line 1, column 10 is not"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string message = tvnio::UnsolvedForRecount(tvnio::ParseSchema(c.text), c.text);
        const std::string lead =
            "--recount sets a count's field only where the count is that field plus, minus or "
            "times a number: ";
        EXPECT_EQ(message, *c.message == '\0' ? "" : lead + c.message);
    }
}

// A switch's alternative by the selector's value, through its sorted labels; 'else' where no
// label holds it, none where there is no 'else'.
TEST(SchemaParser, AlternativeForFindsTheLabelOrElse) {
    const tvnio::Schema schema = tvnio::ParseSchema(
        "k:long switch k (5: (a:int) -9223372036854775808 | 2: (b:int) "
        "9223372036854775807: (c:int) else: (d:int)) switch k (0: (e:int))");
    const Item& withElse = schema.items[1];
    const Item& without = schema.items[2];
    const struct {
        std::int64_t value;
        const char* withElse;  // the first field's name of the alternative chosen
        const char* without;
    } cases[] = {
        {5, "a", nullptr}, {2, "b", nullptr}, {INT64_MIN, "b", nullptr}, {INT64_MAX, "c", nullptr},
        {0, "d", "e"},     {3, "d", nullptr}, {-1, "d", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const Item* chosen = tvnio::AlternativeFor(withElse, c.value);
        ASSERT_NE(chosen, nullptr);
        EXPECT_EQ(chosen->items.at(0).name, c.withElse);
        const Item* other = tvnio::AlternativeFor(without, c.value);
        EXPECT_EQ(other == nullptr ? "none" : other->items.at(0).name,
                  c.without == nullptr ? "none" : c.without);
    }
}

// Places count lines by '\n' and columns by characters, whatever bytes they take.
TEST(SchemaParser, PlacesCountCharacters) {
    const struct {
        const char* text;
        std::size_t at;
        const char* place;
    } cases[] = {
        {"int", 0, "line 1, column 1"},
        {"int", 3, "line 1, column 4"},
        {"a\nb", 2, "line 2, column 1"},
        {"a\r\nb", 3, "line 2, column 1"},
        {"\xC3\xA9 x", 3, "line 1, column 3"},
        {"\xF0\x9F\x98\x80\xE2\x82\xAC\n\xE2\x82\xAC y", 12, "line 2, column 3"},
        {"ab", 99, "line 1, column 3"},  // past the end: the end's place
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tvnio::PlaceOf(c.text, c.at), c.place);
    }
}

// A constant's bytes shown as its literal is written: hex at the type's width, or decimal by
// the type's sign.
TEST(SchemaParser, ConstantFormsFollowTheLiteral) {
    const struct {
        const char* schema;
        const char* hex;  // the bytes found in the stream
        const char* form;
    } cases[] = {
        {"byte = -2", "ff", "-1"},
        {"byte = 0x7f", "80", "0x80"},
        {"ubyte = 2", "ff", "255"},
        {"short = 1", "8000", "-32768"},
        {"ushort = 1", "8000", "32768"},
        {"uint = 1", "80000000", "2147483648"},
        {"int = -1", "80000000", "-2147483648"},
        {"int = 0X1", "0000ffff", "0x0000ffff"},
        {"long = 5", "8000000000000000", "-9223372036854775808"},
        {"long = 5", "7fffffffffffffff", "9223372036854775807"},
        {"raw{2} = 0xcafe", "caff", "0xcaff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.schema);
        const tvnio::Schema schema = tvnio::ParseSchema(c.schema);
        EXPECT_EQ(tvnio::ConstantForm(schema.items.at(0), tvnio::BytesOfHex(c.hex)), c.form);
    }
}

// A document keys each field and each repeated group by its name: the first one without, in
// the schema's order and depth first, is named with its place.
TEST(SchemaParser, UnnamedForDocumentNamesTheFirst) {
    const struct {
        const char* schema;
        const char* why;  // after "--recount needs a name for every field and every repeated
                          // group: the "
    } cases[] = {
        {"a:int (b:int) k:byte switch k (1: (c:int)) g:(d:int){2} e:(f:raw{2})*", ""},
        {"a:int (b:int (int)) short", "int at line 1, column 15 has none"},
        {"a:byte g:((byte)*)", "repeated group at line 1, column 11 has none"},
        {"k:byte switch k (1: (x:int) else: (raw{1}))", "raw at line 1, column 36 has none"},
        {"a:int\n  uuid", "uuid at line 2, column 3 has none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.schema);
        const std::string why =
            tvnio::UnnamedForDocument(tvnio::ParseSchema(c.schema), c.schema, "--recount");
        EXPECT_EQ(why, *c.why == '\0' ? std::string()
                                      : std::string("--recount needs a name for every field and "
                                                    "every repeated group: the ") +
                                            c.why);
    }
}

// Each type's name both ways, and its fewest bytes.
TEST(SchemaParser, TypesByName) {
    const struct {
        Type type;
        const char* name;
        std::uint64_t size;
    } cases[] = {
        {Type::Bool, "bool", 1},   {Type::Byte, "byte", 1},     {Type::UByte, "ubyte", 1},
        {Type::Short, "short", 2}, {Type::UShort, "ushort", 2}, {Type::Char, "char", 2},
        {Type::Int, "int", 4},     {Type::UInt, "uint", 4},     {Type::Long, "long", 8},
        {Type::Float, "float", 4}, {Type::Double, "double", 8}, {Type::Utf, "utf", 2},
        {Type::Bytes, "bytes", 4}, {Type::Chars, "chars", 4},   {Type::Uuid, "uuid", 16},
        {Type::Uid, "uid", 14},    {Type::Raw, "raw", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(tvnio::NameOf(c.type), c.name);
        EXPECT_EQ(tvnio::TypeNamed(c.name), c.type);
        EXPECT_EQ(tvnio::SmallestSize(c.type), c.size);
    }
    for (const char* name : {"", "Int", "int ", "uint32", "raw{1}"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(tvnio::TypeNamed(name), tvnio::SchemaError);
    }
}

}  // namespace
