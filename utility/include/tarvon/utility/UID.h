// SPDX-License-Identifier: MIT
/// \file
/// CUID: a 14-byte identifier, held and handed over as its bytes.
///
/// A value type: copyable, compared byte for byte. It gives its bytes no meaning of its own; the
/// data streams write exactly the 14 bytes that ToBytes gives and rebuild the identifier from them.
/// Nothing here throws. One object is used by one thread at a time.
#pragma once

#include <tarvon/utility/Export.h>

namespace tarvon::utility {

/// A 14-byte identifier, held and handed over as its bytes; a value type.
///
/// \copydetails UID.h
class TVNUTILITYU_API CUID {
public:
    /// Copies 14 bytes from `bytes`, which must point at that many readable bytes.
    explicit CUID(const char* bytes) noexcept;
    /// The same 14 bytes.
    CUID(const CUID& other) noexcept;
    /// Takes the 14 bytes of `other`; returns this identifier.
    CUID& operator=(const CUID& other) noexcept;
    virtual ~CUID();

    /// Copies the 14 bytes of the identifier into `out`, which must have room for them.
    void ToBytes(char* out) const noexcept;

    /// True if the 14 bytes are the same.
    bool operator==(const CUID& other) const noexcept;
    /// True if any of the 14 bytes differs.
    bool operator!=(const CUID& other) const noexcept;

private:
    char m_bytes[14];
};

}  // namespace tarvon::utility
