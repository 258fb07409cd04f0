// SPDX-License-Identifier: MIT
#include "decode/Document.h"

#include "decode/TextPut.h"

#include <string>
#include <string_view>
#include <vector>

namespace tvnio {
namespace {

// The name of a value's path's last part: "label" of "records[2].label".
std::string_view KeyOf(const std::string& path) {
    const auto dot = path.rfind('.');
    return dot == std::string::npos ? std::string_view(path)
                                    : std::string_view(path).substr(dot + 1);
}

// The bytes of a value's member beside its key, its value and its extras' texts: the opening
// mark, the comma and newline, quotes and punctuation (at most 12 with "null" for no value) and
// an object's "value" member (10); and of each extra beside its text (its name and punctuation).
constexpr std::size_t kMemberFrame = 32;
constexpr std::size_t kExtraFrame = 16;

// The document, written a member at a time. Each open object or array is a level of the stack;
// a level's first member starts a new line after its opening mark, each further one after a
// comma, and a level that got none closes on the same line ({} or []).
class Document : public ValueSink {
public:
    Document(std::ostream& out, bool int64Numbers) : m_out(out), m_int64Numbers(int64Numbers) {}

    // Each call makes its text (a value's member in m_member, else in m_text) and hands it to
    // the stream's buffer in one write.
    void Take(const DecodedValue& v) override {
        const std::string_view key = KeyOf(v.path);
        std::size_t most = kMemberFrame + 2 * m_members.size() + key.size() + v.value.size();
        for (const auto& extra : v.extras) most += kExtraFrame + extra.second.size();
        if (m_member.size() < most) m_member.resize(most);
        TextPut put(&m_member[0]);
        PutMember(put, key);
        PutValue(put, v);
        Write(m_member.data(), static_cast<std::size_t>(put.At() - m_member.data()));
    }
    // A value in pieces has no member beyond its value (a negative count is never in pieces).
    void Open(const DecodedValue& v) override {
        m_text.clear();
        Member(KeyOf(v.path));
        Write();
    }
    void Piece(const std::string& json) override { Write(json.data(), json.size()); }
    void Close(const DecodedValue& /*v*/) override {}
    bool Stopped() const override { return m_out.bad(); }

    void Enter(Level level, const std::string& name) override {
        m_text.clear();
        Member(name);
        m_text += level == Level::Array ? '[' : '{';
        m_members.push_back(0);
        Write();
    }
    void Leave(Level level) override {
        m_text.clear();
        Close(level);
        Write();
    }

    // Closes the whole document: every level has been left.
    void Finish() {
        m_text.clear();
        if (m_members.empty()) m_text += '{';  // nothing was written yet
        m_members.resize(1);
        Close(Level::Group);
        m_text += '\n';
        Write();
    }

private:
    // Starts a member of the innermost level, keyed by `key` unless that level is an array;
    // the first one opens the document.
    void Member(std::string_view key) {
        const std::size_t at = m_text.size();
        m_text.resize(at + kMemberFrame + 2 * m_members.size() + key.size());
        TextPut put(&m_text[at]);
        PutMember(put, key);
        m_text.resize(static_cast<std::size_t>(put.At() - m_text.data()));
    }

    // Ends the innermost level, on a line of its own if it got members.
    void Close(Level level) {
        const bool any = m_members.back() > 0;
        m_members.pop_back();
        if (any) m_text.append(1, '\n').append(2 * m_members.size(), ' ');
        m_text += level == Level::Array ? ']' : '}';
    }

    void Write() { Write(m_text.data(), m_text.size()); }
    // One call into the stream's buffer; a short write is the output's failure.
    void Write(const char* bytes, std::size_t size) {
        if (!m_out.good()) return;
        const auto n = static_cast<std::streamsize>(size);
        if (m_out.rdbuf()->sputn(bytes, n) != n) m_out.setstate(std::ios_base::badbit);
    }

    // The start of a member through `put`: its comma, newline and indent, and its key.
    void PutMember(TextPut& put, std::string_view key) {
        if (m_members.empty()) {
            put << '{';
            m_members.push_back(0);
        }
        put << (m_members.back()++ > 0 ? std::string_view(",\n") : std::string_view("\n"));
        put.Spaces(2 * m_members.size());
        if (!key.empty()) put << '"' << key << "\": ";
    }

    // The value's JSON text: plain, or an object of it and its extra members.
    void PutValue(TextPut& put, const DecodedValue& v) const {
        const bool finite = v.kind == DecodedValue::Kind::Plain;
        bool object = !finite;
        for (const auto& extra : v.extras) object = object || extra.first != Extra::Bits;
        const std::string_view plain = v.value.empty() ? std::string_view("null") : v.value;
        if (!object) {
            if (RowOf(v.type).json == JsonForm::Long && !m_int64Numbers) {
                put << '"' << plain << '"';
            } else {
                put << plain;
            }
            return;
        }
        put << "{\"value\":" << plain;
        for (const auto& extra : v.extras) {
            if (extra.first == Extra::Bits && finite) continue;
            put << ",\"" << NameOf(extra.first) << "\":" << extra.second;
        }
        put << '}';
    }

    std::ostream& m_out;
    const bool m_int64Numbers;
    std::vector<std::size_t> m_members;  // of each open level, the document's first
    std::string m_text;                  // the text of a level's start or end
    std::string m_member;  // a value's member; its storage only grows, and is written in place
};

}  // namespace

int DecodeDocument(const Schema& schema, Input& input, std::ostream& out, std::ostream& err,
                   bool int64Numbers, std::size_t wholeValue, const DecodeOptions& options) {
    Document document(out, int64Numbers);
    DecodeFailure failure;
    const int status =
        DecodeAndReport(schema, input, document, out, err, &failure, wholeValue, options);
    if (status == 0) document.Finish();
    return status;
}

}  // namespace tvnio
