// SPDX-License-Identifier: MIT
// decode's JSON lines: one JSON object a value, as DecodeValues hands the values on.
#pragma once

#include "decode/Decoder.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

namespace tvnio {

// Writes each value as one line on `out` (Decode in Decoder.h gives the members), a line at a
// time into the stream's buffer, so that the output's own buffer decides the size of the
// writes and a flush before the input waits sends every whole line. A value in pieces is
// written as its pieces come: the line's head, the pieces, then its tail. `out` and `options`
// are borrowed and must outlive the sink. It stops once a write into `out` has failed.
class LinesSink : public ValueSink {
public:
    LinesSink(std::ostream& out, const DecodeOptions& options);

    void Take(const DecodedValue& v) override;
    void Open(const DecodedValue& v) override;
    void Piece(const std::string& json) override;
    void Close(const DecodedValue& v) override;
    bool Stopped() const override { return m_out.bad(); }

private:
    // Writes into a line whose room has been made for all of it.
    class Put {
    public:
        explicit Put(char* at) : m_at(at) {}
        Put& operator<<(std::string_view text) {
            std::memcpy(m_at, text.data(), text.size());
            m_at += text.size();
            return *this;
        }
        Put& operator<<(char c) {
            *m_at++ = c;
            return *this;
        }
        Put& operator<<(std::uint64_t number) {
            m_at = std::to_chars(m_at, m_at + 20, number).ptr;
            return *this;
        }
        char* At() const { return m_at; }

    private:
        char* m_at;
    };

    bool AsString(const std::string& digits) const;
    char* Room(const DecodedValue& v, std::size_t valueSize);
    Put Head(const DecodedValue& v, std::size_t valueSize);
    static char* Tail(Put& put, const DecodedValue& v);
    void Finish(const char* end);
    void Write(const char* bytes, std::size_t size);

    std::ostream& m_out;
    const DecodeOptions& m_options;
    std::string m_line;  // the line being made, its storage kept from one line to the next
};

}  // namespace tvnio
