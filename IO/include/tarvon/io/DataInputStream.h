// SPDX-License-Identifier: MIT
/// \file
/// CDataInputStream: reads typed values from a std::istream, as CDataOutputStream wrote them.
///
/// The byte layout of every value is the table in `<tarvon/io/DataOutputStream.h>`.
///
/// Contract
/// --------
/// - The std::istream is borrowed: it must outlive this object, which never closes it. Copies
///   read from the same stream; no assignment. The object has no state of its own beyond its
///   limits, an open read transaction and the bytes that a rollback left waiting (below):
///   position and failure flags are the stream's.
/// - One thread at a time, for this object and the stream under it.
/// - The object keeps bytes of its own only inside a read transaction and, after a rollback or
///   a FillTransaction(), while the bytes it kept wait to be handed out again. A copy is in its
///   original's state: the same transaction level, kept and waiting bytes, and limits. Two
///   readers on one stream (a copy and its original, say) each hand out their own waiting bytes
///   first; a byte of the stream goes to whichever of them reads first.
/// - `char` is whatever the host's char is: Read() and ReadByte() give the byte's bit pattern
///   as a char (-128..127 where char is signed, 0..255 where it is not); ReadUnsignedByte()
///   gives 0..255 everywhere.
/// - Single bytes enter through Read(), which takes one byte and then looks at the stream's
///   flags, whatever set them: end-of-file first (CEOFException), then bad or fail
///   (CIOException). A stream already at its end or already failed makes the next Read() throw.
/// - Bytes are taken only as a value needs them; nothing is read ahead, not even a look at the
///   byte after a skipped array. When a read throws, the bytes it took stay consumed and the
///   rest of the value stays in the stream.
/// - The bulk reads (Read(char*, int, int) and the payload step of the array and identifier
///   reads) throw nothing of their own on a short read: it leaves the stream's end-of-file and
///   fail flags set, and the next single-byte read throws CEOFException. Close() clears the
///   flags. Inside a transaction, a bulk read that would keep more than the transaction limit
///   throws CIOException before taking anything (below).
/// - GetLastFailure() names the cause of the most recent failure, whichever exception carried
///   it (`<tarvon/io/Failure.h>`); a short bulk read counts as EFailure::EndOfInput.
/// - If the caller has enabled exceptions on the stream, the stream's own exception passes
///   through unchanged, ahead of the tests above.
///
/// Speed: on a good stream with no tied stream and no exception mask, values come straight out
/// of the stream buffer's get area, a byte that finds it empty through sbumpc; otherwise each
/// byte goes through istream::get. The outcome is the same either way (bytes taken, flags,
/// which exception and when), except that the direct way leaves the stream's gcount() alone,
/// where istream::get and istream::read would set it. Bulk reads whose bytes the stream buffer's
/// get area already holds are copied straight out of it too. std::cin is tied to std::cout by
/// default, so it is read byte by byte; std::cin.tie(nullptr) lets it take the direct way.
///
/// Inline fast path and binary compatibility: the fixed-width reads (Read() up to ReadDouble)
/// are inline, so that a value that the get area holds whole costs a few tests and a copy in
/// the caller's own code. That code relies on this class's layout (the stream, its std::ios
/// part, the limits, the tracking flag), on the out-of-line ReadRawPiecewise for everything else,
/// and on reading the stream's state, tie, mask and buffer afresh on every call, never caching any
/// of them. Changing any of these is a new major version.
///
/// Unoptimised callers: where the caller's compiler says it is not optimising (g++ and clang++
/// without -O), those inline reads call exported, optimised functions of the library in place of
/// the inline code (`<tarvon/io/detail/FastPath.h>` says why). Both bodies behave identically,
/// as an assert under NDEBUG must: the difference is speed only. Those functions (the private
/// ...OutOfLine members) are part of the 1.x interface as well.
///
/// Batches and bulk arrays: CDataInputStream::Batch (`<tarvon/io/InputBatch.h>`, included
/// below) keeps the get area's pointers in locals for a block of reads; ReadShorts ...
/// ReadDoubles read whole arrays of numbers. Both give exactly the outcome of the single reads
/// they stand for, and both go the plain way while the reader keeps bytes for a transaction.
///
/// Read transactions
/// -----------------
/// For input that arrives in pieces (a non-blocking socket or pipe): StartTransaction(), read a
/// message, CommitTransaction(). If the message has not all arrived, the read that runs off the
/// end throws CEOFException (or the stream's own exception, by its mask: GetLastFailure() is
/// EFailure::EndOfInput either way); RollbackTransaction() (or a CommitTransaction() that finds the
/// transaction met the end) then makes every byte taken since the start the next bytes this
/// reader takes, before any new byte from the stream, and clears the stream's end-of-file and
/// fail flags, so that once more data has arrived the same reads run again from the message's
/// start. Nothing is seeked or put back: any stream buffer will do. The kept bytes live in
/// this object; SetTransactionLimit bounds them. Outside a transaction, with nothing kept to
/// hand out, the reads cost one test more than without this feature.
///
/// Every byte that a read takes inside a transaction is kept before the read sets a flag of the
/// stream or throws, whatever the stream does (an exception mask, a stream buffer that
/// throws): bulk payloads are taken from the stream buffer's get area and through sbumpc, never
/// through istream::read, which can throw after taking an unknown number of bytes. So they,
/// like the direct way, leave gcount() alone, and when the stream buffer throws with badbit
/// out of the mask, Read(char*, int, int) counts the bytes taken before the throw (where
/// istream::read would say 0), inside a transaction or not.
///
/// Inside a transaction, or while bytes wait, the bulk reads (ReadShorts ... ReadDoubles,
/// Read(char*, int, int), SkipBytes, the array and identifier payloads) copy runs straight out
/// of the waiting bytes and the get area, into the caller's memory and the kept copy in one
/// step: only a value that straddles the end of the get area goes byte by byte. The kept and
/// the waiting bytes are one copy: a rollback copies and allocates nothing.
///
/// Retrying a large value: after a rollback that followed a read running out of input,
/// GetTransactionShortfall() says how many bytes that read still lacked, and FillTransaction()
/// takes up to that many from the stream buffer, without running any read, as waiting bytes.
/// After a cut bulk read the shortfall is the rest of the whole bulk read. A loop that retries
/// only once the shortfall is 0 reads, however the bytes are cut: a fixed-width value in at
/// most 2 attempts; a string, an array, or a count followed by a bulk read of any size in at
/// most 3 (the count, then the payload); in a message each further value adds at most one
/// attempt (a string, an array or a count and its bulk read two).
///
/// Memory: the reader holds its kept and waiting bytes once, not twice. Once no transaction is
/// open and no byte waits, it keeps at most its kept capacity (SetKeptCapacity, by default
/// 2 KiB) between messages and gives a larger buffer back whole: messages up to that size cost
/// no allocation once the first has been read, and 10 000 idle readers after a 64 KiB message
/// hold their small transaction state only. GetWaitingBytes() says what waits.
///
/// Untrusted input
/// ---------------
/// Counts come from the stream and are never trusted. SetArrayLimit caps what one array may
/// cost before any of it is read. Below that cap, the buffer forms of ReadByteArray and
/// ReadCharArray write nothing past the room the caller gives; the vector and string forms grow
/// with the bytes actually read, in chunks of at most 64 KiB, so a corrupt count costs at most
/// about one chunk; ReadUTF allocates at most what its 16-bit byte count allows.
#pragma once

