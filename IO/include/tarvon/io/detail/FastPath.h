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

// TVNIOU_FAST_PATH(F): the inline private function F, or its exported copy FOutOfLine. Each
// public inline operation calls one of them straight away: an unoptimised caller pays for one
// call of its own, not for a chain of them. The copies call the inline F, which has a single
// body everywhere, so that a linker that picks any one body of an operation still ends in F.
//
// TVNIOU_CALLER_INLINE marks those public operations: for an unoptimised caller they are
// inlined all the same (g++ and clang++ honour always_inline at -O0), so that its loop calls
// the library's function straight away, with no frame of its own between: ints written from an
// -O0 loop went from 0.35x to 0.46x of an optimised caller's with it.
#if TVNIOU_INLINE_FAST_PATH
#define TVNIOU_FAST_PATH(function) function
#define TVNIOU_CALLER_INLINE
#else
#define TVNIOU_FAST_PATH(function) function##OutOfLine
#define TVNIOU_CALLER_INLINE __attribute__((always_inline))
#endif

// TVNIOU_OUT_OF_LINE marks the exported copies: where g++ can, an unoptimised caller calls them
// through the global offset table rather than a PLT stub, a jump less on every value (0.46x to
// 0.53x of an optimised caller's, above).
#if !TVNIOU_INLINE_FAST_PATH && defined(__GNUC__) && !defined(__clang__) && \
    (defined(__x86_64__) || defined(__i386__)) && defined(__ELF__)
#define TVNIOU_OUT_OF_LINE __attribute__((noplt))
#else
#define TVNIOU_OUT_OF_LINE
#endif
