// SPDX-License-Identifier: MIT
/// \file
/// CDataOutputStream: writes typed values to a std::ostream in the machine-independent format.
///
/// The format
/// ----------
/// A stream is values one after another: no header, no type tags, no padding. Reader and writer
/// agree on the sequence of values. Numbers travel most significant byte first, signed ones in
/// two's complement; floating-point values travel as their IEEE 754 bit patterns, unchanged.
///
///   value            written by                 bytes     layout
///   byte             Write(char), WriteByte     1         the byte
///   boolean          WriteBoolean               1         01 for true, 00 for false
///   short            WriteShort                 2         16-bit two's complement, high byte first
///   character        WriteChar                  2         the 16-bit unit, high byte first
///   int              WriteInt                   4         32-bit two's complement, high byte first
///   long             WriteLong                  8         64-bit two's complement, high byte first
///   float            WriteFloat                 4         the float's bit pattern, as an int
///   double           WriteDouble                8         the double's bit pattern, as a long
///   encoded string   WriteUTF, WriteString      2 + n     n (unsigned 16 bits), then n bytes of
///                                                         modified UTF-8 (below)
///   byte array       WriteByteArray             4 + c     count c as an int, then c bytes
///                                                         (4 bytes alone when c <= 0)
///   character array  WriteCharArray             4 + 2c    count c of units as an int, then each
///                                                         unit low byte first (4 alone if c <= 0)
///   low bytes        WriteBytes                 1 a unit  the low 8 bits of each unit; no count
///   characters       WriteChars                 2 a unit  each unit as a character; no count
///   UUID             WriteUUID                  16        the bytes CUUID::ToBytes gives
///   UID              WriteUID                   14        the bytes CUID::ToBytes gives
///   raw bytes        Write(buffer, off, len)    len       the bytes as they are; no count
///
/// Modified UTF-8, unit by unit: 0001-007F take one byte, the unit itself; 0000 and 0080-07FF
/// take two, 110xxxxx 10xxxxxx; 0800-FFFF take three, 1110xxxx 10xxxxxx 10xxxxxx. Surrogates are
/// ordinary units, so a character above U+FFFF takes six bytes (its two units, three each), and
/// no encoded string contains a 00 byte. n counts bytes, not units, and is at most 65 535.
///
/// Contract
/// --------
/// - The std::ostream is borrowed: it must outlive this object, which never flushes or closes
///   it. Copies write to the same stream and count their bytes separately; no assignment.
/// - One thread at a time, for this object and the stream under it.
/// - A `char` argument is taken as its bit pattern, whatever the host's char signedness.
/// - Each byte is put on the stream, as Write(char) puts one, and then the stream must
///   be good (none of its end-of-file, fail and bad flags set), else CIOException is thrown and
///   the byte is not counted. Size() counts the bytes written, saturating at 2147483647.
/// - After a throw, the bytes of the value written before the failure stay on the stream and in
///   Size(); nothing is rolled back. A failed stream makes every later write throw at its first
///   byte until Close() clears its flags.
/// - If the caller has enabled exceptions on the stream, the stream's own exception passes
///   through unchanged in place of CIOException, and that byte is not counted.
/// - No write operation allocates memory.
///
/// Speed: on a good stream with no tied stream, no unitbuf flag and no exception mask, the
/// bytes go straight into the stream buffer's put area, a run at a time, and a byte that finds
/// the area full goes through sputc; otherwise each byte goes through ostream::put. The
/// outcome is the same either way: the bytes the buffer takes, the stream's flags, Size(),
/// which exception is thrown and when.
///
/// Inline fast path and binary compatibility: the fixed-width writes (Write(char) up to
/// WriteDouble) are inline, so that a value whose bytes fit the put area costs a few tests and
/// a copy in the caller's own code. That code relies on this class's layout (the stream, its
/// std::ios part, the count), on the out-of-line WriteRawPiecewise for everything else, and on
/// reading the stream's state, tie, flags, mask and buffer afresh on every call, never caching
/// any of them. Changing any of these is a new major version.
///
/// Unoptimised callers: where the caller's compiler says it is not optimising (g++ and clang++
/// without -O), those inline writes call exported, optimised functions of the library in place
/// of the inline code (`<tarvon/io/detail/FastPath.h>` says why). Both bodies behave
/// identically, as an assert under NDEBUG must: the difference is speed only. Those functions
/// (the private ...OutOfLine members) are part of the 1.x interface as well.
///
/// Batches and bulk arrays: CDataOutputStream::Batch (`<tarvon/io/OutputBatch.h>`, included
/// below) keeps the put area's pointers in locals for a block of writes; WriteShorts ...
/// WriteDoubles write whole arrays of numbers. Both give exactly the outcome of the single
/// calls they stand for.
#pragma once

