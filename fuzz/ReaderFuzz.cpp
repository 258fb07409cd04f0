// SPDX-License-Identifier: MIT
// Arbitrary bytes read by an arbitrary sequence of operations. Every operation gives a value
// or one of the library's own exceptions; nothing writes outside a caller's buffer; anything
// else (a crash, an overrun, another exception, a large allocation) is a finding.
//
// Input: one byte B, then B operation bytes (each picks an operation and its argument), then
// the stream. Bit 7 of B picks the byte-by-byte path, bit 6 a buffer that hands out one byte
// per call. Operations include read transactions: start, commit, rollback, abort, the limit,
// fills, copies and moves, and the stream's exception mask set and cleared.
#include "FuzzSupport.h"
#include "support/Paths.h"

#include <tarvon/TvnIOu.h>

#include <sstream>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Hands out one byte per call, so that nothing can rely on a full get area.
class Trickle : public std::streambuf {
public:
    explicit Trickle(std::string bytes) : m_bytes(std::move(bytes)) {}

protected:
    int_type underflow() override {
        if (m_pos >= m_bytes.size()) return traits_type::eof();
        setg(&m_bytes[m_pos], &m_bytes[m_pos], &m_bytes[m_pos] + 1);
        ++m_pos;
        return traits_type::to_int_type(*gptr());
    }
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
        if (off != 0 || dir != std::ios_base::beg) return pos_type(off_type(-1));
        m_pos = 0;
        setg(nullptr, nullptr, nullptr);
        return pos_type(0);
    }
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
        return seekoff(off_type(pos), std::ios_base::beg, which);
    }

private:
    std::string m_bytes;
    std::size_t m_pos = 0;
};

constexpr unsigned char kGuard = 0xA5;

// A small buffer with guard bytes on both sides.
template <typename Unit>
struct Guarded {
    static constexpr std::size_t Pad = 8;
    static constexpr std::size_t Room = 16;  // units
    Unit memory[Pad + Room + Pad];
    Guarded() { std::memset(memory, kGuard, sizeof memory); }
    Unit* Data() { return memory + Pad; }
    void CheckGuards() const {
        const auto* bytes = reinterpret_cast<const unsigned char*>(memory);
        for (std::size_t i = 0; i < Pad * sizeof(Unit); ++i) {
            fuzz::Check(bytes[i] == kGuard, "write before the caller's buffer");
            fuzz::Check(bytes[sizeof memory - 1 - i] == kGuard, "write past the caller's buffer");
        }
    }
};

// What a rollback leaves: no end of input and no fail flag without the bad one; but a bad
// stream whose mask holds badbit keeps its flags, so that the rollback throws nothing.
bool EndCleared(const std::istream& stream) {
    if (stream.bad() && (stream.exceptions() & std::ios_base::badbit) != 0) {
        return true;
    }
    return !stream.eof() && (!stream.fail() || stream.bad());
}

