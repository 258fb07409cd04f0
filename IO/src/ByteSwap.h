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

// CopyBig that also copies `in`, as it is, to `kept`, in the same pass: one load of each block
// and two stores (a read inside a transaction hands the values out and keeps the bytes). None
// of the three ranges may overlap.
void CopyBigKeeping(unsigned char* out, unsigned char* kept, const unsigned char* in,
                    std::size_t count, std::size_t width) noexcept;

// The ways a host may have, each callable by itself so that every one is tested where it is
// built: Portable everywhere, Sse2 on x86 hosts that swap, Avx2 where the processor has it too.
// `kept` may be null (CopyBig). Returns false, doing nothing, for a way this host lacks.
enum class SwapWay { Portable, Sse2, Avx2 };
bool CopyBigVia(SwapWay way, unsigned char* out, unsigned char* kept, const unsigned char* in,
                std::size_t count, std::size_t width) noexcept;

}  // namespace tarvon::io::detail
