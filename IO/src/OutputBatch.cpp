// SPDX-License-Identifier: MIT
// CDataOutputStream::Batch: the hand-over of a batch's bytes, its check of the put area, and
// the writes that go the plain way.
#include <tarvon/io/OutputBatch.h>

#include "BatchMisuse.h"
#include "ModifiedUtf8.h"

namespace tarvon::io {

CDataOutputStream::Batch::Batch(CDataOutputStream& out) noexcept : m_out(out) { Reload(); }

CDataOutputStream::Batch::~Batch() {
    if (!HandOver()) {
        detail::ReportBatchMisuse("a CDataOutputStream::Batch ended");
        // Setting the bad flag must not raise the stream's exception here.
        std::ios& ios = m_out.m_ios;
        if (((ios.rdstate() | std::ios_base::badbit) & ios.exceptions()) == 0) {
            ios.setstate(std::ios_base::badbit);
        }
    }
}

void CDataOutputStream::Batch::Commit() {
    if (!HandOver()) {
        Misused();
    }
    Reload();
}

bool CDataOutputStream::Batch::HandOver() noexcept {
    if (m_start == nullptr) {
        return true;
    }
    std::streambuf* buffer = m_out.m_ios.rdbuf();
    const bool inPlace = buffer == m_buffer && detail::BufferAccess::PutNext(*buffer) == m_start &&
                         detail::BufferAccess::PutEnd(*buffer) == m_end;
    const auto advance = static_cast<std::size_t>(m_next - m_start);
    m_start = m_next = m_end = nullptr;
    m_buffer = nullptr;
    if (!inPlace) {
        return false;
    }
    detail::BufferAccess::Commit(*buffer, advance);
    m_out.Count(advance);
    return true;
}

void CDataOutputStream::Batch::Reload() noexcept {
    m_start = m_next = m_end = nullptr;
    m_buffer = nullptr;
    if (!m_out.CanPutDirectly()) {
        return;
    }
    std::streambuf* buffer = m_out.m_ios.rdbuf();
    if (char* next = detail::BufferAccess::PutNext(*buffer)) {
        m_buffer = buffer;
        m_start = m_next = next;
        m_end = detail::BufferAccess::PutEnd(*buffer);
    }
}

void CDataOutputStream::Batch::Misused() {
    detail::ReportBatchMisuse("a CDataOutputStream::Batch was called");
    m_out.m_ios.setstate(std::ios_base::badbit);
}

void CDataOutputStream::Batch::PutPlain(const char* bytes, std::size_t count) {
    if (!HandOver()) {
        Misused();
    }
    // Handed over and emptied first: if the plain write throws, the batch holds nothing.
    m_out.WriteRaw(bytes, count);
    Reload();
}

void CDataOutputStream::Batch::WriteUTF(const char16_t* text) {
    std::size_t units = 0;
    while (units <= detail::MaxEncodedBytes && text[units] != 0) {
        ++units;
    }
    WriteUTF(std::u16string_view(text, units));
}

void CDataOutputStream::Batch::WriteUTF(std::u16string_view text) {
    // The plain WriteUTF's one pass, into the batch's own room.
    if (text.size() <= detail::OnePassUnits &&
        static_cast<std::size_t>(m_end - m_next) >= 2 + detail::MaxUnitBytes * text.size()) {
        m_next += detail::EncodeStringOnePass(text.data(), text.size(),
                                              reinterpret_cast<unsigned char*>(m_next));
        return;
    }
    if (!HandOver()) {
        Misused();
    }
    m_out.WriteUTF(text);
    Reload();
}

void CDataOutputStream::Batch::WriteString(std::string_view utf8) {
    // Ill-formed UTF-8 must throw before any byte is written, so this needs its checking pass
    // whatever the room: the plain call it is.
    if (!HandOver()) {
        Misused();
    }
    m_out.WriteString(utf8);
    Reload();
}

}  // namespace tarvon::io
