// SPDX-License-Identifier: MIT
#include "json/JsonLine.h"

#include "json/FeedIterator.h"
#include "json/JsonText.h"
#include "schema/Schema.h"

#include <cstddef>
#include <iterator>
#include <utility>

namespace tvnio {
namespace {

using json = JsonLine::json;

// A line is gathered into a buffer of up to kGathered bytes (once rewritten by ParserText), which
// the JSON library parses fastest; a longer line goes on from there a byte at a time.
constexpr std::size_t kGathered = 64 * 1024;
constexpr std::size_t kPiece = 4096;

// The line's bytes on their way to the JSON library, rewritten by ParserText: first those
// gathered already, then the rest of the line.
class Feed {
public:
    Feed(LineReader& lines, ParserText& text, const std::string& gathered)
        : m_lines(lines), m_text(text), m_gathered(gathered) {}

    // The byte at hand, or -1 at the line's end.
    int Peek() {
        if (m_current == kNone) m_current = Fetch();
        return m_current;
    }
    void Advance() {
        Peek();
        m_current = kNone;
    }

private:
    static constexpr int kNone = -2;

    int Fetch() {
        if (m_at < m_gathered.size()) return static_cast<unsigned char>(m_gathered[m_at++]);
        for (;;) {
            const int c = m_text.Take();
            if (c >= 0 || m_ended) return c;
            const int b = m_lines.Get();
            if (b == LineReader::kEnd) {
                m_text.End();
                m_ended = true;
            } else {
                m_text.Put(static_cast<char>(b));
            }
        }
    }

    LineReader& m_lines;
    ParserText& m_text;
    const std::string& m_gathered;
    std::size_t m_at = 0;
    int m_current = kNone;
    bool m_ended = false;
};

// A gathered line that ended short (at a NUL or a failed read) is read through this iterator,
// which notes whether the library asked for a byte from `stop` on: the bytes that a line read
// a byte at a time has only once it has met the NUL or the failure.
class WatchIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;

    WatchIterator(const char* at, const char* stop, bool* reached)
        : m_at(at), m_stop(stop), m_reached(reached) {}

    char operator*() const { return *m_at; }
    WatchIterator& operator++() {
        ++m_at;
        return *this;
    }
    // The library asks whether there is a byte before it takes one.
    bool operator!=(const WatchIterator& other) const {
        if (m_at == m_stop) *m_reached = true;
        return m_at != other.m_at;
    }
    bool operator==(const WatchIterator& other) const { return !(*this != other); }

private:
    const char* m_at;
    const char* m_stop;
    bool* m_reached;
};

}  // namespace

std::string Quoted(const std::string& name) { return "\"" + Printable(name) + "\""; }

std::string A(const std::string& type) { return (type == "int" ? "an " : "a ") + type; }

class JsonLine::Reader : public nlohmann::json_sax<json> {
public:
    explicit Reader(JsonLine& line) : m_line(line) {}
    const std::string& Error() const { return m_error; }

