// SPDX-License-Identifier: MIT
/// \file
/// CUUID: a 16-byte unique identifier, held and handed over as its bytes.
///
/// A value type: copyable, compared byte for byte. It gives its bytes no meaning of its own; the
/// data streams write exactly the 16 bytes that ToBytes gives and rebuild the identifier from them.
/// Nothing here throws. One object is used by one thread at a time.
#pragma once

#include <tarvon/utility/Export.h>

namespace tarvon::utility {

/// A 16-byte identifier, held and handed over as its bytes; a value type.
///
/// \copydetails UUID.h
class TVNUTILITYU_API CUUID {
public:
    /// Copies 16 bytes from `bytes`, which must point at that many readable bytes.
    explicit CUUID(const char* bytes) noexcept;
    /// The same 16 bytes.
    CUUID(const CUUID& other) noexcept;
    /// Takes the 16 bytes of `other`; returns this identifier.
    CUUID& operator=(const CUUID& other) noexcept;
    virtual ~CUUID();

    /// Copies the 16 bytes of the identifier into `out`, which must have room for them.
    void ToBytes(unsigned char* out) const noexcept;

    /// True if the 16 bytes are the same.
    bool operator==(const CUUID& other) const noexcept;
    /// True if any of the 16 bytes differs.
    bool operator!=(const CUUID& other) const noexcept;

private:
    unsigned char m_bytes[16];
};

}  // namespace tarvon::utility
