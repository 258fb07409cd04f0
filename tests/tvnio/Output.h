// SPDX-License-Identifier: MIT
// What the tool printed, looked at: whether it is JSON (escaped lone surrogates and all), and
// the "name" of each of its lines.
#pragma once

#include <nlohmann/json.hpp>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace tvntest {

// `json` with each escaped surrogate (\ud800 to \udfff) as \ufffd: JSON's grammar takes a lone
// one, which keeps a string's 16-bit units, but nlohmann::json refuses it.
inline std::string WithoutSurrogates(const std::string& json) {
    std::string text = json;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '\\') continue;
        const bool surrogate = text[i + 1] == 'u' && i + 5 < text.size() &&
                               (text[i + 2] == 'd' || text[i + 2] == 'D') &&
                               std::strchr(
                                   "89abAB"
                                   "cdefCDEF",
                                   text[i + 3]) != nullptr;
        if (surrogate) text.replace(i + 2, 4, "fffd");
        ++i;  // the escaped character
    }
    return text;
}

// True if `text` is one whole JSON text.
inline bool IsJson(const std::string& text) {
    return nlohmann::json::accept(WithoutSurrogates(text));
}

// "name" of each line, or "-" for a line without one.
inline std::vector<std::string> Names(const std::string& lines) {
    std::vector<std::string> names;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) {
        const auto at = line.find("\"name\":\"");
        names.push_back(
            at == std::string::npos ? "-" : line.substr(at + 8, line.find('"', at + 8) - at - 8));
    }
    return names;
}

}  // namespace tvntest
