// SPDX-License-Identifier: MIT
#include "decode/Canonical.h"

#include <cstring>

namespace tvnio {

bool IsWritersForm(const std::u16string& units, std::string_view text) {
    if (!text.empty() && std::memchr(text.data(), 0, text.size()) != nullptr) return false;
    std::size_t written = 0;
    for (const char16_t u : units) {
        written += u == 0 ? 2U : u < 0x80U ? 1U : u < 0x800U ? 2U : 3U;
    }
    return written == text.size();
}

}  // namespace tvnio
