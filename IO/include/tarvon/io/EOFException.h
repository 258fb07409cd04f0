// SPDX-License-Identifier: MIT
/// \file
/// CEOFException: the input ended before the value being read was complete.
///
/// Thrown by value, default-constructed (no message of its own, no inner exception), so its
/// GetMessage() is its class name. Catch it by reference, as CEOFException or any of its bases.
#pragma once

#include <tarvon/io/IOException.h>

namespace tarvon::io {

/// Raised when the stream's end-of-file flag is set after a byte was taken from it, whatever
/// other flag is set too, and by the allocating array reads when the payload is cut short.
///
/// \copydetails EOFException.h
class TVNIOU_API CEOFException : public CIOException {
public:
    /// No message, no inner exception: GetMessage() is the class name.
    CEOFException() noexcept;
    /// Copies the message and the inner chain as CTvnException does; throws std::bad_alloc only.
    CEOFException(const CEOFException& other);
    /// Assigns as CTvnException's assignment does; returns this exception.
    CEOFException& operator=(const CEOFException& other);
    /// Destroys the base part.
    ~CEOFException() override;
};

}  // namespace tarvon::io
