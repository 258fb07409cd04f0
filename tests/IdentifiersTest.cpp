// SPDX-License-Identifier: MIT
// The identifiers' free functions: the canonical text both ways, Java's two longs and the bytes
// Java's data streams give for them, the unsigned-byte ordering, std::hash and CUID's hex.
#include "support/Bytes.h"

#include <tarvon/TvnIOu.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

using tarvon::io::CDataInputStream;
using tarvon::io::CDataOutputStream;
using tarvon::utility::CUID;
using tarvon::utility::CUUID;
using namespace tarvon::io;

// The explicit length keeps zero bytes, at which a string built from the pointer alone would stop.
std::string BytesOf(const CUUID& id) {
    unsigned char bytes[16];
    id.ToBytes(bytes);
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// The temporary from FromHex lives until the end of the full expression, so its bytes are there
// while the constructor reads them. The text must spell at least 16 bytes here and 14 for a CUID,
// as no length is passed on.
CUUID UuidOfHex(const std::string& hex) { return CUUID(tvntest::FromHex(hex).data()); }
CUID UidOfHex(const std::string& hex) { return CUID(tvntest::FromHex(hex).data()); }

// What Java's `new UUID(most, least)` gives: its toString() and the 16 bytes that
// DataOutputStream's writeLong(most); writeLong(least) writes.
struct JavaRow {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits or underscores.
    const char* name;
    unsigned long long most;  // the long's bit pattern
    unsigned long long least;
    // Lower case, because the output of UuidToString is compared with it exactly.
    const char* text;
    const char* bytes;
};

// Copies the bits rather than converting the number, so ~0ull becomes -1 and 0x8000000000000000
// becomes the smallest long long.
long long Signed(unsigned long long bits) {
    long long value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The rows cover each combination of sign bits in the two longs. In SmallLongs, 1 fills the first
// three groups as 00000000-0000-0001 and 2 fills the last two as 0000-000000000002, which shows
// where the halves meet.
const JavaRow kJavaRows[] = {
    {"Nil", 0, 0, "00000000-0000-0000-0000-000000000000",
     "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
    {"AllOnes", ~0ull, ~0ull, "ffffffff-ffff-ffff-ffff-ffffffffffff",
     "ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff"},
    {"SmallLongs", 1, 2, "00000000-0000-0001-0000-000000000002",
     "00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 02"},
    {"NegativeLeast", 0x123e4567e89b12d3ull, 0xa456426614174000ull,
     "123e4567-e89b-12d3-a456-426614174000", "12 3e 45 67 e8 9b 12 d3 a4 56 42 66 14 17 40 00"},
    {"BothNegative", 0xf81d4fae7dec11d0ull, 0xa76500a0c91e6bf6ull,
     "f81d4fae-7dec-11d0-a765-00a0c91e6bf6", "f8 1d 4f ae 7d ec 11 d0 a7 65 00 a0 c9 1e 6b f6"},
    {"LongMinAndMax", 0x8000000000000000ull, 0x7fffffffffffffffull,
     "80000000-0000-0000-7fff-ffffffffffff", "80 00 00 00 00 00 00 00 7f ff ff ff ff ff ff ff"},
    {"EveryDigit", 0x0123456789abcdefull, 0xfedcba9876543210ull,
     "01234567-89ab-cdef-fedc-ba9876543210", "01 23 45 67 89 ab cd ef fe dc ba 98 76 54 32 10"},
};

// Has no members of its own; it only gives the parameterised suite its name and row type.
class JavaUuid : public ::testing::TestWithParam<JavaRow> {};

TEST_P(JavaUuid, LongsTextAndStreamBytesAgreeWithJava) {
    const JavaRow& row = GetParam();
    const long long most = Signed(row.most);
    const long long least = Signed(row.least);
    const CUUID id = UuidFromLongs(most, least);
    // Both sides pass through Hex, so the spacing and case used in the table do not matter.
    EXPECT_EQ(tvntest::Hex(BytesOf(id)), tvntest::Hex(tvntest::FromHex(row.bytes)));
    EXPECT_EQ(UuidToString(id), row.text);
    EXPECT_EQ(UuidMostSignificantBits(id), most);
    EXPECT_EQ(UuidLeastSignificantBits(id), least);

    const std::optional<CUUID> parsed = UuidFromString(row.text);
    // Stops the test here if nothing was parsed, since the next line dereferences the optional.
    ASSERT_TRUE(parsed.has_value());
    EXPECT_TRUE(*parsed == id);
    std::string upper = row.text;
    for (char& c : upper) {
        // std::toupper is undefined for negative values other than EOF, hence the cast to unsigned
        // char. Digits and dashes come back unchanged.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    const std::optional<CUUID> parsedUpper = UuidFromString(upper);
    ASSERT_TRUE(parsedUpper.has_value());
    EXPECT_TRUE(*parsedUpper == id);

    // WriteUUID writes what Java's writeLong(most); writeLong(least) writes, and Java's
    // readLong twice reads the two longs back from it.
    std::ostringstream viaUuid;
    CDataOutputStream(viaUuid).WriteUUID(id);
    std::ostringstream viaLongs;
    CDataOutputStream longsOut(viaLongs);
    longsOut.WriteLong(most);
    longsOut.WriteLong(least);
    EXPECT_EQ(tvntest::Hex(viaUuid.str()), tvntest::Hex(viaLongs.str()));
    std::istringstream source(viaUuid.str());
    CDataInputStream in(source);
    EXPECT_EQ(in.ReadLong(), most);
    EXPECT_EQ(in.ReadLong(), least);
}

INSTANTIATE_TEST_SUITE_P(Identifiers, JavaUuid, ::testing::ValuesIn(kJavaRows),
                         [](const ::testing::TestParamInfo<JavaRow>& row) {
                             // gtest appends this to the test's name, so a failing row shows as
                             // Nil or AllOnes instead of an index.
                             return std::string(row.param.name);
                         });

TEST(Identifiers, NilIsSixteenZeroBytes) {
    EXPECT_EQ(BytesOf(NilUuid()), std::string(16, '\0'));
    EXPECT_EQ(UuidToString(NilUuid()), "00000000-0000-0000-0000-000000000000");
}

TEST(Identifiers, MixedCaseTextParses) {
    const std::optional<CUUID> id = UuidFromString("F81d4FAE-7dEc-11D0-A765-00a0C91e6Bf6");
    ASSERT_TRUE(id.has_value());
    // The case of the input is not kept: the text comes back in lower case.
    EXPECT_EQ(UuidToString(*id), "f81d4fae-7dec-11d0-a765-00a0c91e6bf6");
}

TEST(Identifiers, TextThatIsNotCanonicalIsRefused) {
    // Many entries have the right 36 characters, so a length check alone would not refuse them.
    // Characters that sit next to a digit range catch a bound that is off by one. The last entry
    // gives its length explicitly, so that the NUL counts as its 36th character.
    const std::string refused[] = {
        "",
        "f81d4fae-7dec-11d0-a765-00a0c91e6bf",    // 35 characters
        "f81d4fae-7dec-11d0-a765-00a0c91e6bf66",  // 37
        "f81d4fae7dec-11d0-a765-00a0c91e6bf6a",   // the first dash moved
        "f81d4fae-7dec-11d0-a76500a0c91e6bf6-",   // the last dash moved
        "f81d4fae-7dec-11d0-a765+00a0c91e6bf6",   // another separator
        "f81d4fae-7dec-11d0-a765-00a0c91e6bg6",   // not a hex digit
        "f81d4fae-7dec-11d0-a765-00a0c91e6b 6",   // a blank
        "f81d4fae-7dec-11d0-a765-00a0c91e6b:6",   // just after '9'
        "f81d4fae-7dec-11d0-a765-00a0c91e6b@6",   // just before 'A'
        "f81d4fae-7dec-11d0-a765-00a0c91e6b`6",   // just before 'a'
        "{f81d4fae-7dec-11d0-a765-00a0c91e6bf}",  // braces
        "urn:uuid:f81d4fae-7dec-11d0-a765-00a0c",
        "1-2-3-4-5",  // Java's fromString takes it
        std::string("f81d4fae-7dec-11d0-a765-00a0c91e6bf\0", 36),
    };
    for (const std::string& text : refused) {
        EXPECT_FALSE(UuidFromString(text).has_value()) << '"' << text << '"';
    }
}

// Unsigned bytes, byte 0 first: not Java's compareTo, which compares signed longs.
TEST(Identifiers, OrderIsByUnsignedBytesNotJavasSignedLongs) {
    const CUUID low = UuidFromLongs(1, 0);
    // -1 fills the first eight bytes with ff, while 1 leaves byte 0 at 00, so by unsigned bytes
    // high comes after low although it is the smaller signed long.
    const CUUID high = UuidFromLongs(-1, 0);  // Java: high.compareTo(low) < 0
    EXPECT_LT(UuidCompare(low, high), 0);
    EXPECT_GT(UuidCompare(high, low), 0);
    EXPECT_EQ(UuidCompare(high, UuidFromLongs(-1, 0)), 0);
    EXPECT_TRUE(UuidLess()(low, high));
    EXPECT_FALSE(UuidLess()(high, low));
    // std::map needs a strict ordering, in which no key is less than itself.
    EXPECT_FALSE(UuidLess()(low, low));
    // A difference in the last byte only, across the sign bit of a char.
    const CUUID last7f = UuidOfHex("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 7f");
    // As a signed char 0x80 is -128 and would sort below 0x7f, which is 127, so a comparison of
    // plain chars would fail here on some targets.
    const CUUID last80 = UuidOfHex("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 80");
    EXPECT_LT(UuidCompare(last7f, last80), 0);
    EXPECT_GT(UuidCompare(last80, last7f), 0);

    std::map<CUUID, int, UuidLess> sorted;
    for (const JavaRow& row : kJavaRows) {
        // emplace drops a key that is already present, so the size check at the end also shows
        // that no two rows compare equal.
        sorted.emplace(UuidFromLongs(Signed(row.most), Signed(row.least)), 0);
    }
    std::vector<std::string> texts;
    for (const auto& entry : sorted) {
        texts.push_back(UuidToString(entry.first));
    }
    // This holds because the text is lower case with its dashes at fixed places, and in ASCII the
    // digits come before a to f.
    EXPECT_TRUE(std::is_sorted(texts.begin(), texts.end())) << "the text's order is the bytes'";
    EXPECT_EQ(texts.size(), std::size(kJavaRows));
}

// Sets a single bit in one byte at a time and collects the hashes; a byte the hash ignored would
// give the same value as another entry and leave the set too small.
TEST(Identifiers, HashSeesEveryByte) {
    std::unordered_set<std::size_t> uuidHashes;
    std::unordered_set<std::size_t> uidHashes;
    for (std::size_t byte = 0; byte < 16; ++byte) {
        std::string bytes(16, '\0');
        bytes[byte] = '\x01';
        const CUUID id(bytes.data());
        // Hashing a copy shows that the result depends on the bytes and not on the object's
        // address.
        EXPECT_EQ(std::hash<CUUID>()(id), std::hash<CUUID>()(CUUID(id))) << byte;
        EXPECT_EQ(std::hash<CUUID>()(id), UuidHash(id));
        uuidHashes.insert(std::hash<CUUID>()(id));
        // A CUID has 14 bytes, so for bytes 14 and 15 it would be all zeros and add a fifteenth
        // hash to the set.
        if (byte < 14) {
            uidHashes.insert(std::hash<CUID>()(CUID(bytes.data())));
        }
    }
    uuidHashes.insert(std::hash<CUUID>()(NilUuid()));
    // Sixteen identifiers with one byte set, and the nil one.
    EXPECT_EQ(uuidHashes.size(), 17u);
    EXPECT_EQ(uidHashes.size(), 14u);

    // The repeated (1, 2) is stored once, while (2, 1) stays apart from it although the same two
    // numbers are merely swapped.
    std::unordered_set<CUUID> set{UuidFromLongs(1, 2), UuidFromLongs(1, 2), UuidFromLongs(2, 1)};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(set.count(UuidFromLongs(2, 1)), 1u);
}

// The hash is 64-bit FNV-1a over the bytes, folded to a 32-bit std::size_t: the same value on
// every machine of one width, whatever its byte order (values from an independent FNV-1a).
TEST(Identifiers, HashIsTheSameOnEveryMachine) {
    // The first constant fits a long long as it stands; the second has its top bit set and so goes
    // through Signed.
    const CUUID java = UuidFromLongs(0x123e4567e89b12d3, Signed(0xa456426614174000ull));
    const CUID zeros(std::string(14, '\0').data());
    // Outside a template the branch not taken is still compiled, so the 64-bit constants need
    // their casts on 32-bit targets too.
    if constexpr (sizeof(std::size_t) == 8) {
        EXPECT_EQ(UuidHash(NilUuid()), static_cast<std::size_t>(0x88201fb960ff6465ull));
        EXPECT_EQ(UuidHash(java), static_cast<std::size_t>(0x7f0c9ad0139933e0ull));
        EXPECT_EQ(UidHash(zeros), static_cast<std::size_t>(0x8df352d4f9fa3addull));
    } else {
        // The fold is the exclusive or of the two halves of the 64-bit hash: 0x88201fb9 ^
        // 0x60ff6465 = 0xe8df7bdc.
        EXPECT_EQ(UuidHash(NilUuid()), static_cast<std::size_t>(0xe8df7bdcu));
        EXPECT_EQ(UuidHash(java), static_cast<std::size_t>(0x6c95a930u));
        EXPECT_EQ(UidHash(zeros), static_cast<std::size_t>(0x74096809u));
    }
}

TEST(Identifiers, UidHexBothWays) {
    const CUID id = UidOfHex("00 01 7f 80 9a bc de ff 10 20 30 40 50 6f");
    EXPECT_EQ(UidToHex(id), "00017f809abcdeff10203040506f");
    const std::optional<CUID> back = UidFromHex("00017F809ABCDEFF10203040506F");
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(*back == id);
    // In turn: nothing, 27 digits, 29 digits, and two texts of the right 28 characters that
    // contain a g and a dash.
    for (const char* refused : {"", "00017f809abcdeff10203040506", "00017f809abcdeff1020304050600",
                                "00017f809abcdeff10203040506g", "00017f80-abcdeff102030405060"}) {
        EXPECT_FALSE(UidFromHex(refused).has_value()) << refused;
    }

    const CUID low = UidOfHex("7f 00 00 00 00 00 00 00 00 00 00 00 00 00");
    const CUID high = UidOfHex("80 00 00 00 00 00 00 00 00 00 00 00 00 00");
    // Differs from low in the last byte alone, so the comparison has to run through all 14 bytes
    // to tell them apart.
    const CUID lastHigh = UidOfHex("7f 00 00 00 00 00 00 00 00 00 00 00 00 01");
    EXPECT_LT(UidCompare(low, high), 0);
    EXPECT_GT(UidCompare(high, low), 0);
    EXPECT_EQ(UidCompare(low, CUID(low)), 0);
    EXPECT_LT(UidCompare(low, lastHigh), 0);
    EXPECT_TRUE(UidLess()(low, high));
    EXPECT_FALSE(UidLess()(high, low));
    EXPECT_EQ(std::hash<CUID>()(id), UidHash(id));
}

}  // namespace
