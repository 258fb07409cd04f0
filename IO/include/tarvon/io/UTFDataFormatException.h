// CUTFDataFormatException: an encoded string that breaks the modified UTF-8 rules.
//
// Thrown by value, default-constructed (no message of its own, no inner exception), so its
// GetMessage() is its class name; catch it by reference, as CUTFDataFormatException, or by any of its bases.
#pragma once

#include <tarvon/io/IOException.h>

namespace tarvon::io {

// Raised by ReadUTF on a malformed lead byte or continuation byte or on a form that ends beyond the byte count, and by WriteUTF on text whose encoded form would exceed 65 535 bytes.
class TVNIOU_API CUTFDataFormatException : public CIOException {
public:
    CUTFDataFormatException() noexcept;
    CUTFDataFormatException(const CUTFDataFormatException& other);
    CUTFDataFormatException& operator=(const CUTFDataFormatException& other);
    ~CUTFDataFormatException() override;
};

}  // namespace tarvon::io
