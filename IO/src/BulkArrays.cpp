// SPDX-License-Identifier: MIT
// The bulk arrays of numbers, WriteShorts ... WriteDoubles and ReadShorts ... ReadDoubles:
// whole blocks of values byte-swapped straight into the put area or out of the get area, and
// everything else the way the single calls go.
#include <tarvon/io/DataInputStream.h>
#include <tarvon/io/DataOutputStream.h>

#include "ByteSwap.h"
#include "Transaction.h"

#include <algorithm>

namespace tarvon::io {

// A value's bytes are its object representation, swapped: each type must have its width.
static_assert(sizeof(short) == 2 && sizeof(int) == 4 && sizeof(long long) == 8 &&
                  sizeof(float) == 4 && sizeof(double) == 8,
              "the bulk arrays take each value as a word of its format width");

void CDataOutputStream::WriteWords(const void* values, std::size_t count, std::size_t width) {
    const auto* in = static_cast<const unsigned char*>(values);
    while (count > 0) {
        std::size_t n = 0;
        if (CanPutDirectly()) {
            std::streambuf& buffer = *m_ios.rdbuf();
            char* next = detail::BufferAccess::PutNext(buffer);
            const std::size_t room =
                next == nullptr
                    ? 0
                    : static_cast<std::size_t>(detail::BufferAccess::PutEnd(buffer) - next) / width;
            n = std::min(room, count);
            if (n > 0) {
                detail::CopyBig(reinterpret_cast<unsigned char*>(next), in, n, width);
                detail::BufferAccess::Commit(buffer, n * width);
                Count(n * width);
            }
        }
        if (n == 0) {
            // No room for a whole value, or the stream goes byte by byte: a block of values the
            // way the single calls' bytes go, which fails at the same byte as they would.
            unsigned char block[256];
            n = std::min(count, sizeof block / width);
            detail::CopyBig(block, in, n, width);
            WriteRawPiecewise(reinterpret_cast<const char*>(block), n * width);
        }
        in += n * width;
        count -= n;
    }
}

void CDataOutputStream::WriteShorts(const short* values, std::size_t count) {
    WriteWords(values, count, sizeof(std::uint16_t));
}
void CDataOutputStream::WriteInts(const int* values, std::size_t count) {
    WriteWords(values, count, sizeof(std::uint32_t));
}
void CDataOutputStream::WriteLongs(const long long* values, std::size_t count) {
    WriteWords(values, count, sizeof(std::uint64_t));
}
void CDataOutputStream::WriteFloats(const float* values, std::size_t count) {
    WriteWords(values, count, sizeof(std::uint32_t));
}
void CDataOutputStream::WriteDoubles(const double* values, std::size_t count) {
    WriteWords(values, count, sizeof(std::uint64_t));
}

void CDataInputStream::ReadWords(void* values, std::size_t count, std::size_t width) {
    auto* out = static_cast<unsigned char*>(values);
    if (KeepsBytes() && count > 0) {
        ReadWordsTracked(out, count, width);
        return;
    }
    while (count > 0) {
        std::size_t n = 0;
        // CanTakeDirectly is false whenever the reader keeps bytes for a transaction.
        if (CanTakeDirectly()) {
            std::streambuf& buffer = *m_ios.rdbuf();
            const char* next = nullptr;
            n = std::min(count, detail::BufferAccess::Available(buffer, &next) / width);
            if (n > 0) {
                detail::CopyBig(out, reinterpret_cast<const unsigned char*>(next), n, width);
                detail::BufferAccess::Consume(buffer, n * width);
            }
        }
        if (n == 0) {
            // A value that the get area does not hold whole, or a stream that goes byte by byte:
            // one value, the way its single read takes it.
            unsigned char bytes[8];
            ReadRaw(bytes, width);
            detail::CopyBig(out, bytes, 1, width);
            n = 1;
        }
        out += n * width;
        count -= n;
    }
}

// ReadWords where the reader keeps bytes: the whole array checked against the transaction limit,
// then whole values a run at a time, swapped straight out of the waiting bytes (which stay kept
// where they are) or out of the get area (and kept in the same step). Only a value that
// straddles the end of a run, or a stream that goes byte by byte, takes the single read's way,
// which refills the get area or throws as the single read would, the values before it stored.
void CDataInputStream::ReadWordsTracked(unsigned char* out, std::size_t count, std::size_t width) {
    if (TakeWordsWhole(out, count, width)) {
        return;
    }
    const detail::ValueScope value(OpenTransaction(),
                                   static_cast<unsigned long long>(count) * width);
    CheckKeep(static_cast<unsigned long long>(count) * width);
    while (count > 0) {
        if (!KeepsBytes()) {  // the waiting bytes are all handed out, and no transaction is open
            ReadWords(out, count, width);
            return;
        }
        detail::Transaction& t = *m_transaction;
        std::size_t n = 0;
        if (t.Waiting() >= width && m_ios.good()) {
            n = std::min(count, t.Waiting() / width);
            detail::CopyBig(out, reinterpret_cast<const unsigned char*>(t.bytes.data() + t.given),
                            n, width);
            HandOut(nullptr, n * width);
        } else if (t.Waiting() == 0 && StreamTakesDirectly()) {
            std::streambuf& buffer = *m_ios.rdbuf();
            const char* next = nullptr;
            n = std::min(count, detail::BufferAccess::Available(buffer, &next) / width);
            if (n > 0) {
                // No byte waits, so the loop's check leaves a transaction open here: the
                // values and their kept bytes in one pass.
                KeepRoomFor(n * width);
                detail::CopyBigKeeping(out, t.bytes.Extend(n * width),
                                       reinterpret_cast<const unsigned char*>(next), n, width);
                t.given = t.bytes.size();
                detail::BufferAccess::Consume(buffer, n * width);
            }
        }
        if (n == 0) {
            unsigned char bytes[8];
            ReadRawPiecewise(bytes, width);
            detail::CopyBig(out, bytes, 1, width);
            n = 1;
        }
        out += n * width;
        count -= n;
    }
}

// The common case of a message read in a transaction, in one step: no byte waits, and the get
// area holds the whole array, which fits within the limit. (1 KiB arrays of ints, each in a
// transaction of its own: 0.37x of the same reads outside a transaction through the general
// loop below, which marks the value's end and checks the limit and the room again for each run.)
bool CDataInputStream::TakeWordsWhole(unsigned char* out, std::size_t count, std::size_t width) {
    detail::Transaction& t = *m_transaction;
    const std::size_t total = count * width;
    const char* next = nullptr;
    if (!t.Open() || t.Waiting() > 0 || !StreamTakesDirectly() ||
        detail::BufferAccess::Available(*m_ios.rdbuf(), &next) < total ||
        total > static_cast<std::size_t>(m_transactionLimit) -
                    std::min(t.given, static_cast<std::size_t>(m_transactionLimit))) {
        return false;
    }
    t.Reserve(total);
    detail::CopyBigKeeping(out, t.bytes.Extend(total), reinterpret_cast<const unsigned char*>(next),
                           count, width);
    t.given = t.bytes.size();
    detail::BufferAccess::Consume(*m_ios.rdbuf(), total);
    return true;
}

void CDataInputStream::ReadShorts(short* values, std::size_t count) {
    ReadWords(values, count, sizeof(std::uint16_t));
}
void CDataInputStream::ReadInts(int* values, std::size_t count) {
    ReadWords(values, count, sizeof(std::uint32_t));
}
void CDataInputStream::ReadLongs(long long* values, std::size_t count) {
    ReadWords(values, count, sizeof(std::uint64_t));
}
void CDataInputStream::ReadFloats(float* values, std::size_t count) {
    ReadWords(values, count, sizeof(std::uint32_t));
}
void CDataInputStream::ReadDoubles(double* values, std::size_t count) {
    ReadWords(values, count, sizeof(std::uint64_t));
}

}  // namespace tarvon::io