#include <tarvon/Export.h>
#include <tarvon/detail/WideChar.h>
#include <tarvon/io/Failure.h>
#include <tarvon/io/detail/BigEndian.h>
#include <tarvon/io/detail/BufferAccess.h>
#include <tarvon/io/detail/FastPath.h>
#include <tarvon/utility/UID.h>
#include <tarvon/utility/UUID.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace tarvon::io {

namespace detail {
struct Transaction;
}

/// \fn char CDataInputStream::ReadByte()
/// Read(): one byte, as a char.
/// Throws CEOFException if the input ends inside the value, CIOException if the stream
/// fails otherwise; the bytes taken before stay consumed.

/// \fn unsigned char CDataInputStream::ReadUnsignedByte()
/// One byte, as 0..255.
/// Throws CEOFException if the input ends inside the value, CIOException if the stream
/// fails otherwise; the bytes taken before stay consumed.

/// \fn bool CDataInputStream::ReadBoolean()
/// One byte: false for 00, true for any other.
/// Throws CEOFException if the input ends inside the value, CIOException if the stream
/// fails otherwise; the bytes taken before stay consumed.

/// \fn short CDataInputStream::ReadShort()
/// Two bytes, two's complement, high byte first.
/// Throws CEOFException if the input ends inside the value, CIOException if the stream
/// fails otherwise; the bytes taken before stay consumed.

