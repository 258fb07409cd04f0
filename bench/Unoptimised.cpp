// SPDX-License-Identifier: MIT
// Built at -O0: the caller's inline operations call the library's exported fast path.
#include "Unoptimised.h"

static_assert(TVNIOU_INLINE_FAST_PATH == 0, "this file must be built without optimisation");

namespace bench {

void WriteIntsUnoptimised(tarvon::io::CDataOutputStream& out, int count) {
    for (int i = 0; i < count; ++i) out.WriteInt(i);
}

std::uint64_t ReadIntsUnoptimised(tarvon::io::CDataInputStream& in, int count) {
    std::uint32_t s = 0;
    for (int i = 0; i < count; ++i) s += static_cast<std::uint32_t>(in.ReadInt());
    return s;
}

}  // namespace bench
