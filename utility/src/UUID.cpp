// SPDX-License-Identifier: MIT
#include <tarvon/utility/UUID.h>

#include <cstring>

namespace tarvon::utility {

// The input is char and the storage unsigned char; memcpy keeps the bit patterns, so 0xFF stays
// 0xFF.
CUUID::CUUID(const char* bytes) noexcept { std::memcpy(m_bytes, bytes, sizeof m_bytes); }
CUUID::CUUID(const CUUID& other) noexcept { std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes); }

CUUID& CUUID::operator=(const CUUID& other) noexcept {
    // memmove keeps self-assignment defined, as both ranges are then the same.
    std::memmove(m_bytes, other.m_bytes, sizeof m_bytes);
    return *this;
}

CUUID::~CUUID() = default;

void CUUID::ToBytes(unsigned char* out) const noexcept {
    std::memcpy(out, m_bytes, sizeof m_bytes);
}

bool CUUID::operator==(const CUUID& other) const noexcept {
    // Compares only the array; the object also carries hidden data for its virtual destructor.
    return std::memcmp(m_bytes, other.m_bytes, sizeof m_bytes) == 0;
}

bool CUUID::operator!=(const CUUID& other) const noexcept { return !(*this == other); }

}  // namespace tarvon::utility