/// \fn unsigned short CDataInputStream::ReadUnsignedShort()
/// Two bytes, high byte first, as 0..65535.
/// Throws CEOFException if the input ends inside the value, CIOException if the stream
/// fails otherwise; the bytes taken before stay consumed.

/// \fn char16_t CDataInputStream::ReadChar()
/// Two bytes, high byte first: one 16-bit unit, any value (a lone surrogate too).
/// Throws CEOFException if the input ends inside the value, CIOException if the stream
/// fails otherwise; the bytes taken before stay consumed.

/// \fn int CDataInputStream::ReadInt()
/// Four bytes, two's complement, high byte first (Java's readInt).
/// Throws CEOFException if the input ends inside the value, CIOException if the stream
/// fails otherwise; the bytes taken before stay consumed.

/// \fn long long CDataInputStream::ReadLong()
/// Eight bytes, two's complement, high byte first (Java's readLong).
/// Throws CEOFException if the input ends inside the value, CIOException if the stream
/// fails otherwise; the bytes taken before stay consumed.

/// \fn float CDataInputStream::ReadFloat()
/// Four bytes, an IEEE 754 bit pattern, high byte first, kept exactly (where the
/// value passes through an x87 register, on i686, a signalling NaN comes back quietened).
/// Throws CEOFException if the input ends inside the value, CIOException if the stream
/// fails otherwise; the bytes taken before stay consumed.

/// \fn double CDataInputStream::ReadDouble()
/// Eight bytes, an IEEE 754 bit pattern, high byte first, kept exactly (as ReadFloat).
/// Throws CEOFException if the input ends inside the value, CIOException if the stream
/// fails otherwise; the bytes taken before stay consumed.

/// \class CDataInputStream
/// Reads typed values from a borrowed std::istream, as CDataOutputStream wrote them.
///
/// What follows is the file's contract (ownership, threads, what throws, the state after a
/// throw, read transactions, untrusted input), on this page as well:
///
/// \copydetails DataInputStream.h
class TVNIOU_API CDataInputStream {
public:
    /// Binds to `stream`, which must outlive this object; both limits start at 2147483647 (none).
    explicit CDataInputStream(std::istream& stream) noexcept;
    /// A reader of the same stream in the state of `other`: its limits, its transaction level,
    /// the bytes it has kept and the bytes waiting to be handed out.
    /// \param other the reader copied.
    /// \throws std::bad_alloc copying those bytes allocates.
    CDataInputStream(const CDataInputStream& other);
    /// Takes over the state of `other`, its kept and waiting bytes included, allocating
    /// nothing; `other` keeps its stream and limits but is left with no transaction and no
    /// waiting bytes.
    /// \param other the reader moved from.
    CDataInputStream(CDataInputStream&& other) noexcept;
    /// Not assignable: the stream is bound for the object's life.
    CDataInputStream& operator=(const CDataInputStream&) = delete;
    /// Does nothing to the stream.
    virtual ~CDataInputStream();

