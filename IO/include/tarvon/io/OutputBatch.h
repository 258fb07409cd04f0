// SPDX-License-Identifier: MIT
/// \file
/// CDataOutputStream::Batch: a block of writes that keeps the put area's pointers in locals.
///
/// A plain write must read the stream's state, tie, flags, mask and buffer afresh every time,
/// because the caller may change any of them between two writes. A batch is the caller's
/// promise that it will not, for as long as the batch lives:
///
///     CDataOutputStream out(stream);
///     {
///         CDataOutputStream::Batch b(out);
///         for (const Row& r : rows) {
///             b.WriteInt(r.id);
///             b.WriteUTF(r.name);
///             b.WriteDouble(r.value);
///         }
///     }   // the bytes are handed over here, or earlier by b.Commit()
///
/// Contract
/// --------
/// - The rule: while a batch lives, nothing else touches its CDataOutputStream, any copy of
///   it, the std::ostream or the stream's buffer: no other write, flush or Close(), no change
///   to rdbuf, tie, flags, exception mask or state, no seek. One batch at a time per stream.
///   The CDataOutputStream must outlive the batch. One thread at a time.
/// - The outcome of every batch operation equals that of the plain call of the same name, also
///   when it throws part-way: the same bytes reach the stream buffer, the same flags are set,
///   the same exception is thrown at the same byte, a tied stream is flushed just as often.
///   What differs is when: the bytes that a batch copies into the put area are handed to the
///   stream buffer (its put pointer advanced) and counted in Size() at Commit(), at the
///   batch's end, and before any call that goes into the library; until then the stream buffer
///   has not seen them.
/// - Where the stream is not good, has a tied stream, the unitbuf flag or an exception mask,
///   where its buffer has no put area, and whenever the put area is short, a batch operation is
///   the plain call itself: the batch hands its bytes over first and reloads the put area's
///   pointers after.
/// - A flag set on the stream while the batch lives (by the stream itself, or by the caller
///   against the rule) is found at the next hand-over: the bytes copied since the last one
///   are dropped, neither handed to the stream buffer nor counted in Size(), as a plain write
///   into a stream that is not good writes nothing, and Commit(), or the call into the library
///   at hand, throws CIOException. The destructor drops them without throwing.
/// - Misuse is caught where it can be: at every call into the library and at Commit(), the
///   library checks that the stream buffer and its put area are where the batch left them. If
///   not, the batch hands over nothing (the bytes it copied are lost, as the area is no longer
///   its to advance) and sets the stream's bad flag, so that the write at hand and every later
///   one throws. A library built with TVNIOU_ABORT_ON_BATCH_MISUSE defined aborts instead, with
///   a message on standard error. The destructor never throws (a throwing destructor would end
///   the program): a misuse found there sets the bad flag only where the exception mask lets
///   that pass silently. To have every misuse reported, call Commit() before the batch ends.
///
/// Binary compatibility: a batch's layout (the stream object, the stream buffer, and the put
/// area's start, next and end as the batch keeps them), the inline writes that copy into
/// [next, end), and the inline constructor, destructor and calls that hand those four pointers
/// to the library by value and take them back from it are part of the 1.x interface; changing
/// any of them is a new major version. In an optimising caller the batch's own address never
/// reaches the library, so that the compiler keeps the pointers in registers in the caller's
/// loop.
#pragma once

#include <tarvon/io/DataOutputStream.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tarvon::io {

/// A block of writes over one CDataOutputStream; see the file's comment for the rule.
class TVNIOU_API CDataOutputStream::Batch {
public:
    /// Starts a batch over `out`, taking the put area's pointers if the stream allows it.
    explicit Batch(CDataOutputStream& out) noexcept : m_out(out) { Hold(Open(out)); }
    /// Not copyable: a batch holds the put area for its stream alone.
    Batch(const Batch&) = delete;
    /// Not assignable.
    Batch& operator=(const Batch&) = delete;
    /// Hands the bytes over; never throws (see the file's comment on misuse).
    ~Batch() { Close(m_out, Release()); }

