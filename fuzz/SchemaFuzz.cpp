// SPDX-License-Identifier: MIT
// The schema parser over arbitrary text: it returns a schema or throws SchemaError, never
// anything else; the schema nests no deeper than its bound; and the schema written back as
// text parses to the same schema.
//
// Input: the schema text.
#include "FuzzSupport.h"

#include "Schema.h"

#include <string>
#include <vector>

namespace {

std::string Text(const std::vector<tvnio::Item>& items) {
    std::string text;
    for (const auto& item : items) {
        if (item.isGroup) {
            text += "(" + Text(item.items) + ")" + (item.repeats ? "* " : " ");
        } else {
            text += std::string(tvnio::NameOf(item.type)) + " ";
        }
    }
    return text;
}

int Depth(const std::vector<tvnio::Item>& items) {
    int deepest = 0;
    for (const auto& item : items) {
        if (item.isGroup) {
            fuzz::Check(!item.items.empty(), "no group is empty");
            const int depth = 1 + Depth(item.items);
            deepest = depth > deepest ? depth : deepest;
        }
    }
    return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<tvnio::Item> schema;
    try {
        schema = tvnio::ParseSchema(text);
    } catch (const tvnio::SchemaError&) {
        return 0;
    }
    fuzz::Check(!schema.empty(), "a schema names values");
    fuzz::Check(Depth(schema) <= tvnio::kMaxGroupDepth, "groups nest within the bound");
    const std::string written = Text(schema);
    fuzz::Check(Text(tvnio::ParseSchema(written)) == written, "the schema reads back the same");
    return 0;
}
