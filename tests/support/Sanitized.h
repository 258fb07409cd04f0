// SPDX-License-Identifier: MIT
// Whether this build runs under a sanitizer, which reserves terabytes of shadow memory at
// start: no `ulimit -v` allows that, so the tests that run the tool under one skip themselves.
#pragma once

namespace tvntest {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace tvntest
