// SPDX-License-Identifier: MIT
/// \file
/// TVNUTILITYU_API: the export macro of the TvnUtilityu library. TVNUTILITYU_STATIC, defined for
/// a static build and handed on to its consumers, makes it empty.
#pragma once

/// \def TVNUTILITYU_API
/// Marks a class or function as part of TvnUtilityu's exported interface: dllexport or dllimport on
/// Windows, default visibility elsewhere, nothing for a static build.

#if defined(TVNUTILITYU_STATIC)
#define TVNUTILITYU_API
#elif defined(_WIN32)
#if defined(TVNUTILITYU_BUILDING)
#define TVNUTILITYU_API __declspec(dllexport)
#else
#define TVNUTILITYU_API __declspec(dllimport)
#endif
#else
#define TVNUTILITYU_API __attribute__((visibility("default")))
#endif
