// SPDX-License-Identifier: MIT
// What a batch does when it finds that its area was moved under it: nothing here by default
// (the caller sets the stream's bad flag), or, in a library built with
// TVNIOU_ABORT_ON_BATCH_MISUSE, a message on standard error and abort().
#pragma once

#if defined(TVNIOU_ABORT_ON_BATCH_MISUSE)
#include <cstdio>
#include <cstdlib>
#endif

namespace tarvon::io::detail {

inline void ReportBatchMisuse([[maybe_unused]] const char* what) noexcept {
#if defined(TVNIOU_ABORT_ON_BATCH_MISUSE)
    std::fprintf(stderr,
                 "TvnIOu: %s after its stream, stream buffer or area was touched from outside "
                 "the batch\n",
                 what);
    std::abort();
#endif
}

}  // namespace tarvon::io::detail