void Operate(tarvon::io::CDataInputStream& in, std::istream& stream, std::uint8_t op) {
    const unsigned arg = op >> 5;  // 0..7
    switch (op % 32) {
        case 0:
            in.Read();
            break;
        case 1:
            in.ReadByte();
            break;
        case 2:
            in.ReadUnsignedByte();
            break;
        case 3:
            in.ReadBoolean();
            break;
        case 4:
            in.ReadShort();
            break;
        case 5:
            in.ReadUnsignedShort();
            break;
        case 6:
            in.ReadChar();
            break;
        case 7:
            in.ReadInt();
            break;
        case 8:
            in.ReadLong();
            break;
        case 9:
            in.ReadFloat();
            break;
        case 10:
            in.ReadDouble();
            break;
        case 11:
            in.ReadUTF();
            break;
        case 12:
            in.ReadString();
            break;
        case 13: {
            const int n = arg == 7 ? 100000 : static_cast<int>(arg) - 2;
            fuzz::Check(in.SkipBytes(n) == std::max(n, 0), "SkipBytes returned another count");
            break;
        }
        case 14: {
            char buffer[16];
            const int length = static_cast<int>(arg * 3) - 4;  // -4..17 with an offset of 0 or 1
            const int offset = length > 15 ? 0 : 1;
            const int got = in.Read(buffer, offset, std::min(length, 15));
            fuzz::Check(got >= 0 && got <= std::max(std::min(length, 15), 0), "bulk read count");
            break;
        }
        case 15: {
            Guarded<char> buffer;
            int length = static_cast<int>(arg * 2 + 1);  // room 1..15
            try {
                in.ReadByteArray(buffer.Data(), &length);
            } catch (...) {
                buffer.CheckGuards();
                throw;
            }
            buffer.CheckGuards();
            break;
        }
        case 16: {
            Guarded<char16_t> buffer;
            int length = static_cast<int>(arg * 4 + 3);  // room 3..31 bytes
            try {
                in.ReadCharArray(buffer.Data(), &length);
            } catch (...) {
                buffer.CheckGuards();
                throw;
            }
            buffer.CheckGuards();
            break;
        }
        case 17:
            in.ReadByteArray();
            break;
        case 18:
            in.ReadCharArray();
            break;
        case 19:
            in.ReadUUID();
            break;
        case 20:
            in.ReadUID();
            break;
        case 21:
            in.Close();
            break;
        case 22:
            in.SetArrayLimit(static_cast<int>(arg * arg * 4));
            break;
        case 23: {
            in.Close();
            stream.seekg(0);
            break;
        }
        case 24: {
            // A copy is in its original's state; reading on with it (arg odd) or with a reader
            // moved from it must not differ from reading on with the original.
            tarvon::io::CDataInputStream copy(in);
            fuzz::Check(copy.GetArrayLimit() == in.GetArrayLimit(), "copies keep the limit");
            fuzz::Check(copy.IsInTransaction() == in.IsInTransaction(),
                        "copies keep the transaction");
            fuzz::Check(copy.GetTransactionShortfall() == in.GetTransactionShortfall(),
                        "copies keep the shortfall");
            if ((arg & 1U) != 0) {
                tarvon::io::CDataInputStream moved(std::move(copy));
                fuzz::Check(!copy.IsInTransaction(), "a move leaves no transaction behind");
                fuzz::Check(moved.IsInTransaction() == in.IsInTransaction(),
                            "a move takes the transaction");
            }
            break;
        }
        case 25:
            // The stream's exception mask (arg 0..3: none, failbit, badbit, both), or a fill.
            if (arg < 4) {
                stream.clear(stream.rdstate() & ~(std::ios_base::failbit | std::ios_base::badbit));
                stream.exceptions(static_cast<std::ios_base::iostate>(
                    ((arg & 1U) != 0 ? std::ios_base::failbit : std::ios_base::goodbit) |
                    ((arg & 2U) != 0 ? std::ios_base::badbit : std::ios_base::goodbit)));
            } else {
                const long long before = in.GetTransactionShortfall();
                const auto flags = stream.rdstate();
                const long long left = in.FillTransaction();
                fuzz::Check(left >= 0 && left <= before, "a fill only lowers the shortfall");
                fuzz::Check(stream.rdstate() == flags, "a fill leaves the flags alone");
            }
            break;
        case 26:
            in.StartTransaction();
            fuzz::Check(in.IsInTransaction(), "a started transaction is open");
            break;
        case 27:
            if (!in.CommitTransaction()) {
                fuzz::Check(EndCleared(stream), "a failed commit rolls back and clears the end");
            }
            break;
        case 28: {
            const bool open = in.IsInTransaction();
            in.RollbackTransaction();
            fuzz::Check(!in.IsInTransaction(), "a rollback ends the transaction");
            fuzz::Check(!open || EndCleared(stream), "a rollback clears the end");
            break;
        }
        case 29:
            in.AbortTransaction();
            fuzz::Check(!in.IsInTransaction(), "an abort ends the transaction");
            break;
        case 30:
            in.SetTransactionLimit(static_cast<int>(arg * arg * 3));
            break;
        default:
            in.SetArrayLimit(2147483647);
            in.SetTransactionLimit(2147483647);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::uint8_t head = input.Byte();
    std::vector<std::uint8_t> ops;
    for (unsigned i = 0; i < (head & 0x3FU) && !input.Empty(); ++i) ops.push_back(input.Byte());
    const std::string bytes = input.Rest();

    std::istringstream buffered(bytes);
    Trickle trickle(bytes);
    std::istream trickling(&trickle);
    std::istream& stream = (head & 0x40U) != 0 ? trickling : static_cast<std::istream&>(buffered);
    tvntest::Use(stream, (head & 0x80U) != 0 ? tvntest::Path::ByteByByte : tvntest::Path::Direct);

    tarvon::io::CDataInputStream in(stream);
    for (const std::uint8_t op : ops) {
        try {
            Operate(in, stream, op);
        } catch (const tarvon::CTvnException&) {
            // The library's own outcome for bad input; anything else escapes and is a finding.
        } catch (const std::ios_base::failure&) {
            // The stream's own, by the mask that operation 25 set; nothing else may throw it.
            fuzz::Check(stream.exceptions() != std::ios_base::goodbit, "a failure with no mask");
        }
    }
    return 0;
}
