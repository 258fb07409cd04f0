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

// One step a character; the first byte's range picks its length, and the three-byte ones are
// checked on their code, which rules out the overlong, surrogate and U+FDD0 forms at once.
bool IsPlainWritersForm(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p != end) {
        const unsigned b0 = *p;
        const auto left = static_cast<std::size_t>(end - p);
        if (b0 - 0x01U < 0x7FU) {  // 01..7F
            ++p;
        } else if (b0 - 0xC2U < 0x1EU) {  // C2..DF: U+0080..U+07FF
            if (left < 2 || (p[1] & 0xC0U) != 0x80U) return false;
            p += 2;
        } else {
            if ((b0 & 0xF0U) != 0xE0U || left < 3) return false;
            const unsigned b1 = p[1];
            const unsigned b2 = p[2];
            if ((b1 & 0xC0U) != 0x80U || (b2 & 0xC0U) != 0x80U) return false;
            const unsigned c = (b0 & 0x0FU) << 12 | (b1 & 0x3FU) << 6 | (b2 & 0x3FU);
            if (c < 0x800U || (c >= 0xD800U && c < 0xE000U) || c == 0xFDD0U) return false;
            p += 3;
        }
    }
    return true;
}

}  // namespace tvnio
