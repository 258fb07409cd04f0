// SPDX-License-Identifier: MIT
// Arrays of 16-, 32- and 64-bit words between host order and big-endian order, a block at a
// time: the bulk array writes and reads. The same operation serves both directions.
#pragma once

#include <cstddef>

namespace tarvon::io::detail {

// `count` words of `width` bytes (2, 4 or 8) from `in` in host order to `out` in big-endian
// order, or back. The two ranges must not overlap.
void CopyBig(unsigned char* out, const unsigned char* in, std::size_t count,
             std::size_t width) noexcept;

}  // namespace tarvon::io::detail
