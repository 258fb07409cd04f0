// SPDX-License-Identifier: MIT
// The form of the batches' misuse report that a library built with TVNIOU_ABORT_ON_BATCH_MISUSE
// has: a message on standard error naming what was misused, then abort(). Compiled with that
// macro into a program of its own (tests/cmake/PieceTests.cmake), as no build of the library
// here defines it.
#include "BatchMisuse.h"

#include <gtest/gtest.h>

#if !defined(TVNIOU_ABORT_ON_BATCH_MISUSE)
#error "built with TVNIOU_ABORT_ON_BATCH_MISUSE, or this is not the form it tests"
#endif

namespace {

TEST(BatchMisuseAbort, SaysWhatWasMisusedAndAborts) {
    EXPECT_DEATH(tarvon::io::detail::ReportBatchMisuse("a CDataOutputStream::Batch was called"),
                 "TvnIOu: a CDataOutputStream::Batch was called after its stream, stream buffer "
                 "or area was touched from outside the batch");
}

}  // namespace
