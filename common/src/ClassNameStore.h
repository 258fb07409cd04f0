// SPDX-License-Identifier: MIT
// The store of rendered class names behind CTvnException::what().
#pragma once

#include <typeinfo>

namespace tarvon::detail {

// "class " followed by the readable, fully qualified name of `type`. Safe for concurrent use;
// never throws.
// - The library's own four exception classes are named by literals: exactly, always, with no
//   allocation.
// - Any other class is rendered once and kept in a store until the library is unloaded. The
//   store keeps copies of what it needs, so the class's own library may be unloaded first.
// - If memory runs out while rendering, or once the store has been destroyed (from a static
//   destructor that runs after it), another class gets the base's name,
//   "class tarvon::CTvnException".
const char* RenderedClassName(const std::type_info& type) noexcept;

}  // namespace tarvon::detail
