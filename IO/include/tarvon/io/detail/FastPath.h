// SPDX-License-Identifier: MIT
// Whether the streams' fixed-width operations run their fast path inline in the caller's code
// (TVNIOU_INLINE_FAST_PATH 1) or call the library's own optimised copy of it (0). Part of the
// streams' inline fast path, so a public header; not an interface of its own.
//
// Inline code is only as fast as the compiler that builds the caller: a caller built without
// optimisation (g++ and clang++ leave __OPTIMIZE__ undefined then) turns a few inlined tests
// and a copy into dozens of unoptimised calls and stack moves, and wrote ints at 170-190 MB/s
// where the same loop calling the library's optimised out-of-line code wrote 2.9 GB/s. Such a
// caller calls exported functions instead. They are exported in every build of the library, so
// that optimised and unoptimised callers link against the same one, and the library itself
// always runs the inline form (TVNIOU_BUILDING), which those functions wrap.
//
// The two forms are the same kind of difference as an assert under NDEBUG: acceptable only
// because both behave identically, byte for byte, flag for flag and exception for exception.
// The tables and fault sweeps run over both (tests built at -O0 take the exported functions).
#pragma once

#if defined(TVNIOU_BUILDING) || defined(__OPTIMIZE__) || !(defined(__GNUC__) || defined(__clang__))
#define TVNIOU_INLINE_FAST_PATH 1
#else
#define TVNIOU_INLINE_FAST_PATH 0
#endif
