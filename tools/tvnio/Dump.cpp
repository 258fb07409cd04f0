// SPDX-License-Identifier: MIT
#include "Dump.h"

#include "Decoder.h"
#include "JsonText.h"

#include <cmath>
#include <cstring>

namespace tvnio {
namespace {

constexpr std::size_t kShownBytes = 8;  // a value of more bytes shows its first kCutBytes
constexpr std::size_t kCutBytes = 4;
constexpr std::size_t kHexWidth = 28;  // "xx xx xx xx ... (NNNN bytes)"
constexpr std::size_t kNameWidth = 16;
constexpr std::size_t kFailureBytes = 64;

std::string Padded(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

std::string HexBytes(const std::string& bytes, std::size_t at, std::size_t count) {
    std::string hex;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) hex += ' ';
        hex += HexOf(&bytes[at + i], 1);
    }
    return hex;
}

class View : public ValueSink {
public:
    View(const std::string& bytes, std::ostream& out, bool colour)
        : m_bytes(bytes),
          m_out(out),
          m_colour(colour),
          m_offsetWidth(std::to_string(bytes.size()).size()) {}

    void Take(const DecodedValue& v) override {
        std::string hex = v.size <= kShownBytes ? HexBytes(m_bytes, v.offset, v.size)
                                                : HexBytes(m_bytes, v.offset, kCutBytes) +
                                                      " ... (" + std::to_string(v.size) + " bytes)";
        const std::string name = v.path.empty() ? NameOf(v.type) : v.path;
        m_line = Dim(Offset(v.offset)) + "  " + Padded(std::move(hex), kHexWidth) + "  " +
                 Paint("36", Padded(name, kNameWidth)) + "  " + ValueText(v) + "\n";
        m_out << m_line;
    }
    bool Stopped() const override { return m_out.bad(); }

    // The bytes from `at` on, at most kFailureBytes, sixteen a line.
    void Next(std::size_t at) {
        const std::size_t count = std::min(kFailureBytes, m_bytes.size() - at);
        if (count == 0) {
            m_out << Paint("31", "no bytes left at byte " + std::to_string(at)) << "\n";
            return;
        }
        m_out << Paint("31", "the next " + std::to_string(count) + " bytes, at byte " +
                                 std::to_string(at) + ":")
              << "\n";
        for (std::size_t row = 0; row < count; row += 16) {
            const std::size_t n = std::min<std::size_t>(16, count - row);
            std::string ascii;
            for (std::size_t i = 0; i < n; ++i) {
                const auto c = static_cast<unsigned char>(m_bytes[at + row + i]);
                ascii += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.';
            }
            m_out << Dim(Offset(at + row)) << "  "
                  << Padded(HexBytes(m_bytes, at + row, n), 16 * 3 - 1) << "  |" << ascii << "|\n";
        }
    }

private:
    std::string ValueText(const DecodedValue& v) const {
        std::string text = Printable(v.value);
        if (text.empty()) {  // a NaN or an infinity
            const std::size_t size = v.type == Type::Float ? 4 : 8;
            const bool negative = (static_cast<unsigned char>(m_bytes[v.offset]) & 0x80U) != 0;
            bool nan = false;
            for (std::size_t i = 1; i < size && !nan; ++i) {
                // Any bit of the fraction set makes a NaN; the exponent bits are all ones.
                const auto b = static_cast<unsigned char>(m_bytes[v.offset + i]);
                const unsigned fraction = i == 1 ? b & (size == 4 ? 0x7FU : 0x0FU) : b;
                nan = fraction != 0;
            }
            text = nan ? "NaN" : negative ? "-inf" : "inf";
        }
        for (const auto& extra : v.extras) {
            if (std::strcmp(extra.first, "byte") == 0 || std::strcmp(extra.first, "count") == 0) {
                text += std::string(" (") + extra.first + " " + extra.second + ")";
            } else if (std::strcmp(extra.first, "encoded") == 0) {
                text += " (not in its shortest form)";
            }
        }
        return text;
    }

    std::string Offset(std::size_t at) const {
        std::string text = std::to_string(at);
        return std::string(m_offsetWidth - text.size(), ' ') + text;
    }
    std::string Dim(const std::string& text) const { return Paint("2", text); }
    std::string Paint(const char* code, const std::string& text) const {
        return m_colour ? std::string("\x1b[") + code + "m" + text + "\x1b[0m" : text;
    }

    const std::string& m_bytes;
    std::ostream& m_out;
    const bool m_colour;
    const std::size_t m_offsetWidth;
    std::string m_line;
};

}  // namespace

int Dump(const Schema& schema, const std::string& bytes, std::ostream& out, std::ostream& err,
         bool colour) {
    View view(bytes, out, colour);
    DecodeFailure failure;
    const int status = DecodeAndReport(schema, bytes, view, out, err, &failure);
    if (status != 0 && !view.Stopped()) view.Next(failure.at);
    return status;
}

}  // namespace tvnio
