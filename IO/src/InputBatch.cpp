// SPDX-License-Identifier: MIT
// CDataInputStream::Batch: the hand-over of a batch's advance, its check of the get area, and
// the reads that go the plain way.
#include <tarvon/io/InputBatch.h>

#include <tarvon/io/UTFDataFormatException.h>

#include "BatchMisuse.h"
#include "ByteSwap.h"
#include "Failure.h"
#include "Host.h"
#include "ModifiedUtf8.h"

#include <algorithm>
#include <climits>
#include <new>

namespace tarvon::io {

auto CDataInputStream::Batch::Open(CDataInputStream& in) noexcept -> Area {
    // CanTakeDirectly is false whenever the reader keeps bytes: those reads go through the
    // library, which keeps and hands out the bytes.
    if (!in.CanTakeDirectly()) {
        return Area{};
    }
    std::streambuf* buffer = in.m_ios.rdbuf();
    if (const char* next = detail::BufferAccess::GetNext(*buffer)) {
        return Area{buffer, next, next, detail::BufferAccess::GetEnd(*buffer)};
    }
    return Area{};
}

void CDataInputStream::Batch::Close(CDataInputStream& in, Area area) noexcept {
    if (!HandOver(in, area)) {
        detail::ReportBatchMisuse("a CDataInputStream::Batch ended");
        // Setting the bad flag must not raise the stream's exception here.
        std::ios& ios = in.m_ios;
        if (((ios.rdstate() | std::ios_base::badbit) & ios.exceptions()) == 0) {
            ios.setstate(std::ios_base::badbit);
        }
    }
}

auto CDataInputStream::Batch::CommitIn(CDataInputStream& in, Area area) -> Area {
    if (!HandOver(in, area)) {
        Misused(in);
    }
    return Open(in);
}

bool CDataInputStream::Batch::HandOver(CDataInputStream& in, const Area& area) noexcept {
    if (area.start == nullptr) {
        return true;
    }
    std::streambuf* buffer = in.m_ios.rdbuf();
    if (buffer != area.buffer || detail::BufferAccess::GetNext(*buffer) != area.start ||
        detail::BufferAccess::GetEnd(*buffer) != area.end) {
        return false;
    }
    detail::BufferAccess::Consume(*buffer, static_cast<std::size_t>(area.next - area.start));
    return true;
}

void CDataInputStream::Batch::Misused(CDataInputStream& in) {
    detail::ReportBatchMisuse("a CDataInputStream::Batch was called");
    detail::RecordFailure(in.m_ios, detail::FailureSlot::Reader, EFailure::StreamFailed);
    in.m_ios.setstate(std::ios_base::badbit);
}

// The batch's members are emptied before any of these is called (Release()): if the plain call
// throws, the batch holds nothing.
auto CDataInputStream::Batch::TakePlain(CDataInputStream& in, Area area, unsigned char* bytes,
                                        std::size_t count) -> Area {
    HandOverFirst(in, area);
    in.ReadRaw(bytes, count);
    return Open(in);
}

const char* CDataInputStream::Batch::DecodeUTF(const char* next, const char* end,
                                               std::u16string& out) {
    // The plain read's decoder over the string in the area, its pointers in registers (as the
    // arrays' own ways, below: records read through a batch ran at 0.74x of the plain calls
    // when each string went out of line with the area in memory). Only a whole, well-formed
    // string is taken here; anything else takes nothing and leaves the plain read to take
    // the same bytes and throw at the same one.
    if (end - next < 2) {
        return nullptr;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(next);
    const std::size_t n = (std::size_t{bytes[0]} << 8) | bytes[1];
    if (static_cast<std::size_t>(end - next) - 2 < n) {
        return nullptr;
    }
    const unsigned char* p = bytes + 2;
    try {
        out.resize(n);  // at most one unit a byte
        char16_t* const begin = &out[0];
        char16_t* units = begin;
        detail::DecodeModifiedUtf8(
            n, [&p] { return unsigned{*p++}; }, [&units](char16_t unit) { *units++ = unit; },
            [&p, &units](std::size_t most) {
                const std::size_t k = detail::AsciiBlocks(p, most);
                for (std::size_t i = 0; i < k; ++i) {
                    units[i] = p[i];
                }
                units += k;
                p += k;
                return k;
            });
        out.resize(static_cast<std::size_t>(units - begin));
    } catch (const CUTFDataFormatException&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return next + 2 + n;
}

auto CDataInputStream::Batch::ReadUTFIn(CDataInputStream& in, Area area, std::u16string& out)
    -> Area {
    // The plain read decodes straight out of the get area where it holds the whole string.
    if (!HandOver(in, area)) {
        Misused(in);
    }
    in.ReadUTF(out);
    return Open(in);
}

auto CDataInputStream::Batch::ReadStringIn(CDataInputStream& in, Area area, std::string& out)
    -> Area {
    if (!HandOver(in, area)) {
        Misused(in);
    }
    in.ReadString(out);
    return Open(in);
}

void CDataInputStream::Batch::HandOverFirst(CDataInputStream& in, const Area& area) {
    if (!HandOver(in, area)) {
        Misused(in);
    }
}

const char* CDataInputStream::Batch::WholePayload(const CDataInputStream& in, const char* next,
                                                  const char* end, long long payload) noexcept {
    // Only the common case goes the batch's own way: a payload of one byte or more that the
    // limit takes and the area holds after its count. Everything else (a count of 0 or below,
    // a limit, an area that ends first) is left to the plain read, which reads the count
    // afresh: nothing has been taken yet.
    const auto held = static_cast<unsigned long long>(end - next);
    if (payload <= 0 || held < 4 || static_cast<unsigned long long>(payload) > held - 4 ||
        (in.m_arrayLimit != INT_MAX && payload > in.m_arrayLimit)) {
        return nullptr;
    }
    return next + 4;
}

namespace {

// The array's count, at the start of an area that holds at least 4 bytes (else 0).
long long CountAt(const char* next, const char* end) noexcept {
    if (end - next < 4) {
        return 0;
    }
    unsigned char bytes[4];
    std::memcpy(bytes, next, 4);
    const std::uint32_t bits = detail::LoadBig32(bytes);
    int count;
    std::memcpy(&count, &bits, sizeof count);
    return count;
}

}  // namespace

// (A loop of 1 KiB arrays through a function that took and gave the four-pointer area in
// memory ran at half the speed of the same copies with the pointers in registers, 32 GB/s
// against 64: each copy's source waited on the last call's store of it.)
const char* CDataInputStream::Batch::CopyByteArray(const CDataInputStream& in, const char* next,
                                                   const char* end, char* buffer,
                                                   int* length) noexcept {
    const long long count = CountAt(next, end);
    const char* payload = WholePayload(in, next, end, count);
    if (payload == nullptr || count > *length) {
        return nullptr;
    }
    std::memcpy(buffer, payload, static_cast<std::size_t>(count));
    *length = static_cast<int>(count);
    return payload + count;
}

auto CDataInputStream::Batch::ReadByteArrayIn(CDataInputStream& in, Area area, char* buffer,
                                              int* length) -> Area {
    if (const char* next = CopyByteArray(in, area.next, area.end, buffer, length)) {
        area.next = next;
        return area;
    }
    HandOverFirst(in, area);
    in.ReadByteArray(buffer, length);
    return Open(in);
}

auto CDataInputStream::Batch::ReadByteArrayIn(CDataInputStream& in, Area area,
                                              std::vector<char>& out) -> Area {
    const long long count = CountAt(area.next, area.end);
    if (const char* payload = WholePayload(in, area.next, area.end, count)) {
        try {
            out.assign(payload, payload + count);
        } catch (...) {
            // The values before the array and its count are handed over, as the plain read
            // has taken the count when its allocation fails: none is read again.
            area.next = payload;
            HandOverFirst(in, area);
            throw;
        }
        area.next = payload + count;
        return area;
    }
    HandOverFirst(in, area);
    out = in.ReadByteArray();
    return Open(in);
}

// Characters arrive low byte first: straight out of the area on a little-endian host, where
// that is the units' own form; the plain read's way elsewhere.
const char* CDataInputStream::Batch::CopyCharArray(const CDataInputStream& in, const char* next,
                                                   const char* end, char16_t* buffer,
                                                   int* length) noexcept {
    const long long payload = 2 * CountAt(next, end);
    const char* bytes = WholePayload(in, next, end, payload);
    if (bytes == nullptr || payload > *length || !detail::HostIsLittleEndian()) {
        return nullptr;
    }
    std::memcpy(buffer, bytes, static_cast<std::size_t>(payload));
    *length = static_cast<int>(payload);
    return bytes + payload;
}

auto CDataInputStream::Batch::ReadCharArrayIn(CDataInputStream& in, Area area, char16_t* buffer,
                                              int* length) -> Area {
    if (const char* next = CopyCharArray(in, area.next, area.end, buffer, length)) {
        area.next = next;
        return area;
    }
    HandOverFirst(in, area);
    in.ReadCharArray(buffer, length);
    return Open(in);
}

auto CDataInputStream::Batch::ReadCharArrayIn(CDataInputStream& in, Area area, std::u16string& out)
    -> Area {
    const long long payload = 2 * CountAt(area.next, area.end);
    const char* bytes = WholePayload(in, area.next, area.end, payload);
    if (bytes != nullptr && detail::HostIsLittleEndian()) {
        try {
            out.resize(static_cast<std::size_t>(payload / 2));
        } catch (...) {
            area.next = bytes;  // as for the byte array
            HandOverFirst(in, area);
            throw;
        }
        std::memcpy(&out[0], bytes, static_cast<std::size_t>(payload));
        area.next = bytes + payload;
        return area;
    }
    HandOverFirst(in, area);
    out = in.ReadCharArray();
    return Open(in);
}

// The area is short of the identifier, or empty while the reader keeps bytes for a
// transaction: the plain read, whose short read leaves the missing bytes zero.
auto CDataInputStream::Batch::ReadIdentifierIn(CDataInputStream& in, Area area, char* bytes,
                                               std::size_t count) -> Area {
    HandOverFirst(in, area);
    if (count == 16) {
        in.ReadUUID().ToBytes(reinterpret_cast<unsigned char*>(bytes));
    } else {
        in.ReadUID().ToBytes(bytes);
    }
    return Open(in);
}

const char* CDataInputStream::Batch::CopyWords(const char* next, const char* end, void* values,
                                               std::size_t count, std::size_t width) noexcept {
    if (next == nullptr || static_cast<std::size_t>(end - next) / width < count) {
        return nullptr;
    }
    detail::CopyBig(static_cast<unsigned char*>(values),
                    reinterpret_cast<const unsigned char*>(next), count, width);
    return next + count * width;
}

auto CDataInputStream::Batch::ReadWordsIn(CDataInputStream& in, Area area, void* values,
                                          std::size_t count, std::size_t width) -> Area {
    // The values that the area holds whole, swapped straight out; the rest the plain way, which
    // takes a value cut by the area's end, or one of a transaction, as its single read would.
    auto* out = static_cast<unsigned char*>(values);
    const std::size_t n = std::min(count, static_cast<std::size_t>(area.end - area.next) / width);
    if (n > 0) {
        detail::CopyBig(out, reinterpret_cast<const unsigned char*>(area.next), n, width);
        area.next += n * width;
    }
    if (n == count) {
        return area;
    }
    HandOverFirst(in, area);
    in.ReadWords(out + n * width, count - n, width);
    return Open(in);
}

}  // namespace tarvon::io
