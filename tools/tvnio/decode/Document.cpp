// SPDX-License-Identifier: MIT
#include "decode/Document.h"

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

// The document, written a member at a time. Each open object or array is a level of the stack;
// a level's first member starts a new line after its opening mark, each further one after a
// comma, and a level that got none closes on the same line ({} or []).
class Document : public ValueSink {
public:
    Document(std::ostream& out, bool int64Numbers) : m_out(out), m_int64Numbers(int64Numbers) {}

    // Each call makes its text in m_text and hands it to the stream's buffer in one write.
    void Take(const DecodedValue& v) override {
        m_text.clear();
        Member(KeyOf(v.path));
        Value(v);
        Write();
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
        if (m_members.empty()) {
            m_text += '{';
            m_members.push_back(0);
        }
        m_text += m_members.back()++ > 0 ? ",\n" : "\n";
        m_text.append(2 * m_members.size(), ' ');
        if (!key.empty()) m_text.append(1, '"').append(key).append("\": ");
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

    // The value's JSON text after m_text: plain, or an object of it and its extra members.
    void Value(const DecodedValue& v) {
        const bool finite = v.kind == DecodedValue::Kind::Plain;
        bool object = !finite;
        for (const auto& extra : v.extras) object = object || extra.first != Extra::Bits;
        const std::string_view plain = v.value.empty() ? std::string_view("null") : v.value;
        if (!object) {
            if (v.type == Type::Long && !m_int64Numbers) {
                m_text.append("\"").append(plain).append("\"");
            } else {
                m_text.append(plain);
            }
            return;
        }
        m_text.append("{\"value\":").append(plain);
        for (const auto& extra : v.extras) {
            if (extra.first == Extra::Bits && finite) continue;
            m_text.append(",\"").append(NameOf(extra.first)).append("\":").append(extra.second);
        }
        m_text += '}';
    }

    std::ostream& m_out;
    const bool m_int64Numbers;
    std::vector<std::size_t> m_members;  // of each open level, the document's first
    std::string m_text;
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
