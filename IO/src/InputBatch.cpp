// SPDX-License-Identifier: MIT
// CDataInputStream::Batch: the hand-over of a batch's advance, its check of the get area, and
// the reads that go the plain way.
#include <tarvon/io/InputBatch.h>

#include "BatchMisuse.h"
#include "Failure.h"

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
    if (!HandOver(in, area)) {
        Misused(in);
    }
    in.ReadRaw(bytes, count);
    return Open(in);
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

}  // namespace tarvon::io
