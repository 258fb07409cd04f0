// TVNIOU_API: the one export macro of the TvnIOu shared library.
//
// Everything not marked with it stays inside the library. Exception classes are marked whole
// (vtable and type information included) so that a caller can catch them by type across the
// shared-object boundary.
#pragma once

#if defined(_WIN32)
#if defined(TVNIOU_BUILDING)
#define TVNIOU_API __declspec(dllexport)
#else
#define TVNIOU_API __declspec(dllimport)
#endif
#else
#define TVNIOU_API __attribute__((visibility("default")))
#endif