    /// As CDataOutputStream::Write(char).
    TVNIOU_CALLER_INLINE void Write(char b) { TVNIOU_FAST_PATH(Put)(&b, 1); }
    /// As CDataOutputStream::WriteBoolean.
    TVNIOU_CALLER_INLINE void WriteBoolean(bool v) { Write(v ? '\1' : '\0'); }
    /// As CDataOutputStream::WriteByte.
    TVNIOU_CALLER_INLINE void WriteByte(char v) { Write(v); }
    /// As CDataOutputStream::WriteShort.
    TVNIOU_CALLER_INLINE void WriteShort(short v) {
        TVNIOU_FAST_PATH(PutBig16)(static_cast<std::uint16_t>(v));
    }
    /// As CDataOutputStream::WriteChar.
    TVNIOU_CALLER_INLINE void WriteChar(char16_t c) { TVNIOU_FAST_PATH(PutBig16)(c); }
    /// As CDataOutputStream::WriteInt.
    TVNIOU_CALLER_INLINE void WriteInt(int v) {
        TVNIOU_FAST_PATH(PutBig32)(static_cast<std::uint32_t>(v));
    }
    /// As CDataOutputStream::WriteLong.
    TVNIOU_CALLER_INLINE void WriteLong(long long v) {
        TVNIOU_FAST_PATH(PutBig64)(static_cast<std::uint64_t>(v));
    }
    /// As CDataOutputStream::WriteFloat.
    TVNIOU_CALLER_INLINE void WriteFloat(float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        TVNIOU_FAST_PATH(PutBig32)(bits);
    }
    /// As CDataOutputStream::WriteDouble.
    TVNIOU_CALLER_INLINE void WriteDouble(double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        TVNIOU_FAST_PATH(PutBig64)(bits);
    }
    /// As CDataOutputStream::WriteUTF(const char16_t*): encoded in one pass straight into the
    /// put area when it has room for the text's largest encoding.
    void WriteUTF(const char16_t* text) {
        if (char* next = EncodeTerminatedUTF(m_next, m_end, text)) {
            m_next = next;
            return;
        }
        Hold(WriteUTFIn(m_out, Release(), text));
    }
    /// As CDataOutputStream::WriteUTF(std::u16string_view): encoded in one pass straight into
    /// the put area when it has room for the text's largest encoding.
    void WriteUTF(std::u16string_view text) {
        if (char* next = EncodeUTF(m_next, m_end, text.data(), text.size())) {
            m_next = next;
            return;
        }
        Hold(WriteUTFIn(m_out, Release(), text));
    }
    /// As CDataOutputStream::WriteString.
    void WriteString(std::string_view utf8) { Hold(WriteStringIn(m_out, Release(), utf8)); }

    /// As CDataOutputStream::WriteByteArray.
    void WriteByteArray(const char* data, int count) {
        WriteInt(count);
        if (count > 0) {
            TVNIOU_FAST_PATH(Put)(data, static_cast<std::size_t>(count));
        }
    }
    /// As CDataOutputStream::WriteCharArray(const char16_t*, int).
    void WriteCharArray(const char16_t* data, int count) {
        WriteInt(count);
        if (count <= 0) {
            return;
        }
        const auto units = static_cast<std::size_t>(count);
        if (char* next = CopyUnits(m_next, m_end, data, units)) {
            m_next = next;
            return;
        }
        Hold(WriteUnitsIn(m_out, Release(), data, units));
    }
    /// As CDataOutputStream::WriteUUID.
    void WriteUUID(const utility::CUUID& id) {
        unsigned char bytes[16];
        id.ToBytes(bytes);
        TVNIOU_FAST_PATH(Put)(bytes, sizeof bytes);
    }
    /// As CDataOutputStream::WriteUID.
    void WriteUID(const utility::CUID& id) {
        char bytes[14];
        id.ToBytes(bytes);
        TVNIOU_FAST_PATH(Put)(bytes, sizeof bytes);
    }

    /// As CDataOutputStream::WriteShorts: the values that the put area has room for are
    /// byte-swapped straight into it, the rest go the plain call's way.
    void WriteShorts(const short* values, std::size_t count) { PutWords(values, count, 2); }
    /// As CDataOutputStream::WriteInts, in the same way as WriteShorts.
    void WriteInts(const int* values, std::size_t count) { PutWords(values, count, 4); }
    /// As CDataOutputStream::WriteLongs, in the same way as WriteShorts.
    void WriteLongs(const long long* values, std::size_t count) { PutWords(values, count, 8); }
    /// As CDataOutputStream::WriteFloats, in the same way as WriteShorts.
    void WriteFloats(const float* values, std::size_t count) { PutWords(values, count, 4); }
    /// As CDataOutputStream::WriteDoubles, in the same way as WriteShorts.
    void WriteDoubles(const double* values, std::size_t count) { PutWords(values, count, 8); }

