// SPDX-License-Identifier: MIT
#include "decode/LinesSink.h"

#include <charconv>

namespace tvnio {

LinesSink::LinesSink(std::ostream& out, const DecodeOptions& options)
    : m_out(out), m_options(options) {}

void LinesSink::Take(const DecodedValue& v) {
    Head(v);
    if (v.type == Type::Long && AsString(v.value)) {
        m_line.append(",\"value\":\"").append(v.value).append("\"");
    } else if (!v.value.empty()) {
        m_line.append(",\"value\":").append(v.value);
    }
    Tail(v);
    Write(m_line.data(), m_line.size());
}

void LinesSink::Open(const DecodedValue& v) {
    Head(v);
    m_line += ",\"value\":";
    Write(m_line.data(), m_line.size());
}

void LinesSink::Piece(const std::string& json) { Write(json.data(), json.size()); }

void LinesSink::Close(const DecodedValue& v) {
    m_line.clear();
    Tail(v);
    Write(m_line.data(), m_line.size());
}

// Whether the long of decimal `digits` is printed as a string.
bool LinesSink::AsString(const std::string& digits) const {
    if (m_options.int64Strings || m_options.int64Numbers) return m_options.int64Strings;
    constexpr long long kExact = (1LL << 53) - 1;  // the largest integer of a run of doubles
    long long v = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), v);
    return v > kExact || v < -kExact;
}

void LinesSink::Head(const DecodedValue& v) {
    m_line.assign("{\"offset\":");
    char digits[24];
    m_line.append(digits, std::to_chars(digits, digits + sizeof digits, v.offset).ptr);
    if (!v.path.empty()) m_line.append(",\"name\":\"").append(v.path).append("\"");
    m_line.append(",\"type\":\"").append(NameOf(v.type)).append("\"");
}

void LinesSink::Tail(const DecodedValue& v) {
    for (const auto& extra : v.extras) {
        m_line.append(",\"").append(NameOf(extra.first)).append("\":").append(extra.second);
    }
    m_line += "}\n";
}

void LinesSink::Write(const char* bytes, std::size_t size) {
    m_out.write(bytes, static_cast<std::streamsize>(size));
}

}  // namespace tvnio
