// SPDX-License-Identifier: MIT
/// \file
/// CIOException: a failure of the underlying byte stream.
///
/// Thrown by value, default-constructed (no message of its own, no inner exception), so its
/// GetMessage() is its class name. Catch it by reference, as CIOException, tarvon::CTvnException
/// or std::exception; a handler for CIOException also catches the two exceptions derived from it.
#pragma once

#include <tarvon/TvnException.h>

namespace tarvon::io {

/// Raised when the stream is not good after a byte was put on it or taken from it (its fail or
/// bad flag set; for output also its end-of-file flag), and by the array reads when a count
/// needs more than the caller's buffer or exceeds the reader's array limit.
class TVNIOU_API CIOException : public tarvon::CTvnException {
public:
    CIOException() noexcept;
    CIOException(const CIOException& other);
    CIOException& operator=(const CIOException& other);
    ~CIOException() override;
};

}  // namespace tarvon::io
