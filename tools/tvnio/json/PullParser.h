// SPDX-License-Identifier: MIT
// PullParser: a JSON document read from a stream buffer through one large buffer of its own, its
// events handed out one at a time as the caller asks for them, on the caller's thread.
//
// Each token is read straight from the buffer: a string is decoded into the one event that the
// parser keeps (whose text keeps its room from value to value), a number keeps its text, and
// no value costs an allocation of its own once the parser has seen values of its size. Memory
// is the buffer (kPullBuffer), the longest string so far, and the open containers' keys.
//
// What it reads is what the JSON library reads from the same text as ParserText rewrites it:
// strings keep lone surrogates (and U+FDD0) in the form that UnitsOf turns back into units,
// the number -0 is the float -0.0, a UTF-8 byte order mark may come first; and it refuses what
// that reading refuses, with the same DocumentError message at the same place (line and column
// of that rewritten text: the last byte that the library would have taken). It refuses besides
// a key twice in an object, nesting deeper than kMaxDocumentDepth, a number beyond a double's
// range, and anything but an object at the top. A NUL byte anywhere in the input is reported
// in place of any error of the text, and a failed read (DocumentReadError) in place of both:
// after an error the rest of the input is read for them.
//
// An error is thrown by the Peek() that reaches it, and again by every later call. The input is
// borrowed: it must outlive the parser, and nobody else may read it meanwhile. One thread.
#pragma once

#include "encode/DocumentEvents.h"

#include <cstddef>
#include <cstdint>
#include <streambuf>
#include <string>
#include <unordered_set>
#include <vector>

namespace tvnio {

// One read of the input asks for this much, and the buffer holds it.
constexpr std::size_t kPullBuffer = std::size_t{1} << 20;

class PullParser : public PieceSource {
public:
    // `held` are the input's bytes already read, before the rest of `input` (which may be
    // null: `held` is all); the first of them is on line `firstLine`. `buffer` is the size of
    // a read (tests make it small, for every split of a token).
    PullParser(std::streambuf* input, std::string held, std::size_t firstLine,
               std::size_t buffer = kPullBuffer);

    const Event& Peek() override {
        return m_ready && !m_partial && m_error == Error::None ? m_event : Make();
    }
    void Next() override;

    // A long string in pieces (PieceSource), of about `limit` bytes (at least 16). An error of
    // the string is thrown by the NextPiece() that reaches it. A Peek() meanwhile reads the
    // rest of the string into the text.
    const Event& PeekPiece(std::size_t limit) override;
    bool Partial() const override { return m_partial; }
    const Event& Piece() const override { return m_event; }
    void NextPiece() override;
    // Reads to the document's end and throws what is wrong in it, if anything.
    void Finish();

private:
    enum class Token : unsigned char {
        BeginObject,
        EndObject,
        BeginArray,
        EndArray,
        Colon,
        Comma,
        String,
        Number,
        True,
        False,
        Null,
        EndOfInput,
    };
    enum class State : unsigned char { Start, Colon, FirstMember, FirstValue, After, Ended };
    struct Frame {
        bool object = false;
        std::string key;          // object: of the member being read, from its key on
        std::uint64_t count = 0;  // array: its values so far
        std::size_t keys = 0;     // object: its keys so far, the first in `names`
        std::vector<std::string> names;
        std::unordered_set<std::string> many;  // all of them, once there are many
    };
    struct Rewrite {  // where the library's text grows: a column more for each `extra`
        std::uint64_t at;
        std::size_t extra;
    };

    const Event& Make();
    void Step();
    void Member();
    void Value(Token token);
    void Scalar(Event::Kind kind);
    void Open(bool object);
    void Close();
    void AddToTop();
    bool KeyIsNew(Frame& frame);

    Token Lex();
    void LexString(bool fresh);
    void LexRest(std::size_t limit);
    void LexEscape();
    void LexUtf8(unsigned char lead);
    unsigned Hex4();
    void LexNumber();
    void LexLiteral(const char* rest);
    void Number(bool integer, bool negative);

    // The bytes from m_pos: at least `count` of them unless the input ends first.
    bool Have(std::size_t count) { return m_end - m_pos >= count || Fill(count); }
    bool Fill(std::size_t count);
    void Refill();
    void Read();
    std::uint64_t Abs(std::size_t at) const { return m_base + at; }
    void Rewritten(std::uint64_t at, std::size_t extra);

    std::string Where(std::uint64_t taken, bool rewritten) const;
    std::string Path(const std::string* last) const;
    [[noreturn]] void Invalid();     // the byte at m_pos (or the input's end) is wrong
    [[noreturn]] void Unexpected();  // the token just read may not come here
    [[noreturn]] void Fail(std::string message);
    [[noreturn]] void Throw() const;
    void FindNul();

    std::streambuf* m_input;
    std::size_t m_piece;
    std::string m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    std::uint64_t m_base = 0;  // the input's offset of m_buffer[0]
    bool m_ended = false;      // nothing more to read
    char m_before = 0;         // the byte before m_buffer[0]
    std::string m_why;         // of a failed read

    // The place of m_buffer's start: its line, and the characters and columns gained before
    // it on that line.
    std::size_t m_line;
    std::uint64_t m_lineChars = 0;
    std::size_t m_lineExtra = 0;
    std::vector<Rewrite> m_rewrites;  // in m_buffer
    std::uint64_t m_taken = 0;        // bytes that the library would have taken

    State m_state = State::Start;
    Token m_token = Token::EndOfInput;
    Event m_event;
    std::string m_index;
    std::vector<Frame> m_frames;
    std::size_t m_depth = 0;
    bool m_ready = false;
    bool m_partial = false;       // the event's string goes on in the input
    std::size_t m_limit = 0;      // of a string's piece, while PeekPiece() reads its first
    std::size_t m_pieceSize = 0;  // of the pieces that NextPiece() reads

    enum class Error : unsigned char { None, Document, Read, Memory };
    Error m_error = Error::None;
    std::string m_message;
};

}  // namespace tvnio
