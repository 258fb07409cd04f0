// SPDX-License-Identifier: MIT
#include <tarvon/io/EOFException.h>

namespace tarvon::io {

// Gives CEOFException's special members their out-of-line definitions, each with the behaviour the
// compiler would generate.
CEOFException::CEOFException() noexcept = default;
CEOFException::CEOFException(const CEOFException& other) = default;
CEOFException& CEOFException::operator=(const CEOFException& other) = default;
CEOFException::~CEOFException() = default;

}  // namespace tarvon::io
