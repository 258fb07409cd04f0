// SPDX-License-Identifier: MIT
#include "Schema.h"

#include <map>
#include <memory>

namespace tvnio {
namespace {

// A type's word in a schema and the fewest bytes one value takes. For utf, bytes and chars, whose
// length varies, size is only the lower bound.
struct Named {
    const char* name;
    Type type;
    std::uint64_t size;
};

constexpr Named kTypes[] = {
    {"bool", Type::Bool, 1},     {"byte", Type::Byte, 1},     {"ubyte", Type::UByte, 1},
    {"short", Type::Short, 2},   {"ushort", Type::UShort, 2}, {"char", Type::Char, 2},
    {"int", Type::Int, 4},       {"long", Type::Long, 8},     {"float", Type::Float, 4},
    {"double", Type::Double, 8}, {"utf", Type::Utf, 2},       {"bytes", Type::Bytes, 4},
    {"chars", Type::Chars, 4},   {"uuid", Type::Uuid, 16},    {"uid", Type::Uid, 14},
};

// The types whose value can be a group's count. Named fields of these types get a slot, and
// Resolve refuses the others.
bool IsCountType(Type type) {
    return type == Type::Byte || type == Type::UByte || type == Type::Short ||
           type == Type::UShort || type == Type::Int || type == Type::Long;
}

constexpr std::uint64_t kMax = ~std::uint64_t{0};

// Sums and products stop at kMax instead of wrapping, because Group takes a body size of 0 to mean
// no bytes at all. A long repeated 2305843009213693952 times is 8 * 2^61 = 2^64 bytes, which would
// wrap to 0 and have an enclosing '*' group refused.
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
    // The number of the field's slot, or kNoSlot for groups and for fields that cannot be counts.
    std::size_t slot;
    std::size_t ordinal;  // declarations are numbered in the order of the text
    bool repeated;        // inside an unnamed repeated group of this level
    std::size_t at;
};

using Level = std::map<std::string, Declared>;

// Recursive descent over the text: Items reads a list, One decides between Field and Group, and
// Group calls Items for its body. All of them move the one cursor m_pos. Names go into the
// innermost level of m_levels as they are read, so a count can only find names that come before it
// in the text. An error at any depth leaves through Fail, which throws SchemaError.
class Parser {
public:
    explicit Parser(const std::string& text) : m_text(text) {}

