// SPDX-License-Identifier: MIT
// Whole values in and out of a stream buffer's own put and get areas. Part of the streams'
// inline fast path, so a public header; not an interface of its own.
//
// The trick: a stream buffer's areas are reached through its protected members (pptr, epptr,
// pbump, gptr, egptr, gbump). A class derived from std::streambuf may name them, and a pointer
// to such a member, formed here, may be applied to any std::streambuf. The class is never
// instantiated; it exists only to form those pointers.
//
// Why it is sound: copying n bytes into the put area and advancing it by n is exactly what n
// calls of sputc do while the area has room; taking n bytes from the get area and advancing it
// is exactly what n calls of sbumpc do while it has them. Neither can fail or throw, so doing
// it in one step changes nothing a caller can observe. When the area is too small, the caller
// goes byte by byte instead.
#pragma once

#include <cstddef>
#include <cstring>
#include <streambuf>

namespace tarvon::io::detail {

class BufferAccess : public std::streambuf {
public:
    // Puts as many of the `count` bytes as the put area has room for, and returns how many.
    static std::size_t Put(std::streambuf& buffer, const char* bytes, std::size_t count) noexcept {
        char* next = (buffer.*&BufferAccess::pptr)();
        char* end = (buffer.*&BufferAccess::epptr)();
        const std::size_t room = next == nullptr ? 0 : static_cast<std::size_t>(end - next);
        const std::size_t run = room < count ? room : count;
        if (run > 0) {
            std::memcpy(next, bytes, run);
            Commit(buffer, run);
        }
        return run;
    }

    // The put area's next `count` bytes, or null if it has no room for them. The caller fills
    // them and then calls Commit with the same count.
    static char* Reserve(std::streambuf& buffer, std::size_t count) noexcept {
        char* next = (buffer.*&BufferAccess::pptr)();
        char* end = (buffer.*&BufferAccess::epptr)();
        return next != nullptr && static_cast<std::size_t>(end - next) >= count ? next : nullptr;
    }

    static void Commit(std::streambuf& buffer, std::size_t count) noexcept {
        // Called through the member pointer right here, not passed on, so that the compiler
        // sees which member it is and inlines it: pbump is a few instructions, a call is more.
        for (; count > Step; count -= Step) {
            (buffer.*&BufferAccess::pbump)(static_cast<int>(Step));
        }
        (buffer.*&BufferAccess::pbump)(static_cast<int>(count));
    }

    // The bytes that the get area holds now: [*next, *next + return value).
    static std::size_t Available(std::streambuf& buffer, const char** next) noexcept {
        const char* start = (buffer.*&BufferAccess::gptr)();
        const char* end = (buffer.*&BufferAccess::egptr)();
        *next = start;
        return start == nullptr ? 0 : static_cast<std::size_t>(end - start);
    }

    // Marks `count` bytes of the get area, no more than Available said, as taken.
    static void Consume(std::streambuf& buffer, std::size_t count) noexcept {
        for (; count > Step; count -= Step) {
            (buffer.*&BufferAccess::gbump)(static_cast<int>(Step));
        }
        (buffer.*&BufferAccess::gbump)(static_cast<int>(count));
    }

    // Takes all `count` bytes from the get area and returns true, or changes nothing and
    // returns false if the area holds fewer.
    static bool Take(std::streambuf& buffer, unsigned char* bytes, std::size_t count) noexcept {
        const char* next = nullptr;
        if (Available(buffer, &next) < count) {
            return false;
        }
        std::memcpy(bytes, next, count);
        Consume(buffer, count);
        return true;
    }

    // The put area's next and end pointers, for a batch that keeps them in locals and hands
    // its advance over through Commit.
    static char* PutNext(std::streambuf& buffer) noexcept {
        return (buffer.*&BufferAccess::pptr)();
    }
    static char* PutEnd(std::streambuf& buffer) noexcept {
        return (buffer.*&BufferAccess::epptr)();
    }
    // Likewise the get area's, handed over through Consume.
    static char* GetNext(std::streambuf& buffer) noexcept {
        return (buffer.*&BufferAccess::gptr)();
    }
    static char* GetEnd(std::streambuf& buffer) noexcept {
        return (buffer.*&BufferAccess::egptr)();
    }

private:
    // pbump and gbump take an int: areas of 2 GiB or more are advanced in steps that fit one.
    static constexpr std::size_t Step = std::size_t{1} << 30;
};

}  // namespace tarvon::io::detail
