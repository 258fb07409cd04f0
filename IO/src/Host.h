// SPDX-License-Identifier: MIT
// Questions about the host, answered at run time with std::memcpy so that nothing depends on
// its byte order or on the signedness of its char.
#pragma once

#include <cstdint>
#include <cstring>

namespace tarvon::io::detail {

inline bool HostIsLittleEndian() noexcept {
    const std::uint16_t one = 1;
    unsigned char first = 0;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

}  // namespace tarvon::io::detail
