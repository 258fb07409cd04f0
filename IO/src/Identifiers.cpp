// SPDX-License-Identifier: MIT
// The identifiers' text, Java's two longs, the ordering and the hash: all of it over the bytes
// that ToBytes gives, so that nothing depends on how the identifier classes hold them.
#include <tarvon/io/Identifiers.h>

#include "Identifiers.h"

#include <tarvon/io/detail/BigEndian.h>

#include <cstdint>
#include <cstring>

namespace tarvon::io {
namespace {

// Converts identifiers to and from hex text and pairs of longs, and compares and hashes them.
// Functions that take an identifier copy its bytes into a local holder and work on that copy;
// those that make one fill a byte array and end in the class's byte constructor. Text of the wrong
// length or with a wrong character gives std::nullopt. The only shared state is constant tables,
// so the calls need no particular order.
constexpr char HexDigits[] = "0123456789abcdef";

// 0-15 for a hex digit of either case, -1 for anything else.
int HexValue(char c) noexcept {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Appends two hex digits for each of `count` bytes.
void AppendHex(std::string& text, const unsigned char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        // High half first, so the byte A7 becomes "a7"; the unsigned type keeps both indexes
        // within 0-15.
        text.push_back(HexDigits[bytes[i] >> 4]);
        text.push_back(HexDigits[bytes[i] & 0x0Fu]);
    }
}

// Two hex digits a byte from `text` into `bytes`; false at the first character that is not one.
bool ParseHex(std::string_view text, unsigned char* bytes) noexcept {
    // An odd last character would be ignored, so callers check the length first. On failure the
    // bytes before the bad pair are already written.
    for (std::size_t i = 0; i < text.size() / 2; ++i) {
        const int high = HexValue(text[2 * i]);
        const int low = HexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        bytes[i] = static_cast<unsigned char>((static_cast<unsigned>(high) << 4) |
                                              static_cast<unsigned>(low));
    }
    return true;
}

int Compare(const unsigned char* a, const unsigned char* b, std::size_t count) noexcept {
    const int order = std::memcmp(a, b, count);  // compares as unsigned char
    // memcmp promises only a sign, so the result is brought to exactly -1, 0 or 1.
    return (order > 0) - (order < 0);
}

std::size_t Hash(const unsigned char* bytes, std::size_t count) noexcept {
    std::uint64_t hash = 14695981039346656037u;
    for (std::size_t i = 0; i < count; ++i) {
        // Multiplying after each XOR makes a byte's position count; the unsigned product wraps
        // modulo 2^64.
        hash = (hash ^ bytes[i]) * 1099511628211u;
    }
    if constexpr (sizeof(std::size_t) < sizeof hash) {
        // Where size_t is 32 bits, the upper half is folded into the lower, since the cast below
        // would drop it.
        hash ^= hash >> 32;
    }
    return static_cast<std::size_t>(hash);
}

// Java's long from 8 big-endian bytes, in two's complement, with the streams' own load.
long long LongFromBig64(const unsigned char* bytes) noexcept {
    const std::uint64_t value = detail::LoadBig64(bytes);
    long long result;
    std::memcpy(&result, &value, sizeof result);
    return result;
}

// Shares its name with the size constant, hence the detail:: on the latter. A temporary holder
// lives to the end of the full expression, long enough for the calls below that use its bytes.
struct UuidBytes {
    unsigned char bytes[detail::UuidBytes];
    explicit UuidBytes(const utility::CUUID& id) noexcept { id.ToBytes(bytes); }
};

struct UidBytes {
    unsigned char bytes[detail::UidBytes];
    explicit UidBytes(const utility::CUID& id) noexcept {
        // This ToBytes fills plain char, so the bytes are copied to unsigned ones, which shift and
        // hash without sign extension.
        char raw[detail::UidBytes];
        id.ToBytes(raw);
        std::memcpy(bytes, raw, sizeof bytes);
    }
};

utility::CUUID MakeUuid(const unsigned char* bytes) noexcept {
    return utility::CUUID(reinterpret_cast<const char*>(bytes));
}

// The canonical text's groups, in bytes, and where it has its dashes.
constexpr std::size_t Groups[] = {4, 2, 2, 2, 6};
// Four bytes are eight digits, so the first dash is at 8 and the next at 8 + 1 + 4 = 13; 32 digits
// and 4 dashes make 36.
constexpr std::size_t Dashes[] = {8, 13, 18, 23};
constexpr std::size_t UuidTextSize = 36;

}  // namespace

std::string UuidToString(const utility::CUUID& id) {
    const UuidBytes id_bytes(id);
    std::string text;
    text.reserve(UuidTextSize);
    std::size_t byte = 0;
    for (const std::size_t group : Groups) {
        if (byte != 0) {
            text.push_back('-');
        }
        AppendHex(text, id_bytes.bytes + byte, group);
        byte += group;
    }
    return text;
}

std::optional<utility::CUUID> UuidFromString(std::string_view text) noexcept {
    // With the length fixed at 36 and four places taken by dashes, exactly 32 characters reach
    // digits, which therefore cannot overflow.
    if (text.size() != UuidTextSize) {
        return std::nullopt;
    }
    char digits[2 * detail::UuidBytes];
    std::size_t count = 0;
    std::size_t next_dash = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The bound is tested first because next_dash is 4 after the last dash. A dash anywhere
        // else lands in digits, where ParseHex rejects it.
        if (next_dash < sizeof Dashes / sizeof Dashes[0] && i == Dashes[next_dash]) {
            if (text[i] != '-') {
                return std::nullopt;
            }
            ++next_dash;
        } else {
            digits[count++] = text[i];
        }
    }
    unsigned char bytes[detail::UuidBytes];
    if (!ParseHex(std::string_view(digits, sizeof digits), bytes)) {
        return std::nullopt;
    }
    return MakeUuid(bytes);
}

