// SPDX-License-Identifier: MIT
#include "encode/LongMembers.h"

#include "encode/Encoder.h"
#include "json/JsonText.h"

#include <algorithm>
#include <utility>

namespace tvnio {
namespace {

using Out = tarvon::io::CDataOutputStream;

// Bytes kept of a long string: enough to name a long "type" or "name" in a message. StandIn() also
// reads an integer's sign from the first of them.
constexpr std::size_t kHead = 64;
// Later digits are dropped. A number of 21 digits with no leading zero is already past 64 bits, so
// the shortened text is out of range just as the whole one is.
constexpr std::size_t kIntegerDigits = 21;  // one more than any 64-bit integer has

// The digit's value in either case, or -1, which Measure() and UnitStream::Fill() take to mean
// that the text is not hex.
int HexDigit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// The flags start true and can only turn false, so one bad character in any piece settles them. On
// return the source stands past the string, and the caller must not step over it again.
LongText Measure(PieceSource& source, const Event& first) {
    LongText text;
    for (const Event* piece = &first;;) {
        const std::string& s = piece->text;
        for (std::size_t i = 0; i < s.size(); ++i) {
            const auto u = static_cast<unsigned char>(s[i]);
            text.hex = text.hex && HexDigit(u) >= 0;
            // A '-' is allowed only as the first character of the whole string, so the bytes of
            // earlier pieces count as well as `i`. Once the text is known to be no integer, its
            // digits no longer matter.
            if (!text.integer || (u == '-' && text.bytes + i == 0)) continue;
            if (u < '0' || u > '9') {
                text.integer = false;
            } else if ((u != '0' || !text.digits.empty()) && text.digits.size() < kIntegerDigits) {
                // Leading zeros are left out: "-000120" gives the digits "120", and its sign stays
                // in the head.
                text.digits.push_back(s[i]);
            }
        }
        text.bytes += s.size();
        // Adding up piece by piece gives the right total because a piece never ends inside a
        // character.
        text.units += UnitCount(s);
        if (text.head.size() < kHead) text.head.append(s, 0, kHead - text.head.size());
        if (!source.Partial()) break;
        source.NextPiece();
        piece = &source.Piece();
    }
    source.Next();
    // A character is never cut in two.
    while (!text.head.empty() && (static_cast<unsigned char>(text.head.back()) & 0xC0U) == 0x80U)
        text.head.pop_back();
    // The lead byte goes after its continuation bytes, so a last character beyond ASCII is dropped
    // even if it was complete: a head that ends in the two bytes of "é" loses both.
    if (!text.head.empty() && static_cast<unsigned char>(text.head.back()) >= 0xC0U)
        text.head.pop_back();
    return text;
}

namespace {

// The units of a string member, a unit at a time: those of its text, or those that its hex
// gives, four digits a unit (a LineError where it is not that).
class UnitStream {
public:
    // The source must stand at the member's value, as Open() leaves it. `notHex` is the message of
    // Fill()'s LineError; it is empty where the text is not read as hex or its digits have been
    // checked already.
    UnitStream(std::unique_ptr<PieceSource> source, std::size_t piece, bool hex, std::string notHex)
        : m_source(std::move(source)), m_hex(hex), m_notHex(std::move(notHex)) {
        m_piece = &m_source->PeekPiece(piece);
    }
    // Looks at the next unit without taking it, refilling the buffer when it is used up, so that a
    // look ahead works across the end of a piece. False means the end of the string.
    bool Peek(char16_t* unit) {
        if (m_next == m_count && !Fill()) return false;
        *unit = m_units[m_next];
        return true;
    }
    // To be called only after a Peek() that returned true: at the end there is no unit to give,
    // and m_next would still move, past m_count.
    char16_t Get() {
        char16_t unit = 0;
        Peek(&unit);
        ++m_next;
        return unit;
    }
    // The units from here on, low byte first, to `sink`, and their number.
    template <typename Sink>
    std::uint64_t Drain(const Sink& sink) {
        std::uint64_t units = 0;
        char bytes[2 * kUnitPiece];
        // Units that an earlier Peek() left in the buffer go first; then each round passes on one
        // buffer, at most 2 * kUnitPiece bytes.
        while (m_next < m_count || Fill()) {
            std::size_t made = 0;
            for (; m_next < m_count; ++m_next) {
                // The unit 0x20AC goes out as the bytes AC 20.
                bytes[made++] =
                    static_cast<char>(static_cast<unsigned char>(m_units[m_next] & 0xFFU));
                bytes[made++] =
                    static_cast<char>(static_cast<unsigned char>(m_units[m_next] >> 8U));
            }
            units += made / 2;
            sink(bytes, made);
        }
        return units;
    }

private:
    // Makes at least one unit, going on through as many pieces as that takes, or returns false at
    // the string's end. Hex digits of an unfinished unit stay in m_unit and m_digits, as a piece
    // may end after any digit.
    bool Fill() {
        m_next = m_count = 0;
        while (m_count == 0) {
            const std::string& text = m_piece->text;
            if (m_at == text.size()) {
                if (!m_source->Partial()) {
                    // One to three digits are left over and no piece follows, so the length is not
                    // a multiple of four.
                    if (m_digits != 0) throw LineError(m_notHex);
                    return false;
                }
                m_source->NextPiece();
                m_piece = &m_source->Piece();
                m_at = 0;
                continue;
            }
            if (!m_hex) {
                m_count = UnitsOf(text, &m_at, m_units, kUnitPiece);
                continue;
            }
            // The buffer may be full before the piece is used up; m_at then marks where the next
            // call goes on.
            for (; m_at < text.size() && m_count < kUnitPiece; ++m_at) {
                const int digit = HexDigit(static_cast<unsigned char>(text[m_at]));
                if (digit < 0) throw LineError(m_notHex);
                // For "20ac", m_unit becomes 0x2, 0x20, 0x20A and then 0x20AC, which the fourth
                // digit completes.
                m_unit = (m_unit << 4U) | static_cast<unsigned>(digit);
                if (++m_digits < 4) continue;
                m_units[m_count++] = static_cast<char16_t>(m_unit);
                m_unit = 0;
                m_digits = 0;
            }
        }
        return true;
    }

