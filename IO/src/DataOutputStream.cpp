// SPDX-License-Identifier: MIT
#include <tarvon/io/DataOutputStream.h>

#include <tarvon/io/IOException.h>
#include <tarvon/io/UTFDataFormatException.h>

#include "Compiler.h"
#include "Failure.h"
#include "Host.h"
#include "Identifiers.h"
#include "ModifiedUtf8.h"
#include "Utf8.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace tarvon::io {

CDataOutputStream::CDataOutputStream(std::ostream& stream) noexcept
    : m_stream(stream), m_ios(stream) {}

CDataOutputStream::CDataOutputStream(const CDataOutputStream& other) noexcept
    : m_stream(other.m_stream), m_ios(other.m_ios), m_written(other.m_written) {}

CDataOutputStream::~CDataOutputStream() = default;

namespace {

using Traits = std::ostream::traits_type;

// Collects encoded bytes on the stack and hands them to `flush` a chunk at a time, so that
// long texts and arrays are written without allocating.
template <typename Flush>
class Chunker {
public:
    explicit Chunker(Flush flush) : m_flush(flush) {}
    // Room for `size` more bytes (at most sizeof m_bytes); Commit says how many were used.
    unsigned char* Room(std::size_t size) {
        if (m_used + size > sizeof m_bytes) {
            Finish();
        }
        return m_bytes + m_used;
    }
    void Commit(std::size_t size) { m_used += size; }
    void Finish() {
        m_flush(m_bytes, m_used);
        m_used = 0;
    }

private:
    Flush m_flush;
    unsigned char m_bytes[256];
    std::size_t m_used = 0;
};

}  // namespace

// Out of line: WriteRaw is inlined into every write, and stays a test and a copy only if the
// cases that move the bytes in pieces live here.
TVNIOU_NOINLINE void CDataOutputStream::WriteRawPiecewise(const char* bytes, std::size_t count) {
    if (CanPutDirectly()) {
        PutDirect(bytes, count);
    } else {
        PutLiteral(bytes, count);
    }
}

void CDataOutputStream::PutLiteral(const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        try {
            m_stream.put(bytes[i]);
        } catch (...) {  // the stream's own exception, by its mask
            Fail(EFailure::StreamFailed);
            throw;
        }
        if (!m_ios.good()) {
            Fail(EFailure::StreamFailed);
            throw CIOException();
        }
        Count(1);
    }
}

void CDataOutputStream::PutDirect(const char* bytes, std::size_t count) {
    // What ostream::put does for each byte on a good, untied, unmasked stream, a run at a
    // time: whatever the put area has room for is copied in; a byte that finds it full goes
    // through sputc, which makes the buffer make room. A refused byte, or one whose buffer
    // throws, sets the bad flag, and exactly the bytes before it have been taken.
    std::streambuf& buffer = *m_ios.rdbuf();
    std::size_t put = 0;
    bool refused = false;
    try {
        while (put < count) {
            const std::size_t run = detail::BufferAccess::Put(buffer, bytes + put, count - put);
            if (run > 0) {
                put += run;
            } else if (Traits::eq_int_type(buffer.sputc(bytes[put]), Traits::eof())) {
                refused = true;
                break;
            } else {
                ++put;
            }
        }
#if defined(TVNIOU_FORCED_UNWIND)
    } catch (abi::__forced_unwind&) {
        Count(put);
        Fail(EFailure::StreamFailed);
        m_ios.setstate(std::ios_base::badbit);
        throw;
#endif
    } catch (...) {
        refused = true;
    }
    Count(put);
    if (refused) {
        Fail(EFailure::StreamFailed);
        m_ios.setstate(std::ios_base::badbit);
        throw CIOException();
    }
}

void CDataOutputStream::Write(const char* buffer, int offset, int length) {
    if (length <= 0) {
        return;
    }
    WriteRaw(buffer + offset, static_cast<std::size_t>(length));
}

void CDataOutputStream::WriteBytes(const char16_t* text) {
    Chunker chunk([this](const unsigned char* p, std::size_t n) { WriteRaw(p, n); });
    for (; *text != 0; ++text) {
        *chunk.Room(1) = static_cast<unsigned char>(*text & 0xFFU);
        chunk.Commit(1);
    }
    chunk.Finish();
}

void CDataOutputStream::WriteChars(const char16_t* text) {
    Chunker chunk([this](const unsigned char* p, std::size_t n) { WriteRaw(p, n); });
    for (; *text != 0; ++text) {
        detail::StoreBig16(chunk.Room(2), *text);
        chunk.Commit(2);
    }
    chunk.Finish();
}

void CDataOutputStream::WriteUTF(const char16_t* text) {
    // Every unit takes at least one byte, so a text that fits has at most 65 535 units: look
    // for its end no further than that.
    std::size_t units = 0;
    while (units <= detail::MaxEncodedBytes && text[units] != 0) {
        ++units;
    }
    WriteUTF(std::u16string_view(text, units));
}

