// SPDX-License-Identifier: MIT
#include "encode/LongLine.h"

#include "encode/Encoder.h"
#include "json/JsonLine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>

#include <unistd.h>

namespace tvnio {
namespace {

using Out = tarvon::io::CDataOutputStream;

constexpr std::size_t kPiece = 64 * 1024;
constexpr std::size_t kShort = 4096;  // the most of a member's text kept, but the value's

// A file of its own under $TMPDIR (or /tmp), opened for reading and writing and at once
// removed from its folder: it goes when it is closed, or when the process ends however it ends.
class TemporaryFile {
public:
    TemporaryFile() {
        const char* dir = std::getenv("TMPDIR");
        std::string path =
            std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/tvnio-line.XXXXXX";
        const int fd = ::mkstemp(path.data());
        if (fd < 0) throw LineError("cannot make a temporary file for a long line in " + path);
        ::close(fd);
        m_file.open(path, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
        std::remove(path.c_str());
        if (!m_file) throw LineError("cannot make a temporary file for a long line");
    }
    std::fstream& Stream() { return m_file; }
    // Back to the start, for reading.
    void Rewind(std::streamoff at = 0) {
        m_file.flush();
        if (!m_file) throw LineError("cannot write a long line to its temporary file");
        m_file.clear();
        m_file.seekg(at);
    }

private:
    std::fstream m_file;
};

// The line's members, as decode prints them, read from the file a byte at a time: short
// members kept, the value (a string) only measured, and checked to be hex and ASCII.
struct Scanned {
    std::map<std::string, std::string> strings;  // the short string members
    std::map<std::string, std::string> others;   // numbers, true, false, null: their text
    std::streamoff valueAt = 0;                  // the value's first byte in the file
    std::uint64_t valueSize = 0;
    bool valueHex = true;
};

class Scanner {
public:
    explicit Scanner(std::streambuf* in) : m_in(in) {}

    // Whether the line is one object of short members and a string "value", all plain.
    bool Line(Scanned* s) {
        if (Bump() != '{') return false;
        for (;;) {
            std::string name;
            if (!ShortString(&name) || Bump() != ':') return false;
            if (s->strings.count(name) != 0 || s->others.count(name) != 0) return false;
            if (name == "value") {
                if (Bump() != '"' || !Value(s)) return false;
            } else if (Peek() == '"') {
                if (!ShortString(&s->strings[name])) return false;
            } else if (!Other(&s->others[name])) {
                return false;
            }
            const int c = Bump();
            if (c == '}') return Bump() == kEnd;
            if (c != ',') return false;
        }
    }

private:
    static constexpr int kEnd = -1;
    int Peek() {
        const auto c = m_in->sgetc();
        return c == std::streambuf::traits_type::eof() ? kEnd : c;
    }
    int Bump() {
        const auto c = m_in->sbumpc();
        if (c == std::streambuf::traits_type::eof()) return kEnd;
        ++m_at;
        return c;
    }
    static bool Plain(int c) { return c >= 0x20 && c < 0x80 && c != '\\'; }
    static bool IsHex(int c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }

    bool ShortString(std::string* text) {
        if (Bump() != '"') return false;
        for (int c = Bump(); c != '"'; c = Bump()) {
            if (!Plain(c) || text->size() == kShort) return false;
            text->push_back(static_cast<char>(c));
        }
        return true;
    }
    bool Value(Scanned* s) {
        s->valueAt = m_at;
        for (int c = Bump(); c != '"'; c = Bump()) {
            if (!Plain(c)) return false;
            s->valueHex = s->valueHex && IsHex(c);
            ++s->valueSize;
        }
        s->valueHex = s->valueHex && s->valueSize % 2 == 0;
        return true;
    }
    // A number, true, false or null: a short run of their letters (the JSON library's reading
    // of the line decides what they are, where they matter).
    bool Other(std::string* text) {
        for (int c = Peek(); c != ',' && c != '}'; c = Peek()) {
            const bool letter = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-' ||
                                c == '+' || c == '.' || c == 'E';
            if (!letter || text->size() == 64) return false;
            text->push_back(static_cast<char>(Bump()));
        }
        return !text->empty();
    }

