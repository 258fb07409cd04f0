// SPDX-License-Identifier: MIT
#include <tarvon/io/DataInputStream.h>

#include <tarvon/io/EOFException.h>
#include <tarvon/io/IOException.h>
#include <tarvon/io/UTFDataFormatException.h>

#include "Compiler.h"
#include "Failure.h"
#include "Host.h"
#include "Identifiers.h"
#include "ModifiedUtf8.h"
#include "Transaction.h"
#include "Utf8.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <utility>

namespace tarvon::io {

namespace {

// Allocating array reads grow by at most this much before the bytes have arrived.
constexpr std::size_t PayloadChunk = 64 * 1024;

// Character-array units travel low byte first; turn `count` of them, as they arrived in
// `bytes`, into host units. Works on the bytes, through std::memcpy, so that it serves any
// 16-bit unit type alike.
void UnitsFromLowFirst(char* bytes, std::size_t count) noexcept {
    if (detail::HostIsLittleEndian()) {
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        unsigned char pair[2];
        std::memcpy(pair, bytes + 2 * i, 2);
        const auto unit = static_cast<std::uint16_t>(unsigned{pair[0]} | (unsigned{pair[1]} << 8));
        std::memcpy(bytes + 2 * i, &unit, 2);
    }
}

}  // namespace

CDataInputStream::CDataInputStream(std::istream& stream) noexcept
    : m_stream(stream), m_ios(stream), m_arrayLimit(INT_MAX), m_transactionLimit(INT_MAX) {}

CDataInputStream::CDataInputStream(const CDataInputStream& other)
    : m_stream(other.m_stream),
      m_ios(other.m_ios),
      m_arrayLimit(other.m_arrayLimit),
      m_transactionLimit(other.m_transactionLimit),
      m_tracking(other.m_tracking),
      m_transaction(other.m_transaction
                        ? std::make_unique<detail::Transaction>(*other.m_transaction)
                        : nullptr) {}

CDataInputStream::CDataInputStream(CDataInputStream&& other) noexcept
    : m_stream(other.m_stream),
      m_ios(other.m_ios),
      m_arrayLimit(other.m_arrayLimit),
      m_transactionLimit(other.m_transactionLimit),
      m_tracking(std::exchange(other.m_tracking, false)),
      m_transaction(std::move(other.m_transaction)) {}

CDataInputStream::~CDataInputStream() = default;

// Runs `body`, a read of a value of `bytes` bytes inside a transaction, with the mark of where
// the value ends (for the shortfall). Out of line, and only where the reader keeps bytes, with
// nothing of the caller's taken by reference: the mark's cleanup inlined into a read, or a
// variable of the read whose address escapes into it, cost the reads outside transactions too
// (callgrind, 1 M ReadUTF calls: 89 M instructions, 93 M with the mark inlined, 92 M with
// the string's output taken by reference; 125 000 ReadUUID: 5.1 M against 5.5 M).
template <typename Body>
TVNIOU_NOINLINE void CDataInputStream::InValue(unsigned long long bytes, Body body) {
    const detail::ValueScope value(OpenTransaction(), bytes);
    body();
}

// Out of line: ReadRaw is inlined into every read, and stays a test and a copy only if the
// cases that take the bytes one at a time live here.
TVNIOU_NOINLINE void CDataInputStream::ReadRawPiecewise(unsigned char* bytes, std::size_t count) {
    if (KeepsBytes()) {
        InValue(count, [this, bytes, count] {
            KeepRoomFor(count);  // the whole value, before any of it is taken
            for (std::size_t i = 0; i < count; ++i) {
                bytes[i] = TakeTracked();
            }
        });
    } else if (CanTakeDirectly()) {
        for (std::size_t i = 0; i < count; ++i) {
            bytes[i] = TakeDirect();
        }
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            bytes[i] = TakeLiteral();
        }
    }
}

