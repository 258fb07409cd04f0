// SPDX-License-Identifier: MIT
#include "schema/Unwalked.h"

namespace tvnio {
namespace {

// What of `item` itself cannot be read yet, or null.
const char* Unwalked(const Item& item) {
    // Holds for raw fields too: raw{n - 1} has this repeat just as a counted group does.
    if (item.repeat == Repeat::ByExpression) return "count expressions";
    if (!item.size.empty()) return "sized groups";
    // An explicit `counts 1` passes, as it equals the default weight.
    if (item.weight != 1) return "weighted alternatives";
    return nullptr;
}

// Goes depth first, each item before its members, so an outer construct is reported before one
// inside it. A switch's alternatives are its items, which is how their weights are reached.
const Item* First(const std::vector<Item>& items, const char** what) {
    for (const Item& item : items) {
        *what = Unwalked(item);
        if (*what != nullptr) return &item;
        if (const Item* inner = First(item.items, what)) return inner;
    }
    return nullptr;
}

}  // namespace

std::string FirstUnwalked(const Schema& schema, const std::string& text) {
    const char* what = nullptr;
    const Item* item = First(schema.items, &what);
    if (item == nullptr) return "";
    return "schema at " + PlaceOf(text, item->at) + ": decode, dump and encode do not read " +
           what + " yet";
}

}  // namespace tvnio
