// SPDX-License-Identifier: MIT
#include "Schema.h"

#include <cctype>

namespace tvnio {
namespace {

struct Named {
    const char* name;
    Type type;
};

constexpr Named kTypes[] = {
    {"bool", Type::Bool},     {"byte", Type::Byte},     {"ubyte", Type::UByte},
    {"short", Type::Short},   {"ushort", Type::UShort}, {"char", Type::Char},
    {"int", Type::Int},       {"long", Type::Long},     {"float", Type::Float},
    {"double", Type::Double}, {"utf", Type::Utf},       {"bytes", Type::Bytes},
    {"chars", Type::Chars},   {"uuid", Type::Uuid},     {"uid", Type::Uid},
};

class Parser {
public:
    explicit Parser(const std::string& text) : m_text(text) {}

    std::vector<Item> Items(int depth) {
        const bool inGroup = depth > 0;
        std::vector<Item> items;
        for (;;) {
            SkipSeparators();
            if (m_pos >= m_text.size()) {
                if (inGroup)
                    throw SchemaError("unbalanced parentheses in schema: a '(' is not closed");
                return items;
            }
            const char c = m_text[m_pos];
            if (c == ')') {
                if (!inGroup)
                    throw SchemaError("unbalanced parentheses in schema: a ')' has no '('");
                ++m_pos;
                return items;
            }
            if (c == '(') {
                if (depth == kMaxGroupDepth) {
                    throw SchemaError("groups in schema nest deeper than " +
                                      std::to_string(kMaxGroupDepth));
                }
                ++m_pos;
                Item group;
                group.isGroup = true;
                group.items = Items(depth + 1);
                if (group.items.empty()) throw SchemaError("empty group '()' in schema");
                if (m_pos < m_text.size() && m_text[m_pos] == '*') {
                    group.repeats = true;
                    ++m_pos;
                }
                items.push_back(std::move(group));
                continue;
            }
            if (c == '*') throw SchemaError("'*' in schema must follow a group's ')'");
            std::string word;
            while (m_pos < m_text.size() &&
                   std::isalnum(static_cast<unsigned char>(m_text[m_pos]))) {
                word += m_text[m_pos++];
            }
            if (word.empty()) throw SchemaError(std::string("unexpected '") + c + "' in schema");
            Item item;
            item.type = TypeNamed(word);
            items.push_back(item);
        }
    }

private:
    void SkipSeparators() {
        while (m_pos < m_text.size() &&
               (std::isspace(static_cast<unsigned char>(m_text[m_pos])) || m_text[m_pos] == ',')) {
            ++m_pos;
        }
    }

    const std::string& m_text;
    std::size_t m_pos = 0;
};

}  // namespace

const char* NameOf(Type type) {
    for (const auto& t : kTypes) {
        if (t.type == type) return t.name;
    }
    return "?";
}

Type TypeNamed(const std::string& name) {
    for (const auto& t : kTypes) {
        if (name == t.name) return t.type;
    }
    throw SchemaError("unknown type '" + name + "' in schema");
}

std::vector<Item> ParseSchema(const std::string& text) {
    std::vector<Item> items = Parser(text).Items(0);
    if (items.empty()) throw SchemaError("the schema names no values");
    return items;
}

}  // namespace tvnio