unsigned char CDataInputStream::TakeLiteral() {
    char c = 0;
    try {
        m_stream.get(c);
    } catch (...) {  // the stream's own exception, by its mask
        FailAsStream();
        throw;
    }
    // End of input first: running off the end sets the fail flag too.
    if (m_ios.eof()) {
        Fail(EFailure::EndOfInput);
        throw CEOFException();
    }
    if (m_ios.fail()) {  // fail() is true for a bad stream too
        Fail(EFailure::StreamFailed);
        throw CIOException();
    }
    return static_cast<unsigned char>(c);
}

unsigned char CDataInputStream::TakeDirect() {
    // What istream::get does on a good, untied, unmasked stream: the end of input sets the
    // end-of-file and fail flags; a buffer that throws sets the bad and fail flags.
    using Traits = std::istream::traits_type;
    Traits::int_type c;
    try {
        c = m_ios.rdbuf()->sbumpc();
    } catch (...) {
        Fail(EFailure::StreamFailed);
        if (detail::HandlingForeignException()) {  // a cancelled thread must go on unwinding
            m_ios.setstate(std::ios_base::badbit);
            throw;
        }
        m_ios.setstate(std::ios_base::badbit | std::ios_base::failbit);
        throw CIOException();
    }
    if (Traits::eq_int_type(c, Traits::eof())) {
        Fail(EFailure::EndOfInput);
        m_ios.setstate(std::ios_base::eofbit | std::ios_base::failbit);
        throw CEOFException();
    }
    return static_cast<unsigned char>(Traits::to_char_type(c));
}

std::u16string CDataInputStream::ReadUTF() {
    std::u16string units;
    ReadUTF(units);
    return units;
}

void CDataInputStream::ReadUTF(std::u16string& out) { DecodeInto(out); }

#if defined(TVNIOU_WCHAR_IS_UTF16)
void CDataInputStream::ReadUTF(std::wstring& out) { DecodeInto(out); }
#endif

template <typename Text>
void CDataInputStream::DecodeInto(Text& out) {
    using Unit = typename Text::value_type;
    out.clear();
    const std::size_t n = ReadUnsignedShort();
    // At most one unit a byte: decode into the string's own memory, then cut it to size.
    out.resize(n);
    Unit* const begin = &out[0];
    Unit* next = begin;
    try {
        DecodeEncodedString(
            n, detail::Overload{[&next](char16_t unit) { *next++ = static_cast<Unit>(unit); },
                                [&next](const unsigned char* run, std::size_t length) {
                                    for (std::size_t i = 0; i < length; ++i) {
                                        next[i] = static_cast<Unit>(run[i]);
                                    }
                                    next += length;
                                }});
    } catch (const CUTFDataFormatException&) {
        out.clear();
        Fail(EFailure::MalformedText);
        throw;
    } catch (...) {
        out.clear();
        throw;
    }
    out.resize(static_cast<std::size_t>(next - begin));
}

std::string CDataInputStream::ReadString() {
    std::string utf8;
    ReadString(utf8);
    return utf8;
}

