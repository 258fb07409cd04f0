// The export macro of the TvnUtilityu shared library.
#pragma once

#if defined(_WIN32)
#if defined(TVNUTILITYU_BUILDING)
#define TVNUTILITYU_API __declspec(dllexport)
#else
#define TVNUTILITYU_API __declspec(dllimport)
#endif
#else
#define TVNUTILITYU_API __attribute__((visibility("default")))
#endif
