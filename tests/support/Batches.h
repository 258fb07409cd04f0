// SPDX-License-Identifier: MIT
// The third way of writing and reading: through batches. A batch has an operation for every
// kind of value; the writer and reader below put every run of values through one batch.
#pragma once

#include "Values.h"

#include <tarvon/TvnIOu.h>

#include <optional>
#include <string>

namespace tvntest {

// The two ways of a test that runs over batches too.
enum class Way { Plain, Batch };
constexpr Way kBothWays[] = {Way::Plain, Way::Batch};
inline std::string Name(Way way) { return way == Way::Plain ? "plain calls" : "batch"; }

// Writes a value through `b`, as WriteValue writes it through the stream.
inline void WriteValue(tarvon::io::CDataOutputStream::Batch& b, const Value& value) {
    std::visit(Overload{
                   [&](bool v) { b.WriteBoolean(v); },
                   [&](Byte v) { b.WriteByte(static_cast<char>(v.v)); },
                   [&](short v) { b.WriteShort(v); },
                   [&](char16_t v) { b.WriteChar(v); },
                   [&](int v) { b.WriteInt(v); },
                   [&](long long v) { b.WriteLong(v); },
                   [&](float v) { b.WriteFloat(v); },
                   [&](double v) { b.WriteDouble(v); },
                   [&](const Utf& v) {
                       if (v.text.find(u'\0') == std::u16string::npos) {
                           b.WriteUTF(v.text.c_str());
                       } else {
                           b.WriteUTF(std::u16string_view(v.text));
                       }
                   },
                   [&](const ByteArray& v) {
                       b.WriteByteArray(v.bytes.data(), static_cast<int>(v.bytes.size()));
                   },
                   [&](const CharArray& v) {
                       b.WriteCharArray(v.units.data(), static_cast<int>(v.units.size()));
                   },
                   [&](const CUUID& v) { b.WriteUUID(v); },
                   [&](const CUID& v) { b.WriteUID(v); },
               },
               value);
}

// Writes values the chosen way: plain calls, or batches over the stream.
class Writer {
public:
    Writer(tarvon::io::CDataOutputStream& out, Way way) : m_out(out), m_way(way) {}
    void Write(const Value& v) {
        if (m_way == Way::Plain) {
            m_batch.reset();
            WriteValue(m_out, v);
            return;
        }
        if (!m_batch) m_batch.emplace(m_out);
        WriteValue(*m_batch, v);
    }
    // Ends the batch, handing its bytes over; the stream object may be used again.
    void End() { m_batch.reset(); }

private:
    tarvon::io::CDataOutputStream& m_out;
    Way m_way;
    std::optional<tarvon::io::CDataOutputStream::Batch> m_batch;
};

// Reads a value of the same kind as `like` through `b`, as ReadValue reads it.
inline Value ReadValue(tarvon::io::CDataInputStream::Batch& b, const Value& like) {
    return std::visit(
        Overload{
            [&](bool) -> Value { return b.ReadBoolean(); },
            [&](Byte) -> Value { return Byte{static_cast<signed char>(b.ReadByte())}; },
            [&](short) -> Value { return b.ReadShort(); },
            [&](char16_t) -> Value { return b.ReadChar(); },
            [&](int) -> Value { return b.ReadInt(); },
            [&](long long) -> Value { return b.ReadLong(); },
            [&](float) -> Value { return b.ReadFloat(); },
            [&](double) -> Value { return b.ReadDouble(); },
            [&](const Utf&) -> Value { return Utf{b.ReadUTF()}; },
            [&](const ByteArray&) -> Value { return ByteArray{b.ReadByteArray()}; },
            [&](const CharArray&) -> Value { return CharArray{b.ReadCharArray()}; },
            [&](const CUUID&) -> Value { return b.ReadUUID(); },
            [&](const CUID&) -> Value { return b.ReadUID(); },
        },
        like);
}

// Reads values the chosen way: plain calls, or batches over the stream.
class Reader {
public:
    Reader(tarvon::io::CDataInputStream& in, Way way) : m_in(in), m_way(way) {}
    Value Read(const Value& like) {
        if (m_way == Way::Plain) {
            m_batch.reset();
            return ReadValue(m_in, like);
        }
        if (!m_batch) m_batch.emplace(m_in);
        return ReadValue(*m_batch, like);
    }
    // Ends the batch, marking its bytes as taken; the stream object may be used again.
    void End() { m_batch.reset(); }

private:
    tarvon::io::CDataInputStream& m_in;
    Way m_way;
    std::optional<tarvon::io::CDataInputStream::Batch> m_batch;
};

}  // namespace tvntest
