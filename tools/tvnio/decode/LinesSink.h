// SPDX-License-Identifier: MIT
// decode's JSON lines: one JSON object a value, as DecodeValues hands the values on.
#pragma once

#include "decode/Decoder.h"
#include "decode/TextPut.h"

#include <ostream>
#include <string>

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
    bool AsString(const std::string& digits) const;
    char* Room(const DecodedValue& v, std::size_t valueSize);
    TextPut Head(const DecodedValue& v, std::size_t valueSize);
    static char* Tail(TextPut& put, const DecodedValue& v);
    void Finish(const char* end);
    void Write(const char* bytes, std::size_t size);

    std::ostream& m_out;
    const DecodeOptions& m_options;
    std::string m_line;  // the line being made, its storage kept from one line to the next
};

}  // namespace tvnio
