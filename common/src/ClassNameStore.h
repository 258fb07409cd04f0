// SPDX-License-Identifier: MIT
// The store of rendered class names behind CTvnException::what().
#pragma once

#include <cstddef>
#include <typeinfo>

namespace tarvon::detail {

// What renders an ABI name readable, in the form of abi::__cxa_demangle: a malloc'ed text, or
// null with `status` -1 when memory ran out, -2 when the name is not one it knows.
using Demangler = char* (*)(const char* abiName, char* buffer, std::size_t* length, int* status);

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

// The same, rendering with `demangle` (the seam through which a test makes it fail: its memory
// comes from malloc, which no replacement operator new reaches). Used only where the ABI names
// classes in the Itanium way; elsewhere `demangle` is never called.
const char* RenderedClassName(const std::type_info& type, Demangler demangle) noexcept;

}  // namespace tarvon::detail
