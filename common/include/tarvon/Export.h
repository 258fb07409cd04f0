// SPDX-License-Identifier: MIT
/// \file
/// TVNIOU_API: the one export macro of the TvnIOu library, seen by the base exception and the
/// streams alike.
///
/// Everything not marked with it stays inside the shared library. Exception classes are marked
/// whole (vtable and type information included) so that a caller can catch them by type across
/// the shared-object boundary.
///
/// TVNIOU_STATIC, defined for a static build and handed on to every consumer of it by the
/// build's target and pkg-config file, makes the macro empty: there is no boundary to cross.
#pragma once

// Refuses, at compile time, code built with another standard library ABI than the library's.
#include <tarvon/Abi.h>

/// \def TVNIOU_API
/// Marks a class or function as part of TvnIOu's exported interface: dllexport or dllimport on
/// Windows, default visibility elsewhere, nothing for a static build.

#if defined(TVNIOU_STATIC)
#define TVNIOU_API
#elif defined(_WIN32)
#if defined(TVNIOU_BUILDING)
#define TVNIOU_API __declspec(dllexport)
#else
#define TVNIOU_API __declspec(dllimport)
#endif
#else
#define TVNIOU_API __attribute__((visibility("default")))
#endif