    /// Hands the bytes copied so far to the stream buffer and counts them in Size(); the batch
    /// goes on. If the put area is not where the batch left it, hands over nothing and sets the
    /// stream's bad flag (which throws the stream's own exception if its mask asks for one).
    /// If the stream is found not good (a flag set on it while the batch lived), hands over
    /// nothing and throws CIOException.
    void Commit() { Hold(CommitIn(m_out, Release())); }

private:
    /// The put area as a batch holds it (see the members below). The out-of-line parts take it
    /// and give it back by value, so that the batch's address never leaves the caller's code
    /// and an optimising compiler keeps the pointers in registers.
    struct Area {
        std::streambuf* buffer;
        char* start;
        char* next;
        char* end;
    };
    /// The batch's area, its members emptied: if the out-of-line call it is handed to throws,
    /// the batch holds nothing, just as after a hand-over.
    Area Release() noexcept {
        const Area area{m_buffer, m_start, m_next, m_end};
        m_buffer = nullptr;
        m_start = m_next = m_end = nullptr;
        return area;
    }
    void Hold(const Area& area) noexcept {
        m_buffer = area.buffer;
        m_start = area.start;
        m_next = area.next;
        m_end = area.end;
    }
    void Put(const void* bytes, std::size_t count) {
        // The room as a difference, not next + count: count may be an array's, far beyond the
        // area. (Both are null while the batch goes the plain way: no room.)
        if (static_cast<std::size_t>(m_end - m_next) >= count) {
            std::memcpy(m_next, bytes, count);
            m_next += count;
            return;
        }
        Hold(PutPlain(m_out, Release(), static_cast<const char*>(bytes), count));
    }
    /// A fixed-width value's bytes (8 at most). The room test is next + count <= end on the
    /// addresses as integers, which an area a few bytes below the top of the address space
    /// would break and none is: it leaves the compiler one comparison to make, where the
    /// difference costs a subtraction more on every value.
    template <std::size_t Count>
    void PutFixed(const unsigned char (&bytes)[Count]) {
        static_assert(Count <= 8, "a fixed-width value");
        if (reinterpret_cast<std::uintptr_t>(m_next) + Count <=
            reinterpret_cast<std::uintptr_t>(m_end)) {
            std::memcpy(m_next, bytes, Count);
            m_next += Count;
            return;
        }
        Hold(PutPlain(m_out, Release(), reinterpret_cast<const char*>(bytes), Count));
    }
    void PutBig16(std::uint16_t v) {
        unsigned char bytes[2];
        detail::StoreBig16(bytes, v);
        PutFixed(bytes);
    }
    void PutBig32(std::uint32_t v) {
        unsigned char bytes[4];
        detail::StoreBig32(bytes, v);
        PutFixed(bytes);
    }
    void PutBig64(std::uint64_t v) {
        unsigned char bytes[8];
        detail::StoreBig64(bytes, v);
        PutFixed(bytes);
    }
    void PutWords(const void* values, std::size_t count, std::size_t width) {
        if (char* next = CopyWords(m_next, m_end, values, count, width)) {
            m_next = next;
            return;
        }
        Hold(WriteWordsIn(m_out, Release(), values, count, width));
    }
    /// Out of line: the put area is short or the stream must go the plain way.
    static Area PutPlain(CDataOutputStream& out, Area area, const char* bytes, std::size_t count);
    /// The exported, optimised copies of the inline fast path, for unoptimised callers.
    TVNIOU_OUT_OF_LINE void PutOutOfLine(const void* bytes, std::size_t count);
    TVNIOU_OUT_OF_LINE void PutBig16OutOfLine(std::uint16_t v);
    TVNIOU_OUT_OF_LINE void PutBig32OutOfLine(std::uint32_t v);
    TVNIOU_OUT_OF_LINE void PutBig64OutOfLine(std::uint64_t v);
    /// The area a batch may take now: empty where the stream must go the plain way.
    static Area Open(CDataOutputStream& out) noexcept;
    /// The destructor's hand-over; never throws.
    static void Close(CDataOutputStream& out, Area area) noexcept;
    static Area CommitIn(CDataOutputStream& out, Area area);
    static Area WriteUTFIn(CDataOutputStream& out, Area area, const char16_t* text);
    static Area WriteUTFIn(CDataOutputStream& out, Area area, std::u16string_view text);
    static Area WriteStringIn(CDataOutputStream& out, Area area, std::string_view utf8);
    /// The one pass of WriteUTF into [next, end): the new next, or null (writing nothing) where
    /// the room is short of the text's largest encoding or the text too long for one pass.
    /// Only the two pointers go in and one comes out, in registers.
    static char* EncodeUTF(char* next, char* end, const char16_t* units,
                           std::size_t count) noexcept;
    static char* EncodeTerminatedUTF(char* next, char* end, const char16_t* text) noexcept;
    /// Likewise the units of a character array, low byte first, and bulk words swapped to
    /// big-endian order: the new next, or null (writing nothing) where they do not all fit.
    static char* CopyUnits(char* next, char* end, const char16_t* units,
                           std::size_t count) noexcept;
    static char* CopyWords(char* next, char* end, const void* values, std::size_t count,
                           std::size_t width) noexcept;
    static Area WriteUnitsIn(CDataOutputStream& out, Area area, const char16_t* units,
                             std::size_t count);
    static Area WriteWordsIn(CDataOutputStream& out, Area area, const void* values,
                             std::size_t count, std::size_t width);
    /// What a hand-over found: the area as the batch left it on a good stream (its bytes are
    /// handed over), the area moved (a misuse), or a stream no longer good (its bytes dropped).
    enum class Found { Kept, Moved, Failed };
    static Found Check(CDataOutputStream& out, const Area& area) noexcept;
    /// The hand-over before a plain call: a moved area is a misuse, and a failed stream makes
    /// the plain call itself throw.
    static void HandOverFirst(CDataOutputStream& out, const Area& area);
    static void Misused(CDataOutputStream& out);

    CDataOutputStream& m_out;
    /// The stream buffer whose put area the batch holds, and that area's pointers as the
    /// batch keeps them: [m_start, m_next) is copied but not yet handed over, [m_next, m_end)
    /// is room. All null while the batch goes the plain way.
    std::streambuf* m_buffer = nullptr;
    char* m_start = nullptr;
    char* m_next = nullptr;
    char* m_end = nullptr;
};

}  // namespace tarvon::io
