// SPDX-License-Identifier: MIT
/// \file
/// Kept for code that included it here: the standard library ABI guard is generated beside the
/// base exception, as `<tarvon/Abi.h>`, which every public header includes.
#pragma once

#include <tarvon/Abi.h>