    std::unique_ptr<PieceSource> m_source;
    // Belongs to m_source, and is set again after each NextPiece().
    const Event* m_piece;
    bool m_hex;
    std::string m_notHex;
    std::size_t m_at = 0;  // in the piece
    unsigned m_unit = 0;   // of the hex digits of a unit so far
    int m_digits = 0;
    char16_t m_units[kUnitPiece];
    // The units from m_next up to m_count are made but not yet taken.
    std::size_t m_count = 0, m_next = 0;
};

bool IsHigh(char16_t u) { return u >= 0xD800U && u <= 0xDBFFU; }
bool IsLow(char16_t u) { return u >= 0xDC00U && u <= 0xDFFFU; }

// Whether `value` is what JSON makes of `exact`, each lone surrogate as U+FFFD: where it is,
// the exact units are meant. (Where `value` is `exact` itself, either gives the same bytes.)
bool Renders(UnitStream& exact, UnitStream& value) {
    // The streams are walked in step. The units D800 0041 match the value FFFD 0041, as D800 has
    // no partner; D83D DE00 is a pair and matches only itself.
    for (char16_t e = 0; exact.Peek(&e);) {
        exact.Get();
        char16_t next = 0;
        // The unit after a high surrogate is only looked at. If it is no low one, it stays in the
        // stream for the next round to judge by itself.
        const bool pair = IsHigh(e) && exact.Peek(&next) && IsLow(next);
        char16_t v = 0;
        if (!value.Peek(&v) || v != (pair || (!IsHigh(e) && !IsLow(e)) ? e : char16_t{0xFFFD}))
            return false;
        value.Get();
        if (!pair) continue;
        exact.Get();
        if (!value.Peek(&v) || v != next) return false;
        value.Get();
    }
    char16_t v = 0;
    // The value must end where the exact units do; one that goes on is a different text.
    return !value.Peek(&v);
}

}  // namespace

// The first source is read to its end and let go here, but `reopen` is kept: whatever it refers to
// must outlive this object. Each later source must give the same events, since Write() relies on
// what was measured in this pass.
LongMembers::LongMembers(Reopen reopen, std::size_t piece, bool noNullValue)
    : m_reopen(std::move(reopen)), m_piece(piece), m_noNullValue(noNullValue) {
    const std::unique_ptr<PieceSource> source = m_reopen();
    Read(*source);
}

// The members as JsonLine's reading takes them: a number that is not an integer keeps its text.
void LongMembers::Read(PieceSource& source) {
    source.Peek();
    source.Next();  // the object's start
    while (source.Peek().kind == Event::Kind::Key) {
        std::string key = source.Peek().text;
        source.Next();
        const Event& value = source.PeekPiece(m_piece);
        switch (value.kind) {
            case Event::Kind::StartObject:
                throw LineError(Quoted(key) + " must not be an object");
            case Event::Kind::StartArray:
                throw LineError(Quoted(key) + " must not be an array");
            case Event::Kind::String:
                // Measure() has already moved past the string, so `continue` skips the Next()
                // below, which would lose the following key.
                if (source.Partial()) {
                    m_long.emplace(std::move(key), Measure(source, value));
                    continue;
                }
                m_members.emplace(std::move(key), json(value.text));
                break;
            case Event::Kind::Float:
                // The text is kept beside the number, as a double need not give back the digits
                // that were written. `key` is copied here because the next line moves it away.
                m_texts.emplace(key, value.text);
                m_members.emplace(std::move(key), json(value.real));
                break;
            case Event::Kind::Integer:
                m_members.emplace(std::move(key), json(value.integer));
                break;
            case Event::Kind::Unsigned:
                m_members.emplace(std::move(key), json(value.unsigned_));
                break;
            case Event::Kind::True:
            case Event::Kind::False:
                m_members.emplace(std::move(key), json(value.kind == Event::Kind::True));
                break;
            case Event::Kind::Null:
                // Left out altogether, so Has("value") is false; the Next() below still steps over
                // the null.
                if (m_noNullValue && key == "value") break;
                m_members.emplace(std::move(key), json(nullptr));
                break;
            case Event::Kind::Key:
            case Event::Kind::EndObject:
            case Event::Kind::EndArray:
            case Event::Kind::End:
                m_members.emplace(std::move(key), json(nullptr));
                break;
        }
        source.Next();
    }
    source.Next();  // the object's end
    source.Peek();  // and nothing after it, where the source is a text of its own
}

// The result points into this object. For a member that is no string, or a long one, it is
// m_standIn, whose text the next such call replaces.
const std::string* LongMembers::StringOf(const std::string& key, bool* isString) {
    const auto found = m_members.find(key);
    if (found != m_members.end()) {
        *isString = found->second.is_string();
        return *isString ? &found->second.get_ref<const std::string&>() : &m_standIn.assign("");
    }
    const auto long_ = m_long.find(key);
    if (long_ == m_long.end()) return nullptr;
    *isString = true;
    return &m_standIn.assign(long_->second.head + "...");
}

// A new source at the value of the member `key`, which the object has.
std::unique_ptr<PieceSource> LongMembers::Open(const std::string& key) const {
    std::unique_ptr<PieceSource> source = m_reopen();
    source->Peek();
    source->Next();
    for (;;) {
        const bool found = source->Peek().text == key;
        source->Next();
        if (found) return source;
        // Read() has refused objects and arrays, so each value is one event and one Next() passes
        // it. Peeking by piece keeps a long string that is skipped from being held whole.
        source->PeekPiece(m_piece);
        source->Next();
    }
}

std::string StandIn(const std::string& key, const LongText& text, std::optional<Type> type) {
    // What a check of hex can tell apart is kept: text that is not hex, an odd number of digits,
    // or an even one. The even text has 34 digits, which is 17 bytes.
    const std::string hex = !text.hex ? "z" : text.bytes % 2 != 0 ? "000" : std::string(34, '0');
    if (key == "type" || key == "name") return text.head + "...";
    if (key == "bits" || key == "encoded") return hex;  // no float's bits, no string's bytes
    // Here the rule is four digits a unit: a length that breaks it becomes three digits, one that
    // keeps it becomes eight, or two units.
    if (key == "units") return !text.hex ? "z" : text.bytes % 4 != 0 ? "000" : "00000000";
    if (key != "value" || !type) return "x";  // "count", "byte": a string, not a number
    switch (RowOf(*type).json) {
        case JsonForm::Integer:
        case JsonForm::Long:
            if (!text.integer) return "x";
            // Digits are empty where the text has zeros only, so "-000" becomes "-0" and "000"
            // becomes "0".
            return (text.head[0] == '-' ? "-" : "") + (text.digits.empty() ? "0" : text.digits);
        case JsonForm::Unit:
            return "ab";  // more than one unit
        case JsonForm::String:
            return std::string(65536, 'a');  // more units than a string can have
        case JsonForm::Hex:
            return hex;  // not 16 (or 14) bytes
        case JsonForm::Bool:
        case JsonForm::Float:
            break;
    }
    return "x";
}

JsonLine LongMembers::Line(std::optional<Type> type) const {
    std::map<std::string, json> members = m_members;
    std::optional<Type> named = type;
    if (type) {
        members["type"] = json(NameOf(*type));
    } else if (const auto found = m_members.find("type");
               found != m_members.end() && found->second.is_string()) {
        Type t;
        if (FindType(found->second.get_ref<const std::string&>(), &t)) named = t;
    }
    for (const auto& [key, text] : m_long) members[key] = json(StandIn(key, text, named));
    return JsonLine(std::move(members), m_texts);
}

// The bytes of the long hex "value" (checked before), a piece at a time.
void LongMembers::WriteHex(const Sink& sink) const {
    const std::unique_ptr<PieceSource> source = Open("value");
    // HexPieces() begins with Piece(), so the first piece must be peeked before it. Its result is
    // not needed: Write() has tested the digits and their parity.
    source->PeekPiece(m_piece);
    HexPieces(*source, sink);
}

// Whether "units" are meant: the value is what JSON makes of them (or they are its own units,
// which the value gives as well).
bool LongMembers::UnitsMeant() const {
    // Two sources are open at the same time and read in turns, so each one that m_reopen gives
    // needs a read position of its own.
    UnitStream exact(Open("units"), m_piece, true,
                     "\"units\" of a chars must be hex, four digits a unit");
    UnitStream value(Open("value"), m_piece, false, "");
    return Renders(exact, value);
}

Type LongMembers::WriteChars(const JsonLine& line, Out& out,
                             std::unique_ptr<LongValue>* held) const {
    bool exact = false;
    std::uint64_t units = 0;
    if (Has("units")) {
        // Checked whole first, as WriteChars checks them before it looks at the value.
        UnitStream all(Open("units"), m_piece, true,
                       "\"units\" of a chars must be hex, four digits a unit");
        // The empty sink makes this a pass that counts the units and has Fill() test each digit,
        // so bad hex throws before anything is written.
        units = all.Drain([](const char*, std::size_t) {});
        exact = UnitsMeant();
    }
    if (!exact) {
        const auto found = m_long.find("value");
        // A short value was not measured, so its units are counted now. Write() comes here only
        // when "value" is a string, which at() and get_ref() rely on.
        units = found != m_long.end()
                    ? found->second.units
                    : UnitCount(m_members.at("value").get_ref<const std::string&>());
    }
    const int count = ArrayCount(line, units, "chars");
    // Opened afresh, since the passes above used up their sources.
    UnitStream stream(Open(exact ? "units" : "value"), m_piece, exact, "");
    // A LongValue makes its count from the bytes it holds and so could not give back a negative
    // one; that goes to `out` below.
    if (held != nullptr && count >= 0) {
        *held = std::make_unique<LongValue>();
        LongValue& value = **held;
        stream.Drain([&value](const char* b, std::size_t n) { value.Append(Type::Chars, b, n); });
        return Type::Chars;
    }
    out.WriteInt(count);
    stream.Drain([&out](const char* b, std::size_t n) { out.Write(b, 0, static_cast<int>(n)); });
    return Type::Chars;
}

Type LongMembers::Write(Out& out, std::optional<Type> type, std::unique_ptr<LongValue>* held) {
    const JsonLine line = Line(type);
    Type named = Type::Utf;
    const bool typed = line.Has("type") && line.Get("type", "").is_string() &&
                       FindType(line.Get("type", "").get_ref<const std::string&>(), &named);
    const auto value = m_long.find("value");
    if (typed && value != m_long.end() && (named == Type::Bytes || named == Type::Raw)) {
        const LongText& text = value->second;
        // Measure() has settled both points, so a bad value is refused before any byte is written
        // or held.
        if (!text.hex || text.bytes % 2 != 0) {
            throw LineError(Quoted("value") + " of " + A(NameOf(named)) +
                            " must be hex, two digits a byte");
        }
        // 200000 digits make 100000 bytes. A raw value is written without a count, and its 0 is
        // not used.
        const int count = named == Type::Bytes ? ArrayCount(line, text.bytes / 2, "bytes") : 0;
        if (held != nullptr) {
            *held = std::make_unique<LongValue>();
            LongValue& into = **held;
            WriteHex([&into, named](const char* b, std::size_t n) { into.Append(named, b, n); });
            return named;
        }
        if (named == Type::Bytes) out.WriteInt(count);
        WriteHex([&out](const char* b, std::size_t n) { out.Write(b, 0, static_cast<int>(n)); });
        return named;
    }
    // WriteChars() reads the value as text, so a chars whose value is missing or of another kind
    // is left to WriteLine().
    const bool stringValue = value != m_long.end() ||
                             (m_members.count("value") != 0 && m_members.at("value").is_string());
    if (typed && named == Type::Chars && stringValue &&
        (value != m_long.end() || m_long.count("units") != 0))
        return WriteChars(line, out, held);
    return WriteLine(out, line);
}

}  // namespace tvnio
