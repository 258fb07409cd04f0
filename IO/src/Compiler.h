// SPDX-License-Identifier: MIT
// What the library asks of the compiler and of its standard library, in one place.
#pragma once

// Keeps rare paths out of line, so that the common path around them stays small.
#if defined(_MSC_VER)
#define TVNIOU_NOINLINE __declspec(noinline)
#else
#define TVNIOU_NOINLINE __attribute__((noinline))
#endif

// Inlines a function of one source file into its callers there, where the compiler would not.
#if defined(_MSC_VER)
#define TVNIOU_ALWAYS_INLINE __forceinline
#else
#define TVNIOU_ALWAYS_INLINE inline __attribute__((always_inline))
#endif

// libstdc++ cancels a thread by unwinding it with abi::__forced_unwind, which the standard
// streams let through after setting the bad flag; the direct paths do the same.
#if defined(__GLIBCXX__)
#include <cxxabi.h>
#define TVNIOU_FORCED_UNWIND 1
#endif

namespace tarvon::io::detail {

// True inside a handler when the exception being handled is not a C++ object, as the forced
// unwind of a cancelled thread is not: it must be rethrown. Asked this way rather than by
// catching abi::__forced_unwind& by type, which binds a reference to an object that does not
// exist (UndefinedBehaviorSanitizer reports it).
inline bool HandlingForeignException() noexcept {
#if defined(TVNIOU_FORCED_UNWIND)
    return abi::__cxa_current_exception_type() == nullptr;
#else
    return false;
#endif
}

}  // namespace tarvon::io::detail