void CDataOutputStream::WriteUTF(std::u16string_view text) {
    // One pass, where the put area has room for the text's largest encoding and the text is
    // short enough that no encoding of it can exceed the limit: the units go straight in and
    // the count goes in last. Every byte the pass writes is committed, so the area beyond
    // holds nothing of ours. (Records of two short strings: 0.51x to 0.74x of encoding into
    // plain memory, against the two passes.)
    if (text.size() <= detail::OnePassUnits && CanPutDirectly()) {
        std::streambuf& buffer = *m_ios.rdbuf();
        if (char* area =
                detail::BufferAccess::Reserve(buffer, 2 + detail::MaxUnitBytes * text.size())) {
            const std::size_t written = detail::EncodeStringOnePass(
                text.data(), text.size(), reinterpret_cast<unsigned char*>(area));
            detail::BufferAccess::Commit(buffer, written);
            Count(written);
            return;
        }
    }
    // First pass: the encoded size, known to fit before any byte is written.
    if (text.size() > detail::MaxEncodedBytes) {
        Fail(EFailure::TextTooLong);
        throw CUTFDataFormatException();
    }
    const std::size_t size = detail::EncodedSize(text.data(), text.size());
    if (size > detail::MaxEncodedBytes) {
        Fail(EFailure::TextTooLong);
        throw CUTFDataFormatException();
    }
    WriteEncodedString(text.data(), text.size(), size);
}

void CDataOutputStream::WriteEncodedString(const char16_t* units, std::size_t count,
                                           std::size_t encodedSize) {
    if (CanPutDirectly()) {
        std::streambuf& buffer = *m_ios.rdbuf();
        if (char* area = detail::BufferAccess::Reserve(buffer, 2 + encodedSize)) {
            // Room for all of it: encode straight into the stream buffer.
            auto* out = reinterpret_cast<unsigned char*>(area);
            detail::StoreBig16(out, static_cast<std::uint16_t>(encodedSize));
            detail::EncodeUnits(units, count, out + 2);
            detail::BufferAccess::Commit(buffer, 2 + encodedSize);
            Count(2 + encodedSize);
            return;
        }
    }
    // Second pass: the count, then the units, encoded a chunk at a time on the stack.
    Chunker chunk([this](const unsigned char* p, std::size_t n) { WriteRaw(p, n); });
    detail::StoreBig16(chunk.Room(2), static_cast<std::uint16_t>(encodedSize));
    chunk.Commit(2);
    constexpr std::size_t Slice = 64;  // units; at most 192 bytes encoded
    for (std::size_t i = 0; i < count; i += Slice) {
        const std::size_t n = count - i < Slice ? count - i : Slice;
        unsigned char* out = chunk.Room(n * detail::MaxUnitBytes);
        chunk.Commit(static_cast<std::size_t>(detail::EncodeUnits(units + i, n, out) - out));
    }
    chunk.Finish();
}

void CDataOutputStream::WriteString(std::string_view utf8) {
    const auto* begin = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = begin + utf8.size();
    // First pass: check every sequence and add up the encoded size.
    std::size_t size = 0;
    for (const unsigned char* p = begin; p < end;) {
        const unsigned char* start = p;
        char32_t cp = 0;
        if (!detail::DecodeUtf8(&p, end, &cp)) {
            Fail(EFailure::MalformedText);
            throw CUTFDataFormatException();
        }
        // U+0000 takes C0 80, a supplementary character two three-byte units.
        size += cp == 0 ? 2 : cp > 0xFFFF ? 6 : static_cast<std::size_t>(p - start);
        if (size > detail::MaxEncodedBytes) {
            Fail(EFailure::TextTooLong);
            throw CUTFDataFormatException();
        }
    }
    // Second pass: the count, then the bytes, a chunk at a time on the stack.
    Chunker chunk([this](const unsigned char* p, std::size_t n) { WriteRaw(p, n); });
    detail::StoreBig16(chunk.Room(2), static_cast<std::uint16_t>(size));
    chunk.Commit(2);
    for (const unsigned char* p = begin; p < end;) {
        const unsigned char* start = p;
        char32_t cp = 0;
        detail::DecodeUtf8(&p, end, &cp);
        unsigned char* out = chunk.Room(2 * detail::MaxUnitBytes);
        if (cp == 0) {
            chunk.Commit(detail::EncodeUnit(u'\0', out));
        } else if (cp > 0xFFFF) {
            char16_t high, low;
            detail::SplitSurrogates(cp, &high, &low);
            const std::size_t first = detail::EncodeUnit(high, out);
            chunk.Commit(first + detail::EncodeUnit(low, out + first));
        } else {
            const auto length = static_cast<std::size_t>(p - start);
            std::memcpy(out, start, length);
            chunk.Commit(length);
        }
    }
    chunk.Finish();
}

