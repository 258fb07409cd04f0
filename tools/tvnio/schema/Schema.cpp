// SPDX-License-Identifier: MIT
#include "schema/Schema.h"

#include "json/JsonText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

namespace tvnio {
namespace {

bool IsCountType(Type type) { return RowOf(type).integer; }

constexpr std::uint64_t kMax = ~std::uint64_t{0};

// The values that a constant or a switch's label of an integer type can be, and its width.
struct Range {
    std::int64_t min;
    std::int64_t max;
    unsigned width;  // in bytes
    std::uint64_t mask() const { return width == 8 ? kMax : (std::uint64_t{1} << (8 * width)) - 1; }
    // A bool selector reads as 0 or 1, and so do its labels, in either form.
    std::uint64_t hexMax() const { return max == 1 ? 1 : mask(); }
};

// A bool's range is that of its values as a selector reads them, 0 or 1.
Range RangeOf(Type type) {
    const TypeRow& row = RowOf(type);
    return {row.least, row.most, row.width};
}

std::string RangeText(Type type) {
    const Range r = RangeOf(type);
    if (r.max == 1) return "(0 or 1)";
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (std::uint64_t m = r.mask(); m != 0; m >>= 4) hex.insert(hex.begin(), kHex[m & 15U]);
    return "(" + std::to_string(r.min) + " to " + std::to_string(r.max) + ", or 0x0 to 0x" + hex +
           ")";
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsHexLiteral(const std::string& text) {
    return text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

enum class Literal { Good, NotInteger, OutOfRange };

// The value of the literal `text` in a field of `type`, as reading the field would give it: a
// decimal by its value, a 0x literal as the type's bit pattern.
Literal ValueOf(const std::string& text, Type type, std::int64_t* value) {
    const Range r = RangeOf(type);
    std::uint64_t n = 0;
    bool overflow = false;
    if (IsHexLiteral(text)) {
        for (std::size_t i = 2; i < text.size(); ++i) {
            const int digit = HexDigit(text[i]);
            if (digit < 0) return Literal::NotInteger;
            overflow = overflow || n > (kMax >> 4);
            n = (n << 4) | static_cast<std::uint64_t>(digit);
        }
        if (overflow || n > r.hexMax()) return Literal::OutOfRange;
        // The pattern's top bit is the sign of a signed type.
        const std::uint64_t sign = std::uint64_t{1} << (8 * r.width - 1);
        if (r.min < 0 && (n & sign) != 0) n |= ~r.mask();
        std::memcpy(value, &n, sizeof n);
        return Literal::Good;
    }
    const bool negative = !text.empty() && text[0] == '-';
    const std::size_t first = negative ? 1 : 0;
    if (text.size() == first) return Literal::NotInteger;
    for (std::size_t i = first; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return Literal::NotInteger;
        const auto digit = static_cast<std::uint64_t>(text[i] - '0');
        overflow = overflow || n > (kMax - digit) / 10;
        n = n * 10 + digit;
    }
    const std::uint64_t limit = negative ? std::uint64_t{0} - static_cast<std::uint64_t>(r.min)
                                         : static_cast<std::uint64_t>(r.max);
    if (overflow || n > limit) return Literal::OutOfRange;
    if (negative) n = std::uint64_t{0} - n;
    std::memcpy(value, &n, sizeof n);
    return Literal::Good;
}

// The bytes of `value` in a field of `type`, as the stream holds them (big-endian).
std::string BytesOf(std::int64_t value, Type type) {
    const unsigned width = RangeOf(type).width;
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    std::string bytes;
    for (unsigned i = width; i > 0; --i)
        bytes += static_cast<char>((bits >> (8 * (i - 1))) & 0xFFU);
    return bytes;
}

std::uint64_t Add(std::uint64_t a, std::uint64_t b) { return b > kMax - a ? kMax : a + b; }
std::uint64_t Times(std::uint64_t a, std::uint64_t b) {
    return a != 0 && b > kMax / a ? kMax : a * b;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ','; }
bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// A name the schema gave, as its level knows it.
struct Declared {
    bool isGroup;
    Type type;
    std::size_t slot;
    std::size_t ordinal;  // declarations are numbered in the order of the text
    bool repeated;        // inside an unnamed repeated group of this level
    std::size_t at;
    bool optional = false;    // inside an alternative of an unnamed switch of this level
    std::size_t scopeAt = 0;  // where the repeated group or the switch that made it so starts
};

// What looks a name up as a count does: a group's count, a switch's selector.
struct Use {
    const char* role;    // "count"
    const char* before;  // "group": no field named 'n' comes before this group
    bool takesBool;
};

constexpr Use kCount{"count", "group", false};
constexpr Use kSelector{"selector", "switch", true};
constexpr Use kRawSize{"count", "field", false};
constexpr Use kSize{"size", "group", false};

using Level = std::map<std::string, Declared>;

class Parser {
public:
    explicit Parser(const std::string& text) : m_text(text) {}

    Schema Parse() {
        m_levels.emplace_back();
        Schema schema;
        schema.items = Items(0, 0);
        if (schema.items.empty()) Fail(m_pos, "the schema names no values");
        Item whole;  // the schema's items, as a group read once
        whole.items = std::move(schema.items);
        whole.isGroup = true;
        Weigh(whole, true);
        schema.items = std::move(whole.items);
        schema.slots = m_slots;
        return schema;
    }

private:
    // The items up to the ')' that closes the group at `depth` (opened at `open`), or to the
    // end of the text at depth 0.
    std::vector<Item> Items(int depth, std::size_t open) {
        std::vector<Item> items;
        for (;;) {
            SkipBlanks();
            if (m_pos >= m_text.size()) {
                if (depth > 0) Fail(open, "a '(' is not closed");
                return items;
            }
            if (m_text[m_pos] == ')') {
                if (depth == 0) Fail(m_pos, "a ')' has no '('");
                ++m_pos;
                return items;
            }
            Item item = One(depth);
            if (!items.empty()) {
                const std::size_t* star = ToEnd(items.back());
                if (star != nullptr) {
                    Fail(item.at, "nothing may follow the '*' group at " + Where(*star) +
                                      ", which reads to the end of the input; a group with a "
                                      "count, ( ... ){N} or ( ... ){name}, may have a trailer "
                                      "after it");
                }
            }
            items.push_back(std::move(item));
        }
    }

    // One field or group, with its name if it has one.
    Item One(int depth) {
        const std::size_t start = m_pos;
        std::string name;
        const char c = m_text[m_pos];
        if (IsNameChar(c)) {
            std::string word = Word();
            const std::size_t end = m_pos;
            SkipSpaces();
            if (m_pos >= m_text.size() || m_text[m_pos] != ':') {
                m_pos = end;
                return Typed(start, "", word, start, depth);
            }
            if (!IsNameStart(word[0]))
                Fail(start, "the name '" + word + "' must start with a letter or '_'");
            name = std::move(word);
            ++m_pos;
            SkipSpaces();
        }
        if (m_pos < m_text.size() && m_text[m_pos] == '(') return Group(start, name, depth);
        if (m_pos < m_text.size() && IsNameChar(m_text[m_pos])) {
            const std::size_t at = m_pos;
            return Typed(start, name, Word(), at, depth);
        }
        if (!name.empty()) Fail(m_pos, "'" + name + ":' must be followed by a type or a group");
        Unexpected(m_pos);
    }

    // A field or a switch that starts at `start`, its first word at `wordAt`.
    Item Typed(std::size_t start, std::string name, const std::string& word, std::size_t wordAt,
               int depth) {
        if (word == "switch") return Switch(start, std::move(name), depth);
        return Field(start, std::move(name), word, wordAt);
    }

    // A field that starts at `start`, its type's word at `wordAt`.
    Item Field(std::size_t start, std::string name, const std::string& word, std::size_t wordAt) {
        Item item;
        item.at = start;
        const bool known = FindType(word, &item.type);
        if (!known && word == "counts") {
            Fail(wordAt,
                 "'counts N' gives a switch's alternative its weight, after its labels: "
                 "5 | 6 counts 2: ( ... )");
        }
        if (!known) Fail(wordAt, "unknown type '" + word + "'");
        if (item.type == Type::Raw) {
            if (m_pos >= m_text.size() || m_text[m_pos] != '{')
                Fail(wordAt, "raw needs its size: raw{N} or raw{name}");
            ++m_pos;
            Count(item, m_ordinal, kRawSize);
        }
        const std::size_t end = m_pos;
        SkipSpaces();
        if (m_pos < m_text.size() && m_text[m_pos] == '=') {
            Constant(item, Spelled(item));
        } else {
            m_pos = end;
        }
        if (!name.empty()) {
            item.slot = IsCountType(item.type) || item.type == Type::Bool ? m_slots++ : kNoSlot;
            Declare(name, {false, item.type, item.slot, 0, false, start});
            item.name = std::move(name);
        }
        return item;
    }

    // A field's type as the schema spells it.
    static std::string Spelled(const Item& item) {
        if (item.type != Type::Raw) return NameOf(item.type);
        if (item.repeat == Repeat::ByExpression) return "raw{" + item.count.text() + "}";
        return "raw{" +
               (item.repeat == Repeat::Times ? std::to_string(item.times) : item.countName) + "}";
    }

    // "= literal" after the type `word` of the field `item`.
    void Constant(Item& item, const std::string& word) {
        const std::size_t equals = m_pos++;
        const bool raw = item.type == Type::Raw && item.repeat == Repeat::Times;
        if (!IsCountType(item.type) && !raw) {
            Fail(equals, "only an integer field (" + IntegerNames() +
                             ") or raw{N} can be a constant, not " + word);
        }
        SkipSpaces();
        const std::size_t at = m_pos;
        const std::string literal = LiteralWord();
        if (raw) {
            RawConstant(item, literal, at, word);
            return;
        }
        if (literal.empty()) Fail(at, "'=' must be followed by an integer");
        std::int64_t value = 0;
        switch (ValueOf(literal, item.type, &value)) {
            case Literal::Good:
                break;
            case Literal::NotInteger:
                Fail(at, "'" + literal + "' is not an integer");
            case Literal::OutOfRange:
                Fail(at, "the constant " + literal + " is out of range for " + A(item.type) + " " +
                             RangeText(item.type));
        }
        item.isConstant = true;
        item.constant = BytesOf(value, item.type);
        item.literal = literal;
    }

    // raw{N}'s literal: 0x and two hex digits a byte.
    void RawConstant(Item& item, const std::string& literal, std::size_t at,
                     const std::string& word) {
        bool hex =
            literal.size() >= 2 && literal[0] == '0' && (literal[1] == 'x' || literal[1] == 'X');
        for (std::size_t i = 2; hex && i < literal.size(); ++i) hex = HexDigit(literal[i]) >= 0;
        const std::uint64_t digits = hex ? literal.size() - 2 : 0;
        if (!hex || digits % 2 != 0 || digits / 2 != item.times) {
            Fail(at, "the constant of " + word + " must be 0x and two hex digits a byte");
        }
        for (std::size_t i = 2; i < literal.size(); i += 2) {
            item.constant +=
                static_cast<char>(HexDigit(literal[i]) * 16 + HexDigit(literal[i + 1]));
        }
        item.isConstant = true;
        item.literal = literal;
    }

    // "switch selector ( alternative+ )"; `name` empty for an unnamed switch.
    Item Switch(std::size_t start, std::string name, int depth) {
        SkipSpaces();
        const std::size_t at = m_pos;
        if (m_pos >= m_text.size() || !IsNameStart(m_text[m_pos]))
            Fail(at, "'switch' must be followed by the name of a field");
        Item item;
        item.isGroup = true;
        item.isSwitch = true;
        item.at = start;
        item.countName = Word();
        const Declared selector = Resolve(item.countName, at, m_ordinal, kSelector);
        item.countSlot = selector.slot;
        SkipSpaces();
        if (m_pos >= m_text.size() || m_text[m_pos] != '(')
            Fail(m_pos, "the switch on '" + item.countName + "' must be followed by '('");
        if (depth == kMaxGroupDepth) {
            Fail(m_pos, "groups nest deeper than " + std::to_string(kMaxGroupDepth));
        }
        const std::size_t open = m_pos++;
        const Scope scope(*this, name.empty()
                                     ? ""
                                     : "inside the switch '" + name + "' (at " + Where(start) +
                                           "), whose names are a level of their own");
        if (!name.empty()) m_levels.emplace_back();
        Level declared;  // by the alternatives: the first declaration of each name
        Labels labels{item.countName, selector.type, {}, kNoSlot};
        for (;;) {
            SkipBlanks();
            if (m_pos >= m_text.size()) Fail(open, "a '(' is not closed");
            if (m_text[m_pos] == ')') break;
            const std::size_t first = m_ordinal;
            {
                const Scope alternative(*this, "in another alternative of the switch on '" +
                                                   item.countName + "' (at " + Where(start) +
                                                   "), which is read instead of this one");
                item.items.push_back(Alternative(depth, labels));
            }
            // The next alternative is read instead of this one, not after it: the level goes
            // back to what it was before this one.
            Level& level = m_levels.back();
            for (const Level::iterator entry : DeclaredSince(first)) {
                declared.insert(*entry);
                level.erase(entry);
            }
        }
        ++m_pos;
        if (item.items.empty()) Fail(open, "a switch holds at least one alternative");
        for (auto& entry : declared) {
            if (!entry.second.optional) entry.second.scopeAt = start;
            entry.second.optional = true;
            m_levels.back().insert(entry);
        }
        if (!name.empty()) {
            m_levels.pop_back();
            Declare(name, {true, Type::Int, kNoSlot, 0, false, start});
            item.name = std::move(name);
        }
        item.bodySize = kMax;
        for (std::size_t i = 0; i < item.items.size(); ++i) {
            const Item& alternative = item.items[i];
            item.bodySize = std::min(item.bodySize, alternative.bodySize);
            for (const std::int64_t label : alternative.labels) item.choices.emplace_back(label, i);
            if (alternative.isElse) item.otherwise = i;
        }
        std::sort(item.choices.begin(), item.choices.end());
        return item;
    }

    // The labels of a switch's alternatives so far, for the next alternative's.
    struct Labels {
        const std::string& selector;
        Type type;
        std::map<std::int64_t, std::size_t> given;  // where each label is
        std::size_t otherwise;                      // where 'else' is
    };

    // "label | label ... : ( items )" or "else: ( items )".
    Item Alternative(int depth, Labels& labels) {
        Item item;
        item.isGroup = true;
        item.at = m_pos;
        for (;;) {
            const std::size_t at = m_pos;
            const std::string label = LiteralWord();
            if (label == "else" && item.labels.empty()) {
                if (labels.otherwise != kNoSlot) {
                    Fail(at, "a switch has one 'else' at most, and this one has one at " +
                                 Where(labels.otherwise));
                }
                labels.otherwise = at;
                item.isElse = true;
                break;
            }
            item.labels.push_back(Label(label, at, labels));
            SkipSpaces();
            if (m_pos >= m_text.size() || m_text[m_pos] != '|') break;
            ++m_pos;
            SkipSpaces();
        }
        SkipSpaces();
        Weight(item);
        if (m_pos >= m_text.size() || m_text[m_pos] != ':')
            Fail(m_pos, "an alternative's labels must be followed by ':'");
        ++m_pos;
        SkipSpaces();
        if (m_pos >= m_text.size() || m_text[m_pos] != '(')
            Fail(m_pos, "an alternative's ':' must be followed by a group, ( ... )");
        const std::size_t open = m_pos++;
        item.items = Items(depth + 1, open);
        for (const Item& inner : item.items) item.bodySize = Add(item.bodySize, Size(inner));
        if (m_pos < m_text.size() && (m_text[m_pos] == '*' || m_text[m_pos] == '{'))
            Fail(m_pos, "an alternative is read once; a repeated group goes inside it");
        if (m_pos < m_text.size() && m_text[m_pos] == '[')
            Fail(m_pos, "an alternative has no size of its own; a sized group goes inside it");
        return item;
    }

    // "counts N" after an alternative's labels: the rounds of the count around the switch
    // that a reading of the alternative takes.
    void Weight(Item& alternative) {
        const std::size_t at = m_pos;
        // Only a word is read here, so a stray byte gets the message it always had.
        if (m_pos >= m_text.size() || !IsNameStart(m_text[m_pos])) return;
        if (Word() != "counts") {
            m_pos = at;
            return;
        }
        SkipSpaces();
        const std::size_t number = m_pos;
        const std::string digits = Word();
        const bool decimal =
            !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos;
        if (!decimal) {
            Fail(number,
                 "'counts' must be followed by the alternative's weight, a number of "
                 "rounds from 1");
        }
        alternative.weight = Number(digits, number, "the weight " + digits + " is too large");
        if (alternative.weight == 0)
            Fail(number, "a weight is at least 1: a reading takes one round of the count or more");
        if (alternative.weight > static_cast<std::uint64_t>(INT64_MAX))
            Fail(number, "the weight " + digits + " is too large");
        SkipSpaces();
    }

    // The value of the label `label`, at `at`, which no alternative has given yet.
    std::int64_t Label(const std::string& label, std::size_t at, Labels& labels) {
        if (label == "else") Fail(at, "'else' is an alternative of its own, not a label");
        if (label.empty() || !(label[0] == '-' || (label[0] >= '0' && label[0] <= '9')))
            Fail(at, "an alternative starts with its labels, integers, or 'else'");
        std::int64_t value = 0;
        switch (ValueOf(label, labels.type, &value)) {
            case Literal::Good:
                break;
            case Literal::NotInteger:
                Fail(at, "'" + label + "' is not an integer");
            case Literal::OutOfRange:
                Fail(at, "the label " + label + " is out of range for the selector '" +
                             labels.selector + "', " + A(labels.type) + " " +
                             RangeText(labels.type));
        }
        const auto found = labels.given.find(value);
        if (found != labels.given.end())
            Fail(at, "the label " + label + " is given already, at " + Where(found->second));
        labels.given.emplace(value, at);
        return value;
    }

    Item Group(std::size_t start, std::string name, int depth) {
        if (depth == kMaxGroupDepth) {
            Fail(m_pos, "groups nest deeper than " + std::to_string(kMaxGroupDepth));
        }
        const std::size_t open = m_pos++;
        const std::size_t firstOrdinal = m_ordinal;
        const Scope scope(*this, name.empty()
                                     ? ""
                                     : "inside the group '" + name + "' (at " + Where(start) +
                                           "), whose names are a level of their own");
        if (!name.empty()) m_levels.emplace_back();
        Item group;
        group.isGroup = true;
        group.at = start;
        group.items = Items(depth + 1, open);
        if (!name.empty()) m_levels.pop_back();
        if (group.items.empty()) Fail(open, "a group holds at least one item");
        for (const Item& item : group.items) group.bodySize = Add(group.bodySize, Size(item));

        if (m_pos < m_text.size() && m_text[m_pos] == '*') {
            ++m_pos;
            group.repeat = Repeat::ToEnd;
            if (group.bodySize == 0) {
                Fail(open,
                     "a '*' group must take at least one byte each time round, and this one can "
                     "take none");
            }
        } else if (m_pos < m_text.size() && m_text[m_pos] == '{') {
            ++m_pos;
            Count(group, firstOrdinal, kCount);
            for (const Item& item : group.items) {
                if (const std::size_t* end = ToEnd(item)) {
                    Fail(*end,
                         "a '*' group reads to the end of the input, so it cannot be in a "
                         "counted group, whose next time round would follow it");
                }
            }
            if (m_pos < m_text.size() && m_text[m_pos] == '[') {
                Fail(m_pos,
                     "a counted group has no size; a sized group goes inside it, "
                     "(len:ushort body:( ... )[len]){n}");
            }
        } else if (m_pos < m_text.size() && m_text[m_pos] == '[') {
            ++m_pos;
            Sized(group, firstOrdinal);
            if (m_pos < m_text.size() && (m_text[m_pos] == '*' || m_text[m_pos] == '{')) {
                Fail(m_pos,
                     "a sized group is read once; a repeated group goes around it, "
                     "(len:ushort body:( ... )[len]){n}");
            }
        }
        Weigh(group);
        if (group.repeat != Repeat::Once && name.empty()) {
            // What the body declared is read many times (or none): no count can name it.
            for (const Level::iterator entry : DeclaredSince(firstOrdinal)) {
                if (!entry->second.repeated) entry->second.scopeAt = start;
                entry->second.repeated = true;
            }
        }
        if (!name.empty()) {
            Declare(name, {true, Type::Int, kNoSlot, 0, false, start});
            group.name = std::move(name);
        }
        return group;
    }

    // The inside of "{ ... }": a number of times, the name of an integer field before the
    // group (or raw field), which begins with declaration `firstOrdinal`, or an expression
    // over such fields and numbers.
    void Count(Item& group, std::size_t firstOrdinal, const Use& use) {
        SkipSpaces();
        const std::size_t at = m_pos;
        const bool number = m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9';
        const bool name = m_pos < m_text.size() && IsNameStart(m_text[m_pos]);
        if (!number && !name && !(m_pos < m_text.size() && m_text[m_pos] == '('))
            Fail(at, "'{' must hold a number or the name of a field");
        const std::string word = Word();
        SkipSpaces();
        if (number && m_pos < m_text.size() && m_text[m_pos] == '}') {
            group.repeat = Repeat::Times;
            group.times = Number(word, at, "the count " + word + " is too large");
        } else if (name && m_pos < m_text.size() && m_text[m_pos] == '}') {
            group.countName = word;
            group.repeat = Repeat::ByField;
            group.countSlot = Resolve(group.countName, at, firstOrdinal, use).slot;
        } else {
            m_pos = at;
            const Sum sum = Arithmetic(at, firstOrdinal, use, '}');
            if (sum.expression.empty()) {
                if (sum.value < 0) Fail(at, "the count " + sum.text + " is negative");
                group.repeat = Repeat::Times;
                group.times = static_cast<std::uint64_t>(sum.value);
            } else {
                group.repeat = Repeat::ByExpression;
                group.count = sum.expression;
            }
        }
        ++m_pos;
    }

    // The inside of "[ ... ]" after the group `group`, which begins with declaration
    // `firstOrdinal`: its size in bytes.
    void Sized(Item& group, std::size_t firstOrdinal) {
        SkipSpaces();
        const std::size_t at = m_pos;
        const char c = m_pos < m_text.size() ? m_text[m_pos] : ']';
        if (!IsNameChar(c) && c != '(')
            Fail(at, "'[' must hold a size: a number, the name of a field or a sum");
        const Sum sum = Arithmetic(at, firstOrdinal, kSize, ']');
        ++m_pos;
        if (!sum.expression.empty()) {
            group.size = sum.expression;
            return;
        }
        if (sum.value < 0) Fail(at, "the size " + sum.text + " is negative");
        if (static_cast<std::uint64_t>(sum.value) < group.bodySize) {
            Fail(at, "the group takes at least " + std::to_string(group.bodySize) +
                         " bytes, more than its size " + sum.text);
        }
        group.size = Expression({{Expression::Op::Literal, sum.value}}, sum.text);
    }

    // The digits `word` (at `at`) as a number, failing with `tooLarge` past 2^64 - 1.
    std::uint64_t Number(const std::string& word, std::size_t at, const std::string& tooLarge) {
        std::uint64_t n = 0;
        for (const char d : word) {
            if (d < '0' || d > '9') Fail(at, "'" + word + "' is not a count");
            const auto digit = static_cast<std::uint64_t>(d - '0');
            if (n > (kMax - digit) / 10) Fail(at, tooLarge);
            n = n * 10 + digit;
        }
        return n;
    }

    // An expression being read: its steps so far, and what its fields are looked up as.
    struct Building {
        std::vector<Expression::Step> steps;
        std::size_t firstOrdinal;
        const Use& use;
        char open;  // '{' or '['
        int nesting = 0;
    };

    // A part of an expression read: a constant not yet among the steps (so that parts with no
    // fields fold into one literal), or steps from `start` on.
    struct Operand {
        bool constant;
        std::int64_t value;
        std::size_t start;
    };

    // An expression read: a constant (expression empty) or the expression; its text either way.
    struct Sum {
        std::int64_t value;
        Expression expression;
        std::string text;
    };

    // The expression at `at`, up to the `close` that ends it (left at m_pos).
    Sum Arithmetic(std::size_t at, std::size_t firstOrdinal, const Use& use, char close) {
        Building b{{}, firstOrdinal, use, close == '}' ? '{' : '['};
        const Operand whole = Terms(b);
        SkipSpaces();
        if (m_pos >= m_text.size()) Fail(m_pos, std::string("a '") + b.open + "' is not closed");
        if (m_text[m_pos] != close) Fail(m_pos, Expected(b.open, close));
        std::string text = m_text.substr(at, m_pos - at);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
        if (whole.constant) return {whole.value, Expression(), text};
        return {0, Expression(std::move(b.steps), text), text};
    }

    std::string Expected(char open, char close) const {
        return std::string("'") + open +
               "' holds numbers and integer fields' names joined by +, "
               "- or * and grouped by ( ), then '" +
               close + "'; found " + Described(m_pos);
    }

    // Terms joined by + and -.
    Operand Terms(Building& b) {
        Operand left = Factors(b);
        for (;;) {
            SkipSpaces();
            if (m_pos >= m_text.size() || (m_text[m_pos] != '+' && m_text[m_pos] != '-'))
                return left;
            const std::size_t at = m_pos;
            const auto op = m_text[m_pos++] == '+' ? Expression::Op::Add : Expression::Op::Subtract;
            left = Combine(b, left, op, Factors(b), at);
        }
    }

    // Factors joined by *.
    Operand Factors(Building& b) {
        Operand left = Factor(b);
        for (;;) {
            SkipSpaces();
            if (m_pos >= m_text.size() || m_text[m_pos] != '*') return left;
            const std::size_t at = m_pos++;
            left = Combine(b, left, Expression::Op::Multiply, Factor(b), at);
        }
    }

    // A number, a field's name or a parenthesized expression.
    Operand Factor(Building& b) {
        SkipSpaces();
        const std::size_t at = m_pos;
        const std::size_t start = b.steps.size();
        if (m_pos >= m_text.size()) Fail(m_pos, std::string("a '") + b.open + "' is not closed");
        const char c = m_text[m_pos];
        if (c == '(') {
            if (b.nesting == kMaxExpressionNesting) {
                Fail(at, "parentheses nest deeper than " + std::to_string(kMaxExpressionNesting));
            }
            ++m_pos;
            ++b.nesting;
            const Operand inner = Terms(b);
            --b.nesting;
            SkipSpaces();
            if (m_pos >= m_text.size()) Fail(at, "a '(' is not closed");
            if (m_text[m_pos] != ')') {
                Fail(m_pos, "the '(' at " + Where(at) + " must be closed by ')' before " +
                                Described(m_pos));
            }
            ++m_pos;
            return inner;
        }
        if (c >= '0' && c <= '9') {
            const std::string word = Word();
            const std::uint64_t n = Number(word, at, "the number " + word + " is too large");
            if (n > static_cast<std::uint64_t>(INT64_MAX)) {
                Fail(at, "the number " + word +
                             " is too large for a sum or a product (at most 9223372036854775807)");
            }
            return {true, static_cast<std::int64_t>(n), start};
        }
        if (IsNameStart(c)) {
            const std::string name = Word();
            const std::size_t slot = Resolve(name, at, b.firstOrdinal, b.use).slot;
            b.steps.push_back({Expression::Op::Field, static_cast<std::int64_t>(slot)});
            return {false, 0, start};
        }
        Fail(at,
             "an operator must be followed by a number, the name of an integer field or "
             "'('; found " +
                 Described(at));
    }

    // left op right, folded where both are constants.
    Operand Combine(Building& b, Operand left, Expression::Op op, Operand right, std::size_t at) {
        if (left.constant && right.constant) {
            const std::optional<std::int64_t> v = Apply(op, left.value, right.value);
            if (!v) Fail(at, std::string("this '") + m_text[at] + "' overflows 64 bits");
            return {true, *v, left.start};
        }
        // A constant left part goes before the right part's steps.
        if (left.constant) {
            b.steps.insert(b.steps.begin() + static_cast<std::ptrdiff_t>(right.start),
                           Expression::Step{Expression::Op::Literal, left.value});
        }
        if (right.constant) b.steps.push_back({Expression::Op::Literal, right.value});
        b.steps.push_back({op, 0});
        return {false, 0, left.start};
    }

    // The field `name` that a count or a selector at `at` names, declared before declaration
    // `firstOrdinal`.
    Declared Resolve(const std::string& name, std::size_t at, std::size_t firstOrdinal,
                     const Use& use) {
        const std::string what = std::string("the ") + use.role + " '" + name + "'";
        for (auto level = m_levels.rbegin(); level != m_levels.rend(); ++level) {
            const auto found = level->find(name);
            if (found == level->end()) continue;
            const Declared& d = found->second;
            if (d.ordinal >= firstOrdinal) {
                Fail(at, what + " is inside its own group; it must come before");
            }
            if (d.isGroup) Fail(at, what + " names a group, not a field");
            if (!IsCountType(d.type) && !(use.takesBool && d.type == Type::Bool)) {
                Fail(at, what + " is " + NameOf(d.type) + "; a " + use.role + " is a " +
                             (use.takesBool ? "bool, " : "") + IntegerNames());
            }
            if (d.repeated) {
                Fail(at, what + ": the field '" + name + "' at " + Where(d.at) +
                             " is in the repeated group at " + Where(d.scopeAt) +
                             ", so it has no single value");
            }
            if (d.optional) {
                Fail(at, what + ": the field '" + name + "' at " + Where(d.at) +
                             " is in an alternative of the switch at " + Where(d.scopeAt) +
                             ", so it may not have been read");
            }
            return d;
        }
        OutOfScope(name, at, firstOrdinal, use);
    }

    // A name that no level in sight holds: declared before, but in a scope that this place is
    // not in (the first of its scopes that is not this place's says why), or not at all.
    [[noreturn]] void OutOfScope(const std::string& name, std::size_t at, std::size_t firstOrdinal,
                                 const Use& use) {
        for (std::size_t ordinal = std::min(firstOrdinal, m_declared.size()); ordinal-- > 0;) {
            if (m_declared[ordinal].second != name) continue;
            for (const std::size_t scope : m_scopesOf[ordinal]) {
                if (std::find(m_open.begin(), m_open.end(), scope) != m_open.end()) continue;
                Fail(at, std::string("the ") + use.role + " '" + name +
                             "' is out of sight here: the field '" + name + "' at " +
                             Where(m_declaredAt[ordinal]) + " is " + m_scopes[scope]);
            }
        }
        Fail(at, "no field named '" + name + "' comes before this " + use.before);
    }

    // A scope while it is open: a named group or switch (a level of names), or an alternative
    // (whose names the next alternative does not see). An empty description opens none.
    class Scope {
    public:
        Scope(Parser& parser, std::string why) : m_parser(parser), m_opened(!why.empty()) {
            if (!m_opened) return;
            parser.m_open.push_back(parser.m_scopes.size());
            parser.m_scopes.push_back(std::move(why));
        }
        ~Scope() {
            if (m_opened) m_parser.m_open.pop_back();
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Parser& m_parser;
        bool m_opened;
    };

    void Declare(const std::string& name, Declared declared) {
        Level& level = m_levels.back();
        const auto found = level.find(name);
        if (found != level.end()) {
            Fail(declared.at, "the name '" + name + "' is already used at this level, at " +
                                  Where(found->second.at));
        }
        declared.ordinal = m_ordinal++;
        level.emplace(name, declared);
        m_declared.emplace_back(m_levels.size(), name);
        m_declaredAt.push_back(declared.at);
        m_scopesOf.push_back(m_open);
    }

    // The names of the innermost level that declarations `first` on gave it, found through
    // those declarations rather than by a look at the whole level, so that the work is the
    // declarations' own (an alternative's, a group's body's) however many came before.
    std::vector<Level::iterator> DeclaredSince(std::size_t first) {
        Level& level = m_levels.back();
        std::vector<Level::iterator> found;
        for (std::size_t ordinal = first; ordinal < m_declared.size(); ++ordinal) {
            if (m_declared[ordinal].first != m_levels.size()) continue;
            const auto entry = level.find(m_declared[ordinal].second);
            if (entry != level.end() && entry->second.ordinal == ordinal) found.push_back(entry);
        }
        return found;
    }

    // Checks the weights in the body of `group` (the whole schema when `outermost`): they
    // count rounds of its count, so it must have one, and a round has one weight, so its body
    // holds one switch with weights at most. Marks a counted group with weights as weighted.
    // A group read once leaves its weights to the group around it.
    void Weigh(Item& group, bool outermost = false) {
        if (group.repeat == Repeat::Once && !outermost) return;
        std::vector<const Item*> weights;  // the first weighted alternative of each switch
        WeightsIn(group.items, weights);
        if (weights.empty()) return;
        if (outermost) {
            Fail(weights[0]->at,
                 "a weight counts rounds of a counted group, and this "
                 "alternative is in none");
        }
        if (group.repeat == Repeat::ToEnd) {
            Fail(weights[0]->at,
                 "a weight counts rounds of a counted group, and the '*' group "
                 "at " +
                     Where(group.at) + " has no count");
        }
        if (weights.size() > 1) {
            Fail(weights[1]->at, "a round of the group at " + Where(group.at) +
                                     " has one weight, and the alternative at " +
                                     Where(weights[0]->at) + " gives it one already");
        }
        group.weighted = true;
    }

    // The first alternative with a weight of each switch in `items`, through groups read once
    // and alternatives, not through repeated groups (whose rounds are their own).
    static void WeightsIn(const std::vector<Item>& items, std::vector<const Item*>& weights) {
        for (const Item& item : items) {
            if (!item.isGroup || (!item.isSwitch && item.repeat != Repeat::Once)) continue;
            if (!item.isSwitch) {
                WeightsIn(item.items, weights);
                continue;
            }
            bool found = false;
            for (const Item& alternative : item.items) {
                if (!found && alternative.weight > 1) {
                    weights.push_back(&alternative);
                    found = true;
                }
                WeightsIn(alternative.items, weights);
            }
        }
    }

    // Where the '*' group that `item` ends with starts, if it ends with one.
    // A switch ends with one if any of its alternatives does.
    static const std::size_t* ToEnd(const Item& item) {
        if (!item.isGroup) return nullptr;
        if (item.isSwitch) {
            for (const Item& alternative : item.items) {
                if (const std::size_t* end = ToEnd(alternative)) return end;
            }
            return nullptr;
        }
        if (item.repeat == Repeat::ToEnd) return &item.at;
        // A sized group's '*' groups read to its end, not the input's.
        if (!item.size.empty()) return nullptr;
        if (item.repeat == Repeat::Once && !item.items.empty()) return ToEnd(item.items.back());
        return nullptr;
    }

    static std::uint64_t Size(const Item& item) {
        if (item.type == Type::Raw && !item.isGroup)
            return item.repeat == Repeat::Times ? item.times : 0;
        if (!item.isGroup) return SmallestSize(item.type);
        const auto& size = item.size.steps();
        if (size.size() == 1 && size[0].op == Expression::Op::Literal)
            return static_cast<std::uint64_t>(size[0].value);
        switch (item.repeat) {
            case Repeat::Once:
                return item.bodySize;
            case Repeat::Times:
                return Times(item.bodySize, item.times);
            case Repeat::ToEnd:
            case Repeat::ByField:
            case Repeat::ByExpression:
                break;
        }
        return 0;
    }

    // An integer literal, or any word: a '-' and the name characters after it.
    std::string LiteralWord() {
        const std::size_t start = m_pos;
        if (m_pos < m_text.size() && m_text[m_pos] == '-') ++m_pos;
        Word();
        return m_text.substr(start, m_pos - start);
    }

    // "a short", "an int": the type named in a sentence.
    static std::string A(Type type) {
        return std::string(type == Type::Int ? "an " : "a ") + NameOf(type);
    }

    // A name, a type, a number or a label. A non-ASCII byte right after it is refused where it
    // stands: read as the word's end, it would make "prix€" the type "prix".
    std::string Word() {
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() && IsNameChar(m_text[m_pos])) ++m_pos;
        if (m_pos < m_text.size() && static_cast<unsigned char>(m_text[m_pos]) >= 0x80U) {
            Fail(m_pos, "a name is ASCII letters, digits and '_', and this is " + Described(m_pos) +
                            ", a byte of a non-ASCII character");
        }
        return m_text.substr(start, m_pos - start);
    }

    // The byte at `at` for a message: a printable character as it is ('-'), anything else by
    // its code (byte 0x0A), so that a schema cannot put control characters on the terminal.
    std::string Described(std::size_t at) const {
        static const char kHex[] = "0123456789ABCDEF";
        const auto c = static_cast<unsigned char>(m_text[at]);
        if (c > 0x20 && c < 0x7F) return std::string("'") + char(c) + "'";
        return std::string("byte 0x") + kHex[c >> 4] + kHex[c & 15];
    }

    void SkipSpaces() {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t')) ++m_pos;
    }

    void SkipBlanks() {
        while (m_pos < m_text.size()) {
            if (IsBlank(m_text[m_pos])) {
                ++m_pos;
            } else if (m_text[m_pos] == '#') {
                while (m_pos < m_text.size() && m_text[m_pos] != '\n') ++m_pos;
            } else {
                return;
            }
        }
    }

    [[noreturn]] void Unexpected(std::size_t at) {
        const auto c = static_cast<unsigned char>(m_text[at]);
        switch (c) {
            case '*':
                Fail(at, "'*' must follow a group's ')'");
            case '{':
                Fail(at, "'{' must follow a group's ')'");
            case '[':
                Fail(at, "'[' must follow a group's ')'");
            case ':':
                Fail(at, "':' must follow a name");
            case '=':
                Fail(at, "'=' must follow the type of an integer field");
            case '|':
                Fail(at, "'|' must be between the labels of a switch's alternative");
            default:
                break;
        }
        Fail(at, "unexpected " + Described(at));
    }

    std::string Where(std::size_t at) const { return PlaceOf(m_text, at); }

    [[noreturn]] void Fail(std::size_t at, const std::string& what) const {
        throw SchemaError("schema at " + Where(at) + ": " + what);
    }

    const std::string& m_text;
    std::size_t m_pos = 0;
    std::vector<Level> m_levels;  // the whole schema's, then each named group's being read
    std::size_t m_slots = 0;
    std::size_t m_ordinal = 0;
    // Each declaration, by its ordinal: how many levels there were (which level took it) and
    // its name.
    std::vector<std::pair<std::size_t, std::string>> m_declared;
    std::vector<std::size_t> m_declaredAt;             // where each declaration is
    std::vector<std::vector<std::size_t>> m_scopesOf;  // the scopes open at each, outermost first
    std::vector<std::string> m_scopes;                 // each scope opened: why it hides names
    std::vector<std::size_t> m_open;                   // the scopes open now, outermost first
};

}  // namespace

Schema ParseSchema(const std::string& text) { return Parser(text).Parse(); }

const Item* AlternativeFor(const Item& item, std::int64_t value) {
    const auto found = std::lower_bound(item.choices.begin(), item.choices.end(), value,
                                        [](const std::pair<std::int64_t, std::size_t>& choice,
                                           std::int64_t v) { return choice.first < v; });
    if (found != item.choices.end() && found->first == value) return &item.items[found->second];
    return item.otherwise == kNoSlot ? nullptr : &item.items[item.otherwise];
}

// Columns count characters: the bytes of a UTF-8 sequence after its first are not counted.
std::string ConstantForm(const Item& item, const std::string& bytes) {
    const bool hex = item.literal.size() >= 2 && (item.literal[1] == 'x' || item.literal[1] == 'X');
    if (item.type == Type::Raw || hex) return "0x" + HexOf(bytes.data(), bytes.size());
    std::uint64_t bits = 0;
    for (const char b : bytes) bits = (bits << 8) | static_cast<unsigned char>(b);
    if (!IsSigned(item.type)) return std::to_string(bits);
    const std::uint64_t sign = std::uint64_t{1} << (8 * bytes.size() - 1);
    if ((bits & sign) != 0 && bytes.size() < 8) bits |= ~((sign << 1) - 1);
    std::int64_t value;
    std::memcpy(&value, &bits, sizeof value);
    return std::to_string(value);
}

std::string PlaceOf(const std::string& text, std::size_t at) {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < at && i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++line;
            column = 1;
        } else if ((c & 0xC0U) != 0x80U) {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

namespace {

// The first item of `items`, depth first, that a document cannot key, or null.
const Item* FirstUnnamed(const std::vector<Item>& items) {
    for (const Item& item : items) {
        const bool keyed = item.isGroup && (item.isSwitch || item.repeat == Repeat::Once);
        if (item.name.empty() && !keyed) return &item;
        if (const Item* inner = FirstUnnamed(item.items)) return inner;
    }
    return nullptr;
}

}  // namespace

std::string UnnamedForDocument(const Schema& schema, const std::string& text,
                               const std::string& option) {
    const Item* item = FirstUnnamed(schema.items);
    if (item == nullptr) return "";
    const std::string what = item->isGroup ? "repeated group" : NameOf(item->type);
    return option + " needs a name for every field and every repeated group: the " + what + " at " +
           PlaceOf(text, item->at) + " has none";
}

}  // namespace tvnio
