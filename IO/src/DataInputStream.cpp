// SPDX-License-Identifier: MIT
#include <tarvon/io/DataInputStream.h>

#include <tarvon/io/EOFException.h>
#include <tarvon/io/IOException.h>
#include <tarvon/io/UTFDataFormatException.h>

#include "Compiler.h"
#include "Host.h"
#include "Identifiers.h"
#include "ModifiedUtf8.h"
#include "Transaction.h"
#include "Utf8.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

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

CDataInputStream::CDataInputStream(const CDataInputStream& other) noexcept
    : m_stream(other.m_stream),
      m_ios(other.m_ios),
      m_arrayLimit(other.m_arrayLimit),
      m_transactionLimit(other.m_transactionLimit) {}

CDataInputStream::~CDataInputStream() = default;

// Out of line: ReadRaw is inlined into every read, and stays a test and a copy only if the
// cases that take the bytes one at a time live here.
TVNIOU_NOINLINE void CDataInputStream::ReadRawPiecewise(unsigned char* bytes, std::size_t count) {
    if (m_tracking) {
        KeepRoomFor(count);  // the whole value, before any of it is taken
        for (std::size_t i = 0; i < count; ++i) {
            bytes[i] = TakeTracked();
        }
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
    m_stream.get(c);
    // End of input first: running off the end sets the fail flag too.
    if (m_ios.eof()) {
        throw CEOFException();
    }
    if (m_ios.fail()) {  // fail() is true for a bad stream too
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
#if defined(TVNIOU_FORCED_UNWIND)
    } catch (abi::__forced_unwind&) {
        m_ios.setstate(std::ios_base::badbit);
        throw;
#endif
    } catch (...) {
        m_ios.setstate(std::ios_base::badbit | std::ios_base::failbit);
        throw CIOException();
    }
    if (Traits::eq_int_type(c, Traits::eof())) {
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
    } catch (...) {
        out.clear();
        throw;
    }
    // An unpaired surrogate has no UTF-8 form; it is reported once the whole string is taken,
    // so that the next read starts at the next value.
    if (unpaired || high != 0) {
        out.clear();
        throw CUTFDataFormatException();
    }
    out.resize(static_cast<std::size_t>(next - begin));
}

template <typename Emit>
void CDataInputStream::DecodeEncodedString(std::size_t n, Emit emit) {
    if (m_tracking) {
        KeepRoomFor(n);  // the whole string, before any of it is taken
        detail::DecodeModifiedUtf8(
            n, [this] { return unsigned{TakeTracked()}; }, emit);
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

int CDataInputStream::SkipBytes(int n) {
    for (int i = 0; i < n; ++i) {
        Read();
    }
    return n > 0 ? n : 0;
}

int CDataInputStream::Read(char* buffer, int offset, int length) {
    if (length < 1) {
        return 0;
    }
    return static_cast<int>(ReadBulk(buffer + offset, static_cast<std::size_t>(length)));
}

std::size_t CDataInputStream::ReadBulk(char* bytes, std::size_t count) {
    return m_tracking ? ReadBulkTracked(bytes, count) : ReadBulkFromStream(bytes, count);
}

std::size_t CDataInputStream::ReadBulkFromStream(char* bytes, std::size_t count) {
    // A payload that the get area holds whole is copied out of it, as istream::read would do
    // it, but for the stream's gcount(), which only istream::read sets.
    if (StreamTakesDirectly() &&
        detail::BufferAccess::Take(*m_ios.rdbuf(), reinterpret_cast<unsigned char*>(bytes),
                                   count)) {
        return count;
    }
    m_stream.read(bytes, static_cast<std::streamsize>(count));
    return static_cast<std::size_t>(m_stream.gcount());
}

void CDataInputStream::SkipPayload(unsigned long long bytes) {
    // Exactly the payload's bytes, through the same bulk read as a payload that fits: the
    // stream buffer is never asked for a byte beyond the value (istream::ignore would ask for
    // the next one, which blocks on a pipe whose writer waits for an answer).
    char scratch[4096];
    while (bytes > 0) {
        const auto piece =
            static_cast<std::size_t>(std::min<unsigned long long>(bytes, sizeof scratch));
        if (ReadBulk(scratch, piece) < piece) {
            return;
        }
        bytes -= piece;
    }
}

void CDataInputStream::CheckArrayLimit(long long payload) const {
    // INT_MAX means no limit, also for character payloads of more than INT_MAX bytes.
    if (m_arrayLimit != INT_MAX && payload > m_arrayLimit) {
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
        throw CIOException();
    }
    const int got = Read(bytes, 0, static_cast<int>(payload));
    UnitsFromLowFirst(bytes, static_cast<std::size_t>(got) / 2);
}

template <typename Container>
void CDataInputStream::ReadPayload(Container& out, unsigned long long bytes) {
    using Unit = typename Container::value_type;
    while (bytes > 0) {
        const auto want =
            static_cast<std::size_t>(std::min<unsigned long long>(bytes, PayloadChunk));
        const std::size_t old = out.size();
        out.resize(old + want / sizeof(Unit));
        if (ReadBulk(reinterpret_cast<char*>(&out[old]), want) < want) {
            if (m_ios.eof()) {
                throw CEOFException();
            }
            throw CIOException();
        }
        bytes -= want;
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

// Read transactions. While one is open, or rolled-back bytes wait to be taken, every byte
// passes through TakeTracked or ReadBulkTracked: rolled-back bytes first (while the stream is
// good: a failed stream makes the next read throw as always), then the stream's; each kept
// while a transaction is open.

void CDataInputStream::Track() noexcept {
    m_tracking = m_transaction && (m_transaction->Open() || m_transaction->Waiting() > 0);
}

void CDataInputStream::KeepRoomFor(std::size_t count) {
    // Checked before anything is taken, so that a refused read takes nothing.
    detail::Transaction& t = *m_transaction;
    const auto limit = static_cast<std::size_t>(m_transactionLimit);
    // (The limit may have been lowered below what is kept already.)
    if (t.Open() && (t.kept.size() > limit || count > limit - t.kept.size())) {
        AbortTransaction();
        throw CIOException();
    }
}

unsigned char CDataInputStream::TakeFromStream() {
    detail::Transaction& t = *m_transaction;
    try {
        return StreamTakesDirectly() ? TakeDirect() : TakeLiteral();
    } catch (...) {
        t.failed = t.Open();
        throw;
    }
}

unsigned char CDataInputStream::TakeTracked() {
    detail::Transaction& t = *m_transaction;
    KeepRoomFor(1);
    unsigned char byte;
    if (t.Waiting() > 0 && m_ios.good()) {
        byte = static_cast<unsigned char>(t.replay[t.given++]);
    } else {
        byte = TakeFromStream();
    }
    if (t.Open()) {
        t.kept.push_back(static_cast<char>(byte));
    }
    if (t.Waiting() == 0 && !t.replay.empty()) {
        t.replay.clear();
        t.given = 0;
        Track();
    }
    return byte;
}

std::size_t CDataInputStream::ReadBulkTracked(char* bytes, std::size_t count) {
    detail::Transaction& t = *m_transaction;
    KeepRoomFor(count);
    std::size_t got = 0;
    if (m_ios.good()) {
        got = std::min(count, t.Waiting());
        std::memcpy(bytes, t.replay.data() + t.given, got);
        t.given += got;
    }
    if (got < count) {
        std::size_t more = 0;
        try {
            more = ReadBulkFromStream(bytes + got, count - got);
        } catch (...) {
            t.failed = t.Open();
            throw;
        }
        if (more < count - got && t.Open()) {
            t.failed = true;  // a short bulk read: the value is not whole
        }
        got += more;
    }
    if (t.Open()) {
        t.kept.append(bytes, got);
    }
    if (t.Waiting() == 0 && !t.replay.empty()) {
        t.replay.clear();
        t.given = 0;
        Track();
    }
    return got;
}

void CDataInputStream::StartTransaction() {
    if (!m_transaction) {
        m_transaction = std::make_unique<detail::Transaction>();
    }
    detail::Transaction& t = *m_transaction;
    if (t.level++ == 0) {
        t.kept.clear();
        t.failed = false;
    }
    m_tracking = true;
}

bool CDataInputStream::CommitTransaction() {
    if (!IsInTransaction()) {
        return true;
    }
    detail::Transaction& t = *m_transaction;
    if (--t.level > 0) {
        return true;
    }
    if (t.failed) {
        ++t.level;
        RollbackTransaction();
        return false;
    }
    t.kept.clear();
    Track();
    return true;
}

void CDataInputStream::RollbackTransaction() {
    if (!IsInTransaction()) {
        return;
    }
    detail::Transaction& t = *m_transaction;
    // The kept bytes, then whatever rolled-back bytes this transaction had not reached.
    t.kept.append(t.replay, t.given, std::string::npos);
    t.replay.swap(t.kept);
    t.given = 0;
    t.kept.clear();
    t.level = 0;
    t.failed = false;
    m_ios.clear(m_ios.rdstate() & std::ios_base::badbit);
    Track();
}

void CDataInputStream::AbortTransaction() {
    if (!IsInTransaction()) {
        return;
    }
    detail::Transaction& t = *m_transaction;
    t.kept.clear();
    t.level = 0;
    t.failed = false;
    Track();
}

bool CDataInputStream::IsInTransaction() const noexcept {
    return m_transaction && m_transaction->Open();
}

void CDataInputStream::SetTransactionLimit(int maxBytes) noexcept {
    m_transactionLimit = std::max(maxBytes, 0);
}

int CDataInputStream::GetTransactionLimit() const noexcept { return m_transactionLimit; }

void CDataInputStream::Close() {
    if (m_transaction) {
        *m_transaction = detail::Transaction();
        Track();
    }
    m_ios.clear();
}

}  // namespace tarvon::io
