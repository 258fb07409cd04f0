// SPDX-License-Identifier: MIT
/// \file
/// CDataInputStream::Batch: a block of reads that keeps the get area's pointers in locals.
///
/// A plain read must look at the stream's state, tie, mask and buffer afresh every time,
/// because the caller may change any of them between two reads. A batch is the caller's promise
/// that it will not, for as long as the batch lives:
///
///     CDataInputStream in(stream);
///     {
///         CDataInputStream::Batch b(in);
///         for (Row& r : rows) {
///             r.id = b.ReadInt();
///             b.ReadUTF(r.name);
///             r.value = b.ReadDouble();
///         }
///     }   // the bytes are marked as taken here, or earlier by b.Commit()
///
/// Contract
/// --------
/// - The rule: while a batch lives, nothing else touches its CDataInputStream, any copy of it,
///   the std::istream or the stream's buffer: no other read, no transaction call, no Close(),
///   no change to rdbuf, tie, exception mask or state, no seek. One batch at a time per stream.
///   The CDataInputStream must outlive the batch. One thread at a time.
/// - The outcome of every batch operation equals that of the plain read of the same name, also
///   when it throws part-way: the same value, the same bytes taken, the same flags, the same
///   exception at the same byte, a tied stream flushed just as often. What differs is when:
///   the bytes that a batch copies out of the get area are marked as taken in the stream buffer
///   (its get pointer advanced) at Commit(), at the batch's end, and before any call that goes
///   into the library.
/// - Where the stream is not good, has a tied stream or an exception mask, where its buffer has
///   no get area, whenever the get area is short, and whenever the reader keeps bytes (a read
///   transaction is open, or bytes wait to be handed out after a rollback), a batch operation is
///   the plain read itself: the batch hands its advance over first and reloads the get area's
///   pointers after. So no waiting byte is skipped and a transaction keeps every byte.
/// - Misuse is caught where it can be: at every call into the library and at Commit(), the
///   library checks that the stream buffer and its get area are where the batch left them. If
///   not, the batch marks nothing as taken and sets the stream's bad flag, so that the read at
///   hand and every later one throws. A library built with TVNIOU_ABORT_ON_BATCH_MISUSE defined
///   aborts instead, with a message on standard error. The destructor never throws: a misuse
///   found there sets the bad flag only where the exception mask lets that pass silently. To
///   have every misuse reported, call Commit() before the batch ends.
///
/// Binary compatibility: a batch's layout (the stream object, the stream buffer, and the get
/// area's start, next and end as the batch keeps them), the inline reads that copy out of
/// [next, end), and the inline constructor, destructor and calls that hand those four pointers
/// to the library by value and take them back from it are part of the 1.x interface; changing
/// any of them is a new major version. In an optimising caller the batch's own address never
/// reaches the library, so that the compiler keeps the pointers in registers in the caller's
/// loop.
#pragma once

#include <tarvon/io/DataInputStream.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tarvon::io {

/// A block of reads over one CDataInputStream; see the file's comment for the rule.
class TVNIOU_API CDataInputStream::Batch {
public:
    /// Starts a batch over `in`, taking the get area's pointers if the stream allows it.
    explicit Batch(CDataInputStream& in) noexcept : m_in(in) { Hold(Open(in)); }
    /// Not copyable: a batch holds the get area for its stream alone.
    Batch(const Batch&) = delete;
    /// Not assignable.
    Batch& operator=(const Batch&) = delete;
    /// Marks the bytes taken; never throws (see the file's comment on misuse).
    ~Batch() { Close(m_in, Release()); }

    /// As CDataInputStream::Read().
    TVNIOU_CALLER_INLINE char Read() { return As<char>(ReadUnsignedByte()); }
    /// As CDataInputStream::ReadByte().
    TVNIOU_CALLER_INLINE char ReadByte() { return Read(); }
    /// As CDataInputStream::ReadUnsignedByte().
    TVNIOU_CALLER_INLINE unsigned char ReadUnsignedByte() { return TVNIOU_FAST_PATH(Take8)(); }
    /// As CDataInputStream::ReadBoolean().
    TVNIOU_CALLER_INLINE bool ReadBoolean() { return ReadUnsignedByte() != 0; }
    /// As CDataInputStream::ReadShort().
    TVNIOU_CALLER_INLINE short ReadShort() { return As<short>(TVNIOU_FAST_PATH(Take16)()); }
    /// As CDataInputStream::ReadUnsignedShort().
    TVNIOU_CALLER_INLINE unsigned short ReadUnsignedShort() { return TVNIOU_FAST_PATH(Take16)(); }
    /// As CDataInputStream::ReadChar().
    TVNIOU_CALLER_INLINE char16_t ReadChar() { return TVNIOU_FAST_PATH(Take16)(); }
    /// As CDataInputStream::ReadInt().
    TVNIOU_CALLER_INLINE int ReadInt() { return As<int>(TVNIOU_FAST_PATH(Take32)()); }
    /// As CDataInputStream::ReadLong().
    TVNIOU_CALLER_INLINE long long ReadLong() { return As<long long>(TVNIOU_FAST_PATH(Take64)()); }
    /// As CDataInputStream::ReadFloat().
    TVNIOU_CALLER_INLINE float ReadFloat() { return As<float>(TVNIOU_FAST_PATH(Take32)()); }
    /// As CDataInputStream::ReadDouble().
    TVNIOU_CALLER_INLINE double ReadDouble() { return As<double>(TVNIOU_FAST_PATH(Take64)()); }

