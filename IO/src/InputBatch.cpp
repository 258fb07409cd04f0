// SPDX-License-Identifier: MIT
// CDataInputStream::Batch: the hand-over of a batch's advance, its check of the get area, and
// the reads that go the plain way.
#include <tarvon/io/InputBatch.h>

#include "BatchMisuse.h"

namespace tarvon::io {

CDataInputStream::Batch::Batch(CDataInputStream& in) noexcept : m_in(in) { Reload(); }

CDataInputStream::Batch::~Batch() {
    if (!HandOver()) {
        detail::ReportBatchMisuse("a CDataInputStream::Batch ended");
        // Setting the bad flag must not raise the stream's exception here.
        std::ios& ios = m_in.m_ios;
        if (((ios.rdstate() | std::ios_base::badbit) & ios.exceptions()) == 0) {
            ios.setstate(std::ios_base::badbit);
        }
    }
}

void CDataInputStream::Batch::Commit() {
    if (!HandOver()) {
        Misused();
    }
    Reload();
}

bool CDataInputStream::Batch::HandOver() noexcept {
    if (m_start == nullptr) {
        return true;
    }
    std::streambuf* buffer = m_in.m_ios.rdbuf();
    const bool inPlace = buffer == m_buffer && detail::BufferAccess::GetNext(*buffer) == m_start &&
                         detail::BufferAccess::GetEnd(*buffer) == m_end;
    const auto advance = static_cast<std::size_t>(m_next - m_start);
    m_start = m_next = m_end = nullptr;
    m_buffer = nullptr;
    if (!inPlace) {
        return false;
    }
    detail::BufferAccess::Consume(*buffer, advance);
    return true;
}

void CDataInputStream::Batch::Reload() noexcept {
    m_start = m_next = m_end = nullptr;
    m_buffer = nullptr;
    // CanTakeDirectly is false whenever the reader keeps bytes: those reads go through the
    // library, which keeps and hands out the bytes.
    if (!m_in.CanTakeDirectly()) {
        return;
    }
    std::streambuf* buffer = m_in.m_ios.rdbuf();
    if (const char* next = detail::BufferAccess::GetNext(*buffer)) {
        m_buffer = buffer;
        m_start = m_next = next;
        m_end = detail::BufferAccess::GetEnd(*buffer);
    }
}

void CDataInputStream::Batch::Misused() {
    detail::ReportBatchMisuse("a CDataInputStream::Batch was called");
    m_in.m_ios.setstate(std::ios_base::badbit);
}

void CDataInputStream::Batch::TakePlain(unsigned char* bytes, std::size_t count) {
    if (!HandOver()) {
        Misused();
    }
    // Handed over and emptied first: if the plain read throws, the batch holds nothing.
    m_in.ReadRaw(bytes, count);
    Reload();
}

std::u16string CDataInputStream::Batch::ReadUTF() {
    std::u16string units;
    ReadUTF(units);
    return units;
}

void CDataInputStream::Batch::ReadUTF(std::u16string& out) {
    // The plain read decodes straight out of the get area where it holds the whole string.
    if (!HandOver()) {
        Misused();
    }
    m_in.ReadUTF(out);
    Reload();
}

std::string CDataInputStream::Batch::ReadString() {
    std::string utf8;
    ReadString(utf8);
    return utf8;
}

void CDataInputStream::Batch::ReadString(std::string& out) {
    if (!HandOver()) {
        Misused();
    }
    m_in.ReadString(out);
    Reload();
}

}  // namespace tarvon::io
