#include <tarvon/utility/UUID.h>

#include <cstring>

namespace tarvon::utility {

CUUID::CUUID(const char* bytes) noexcept { std::memcpy(m_bytes, bytes, Size); }
CUUID::CUUID(const CUUID& other) noexcept { std::memcpy(m_bytes, other.m_bytes, Size); }

CUUID& CUUID::operator=(const CUUID& other) noexcept {
    std::memmove(m_bytes, other.m_bytes, Size);
    return *this;
}

CUUID::~CUUID() = default;

void CUUID::ToBytes(unsigned char* out) const noexcept { std::memcpy(out, m_bytes, Size); }

bool CUUID::operator==(const CUUID& other) const noexcept {
    return std::memcmp(m_bytes, other.m_bytes, Size) == 0;
}

bool CUUID::operator!=(const CUUID& other) const noexcept { return !(*this == other); }

}  // namespace tarvon::utility
