// SPDX-License-Identifier: MIT
/// \file
/// CUTFDataFormatException: an encoded string that breaks the modified UTF-8 rules.
///
/// Thrown by value, default-constructed (no message of its own, no inner exception), so its
/// GetMessage() is its class name. Catch it by reference, as CUTFDataFormatException or any of
/// its bases.
#pragma once

#include <tarvon/io/IOException.h>

namespace tarvon::io {

/// Raised by ReadUTF and ReadString on a malformed lead or continuation byte, on a form that
/// would end beyond the byte count, and (ReadString) on an unpaired surrogate; by WriteUTF and
/// WriteString when the encoded form would exceed 65 535 bytes, and (WriteString) on
/// ill-formed UTF-8.
///
/// \copydetails UTFDataFormatException.h
class TVNIOU_API CUTFDataFormatException : public CIOException {
public:
    /// No message, no inner exception: GetMessage() is the class name.
    CUTFDataFormatException() noexcept;
    /// Copies the message and the inner chain as CTvnException does; throws std::bad_alloc only.
    CUTFDataFormatException(const CUTFDataFormatException& other);
    /// Assigns as CTvnException's assignment does; returns this exception.
    CUTFDataFormatException& operator=(const CUTFDataFormatException& other);
    /// Destroys the base part.
    ~CUTFDataFormatException() override;
};

}  // namespace tarvon::io
