// SPDX-License-Identifier: MIT
// WriteBuffer::Patch: bytes put are written over where they are (the buffer, or the file where
// they went already), and a range not all put is refused without touching anything.
#include "files/WriteBuffer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The buffer holds 64 KiB: 70000 bytes put leave 65536 in the file and 4464 in the buffer.
constexpr std::uint64_t kPut = 70000;
constexpr std::uint64_t kDrained = 65536;

struct PatchCase {
    const char* name;
    std::uint64_t offset;
    std::size_t size;
    bool accepted;
};

void PrintTo(const PatchCase& c, std::ostream* os) {
    *os << c.name << " (offset " << c.offset << ", size " << c.size << ")";
}

const PatchCase kCases[] = {
    {"first_bytes_in_the_file", 0, 4, true},
    {"across_file_and_buffer", kDrained - 2, 4, true},
    {"in_the_buffer", kDrained + 10, 4, true},
    {"the_last_byte_put", kPut - 1, 1, true},
    {"nothing_at_the_end", kPut, 0, true},
    {"one_byte_past_the_end", kPut - 3, 4, false},
    {"starting_at_the_end", kPut, 1, false},
    {"nothing_past_the_end", kPut + 1, 0, false},
    {"in_the_buffer_s_room_but_not_put", kPut + 100, 4, false},
    {"a_sum_that_wraps", UINT64_MAX - 1, 4, false},
};

class Patch : public testing::TestWithParam<PatchCase> {};

std::string ReadFile(int fd) {
    std::string bytes(static_cast<std::size_t>(::lseek(fd, 0, SEEK_END)), '\0');
    EXPECT_EQ(::pread(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    return bytes;
}

TEST_P(Patch, WritesWhatWasPutAndRefusesTheRest) {
    const PatchCase& c = GetParam();
    char name[] = "/tmp/tvnio-writebuffer-XXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    ::unlink(name);
    std::string expected(kPut, '.');
    {
        tvnio::WriteBuffer buffer(fd);
        std::ostream out(&buffer);
        out.write(expected.data(), static_cast<std::streamsize>(expected.size()));
        ASSERT_EQ(buffer.Put(), kPut);
        const std::string patch(c.size, 'P');
        EXPECT_EQ(buffer.Patch(c.offset, patch.data(), patch.size()), c.accepted);
        if (c.accepted) {
            expected.replace(static_cast<std::size_t>(c.offset), c.size, patch);
            EXPECT_EQ(buffer.Error(), 0);
            EXPECT_TRUE(out.flush());
        } else {
            // Refused as a failed write is: the buffer fails from here on, with its reason.
            EXPECT_EQ(buffer.Error(), EINVAL);
            EXPECT_FALSE(buffer.Patch(0, "x", 1));
            EXPECT_FALSE(out.flush());
            expected.resize(kDrained);  // what was buffered is not written after a failure
        }
    }
    EXPECT_EQ(ReadFile(fd), expected);
    ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(WriteBuffer, Patch, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PatchCase>& row) {
                             return std::string(row.param.name);
                         });

}  // namespace
