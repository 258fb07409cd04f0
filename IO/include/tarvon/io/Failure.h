// SPDX-License-Identifier: MIT
/// \file
/// EFailure: why the most recent read or write of a data stream failed, and Describe().
///
/// The exceptions say only what kind of failure happened (their message is their class name):
/// CIOException is thrown for an array over its limit, a transaction over its limit and a
/// stream that failed alike, and a short read arrives as CEOFException or as the stream's own
/// std::ios_base::failure, as the stream's exception mask decides. GetLastFailure(), on both
/// CDataInputStream and CDataOutputStream, names the cause of the most recent failure whichever
/// exception carried it, so one `catch (const std::exception&)` can tell the cases apart.
///
/// Where it lives: the cause is recorded in the std::istream's or std::ostream's own storage
/// (std::ios_base::iword, one slot for readers and one for writers), next to the stream's
/// failure flags, never in the reader or writer object, so the objects' layouts stay as they
/// were. Readers over one stream (a copy and its original, say) therefore see one cause, as
/// they see one set of flags. The cause is recorded before the library raises the failure
/// (before a setstate that may throw by the mask); where the stream's own exception escapes
/// from inside a stream call, it is recorded on its way out. Nothing is recorded on success.
#pragma once

#include <tarvon/Export.h>

namespace tarvon::io {

/// The cause of a data stream's most recent failure.
enum class EFailure {
    None,              ///< no failure since the object was made or last closed
    EndOfInput,        ///< the input ended inside a value (a short bulk read too)
    StreamFailed,      ///< the stream or its buffer failed (bad or fail flag, or a throw)
    ArrayLimit,        ///< an array's payload exceeds SetArrayLimit()
    TransactionLimit,  ///< a read would keep more bytes than SetTransactionLimit()
    MalformedText,     ///< text that is not well-formed modified UTF-8 (read) or UTF-8 (write)
    TextTooLong,       ///< text whose encoding exceeds the 16-bit byte count of a string
    NoRoom,            ///< a buffer-form array read larger than the room the caller gave
};

/// A short English phrase for `failure` (lower case, no full stop), valid for the program's
/// life; "unknown failure" for a value outside the enumeration.
TVNIOU_API const char* Describe(EFailure failure) noexcept;

}  // namespace tarvon::io
