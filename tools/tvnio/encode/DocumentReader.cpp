// SPDX-License-Identifier: MIT
#include "encode/DocumentReader.h"

#include "json/FeedIterator.h"
#include "json/JsonText.h"

#include <algorithm>
#include <cstddef>
#include <unordered_set>
#include <utility>

namespace tvnio {
namespace {

using json = nlohmann::json;

constexpr std::size_t kPiece = 4096;

// "line 3, column 5": lines counted by '\n', columns by characters, from 1.
std::string Place(std::size_t line, std::size_t column) {
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The document's bytes on their way to the JSON library, rewritten by ParserText a piece at a
// time (no second copy of the document), with the place of the last byte that the library took.
class Feed {
public:
    Feed(const std::string& text, std::size_t firstLine) : m_text(text), m_line(firstLine) {}

    int Peek() {
        if (m_current == kNone) m_current = Fetch();
        return m_current;
    }
    void Advance() {
        const int c = Peek();
        if (c == '\n') {
            ++m_line;
            m_column = 0;
        } else if ((c & 0xC0) != 0x80) {
            ++m_column;  // the first byte of a character
        }
        m_current = kNone;
    }
    // The place of the last byte taken (of the first, before any).
    std::string Where() const { return Place(m_line, std::max<std::size_t>(m_column, 1)); }

private:
    static constexpr int kNone = -2;

    int Fetch() {
        for (;;) {
            const int c = m_rewritten.Take();
            if (c >= 0 || m_ended) return c;
            if (m_at == m_text.size()) {
                m_rewritten.End();
                m_ended = true;
                continue;
            }
            const std::size_t n = std::min(kPiece, m_text.size() - m_at);
            m_rewritten.Put(m_text.data() + m_at, n);
            m_at += n;
        }
    }

    const std::string& m_text;
    ParserText m_rewritten;
    std::size_t m_at = 0;
    bool m_ended = false;
    int m_current = kNone;
    std::size_t m_line;
    std::size_t m_column = 0;
};

// Builds the tree from the library's events. Containers are open in m_open, innermost last; a
// container's children are added only while it is innermost, so the pointers to the open ones
// stay valid.
class Builder : public nlohmann::json_sax<json> {
public:
    explicit Builder(Feed& feed) : m_feed(feed) {}
    Node& Root() { return m_root; }
    const std::string& Error() const { return m_error; }

    bool null() override { return Scalar(json(nullptr)); }
    bool boolean(bool v) override { return Scalar(json(v)); }
    bool number_integer(number_integer_t v) override { return Scalar(json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return Scalar(json(v)); }
    bool number_float(number_float_t v, const string_t& text) override {
        Node node;
        node.scalar = v;
        node.text = text;
        return Add(std::move(node));
    }
    bool string(string_t& v) override { return Scalar(json(std::move(v))); }
    bool binary(binary_t&) override { return Fail(At("not valid JSON")); }
    bool start_object(std::size_t) override { return Open(Node::Kind::Object); }
    bool start_array(std::size_t) override { return Open(Node::Kind::Array); }
    bool key(string_t& name) override {
        // Which of two members would count is a guess that other readers make differently.
        if (!m_keys.back().insert(name).second) {
            return Fail(Path(&name) + ": the key appears twice (document at " + m_feed.Where() +
                        ")");
        }
        m_key = std::move(name);
        return true;
    }
    bool end_object() override { return Close(); }
    bool end_array() override { return Close(); }
    bool parse_error(std::size_t, const std::string& token,
                     const nlohmann::detail::exception& e) override {
        // A number beyond a double's range is valid JSON, out of range for every type here.
        if (e.id == kNumberOverflow && !m_open.empty()) {
            return Fail(Path(Last()) + ": the number " + token + " is out of range (document at " +
                        m_feed.Where() + ")");
        }
        return Fail(At("not valid JSON"));
    }

private:
    static constexpr int kNumberOverflow = 406;  // the JSON library's out_of_range.406

    std::string At(const std::string& what) const {
        return "document at " + m_feed.Where() + ": " + what;
    }

    bool Scalar(json value) {
        Node node;
        node.scalar = std::move(value);
        return Add(std::move(node));
    }

    bool Add(Node node) {
        if (m_open.empty()) return Fail(At("not a JSON object"));
        Node& top = *m_open.back();
        if (top.kind == Node::Kind::Object) {
            top.members.push_back(Member{std::move(m_key), std::move(node)});
            m_added = &top.members.back().value;
        } else {
            top.elements.push_back(std::move(node));
            m_added = &top.elements.back();
        }
        return true;
    }

    bool Open(Node::Kind kind) {
        if (m_open.size() == static_cast<std::size_t>(kMaxDocumentDepth)) {
            return Fail(At("nested more than " + std::to_string(kMaxDocumentDepth) +
                           " deep, which no schema needs"));
        }
        if (m_open.empty()) {
            if (kind != Node::Kind::Object) return Fail(At("not a JSON object"));
            m_root.kind = kind;
            m_open.push_back(&m_root);
        } else {
            Node node;
            node.kind = kind;
            if (!Add(std::move(node))) return false;
            m_open.push_back(m_added);
        }
        m_keys.emplace_back();
        return true;
    }

    bool Close() {
        m_open.pop_back();
        m_keys.pop_back();
        return true;
    }

    // The key or the index that the next value would have.
    const std::string* Last() {
        const Node& top = *m_open.back();
        if (top.kind == Node::Kind::Object) return &m_key;
        m_index = "[" + std::to_string(top.elements.size()) + "]";
        return nullptr;
    }

    // "records[2].label": the path of the open containers, then `last` (a key), or the index
    // in m_index where `last` is null.
    std::string Path(const std::string* last) const {
        std::string path;
        for (std::size_t i = 1; i < m_open.size(); ++i) {
            const Node& parent = *m_open[i - 1];
            if (parent.kind == Node::Kind::Object) {
                path += (path.empty() ? "" : ".") + Printable(parent.members.back().key);
            } else {
                path += "[" + std::to_string(parent.elements.size() - 1) + "]";
            }
        }
        if (last == nullptr) return path + m_index;
        return path + (path.empty() ? "" : ".") + Printable(*last);
    }

    bool Fail(std::string error) {
        if (m_error.empty()) m_error = std::move(error);
        return false;
    }

    Feed& m_feed;
    Node m_root;
    std::vector<Node*> m_open;
    std::vector<std::unordered_set<std::string>> m_keys;  // those of each open container
    std::string m_key;
    std::string m_index;
    Node* m_added = nullptr;
    std::string m_error;
};

}  // namespace

std::string KindOf(const Node& node) {
    if (node.kind == Node::Kind::Object) return "an object";
    if (node.kind == Node::Kind::Array) return "an array";
    if (node.scalar.is_null()) return "null";
    if (node.scalar.is_boolean()) return "a boolean";
    if (node.scalar.is_string()) return "a string";
    return "a number";
}

Node ReadDocument(const std::string& text, std::size_t firstLine) {
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos) {
        const std::size_t start = text.rfind('\n', nul);
        const std::size_t from = start == std::string::npos ? 0 : start + 1;
        const auto column = std::count_if(text.begin() + static_cast<std::ptrdiff_t>(from),
                                          text.begin() + static_cast<std::ptrdiff_t>(nul) + 1,
                                          [](char c) { return (c & 0xC0) != 0x80; });
        const auto line =
            std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(nul), '\n');
        throw DocumentError(
            "document at " +
            Place(static_cast<std::size_t>(line) + firstLine, static_cast<std::size_t>(column)) +
            ": a NUL byte");
    }
    Feed feed(text, firstLine);
    Builder builder(feed);
    if (!json::sax_parse(FeedIterator<Feed>(feed), FeedIterator<Feed>(), &builder)) {
        throw DocumentError(builder.Error());
    }
    return std::move(builder.Root());
}

bool IsJsonLine(const std::string& line) {
    ParserText rewritten;
    rewritten.Put(line.data(), line.size());
    rewritten.End();
    std::string text;
    rewritten.TakeAll(&text);
    const json value = json::parse(text, nullptr, false);
    if (!value.is_object()) return false;
    const auto type = value.find("type");
    if (type == value.end() || !type->is_string()) return false;
    return std::none_of(value.begin(), value.end(),
                        [](const json& member) { return member.is_structured(); });
}

bool StartsNested(const std::string& start) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < start.size(); ++i) {
        const char c = start[i];
        if (inString) {
            if (c == '\\') ++i;  // the escaped byte cannot end the string
            inString = c != '"';
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth == 2) return true;
        } else if (c == '}' || c == ']') {
            // Only past the outer object's end can a close change the answer, and neither form
            // goes on there: kept so that the depth stays true.
            --depth;
        }
    }
    return false;
}

}  // namespace tvnio