void CDataOutputStream::WriteByteArray(const char* data, int count) {
    WriteInt(count);
    Write(data, 0, count);
}

void CDataOutputStream::WriteCharArray(const char16_t* data, int count) {
    WriteInt(count);
    if (count > 0) {
        WriteUnitsLowFirst(data, static_cast<std::size_t>(count));
    }
}

void CDataOutputStream::WriteUnitsLowFirst(const char16_t* units, std::size_t count) {
    if (detail::HostIsLittleEndian()) {
        // The units' own bytes are already low byte first.
        WriteRaw(reinterpret_cast<const char*>(units), 2 * count);
        return;
    }
    Chunker chunk([this](const unsigned char* p, std::size_t n) { WriteRaw(p, n); });
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned unit = units[i];
        unsigned char* out = chunk.Room(2);
        out[0] = static_cast<unsigned char>(unit & 0xFFU);
        out[1] = static_cast<unsigned char>(unit >> 8);
        chunk.Commit(2);
    }
    chunk.Finish();
}

#if defined(TVNIOU_WCHAR_IS_UTF16)

namespace {

// wchar_t text, where it is a 16-bit unit, as char16_t units: copied by value, a block at a
// time, onto the caller's stack.
constexpr std::size_t WideBlock = 64;

std::size_t Narrow(const wchar_t* wide, std::size_t count, char16_t* units) noexcept {
    const std::size_t n = count < WideBlock ? count : WideBlock;
    for (std::size_t i = 0; i < n; ++i) {
        units[i] = static_cast<char16_t>(wide[i]);
    }
    return n;
}

}  // namespace

void CDataOutputStream::WriteUTF(const wchar_t* text) {
    std::size_t units = 0;
    while (units <= detail::MaxEncodedBytes && text[units] != 0) {
        ++units;
    }
    WriteWideUTF(text, units);
}

void CDataOutputStream::WriteWideUTF(const wchar_t* units, std::size_t count) {
    if (count > detail::MaxEncodedBytes) {
        Fail(EFailure::TextTooLong);
        throw CUTFDataFormatException();
    }
    char16_t block[WideBlock];
    std::size_t size = 0;
    for (std::size_t i = 0; i < count;) {
        const std::size_t n = Narrow(units + i, count - i, block);
        size += detail::EncodedSize(block, n);
        i += n;
    }
    if (size > detail::MaxEncodedBytes) {
        Fail(EFailure::TextTooLong);
        throw CUTFDataFormatException();
    }
    Chunker chunk([this](const unsigned char* p, std::size_t n) { WriteRaw(p, n); });
    detail::StoreBig16(chunk.Room(2), static_cast<std::uint16_t>(size));
    chunk.Commit(2);
    for (std::size_t i = 0; i < count;) {
        const std::size_t n = Narrow(units + i, count - i, block);
        unsigned char* out = chunk.Room(n * detail::MaxUnitBytes);
        chunk.Commit(static_cast<std::size_t>(detail::EncodeUnits(block, n, out) - out));
        i += n;
    }
    chunk.Finish();
}

void CDataOutputStream::WriteCharArray(const wchar_t* data, int count) {
    WriteInt(count);
    char16_t block[WideBlock];
    for (std::size_t i = 0, total = count > 0 ? static_cast<std::size_t>(count) : 0; i < total;) {
        const std::size_t n = Narrow(data + i, total - i, block);
        WriteUnitsLowFirst(block, n);
        i += n;
    }
}

#endif

void CDataOutputStream::WriteUUID(utility::CUUID id) {
    unsigned char bytes[detail::UuidBytes];
    id.ToBytes(bytes);
    WriteRaw(bytes, sizeof bytes);
}

void CDataOutputStream::WriteUID(utility::CUID id) {
    char bytes[detail::UidBytes];
    id.ToBytes(bytes);
    WriteRaw(bytes, sizeof bytes);
}

void CDataOutputStream::Flush() {
    try {
        m_stream.flush();
    } catch (...) {  // the stream's own exception, by its mask
        Fail(EFailure::StreamFailed);
        throw;
    }
}

void CDataOutputStream::Close() {
    Fail(EFailure::None);
    m_ios.clear();
}

EFailure CDataOutputStream::GetLastFailure() const noexcept {
    return detail::LastFailure(m_ios, detail::FailureSlot::Writer);
}

void CDataOutputStream::Fail(EFailure failure) const noexcept {
    detail::RecordFailure(m_ios, detail::FailureSlot::Writer, failure);
}

int CDataOutputStream::Size() const noexcept { return m_written; }

}  // namespace tarvon::io