    /// As CDataInputStream::ReadUTF().
    std::u16string ReadUTF() {
        std::u16string units;
        ReadUTF(units);
        return units;
    }
    /// As CDataInputStream::ReadUTF(std::u16string&): decoded straight out of the get area
    /// where it holds the whole string and the string is well-formed; otherwise the plain read,
    /// which throws where it would have.
    void ReadUTF(std::u16string& out) {
        if (const char* next = DecodeUTF(m_next, m_end, out)) {
            m_next = next;
            return;
        }
        Hold(ReadUTFIn(m_in, Release(), out));
    }
    /// As CDataInputStream::ReadString().
    std::string ReadString() {
        std::string utf8;
        ReadString(utf8);
        return utf8;
    }
    /// As CDataInputStream::ReadString(std::string&).
    void ReadString(std::string& out) { Hold(ReadStringIn(m_in, Release(), out)); }

    /// As CDataInputStream::ReadByteArray(char*, int*). Where the get area holds the count and
    /// a payload that the room and the array limit take, copied straight out of it; otherwise
    /// (a count of 0 or below, a payload too large, an area that ends first) the plain read.
    void ReadByteArray(char* buffer, int* length) {
        if (const char* next = CopyByteArray(m_in, m_next, m_end, buffer, length)) {
            m_next = next;
            return;
        }
        Hold(ReadByteArrayIn(m_in, Release(), buffer, length));
    }
    /// As CDataInputStream::ReadByteArray(), in the same way as the buffer form.
    std::vector<char> ReadByteArray() {
        std::vector<char> bytes;
        Hold(ReadByteArrayIn(m_in, Release(), bytes));
        return bytes;
    }
    /// As CDataInputStream::ReadCharArray(char16_t*, int*), in the same way as ReadByteArray.
    void ReadCharArray(char16_t* buffer, int* length) {
        if (const char* next = CopyCharArray(m_in, m_next, m_end, buffer, length)) {
            m_next = next;
            return;
        }
        Hold(ReadCharArrayIn(m_in, Release(), buffer, length));
    }
    /// As CDataInputStream::ReadCharArray(), in the same way as ReadByteArray.
    std::u16string ReadCharArray() {
        std::u16string units;
        Hold(ReadCharArrayIn(m_in, Release(), units));
        return units;
    }
    /// As CDataInputStream::ReadUUID: copied straight out of the get area where it holds the
    /// 16 bytes, the plain read otherwise.
    utility::CUUID ReadUUID() {
        char bytes[16];
        TakeIdentifier(bytes, sizeof bytes);
        return utility::CUUID(bytes);
    }
    /// As CDataInputStream::ReadUID, in the same way as ReadUUID.
    utility::CUID ReadUID() {
        char bytes[14];
        TakeIdentifier(bytes, sizeof bytes);
        return utility::CUID(bytes);
    }

    /// As CDataInputStream::ReadShorts: the values that the get area holds whole are
    /// byte-swapped straight out of it, the rest go the plain read's way.
    void ReadShorts(short* values, std::size_t count) { TakeWords(values, count, 2); }
    /// As CDataInputStream::ReadInts, in the same way as ReadShorts.
    void ReadInts(int* values, std::size_t count) { TakeWords(values, count, 4); }
    /// As CDataInputStream::ReadLongs, in the same way as ReadShorts.
    void ReadLongs(long long* values, std::size_t count) { TakeWords(values, count, 8); }
    /// As CDataInputStream::ReadFloats, in the same way as ReadShorts.
    void ReadFloats(float* values, std::size_t count) { TakeWords(values, count, 4); }
    /// As CDataInputStream::ReadDoubles, in the same way as ReadShorts.
    void ReadDoubles(double* values, std::size_t count) { TakeWords(values, count, 8); }

