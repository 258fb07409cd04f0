// SPDX-License-Identifier: MIT
// The encode ceiling of bench/tvnio.sh: reads the JSON lines that
// `tvnio decode --schema '(i:int l:long d:double s:utf b:bool)*'` prints, with a hand parser
// of exactly that line shape, and writes the records through a CDataOutputStream::Batch to
// standard output: the stream that `tvnio encode` gives back for them, byte for byte, as a
// plain program would write it (1 MiB reads and writes). A line of any other shape is exit 1.
#include "Blocks.h"

#include <tarvon/TvnIOu.h>

#include <fcntl.h>

#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <ostream>
#include <string>
#include <string_view>

namespace {

// A type of its own so that Run can catch it alone and put the line number in front; other errors
// reach main unchanged.
struct ShapeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One line, taken from its start to its end, each step checking what it expects.
class Cursor {
public:
    // Keeps pointers only: the line's bytes must stay in place for as long as the cursor is used.
    Cursor(const char* begin, const char* end) : m_at(begin), m_end(end) {}

    // N counts the literal's terminating zero, so N - 1 bytes are compared: one for "}". The
    // length is tested first, which keeps memcmp inside the line, and a mismatch leaves the
    // position where it was.
    template <std::size_t N>
    void Expect(const char (&text)[N]) {
        if (static_cast<std::size_t>(m_end - m_at) < N - 1 || std::memcmp(m_at, text, N - 1) != 0)
            throw ShapeError(std::string("expected ") + text);
        m_at += N - 1;
    }
    // Accepts no digits at all, and the digits it passes are not compared with anything.
    void SkipDigits() {
        while (m_at != m_end && *m_at >= '0' && *m_at <= '9') ++m_at;
    }
    void SkipHex() {
        while (m_at != m_end && std::isxdigit(static_cast<unsigned char>(*m_at))) ++m_at;
    }
    // Stops at the first character that cannot belong to the number and leaves it for the next
    // step: "42}" gives 42 and leaves "}". A value out of T's range is refused like text that is
    // no number.
    template <typename T>
    T Number() {
        T value{};
        const auto result = std::from_chars(m_at, m_end, value);
        if (result.ec != std::errc()) throw ShapeError("expected a number");
        m_at = result.ptr;
        return value;
    }
    // Takes the value bare or in quotes, whatever its magnitude. A quote that opens must also
    // close.
    long long Long() {
        if (m_at == m_end || *m_at != '"') return Number<long long>();
        ++m_at;
        const long long value = Number<long long>();
        Expect("\"");
        return value;
    }
    // Anything but the two words fails in Expect, so the message then names "false" only.
    bool Bool() {
        if (m_end - m_at >= 4 && std::memcmp(m_at, "true", 4) == 0) {
            m_at += 4;
            return true;
        }
        Expect("false");
        return false;
    }
    void String(std::string& out);
    void End() {
        if (m_at != m_end) throw ShapeError("more after the value");
    }

private:
    unsigned Hex4();
    void Escape(std::string& out);

    const char* m_at;
    const char* m_end;
};

// Each digit shifts the earlier ones up by four bits, so "20ac" becomes 0x20AC. The length is
// checked once, before the loop, which then reads without a test.
unsigned Cursor::Hex4() {
    if (m_end - m_at < 4) throw ShapeError("a \\u escape cut short");
    unsigned unit = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = *m_at++;
        unit <<= 4;
        if (c >= '0' && c <= '9') {
            unit |= static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            unit |= static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            unit |= static_cast<unsigned>(c - 'A' + 10);
        } else {
            throw ShapeError("a \\u escape that is not hex");
        }
    }
    return unit;
}

// The code's size picks one to four bytes: 0x20AC takes the third branch and gives E2 82 AC.
// Surrogates are not checked here; Escape has joined or refused them before it calls.
void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0u | (code >> 6)));
        out.push_back(static_cast<char>(0x80u | (code & 0x3Fu)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0u | (code >> 12)));
        out.push_back(static_cast<char>(0x80u | ((code >> 6) & 0x3Fu)));
        out.push_back(static_cast<char>(0x80u | (code & 0x3Fu)));
    } else {
        out.push_back(static_cast<char>(0xF0u | (code >> 18)));
        out.push_back(static_cast<char>(0x80u | ((code >> 12) & 0x3Fu)));
        out.push_back(static_cast<char>(0x80u | ((code >> 6) & 0x3Fu)));
        out.push_back(static_cast<char>(0x80u | (code & 0x3Fu)));
    }
}

// The escape after a '\\': one character, or a \u unit (a pair of them for a character beyond
// U+FFFF). A lone surrogate, which tvnio carries in "encoded", is not of this shape.
void Cursor::Escape(std::string& out) {
    if (m_at == m_end) throw ShapeError("an escape cut short");
    const char c = *m_at++;
    switch (c) {
        case '"':
        case '\\':
        case '/':
            out.push_back(c);
            return;
        case 'b':
            out.push_back('\b');
            return;
        case 'f':
            out.push_back('\f');
            return;
        case 'n':
            out.push_back('\n');
            return;
        case 'r':
            out.push_back('\r');
            return;
        case 't':
            out.push_back('\t');
            return;
        case 'u':
            break;
        default:
            throw ShapeError("an unknown escape");
    }
    unsigned unit = Hex4();
    if (unit >= 0xDC00 && unit <= 0xDFFF) throw ShapeError("a lone low surrogate");
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        Expect("\\u");
        const unsigned low = Hex4();
        if (low < 0xDC00 || low > 0xDFFF) throw ShapeError("a lone high surrogate");
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    AppendUtf8(out, unit);
}

