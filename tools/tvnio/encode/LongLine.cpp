// SPDX-License-Identifier: MIT
#include "encode/LongLine.h"

#include "encode/Encoder.h"
#include "encode/LongMembers.h"
#include "json/JsonLine.h"
#include "json/PullParser.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <streambuf>
#include <string>
#include <vector>

#include <unistd.h>

namespace tvnio {
namespace {

using Out = tarvon::io::CDataOutputStream;

constexpr std::size_t kPiece = 64 * 1024;

// A file of its own under $TMPDIR (or /tmp), at once removed from its folder: it goes when it
// is closed, or when the process ends however it ends.
class TemporaryFile {
public:
    TemporaryFile() {
        const char* dir = std::getenv("TMPDIR");
        std::string path =
            std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/tvnio-line.XXXXXX";
        m_fd = ::mkstemp(path.data());
        if (m_fd < 0) throw LineError("cannot make a temporary file for a long line in " + path);
        ::unlink(path.c_str());
    }
    ~TemporaryFile() { ::close(m_fd); }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    void Append(const char* bytes, std::size_t count) {
        while (count > 0) {
            const ssize_t n = ::write(m_fd, bytes, count);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw LineError("cannot write a long line to its temporary file");
            bytes += n;
            count -= static_cast<std::size_t>(n);
        }
    }
    int Fd() const { return m_fd; }

private:
    int m_fd = -1;
};

// The file read from its start, through a read position of its own (pread), so that several
// readers of it may be open at once.
class FileBuffer : public std::streambuf {
public:
    explicit FileBuffer(int fd) : m_fd(fd), m_room(kPiece) {}

protected:
    int_type underflow() override {
        for (;;) {
            const ssize_t n = ::pread(m_fd, m_room.data(), m_room.size(), m_at);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw LineError("cannot read a long line back from its temporary file");
            if (n == 0) return traits_type::eof();
            m_at += n;
            setg(m_room.data(), m_room.data(), m_room.data() + n);
            return traits_type::to_int_type(m_room[0]);
        }
    }

private:
    int m_fd;
    off_t m_at = 0;
    std::vector<char> m_room;
};

// The line's events, from the file's start.
class FileEvents : public PieceSource {
public:
    explicit FileEvents(int fd) : m_buffer(fd), m_parser(&m_buffer, std::string(), 1) {}
    const Event& Peek() override { return m_parser.Peek(); }
    void Next() override { m_parser.Next(); }
    const Event& PeekPiece(std::size_t limit) override { return m_parser.PeekPiece(limit); }
    bool Partial() const override { return m_parser.Partial(); }
    const Event& Piece() const override { return m_parser.Piece(); }
    void NextPiece() override { m_parser.NextPiece(); }

private:
    FileBuffer m_buffer;
    PullParser m_parser;
};

// The rest of the current line, as Get() gives it (its leading blanks as spaces), to the file;
// a NUL that ends it too, so that the line read back ends there as well.
void Copy(LineReader& lines, TemporaryFile& file) {
    char piece[kPiece];
    while (const std::size_t n = lines.Get(piece, sizeof piece)) file.Append(piece, n);
    if (lines.NulAt() != 0) file.Append("", 1);
}

}  // namespace

struct LongLine::State {
    TemporaryFile file;
    std::optional<LongMembers> members;  // the line, its long strings read in pieces
    std::optional<JsonLine> whole;       // or, where it is no valid JSON, the JSON library's
    std::optional<std::string> number;   // the JSON library's line's "name", as Name() gives it
};

LongLine::LongLine(LineReader& lines) : m_state(std::make_unique<State>()) {
    State& state = *m_state;
    Copy(lines, state.file);
    if (lines.Failed()) throw LineError("");  // the caller reports the failed read
    const int fd = state.file.Fd();
    if (lines.NulAt() == 0) {
        try {
            state.members.emplace([fd] { return std::make_unique<FileEvents>(fd); });
            return;
        } catch (const DocumentError&) {
            // Not valid JSON, or a name twice: the JSON library's reading says so in its words.
        } catch (const DocumentReadError&) {
            throw LineError("cannot read a long line back from its temporary file");
        }
    }
    FileBuffer buffer(fd);
    std::istream again(&buffer);
    LineReader back(again);
    back.StartAfter(lines.Number() - 1);
    back.Next();
    state.whole.emplace(back);
}

LongLine::~LongLine() = default;

const std::string* LongLine::Name(bool* isString) {
    State& state = *m_state;
    if (state.members) return state.members->StringOf("name", isString);
    if (!state.whole->Has("name")) return nullptr;
    std::string& text = state.number.emplace();
    *isString = state.whole->StringMember("name", &text);
    return &text;
}

Type LongLine::Write(Out& out, std::unique_ptr<LongValue>* held) {
    State& state = *m_state;
    if (state.whole) return WriteLine(out, *state.whole);
    return state.members->Write(out, std::nullopt, held);
}

Type WriteLongLine(LineReader& lines, Out& out) { return LongLine(lines).Write(out); }

}  // namespace tvnio
