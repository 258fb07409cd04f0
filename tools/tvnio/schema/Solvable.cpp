// SPDX-License-Identifier: MIT
#include "schema/Solvable.h"

namespace tvnio {
namespace {

// The expression of `item` that --recount cannot solve, as the schema writes it, or empty.
// A literal size is checked, not solved.
std::string Unsolved(const Item& item) {
    if (item.repeat == Repeat::ByExpression && !item.count.Solvable()) {
        return (item.isGroup ? "{" : "raw{") + item.count.text() + "}";
    }
    const auto& size = item.size.steps();
    const bool literal = size.size() == 1 && size[0].op == Expression::Op::Literal;
    if (!item.size.empty() && !literal && !item.size.Solvable())
        return "[" + item.size.text() + "]";
    return "";
}

const Item* First(const std::vector<Item>& items, std::string* what) {
    for (const Item& item : items) {
        *what = Unsolved(item);
        if (!what->empty()) return &item;
        if (const Item* inner = First(item.items, what)) return inner;
    }
    return nullptr;
}

}  // namespace

std::string UnsolvedForRecount(const Schema& schema, const std::string& text) {
    std::string what;
    const Item* item = First(schema.items, &what);
    if (item == nullptr) return "";
    return "--recount sets a count's field only where the count is that field plus, minus or "
           "times a number: " +
           what + " of the " + (item->isGroup ? "group" : "field") + " at " +
           PlaceOf(text, item->at) + " is not";
}

}  // namespace tvnio
