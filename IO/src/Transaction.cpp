// SPDX-License-Identifier: MIT
// Read transactions. While one is open, or rolled-back bytes wait to be taken, every byte
// passes through TakeTracked or ReadBulkTracked: waiting bytes first (while the stream is
// good: a failed stream makes the next read throw as always), then the stream's; each kept
// while a transaction is open, before the read sets a flag or throws.
#include <tarvon/io/DataInputStream.h>

#include <tarvon/io/IOException.h>

#include "Compiler.h"
#include "Transaction.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace tarvon::io {

using Traits = std::istream::traits_type;

namespace {

// The room a bulk read reserves for the bytes it keeps, at a time: it follows the bytes that
// arrive, not the count asked for (a buffer form's count comes from the stream).
constexpr std::size_t KeepPiece = 64 * 1024;

// True if `count` more bytes fit beside `kept` ones within `limit` (which may have been lowered
// below what is kept already).
bool Fits(unsigned long long kept, unsigned long long count, int limit) noexcept {
    const auto room = static_cast<unsigned long long>(limit);
    return kept <= room && count <= room - kept;
}

}  // namespace

void CDataInputStream::Track() noexcept {
    m_tracking = m_transaction && (m_transaction->Open() || m_transaction->Waiting() > 0);
}

detail::Transaction* CDataInputStream::OpenTransaction() const noexcept {
    return m_tracking && m_transaction->Open() ? m_transaction.get() : nullptr;
}

void CDataInputStream::CheckKeep(unsigned long long count) {
    // A whole read, refused before anything of it is taken.
    const detail::Transaction* t = OpenTransaction();
    if (t != nullptr && !Fits(t->given, count, m_transactionLimit)) {
        AbortTransaction();
        Fail(EFailure::TransactionLimit);
        throw CIOException();
    }
}

void CDataInputStream::KeepRoomFor(std::size_t count) {
    // Checked before anything is taken, so that a refused read takes nothing; the room is
    // reserved before too, so that keeping a byte once it is taken cannot fail.
    if (detail::Transaction* t = OpenTransaction()) {
        CheckKeep(count);
        t->Reserve(count);
    }
}

void CDataInputStream::Keep(const char* bytes, std::size_t count) noexcept {
    // Only once no byte waits (HandOut comes first), within the room that KeepRoomFor reserved.
    if (detail::Transaction* t = OpenTransaction()) {
        t->bytes.append(bytes, count);
        t->given = t->bytes.size();
    }
}

void CDataInputStream::ReleaseWaiting() noexcept {
    m_transaction->Empty();
    Track();
}

// The bookkeeping of every tracked read: hands out up to `count` waiting bytes (while the
// stream is good) into `bytes` (or nowhere, if it is null). Inside a transaction they stay kept
// where they are; outside one they are let go once all have been handed out.
std::size_t CDataInputStream::HandOut(char* bytes, std::size_t count) noexcept {
    detail::Transaction& t = *m_transaction;
    if (t.Waiting() == 0 || !m_ios.good()) {
        return 0;
    }
    const std::size_t got = std::min(count, t.Waiting());
    if (bytes != nullptr) {
        std::memcpy(bytes, t.bytes.data() + t.given, got);
    }
    t.given += got;
    if (t.Waiting() == 0) {
        t.shortfall = 0;  // what the read lacked now comes from the stream, to this read
        if (!t.Open()) {
            ReleaseWaiting();
        }
    }
    return got;
}

void CDataInputStream::NoteFailure(bool ranOut) noexcept {
    detail::Transaction* t = OpenTransaction();
    if (t == nullptr) {
        return;
    }
    // Only the first failure counts: after it the stream's flags make every read fail at once.
    if (!t->failed && ranOut && t->inValue) {
        t->lacking = static_cast<long long>(t->valueEnd - t->given);
    }
    t->failed = true;
}

unsigned char CDataInputStream::TakeFromStream() {
    try {
        return StreamTakesDirectly() ? TakeDirect() : TakeLiteral();
    } catch (...) {
        NoteFailure(m_ios.eof());
        throw;
    }
}

unsigned char CDataInputStream::TakeTracked() {
    KeepRoomFor(1);
    char byte;
    if (HandOut(&byte, 1) == 0) {
        byte = static_cast<char>(TakeFromStream());
        Keep(&byte, 1);
    }
    return static_cast<unsigned char>(byte);
}

