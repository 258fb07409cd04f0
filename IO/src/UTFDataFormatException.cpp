// SPDX-License-Identifier: MIT
#include <tarvon/io/UTFDataFormatException.h>

namespace tarvon::io {

// Defaults the exception's constructors, copy assignment and destructor out of line, so that their
// definitions sit in one translation unit and not in every includer.
CUTFDataFormatException::CUTFDataFormatException() noexcept = default;
CUTFDataFormatException::CUTFDataFormatException(const CUTFDataFormatException& other) = default;
CUTFDataFormatException& CUTFDataFormatException::operator=(const CUTFDataFormatException& other) =
    default;
CUTFDataFormatException::~CUTFDataFormatException() = default;

}  // namespace tarvon::io
