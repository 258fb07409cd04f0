// SPDX-License-Identifier: MIT
// ReadUTF against a decoder written here, independently, from the format's rules: the same
// outcome (the units, or which exception), and the same number of bytes taken, on both paths.
// ReadString must take the same bytes and agree with ReadUTF.
#include "FuzzSupport.h"
#include "support/Paths.h"

#include <tarvon/TvnIOu.h>

#include <sstream>

#include <string>

namespace {

enum class Outcome { Units, Malformed, EndOfInput };

struct Expected {
    Outcome outcome;
    std::u16string units;
    std::size_t taken;
};

// The rules: a 16-bit count n of bytes; then, while fewer than n bytes are taken, lead bytes
// 00-7F are a unit; C0-DF start a pair and E0-EF a triple, which must not end beyond byte n
// and whose continuation bytes (all taken before any is tested) must be 10xxxxxx; any other
// lead is malformed. Running out of input is the end of input.
Expected Decode(const std::string& s) {
    std::size_t pos = 0;
    auto next = [&](unsigned* b) {
        if (pos >= s.size()) return false;
        *b = static_cast<unsigned char>(s[pos++]);
        return true;
    };
    unsigned hi, lo;
    if (!next(&hi) || !next(&lo)) return {Outcome::EndOfInput, {}, pos};
    const unsigned n = (hi << 8) | lo;
    std::u16string units;
    unsigned taken = 0;
    while (taken < n) {
        unsigned c;
        if (!next(&c)) return {Outcome::EndOfInput, {}, pos};
        unsigned size = c < 0x80                  ? 1
                        : (c >= 0xC0 && c < 0xE0) ? 2
                        : (c >= 0xE0 && c < 0xF0) ? 3
                                                  : 0;
        if (size == 0) return {Outcome::Malformed, {}, pos};
        taken += size;
        if (taken > n) return {Outcome::Malformed, {}, pos};
        if (size == 1) {
            units.push_back(static_cast<char16_t>(c));
            continue;
        }
        unsigned c2, c3 = 0x80;
        if (!next(&c2)) return {Outcome::EndOfInput, {}, pos};
        if (size == 3 && !next(&c3)) return {Outcome::EndOfInput, {}, pos};
        if ((c2 & 0xC0) != 0x80 || (c3 & 0xC0) != 0x80) return {Outcome::Malformed, {}, pos};
        units.push_back(static_cast<char16_t>(size == 2 ? ((c & 0x1F) << 6) | (c2 & 0x3F)
                                                        : ((c & 0x0F) << 12) | ((c2 & 0x3F) << 6) |
                                                              (c3 & 0x3F)));
    }
    return {Outcome::Units, units, pos};
}

std::size_t Taken(std::istream& stream) {
    stream.clear();
    return static_cast<std::size_t>(stream.tellg());
}

bool Paired(const std::u16string& units) {
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const Expected expected = Decode(bytes);
    for (const bool byteByByte : {false, true}) {
        std::istringstream stream(bytes);
        tvntest::Use(stream, byteByByte ? tvntest::Path::ByteByByte : tvntest::Path::Direct);
        tarvon::io::CDataInputStream in(stream);
        Outcome outcome = Outcome::Units;
        std::u16string units;
        try {
            units = in.ReadUTF();
        } catch (const tarvon::io::CUTFDataFormatException&) {
            outcome = Outcome::Malformed;
        } catch (const tarvon::io::CEOFException&) {
            outcome = Outcome::EndOfInput;
        }
        fuzz::Check(outcome == expected.outcome, "ReadUTF outcome");
        fuzz::Check(units == expected.units, "ReadUTF units");
        fuzz::Check(Taken(stream) == expected.taken, "ReadUTF bytes taken");

        std::istringstream again(bytes);
        tvntest::Use(again, byteByByte ? tvntest::Path::ByteByByte : tvntest::Path::Direct);
        tarvon::io::CDataInputStream textIn(again);
        Outcome textOutcome = Outcome::Units;
        std::string text;
        try {
            text = textIn.ReadString();
        } catch (const tarvon::io::CUTFDataFormatException&) {
            textOutcome = Outcome::Malformed;
        } catch (const tarvon::io::CEOFException&) {
            textOutcome = Outcome::EndOfInput;
        }
        const Outcome wanted = expected.outcome == Outcome::Units && !Paired(expected.units)
                                   ? Outcome::Malformed
                                   : expected.outcome;
        fuzz::Check(textOutcome == wanted, "ReadString outcome");
        fuzz::Check(Taken(again) == expected.taken, "ReadString bytes taken");
        if (textOutcome == Outcome::Units) {
            // Written back, the text gives the same units.
            std::stringstream round;
            tarvon::io::CDataOutputStream out(round);
            out.WriteString(text);
            tarvon::io::CDataInputStream back(round);
            fuzz::Check(back.ReadUTF() == expected.units, "ReadString text written back");
        }
    }
    return 0;
}
