// SPDX-License-Identifier: MIT
// CDataOutputStream::Batch: the hand-over of a batch's bytes, its check of the put area, and
// the writes that go the plain way.
#include <tarvon/io/OutputBatch.h>

#include "BatchMisuse.h"
#include "Failure.h"
#include "ModifiedUtf8.h"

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
    if (!HandOver(out, area)) {
        detail::ReportBatchMisuse("a CDataOutputStream::Batch ended");
        // Setting the bad flag must not raise the stream's exception here.
        std::ios& ios = out.m_ios;
        if (((ios.rdstate() | std::ios_base::badbit) & ios.exceptions()) == 0) {
            ios.setstate(std::ios_base::badbit);
        }
    }
}

auto CDataOutputStream::Batch::CommitIn(CDataOutputStream& out, Area area) -> Area {
    if (!HandOver(out, area)) {
        Misused(out);
    }
    return Open(out);
}

bool CDataOutputStream::Batch::HandOver(CDataOutputStream& out, const Area& area) noexcept {
    if (area.start == nullptr) {
        return true;
    }
    std::streambuf* buffer = out.m_ios.rdbuf();
    if (buffer != area.buffer || detail::BufferAccess::PutNext(*buffer) != area.start ||
        detail::BufferAccess::PutEnd(*buffer) != area.end) {
        return false;
    }
    const auto advance = static_cast<std::size_t>(area.next - area.start);
    detail::BufferAccess::Commit(*buffer, advance);
    out.Count(advance);
    return true;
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
    if (!HandOver(out, area)) {
        Misused(out);
    }
    out.WriteRaw(bytes, count);
    return Open(out);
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
    // The plain WriteUTF's one pass, into the batch's own room.
    if (text.size() <= detail::OnePassUnits &&
        static_cast<std::size_t>(area.end - area.next) >= 2 + detail::MaxUnitBytes * text.size()) {
        area.next += detail::EncodeStringOnePass(text.data(), text.size(),
                                                 reinterpret_cast<unsigned char*>(area.next));
        return area;
    }
    if (!HandOver(out, area)) {
        Misused(out);
    }
    out.WriteUTF(text);
    return Open(out);
}

auto CDataOutputStream::Batch::WriteStringIn(CDataOutputStream& out, Area area,
                                             std::string_view utf8) -> Area {
    // Ill-formed UTF-8 must throw before any byte is written, so this needs its checking pass
    // whatever the room: the plain call it is.
    if (!HandOver(out, area)) {
        Misused(out);
    }
    out.WriteString(utf8);
    return Open(out);
}

}  // namespace tarvon::io