    /// The next byte. Throws CEOFException if the stream's end-of-file flag is then set, else
    /// CIOException if its bad or fail flag is.
    TVNIOU_CALLER_INLINE char Read() { return As<char>(ReadUnsignedByte()); }
    /// Read().
    TVNIOU_CALLER_INLINE char ReadByte() { return Read(); }
    /// Read() as 0..255.
    TVNIOU_CALLER_INLINE unsigned char ReadUnsignedByte() { return TVNIOU_FAST_PATH(ReadBig8)(); }
    /// True for any non-zero byte.
    TVNIOU_CALLER_INLINE bool ReadBoolean() { return ReadUnsignedByte() != 0; }
    /// High byte first.
    TVNIOU_CALLER_INLINE short ReadShort() { return As<short>(TVNIOU_FAST_PATH(ReadBig16)()); }
    /// 0..65535.
    TVNIOU_CALLER_INLINE unsigned short ReadUnsignedShort() {
        return TVNIOU_FAST_PATH(ReadBig16)();
    }
    /// High byte first.
    TVNIOU_CALLER_INLINE char16_t ReadChar() { return TVNIOU_FAST_PATH(ReadBig16)(); }
    /// High byte first.
    TVNIOU_CALLER_INLINE int ReadInt() { return As<int>(TVNIOU_FAST_PATH(ReadBig32)()); }
    /// High byte first.
    TVNIOU_CALLER_INLINE long long ReadLong() {
        return As<long long>(TVNIOU_FAST_PATH(ReadBig64)());
    }
    /// The bits kept.
    TVNIOU_CALLER_INLINE float ReadFloat() { return As<float>(TVNIOU_FAST_PATH(ReadBig32)()); }
    /// The bits kept.
    TVNIOU_CALLER_INLINE double ReadDouble() { return As<double>(TVNIOU_FAST_PATH(ReadBig64)()); }

    /// An encoded string: the unsigned 16-bit byte count n, then n bytes of modified UTF-8,
    /// decoded unit by unit. Overlong forms are accepted (C0 80 and a 00 byte both read as
    /// U+0000) and surrogates pass through unpaired or not. Throws CUTFDataFormatException on a
    /// lead byte 80-BF or F0-FF, on a continuation byte that is not 10xxxxxx (both continuation
    /// bytes of a three-byte form are taken before either is tested), and on a form that would
    /// end beyond byte n (thrown before its continuation bytes are taken); CEOFException if the
    /// input ends first. On a throw the units decoded so far are discarded, the bytes taken stay
    /// consumed and the rest of the string stays in the stream.
    std::u16string ReadUTF();
    /// The same, decoded into `out`, which keeps its capacity: it allocates only when `out` must
    /// grow. On a throw `out` is left empty.
    void ReadUTF(std::u16string& out);

    /// The same encoded string as UTF-8: takes exactly the bytes that ReadUTF would take, with
    /// the same exceptions; a surrogate pair becomes one four-byte sequence, U+0000 a 00 byte.
    /// An unpaired surrogate has no UTF-8 form: CUTFDataFormatException is thrown once the whole
    /// string has been taken, so the next read starts at the next value. ReadUTF is the
    /// lossless form.
    std::string ReadString();
    /// The same, into `out`, which keeps its capacity; on a throw `out` is left empty.
    void ReadString(std::string& out);

    /// Takes n bytes as n calls of Read() would (the same bytes, flags and exception) and returns
    /// n; returns 0 without reading when n <= 0. While the reader keeps bytes it takes them in
    /// runs, checked against the transaction limit for all n first.
    int SkipBytes(int n);

