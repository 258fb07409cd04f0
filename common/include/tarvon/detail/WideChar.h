// SPDX-License-Identifier: MIT
// Whether this platform's wchar_t is a 16-bit unit, as on Windows: there the streams take and
// give wchar_t text too (the same units as char16_t). Decided by the type's range, not by the
// platform's name.
#pragma once

#include <cwchar>

#if WCHAR_MAX == 0xFFFF && WCHAR_MIN == 0
#define TVNIOU_WCHAR_IS_UTF16 1
#endif
