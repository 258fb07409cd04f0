// SPDX-License-Identifier: MIT
/// \file
/// Free functions over the identifier classes CUUID and CUID: their text, a nil identifier,
/// Java's two longs, an ordering and std::hash.
///
/// Contract
/// --------
/// - The identifier classes belong to the utility library, and these functions use nothing of
///   them but the byte constructor, ToBytes and the copy constructor, so that code written
///   against them keeps working with any implementation of those classes.
/// - Byte order: an identifier's bytes are the ones ToBytes gives, in that order, which are the
///   bytes the data streams write and read. In the text, byte 0 is the first two hex digits.
/// - Java's `java.util.UUID`: the most significant long is bytes 0-7 and the least significant
///   long bytes 8-15, each most significant byte first. So
///   `UuidFromLongs(u.getMostSignificantBits(), u.getLeastSignificantBits())` has the text
///   `u.toString()`, and WriteUUID writes the bytes that Java's `writeLong(most); writeLong(least)`
///   writes.
/// - The ordering compares the bytes as unsigned numbers, byte 0 first: the order of the text
///   and of the bytes on the stream. Java's `UUID.compareTo` compares the two longs as signed
///   numbers, so the two orders differ wherever byte 0 (or byte 8, the first bytes equal)
///   differs in its high bit: here 00... comes before ff..., in Java after.
/// - Nothing here throws except std::bad_alloc from the functions that return a std::string. A
///   text that is not an identifier's gives an empty std::optional.
/// - No state: any thread may call any function at any time.
#pragma once

#include <tarvon/Export.h>
#include <tarvon/utility/UID.h>
#include <tarvon/utility/UUID.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarvon::io {

/// The canonical text of `id`: 36 characters, 8-4-4-4-12 lower-case hex digits joined by `-`,
/// as Java's `UUID.toString` gives them ("123e4567-e89b-12d3-a456-426614174000").
TVNIOU_API std::string UuidToString(const utility::CUUID& id);

/// The identifier whose canonical text `text` is, in either case (mixed case too). Anything
/// else gives an empty optional: another length, a `-` elsewhere or missing, a character that
/// is not a hex digit, braces, a `urn:uuid:` prefix, blanks. Java's `UUID.fromString` also
/// takes shorter groups ("1-2-3-4-5"); this function does not.
TVNIOU_API std::optional<utility::CUUID> UuidFromString(std::string_view text) noexcept;

/// The nil identifier: 16 zero bytes, "00000000-0000-0000-0000-000000000000".
TVNIOU_API utility::CUUID NilUuid() noexcept;

/// The identifier of Java's `new UUID(most, least)`: bytes 0-7 are `most` and bytes 8-15
/// `least`, each most significant byte first (two's complement for negative values).
TVNIOU_API utility::CUUID UuidFromLongs(long long most, long long least) noexcept;

/// Bytes 0-7 of `id` as Java's `getMostSignificantBits` gives them, most significant first.
TVNIOU_API long long UuidMostSignificantBits(const utility::CUUID& id) noexcept;

/// Bytes 8-15 of `id` as Java's `getLeastSignificantBits` gives them, most significant first.
TVNIOU_API long long UuidLeastSignificantBits(const utility::CUUID& id) noexcept;

/// Compares the bytes of `a` and `b` as unsigned numbers, byte 0 first: negative if `a` comes
/// first, 0 if they are equal, positive if `b` comes first. Not Java's `compareTo` order (see
/// the contract above).
TVNIOU_API int UuidCompare(const utility::CUUID& a, const utility::CUUID& b) noexcept;

/// A hash of the 16 bytes (64-bit FNV-1a, folded to the width of std::size_t): the same value
/// for the same identifier on every machine with that width.
TVNIOU_API std::size_t UuidHash(const utility::CUUID& id) noexcept;

/// The 14 bytes of `id` as 28 lower-case hex digits, byte 0 first.
TVNIOU_API std::string UidToHex(const utility::CUID& id);

/// The identifier whose 28 hex digits, in either case, `text` is; anything else gives an empty
/// optional.
TVNIOU_API std::optional<utility::CUID> UidFromHex(std::string_view text) noexcept;

/// Compares the bytes of `a` and `b` as unsigned numbers, byte 0 first, as UuidCompare does.
TVNIOU_API int UidCompare(const utility::CUID& a, const utility::CUID& b) noexcept;

/// A hash of the 14 bytes, as UuidHash.
TVNIOU_API std::size_t UidHash(const utility::CUID& id) noexcept;

/// The ordering of UuidCompare, for std::map, std::set and std::sort.
struct UuidLess {
    /// True if `a` comes before `b`.
    bool operator()(const utility::CUUID& a, const utility::CUUID& b) const noexcept {
        return UuidCompare(a, b) < 0;
    }
};

/// The ordering of UidCompare, for std::map, std::set and std::sort.
struct UidLess {
    /// True if `a` comes before `b`.
    bool operator()(const utility::CUID& a, const utility::CUID& b) const noexcept {
        return UidCompare(a, b) < 0;
    }
};

}  // namespace tarvon::io

namespace std {

/// UuidHash, for std::unordered_map and std::unordered_set.
template <>
struct hash<tarvon::utility::CUUID> {
    /// UuidHash(id).
    std::size_t operator()(const tarvon::utility::CUUID& id) const noexcept {
        return tarvon::io::UuidHash(id);
    }
};

/// UidHash, for std::unordered_map and std::unordered_set.
template <>
struct hash<tarvon::utility::CUID> {
    /// UidHash(id).
    std::size_t operator()(const tarvon::utility::CUID& id) const noexcept {
        return tarvon::io::UidHash(id);
    }
};

}  // namespace std