    /// Asks the stream for `length` bytes into buffer + offset and returns how many it got;
    /// throws nothing of its own (but CIOException over the transaction limit). The count is the
    /// bytes really taken, also when the stream buffer throws part-way with badbit out of the
    /// mask (istream::read would say 0 there); with badbit in the mask that exception passes
    /// through. A length below 1 returns 0 and leaves the stream and its flags untouched.
    int Read(char* buffer, int offset, int length);

    /// Buffer forms. On entry *length is the room of `buffer` in bytes. The count is read with
    /// ReadInt() (so it throws as ReadInt does); on return *length holds the payload's size in
    /// bytes: the count for bytes, twice the count for characters. `length` must not be null.
    /// - A payload within the room is read in bulk (a short read is not reported, as for Read).
    /// - A count of 0 or below: stored, nothing more is taken.
    /// - A payload larger than the room: nothing is written to `buffer`, the payload is skipped
    ///   (so that the next read starts at the next value, or at the end of a short input), and
    ///   CIOException is thrown (GetLastFailure(): EFailure::NoRoom).
    /// For characters, each unit arrives low byte first on every host. A character count whose
    /// double does not fit in an int stores INT_MAX (count of 2^30 or more; the payload is then
    /// larger than any room, so it is skipped and CIOException thrown) or INT_MIN (count below
    /// -2^30; nothing more is taken).
    void ReadByteArray(char* buffer, int* length);
    /// The buffer form for characters, as described above: `buffer` has room for *length bytes
    /// (half as many units), and each unit arrives low byte first.
    void ReadCharArray(char16_t* buffer, int* length);

    /// Allocating forms: the payload whole, grown with the data actually read. A negative count
    /// gives an empty result; a payload cut short throws CEOFException (CIOException if the stream
    /// failed otherwise), the bytes taken staying consumed.
    std::vector<char> ReadByteArray();
    /// The allocating form for characters: the count's units, each low byte first.
    std::u16string ReadCharArray();

#if defined(TVNIOU_WCHAR_IS_UTF16)
    /// Where wchar_t is a 16-bit unit (Windows), the text reads give wchar_t text too, taking
    /// exactly the bytes, with exactly the exceptions, of the char16_t forms.
    void ReadCharArray(wchar_t* buffer, int* length) {
        ReadCharArrayInto(reinterpret_cast<char*>(buffer), length);
    }
    std::wstring ReadUTFWide() {
        std::wstring text;
        ReadUTF(text);
        return text;
    }
    /// Into `out`, which keeps its capacity; on a throw `out` is left empty.
    void ReadUTF(std::wstring& out);
    std::wstring ReadCharArrayWide() {
        const std::u16string units = ReadCharArray();
        return std::wstring(units.begin(), units.end());
    }
#endif

    /// 16 or 14 bytes in bulk, then the identifier built from them. A short read is not
    /// reported (but by GetLastFailure()); the bytes that did not arrive are zero in the
    /// identifier. Over the transaction limit, CIOException before any byte is taken.
    utility::CUUID ReadUUID();
    /// As ReadUUID, for the 14 bytes of a CUID.
    utility::CUID ReadUID();

    /// The largest array payload, in bytes, that the four array reads accept (for characters
    /// the payload is twice the count); by default 2147483647, which means no limit at all (not
    /// even for character payloads beyond 2147483647 bytes). A negative limit is taken as 0. A
    /// count whose payload exceeds it throws CIOException as soon as the count has been read,
    /// before any payload is read, skipped or allocated: the stream is then no longer in step with
    /// the values, and the caller should stop reading it. Copies of a reader keep its limit.
    void SetArrayLimit(int maxBytes) noexcept;
    /// The array limit, as SetArrayLimit left it.
    int GetArrayLimit() const noexcept;

