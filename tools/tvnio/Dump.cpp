// SPDX-License-Identifier: MIT
#include "Dump.h"

#include "JsonText.h"

#include <algorithm>

namespace tvnio {
namespace {

// Eight lets the widest fixed-size numbers, long and double, show all their bytes.
constexpr std::size_t kShownBytes = 8;  // a value of more bytes shows its first kCutBytes
constexpr std::size_t kCutBytes = 4;
constexpr std::size_t kHexWidth = 28;  // "xx xx xx xx ... (NNNN bytes)"
constexpr std::size_t kNameWidth = 16;
constexpr std::size_t kFailureBytes = 64;
constexpr std::size_t kUnknownSizeWidth = 10;  // offsets on a pipe

// Longer text is returned uncut, so a long path pushes the rest of its line to the right and loses
// nothing.
std::string Padded(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

// The caller must make sure that `count` bytes exist from `at`; there is no check here.
std::string HexBytes(const std::string& bytes, std::size_t at, std::size_t count) {
    std::string hex;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) hex += ' ';
        hex += HexOf(&bytes[at + i], 1);
    }
    return hex;
}

// Prints a value in one of two ways: Take() writes a whole line at once, while Open(), any number
// of Piece() calls and Close() build the same line in steps. Both put offset, bytes and name
// first, then the value, then the extras.
class View : public ValueSink {
public:
    // The offset column is as wide as the number of bytes left, so input of 1234 bytes gets four
    // columns. Where that number is unknown, a fixed width is used.
    View(Input& input, std::ostream& out, bool colour)
        : m_out(out),
          m_colour(colour),
          m_offsetWidth(input.Left() ? std::to_string(*input.Left()).size() : kUnknownSizeWidth) {}

    void Take(const DecodedValue& v) override {
        m_out << Start(v) << ValueText(v) << Extras(v) << "\n";
    }
    void Open(const DecodedValue& v) override {
        m_out << Start(v);
        m_open = true;
    }
    void Piece(const std::string& json) override { m_out << Printable(json); }
    void Close(const DecodedValue& v) override {
        m_out << Extras(v) << "\n";
        m_open = false;
    }
    bool Stopped() const override { return m_out.bad(); }

    // The bytes from `at` on, at most kFailureBytes, sixteen a line.
    void Next(std::uint64_t at, const std::string& bytes) {
        // Without this the failure's heading would run on from a value whose Close() never came.
        if (m_open) m_out << "\n";  // after a line cut short
        const std::size_t count = bytes.size();
        if (count == 0) {
            m_out << Paint("31", "no bytes left at byte " + std::to_string(at)) << "\n";
            return;
        }
        m_out << Paint("31", "the next " + std::to_string(count) + " bytes, at byte " +
                                 std::to_string(at) + ":")
              << "\n";
        for (std::size_t row = 0; row < count; row += 16) {
            // The last row may be short: 40 bytes make rows of 16, 16 and 8.
            const std::size_t n = std::min<std::size_t>(16, count - row);
            std::string ascii;
            for (std::size_t i = 0; i < n; ++i) {
                const auto c = static_cast<unsigned char>(bytes[row + i]);
                // Bytes outside printable ASCII become dots, which keeps control characters from
                // reaching the terminal and keeps one column for each byte.
                ascii += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.';
            }
            // Sixteen pairs with the spaces between them take 47 characters; padding to that lines
            // up the ASCII column on a short row.
            m_out << Dim(Offset(at + row)) << "  " << Padded(HexBytes(bytes, row, n), 16 * 3 - 1)
                  << "  |" << ascii << "|\n";
        }
    }

private:
    // The offset, bytes and name of a value's line.
    std::string Start(const DecodedValue& v) const {
        // `head` must hold all the bytes of a value of up to eight, and at least the first four of
        // a longer one.
        std::string hex =
            v.size <= kShownBytes
                ? HexBytes(v.head, 0, static_cast<std::size_t>(v.size))
                : HexBytes(v.head, 0, kCutBytes) + " ... (" + std::to_string(v.size) + " bytes)";
        const std::string name = v.path.empty() ? NameOf(v.type) : v.path;
        // Padding is applied before colour, because the escape codes would count as visible width.
        return Dim(Offset(v.offset)) + "  " + Padded(std::move(hex), kHexWidth) + "  " +
               Paint("36", Padded(name, kNameWidth)) + "  ";
    }

    static std::string ValueText(const DecodedValue& v) {
        switch (v.kind) {
            case DecodedValue::Kind::NaN:
                return "NaN";
            case DecodedValue::Kind::Infinity:
                return "inf";
            case DecodedValue::Kind::NegativeInfinity:
                return "-inf";
            case DecodedValue::Kind::Plain:
                break;
        }
        return Printable(v.value);
    }

    static std::string Extras(const DecodedValue& v) {
        std::string text;
        for (const auto& extra : v.extras) {
            switch (extra.first) {
                case Extra::Byte:
                case Extra::Count:
                    text += std::string(" (") + NameOf(extra.first) + " " + extra.second + ")";
                    break;
                case Extra::Encoded:
                    text += " (not in its shortest form)";
                    break;
                // Left out because the line already shows all the bytes of a float or a double in
                // hex.
                case Extra::Bits:
                    break;
            }
        }
        return text;
    }

    std::string Offset(std::uint64_t at) const {
        std::string text = std::to_string(at);
        // Aligns to the right: 37 in four columns gets two spaces. The min() keeps the unsigned
        // subtraction from wrapping when an offset is wider than the column.
        return std::string(m_offsetWidth - std::min(m_offsetWidth, text.size()), ' ') + text;
    }
    std::string Dim(const std::string& text) const { return Paint("2", text); }
    std::string Paint(const char* code, const std::string& text) const {
        return m_colour ? std::string("\x1b[") + code + "m" + text + "\x1b[0m" : text;
    }

    std::ostream& m_out;
    const bool m_colour;
    const std::size_t m_offsetWidth;
    bool m_open = false;  // a line in pieces is begun and not finished
};

}  // namespace

int Dump(const Schema& schema, Input& input, std::ostream& out, std::ostream& err, bool colour,
         std::size_t wholeValue) {
    View view(input, out, colour);
    DecodeFailure failure;
    const int status = DecodeAndReport(schema, input, view, out, err, &failure, wholeValue);
    // A stopped view means that the output itself failed, so nothing more is written to it.
    if (status == 1 && !view.Stopped()) {
        // Bytes already taken from the input for the failed value come first, since they begin at
        // failure.at; the input then supplies the rest. With 10 taken, up to 54 more are asked
        // for.
        std::string bytes = failure.taken.substr(0, kFailureBytes);
        if (bytes.size() < kFailureBytes) bytes += input.TakeUpTo(kFailureBytes - bytes.size());
        view.Next(failure.at, bytes);
    }
    return status;
}

int Dump(const Schema& schema, const std::string& bytes, std::ostream& out, std::ostream& err,
         bool colour) {
    Input input(bytes);
    return Dump(schema, input, out, err, colour);
}

}  // namespace tvnio
