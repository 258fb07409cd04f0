// SPDX-License-Identifier: MIT
#include <tarvon/utility/UID.h>

#include <cstring>

namespace tarvon::utility {

// Each copy takes the full array size, so a zero byte within the identifier is plain data and does
// not cut it short.
CUID::CUID(const char* bytes) noexcept { std::memcpy(m_bytes, bytes, sizeof m_bytes); }
CUID::CUID(const CUID& other) noexcept { std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes); }

CUID& CUID::operator=(const CUID& other) noexcept {
    // Assigning an identifier to itself makes source and destination overlap, which memmove
    // permits and memcpy does not.
    std::memmove(m_bytes, other.m_bytes, sizeof m_bytes);
    return *this;
}

CUID::~CUID() = default;

void CUID::ToBytes(char* out) const noexcept { std::memcpy(out, m_bytes, sizeof m_bytes); }

bool CUID::operator==(const CUID& other) const noexcept {
    return std::memcmp(m_bytes, other.m_bytes, sizeof m_bytes) == 0;
}

bool CUID::operator!=(const CUID& other) const noexcept { return !(*this == other); }

}  // namespace tarvon::utility