    /// Starts a transaction, or a nested level of the one open: from here the reader keeps a
    /// copy of every byte it takes. May throw std::bad_alloc, the first time only.
    void StartTransaction();
    /// Ends a level. At the outermost one: if no read since the start met the end of the input
    /// or a stream failure (a short bulk read, of an identifier or a buffer-form array say,
    /// counts as one), drops the copy, the bytes staying consumed, and returns true; otherwise
    /// rolls back as RollbackTransaction does and returns false. An inner level, or no
    /// transaction at all, returns true.
    bool CommitTransaction();
    /// Ends the transaction at every level: the bytes taken since its start become the next
    /// bytes this reader takes, and the stream's end-of-file and fail flags are cleared (its bad
    /// flag, a real I/O failure, stays). On a bad stream whose exception mask holds badbit the
    /// flags are left as they are (nothing can be retried there), so that a rollback never
    /// throws the stream's exception. Does nothing with no transaction open. Throws nothing: the
    /// kept bytes wait where they are, nothing is copied or allocated.
    void RollbackTransaction();
    /// Ends the transaction at every level, the bytes staying consumed (for a message found to
    /// be bad). Does nothing with no transaction open. Throws nothing.
    void AbortTransaction();
    /// True between StartTransaction and the end of its outermost level.
    bool IsInTransaction() const noexcept;
    /// The most bytes one transaction may keep; by default 2147483647, no limit. A read that
    /// would keep more throws CIOException, before taking anything, and aborts the transaction;
    /// GetLastFailure() is then EFailure::TransactionLimit. Each read is checked for its whole
    /// size before its first piece is taken: for a counted value (a string, an array, in the
    /// buffer forms also one to be skipped for want of room) the payload its count gives, only
    /// the count being taken first, so that a caller can skip the refused payload by its count;
    /// for Read(char*, int, int), SkipBytes and the bulk arrays what they were asked for. A
    /// negative limit is taken as 0. Copies of a reader keep its limit.
    void SetTransactionLimit(int maxBytes) noexcept;
    /// The transaction limit, as SetTransactionLimit left it.
    int GetTransactionLimit() const noexcept;

    /// How many more bytes the read that ran out of input still lacked, after a rollback
    /// (RollbackTransaction(), or a CommitTransaction() that returned false) that followed it:
    /// for a string or an array the rest of its whole payload (for characters it may exceed
    /// INT_MAX), for a fixed-width value or an identifier the rest of the value, for
    /// SkipBytes() and Read(char*, int, int) the rest of what they were asked for. 0 when the
    /// rollback followed anything else (a malformed string, a stream failure, a limit), inside
    /// a transaction, and once FillTransaction() has taken the bytes.
    /// \return the bytes still lacking, 0 or more.
    long long GetTransactionShortfall() const noexcept;
    /// Outside a transaction, takes up to GetTransactionShortfall() bytes from the stream
    /// buffer, without running any read, and keeps them as waiting bytes (handed out before any
    /// new byte of the stream): first what its get area holds, then, if that is empty, at most
    /// one refill (sbumpc: a non-blocking source reports nothing when nothing is ready, a
    /// blocking one waits as any read would). Does nothing inside an open transaction. Leaves
    /// the stream's flags as they are.
    /// \return the shortfall left.
    /// \throws CIOException when the waiting bytes would exceed GetTransactionLimit(): nothing
    ///   more is taken and the waiting bytes are dropped. An exception of the stream buffer
    ///   passes through; the bytes taken before it stay waiting. std::bad_alloc.
    long long FillTransaction();
    /// The bytes this reader holds and has not yet handed out, which it hands out before any new
    /// byte of the stream: what a rollback or a FillTransaction() left waiting, less what reads
    /// have taken of it since. 0 when none wait. Outside a transaction, a value above 0 once the
    /// peer has closed means that it closed in the middle of a message.
    long long GetWaitingBytes() const noexcept;
    /// The capacity the reader keeps for its kept and waiting bytes between messages (once no
    /// transaction is open and no byte waits): by default 2048 bytes. A message up to it costs
    /// no allocation once the first has been read; after a larger one the memory is given back
    /// whole. A negative value is taken as 0 (nothing kept). Copies of a reader keep it.
    /// \throws std::bad_alloc the first call may allocate the reader's transaction state.
    void SetKeptCapacity(int maxBytes);
    /// The kept capacity, as SetKeptCapacity left it.
    int GetKeptCapacity() const noexcept;