    Schema Parse() {
        m_levels.emplace_back();
        Schema schema;
        schema.items = Items(0, 0);
        if (schema.items.empty()) Fail(m_pos, "the schema names no values");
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
                // Tested once another item has been read, so that the message can point at it;
                // trailing blanks and comments are no items and are still allowed.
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
        // Digits are let in here so that 4x: gets the message about names rather than an
        // unexpected '4'.
        if (IsNameChar(c)) {
            std::string word = Word();
            const std::size_t end = m_pos;
            SkipSpaces();
            if (m_pos >= m_text.size() || m_text[m_pos] != ':') {
                // No ':' follows, so the word was a type, not a name; the cursor returns to just
                // after it.
                m_pos = end;
                return Field(start, "", word, start);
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
            return Field(start, name, Word(), at);
        }
        if (!name.empty()) Fail(m_pos, "'" + name + ":' must be followed by a type or a group");
        // Only reached without a name, so m_pos is still at `start` and within the text.
        Unexpected(m_pos);
    }

    // A field that starts at `start`, its type's word at `wordAt`.
    Item Field(std::size_t start, std::string name, const std::string& word, std::size_t wordAt) {
        Item item;
        item.at = start;
        bool known = false;
        for (const auto& t : kTypes) {
            if (word == t.name) {
                item.type = t.type;
                known = true;
            }
        }
        if (!known) Fail(wordAt, "unknown type '" + word + "'");
        if (!name.empty()) {
            // Slots are handed out in the order of the text: in n:int s:utf m:byte, n gets 0, m
            // gets 1 and s none.
            item.slot = IsCountType(item.type) ? m_slots++ : kNoSlot;
            // Declare replaces the ordinal 0 given here; it has to run before name is moved away.
            Declare(name, {false, item.type, item.slot, 0, false, start});
            item.name = std::move(name);
        }
        return item;
    }

    Item Group(std::size_t start, std::string name, int depth) {
        // Bounds the recursion between Items and Group, whatever the text.
        if (depth == kMaxGroupDepth) {
            Fail(m_pos, "groups nest deeper than " + std::to_string(kMaxGroupDepth));
        }
        const std::size_t open = m_pos++;
        const std::size_t firstOrdinal = m_ordinal;
        // A named group has a level of its own, so its names may repeat those outside. The level
        // is dropped before the count is read: in n:int g:( n:byte ){n} the count finds the outer
        // n.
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
            // A round that took nothing would never get nearer to the end of the input. (( byte
            // ){n})* is refused, since n may be 0.
            if (group.bodySize == 0) {
                Fail(open,
                     "a '*' group must take at least one byte each time round, and this one can "
                     "take none");
            }
        } else if (m_pos < m_text.size() && m_text[m_pos] == '{') {
            ++m_pos;
            Count(group, firstOrdinal);
            for (const Item& item : group.items) {
                if (const std::size_t* end = ToEnd(item)) {
                    Fail(*end,
                         "a '*' group reads to the end of the input, so it cannot be in a "
                         "counted group, whose next time round would follow it");
                }
            }
        }
        // Marked only after the body is read, so a count inside it still works: ( n:int ( byte
        // ){n} )* is accepted, but ( n:int ){2} ( byte ){n} is not. The names inside a named group
        // went with its level.
        if (group.repeat != Repeat::Once && name.empty()) {
            // What the body declared is read many times (or none): no count can name it.
            for (auto& entry : m_levels.back()) {
                if (entry.second.ordinal >= firstOrdinal) entry.second.repeated = true;
            }
        }
        if (!name.empty()) {
            // The type is a filler: Resolve refuses a group before it looks at the type.
            Declare(name, {true, Type::Int, kNoSlot, 0, false, start});
            group.name = std::move(name);
        }
        return group;
    }

    // The inside of "{ ... }": a number of times or the name of an integer field before the
    // group, which begins with declaration `firstOrdinal`.
    void Count(Item& group, std::size_t firstOrdinal) {
        SkipSpaces();
        const std::size_t at = m_pos;
        if (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9') {
            // Word takes letters along too, so that 3x is refused whole.
            const std::string digits = Word();
            std::uint64_t n = 0;
            for (const char d : digits) {
                if (d < '0' || d > '9') Fail(at, "'" + digits + "' is not a count");
                const auto digit = static_cast<std::uint64_t>(d - '0');
                // Tests that n * 10 + digit fits without computing it. From n =
                // 1844674407370955161 a digit 5 gives exactly kMax and passes; for a digit 6 the
                // limit is 1844674407370955160, so it fails.
                if (n > (kMax - digit) / 10) Fail(at, "the count " + digits + " is too large");
                n = n * 10 + digit;
            }
            group.repeat = Repeat::Times;
            group.times = n;
        } else if (m_pos < m_text.size() && IsNameStart(m_text[m_pos])) {
            group.countName = Word();
            group.repeat = Repeat::ByField;
            group.countSlot = Resolve(group.countName, at, firstOrdinal);
        } else {
            Fail(at, "'{' must hold a number or the name of a field");
        }
        SkipSpaces();
        if (m_pos >= m_text.size() || m_text[m_pos] != '}') Fail(m_pos, "a '{' is not closed");
        ++m_pos;
    }

    std::size_t Resolve(const std::string& name, std::size_t at, std::size_t firstOrdinal) {
        // Searches from the innermost level outward, and the first match decides: a name that
        // cannot be a count hides a usable one further out and is an error.
        for (auto level = m_levels.rbegin(); level != m_levels.rend(); ++level) {
            const auto found = level->find(name);
            if (found == level->end()) continue;
            const Declared& d = found->second;
            // Such an ordinal can only come from the group's own body, which was read before its
            // count, as in ( n:int ){n}.
            if (d.ordinal >= firstOrdinal) {
                Fail(at, "the count '" + name + "' is inside its own group; it must come before");
            }
            if (d.isGroup) Fail(at, "the count '" + name + "' names a group, not a field");
            if (!IsCountType(d.type)) {
                Fail(at, "the count '" + name + "' is " + NameOf(d.type) +
                             "; a count is a byte, ubyte, short, ushort, int or long");
            }
            if (d.repeated) {
                Fail(at, "the count '" + name + "' is in a repeated group (at " + Where(d.at) +
                             "), so it has no single value");
            }
            return d.slot;
        }
        Fail(at, "no field named '" + name + "' comes before this group");
    }