std::size_t CDataInputStream::ReadBulkTracked(char* bytes, std::size_t count) {
    // The whole count refused before anything is taken; then the room a piece at a time.
    CheckKeep(count);
    std::size_t got = 0;
    while (got < count) {
        const std::size_t piece = std::min(count - got, KeepPiece);
        KeepRoomFor(piece);
        std::size_t took = HandOut(bytes + got, piece);
        if (took < piece) {
            took += TakeKnown(bytes + got + took, piece - took);
        }
        got += took;
        if (took < piece) {
            break;
        }
    }
    return got;
}

// Read(char*, int, int) where the reader keeps bytes: the bytes asked for are the value.
std::size_t CDataInputStream::ReadValueTracked(char* bytes, std::size_t count) {
    const detail::ValueScope value(OpenTransaction(), count);
    return ReadBulkTracked(bytes, count);
}

// A bulk read from the stream that knows every byte it takes, so that each is kept before
// anything can throw: istream::read would take them with sgetn, which may throw after taking
// an unknown number. The outcome is istream::read's (the sentry, the flags, the exceptions)
// but for gcount(), which it leaves alone.
std::size_t CDataInputStream::TakeKnown(char* bytes, std::size_t count) {
    if (!StreamReady()) {  // the sentry has set the fail flag, as for istream::read
        NoteFailure(m_ios.eof());
        return 0;
    }
    // When the stream buffer throws: what istream::read does, the bad flag set, and the
    // buffer's exception rethrown if the mask holds badbit, or else let go.
    std::size_t got = 0;
    try {
        TakeRuns(*m_ios.rdbuf(), bytes, count, got);
    } catch (...) {
        NoteFailure(false);
        Fail(EFailure::StreamFailed);
        // A cancelled thread must go on unwinding.
        if (detail::HandlingForeignException() ||
            (m_ios.exceptions() & std::ios_base::badbit) != 0) {
            SetBadQuietly();
            throw;
        }
        m_ios.setstate(std::ios_base::badbit);
        return got;  // the bad flag only, as for istream::read
    }
    if (got < count) {
        NoteFailure(true);
        Fail(EFailure::EndOfInput);
        m_ios.setstate(std::ios_base::eofbit | std::ios_base::failbit);  // may throw: all kept
    }
    return got;
}

// istream::read's sentry: flushes a tied stream, and sets the fail flag on a stream that is not
// good (which may throw by the mask).
bool CDataInputStream::StreamReady() {
    if (!m_ios.good()) {
        FailAsStream();
    }
    try {
        return static_cast<bool>(std::istream::sentry(m_stream, true));
    } catch (...) {
        NoteFailure(m_ios.eof());
        FailAsStream();
        throw;
    }
}

// Takes up to `count` bytes, counting them in `got` as they are taken and kept: runs of the get
// area, and a byte through sbumpc (which refills the area) whenever it is empty.
void CDataInputStream::TakeRuns(std::streambuf& buffer, char* bytes, std::size_t count,
                                std::size_t& got) {
    while (got < count) {
        const char* next = nullptr;
        const std::size_t run =
            std::min(detail::BufferAccess::Available(buffer, &next), count - got);
        if (run > 0) {
            std::memcpy(bytes + got, next, run);
            Keep(bytes + got, run);
            detail::BufferAccess::Consume(buffer, run);
            got += run;
            continue;
        }
        const Traits::int_type c = buffer.sbumpc();
        if (Traits::eq_int_type(c, Traits::eof())) {
            return;
        }
        bytes[got] = Traits::to_char_type(c);
        Keep(bytes + got, 1);
        ++got;
    }
}

// Sets the bad flag without throwing the stream's own exception, whatever the mask: with no mask
// for a moment, then the mask restored, which throws the stream's exception, set aside here.
void CDataInputStream::SetBadQuietly() {
    const std::ios_base::iostate mask = m_ios.exceptions();
    m_ios.exceptions(std::ios_base::goodbit);
    m_ios.setstate(std::ios_base::badbit);
    try {
        m_ios.exceptions(mask);
    } catch (const std::ios_base::failure&) {
    }
}

