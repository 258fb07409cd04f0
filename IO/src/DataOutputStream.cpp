#include <tarvon/io/DataOutputStream.h>

#include <tarvon/io/IOException.h>
#include <tarvon/io/UTFDataFormatException.h>

#include "Encoding.h"
#include "Utf8.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace tarvon::io {

using detail::BitCast;

CDataOutputStream::CDataOutputStream(std::ostream& stream) noexcept : m_stream(stream) {}

CDataOutputStream::CDataOutputStream(const CDataOutputStream& other) noexcept
    : m_stream(other.m_stream), m_written(other.m_written) {}

CDataOutputStream::~CDataOutputStream() = default;

void CDataOutputStream::Write(char b) {
    m_stream.put(b);
    if (!m_stream.good()) {
        throw CIOException();
    }
    if (m_written < INT_MAX) {
        ++m_written;
    }
}

void CDataOutputStream::WriteRaw(const unsigned char* bytes, std::size_t count) {
    // Reading an unsigned char's object representation through char is always allowed and
    // keeps the bit pattern, whatever char's signedness.
    const char* chars = reinterpret_cast<const char*>(bytes);
    for (std::size_t i = 0; i < count; ++i) {
        Write(chars[i]);
    }
}

void CDataOutputStream::Write(const char* buffer, int offset, int length) {
    if (length <= 0) {
        return;
    }
    const char* start = buffer + offset;
    WriteRaw(reinterpret_cast<const unsigned char*>(start), static_cast<std::size_t>(length));
}

void CDataOutputStream::WriteBoolean(bool v) { Write(v ? '\1' : '\0'); }

void CDataOutputStream::WriteByte(char v) { Write(v); }

void CDataOutputStream::WriteShort(short v) {
    unsigned char bytes[2];
    detail::StoreBig16(bytes, BitCast<std::uint16_t>(static_cast<std::int16_t>(v)));
    WriteRaw(bytes, sizeof bytes);
}

void CDataOutputStream::WriteChar(char16_t c) {
    unsigned char bytes[2];
    detail::StoreBig16(bytes, c);
    WriteRaw(bytes, sizeof bytes);
}

void CDataOutputStream::WriteInt(int v) {
    unsigned char bytes[4];
    detail::StoreBig32(bytes, BitCast<std::uint32_t>(static_cast<std::int32_t>(v)));
    WriteRaw(bytes, sizeof bytes);
}

void CDataOutputStream::WriteLong(long long v) {
    unsigned char bytes[8];
    detail::StoreBig64(bytes, BitCast<std::uint64_t>(static_cast<std::int64_t>(v)));
    WriteRaw(bytes, sizeof bytes);
}

void CDataOutputStream::WriteFloat(float v) {
    WriteInt(BitCast<std::int32_t>(v));
}

void CDataOutputStream::WriteDouble(double v) {
    WriteLong(BitCast<std::int64_t>(v));
}

void CDataOutputStream::WriteBytes(const char16_t* text) {
    for (; *text != 0; ++text) {
        const auto low = static_cast<unsigned char>(*text & 0xFFU);
        WriteRaw(&low, 1);
    }
}

void CDataOutputStream::WriteChars(const char16_t* text) {
    for (; *text != 0; ++text) {
        WriteChar(*text);
    }
}

void CDataOutputStream::WriteUTF(const char16_t* text) {
    // First pass: the units before the first zero and their encoded size, stopping as soon as
    // the size is known not to fit the 16-bit count.
    std::size_t units = 0;
    std::size_t size = 0;
    for (; text[units] != 0; ++units) {
        size += detail::EncodedUnitSize(text[units]);
        if (size > detail::MaxEncodedBytes) {
            throw CUTFDataFormatException();
        }
    }
    WriteEncodedString(text, units, size);
}

void CDataOutputStream::WriteUTF(std::u16string_view text) {
    std::size_t size = 0;
    for (const char16_t unit : text) {
        size += detail::EncodedUnitSize(unit);
        if (size > detail::MaxEncodedBytes) {
            throw CUTFDataFormatException();
        }
    }
    WriteEncodedString(text.data(), text.size(), size);
}

void CDataOutputStream::WriteEncodedString(const char16_t* units, std::size_t count,
                                           std::size_t encodedSize) {
    // Second pass: the count, then the units, encoded a chunk at a time on the stack.
    unsigned char chunk[256];
    detail::StoreBig16(chunk, static_cast<std::uint16_t>(encodedSize));
    std::size_t used = 2;
    for (std::size_t i = 0; i < count; ++i) {
        if (used + detail::MaxUnitBytes > sizeof chunk) {
            WriteRaw(chunk, used);
            used = 0;
        }
        used += detail::EncodeUnit(units[i], chunk + used);
    }
    WriteRaw(chunk, used);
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
            throw CUTFDataFormatException();
        }
        // U+0000 takes C0 80, a supplementary character two three-byte units.
        size += cp == 0 ? 2 : cp > 0xFFFF ? 6 : static_cast<std::size_t>(p - start);
        if (size > detail::MaxEncodedBytes) {
            throw CUTFDataFormatException();
        }
    }
    // Second pass: the count, then the bytes, a chunk at a time on the stack.
    unsigned char chunk[256];
    detail::StoreBig16(chunk, static_cast<std::uint16_t>(size));
    std::size_t used = 2;
    for (const unsigned char* p = begin; p < end;) {
        if (used + 6 > sizeof chunk) {
            WriteRaw(chunk, used);
            used = 0;
        }
        const unsigned char* start = p;
        char32_t cp = 0;
        detail::DecodeUtf8(&p, end, &cp);
        if (cp == 0) {
            used += detail::EncodeUnit(u'\0', chunk + used);
        } else if (cp > 0xFFFF) {
            const char32_t v = cp - 0x10000;
            used += detail::EncodeUnit(static_cast<char16_t>(0xD800U + (v >> 10)), chunk + used);
            used += detail::EncodeUnit(static_cast<char16_t>(0xDC00U + (v & 0x3FFU)), chunk + used);
        } else {
            const auto length = static_cast<std::size_t>(p - start);
            std::memcpy(chunk + used, start, length);
            used += length;
        }
    }
    WriteRaw(chunk, used);
}

void CDataOutputStream::WriteByteArray(const char* data, int count) {
    WriteInt(count);
    Write(data, 0, count);
}

void CDataOutputStream::WriteCharArray(const char16_t* data, int count) {
    WriteInt(count);
    for (int i = 0; i < count; ++i) {
        const unsigned unit = data[i];
        const unsigned char bytes[2] = {static_cast<unsigned char>(unit & 0xFFU),
                                        static_cast<unsigned char>(unit >> 8)};
        WriteRaw(bytes, sizeof bytes);
    }
}

void CDataOutputStream::WriteUUID(utility::CUUID id) {
    unsigned char bytes[utility::CUUID::Size];
    id.ToBytes(bytes);
    WriteRaw(bytes, sizeof bytes);
}

void CDataOutputStream::WriteUID(utility::CUID id) {
    char bytes[utility::CUID::Size];
    id.ToBytes(bytes);
    Write(bytes, 0, static_cast<int>(sizeof bytes));
}

void CDataOutputStream::Flush() { m_stream.flush(); }

void CDataOutputStream::Close() { m_stream.clear(); }

int CDataOutputStream::Size() const noexcept { return m_written; }

}  // namespace tarvon::io
