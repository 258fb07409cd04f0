// SPDX-License-Identifier: MIT
// The identifiers' sizes: the bytes that ToBytes gives and the byte constructor takes.
#pragma once

#include <cstddef>

namespace tarvon::io::detail {

constexpr std::size_t UuidBytes = 16;
constexpr std::size_t UidBytes = 14;

}  // namespace tarvon::io::detail
