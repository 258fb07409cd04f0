// SPDX-License-Identifier: MIT
// CDataOutputStream::Batch: the hand-over of a batch's bytes, its check of the put area and of
// the stream, and the writes that go the plain way.
#include <tarvon/io/OutputBatch.h>

#include <tarvon/io/IOException.h>

#include "BatchMisuse.h"
#include "ByteSwap.h"
#include "Failure.h"
#include "Host.h"
#include "ModifiedUtf8.h"

#include <algorithm>

namespace tarvon::io {

auto CDataOutputStream::Batch::Open(CDataOutputStream& out) noexcept -> Area {
    if (!out.CanPutDirectly()) {
        return Area{};
    }
    std::streambuf* buffer = out.m_ios.rdbuf();
    if (char* next = detail::BufferAccess::PutNext(*buffer)) {
        return Area{buffer, next, next, detail::BufferAccess::PutEnd(*buffer)};
    }
    return Area{};
}

void CDataOutputStream::Batch::Close(CDataOutputStream& out, Area area) noexcept {
    if (Check(out, area) == Found::Moved) {
        detail::ReportBatchMisuse("a CDataOutputStream::Batch ended");
        // Setting the bad flag must not raise the stream's exception here.
        std::ios& ios = out.m_ios;
        if (((ios.rdstate() | std::ios_base::badbit) & ios.exceptions()) == 0) {
            ios.setstate(std::ios_base::badbit);
        }
    }
}

auto CDataOutputStream::Batch::CommitIn(CDataOutputStream& out, Area area) -> Area {
    switch (Check(out, area)) {
        case Found::Kept:
            break;
        case Found::Moved:
            Misused(out);
            break;
        case Found::Failed:
            detail::RecordFailure(out.m_ios, detail::FailureSlot::Writer, EFailure::StreamFailed);
            throw CIOException();
    }
    return Open(out);
}

auto CDataOutputStream::Batch::Check(CDataOutputStream& out, const Area& area) noexcept -> Found {
    if (area.start == nullptr) {
        return Found::Kept;
    }
    std::streambuf* buffer = out.m_ios.rdbuf();
    if (buffer != area.buffer || detail::BufferAccess::PutNext(*buffer) != area.start ||
        detail::BufferAccess::PutEnd(*buffer) != area.end) {
        return Found::Moved;
    }
    // The batch took the area on a good stream; a flag set since means that the bytes copied
    // would have gone into a stream that was not good, where a plain write puts nothing.
    if (out.m_ios.rdstate() != std::ios_base::goodbit) {
        return Found::Failed;
    }
    const auto advance = static_cast<std::size_t>(area.next - area.start);
    detail::BufferAccess::Commit(*buffer, advance);
    out.Count(advance);
    return Found::Kept;
}

void CDataOutputStream::Batch::HandOverFirst(CDataOutputStream& out, const Area& area) {
    if (Check(out, area) == Found::Moved) {
        Misused(out);
    }
}

void CDataOutputStream::Batch::Misused(CDataOutputStream& out) {
    detail::ReportBatchMisuse("a CDataOutputStream::Batch was called");
    detail::RecordFailure(out.m_ios, detail::FailureSlot::Writer, EFailure::StreamFailed);
    out.m_ios.setstate(std::ios_base::badbit);
}

// The batch's members are emptied before any of these is called (Release()): if the plain call
// throws, the batch holds nothing.
auto CDataOutputStream::Batch::PutPlain(CDataOutputStream& out, Area area, const char* bytes,
                                        std::size_t count) -> Area {
    HandOverFirst(out, area);
    out.WriteRaw(bytes, count);
    return Open(out);
}

char* CDataOutputStream::Batch::EncodeUTF(char* next, char* end, const char16_t* units,
                                          std::size_t count) noexcept {
    // The plain WriteUTF's one pass, into the batch's own room. (Records of an int, a long, a
    // double and two short strings: 0.47x of encoding into plain memory when the area went
    // in and out of this call as a struct in memory, against 0.90x for the plain calls.)
    if (count > detail::OnePassUnits ||
        static_cast<std::size_t>(end - next) < 2 + detail::MaxUnitBytes * count) {
        return nullptr;
    }
    return next + detail::EncodeStringOnePass(units, count, reinterpret_cast<unsigned char*>(next));
}

char* CDataOutputStream::Batch::EncodeTerminatedUTF(char* next, char* end,
                                                    const char16_t* text) noexcept {
    // The text's end is looked for no further than the room could take, so that a long text
    // is scanned here only as far as it would fit; the plain way scans it again.
    const auto room = static_cast<std::size_t>(end - next);
    if (room < 2) {
        return nullptr;
    }
    const std::size_t most = std::min(detail::OnePassUnits, (room - 2) / detail::MaxUnitBytes);
    std::size_t units = 0;
    while (units < most && text[units] != 0) {
        ++units;
    }
    if (text[units] != 0) {
        return nullptr;
    }
    return EncodeUTF(next, end, text, units);
}

auto CDataOutputStream::Batch::WriteUTFIn(CDataOutputStream& out, Area area, const char16_t* text)
    -> Area {
    std::size_t units = 0;
    while (units <= detail::MaxEncodedBytes && text[units] != 0) {
        ++units;
    }
    return WriteUTFIn(out, area, std::u16string_view(text, units));
}

auto CDataOutputStream::Batch::WriteUTFIn(CDataOutputStream& out, Area area,
                                          std::u16string_view text) -> Area {
    if (char* next = EncodeUTF(area.next, area.end, text.data(), text.size())) {
        area.next = next;
        return area;
    }
    HandOverFirst(out, area);
    out.WriteUTF(text);
    return Open(out);
}

auto CDataOutputStream::Batch::WriteStringIn(CDataOutputStream& out, Area area,
                                             std::string_view utf8) -> Area {
    // Ill-formed UTF-8 must throw before any byte is written, so this needs its checking pass
    // whatever the room: the plain call it is.
    HandOverFirst(out, area);
    out.WriteString(utf8);
    return Open(out);
}

// The arrays' own ways take and give the two pointers alone, in registers: a loop of 1 KiB
// arrays through a function that took and gave the four-pointer area in memory ran at half the
// speed of the same copies with the pointers in registers (32 GB/s against 64), the next
// copy's source waiting on the last call's store of it.
char* CDataOutputStream::Batch::CopyUnits(char* next, char* end, const char16_t* units,
                                          std::size_t count) noexcept {
    // On a little-endian host the units' own bytes are the low-byte-first form.
    if (!detail::HostIsLittleEndian() || static_cast<std::size_t>(end - next) / 2 < count) {
        return nullptr;
    }
    std::memcpy(next, units, 2 * count);
    return next + 2 * count;
}

char* CDataOutputStream::Batch::CopyWords(char* next, char* end, const void* values,
                                          std::size_t count, std::size_t width) noexcept {
    if (next == nullptr || static_cast<std::size_t>(end - next) / width < count) {
        return nullptr;
    }
    detail::CopyBig(reinterpret_cast<unsigned char*>(next),
                    static_cast<const unsigned char*>(values), count, width);
    return next + count * width;
}

auto CDataOutputStream::Batch::WriteUnitsIn(CDataOutputStream& out, Area area,
                                            const char16_t* units, std::size_t count) -> Area {
    if (char* next = CopyUnits(area.next, area.end, units, count)) {
        area.next = next;
        return area;
    }
    HandOverFirst(out, area);
    out.WriteUnitsLowFirst(units, count);
    return Open(out);
}

auto CDataOutputStream::Batch::WriteWordsIn(CDataOutputStream& out, Area area, const void* values,
                                            std::size_t count, std::size_t width) -> Area {
    // The values that the room takes whole, swapped straight in; the rest the plain way, which
    // fails at the byte where the single calls would.
    const auto* in = static_cast<const unsigned char*>(values);
    const std::size_t n = std::min(count, static_cast<std::size_t>(area.end - area.next) / width);
    if (n > 0) {
        detail::CopyBig(reinterpret_cast<unsigned char*>(area.next), in, n, width);
        area.next += n * width;
    }
    if (n == count) {
        return area;
    }
    HandOverFirst(out, area);
    out.WriteWords(in + n * width, count - n, width);
    return Open(out);
}

}  // namespace tarvon::io
