// SPDX-License-Identifier: MIT
#include "decode/LinesSink.h"

#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

namespace tvnio {
namespace {

// The bytes of a line beside its path, value and extras' texts: the members' names, quotes and
// commas (66), an offset (at most 20 digits) and a type's name (at most 7); and of each extra
// beside its text (its name and punctuation, at most 12).
constexpr std::size_t kLineFrame = 96;
constexpr std::size_t kExtraFrame = 16;

// `,"type":"int"` and the like, by type: the member that every line has.
std::string_view TypeMember(Type type) {
    static const auto members = [] {
        std::array<std::string, kTypeCount> all;
        for (const TypeRow& row : kTypeRows) {
            all[static_cast<std::size_t>(row.type)] = std::string(",\"type\":\"") + row.name + "\"";
        }
        return all;
    }();
    return members[static_cast<std::size_t>(type)];
}

}  // namespace

LinesSink::LinesSink(std::ostream& out, const DecodeOptions& options)
    : m_out(out), m_options(options) {}

void LinesSink::Take(const DecodedValue& v) {
    TextPut put = Head(v, v.value.size());
    if (RowOf(v.type).json == JsonForm::Long && AsString(v.value)) {
        put << ",\"value\":\"" << v.value << '"';
    } else if (!v.value.empty()) {
        put << ",\"value\":" << v.value;
    }
    Finish(Tail(put, v));
}

void LinesSink::Open(const DecodedValue& v) {
    TextPut put = Head(v, 0);
    put << ",\"value\":";
    Finish(put.At());
}

void LinesSink::Piece(const std::string& json) { Write(json.data(), json.size()); }

void LinesSink::Close(const DecodedValue& v) {
    TextPut put(Room(v, 0));
    Finish(Tail(put, v));
}

// Whether the long of decimal `digits` is printed as a string.
bool LinesSink::AsString(const std::string& digits) const {
    if (m_options.int64Strings || m_options.int64Numbers) return m_options.int64Strings;
    constexpr long long kExact = (1LL << 53) - 1;  // the largest integer of a run of doubles
    if (digits.size() <= 15) return false;         // a sign and 14 digits, or 15: below 10^15
    long long v = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), v);
    return v > kExact || v < -kExact;
}

// Makes room in m_line for a line of `v` with `valueSize` bytes of value; returns its start.
// The line's storage only grows, so a warm sink neither allocates nor clears.
char* LinesSink::Room(const DecodedValue& v, std::size_t valueSize) {
    std::size_t most = kLineFrame + v.path.size() + valueSize;
    for (const auto& extra : v.extras) most += kExtraFrame + extra.second.size();
    if (m_line.size() < most) m_line.resize(most);
    return &m_line[0];
}

TextPut LinesSink::Head(const DecodedValue& v, std::size_t valueSize) {
    TextPut put(Room(v, valueSize));
    put << "{\"offset\":" << v.offset;
    if (!v.path.empty()) put << ",\"name\":\"" << v.path << '"';
    put << TypeMember(v.type);
    return put;
}

char* LinesSink::Tail(TextPut& put, const DecodedValue& v) {
    for (const auto& extra : v.extras) {
        put << ",\"" << NameOf(extra.first) << "\":" << extra.second;
    }
    put << "}\n";
    return put.At();
}

void LinesSink::Finish(const char* end) {
    Write(m_line.data(), static_cast<std::size_t>(end - m_line.data()));
}

// One call into the stream's buffer, which writes to the output in its own large pieces; a
// short write is the output's failure, as the stream's own writes take it.
void LinesSink::Write(const char* bytes, std::size_t size) {
    if (!m_out.good()) return;
    const auto n = static_cast<std::streamsize>(size);
    if (m_out.rdbuf()->sputn(bytes, n) != n) m_out.setstate(std::ios_base::badbit);
}

}  // namespace tvnio