    void Declare(const std::string& name, Declared declared) {
        Level& level = m_levels.back();
        // Only the innermost level is searched, so an outer name may be used again inside a named
        // group.
        const auto found = level.find(name);
        if (found != level.end()) {
            Fail(declared.at, "the name '" + name + "' is already used at this level, at " +
                                  Where(found->second.at));
        }
        declared.ordinal = m_ordinal++;
        level.emplace(name, declared);
    }

    // Where the '*' group that `item` ends with starts, if it ends with one.
    static const std::size_t* ToEnd(const Item& item) {
        if (!item.isGroup) return nullptr;
        if (item.repeat == Repeat::ToEnd) return &item.at;
        // The last item is enough, since Items lets nothing follow a '*' group; Group has made
        // sure there is one.
        if (item.repeat == Repeat::Once) return ToEnd(item.items.back());
        return nullptr;
    }

    static std::uint64_t Size(const Item& item) {
        if (!item.isGroup) return SmallestSize(item.type);
        switch (item.repeat) {
            case Repeat::Once:
                return item.bodySize;
            case Repeat::Times:
                return Times(item.bodySize, item.times);
            case Repeat::ToEnd:
            case Repeat::ByField:
                break;
        }
        // A '*' group may go round no times and a field's count may be 0, so neither adds to the
        // smallest size.
        return 0;
    }

    std::string Word() {
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() && IsNameChar(m_text[m_pos])) ++m_pos;
        return m_text.substr(start, m_pos - start);
    }

    // Stays within the line and stops at commas, so a name, its ':' and its type must be on one
    // line.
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
            case ':':
                Fail(at, "':' must follow a name");
            default:
                break;
        }
        // Printable characters as they are; anything else by its code, so that a schema
        // cannot put control characters on the user's terminal.
        static const char kHex[] = "0123456789ABCDEF";
        if (c > 0x20 && c < 0x7F) Fail(at, std::string("unexpected '") + char(c) + "'");
        Fail(at, std::string("unexpected byte 0x") + kHex[c >> 4] + kHex[c & 15]);
    }

    // "line 2, column 7": lines counted by '\n', columns by characters (UTF-8 sequences).
    std::string Where(std::size_t at) const {
        std::size_t line = 1, column = 1;
        // UTF-8 continuation bytes, 10xxxxxx, add no column: after é and a space, offset 3 is
        // column 3.
        for (std::size_t i = 0; i < at && i < m_text.size(); ++i) {
            const auto c = static_cast<unsigned char>(m_text[i]);
            if (c == '\n') {
                ++line;
                column = 1;
            } else if ((c & 0xC0U) != 0x80U) {
                ++column;
            }
        }
        return "line " + std::to_string(line) + ", column " + std::to_string(column);
    }

    [[noreturn]] void Fail(std::size_t at, const std::string& what) const {
        throw SchemaError("schema at " + Where(at) + ": " + what);
    }

    const std::string& m_text;
    std::size_t m_pos = 0;
    std::vector<Level> m_levels;  // the whole schema's, then each named group's being read
    std::size_t m_slots = 0;
    std::size_t m_ordinal = 0;
};

}  // namespace

const char* NameOf(Type type) {
    for (const auto& t : kTypes) {
        if (t.type == type) return t.name;
    }
    // Only for a value that kTypes has no row for.
    return "?";
}

Type TypeNamed(const std::string& name) {
    for (const auto& t : kTypes) {
        if (name == t.name) return t.type;
    }
    throw SchemaError("unknown type '" + name + "'");
}

std::uint64_t SmallestSize(Type type) {
    for (const auto& t : kTypes) {
        if (t.type == type) return t.size;
    }
    return 1;
}

// The Parser keeps only a reference to `text`, and its life ends with this expression.
Schema ParseSchema(const std::string& text) { return Parser(text).Parse(); }

}  // namespace tvnio