void CDataInputStream::ReadString(std::string& out) {
    out.clear();
    const std::size_t n = ReadUnsignedShort();
    // A unit's UTF-8 form is never longer than its modified UTF-8 form (a surrogate pair's six
    // bytes become four), so n bytes of room are enough.
    out.resize(n);
    auto* const begin = reinterpret_cast<unsigned char*>(&out[0]);
    unsigned char* next = begin;
    char32_t high = 0;  // a high surrogate waiting for its low one
    bool unpaired = false;
    try {
        const auto run = [&](const unsigned char* bytes, std::size_t length) {
            // ASCII keeps its bytes; it leaves a waiting high surrogate unpaired.
            unpaired = unpaired || high != 0;
            high = 0;
            std::memcpy(next, bytes, length);
            next += length;
        };
        DecodeEncodedString(n, detail::Overload{run, [&](char16_t unit) {
                                                    const char32_t c = unit;
                                                    if (high != 0) {
                                                        if (detail::IsLowSurrogate(c)) {
                                                            next = detail::PutUtf8(
                                                                next,
                                                                detail::JoinSurrogates(high, c));
                                                            high = 0;
                                                            return;
                                                        }
                                                        unpaired = true;
                                                        high = 0;
                                                    }
                                                    if (detail::IsHighSurrogate(c)) {
                                                        high = c;
                                                    } else if (detail::IsLowSurrogate(c)) {
                                                        unpaired = true;
                                                    } else {
                                                        next = detail::PutUtf8(next, c);
                                                    }
                                                }});
    } catch (const CUTFDataFormatException&) {
        out.clear();
        Fail(EFailure::MalformedText);
        throw;
    } catch (...) {
        out.clear();
        throw;
    }
    // An unpaired surrogate has no UTF-8 form; it is reported once the whole string is taken,
    // so that the next read starts at the next value.
    if (unpaired || high != 0) {
        out.clear();
        Fail(EFailure::MalformedText);
        throw CUTFDataFormatException();
    }
    out.resize(static_cast<std::size_t>(next - begin));
}

template <typename Emit>
void CDataInputStream::DecodeEncodedString(std::size_t n, Emit emit) {
    if (KeepsBytes()) {
        DecodeTracked(n, emit);
        return;
    }
    if (!CanTakeDirectly()) {
        detail::DecodeModifiedUtf8(
            n, [this] { return unsigned{TakeLiteral()}; }, emit);
        return;
    }
    const char* next = nullptr;
    std::streambuf& buffer = *m_ios.rdbuf();
    if (detail::BufferAccess::Available(buffer, &next) < n) {
        detail::DecodeModifiedUtf8(
            n, [this] { return unsigned{TakeDirect()}; }, emit);
        return;
    }
    // All n bytes are in the get area: decode them there. The decoder never takes more than n
    // bytes, so it cannot run past the area; the guard marks as taken exactly the bytes that it
    // took, also when it throws.
    struct Taken {
        std::streambuf& buffer;
        const char* start;
        const char*& next;
        ~Taken() { detail::BufferAccess::Consume(buffer, static_cast<std::size_t>(next - start)); }
    } taken{buffer, next, next};
    // Runs of ASCII go a block at a time: a test of eight bytes at once, then a copy.
    const auto run = [&next, &emit](std::size_t most) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(next);
        const std::size_t length = detail::AsciiBlocks(bytes, most);
        if (length > 0) {
            emit(bytes, length);
            next += length;
        }
        return length;
    };
    detail::DecodeModifiedUtf8(
        n, [&next] { return unsigned{static_cast<unsigned char>(*next++)}; }, emit, run);
}

// Out of line: inlined, its scope's cleanup cost every string read 4 instructions more
// (callgrind, 1 M ReadUTF calls: 89 M instructions against 93 M) outside transactions too.
// Out of line, `emit` taken by value: see InValue.
template <typename Emit>
TVNIOU_NOINLINE void CDataInputStream::DecodeTracked(std::size_t n, Emit emit) {
    InValue(n, [this, n, emit] {
        KeepRoomFor(n);  // the whole string, before any of it is taken
        detail::DecodeModifiedUtf8(
            n, [this] { return unsigned{TakeTracked()}; }, emit);
    });
}

int CDataInputStream::SkipBytes(int n) {
    if (n <= 0) {  // (for 0 the reads below would do nothing either: this spares the calls)
        return 0;
    }
    if (KeepsBytes()) {
        InValue(static_cast<unsigned>(n), [this, n] { SkipTracked(static_cast<std::size_t>(n)); });
    } else {
        for (int i = 0; i < n; ++i) {
            Read();
        }
    }
    return n;
}

