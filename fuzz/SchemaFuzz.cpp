// SPDX-License-Identifier: MIT
// The schema parser over arbitrary text: it returns a schema or throws SchemaError naming the
// place, never anything else; the schema keeps the rules that decoding relies on (bounded
// depth, nothing after a '*' group, counts that name slots); and the schema written back as
// text parses to the same schema.
//
// Input: the schema text.
#include "FuzzSupport.h"

#include "Schema.h"

#include <string>
#include <vector>

namespace {

using tvnio::Item;
using tvnio::Repeat;

std::string Text(const std::vector<Item>& items) {
    std::string text;
    for (const auto& item : items) {
        if (!item.name.empty()) text += item.name + ":";
        if (!item.isGroup) {
            text += std::string(tvnio::NameOf(item.type)) + " ";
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
        }
        text += " ";
    }
    return text;
}

// Checks what the decoder relies on; returns the depth of the groups and whether `items` ends
// with a '*' group (at its level or deeper).
int Rules(const std::vector<Item>& items, const tvnio::Schema& schema, bool* open) {
    int deepest = 0;
    *open = false;
    for (const auto& item : items) {
        fuzz::Check(!*open, "nothing follows a '*' group");
        if (item.slot != tvnio::kNoSlot)
            fuzz::Check(item.slot < schema.slots && !item.name.empty(), "named fields have slots");
        if (!item.isGroup) continue;
        fuzz::Check(!item.items.empty(), "no group is empty");
        bool inner = false;
        const int depth = 1 + Rules(item.items, schema, &inner);
        deepest = depth > deepest ? depth : deepest;
        if (item.repeat == Repeat::ToEnd) {
            fuzz::Check(item.bodySize > 0, "a '*' group takes bytes each time round");
            *open = true;
        } else if (item.repeat == Repeat::Once) {
            *open = inner;
        } else {
            fuzz::Check(!inner, "no '*' group is in a counted group");
        }
        if (item.repeat == Repeat::ByField)
            fuzz::Check(item.countSlot < schema.slots, "a count names a field's slot");
    }
    return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    tvnio::Schema schema;
    try {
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
    fuzz::Check(Text(tvnio::ParseSchema(written).items) == written,
                "the schema reads back the same");
    return 0;
}
