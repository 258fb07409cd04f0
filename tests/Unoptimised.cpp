// SPDX-License-Identifier: MIT
// Built into the O0 test programs: they test the exported copies of the fast path only if
// their inline operations really call them.
#include <tarvon/TvnIOu.h>

static_assert(TVNIOU_INLINE_FAST_PATH == 0,
              "a caller built without optimisation calls the library's exported fast path");
