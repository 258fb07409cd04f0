// CEOFException: the input ended before the value being read was complete.
//
// Thrown by value, default-constructed (no message of its own, no inner exception), so its
// GetMessage() is its class name; catch it by reference, as CEOFException, or by any of its bases.
#pragma once

#include <tarvon/io/IOException.h>

namespace tarvon::io {

// Raised when the stream's end-of-file flag is set after a byte was taken from it, whatever other flag is set too.
class TVNIOU_API CEOFException : public CIOException {
public:
    CEOFException() noexcept;
    CEOFException(const CEOFException& other);
    CEOFException& operator=(const CEOFException& other);
    ~CEOFException() override;
};

}  // namespace tarvon::io