    /// Clears the stream's state flags and ends any transaction, dropping the bytes it kept
    /// and the waiting ones; neither closes the stream nor moves its position. Throws nothing.
    void Close();

    /// The cause of the most recent failure of a read on this stream, whichever exception
    /// carried it and whatever the stream's mask (`<tarvon/io/Failure.h>`); a short bulk read,
    /// which throws nothing, counts as EFailure::EndOfInput. EFailure::None until the first
    /// failure; kept until the next one or Close(). Recorded in the stream's own storage, so
    /// readers over one stream share it.
    EFailure GetLastFailure() const noexcept;

    /// Bulk arrays: exactly the values, bytes taken, flags and exceptions of `count` calls of
    /// ReadShort (ReadInt, ReadLong, ReadFloat, ReadDouble) into values[0] ...
    /// values[count - 1], one after another: no count is read, and a read that throws part-way
    /// leaves the values before it stored and the bytes it took consumed, as the single reads
    /// would. `values` may be null when `count` is 0. The values that the get area (or, while
    /// the reader keeps bytes for a transaction, the waiting bytes) holds whole are byte-swapped
    /// straight out of it a block at a time; a value that straddles its end goes the way the
    /// single read goes. Inside a transaction the whole array is checked against the limit
    /// first (CIOException, nothing taken).
    void ReadShorts(short* values, std::size_t count);
    /// \copydoc ReadShorts
    void ReadInts(int* values, std::size_t count);
    /// \copydoc ReadShorts
    void ReadLongs(long long* values, std::size_t count);
    /// \copydoc ReadShorts
    void ReadFloats(float* values, std::size_t count);
    /// \copydoc ReadShorts
    void ReadDoubles(double* values, std::size_t count);

