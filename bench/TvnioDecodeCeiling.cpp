// SPDX-License-Identifier: MIT
// The decode ceiling of bench/tvnio.sh: reads a file of (i:int l:long d:double s:utf b:bool)*
// records through a CDataInputStream::Batch and prints the JSON lines that
// `tvnio decode --schema '(i:int l:long d:double s:utf b:bool)*'` prints for them, byte for
// byte, as a plain program would: numbers by std::to_chars, 1 MiB writes. What tvnio prints
// beyond these values (a non-finite double, a lone surrogate, a string not in its canonical
// form) is not in the bench's records, and the first two are refused here (exit 1).
#include "Blocks.h"

#include <tarvon/TvnIOu.h>

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>

namespace {

using ceiling::BlockWriter;

// The longest line but a string's: an offset, a name, a type, a value and bits.
constexpr std::size_t kLineRoom = 160;
// A long beyond this magnitude is a string in tvnio's lines (a double does not hold it).
constexpr long long kExact = (1LL << 53) - 1;

template <std::size_t N>
char* Put(char* at, const char (&text)[N]) {
    std::memcpy(at, text, N - 1);
    return at + N - 1;
}

template <typename T>
char* Number(char* at, T value) {
    return std::to_chars(at, at + 32, value).ptr;
}

// A line's start up to its value: the offset, then the name and type given as text.
template <std::size_t N>
char* Head(char* at, std::uint64_t offset, const char (&nameAndType)[N]) {
    at = Put(at, "{\"offset\":");
    return Put(Number(at, offset), nameAndType);
}

char* Hex16(char* at, std::uint64_t bits) {
    static const char kDigits[] = "0123456789abcdef";
    for (int i = 15; i >= 0; --i) {
        at[i] = kDigits[bits & 0xFu];
        bits >>= 4;
    }
    return at + 16;
}

char* Double(char* at, double value) {
    if (!std::isfinite(value)) throw std::runtime_error("a double that is not finite");
    if (value == 0 && std::signbit(value)) {
        at = Put(at, "-0.0");
    } else {
        at = Number(at, value);
    }
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    at = Put(at, ",\"bits\":\"");
    at = Hex16(at, bits);
    return Put(at, "\"}\n");
}

char* Escape(char* at, unsigned unit) {
    static const char kDigits[] = "0123456789abcdef";
    at = Put(at, "\\u");
    for (int shift = 12; shift >= 0; shift -= 4) *at++ = kDigits[(unit >> shift) & 0xFu];
    return at;
}

// The string as tvnio quotes it (UTF-8 kept, '"' and '\\' escaped, U+0000 to U+001F and
// U+FDD0 as \u escapes), and in *stored the size of its modified UTF-8 on the stream, where
// U+0000 takes 2 bytes and a character beyond U+FFFF 6.
char* Quote(char* at, const std::string& utf8, std::size_t* stored) {
    std::size_t extra = 0;
    *at++ = '"';
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const unsigned char* const end = p + utf8.size();
    while (p != end) {
        const unsigned c = *p;
        if (c >= 0x20 && c != '"' && c != '\\' && c < 0xEF) {
            *at++ = static_cast<char>(*p++);
        } else if (c < 0x20) {
            extra += c == 0 ? 1 : 0;
            at = Escape(at, c);
            ++p;
        } else if (c == '"' || c == '\\') {
            *at++ = '\\';
            *at++ = static_cast<char>(*p++);
        } else if (c == 0xEF && end - p >= 3 && p[1] == 0xB7 && p[2] == 0x90) {
            at = Escape(at, 0xFDD0);
            p += 3;
        } else {
            extra += c >= 0xF0 ? 2 : 0;
            *at++ = static_cast<char>(*p++);
        }
    }
    *at++ = '"';
    *stored = utf8.size() + extra;
    return at;
}

struct Record {
    int i;
    long long l;
    double d;
    std::string s;
    bool b;
};

// Prints the record's five lines and returns its size on the stream.
std::uint64_t Print(BlockWriter& out, std::uint64_t offset, const Record& r) {
    char* at = out.Room(kLineRoom * 3);
    at = Head(at, offset, ",\"name\":\"i\",\"type\":\"int\",\"value\":");
    at = Put(Number(at, r.i), "}\n");
    at = Head(at, offset + 4, ",\"name\":\"l\",\"type\":\"long\",\"value\":");
    if (r.l > kExact || r.l < -kExact) {
        *at++ = '"';
        at = Put(Number(at, r.l), "\"}\n");
    } else {
        at = Put(Number(at, r.l), "}\n");
    }
    at = Head(at, offset + 12, ",\"name\":\"d\",\"type\":\"double\",\"value\":");
    at = Double(at, r.d);
    out.Done(at);
    // Each byte of the string quotes to at most 6 (a control's \u escape).
    at = out.Room(kLineRoom * 2 + 6 * r.s.size());
    at = Head(at, offset + 20, ",\"name\":\"s\",\"type\":\"utf\",\"value\":");
    std::size_t stored = 0;
    at = Put(Quote(at, r.s, &stored), "}\n");
    at = Head(at, offset + 22 + stored, ",\"name\":\"b\",\"type\":\"bool\",\"value\":");
    at = r.b ? Put(at, "true}\n") : Put(at, "false}\n");
    out.Done(at);
    return 23 + stored;
}

int Run(const char* path) {
    struct stat info {};
    if (::stat(path, &info) != 0) throw std::runtime_error(std::string("cannot stat ") + path);
    const auto size = static_cast<std::uint64_t>(info.st_size);
    std::vector<char> block(ceiling::kBlock);
    std::ifstream file;
    file.rdbuf()->pubsetbuf(block.data(), static_cast<std::streamsize>(block.size()));
    file.open(path, std::ios::binary);
    if (!file) throw std::runtime_error(std::string("cannot open ") + path);
    tarvon::io::CDataInputStream in(file);
    BlockWriter out(STDOUT_FILENO);
    Record r;
    tarvon::io::CDataInputStream::Batch batch(in);
    for (std::uint64_t offset = 0; offset < size;) {
        r.i = batch.ReadInt();
        r.l = batch.ReadLong();
        r.d = batch.ReadDouble();
        batch.ReadString(r.s);
        const unsigned char b = batch.ReadUnsignedByte();
        if (b > 1) throw std::runtime_error("a bool byte that is neither 0 nor 1");
        r.b = b != 0;
        offset += Print(out, offset, r);
    }
    batch.Commit();
    out.Flush();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    try {
        return Run(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
}
