// The store of rendered class names behind CTvnException::what().
#pragma once

#include <typeinfo>

namespace tarvon::detail {

// "class " followed by the readable, fully qualified name of `type`. The text is rendered once
// per type and kept until the library is unloaded; safe for concurrent use. Never throws: if
// memory runs out, it returns the base exception's name.
const char* RenderedClassName(const std::type_info& type) noexcept;

}  // namespace tarvon::detail