#include <tarvon/Export.h>
#include <tarvon/detail/WideChar.h>
#include <tarvon/io/Failure.h>
#include <tarvon/io/detail/BigEndian.h>
#include <tarvon/io/detail/BufferAccess.h>
#include <tarvon/io/detail/FastPath.h>
#include <tarvon/utility/UID.h>
#include <tarvon/utility/UUID.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string_view>

namespace tarvon::io {

/// \fn void CDataOutputStream::WriteBoolean(bool v)
/// One byte: 01 for true, 00 for false.
/// Throws CIOException, as Write(char) does, at the first byte that fails; the bytes before it
/// stay written.

/// \fn void CDataOutputStream::WriteByte(char v)
/// One byte, the bit pattern of `v`.
/// Throws CIOException, as Write(char) does, at the first byte that fails; the bytes before it
/// stay written.

/// \fn void CDataOutputStream::WriteShort(short v)
/// Two bytes, `v` in two's complement, high byte first.
/// Throws CIOException, as Write(char) does, at the first byte that fails; the bytes before it
/// stay written.

/// \fn void CDataOutputStream::WriteChar(char16_t c)
/// Two bytes, the unit `c`, high byte first.
/// Throws CIOException, as Write(char) does, at the first byte that fails; the bytes before it
/// stay written.

/// \fn void CDataOutputStream::WriteInt(int v)
/// Four bytes, `v` in two's complement, high byte first (Java's writeInt).
/// Throws CIOException, as Write(char) does, at the first byte that fails; the bytes before it
/// stay written.

/// \fn void CDataOutputStream::WriteLong(long long v)
/// Eight bytes, `v` in two's complement, high byte first (Java's writeLong).
/// Throws CIOException, as Write(char) does, at the first byte that fails; the bytes before it
/// stay written.

/// \fn void CDataOutputStream::WriteFloat(float v)
/// Four bytes, the IEEE 754 bit pattern of `v` unchanged (NaN payloads too), as WriteInt.
/// Throws CIOException, as Write(char) does, at the first byte that fails; the bytes before it
/// stay written.

/// \fn void CDataOutputStream::WriteDouble(double v)
/// Eight bytes, the IEEE 754 bit pattern of `v` unchanged, as WriteLong.
/// Throws CIOException, as Write(char) does, at the first byte that fails; the bytes before it
/// stay written.

/// \fn void CDataOutputStream::WriteChars(const char16_t* text)
/// The units of `text` (not null) before its first zero unit, two bytes each, high byte
/// first; no count.
/// Throws CIOException, as Write(char) does, at the first byte that fails; the bytes before it
/// stay written.

/// \fn void CDataOutputStream::WriteUUID(utility::CUUID id)
/// The 16 bytes that `id.ToBytes` gives, in that order, no count. `id` is a copy, destroyed
/// when the call ends, also when it throws.
/// Throws CIOException, as Write(char) does, at the first byte that fails; the bytes before it
/// stay written.

/// \fn void CDataOutputStream::WriteUID(utility::CUID id)
/// The 14 bytes that `id.ToBytes` gives, in that order, no count; as WriteUUID.
/// Throws CIOException, as Write(char) does, at the first byte that fails; the bytes before it
/// stay written.

/// \class CDataOutputStream
/// Writes typed values to a borrowed std::ostream in the machine-independent format.
///
/// What follows is the file's format table and contract (ownership, threads, what throws, the
/// state after a throw), on this page as well:
///
/// \copydetails DataOutputStream.h
class TVNIOU_API CDataOutputStream {
public:
    /// Binds to `stream`; Size() starts at 0.
    explicit CDataOutputStream(std::ostream& stream) noexcept;
    /// Same stream, same count; from then on the two counts advance separately.
    CDataOutputStream(const CDataOutputStream& other) noexcept;
    /// Not assignable: the stream is bound for the object's life.
    CDataOutputStream& operator=(const CDataOutputStream&) = delete;
    /// Does nothing to the stream.
    virtual ~CDataOutputStream();

    /// Puts one byte; throws CIOException if the stream is then not good.
    TVNIOU_CALLER_INLINE void Write(char b) { TVNIOU_FAST_PATH(WriteRaw)(&b, 1); }
    /// buffer[offset] ... buffer[offset + length - 1]; nothing when length <= 0.
    /// Throws CIOException as Write(char) does, at the first byte that fails; the bytes before it
    /// stay written.
    void Write(const char* buffer, int offset, int length);

