// SPDX-License-Identifier: MIT
#include "decode/Document.h"

#include <string>
#include <vector>

namespace tvnio {
namespace {

// The name of a value's path's last part: "label" of "records[2].label".
std::string KeyOf(const std::string& path) {
    const auto dot = path.rfind('.');
    return dot == std::string::npos ? path : path.substr(dot + 1);
}

// The document, written a member at a time. Each open object or array is a level of the stack;
// a level's first member starts a new line after its opening mark, each further one after a
// comma, and a level that got none closes on the same line ({} or []).
class Document : public ValueSink {
public:
    Document(std::ostream& out, bool int64Numbers) : m_out(out), m_int64Numbers(int64Numbers) {}

    void Take(const DecodedValue& v) override {
        Member(KeyOf(v.path));
        m_text.clear();
        Value(v);
        m_out << m_text;
    }
    // A value in pieces has no member beyond its value (a negative count is never in pieces).
    void Open(const DecodedValue& v) override { Member(KeyOf(v.path)); }
    void Piece(const std::string& json) override { m_out << json; }
    void Close(const DecodedValue& /*v*/) override {}
    bool Stopped() const override { return m_out.bad(); }

    void Enter(Level level, const std::string& name) override {
        Member(name);
        m_out << (level == Level::Array ? '[' : '{');
        m_members.push_back(0);
    }
    void Leave(Level level) override {
        const bool any = m_members.back() > 0;
        m_members.pop_back();
        if (any) m_out << '\n' << Indent();
        m_out << (level == Level::Array ? ']' : '}');
    }

    // Closes the whole document: every level has been left.
    void Finish() {
        if (m_members.empty()) m_out << '{';  // nothing was written yet
        m_members.resize(1);
        Leave(Level::Group);
        m_out << '\n';
    }

private:
    // Starts a member of the innermost level, keyed by `key` unless that level is an array;
    // the first one opens the document.
    void Member(const std::string& key) {
        if (m_members.empty()) {
            m_out << '{';
            m_members.push_back(0);
        }
        m_out << (m_members.back()++ > 0 ? ",\n" : "\n") << Indent();
        if (!key.empty()) m_out << '"' << key << "\": ";
    }

    std::string Indent() const { return std::string(2 * m_members.size(), ' '); }

    // The value's JSON text after m_text: plain, or an object of it and its extra members.
    void Value(const DecodedValue& v) {
        const bool finite = v.kind == DecodedValue::Kind::Plain;
        bool object = !finite;
        for (const auto& extra : v.extras) object = object || extra.first != Extra::Bits;
        const std::string plain = v.value.empty() ? "null" : v.value;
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