utility::CUUID NilUuid() noexcept {
    const unsigned char bytes[detail::UuidBytes] = {};
    return MakeUuid(bytes);
}

utility::CUUID UuidFromLongs(long long most, long long least) noexcept {
    unsigned char bytes[detail::UuidBytes];
    // The first long fills bytes 0-7: most = 1 and least = 0 give
    // 00000000-0000-0001-0000-000000000000.
    detail::StoreBig64(bytes, static_cast<std::uint64_t>(most));
    detail::StoreBig64(bytes + 8, static_cast<std::uint64_t>(least));
    return MakeUuid(bytes);
}

long long UuidMostSignificantBits(const utility::CUUID& id) noexcept {
    return LongFromBig64(UuidBytes(id).bytes);
}

long long UuidLeastSignificantBits(const utility::CUUID& id) noexcept {
    return LongFromBig64(UuidBytes(id).bytes + 8);
}

int UuidCompare(const utility::CUUID& a, const utility::CUUID& b) noexcept {
    // The order is that of unsigned bytes, so an identifier starting with 80 sorts after one
    // starting with 7f, though its first long is negative.
    return Compare(UuidBytes(a).bytes, UuidBytes(b).bytes, detail::UuidBytes);
}

std::size_t UuidHash(const utility::CUUID& id) noexcept {
    return Hash(UuidBytes(id).bytes, detail::UuidBytes);
}

std::string UidToHex(const utility::CUID& id) {
    std::string text;
    text.reserve(2 * detail::UidBytes);
    AppendHex(text, UidBytes(id).bytes, detail::UidBytes);
    return text;
}

std::optional<utility::CUID> UidFromHex(std::string_view text) noexcept {
    unsigned char bytes[detail::UidBytes];
    // The length is tested first, so ParseHex writes exactly the 14 bytes there is room for.
    if (text.size() != 2 * detail::UidBytes || !ParseHex(text, bytes)) {
        return std::nullopt;
    }
    return utility::CUID(reinterpret_cast<const char*>(bytes));
}

int UidCompare(const utility::CUID& a, const utility::CUID& b) noexcept {
    return Compare(UidBytes(a).bytes, UidBytes(b).bytes, detail::UidBytes);
}

std::size_t UidHash(const utility::CUID& id) noexcept {
    return Hash(UidBytes(id).bytes, detail::UidBytes);
}

}  // namespace tarvon::io