    /// 01 or 00.
    TVNIOU_CALLER_INLINE void WriteBoolean(bool v) { Write(v ? '\1' : '\0'); }
    /// The byte.
    TVNIOU_CALLER_INLINE void WriteByte(char v) { Write(v); }
    /// High byte first.
    TVNIOU_CALLER_INLINE void WriteShort(short v) {
        TVNIOU_FAST_PATH(WriteBig16)(static_cast<std::uint16_t>(v));
    }
    /// High byte first.
    TVNIOU_CALLER_INLINE void WriteChar(char16_t c) { TVNIOU_FAST_PATH(WriteBig16)(c); }
    /// High byte first.
    TVNIOU_CALLER_INLINE void WriteInt(int v) {
        TVNIOU_FAST_PATH(WriteBig32)(static_cast<std::uint32_t>(v));
    }
    /// High byte first.
    TVNIOU_CALLER_INLINE void WriteLong(long long v) {
        TVNIOU_FAST_PATH(WriteBig64)(static_cast<std::uint64_t>(v));
    }
    /// WriteInt of its bit pattern.
    TVNIOU_CALLER_INLINE void WriteFloat(float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        TVNIOU_FAST_PATH(WriteBig32)(bits);
    }
    /// WriteLong of its bit pattern.
    TVNIOU_CALLER_INLINE void WriteDouble(double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        TVNIOU_FAST_PATH(WriteBig64)(bits);
    }

    /// The units of `text` before its first zero unit, however many. `text` must not be null.
    void WriteBytes(const char16_t* text);  ///< the low byte of each unit
    void WriteChars(const char16_t* text);  ///< WriteChar of each unit

    /// An encoded string of the units before the first zero unit of `text` (not null). Throws
    /// CUTFDataFormatException, before writing any byte, if the encoded form would exceed 65 535
    /// bytes; the number of units is not limited otherwise.
    void WriteUTF(const char16_t* text);
    /// An encoded string of every unit of `text`, a zero unit as C0 80, so that any text that
    /// CDataInputStream::ReadUTF returns can be written back unchanged. Same limit.
    void WriteUTF(std::u16string_view text);
    /// An encoded string, the same bytes as WriteUTF of the same text in 16-bit units, straight
    /// from well-formed UTF-8: a 00 byte becomes C0 80, a character above U+FFFF its two
    /// surrogate units of three bytes each, everything else keeps its UTF-8 bytes. Throws
    /// CUTFDataFormatException, before writing any byte, on ill-formed UTF-8 (a stray
    /// continuation byte, a truncated sequence, an overlong form, an encoded surrogate, a value
    /// above U+10FFFF, a lead byte F5-FF) and when the encoded form would exceed 65 535 bytes.
    void WriteString(std::string_view utf8);

    /// WriteInt(count), then count bytes from `data`.
    void WriteByteArray(const char* data, int count);
    /// WriteInt(count), then `count` units from `data`, each low byte first.
    /// `data` must hold `count` units; a count of 0 or below writes the count alone. Throws as
    /// WriteInt does.
    void WriteCharArray(const char16_t* data, int count);

#if defined(TVNIOU_WCHAR_IS_UTF16)
    /// Where wchar_t is a 16-bit unit (Windows), the text operations take wchar_t text too,
    /// with exactly the bytes and exceptions of the char16_t forms. Units are copied by value
    /// onto the stack a chunk at a time: these writes allocate nothing either.
    void WriteBytes(const wchar_t* text) { WriteWideChunks(text, false); }
    void WriteChars(const wchar_t* text) { WriteWideChunks(text, true); }
    void WriteUTF(const wchar_t* text);
    void WriteUTF(std::wstring_view text) { WriteWideUTF(text.data(), text.size()); }
    void WriteCharArray(const wchar_t* data, int count);
#endif

    void WriteUUID(utility::CUUID id);  ///< the 16 bytes of id.ToBytes
    void WriteUID(utility::CUID id);    ///< the 14 bytes of id.ToBytes

    /// Flushes the stream. Reports nothing: a failed flush leaves the stream bad, and the next
    /// byte written throws.
    void Flush();
    /// Clears the stream's state flags so that writing can go on. Neither flushes nor closes the
    /// stream, and leaves Size() unchanged.
    void Close();
    /// The bytes written through this object, at most 2147483647.
    int Size() const noexcept;
    /// The cause of the most recent failure of a write on this stream, whichever exception
    /// carried it and whatever the stream's mask (`<tarvon/io/Failure.h>`): StreamFailed,
    /// MalformedText (ill-formed UTF-8 given to WriteString) or TextTooLong. EFailure::None
    /// until the first failure; kept until the next one or Close(). Recorded in the stream's
    /// own storage, so writers over one stream share it.
    EFailure GetLastFailure() const noexcept;