void CDataInputStream::StartTransaction() {
    if (!m_transaction) {
        m_transaction = std::make_unique<detail::Transaction>();
    }
    detail::Transaction& t = *m_transaction;
    if (t.level++ == 0) {
        t.DropGiven();  // what reads outside a transaction took of the waiting bytes
        t.failed = false;
        t.lacking = 0;
        t.shortfall = 0;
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
    t.DropGiven();
    Track();
    return true;
}

void CDataInputStream::RollbackTransaction() {
    if (!IsInTransaction()) {
        return;
    }
    detail::Transaction& t = *m_transaction;
    // The kept bytes, then whatever waiting bytes this transaction had not reached, all waiting
    // again where they are: nothing is copied or allocated.
    t.given = 0;
    t.shortfall = t.failed ? t.lacking : 0;
    t.level = 0;  // (StartTransaction resets the rest)
    const std::ios_base::iostate bad = m_ios.rdstate() & std::ios_base::badbit;
    // Clearing a bad stream whose mask holds badbit would throw: its flags stay instead.
    if ((bad & m_ios.exceptions()) == 0) {
        m_ios.clear(bad);
    }
    Track();
}

void CDataInputStream::AbortTransaction() {
    if (!IsInTransaction()) {
        return;
    }
    detail::Transaction& t = *m_transaction;
    t.DropGiven();
    t.level = 0;  // (StartTransaction resets the rest)
    Track();
}

bool CDataInputStream::IsInTransaction() const noexcept {
    return m_transaction && m_transaction->Open();
}

void CDataInputStream::SetTransactionLimit(int maxBytes) noexcept {
    m_transactionLimit = std::max(maxBytes, 0);
}

int CDataInputStream::GetTransactionLimit() const noexcept { return m_transactionLimit; }

long long CDataInputStream::GetTransactionShortfall() const noexcept {
    return m_transaction ? m_transaction->shortfall : 0;
}

long long CDataInputStream::GetWaitingBytes() const noexcept {
    return m_transaction ? static_cast<long long>(m_transaction->Waiting()) : 0;
}

void CDataInputStream::SetKeptCapacity(int maxBytes) {
    if (!m_transaction) {
        m_transaction = std::make_unique<detail::Transaction>();
    }
    detail::Transaction& t = *m_transaction;
    t.keptCapacity = static_cast<std::size_t>(std::max(maxBytes, 0));
    if (t.bytes.empty()) {
        t.Empty();  // the new capacity holds from now
    }
}

int CDataInputStream::GetKeptCapacity() const noexcept {
    return static_cast<int>(m_transaction ? m_transaction->keptCapacity
                                          : detail::DefaultKeptCapacity);
}

// Makes room for `count` more waiting bytes, within the limit, before any is taken.
void CDataInputStream::FillRoom(std::size_t count) {
    detail::Transaction& t = *m_transaction;
    const auto limit = static_cast<std::size_t>(m_transactionLimit);
    if (t.Waiting() > limit || count > limit - t.Waiting()) {
        t.shortfall = 0;
        ReleaseWaiting();
        Fail(EFailure::TransactionLimit);
        throw CIOException();
    }
    t.Reserve(t.Waiting() + count);
}

long long CDataInputStream::FillTransaction() {
    if (!m_transaction || IsInTransaction() || m_ios.rdbuf() == nullptr) {
        return GetTransactionShortfall();
    }
    detail::Transaction& t = *m_transaction;
    std::streambuf& buffer = *m_ios.rdbuf();
    try {
        // What the get area holds; then, once it is empty, one refill and what it brought.
        for (bool refilled = false; t.shortfall > 0;) {
            const char* next = nullptr;
            const auto run = static_cast<std::size_t>(
                std::min<unsigned long long>(detail::BufferAccess::Available(buffer, &next),
                                             static_cast<unsigned long long>(t.shortfall)));
            if (run > 0) {
                FillRoom(run);
                t.bytes.append(next, run);
                detail::BufferAccess::Consume(buffer, run);
                t.shortfall -= static_cast<long long>(run);
                continue;
            }
            if (refilled) {
                break;
            }
            refilled = true;
            FillRoom(1);
            const Traits::int_type c = buffer.sbumpc();
            if (Traits::eq_int_type(c, Traits::eof())) {
                break;
            }
            t.bytes.push_back(Traits::to_char_type(c));
            --t.shortfall;
        }
    } catch (...) {
        Track();
        throw;
    }
    Track();
    return t.shortfall;
}

}  // namespace tarvon::io
