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
/// bad flag set; for output also its end-of-file flag), by the array reads when a count needs
/// more than the caller's buffer or exceeds the reader's array limit, and by a read in a
/// transaction that would keep more bytes than the reader's transaction limit.
///
/// \copydetails IOException.h
class TVNIOU_API CIOException : public tarvon::CTvnException {
public:
    /// No message, no inner exception: GetMessage() is the class name.
    CIOException() noexcept;
    /// Copies the message and the inner chain as CTvnException does; throws std::bad_alloc only.
    CIOException(const CIOException& other);
    /// Assigns as CTvnException's assignment does; returns this exception.
    CIOException& operator=(const CIOException& other);
    /// Destroys the base part.
    ~CIOException() override;
};

}  // namespace tarvon::io