// SkipBytes where the reader keeps bytes: the whole count checked against the limit, then runs
// of waiting bytes and of the get area, each kept once. A skip cut short ends with Read() of the
// byte that was missing: the short bulk read has left the stream not good, so that read takes
// nothing and sets the flags and throws what the single reads would have (a bulk read leaves the
// fail flag unset after a stream buffer's throw, where Read() sets it, which throws by a mask
// of failbit).
void CDataInputStream::SkipTracked(std::size_t count) {
    CheckKeep(count);
    char scratch[4096];
    while (count > 0) {
        const std::size_t piece = std::min(count, sizeof scratch);
        if (ReadBulk(scratch, piece) < piece) {
            static_cast<void>(Read());
            ThrowShort();  // (not reached: Read() throws on a stream that is not good)
        }
        count -= piece;
    }
}

// The exception of the single read that would have met the stream's flags after a short read.
void CDataInputStream::ThrowShort() {
    if (m_ios.eof()) {
        throw CEOFException();
    }
    throw CIOException();
}

int CDataInputStream::Read(char* buffer, int offset, int length) {
    if (length < 1) {
        return 0;
    }
    const auto count = static_cast<std::size_t>(length);
    return static_cast<int>(KeepsBytes() ? ReadValueTracked(buffer + offset, count)
                                         : TakeBulkFromStream(buffer + offset, count));
}

std::size_t CDataInputStream::ReadBulk(char* bytes, std::size_t count) {
    return KeepsBytes() ? ReadBulkTracked(bytes, count) : TakeBulkFromStream(bytes, count);
}

// The exported symbol of 1.0.0; the reads themselves use the inline form below.
std::size_t CDataInputStream::ReadBulkFromStream(char* bytes, std::size_t count) {
    return TakeBulkFromStream(bytes, count);
}

// Inlined into each bulk read: a call costs 20 instructions a 1 KiB array more (callgrind,
// 50 000 arrays: 10.3 M instructions against 9.3 M).
TVNIOU_ALWAYS_INLINE std::size_t CDataInputStream::TakeBulkFromStream(char* bytes,
                                                                      std::size_t count) {
    // A payload that the get area holds whole is copied out of it, as istream::read would do
    // it, but for the stream's gcount(), which only istream::read sets.
    if (StreamTakesDirectly() &&
        detail::BufferAccess::Take(*m_ios.rdbuf(), reinterpret_cast<unsigned char*>(bytes),
                                   count)) {
        return count;
    }
    // Everything else through the read that counts every byte it takes (istream::read would
    // report 0 for a stream buffer that throws part-way, the bytes before the throw consumed).
    return TakeKnown(bytes, count);
}

void CDataInputStream::SkipPayload(unsigned long long bytes) {
    // Exactly the payload's bytes, through the same bulk read as a payload that fits: the
    // stream buffer is never asked for a byte beyond the value (istream::ignore would ask for
    // the next one, which blocks on a pipe whose writer waits for an answer).
    const auto skip = [this](unsigned long long left) {
        char scratch[4096];
        while (left > 0) {
            const auto piece =
                static_cast<std::size_t>(std::min<unsigned long long>(left, sizeof scratch));
            if (ReadBulk(scratch, piece) < piece) {
                return;
            }
            left -= piece;
        }
    };
    if (KeepsBytes()) {
        InValue(bytes, [&] {
            CheckKeep(bytes);  // the whole payload, before any of it is taken
            skip(bytes);
        });
    } else {
        skip(bytes);
    }
}

void CDataInputStream::CheckArrayLimit(long long payload) const {
    // INT_MAX means no limit, also for character payloads of more than INT_MAX bytes.
    if (m_arrayLimit != INT_MAX && payload > m_arrayLimit) {
        Fail(EFailure::ArrayLimit);
        throw CIOException();
    }
}

void CDataInputStream::ReadByteArray(char* buffer, int* length) {
    const int room = *length;
    const int count = ReadInt();
    *length = count;
    if (count <= 0) {
        return;
    }
    CheckArrayLimit(count);
    if (count > room) {
        SkipPayload(static_cast<unsigned long long>(count));
        Fail(EFailure::NoRoom);
        throw CIOException();
    }
    Read(buffer, 0, count);
}

