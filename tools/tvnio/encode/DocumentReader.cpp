// SPDX-License-Identifier: MIT
#include "encode/DocumentReader.h"

#include "json/JsonText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>

namespace tvnio {

using json = nlohmann::json;

bool IsJsonLine(const std::string& line) {
    ParserText rewritten;
    rewritten.Put(line.data(), line.size());
    rewritten.End();
    std::string text;
    rewritten.TakeAll(&text);
    const json value = json::parse(text, nullptr, false);
    if (!value.is_object()) return false;
    const auto type = value.find("type");
    if (type == value.end() || !type->is_string()) return false;
    return std::none_of(value.begin(), value.end(),
                        [](const json& member) { return member.is_structured(); });
}

bool StartsNested(const std::string& start) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < start.size(); ++i) {
        const char c = start[i];
        if (inString) {
            if (c == '\\') ++i;  // the escaped byte cannot end the string
            inString = c != '"';
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth == 2) return true;
        } else if (c == '}' || c == ']') {
            // Only past the outer object's end can a close change the answer, and neither form
            // goes on there: kept so that the depth stays true.
            --depth;
        }
    }
    return false;
}

}  // namespace tvnio