    bool null() override { return Member(json(nullptr)); }
    bool boolean(bool v) override { return Member(json(v)); }
    bool number_integer(number_integer_t v) override { return Member(json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return Member(json(v)); }
    bool number_float(number_float_t v, const string_t& text) override {
        if (m_depth == 1) m_line.m_texts[m_key] = text;
        return Member(json(v));
    }
    // The library's copy of the text is taken over, not copied once more.
    bool string(string_t& v) override { return Member(json(std::move(v))); }
    bool binary(binary_t&) override { return Fail("a line holds no binary values"); }
    bool start_object(std::size_t) override {
        if (m_depth != 0) return Fail(Quoted(m_key) + " must not be an object");
        ++m_depth;
        return true;
    }
    bool key(string_t& name) override {
        // Which of two members would count is a guess that other readers make differently.
        if (m_line.Has(name)) return Fail(Quoted(name) + " appears twice");
        m_key = std::move(name);
        return true;
    }
    bool end_object() override {
        --m_depth;
        return true;
    }
    bool start_array(std::size_t) override {
        return Fail(m_depth == 0 ? "not a JSON object" : Quoted(m_key) + " must not be an array");
    }
    bool end_array() override { return true; }
    bool parse_error(std::size_t position, const std::string& token,
                     const nlohmann::detail::exception& e) override {
        // A number beyond a double's range is valid JSON, out of range for every type here.
        if (e.id == kNumberOverflow && m_depth == 1) return Fail(OutOfRange(token));
        return Fail("not valid JSON (at character " + std::to_string(position) + ")");
    }

private:
    static constexpr int kNumberOverflow = 406;  // the JSON library's out_of_range.406

    // The line stops at the number, so only a "type" before it can be named.
    std::string OutOfRange(const std::string& number) const {
        const std::string what = m_key == "value" ? "the value " : Quoted(m_key) + " ";
        std::string type;
        const auto found = m_line.m_members.find("type");
        if (found != m_line.m_members.end() && found->second.is_string()) {
            try {
                type = " for " + A(NameOf(TypeNamed(found->second.get_ref<const std::string&>())));
            } catch (const SchemaError&) {
            }
        }
        return what + number + " is out of range" + type;
    }

    bool Member(json value) {
        if (m_depth == 0) return Fail("not a JSON object");
        m_line.m_members.emplace(std::move(m_key), std::move(value));
        return true;
    }
    bool Fail(std::string error) {
        if (m_error.empty()) m_error = std::move(error);
        return false;
    }

    JsonLine& m_line;
    int m_depth = 0;
    std::string m_key;
    std::string m_error;
};

// The JSON library's value of a member read in place, as the library itself would make it.
json ValueOf(const FlatValue& v) {
    using Kind = FlatValue::Kind;
    switch (v.kind) {
        case Kind::String:
            return json(std::string(v.text));
        case Kind::Integer:
            // As the library does: a negative integer is signed, any other unsigned.
            if (!v.negative) return json(v.magnitude);
            return json(static_cast<std::int64_t>(std::uint64_t{0} - v.magnitude));
        case Kind::Decimal:
            return json(v.decimal);
        case Kind::True:
            return json(true);
        case Kind::False:
            return json(false);
        case Kind::Null:
            return json(nullptr);
    }
    return json();
}

bool JsonLine::ReadFlat(LineReader& lines) {
    std::string_view whole;
    if (!lines.Whole(&whole) || !m_flat.Parse(whole)) return false;
    lines.TakeWhole();
    m_isFlat = true;
    return true;
}

JsonLine::JsonLine(LineReader& lines) {
    lines.Ahead(true);
    if (ReadFlat(lines)) {
        lines.Ahead(false);
        return;
    }
    Reader reader(*this);
    // Kept from line to line, so that it is allocated once; it never holds much more than
    // kGathered bytes.
    thread_local std::string gathered;
    gathered.clear();
    ParserText text;
    lines.Ahead(true);
    bool ended = false;
    char piece[kPiece];
    while (gathered.size() + text.Ready() < kGathered) {
        const std::size_t n = lines.Get(piece, sizeof piece);
        if (n == 0) {
            ended = true;
            break;
        }
        text.Put(piece, n);
        text.TakeAll(&gathered);
    }
    bool parsed = false;
    bool reached = true;  // the library asked for what follows the bytes before the line's end
    // (A line that ended short has nothing more, even if it filled the buffer.)
    if (!ended && !lines.EndedShort()) {
        text.TakeAll(&gathered);
        lines.Ahead(false);
        Feed feed(lines, text, gathered);
        parsed = json::sax_parse(FeedIterator<Feed>(feed), FeedIterator<Feed>(), &reader);
    } else {
        const std::size_t before = gathered.size() + text.Ready();
        text.End();
        text.TakeAll(&gathered);
        const char* const begin = gathered.data();
        const char* const end = begin + gathered.size();
        if (!lines.EndedShort()) {
            parsed = json::sax_parse(begin, end, &reader);
        } else {
            reached = false;
            parsed = json::sax_parse(WatchIterator(begin, begin + before, &reached),
                                     WatchIterator(end, begin + before, &reached), &reader);
        }
        // A line read a byte at a time meets a failed read only then.
        if (reached) lines.Ahead(false);
    }
    if (reached && lines.NulAt() != 0) {
        throw LineError("a NUL byte (at character " + std::to_string(lines.NulAt()) + ")");
    }
    if (!parsed) throw LineError(reader.Error());
}

const json& JsonLine::Get(const std::string& name, const std::string& type) const {
    if (m_isFlat) {
        const FlatValue* v = m_flat.Find(name);
        if (v == nullptr) throw LineError(A(type) + " line needs " + Quoted(name));
        return m_members.try_emplace(name, ValueOf(*v)).first->second;
    }
    const auto found = m_members.find(name);
    if (found == m_members.end()) throw LineError(A(type) + " line needs " + Quoted(name));
    return found->second;
}

const std::string& JsonLine::String(const std::string& name, const std::string& type) const {
    const json& member = Get(name, type);
    if (!member.is_string()) throw LineError(Quoted(name) + " must be a string");
    return member.get_ref<const std::string&>();
}

bool JsonLine::StringMember(const std::string& name, std::string* text) const {
    if (m_isFlat) {
        const FlatValue* v = m_flat.Find(name);
        if (v == nullptr || v->kind != FlatValue::Kind::String) return false;
        text->assign(v->text);
        return true;
    }
    const json& member = Get(name, "");
    if (!member.is_string()) return false;
    *text = member.get_ref<const std::string&>();
    return true;
}

std::string JsonLine::NumberText(const std::string& name) const {
    if (m_isFlat) {
        const FlatValue* v = m_flat.Find(name);
        return v != nullptr && v->kind == FlatValue::Kind::Decimal ? std::string(v->text)
                                                                   : std::string();
    }
    const auto found = m_texts.find(name);
    return found == m_texts.end() ? std::string() : found->second;
}

}  // namespace tvnio
