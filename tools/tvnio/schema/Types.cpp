// SPDX-License-Identifier: MIT
#include "schema/Types.h"

#include "schema/Schema.h"

#include <array>

namespace tvnio {

const char* NameOf(Extra extra) {
    switch (extra) {
        case Extra::Bits:
            return "bits";
        case Extra::Byte:
            return "byte";
        case Extra::Count:
            return "count";
        case Extra::Encoded:
            return "encoded";
        case Extra::Units:
            return "units";
    }
    // Reached only by a value that is none of the enumerators, since each case returns.
    return "";
}

namespace {

// The names as views, their sizes counted once: the flat lines' writer looks up a type for
// every line.
constexpr std::array<std::string_view, kTypeCount> Names() {
    std::array<std::string_view, kTypeCount> names{};
    for (std::size_t i = 0; i < kTypeCount; ++i) names[i] = kTypeRows[i].name;
    return names;
}
// Built at compile time in the order of kTypeRows, so an index found here is also the index of the
// type's row.
constexpr std::array<std::string_view, kTypeCount> kNames = Names();

}  // namespace

bool FindType(std::string_view name, Type* type) {
    for (std::size_t i = 0; i < kTypeCount; ++i) {
        if (name == kNames[i]) {
            *type = kTypeRows[i].type;
            return true;
        }
    }
    return false;
}

Type TypeNamed(const std::string& name) {
    Type type;
    // `type` has no value until FindType succeeds, so the throw must come before it is read.
    if (!FindType(name, &type)) throw SchemaError("unknown type '" + name + "'");
    return type;
}

std::string IntegerNames() {
    std::string last;
    std::string names;
    for (const TypeRow& row : kTypeRows) {
        if (!row.integer) continue;
        // `last` is held back one row so that the final name can follow "or": at ubyte, `names`
        // becomes "byte"; at short, "byte, ubyte"; long is left for the return.
        if (!last.empty()) names += (names.empty() ? "" : ", ") + last;
        last = row.name;
    }
    return names + " or " + last;
}

}  // namespace tvnio
