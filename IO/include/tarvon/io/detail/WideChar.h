// SPDX-License-Identifier: MIT
// Kept for code that included it here: the wchar_t test lives beside the base exception now.
#pragma once

#include <tarvon/detail/WideChar.h>
