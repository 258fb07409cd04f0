// SPDX-License-Identifier: MIT
#include <tarvon/io/IOException.h>

namespace tarvon::io {

// Defines construction, copying and destruction of CIOException in this translation unit, all with
// the compiler's default behaviour.
CIOException::CIOException() noexcept = default;
CIOException::CIOException(const CIOException& other) = default;
CIOException& CIOException::operator=(const CIOException& other) = default;
CIOException::~CIOException() = default;

}  // namespace tarvon::io