void CDataInputStream::ReadCharArray(char16_t* buffer, int* length) {
    ReadCharArrayInto(reinterpret_cast<char*>(buffer), length);
}

void CDataInputStream::ReadCharArrayInto(char* bytes, int* length) {
    const int room = *length;
    const long long payload = 2LL * ReadInt();
    *length = static_cast<int>(std::clamp<long long>(payload, INT_MIN, INT_MAX));
    if (payload <= 0) {
        return;
    }
    CheckArrayLimit(payload);
    if (payload > room) {
        SkipPayload(static_cast<unsigned long long>(payload));
        Fail(EFailure::NoRoom);
        throw CIOException();
    }
    const int got = Read(bytes, 0, static_cast<int>(payload));
    UnitsFromLowFirst(bytes, static_cast<std::size_t>(got) / 2);
}

template <typename Container>
void CDataInputStream::ReadPayload(Container& out, unsigned long long bytes) {
    using Unit = typename Container::value_type;
    const auto chunks = [this, &out](unsigned long long left) {
        while (left > 0) {
            const auto want =
                static_cast<std::size_t>(std::min<unsigned long long>(left, PayloadChunk));
            const std::size_t old = out.size();
            out.resize(old + want / sizeof(Unit));
            if (ReadBulk(reinterpret_cast<char*>(&out[old]), want) < want) {
                ThrowShort();  // the short read has recorded why
            }
            left -= want;
        }
    };
    if (KeepsBytes()) {
        InValue(bytes, [&] {
            CheckKeep(bytes);  // the whole payload, before any of it is taken
            chunks(bytes);
        });
    } else {
        chunks(bytes);
    }
}

std::vector<char> CDataInputStream::ReadByteArray() {
    const int count = ReadInt();
    std::vector<char> bytes;
    if (count > 0) {
        CheckArrayLimit(count);
        ReadPayload(bytes, static_cast<unsigned long long>(count));
    }
    return bytes;
}

std::u16string CDataInputStream::ReadCharArray() {
    const int count = ReadInt();
    std::u16string units;
    if (count > 0) {
        CheckArrayLimit(2LL * count);
        ReadPayload(units, 2ULL * static_cast<unsigned long long>(count));
        UnitsFromLowFirst(reinterpret_cast<char*>(units.data()), units.size());
    }
    return units;
}

utility::CUUID CDataInputStream::ReadUUID() {
    char bytes[detail::UuidBytes] = {};
    Read(bytes, 0, static_cast<int>(sizeof bytes));
    return utility::CUUID(bytes);
}

utility::CUID CDataInputStream::ReadUID() {
    char bytes[detail::UidBytes] = {};
    Read(bytes, 0, static_cast<int>(sizeof bytes));
    return utility::CUID(bytes);
}

void CDataInputStream::SetArrayLimit(int maxBytes) noexcept {
    m_arrayLimit = std::max(maxBytes, 0);
}

int CDataInputStream::GetArrayLimit() const noexcept { return m_arrayLimit; }

void CDataInputStream::Close() {
    if (m_transaction) {
        // Field by field, the kept capacity staying: assigning a fresh Transaction would keep
        // the old string's memory. (StartTransaction resets the rest; no read is running.)
        detail::Transaction& t = *m_transaction;
        t.Empty();
        t.level = 0;
        t.shortfall = 0;
        Track();
    }
    detail::RecordFailure(m_ios, detail::FailureSlot::Reader, EFailure::None);
    m_ios.clear();
}

EFailure CDataInputStream::GetLastFailure() const noexcept {
    return detail::LastFailure(m_ios, detail::FailureSlot::Reader);
}

void CDataInputStream::Fail(EFailure failure) const noexcept {
    detail::RecordFailure(m_ios, detail::FailureSlot::Reader, failure);
}

void CDataInputStream::FailAsStream() const noexcept {
    Fail(m_ios.eof() ? EFailure::EndOfInput : EFailure::StreamFailed);
}

}  // namespace tarvon::io
