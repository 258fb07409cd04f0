// SPDX-License-Identifier: MIT
#include "json/PullParser.h"

#include "encode/DocumentFeed.h"
#include "encode/DocumentParser.h"
#include "json/JsonText.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ios>
#include <new>
#include <system_error>
#include <utility>

namespace tvnio {
namespace {

constexpr unsigned kMarker = 0xFDD0;    // as ParserText carries a lone surrogate, and itself
constexpr unsigned kLoneBase = 0xE000;  // lone surrogate S: U+FDD0, U+E000 + (S - D800)
constexpr std::size_t kFewKeys = 16;    // beyond this, an object's keys go to a hash set
constexpr std::size_t kSlack = 16;      // room beyond a read for the bytes kept from the last

// Bytes that a string holds as they are: printable ASCII but for '"' and '\'.
constexpr std::array<bool, 256> kPlain = [] {
    std::array<bool, 256> plain{};
    for (unsigned c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
    return plain;
}();

constexpr std::array<bool, 256> kBlank = [] {
    std::array<bool, 256> blank{};
    for (const char c : {' ', '\n', '\t', '\r'}) blank[static_cast<unsigned char>(c)] = true;
    return blank;
}();

bool IsHigh(unsigned u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(unsigned u) { return u >= 0xDC00 && u <= 0xDFFF; }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void PutUtf8(std::string& to, unsigned c) {
    if (c < 0x80) {
        to.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        to.push_back(static_cast<char>(0xC0U | (c >> 6)));
        to.push_back(static_cast<char>(0x80U | (c & 0x3FU)));
    } else if (c < 0x10000) {
        to.push_back(static_cast<char>(0xE0U | (c >> 12)));
        to.push_back(static_cast<char>(0x80U | ((c >> 6) & 0x3FU)));
        to.push_back(static_cast<char>(0x80U | (c & 0x3FU)));
    } else {
        to.push_back(static_cast<char>(0xF0U | (c >> 18)));
        to.push_back(static_cast<char>(0x80U | ((c >> 12) & 0x3FU)));
        to.push_back(static_cast<char>(0x80U | ((c >> 6) & 0x3FU)));
        to.push_back(static_cast<char>(0x80U | (c & 0x3FU)));
    }
}

// The characters of [from, to): bytes that do not continue a UTF-8 sequence.
std::uint64_t Characters(const char* from, const char* to) {
    std::uint64_t n = 0;
    for (; from != to; ++from) n += (static_cast<unsigned char>(*from) & 0xC0U) != 0x80U;
    return n;
}

// The '\n' bytes of [from, to), eight bytes at a time: a document as jq lays it out has one
// every few bytes, which a call of memchr for each made a tenth of the parser's time.
std::size_t NewLines(const char* from, const char* to) {
    constexpr std::uint64_t kOnes = 0x0101010101010101U;
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FU;
    std::size_t count = 0;
    for (; to - from >= 8; from += 8) {
        std::uint64_t word;
        std::memcpy(&word, from, sizeof word);
        const std::uint64_t x = word ^ (kOnes * '\n');  // a zero byte for each '\n'
        const std::uint64_t nonzero = ((x & kLow7) + kLow7) | x;
        // One bit a '\n', the top of its byte: their sum, in the top byte, by one multiply
        // (a popcount without the instruction is a call of a dozen and more).
        count += static_cast<std::size_t>((((~nonzero & ~kLow7) >> 7U) * kOnes) >> 56U);
    }
    return count + static_cast<std::size_t>(std::count(from, to, '\n'));
}

// The start of the last line in [from, to) (`from` where it has no '\n'); *line counts them.
const char* LineStart(const char* from, const char* to, std::size_t* line) {
    const std::size_t lines = NewLines(from, to);
    if (lines == 0) return from;
    *line += lines;
    return static_cast<const char*>(::memrchr(from, '\n', static_cast<std::size_t>(to - from))) + 1;
}

}  // namespace

PullParser::PullParser(std::streambuf* input, std::string held, std::size_t firstLine,
                       std::size_t buffer)
    : m_input(input),
      m_piece(std::max<std::size_t>(buffer, 1)),
      m_buffer(std::move(held)),
      m_line(firstLine) {
    m_end = m_buffer.size();
    m_buffer.resize(m_end + m_piece + kSlack);
}

const Event& PullParser::Make() {
    if (m_error != Error::None) Throw();
    if (m_partial) LexRest(0);
    if (!m_ready) {
        try {
            Step();
        } catch (const std::bad_alloc&) {
            m_error = Error::Memory;
            throw;
        }
        m_ready = true;
    }
    return m_event;
}

void PullParser::Next() {
    while (m_partial && m_error == Error::None) NextPiece();
    if (Peek().kind != Event::Kind::End) m_ready = false;
}

const Event& PullParser::PeekPiece(std::size_t limit) {
    if (m_error != Error::None) Throw();
    if (m_ready) return m_event;  // the piece at hand, if the string is in pieces
    m_limit = m_pieceSize = std::max<std::size_t>(limit, 16);
    try {
        const Event& event = Peek();
        m_limit = 0;
        return event;
    } catch (...) {
        m_limit = 0;
        throw;
    }
}

void PullParser::NextPiece() {
    if (m_error != Error::None) Throw();
    if (!m_partial) return;
    m_event.text.clear();
    LexRest(m_pieceSize);
}

// The string goes on from m_pos: into the text, all of it (`limit` 0) or about `limit` bytes.
void PullParser::LexRest(std::size_t limit) {
    m_partial = false;
    try {
        m_limit = limit;
        LexString(false);
        m_limit = 0;
    } catch (const std::bad_alloc&) {
        m_error = Error::Memory;
        throw;
    }
}

void PullParser::Finish() {
    while (Peek().kind != Event::Kind::End) Next();
}

// The states, as the JSON library's parser goes: Colon follows a key; FirstMember and
// FirstValue follow an object's or an array's start; After follows a value. A token that comes
// where it may not is refused once it has been read whole, as the library reads it.
void PullParser::Step() {
    switch (m_state) {
        case State::Start:
            // A byte order mark, as the library skips it: EF BB BF, and only first.
            if (Have(1) && static_cast<unsigned char>(m_buffer[m_pos]) == 0xEF) {
                ++m_pos;
                for (const unsigned c : {0xBBU, 0xBFU}) {
                    if (!Have(1) || static_cast<unsigned char>(m_buffer[m_pos]) != c) Invalid();
                    ++m_pos;
                }
            }
            return Value(Lex());
        case State::Colon:
            if (Lex() != Token::Colon) Unexpected();
            return Value(Lex());
        case State::FirstMember: {
            m_token = Lex();
            if (m_token == Token::EndObject) return Close();
            return Member();
        }
        case State::FirstValue: {
            const Token token = Lex();
            if (token == Token::EndArray) return Close();
            return Value(token);
        }
        case State::After: {
            const Token token = Lex();
            if (m_depth == 0) {
                if (token != Token::EndOfInput) Unexpected();
                m_state = State::Ended;
                return Step();
            }
            const bool object = m_frames[m_depth - 1].object;
            if (token == Token::Comma) {
                if (!object) return Value(Lex());
                m_token = Lex();
                return Member();
            }
            if (token != (object ? Token::EndObject : Token::EndArray)) Unexpected();
            return Close();
        }
        case State::Ended:
            m_event.kind = Event::Kind::End;
            m_event.text.clear();
            if (!m_why.empty()) {
                m_error = Error::Read;
                Throw();
            }
            return;
    }
}

// A member's key in m_token (with its text in m_event); its ':' comes on the next step.
void PullParser::Member() {
    if (m_token != Token::String) Unexpected();
    if (m_partial) LexRest(0);  // a key is never in pieces
    Frame& top = m_frames[m_depth - 1];
    if (!KeyIsNew(top)) {
        // Which of two members would count is a guess that other readers make differently.
        Fail(Path(&m_event.text) + ": the key appears twice (document at " + Where(m_taken, true) +
             ")");
    }
    top.key.assign(m_event.text);  // for the paths of the containers inside it
    m_event.kind = Event::Kind::Key;
    m_state = State::Colon;
}

void PullParser::Value(Token token) {
    switch (token) {
        case Token::BeginObject:
            return Open(true);
        case Token::BeginArray:
            return Open(false);
        case Token::String:
            return Scalar(Event::Kind::String);
        case Token::Number:
            if (m_event.kind == Event::Kind::Float && !std::isfinite(m_event.real)) {
                if (m_depth == 0) Unexpected();
                const Frame& top = m_frames[m_depth - 1];
                if (!top.object) m_index = "[" + std::to_string(top.count) + "]";
                Fail(Path(top.object ? &top.key : nullptr) + ": the number " + m_event.text +
                     " is out of range (document at " + Where(m_taken, true) + ")");
            }
            return Scalar(m_event.kind);
        case Token::True:
            return Scalar(Event::Kind::True);
        case Token::False:
            return Scalar(Event::Kind::False);
        case Token::Null:
            return Scalar(Event::Kind::Null);
        case Token::EndObject:
        case Token::EndArray:
        case Token::Colon:
        case Token::Comma:
        case Token::EndOfInput:
            break;
    }
    Unexpected();
}

void PullParser::Scalar(Event::Kind kind) {
    AddToTop();
    if (kind != Event::Kind::String && kind != Event::Kind::Float) m_event.text.clear();
    m_event.kind = kind;
    m_state = State::After;
}

void PullParser::Open(bool object) {
    if (m_depth == static_cast<std::size_t>(kMaxDocumentDepth)) {
        Fail("document at " + Where(m_taken, true) + ": nested more than " +
             std::to_string(kMaxDocumentDepth) + " deep, which no schema needs");
    }
    if (m_depth == 0 && !object)
        Fail("document at " + Where(m_taken, true) + ": not a JSON object");
    if (m_depth > 0) AddToTop();
    if (m_frames.size() == m_depth) m_frames.emplace_back();
    Frame& frame = m_frames[m_depth++];
    frame.object = object;
    frame.key.clear();
    frame.count = 0;
    frame.keys = 0;
    frame.many.clear();
    m_event.kind = object ? Event::Kind::StartObject : Event::Kind::StartArray;
    m_event.text.clear();
    m_state = object ? State::FirstMember : State::FirstValue;
}

void PullParser::Close() {
    const bool object = m_frames[--m_depth].object;
    m_event.kind = object ? Event::Kind::EndObject : Event::Kind::EndArray;
    m_event.text.clear();
    m_state = State::After;
}

// A value comes in the innermost container.
void PullParser::AddToTop() {
    if (m_depth == 0) Fail("document at " + Where(m_taken, true) + ": not a JSON object");
    Frame& top = m_frames[m_depth - 1];
    if (!top.object) ++top.count;
}

bool PullParser::KeyIsNew(Frame& frame) {
    const std::string& key = m_event.text;
    if (frame.keys >= kFewKeys) return frame.many.insert(key).second;
    for (std::size_t i = 0; i < frame.keys; ++i) {
        if (frame.names[i] == key) return false;
    }
    if (frame.names.size() == frame.keys) frame.names.emplace_back();
    frame.names[frame.keys++].assign(key);
    if (frame.keys == kFewKeys) frame.many.insert(frame.names.begin(), frame.names.end());
    return true;
}

// "records[2].label": the path of the open containers, then `last` (a key), or the index in
// m_index where `last` is null.
std::string PullParser::Path(const std::string* last) const {
    std::string path;
    for (std::size_t i = 1; i < m_depth; ++i) {
        const Frame& parent = m_frames[i - 1];
        if (parent.object) {
            path += (path.empty() ? "" : ".") + Printable(parent.key);
        } else {
            path += "[" + std::to_string(parent.count - 1) + "]";
        }
    }
    if (last == nullptr) return path + m_index;
    return path + (path.empty() ? "" : ".") + Printable(*last);
}

void PullParser::Invalid() {
    // The library has taken the byte that it refuses (which FindNul reads again).
    m_taken = Abs(m_pos < m_end ? m_pos + 1 : m_pos);
    Unexpected();
}

void PullParser::Unexpected() { Fail("document at " + Where(m_taken, true) + ": not valid JSON"); }

void PullParser::Rewritten(std::uint64_t at, std::size_t extra) {
    // A rewrite before the buffer's start lies on the line where the buffer starts: only the
    // rest of its number or escape came between.
    if (at < m_base) {
        m_lineExtra += extra;
    } else {
        m_rewrites.push_back({at, extra});
    }
}

void PullParser::Fail(std::string message) {
    m_error = Error::Document;
    m_message = std::move(message);
    FindNul();
    if (!m_why.empty()) m_error = Error::Read;
    Throw();
}

void PullParser::Throw() const {
    if (m_error == Error::Read) throw DocumentReadError(m_why);
    if (m_error == Error::Memory) throw std::bad_alloc();
    throw DocumentError(m_message);
}

// The input's first NUL byte, from m_pos on (the bytes before have been read as JSON, which
// holds none), in place of the message; then the rest of the input, for a failed read.
void PullParser::FindNul() {
    for (;;) {
        const void* nul = std::memchr(&m_buffer[m_pos], '\0', m_end - m_pos);
        if (nul != nullptr) {
            const auto at = static_cast<std::size_t>(static_cast<const char*>(nul) - &m_buffer[0]);
            m_message = "document at " + Where(Abs(at + 1), false) + ": a NUL byte";
            break;
        }
        m_pos = m_end;
        if (m_ended) break;
        Refill();
    }
    while (!m_ended) {
        m_pos = m_end;
        Refill();
    }
}

// The place of the byte before `taken` (of the input's first byte, before any), as the
// library's text has it where `rewritten`, else as the input has it.
std::string PullParser::Where(std::uint64_t taken, bool rewritten) const {
    const char* const from = m_buffer.data();
    const char* const to = from + (taken - m_base);
    std::size_t line = m_line;
    std::uint64_t chars = m_lineChars;
    std::size_t extra = m_lineExtra;
    const char* const lineStart = LineStart(from, to, &line);
    if (lineStart != from) {
        chars = 0;
        extra = 0;
    }
    chars += Characters(lineStart, to);
    for (const Rewrite& r : m_rewrites) {
        if (r.at >= Abs(static_cast<std::size_t>(lineStart - from)) && r.at < taken)
            extra += r.extra;
    }
    const std::uint64_t column = chars + (rewritten ? extra : 0);
    return Place(line, static_cast<std::size_t>(std::max<std::uint64_t>(column, 1)));
}

bool PullParser::Fill(std::size_t count) {
    while (m_end - m_pos < count && !m_ended) Refill();
    return m_end - m_pos >= count;
}

// Drops the bytes before m_pos, their place noted, and reads more after the rest.
void PullParser::Refill() {
    const char* const from = m_buffer.data();
    const char* const to = from + m_pos;
    const char* const lineStart = LineStart(from, to, &m_line);
    if (lineStart != from) {
        m_lineChars = 0;
        m_lineExtra = 0;
    }
    m_lineChars += Characters(lineStart, to);
    const std::uint64_t start = Abs(static_cast<std::size_t>(lineStart - from));
    const std::uint64_t end = Abs(m_pos);
    std::size_t kept = 0;
    for (const Rewrite& r : m_rewrites) {
        if (r.at >= end) {
            m_rewrites[kept++] = r;
        } else if (r.at >= start) {
            m_lineExtra += r.extra;
        }
    }
    m_rewrites.resize(kept);
    if (m_pos > 0) m_before = m_buffer[m_pos - 1];
    std::memmove(&m_buffer[0], &m_buffer[m_pos], m_end - m_pos);
    m_end -= m_pos;
    m_base += m_pos;
    m_pos = 0;
    Read();
}

void PullParser::Read() {
    if (m_input == nullptr) {
        m_ended = true;
        return;
    }
    const std::size_t ask = std::min(m_piece, m_buffer.size() - m_end);
    std::streamsize n = 0;
    try {
        errno = 0;
        n = m_input->sgetn(&m_buffer[m_end], static_cast<std::streamsize>(ask));
    } catch (const std::ios_base::failure&) {
        m_why = errno != 0 ? std::strerror(errno) : "read error";
        m_ended = true;
        return;
    }
    if (n <= 0) {
        m_ended = true;
        return;
    }
    m_end += static_cast<std::size_t>(n);
}

PullParser::Token PullParser::Lex() {
    char c = 0;
    for (;; ++m_pos) {
        if (m_pos == m_end && !Have(1)) {
            m_taken = Abs(m_pos);
            return Token::EndOfInput;
        }
        c = m_buffer[m_pos];
        if (!kBlank[static_cast<unsigned char>(c)]) break;
    }
    Token token = Token::EndOfInput;
    switch (c) {
        case '{':
            token = Token::BeginObject;
            break;
        case '}':
            token = Token::EndObject;
            break;
        case '[':
            token = Token::BeginArray;
            break;
        case ']':
            token = Token::EndArray;
            break;
        case ':':
            token = Token::Colon;
            break;
        case ',':
            token = Token::Comma;
            break;
        case '"':
            ++m_pos;
            LexString(true);
            return Token::String;
        case 't':
            LexLiteral("rue");
            return Token::True;
        case 'f':
            LexLiteral("alse");
            return Token::False;
        case 'n':
            LexLiteral("ull");
            return Token::Null;
        default:
            if (c == '-' || IsDigit(c)) {
                LexNumber();
                return Token::Number;
            }
            Invalid();
    }
    ++m_pos;
    m_taken = Abs(m_pos);
    return token;
}

void PullParser::LexLiteral(const char* rest) {
    ++m_pos;
    for (; *rest != '\0'; ++rest) {
        if (!Have(1) || m_buffer[m_pos] != *rest) Invalid();
        ++m_pos;
    }
    m_taken = Abs(m_pos);
}

void PullParser::LexString(bool fresh) {
    std::string& text = m_event.text;
    if (fresh) text.clear();
    for (;;) {
        if (m_limit != 0 && text.size() >= m_limit) {
            m_partial = true;
            return;
        }
        const char* const start = m_buffer.data() + m_pos;
        const std::size_t upTo =
            m_limit != 0 ? std::min(m_end, m_pos + (m_limit - text.size())) : m_end;
        const char* const end = m_buffer.data() + upTo;
        const char* run = start;
        while (run != end && kPlain[static_cast<unsigned char>(*run)]) ++run;
        text.append(start, run);
        m_pos += static_cast<std::size_t>(run - start);
        if (m_pos == upTo && upTo != m_end) continue;  // the piece is full
        if (!Have(1)) Invalid();
        const auto c = static_cast<unsigned char>(m_buffer[m_pos]);
        if (c == '"') {
            m_taken = Abs(++m_pos);
            return;
        }
        if (c == '\\') {
            LexEscape();
        } else if (c < 0x20) {
            Invalid();
        } else if (c >= 0x80) {
            LexUtf8(c);
        }
    }
}

// One escape, from its backslash; \uXXXX of a lone surrogate or of U+FDD0 as ParserText
// rewrites it.
void PullParser::LexEscape() {
    std::string& text = m_event.text;
    ++m_pos;
    if (!Have(1)) Invalid();
    const char c = m_buffer[m_pos];
    const char* const plain = "\"\\/bfnrt";
    const char* const as = "\"\\/\b\f\n\r\t";
    if (c != 'u') {
        const char* const which = c == '\0' ? nullptr : std::strchr(plain, c);
        if (which == nullptr) Invalid();
        text.push_back(as[which - plain]);
        ++m_pos;
        return;
    }
    ++m_pos;
    const unsigned unit = Hex4();
    const std::uint64_t lastDigit = Abs(m_pos - 1);
    if (IsHigh(unit) && Have(6) && m_buffer[m_pos] == '\\' && m_buffer[m_pos + 1] == 'u') {
        unsigned low = 0;
        bool hex = true;
        for (std::size_t i = 2; i < 6; ++i) {
            const int d = HexValue(m_buffer[m_pos + i]);
            hex = hex && d >= 0;
            low = low << 4 | static_cast<unsigned>(d & 0xF);
        }
        if (hex && IsLow(low)) {
            m_pos += 6;
            PutUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            return;
        }
    }
    if (IsHigh(unit) || IsLow(unit) || unit == kMarker) {
        PutUtf8(text, kMarker);
        PutUtf8(text, unit == kMarker ? kMarker : kLoneBase + unit - 0xD800);
        Rewritten(lastDigit, 6);
        return;
    }
    PutUtf8(text, unit);
}

unsigned PullParser::Hex4() {
    unsigned unit = 0;
    for (int i = 0; i < 4; ++i) {
        if (!Have(1)) Invalid();
        const int d = HexValue(m_buffer[m_pos]);
        if (d < 0) Invalid();
        unit = unit << 4 | static_cast<unsigned>(d);
        ++m_pos;
    }
    return unit;
}

// A character of two to four bytes, from its first, checked as the library checks it.
void PullParser::LexUtf8(unsigned char lead) {
    int more = 0;
    unsigned low = 0x80, high = 0xBF;  // of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        Invalid();
    }
    unsigned char bytes[4] = {lead, 0, 0, 0};
    ++m_pos;
    for (int i = 1; i <= more; ++i) {
        if (!Have(1)) Invalid();
        const auto b = static_cast<unsigned char>(m_buffer[m_pos]);
        if (b < (i == 1 ? low : 0x80U) || b > (i == 1 ? high : 0xBFU)) Invalid();
        bytes[i] = b;
        ++m_pos;
    }
    if (lead == 0xEF && bytes[1] == 0xB7 && bytes[2] == 0x90) {  // U+FDD0, carried twice
        PutUtf8(m_event.text, kMarker);
        PutUtf8(m_event.text, kMarker);
        Rewritten(Abs(m_pos - 1), 11);
        return;
    }
    m_event.text.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(more) + 1);
}

// A number, as the library's grammar has it; the byte after it is taken too (the library reads
// it to see the number end), where there is one.
void PullParser::LexNumber() {
    std::string& text = m_event.text;
    text.clear();
    const auto peek = [this]() -> int {
        return Have(1) ? static_cast<unsigned char>(m_buffer[m_pos]) : -1;
    };
    const auto take = [this, &text]() { text.push_back(m_buffer[m_pos++]); };
    const auto digits = [&]() {
        while (IsDigit(peek())) take();
    };
    bool negative = false, integer = true, afterE = false;
    std::uint64_t zeroAt = 0;
    if (m_buffer[m_pos] == '-') {
        const char before = m_pos > 0 ? m_buffer[m_pos - 1] : m_before;
        afterE = before == 'e' || before == 'E';
        negative = true;
        take();
        if (!IsDigit(peek())) Invalid();
    }
    if (m_buffer[m_pos] == '0') {
        zeroAt = Abs(m_pos);
        take();
    } else {
        digits();
    }
    int c = peek();
    if (c == '.') {
        integer = false;
        take();
        if (!IsDigit(peek())) Invalid();
        digits();
        c = peek();
    }
    if (c == 'e' || c == 'E') {
        integer = false;
        take();
        c = peek();
        if (c == '+' || c == '-') take();
        if (!IsDigit(peek())) Invalid();
        digits();
        c = peek();
    }
    m_taken = Abs(c >= 0 ? m_pos + 1 : m_pos);
    // "-0" alone is the integer 0 to the library, which has no sign: ParserText hands it on
    // as -0.0, unless a digit follows (two numbers) or it is an exponent's sign.
    if (negative && integer && text.size() == 2 && text[1] == '0' && !IsDigit(c) && !afterE) {
        text = "-0.0";
        integer = false;
        Rewritten(zeroAt, 2);
    }
    Number(integer, negative);
}

// The number in m_event.text as the library makes it: an integer where one of 64 bits holds
// it, else a double.
void PullParser::Number(bool integer, bool negative) {
    const std::string& text = m_event.text;
    if (integer) {
        std::uint64_t magnitude = 0;
        bool fits = true;
        for (std::size_t i = negative ? 1 : 0; i < text.size(); ++i) {
            const auto d = static_cast<std::uint64_t>(text[i] - '0');
            fits = fits && magnitude <= (~std::uint64_t{0} - d) / 10;
            magnitude = magnitude * 10 + d;
        }
        const std::uint64_t limit = std::uint64_t{1} << 63;
        if (fits && !negative) {
            m_event.kind = Event::Kind::Unsigned;
            m_event.unsigned_ = magnitude;
            return;
        }
        if (fits && magnitude <= limit) {
            m_event.kind = Event::Kind::Integer;
            m_event.integer =
                magnitude == limit ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
            return;
        }
    }
    m_event.kind = Event::Kind::Float;
    // Rounded once, as strtod rounds (which is left for what from_chars refuses: a value
    // beyond the range, which strtod makes infinite or zero as the library has it).
    const auto read = std::from_chars(text.data(), text.data() + text.size(), m_event.real);
    if (read.ec != std::errc() || read.ptr != text.data() + text.size())
        m_event.real = std::strtod(text.c_str(), nullptr);
}

}  // namespace tvnio