    /// A block of reads that keeps the get area's pointers to itself
    /// (`<tarvon/io/InputBatch.h>`).
    class Batch;

private:
    /// The inline fast path: every read above comes down to ReadRaw. Where nothing between two
    /// bytes could differ from taking them one by one (the stream is good, has no tied stream
    /// to flush and no exception mask) and the get area holds the whole value, the bytes are
    /// copied straight out; everything else is ReadRawPiecewise, out of line in the library.
    bool CanTakeDirectly() const noexcept { return !KeepsBytes() && StreamTakesDirectly(); }
    /// True while a transaction is open or kept bytes wait to be handed out: every read must
    /// then go through the library, which keeps and hands out the bytes.
    bool KeepsBytes() const noexcept { return m_tracking; }
    bool StreamTakesDirectly() const noexcept {
        return m_ios.rdstate() == std::ios_base::goodbit && m_ios.tie() == nullptr &&
               m_ios.exceptions() == std::ios_base::goodbit;
    }
    void ReadRaw(unsigned char* bytes, std::size_t count) {
        if (CanTakeDirectly() && detail::BufferAccess::Take(*m_ios.rdbuf(), bytes, count)) {
            return;
        }
        ReadRawPiecewise(bytes, count);
    }
    template <typename Unsigned, std::size_t Size>
    Unsigned ReadBig() {
        unsigned char bytes[Size];
        ReadRaw(bytes, Size);
        if constexpr (Size == 2) {
            return detail::LoadBig16(bytes);
        } else if constexpr (Size == 4) {
            return detail::LoadBig32(bytes);
        } else {
            return detail::LoadBig64(bytes);
        }
    }
    std::uint8_t ReadBig8() {
        unsigned char byte;
        ReadRaw(&byte, 1);
        return byte;
    }
    std::uint16_t ReadBig16() { return ReadBig<std::uint16_t, 2>(); }
    std::uint32_t ReadBig32() { return ReadBig<std::uint32_t, 4>(); }
    std::uint64_t ReadBig64() { return ReadBig<std::uint64_t, 8>(); }
    /// The exported, optimised copies of the inline fast path, for unoptimised callers.
    TVNIOU_OUT_OF_LINE std::uint8_t ReadBig8OutOfLine();
    TVNIOU_OUT_OF_LINE std::uint16_t ReadBig16OutOfLine();
    TVNIOU_OUT_OF_LINE std::uint32_t ReadBig32OutOfLine();
    TVNIOU_OUT_OF_LINE std::uint64_t ReadBig64OutOfLine();
    /// The bulk arrays: `count` words of `width` bytes (2, 4 or 8) in host order.
    void ReadWords(void* values, std::size_t count, std::size_t width);
    void ReadWordsTracked(unsigned char* out, std::size_t count, std::size_t width);
    bool TakeWordsWhole(unsigned char* out, std::size_t count, std::size_t width);
    /// The same bits as another type of the same size: two's complement, IEEE 754.
    template <typename To, typename From>
    TVNIOU_CALLER_INLINE static To As(From from) noexcept {
        static_assert(sizeof(To) == sizeof(From), "the same size");
        To to;
        std::memcpy(&to, &from, sizeof to);
        return to;
    }
    unsigned char TakeLiteral();
    unsigned char TakeDirect();
    unsigned char TakeFromStream();
    unsigned char TakeTracked();
    std::size_t ReadBulk(char* bytes, std::size_t count);
    std::size_t ReadBulkFromStream(char* bytes, std::size_t count);
    std::size_t ReadBulkTracked(char* bytes, std::size_t count);
    void KeepRoomFor(std::size_t count);
    void CheckKeep(unsigned long long count);
    void SkipTracked(std::size_t count);
    [[noreturn]] void ThrowShort();
    void Fail(EFailure failure) const noexcept;
    void FailAsStream() const noexcept;
    void Track() noexcept;
    detail::Transaction* OpenTransaction() const noexcept;
    std::size_t HandOut(char* bytes, std::size_t count) noexcept;
    void Keep(const char* bytes, std::size_t count) noexcept;
    void ReleaseWaiting() noexcept;
    void NoteFailure(bool ranOut) noexcept;
    std::size_t TakeKnown(char* bytes, std::size_t count);
    bool StreamReady();
    void TakeRuns(std::streambuf& buffer, char* bytes, std::size_t count, std::size_t& got);
    void SetBadQuietly();
    void FillRoom(std::size_t count);
    void ReadRawPiecewise(unsigned char* bytes, std::size_t count);
    template <typename Emit>
    void DecodeEncodedString(std::size_t n, Emit emit);
    template <typename Body>
    void InValue(unsigned long long bytes, Body body);
    template <typename Emit>
    void DecodeTracked(std::size_t n, Emit emit);
    std::size_t ReadValueTracked(char* bytes, std::size_t count);
    std::size_t TakeBulkFromStream(char* bytes, std::size_t count);
    template <typename Text>
    void DecodeInto(Text& out);
    template <typename Container>
    void ReadPayload(Container& out, unsigned long long bytes);
    void SkipPayload(unsigned long long bytes);
    void ReadCharArrayInto(char* bytes, int* length);
    void CheckArrayLimit(long long payload) const;

    std::istream& m_stream;
    /// The stream's std::ios part, found once: its address cannot change while the stream lives,
    /// and reaching it through the stream's virtual base on every call costs two loads more.
    /// Everything in it (state, flags, tie, mask, buffer) is read afresh at each use.
    std::ios& m_ios;
    int m_arrayLimit;
    int m_transactionLimit;
    /// True while a transaction is open or kept bytes wait to be taken: every read then goes
    /// through the library, which keeps and hands out the bytes.
    bool m_tracking = false;
    std::unique_ptr<detail::Transaction> m_transaction;
};

}  // namespace tarvon::io

#include <tarvon/io/InputBatch.h>