    std::streambuf* m_in;
    std::streamoff m_at = 0;
};

int HexDigit(char c) {
    if (c <= '9') return c - '0';
    return (c | 0x20) - 'a' + 10;
}

// How the value's text is written: bytes from hex, its bytes as they are, or a 16-bit unit
// for each of its characters (ASCII), low byte first, as WriteCharArray writes them.
enum class Form { Hex, Text, Units };

// Where the value's bytes go, a piece at a time.
using Sink = std::function<void(const char* bytes, std::size_t count)>;

// The value's text (checked), from the file, a piece at a time.
void WriteValue(TemporaryFile& file, const Scanned& s, Form form, const Sink& sink) {
    file.Rewind(s.valueAt);
    std::streambuf* in = file.Stream().rdbuf();
    char text[kPiece], bytes[2 * kPiece];
    for (std::uint64_t left = s.valueSize; left > 0;) {
        const auto want = static_cast<std::streamsize>(std::min<std::uint64_t>(left, kPiece));
        if (in->sgetn(text, want) != want)
            throw LineError("cannot read a long line back from its temporary file");
        left -= static_cast<std::uint64_t>(want);
        const auto n = static_cast<std::size_t>(want);
        std::size_t made = 0;
        if (form == Form::Text) {
            sink(text, n);
            continue;
        }
        if (form == Form::Units) {
            for (std::size_t i = 0; i < n; ++i) {
                bytes[made++] = text[i];
                bytes[made++] = '\0';
            }
        } else {
            for (std::size_t i = 0; i < n; i += 2) {
                const auto high = static_cast<unsigned>(HexDigit(text[i]));
                const auto low = static_cast<unsigned>(HexDigit(text[i + 1]));
                bytes[made++] = static_cast<char>(static_cast<unsigned char>((high << 4U) | low));
            }
        }
        sink(bytes, made);
    }
}

// The count of an array before its value, as WriteLine checks it.
void CheckCount(std::uint64_t count, const std::string& type) {
    if (count > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
        throw LineError("the value of " + A(type) + " is too long");
}

// Whether the scanned line is one that is written here: decode's members only, and a type
// whose value is a string.
bool Pieced(const Scanned& s, Type* type) {
    for (const auto& member : s.others) {
        if (member.first != "offset" && member.first != "name") return false;
    }
    for (const auto& member : s.strings) {
        if (member.first != "type" && member.first != "name") return false;
    }
    const auto named = s.strings.find("type");
    if (named == s.strings.end() || !FindType(named->second, type)) return false;
    switch (*type) {
        case Type::Utf:
        case Type::Chars:
        case Type::Bytes:
        case Type::Raw:
            return true;
        case Type::Bool:
        case Type::Byte:
        case Type::UByte:
        case Type::Short:
        case Type::UShort:
        case Type::Char:
        case Type::Int:
        case Type::UInt:
        case Type::Long:
        case Type::Float:
        case Type::Double:
        case Type::Uuid:
        case Type::Uid:
            break;  // values that no long line holds: for WriteLine
    }
    return false;
}

// The rest of the current line, as Get() gives it (its leading blanks as spaces), to the file;
// a NUL that ends it too, so that the line read back ends there as well.
void Copy(LineReader& lines, TemporaryFile& file) {
    char piece[kPiece];
    while (const std::size_t n = lines.Get(piece, sizeof piece))
        file.Stream().write(piece, static_cast<std::streamsize>(n));
    if (lines.NulAt() != 0) file.Stream().put('\0');
    file.Rewind();
}

}  // namespace

struct LongLine::State {
    TemporaryFile file;
    Scanned scanned;
    Type type = Type::Bytes;            // where the line is pieced
    std::optional<JsonLine> whole;      // where it is not: read back by the JSON library
    std::optional<std::string> number;  // the JSON library's line's "name", as Name() gives it
};

LongLine::LongLine(LineReader& lines) : m_state(std::make_unique<State>()) {
    State& state = *m_state;
    Copy(lines, state.file);
    if (lines.Failed()) throw LineError("");  // the caller reports the failed read
    if (lines.NulAt() == 0 && Scanner(state.file.Stream().rdbuf()).Line(&state.scanned) &&
        Pieced(state.scanned, &state.type))
        return;
    // Any other line: read back by the JSON library, as the line itself would have been.
    state.file.Rewind();
    std::istream again(state.file.Stream().rdbuf());
    LineReader back(again);
    back.StartAfter(lines.Number() - 1);
    back.Next();
    state.whole.emplace(back);
}

LongLine::~LongLine() = default;

const std::string* LongLine::Name(bool* isString) {
    State& state = *m_state;
    if (state.whole) {
        if (!state.whole->Has("name")) return nullptr;
        std::string& text = state.number.emplace();
        *isString = state.whole->StringMember("name", &text);
        return &text;
    }
    const auto string = state.scanned.strings.find("name");
    *isString = string != state.scanned.strings.end();
    if (*isString) return &string->second;
    const auto other = state.scanned.others.find("name");
    return other == state.scanned.others.end() ? nullptr : &other->second;
}

Type LongLine::Write(Out& out, std::unique_ptr<LongValue>* held) {
    State& state = *m_state;
    if (state.whole) return WriteLine(out, *state.whole);
    const Scanned& s = state.scanned;
    const Type type = state.type;
    const std::string& name = s.strings.at("type");
    Form form = Form::Hex;
    if (type == Type::Utf) {
        // A character a byte, here: as many units as bytes.
        if (s.valueSize > 65535) throw LineError("the string's encoded form exceeds 65535 bytes");
        out.WriteShort(static_cast<short>(static_cast<std::uint16_t>(s.valueSize)));
        WriteValue(state.file, s, Form::Text, [&out](const char* bytes, std::size_t count) {
            out.Write(bytes, 0, static_cast<int>(count));
        });
        return type;
    }
    if (type == Type::Chars) {
        CheckCount(s.valueSize, name);
        form = Form::Units;
    } else if (!s.valueHex) {
        throw LineError("\"value\" of " + A(name) + " must be hex, two digits a byte");
    } else if (type == Type::Bytes) {
        CheckCount(s.valueSize / 2, name);
    }
    if (held != nullptr) {
        *held = std::make_unique<LongValue>();
        LongValue& value = **held;
        WriteValue(state.file, s, form, [&value, type](const char* bytes, std::size_t count) {
            value.Append(type, bytes, count);
        });
        return type;
    }
    if (type != Type::Raw)
        out.WriteInt(static_cast<int>(form == Form::Hex ? s.valueSize / 2 : s.valueSize));
    WriteValue(state.file, s, form, [&out](const char* bytes, std::size_t count) {
        out.Write(bytes, 0, static_cast<int>(count));
    });
    return type;
}

Type WriteLongLine(LineReader& lines, Out& out) { return LongLine(lines).Write(out); }

}  // namespace tvnio