    /// Bulk arrays: exactly the bytes, Size(), flags and exceptions of `count` calls of
    /// WriteShort (WriteInt, WriteLong, WriteFloat, WriteDouble) on values[0] ...
    /// values[count - 1], one after another: no count goes on the stream, and a failure at
    /// any byte leaves the bytes before it written and counted, as the single calls would.
    /// `values` may be null when `count` is 0. Each block of values is byte-swapped in vector
    /// registers where the host has them, straight into the put area when it has room.
    void WriteShorts(const short* values, std::size_t count);
    /// \copydoc WriteShorts
    void WriteInts(const int* values, std::size_t count);
    /// \copydoc WriteShorts
    void WriteLongs(const long long* values, std::size_t count);
    /// \copydoc WriteShorts
    void WriteFloats(const float* values, std::size_t count);
    /// \copydoc WriteShorts
    void WriteDoubles(const double* values, std::size_t count);

    /// A block of writes that keeps the put area's pointers to itself
    /// (`<tarvon/io/OutputBatch.h>`).
    class Batch;

private:
    /// The inline fast path: every write above comes down to WriteRaw. Where nothing between two
    /// bytes could differ from putting them one by one (the stream is good, has no tied stream
    /// to flush, no unitbuf to flush after each byte, and no exception mask) and the put area
    /// has room for the whole value, the bytes are copied straight in; everything else is
    /// WriteRawPiecewise, out of line in the library.
    bool CanPutDirectly() const noexcept {
        return m_ios.rdstate() == std::ios_base::goodbit && m_ios.tie() == nullptr &&
               (m_ios.flags() & std::ios_base::unitbuf) == 0 &&
               m_ios.exceptions() == std::ios_base::goodbit;
    }
    void Count(std::size_t bytes) noexcept {
        const auto room = static_cast<std::size_t>(INT_MAX - m_written);
        m_written = bytes >= room ? INT_MAX : m_written + static_cast<int>(bytes);
    }
    void WriteRaw(const char* bytes, std::size_t count) {
        if (CanPutDirectly()) {
            std::streambuf& buffer = *m_ios.rdbuf();
            if (char* area = detail::BufferAccess::Reserve(buffer, count)) {
                std::memcpy(area, bytes, count);
                detail::BufferAccess::Commit(buffer, count);
                Count(count);
                return;
            }
        }
        WriteRawPiecewise(bytes, count);
    }
    void WriteRaw(const unsigned char* bytes, std::size_t count) {
        /// An unsigned char's object representation read through char keeps its bit pattern.
        WriteRaw(reinterpret_cast<const char*>(bytes), count);
    }
    void WriteBig16(std::uint16_t v) {
        unsigned char bytes[2];
        detail::StoreBig16(bytes, v);
        WriteRaw(bytes, sizeof bytes);
    }
    void WriteBig32(std::uint32_t v) {
        unsigned char bytes[4];
        detail::StoreBig32(bytes, v);
        WriteRaw(bytes, sizeof bytes);
    }
    void WriteBig64(std::uint64_t v) {
        unsigned char bytes[8];
        detail::StoreBig64(bytes, v);
        WriteRaw(bytes, sizeof bytes);
    }
    void WriteRawPiecewise(const char* bytes, std::size_t count);
    void PutDirect(const char* bytes, std::size_t count);
    void PutLiteral(const char* bytes, std::size_t count);
    void WriteEncodedString(const char16_t* units, std::size_t count, std::size_t encodedSize);
    void WriteUnitsLowFirst(const char16_t* units, std::size_t count);
#if defined(TVNIOU_WCHAR_IS_UTF16)
    void WriteWideUTF(const wchar_t* units, std::size_t count);
    void WriteWideChunks(const wchar_t* text, bool asChars) {
        char16_t chunk[129];
        while (*text != 0) {
            std::size_t n = 0;
            for (; n < 128 && text[n] != 0; ++n) {
                chunk[n] = static_cast<char16_t>(text[n]);
            }
            chunk[n] = 0;
            asChars ? WriteChars(chunk) : WriteBytes(chunk);
            text += n;
        }
    }
#endif
    /// The exported, optimised copies of the inline fast path, for unoptimised callers.
    TVNIOU_OUT_OF_LINE void WriteRawOutOfLine(const char* bytes, std::size_t count);
    TVNIOU_OUT_OF_LINE void WriteBig16OutOfLine(std::uint16_t v);
    TVNIOU_OUT_OF_LINE void WriteBig32OutOfLine(std::uint32_t v);
    TVNIOU_OUT_OF_LINE void WriteBig64OutOfLine(std::uint64_t v);
    /// The bulk arrays: `count` words of `width` bytes (2, 4 or 8) in host order.
    void WriteWords(const void* values, std::size_t count, std::size_t width);
    void Fail(EFailure failure) const noexcept;

    std::ostream& m_stream;
    /// The stream's std::ios part, found once: its address cannot change while the stream lives,
    /// and reaching it through the stream's virtual base on every call costs two loads more.
    /// Everything in it (state, flags, tie, mask, buffer) is read afresh at each use.
    std::ios& m_ios;
    int m_written = 0;
};

}  // namespace tarvon::io

#include <tarvon/io/OutputBatch.h>
