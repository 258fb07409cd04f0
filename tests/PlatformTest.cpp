// SPDX-License-Identifier: MIT
// What this target is, printed into the test log, the one platform limit it has, and, on
// 64-bit targets, stream buffer areas larger than one int can advance.
#include "support/Values.h"

#include <tarvon/TvnIOu.h>

#include <gtest/gtest.h>

#include <tarvon/io/detail/BufferAccess.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <sstream>

#if defined(_WIN32)
#if !defined(WIN32_LEAN_AND_MEAN)
#define WIN32_LEAN_AND_MEAN
#endif
#if !defined(NOMINMAX)
#define NOMINMAX
#endif
#include <windows.h>
#undef GetMessage
#else
#include <sys/mman.h>
#endif

namespace {

using namespace tvntest;

TEST(Platform, Describe) {
    const std::uint16_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    const bool little = first == 1;
    const bool signedChar = CHAR_MIN < 0;
    std::ostringstream line;
    line << "platform: " << (little ? "little-endian" : "big-endian") << ", char "
         << (signedChar ? "signed" : "unsigned") << ", long " << sizeof(long) * CHAR_BIT
         << " bits, pointers " << sizeof(void*) * CHAR_BIT << " bits, float returned "
         << (kReturnQuietensNaN ? "in x87 (quietens signalling NaNs)" : "exactly");
    std::cout << line.str() << std::endl;
    RecordProperty("platform", line.str());
}

// The bytes on the stream are exact everywhere; only a value returned in an x87 register
// can lose its signalling bit, and then exactly that bit.
TEST(Platform, SignallingNaNsKeepTheirBytesAndAtMostLoseTheSignal) {
    std::stringstream stream;
    tarvon::io::CDataOutputStream out(stream);
    const Value f = BitsFloat(0x7F800001U);
    const Value d = BitsDouble(0x7FF0000000000001ULL);
    out.WriteFloat(std::get<float>(f));
    out.WriteDouble(std::get<double>(d));
    EXPECT_EQ(Hex(stream.str()), "7F 80 00 01 7F F0 00 00 00 00 00 01");

    tarvon::io::CDataInputStream in(stream);
    const float gotFloat = in.ReadFloat();
    const double gotDouble = in.ReadDouble();
    std::uint32_t floatBits;
    std::uint64_t doubleBits;
    std::memcpy(&floatBits, &gotFloat, 4);
    std::memcpy(&doubleBits, &gotDouble, 8);
    if (kReturnQuietensNaN) {
        // Whether the value passes through an x87 register is the compiler's choice (the reads
        // are inline, so often it does not): exact, or with exactly the quiet bit set.
        EXPECT_TRUE(floatBits == 0x7F800001U || floatBits == 0x7FC00001U) << floatBits;
        EXPECT_TRUE(doubleBits == 0x7FF0000000000001ULL || doubleBits == 0x7FF8000000000001ULL)
            << doubleBits;
    } else {
        EXPECT_EQ(floatBits, 0x7F800001U);
        EXPECT_EQ(doubleBits, 0x7FF0000000000001ULL);
    }
}

#if UINTPTR_MAX > 0xFFFFFFFFU

// Address space of `size` bytes, reserved and never touched (no memory behind it), or null.
class Reserved {
public:
    explicit Reserved(std::size_t size) : m_size(size) {
#if defined(_WIN32)
        m_base = static_cast<char*>(VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS));
#else
        void* p =
            mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        m_base = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
#endif
    }
    ~Reserved() {
        if (m_base == nullptr) return;
#if defined(_WIN32)
        VirtualFree(m_base, 0, MEM_RELEASE);
#else
        munmap(m_base, m_size);
#endif
    }
    Reserved(const Reserved&) = delete;
    Reserved& operator=(const Reserved&) = delete;
    char* Base() const { return m_base; }

private:
    char* m_base = nullptr;
    std::size_t m_size;
};

// Put and get areas over the whole reservation; they are advanced, never read or written.
class HugeAreas : public std::streambuf {
public:
    HugeAreas(char* base, std::size_t size) {
        setg(base, base, base + size);
        setp(base, base + size);
    }
    char* Get() const { return gptr(); }
    char* Put() const { return pptr(); }
};

TEST(Platform, AreasOfMoreThan2GiBAdvanceByTheWholeCount) {
    const std::size_t size = (std::size_t{5} << 30) + 12345;  // past two steps of 2^31 and more
    const Reserved memory(size);
    if (memory.Base() == nullptr) {
        GTEST_SKIP() << "no address space to reserve";
    }
    for (const std::size_t count :
         {std::size_t{1} << 31, (std::size_t{3} << 30) + 1, size - 7, std::size_t{1} << 32}) {
        SCOPED_TRACE(count);
        HugeAreas buf(memory.Base(), size);
        tarvon::io::detail::BufferAccess::Consume(buf, count);
        tarvon::io::detail::BufferAccess::Commit(buf, count);
        EXPECT_EQ(buf.Get(), memory.Base() + count);
        EXPECT_EQ(buf.Put(), memory.Base() + count);
        const char* next = nullptr;
        EXPECT_EQ(tarvon::io::detail::BufferAccess::Available(buf, &next), size - count);
    }
}

#endif

}  // namespace