    /// Marks the bytes copied so far as taken in the stream buffer; the batch goes on. If the
    /// get area is not where the batch left it, marks nothing and sets the stream's bad flag
    /// (which throws the stream's own exception if its mask asks for one).
    void Commit() { Hold(CommitIn(m_in, Release())); }

private:
    /// The get area as a batch holds it (see the members below). The out-of-line parts take it
    /// and give it back by value, so that the batch's address never leaves the caller's code
    /// and an optimising compiler keeps the pointers in registers.
    struct Area {
        std::streambuf* buffer;
        const char* start;
        const char* next;
        const char* end;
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
    /// A fixed-width value's bytes (8 at most). The room test is next + count <= end on the
    /// addresses as integers, which an area a few bytes below the top of the address space
    /// would break and none is: one comparison, where the difference costs a subtraction more
    /// on every value (ints read through a batch: 0.82x of reading plain memory, 0.9x and
    /// more with this test).
    void Take(unsigned char* bytes, std::size_t count) {
        if (reinterpret_cast<std::uintptr_t>(m_next) + count <=
            reinterpret_cast<std::uintptr_t>(m_end)) {
            std::memcpy(bytes, m_next, count);
            m_next += count;
            return;
        }
        Hold(TakePlain(m_in, Release(), bytes, count));
    }
    void TakeIdentifier(char* bytes, std::size_t count) {
        if (reinterpret_cast<std::uintptr_t>(m_next) + count <=
            reinterpret_cast<std::uintptr_t>(m_end)) {
            std::memcpy(bytes, m_next, count);
            m_next += count;
            return;
        }
        Hold(ReadIdentifierIn(m_in, Release(), bytes, count));
    }
    void TakeWords(void* values, std::size_t count, std::size_t width) {
        if (const char* next = CopyWords(m_next, m_end, values, count, width)) {
            m_next = next;
            return;
        }
        Hold(ReadWordsIn(m_in, Release(), values, count, width));
    }
    std::uint8_t Take8() {
        unsigned char byte;
        Take(&byte, 1);
        return byte;
    }
    std::uint16_t Take16() {
        unsigned char bytes[2];
        Take(bytes, sizeof bytes);
        return detail::LoadBig16(bytes);
    }
    std::uint32_t Take32() {
        unsigned char bytes[4];
        Take(bytes, sizeof bytes);
        return detail::LoadBig32(bytes);
    }
    std::uint64_t Take64() {
        unsigned char bytes[8];
        Take(bytes, sizeof bytes);
        return detail::LoadBig64(bytes);
    }
    template <typename To, typename From>
    TVNIOU_CALLER_INLINE static To As(From from) noexcept {
        return CDataInputStream::As<To>(from);
    }
    /// Out of line: the get area is short or the stream must go the plain way.
    static Area TakePlain(CDataInputStream& in, Area area, unsigned char* bytes, std::size_t count);
    /// The exported, optimised copies of the inline fast path, for unoptimised callers.
    TVNIOU_OUT_OF_LINE std::uint8_t Take8OutOfLine();
    TVNIOU_OUT_OF_LINE std::uint16_t Take16OutOfLine();
    TVNIOU_OUT_OF_LINE std::uint32_t Take32OutOfLine();
    TVNIOU_OUT_OF_LINE std::uint64_t Take64OutOfLine();
    /// The area a batch may take now: empty where the stream must go the plain way.
    static Area Open(CDataInputStream& in) noexcept;
    /// The destructor's hand-over; never throws.
    static void Close(CDataInputStream& in, Area area) noexcept;
    static Area CommitIn(CDataInputStream& in, Area area);
    static Area ReadUTFIn(CDataInputStream& in, Area area, std::u16string& out);
    static Area ReadStringIn(CDataInputStream& in, Area area, std::string& out);
    static Area ReadByteArrayIn(CDataInputStream& in, Area area, char* buffer, int* length);
    static Area ReadByteArrayIn(CDataInputStream& in, Area area, std::vector<char>& out);
    static Area ReadCharArrayIn(CDataInputStream& in, Area area, char16_t* buffer, int* length);
    static Area ReadCharArrayIn(CDataInputStream& in, Area area, std::u16string& out);
    static Area ReadIdentifierIn(CDataInputStream& in, Area area, char* bytes, std::size_t count);
    static Area ReadWordsIn(CDataInputStream& in, Area area, void* values, std::size_t count,
                            std::size_t width);
    /// The arrays' and bulk words' own ways, with only the two pointers going in and one
    /// coming out, in registers: the new next, or null (taking nothing) where the area does
    /// not hold the whole value or the plain read must decide (see ReadByteArray).
    static const char* CopyByteArray(const CDataInputStream& in, const char* next, const char* end,
                                     char* buffer, int* length) noexcept;
    static const char* CopyCharArray(const CDataInputStream& in, const char* next, const char* end,
                                     char16_t* buffer, int* length) noexcept;
    static const char* CopyWords(const char* next, const char* end, void* values, std::size_t count,
                                 std::size_t width) noexcept;
    static const char* DecodeUTF(const char* next, const char* end, std::u16string& out);
    /// The payload of `payload` bytes after the count that [next, end) starts with, where the
    /// area holds it and the array limit takes it: its first byte, else null.
    static const char* WholePayload(const CDataInputStream& in, const char* next, const char* end,
                                    long long payload) noexcept;
    /// The hand-over before a plain read: a moved area is a misuse.
    static void HandOverFirst(CDataInputStream& in, const Area& area);
    static bool HandOver(CDataInputStream& in, const Area& area) noexcept;
    static void Misused(CDataInputStream& in);

    CDataInputStream& m_in;
    /// The stream buffer whose get area the batch holds, and that area's pointers as the batch
    /// keeps them: [m_start, m_next) is copied out but not yet marked as taken, [m_next, m_end)
    /// is still to be read. All null while the batch goes the plain way.
    std::streambuf* m_buffer = nullptr;
    const char* m_start = nullptr;
    const char* m_next = nullptr;
    const char* m_end = nullptr;
};

}  // namespace tarvon::io