// Plain text is copied in whole runs, and only a backslash leads to the slower step. The caller's
// string is cleared first, so one string can serve record after record.
void Cursor::String(std::string& out) {
    out.clear();
    Expect("\"");
    for (;;) {
        const char* from = m_at;
        while (m_at != m_end && *m_at != '"' && *m_at != '\\') ++m_at;
        out.append(from, static_cast<std::size_t>(m_at - from));
        if (m_at == m_end) throw ShapeError("a string without its end");
        // The run stopped at a quote or a backslash. Either is consumed here, so Escape starts at
        // the character after the backslash.
        if (*m_at++ == '"') return;
        Escape(out);
    }
}

// The lines of one record, in order; false at a clean end before its first line.
class Records {
public:
    explicit Records(int fd) : m_lines(fd) {}

    // Each value goes to the batch as soon as it is parsed, before its line is closed, so a record
    // that fails halfway has already handed over its earlier fields. Only the first line may be
    // missing; after it, the end of input is an error.
    bool Next(tarvon::io::CDataOutputStream::Batch& out) {
        if (!Line(false)) return false;
        Cursor i = At(",\"name\":\"i\",\"type\":\"int\",\"value\":");
        out.WriteInt(i.Number<int>());
        Close(i);
        Cursor l = Take(",\"name\":\"l\",\"type\":\"long\",\"value\":");
        out.WriteLong(l.Long());
        Close(l);
        Cursor d = Take(",\"name\":\"d\",\"type\":\"double\",\"value\":");
        out.WriteDouble(d.Number<double>());
        d.Expect(",\"bits\":\"");
        d.SkipHex();  // the value is what counts, as in tvnio; the bits are its own
        d.Expect("\"");
        Close(d);
        Cursor s = Take(",\"name\":\"s\",\"type\":\"utf\",\"value\":");
        s.String(m_text);
        out.WriteString(m_text);
        Close(s);
        Cursor b = Take(",\"name\":\"b\",\"type\":\"bool\",\"value\":");
        out.WriteBoolean(b.Bool());
        Close(b);
        return true;
    }
    std::uint64_t LineNumber() const { return m_number; }

private:
    // The count rises only when a line was obtained, so an input that ends inside a record is
    // reported with the number of its last line.
    bool Line(bool needed) {
        if (!m_lines.Next(&m_begin, &m_end)) {
            if (needed) throw ShapeError("the input ends inside a record");
            return false;
        }
        ++m_number;
        return true;
    }
    // Works on the line already loaded. A record's first line needs this form because Next has
    // fetched it to learn whether there is a record at all; Take fetches the others itself.
    template <std::size_t N>
    Cursor At(const char (&nameTypeValue)[N]) {
        Cursor c(m_begin, m_end);
        c.Expect("{\"offset\":");
        c.SkipDigits();
        c.Expect(nameTypeValue);
        return c;
    }
    template <std::size_t N>
    Cursor Take(const char (&nameTypeValue)[N]) {
        Line(true);
        return At(nameTypeValue);
    }
    static void Close(Cursor& c) {
        c.Expect("}");
        c.End();
    }

    ceiling::LineSource m_lines;
    // The current line, replaced by each call of Line. Next closes one cursor before it takes the
    // following line, so no cursor is used past its own line.
    const char* m_begin = nullptr;
    const char* m_end = nullptr;
    std::uint64_t m_number = 0;
    std::string m_text;
};

// The records are declared outside the try block so that the handler can still ask for the line
// number.
int Run(int fd) {
    ceiling::BlockOutBuf buffer(STDOUT_FILENO);
    std::ostream stream(&buffer);
    tarvon::io::CDataOutputStream out(stream);
    Records records(fd);
    try {
        tarvon::io::CDataOutputStream::Batch batch(out);
        // The body is empty because Next both parses a record and writes it.
        while (records.Next(batch)) {
        }
        // Reached only when the input ended between records; a shape error leaves the block
        // without it.
        batch.Commit();
    } catch (const ShapeError& e) {
        throw ShapeError("line " + std::to_string(records.LineNumber()) + ": " + e.what());
    }
    // From the inside out: first the library's stream, then the ostream over the block buffer. The
    // state is tested last, since an ostream by default records a failed write without throwing.
    out.Flush();
    stream.flush();
    if (!stream) throw std::runtime_error("the output failed");
    return 0;
}

}  // namespace

// Exits with 2 for wrong usage, 1 for any failure reported as an exception and 0 once the output
// is flushed. Without an argument it reads standard input.
int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: %s [FILE]\n", argv[0]);
        return 2;
    }
    try {
        int fd = STDIN_FILENO;
        // The count is tested first, so open runs only when there is a path; otherwise fd stays
        // standard input.
        if (argc == 2 && (fd = ::open(argv[1], O_RDONLY)) < 0) {
            throw std::runtime_error(std::string("cannot open ") + argv[1]);
        }
        return Run(fd);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
}
