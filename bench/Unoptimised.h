// SPDX-License-Identifier: MIT
// Workloads whose loops are compiled without optimisation (Unoptimised.cpp, built at -O0), as
// in a debug build of an application.
#pragma once

#include <tarvon/TvnIOu.h>

#include <cstdint>

namespace bench {

// WriteInt(0) ... WriteInt(count - 1).
void WriteIntsUnoptimised(tarvon::io::CDataOutputStream& out, int count);
// The sum of `count` ReadInt calls.
std::uint64_t ReadIntsUnoptimised(tarvon::io::CDataInputStream& in, int count);

}  // namespace bench
