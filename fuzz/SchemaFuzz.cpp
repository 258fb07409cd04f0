// SPDX-License-Identifier: MIT
// The schema parser over arbitrary text: it returns a schema or throws SchemaError naming the
// place, never anything else; the schema keeps the rules that decoding relies on (bounded
// depth, nothing after a '*' group, counts and selectors that name slots, constants of their
// type's width, switches with labels given once and one 'else' at most, expressions whose
// fields name slots and whose steps leave one value); and the schema
// written back as text parses to the same schema.
//
// Input: the schema text.
#include "FuzzSupport.h"

#include "schema/Schema.h"

#include <set>
#include <string>
#include <vector>

namespace {

using tvnio::Item;
using tvnio::Repeat;

// Declared ahead because SwitchText and Text call each other for nested items.
std::string Text(const std::vector<Item>& items);

// A constant's bytes as a 0x literal, which gives them back whatever the type's sign.
std::string Literal(const std::string& bytes) {
    // Each byte gives two digits, high half first, so leading zeros stay and the literal keeps the
    // constant's width: bytes 01 and ff give 0x01ff. The cast to unsigned char keeps a negative
    // char from indexing outside the digits.
    static const char kHex[] = "0123456789abcdef";
    std::string text = "0x";
    for (const char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        text += kHex[u >> 4];
        text += kHex[u & 15U];
    }
    return text;
}

std::string SwitchText(const Item& item) {
    std::string text = "switch " + item.countName + " (";
    for (const auto& alternative : item.items) {
        std::string labels;
        for (const auto label : alternative.labels)
            labels += (labels.empty() ? "" : " | ") + std::to_string(label);
        // A weight of 1 is left unwritten. Labels 1 and 2 with a weight of 3 give "1 | 2 counts
        // 3".
        if (alternative.weight != 1) labels += " counts " + std::to_string(alternative.weight);
        text += (alternative.isElse ? "else" : labels) + ": (" + Text(alternative.items) + ") ";
    }
    return text + ") ";
}

// The order of the branches matters: switches first, then the raw forms, then the other plain
// types, and what is left is a group. Each item ends with a space, so that it cannot run into the
// next one.
std::string Text(const std::vector<Item>& items) {
    std::string text;
    for (const auto& item : items) {
        if (!item.name.empty()) text += item.name + ":";
        if (item.isSwitch) {
            text += SwitchText(item);
            continue;
        }
        // This must come before the general raw branch, which knows only a number or a field's
        // name and would lose the expression.
        if (!item.isGroup && item.type == tvnio::Type::Raw && item.repeat == Repeat::ByExpression) {
            text += "raw{" + item.count.text() + "} ";
            continue;
        }
        if (!item.isGroup && item.type == tvnio::Type::Raw) {
            text += "raw{" +
                    (item.repeat == Repeat::Times ? std::to_string(item.times) : item.countName) +
                    "} ";
            if (item.isConstant) text += "= " + Literal(item.constant) + " ";
            continue;
        }
        if (!item.isGroup) {
            text += std::string(tvnio::NameOf(item.type)) + " ";
            if (item.isConstant) text += "= " + Literal(item.constant) + " ";
            continue;
        }
        text += "(" + Text(item.items) + ")";
        switch (item.repeat) {
            case Repeat::Once:
                break;
            case Repeat::ToEnd:
                text += "*";
                break;
            case Repeat::Times:
                text += "{" + std::to_string(item.times) + "}";
                break;
            case Repeat::ByField:
                text += "{" + item.countName + "}";
                break;
            case Repeat::ByExpression:
                text += "{" + item.count.text() + "}";
                break;
        }
        // Rules has already checked that a sized group is read once, so a size never follows a
        // repeat suffix here.
        if (!item.size.empty()) text += "[" + item.size.text() + "]";
        text += " ";
    }
    return text;
}

// Declared ahead because SwitchRules and Rules call each other.
int Rules(const std::vector<Item>& items, const tvnio::Schema& schema, bool* open);

// An expression's fields name slots, and the whole leaves one value.
void ExpressionRules(const tvnio::Expression& expression, const tvnio::Schema& schema) {
    // The steps are in postfix order, and only the depth of the stack is followed, not the values.
    // Two operands and an operator take it through 1, 2 and 1; an empty expression stays at 0 and
    // passes.
    std::size_t depth = 0;
    for (const auto& step : expression.steps()) {
        if (step.op == tvnio::Expression::Op::Field) {
            // A negative value becomes a huge one in the cast, so this one comparison rejects it
            // as well.
            fuzz::Check(static_cast<std::size_t>(step.value) < schema.slots,
                        "an expression's field names a slot");
        }
        const bool operand =
            step.op == tvnio::Expression::Op::Field || step.op == tvnio::Expression::Op::Literal;
        // Checked before the subtraction below, since depth is unsigned and would wrap round at
        // zero.
        fuzz::Check(operand || depth >= 2, "an operator has two operands");
        depth = operand ? depth + 1 : depth - 1;
        fuzz::Check(depth <= tvnio::Expression::kMaxStack, "an expression's stack is bounded");
    }
    fuzz::Check(expression.empty() || depth == 1, "an expression leaves one value");
}

// A switch's alternatives: groups read once, each chosen by labels of its own or by 'else'.
int SwitchRules(const Item& item, const tvnio::Schema& schema, bool* open) {
    fuzz::Check(!item.items.empty() && item.countSlot < schema.slots,
                "a switch has alternatives and a selector's slot");
    // One set serves all the alternatives, so a label repeated in another alternative is caught as
    // well as one repeated in its own.
    std::set<std::int64_t> labels;
    int elses = 0, deepest = 0;
    std::uint64_t smallest = ~std::uint64_t{0};
    *open = false;
    for (const auto& alternative : item.items) {
        fuzz::Check(alternative.isGroup && !alternative.isSwitch &&
                        alternative.repeat == Repeat::Once && alternative.name.empty(),
                    "an alternative is an unnamed group read once");
        // Exactly one of the two must hold: an 'else' with labels fails, and so does an
        // alternative with neither.
        fuzz::Check(alternative.isElse != !alternative.labels.empty(),
                    "an alternative has labels or is 'else'");
        elses += alternative.isElse ? 1 : 0;
        for (const auto label : alternative.labels)
            fuzz::Check(labels.insert(label).second, "a label is given once");
        // One alternative that ends with a '*' group is enough to make the whole switch open,
        // since that alternative may be the one chosen.
        bool inner = false;
        const int depth = Rules(alternative.items, schema, &inner);
        deepest = depth > deepest ? depth : deepest;
        *open = *open || inner;
        smallest = alternative.bodySize < smallest ? alternative.bodySize : smallest;
    }
    fuzz::Check(elses <= 1, "a switch has one 'else' at most");
    // Alternatives of 4, 2 and 8 bytes give 2, the amount that is needed whichever is chosen.
    fuzz::Check(item.bodySize == smallest, "a switch takes what its smallest alternative takes");
    // The switch and the group of its alternative count as one level together.
    return 1 + deepest;
}

// Checks what the decoder relies on; returns the depth of the groups and whether `items` ends
// with a '*' group (at its level or deeper).
int Rules(const std::vector<Item>& items, const tvnio::Schema& schema, bool* open) {
    int deepest = 0;
    *open = false;
    for (const auto& item : items) {
        // Tested at the start of each item, so an open item fails only if another follows it. The
        // last one may leave the flag set for the caller.
        fuzz::Check(!*open, "nothing follows a '*' group");
        fuzz::Check((item.repeat == Repeat::ByExpression) != item.count.empty(),
                    "an expression counts exactly the groups counted by one");
        ExpressionRules(item.count, schema);
        ExpressionRules(item.size, schema);
        fuzz::Check(item.size.empty() || item.repeat == Repeat::Once, "a sized group is read once");
        if (item.slot != tvnio::kNoSlot)
            fuzz::Check(item.slot < schema.slots && !item.name.empty(), "named fields have slots");
        const bool raw = !item.isGroup && item.type == tvnio::Type::Raw;
        if (item.isConstant) {
            // For a raw field the width is its own count, so a constant for raw{4} must hold 4
            // bytes.
            fuzz::Check(item.constant.size() == (raw ? item.times : tvnio::SmallestSize(item.type)),
                        "a constant has its type's width");
        }
        if (raw) {
            fuzz::Check(item.repeat == Repeat::Times || item.repeat == Repeat::ByExpression ||
                            (item.repeat == Repeat::ByField && item.countSlot < schema.slots),
                        "a raw field has a size or names a field's slot");
        }
        if (item.isSwitch) {
            const int depth = SwitchRules(item, schema, open);
            deepest = depth > deepest ? depth : deepest;
            continue;
        }
        if (!item.isGroup) continue;
        fuzz::Check(!item.items.empty(), "no group is empty");
        bool inner = false;
        const int depth = 1 + Rules(item.items, schema, &inner);
        deepest = depth > deepest ? depth : deepest;
        if (item.repeat == Repeat::ToEnd) {
            // A body that could take no bytes would let the repetition go on without getting
            // nearer the end.
            fuzz::Check(item.bodySize > 0, "a '*' group takes bytes each time round");
            *open = true;
        } else if (item.repeat == Repeat::Once) {
            *open = inner && item.size.empty();
        } else {
            // A '*' group inside would run to the end in the first round and leave nothing for the
            // others. By contrast, a size on a group read once closes off the '*' group within, so
            // items may follow it.
            fuzz::Check(!inner, "no '*' group is in a counted group");
        }
        if (item.repeat == Repeat::ByField)
            fuzz::Check(item.countSlot < schema.slots, "a count names a field's slot");
    }
    return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built with the size, so zero bytes in the input stay part of the text.
    const std::string text(reinterpret_cast<const char*>(data), size);
    tvnio::Schema schema;
    try {
        // Only SchemaError is caught, so any other exception leaves the target and counts as a
        // failure.
        schema = tvnio::ParseSchema(text);
    } catch (const tvnio::SchemaError& e) {
        const std::string what = e.what();
        fuzz::Check(what.rfind("schema at line ", 0) == 0, "a schema error names its place");
        return 0;
    }
    fuzz::Check(!schema.items.empty(), "a schema names values");
    bool open = false;
    fuzz::Check(Rules(schema.items, schema, &open) <= tvnio::kMaxGroupDepth,
                "groups nest within the bound");
    const std::string written = Text(schema.items);
    // The written form is compared with itself after another parse, not with the input, whose
    // spacing and spelling may differ. An error from this parse is not caught, so written text
    // that does not parse fails too.
    fuzz::Check(Text(tvnio::ParseSchema(written).items) == written,
                "the schema reads back the same");
    return 0;
}
