// SPDX-License-Identifier: MIT
#include "decode/Dump.h"

#include "json/JsonText.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

namespace tvnio {
namespace {

constexpr std::size_t kShownBytes = 8;  // a value of more bytes shows its first kCutBytes
constexpr std::size_t kCutBytes = 4;
constexpr std::size_t kHexWidth = 28;  // "xx xx xx xx ... (NNNN bytes)"
constexpr std::size_t kNameWidth = 16;
constexpr std::size_t kFailureBytes = 64;
constexpr std::size_t kUnknownSizeWidth = 10;  // offsets on a pipe
// A line's start but for the name: colours (17 bytes), an offset (20 digits at most, and its
// width at most that), a value's cut hex with its size (44), and the spaces between (6).
constexpr std::size_t kStartRoom = 96;

// Appends spaces to `text` until what follows `start` is `width` characters long.
void PadFrom(std::string& text, std::size_t start, std::size_t width) {
    if (text.size() - start < width) text.append(width - (text.size() - start), ' ');
}

void AppendHexBytes(std::string& text, const std::string& bytes, std::size_t at,
                    std::size_t count) {
    static const char digits[] = "0123456789abcdef";
    if (count == 0) return;
    const std::size_t start = text.size();
    text.resize(start + 3 * count - 1, ' ');  // "xx" a byte, a space between two
    char* to = &text[start];
    for (std::size_t i = 0; i < count; ++i, to += 3) {
        const auto b = static_cast<unsigned char>(bytes[at + i]);
        to[0] = digits[b >> 4];
        to[1] = digits[b & 0xFU];
    }
}

class View : public ValueSink {
public:
    View(Input& input, std::ostream& out, bool colour)
        : m_out(out),
          m_colour(colour),
          m_offsetWidth(input.Left() ? std::to_string(*input.Left()).size() : kUnknownSizeWidth) {}

    void Take(const DecodedValue& v) override {
        if (ShownAsItIs(v)) {
            // The most common line, written in the room that Start made, with no append.
            char* at = Start(v, v.value.size() + 1);
            at = Put(at, v.value);
            *at++ = '\n';
            Write(m_line.data(), static_cast<std::size_t>(at - m_line.data()));
            return;
        }
        StartLine(v);
        AppendValue(v);
        AppendExtras(v);
        m_line += '\n';
        Write();
    }
    void Open(const DecodedValue& v) override {
        StartLine(v);
        Write();
        m_open = true;
    }
    void Piece(const std::string& json) override { m_out << Printable(json); }
    void Close(const DecodedValue& v) override {
        m_line.clear();
        AppendExtras(v);
        m_line += '\n';
        Write();
        m_open = false;
    }
    bool Stopped() const override { return m_out.bad(); }

    // The bytes from `at` on, at most kFailureBytes, sixteen a line.
    void Next(std::uint64_t at, const std::string& bytes) {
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
            const std::size_t n = std::min<std::size_t>(16, count - row);
            std::string offset, hex, ascii;
            AppendOffset(offset, at + row);
            AppendHexBytes(hex, bytes, row, n);
            PadFrom(hex, 0, 16 * 3 - 1);
            for (std::size_t i = 0; i < n; ++i) {
                const auto c = static_cast<unsigned char>(bytes[row + i]);
                ascii += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.';
            }
            m_out << Paint("2", offset) << "  " << hex << "  |" << ascii << "|\n";
        }
    }

private:
    // Whether the line of `v` is its start and its value's text, with nothing to escape in it
    // and no extra that the view shows.
    static bool ShownAsItIs(const DecodedValue& v) {
        if (v.kind != DecodedValue::Kind::Plain || v.literal != nullptr || v.type == Type::Uuid)
            return false;
        for (const auto& extra : v.extras) {
            if (extra.first != Extra::Bits) return false;
        }
        return IsPrintable(v.value);
    }

    // m_line as the start of a value's line (Start), to append the rest to.
    void StartLine(const DecodedValue& v) {
        const char* const end = Start(v, 0);
        m_line.resize(static_cast<std::size_t>(end - m_line.data()));
    }

    // Writes at m_line's start the offset, bytes and name of a value's line, in room for
    // `more` bytes after them, and returns their end. Built in place through a pointer: the
    // room is spaces, so the columns' padding and the spaces between hex bytes need no
    // writing. m_line only grows here (its size is not the line's), so a warm view neither
    // allocates nor fills more than the start's room.
    char* Start(const DecodedValue& v, std::size_t more) {
        const std::string_view name =
            v.path.empty() ? std::string_view(NameOf(v.type)) : std::string_view(v.path);
        const std::size_t room = kStartRoom + std::max(name.size(), kNameWidth);
        if (m_line.size() < room + more) m_line.resize(room + more);
        char* const start = &m_line[0];
        std::memset(start, ' ', room);
        char* at = start;
        if (m_colour) at = Put(at, "\x1b[2m");
        at = PutOffset(at, v.offset);
        if (m_colour) at = Put(at, "\x1b[0m");
        char* const hex = at + 2;
        if (v.size <= kShownBytes) {
            at = PutHexBytes(hex, v.head, static_cast<std::size_t>(v.size));
        } else {
            at = Put(PutHexBytes(hex, v.head, kCutBytes), " ... (");
            at = Put(std::to_chars(at, at + 20, v.size).ptr, " bytes)");
        }
        at = std::max(at, hex + kHexWidth) + 2;
        if (m_colour) at = Put(at, "\x1b[36m");
        char* const named = at;
        at = std::max(Put(at, name), named + kNameWidth);
        if (m_colour) at = Put(at, "\x1b[0m");
        return at + 2;
    }

    static char* Put(char* at, std::string_view text) {
        std::memcpy(at, text.data(), text.size());
        return at + text.size();
    }
    // `count` bytes of `bytes` as "xx xx ...", over spaces.
    static char* PutHexBytes(char* at, std::string_view bytes, std::size_t count) {
        static const char digits[] = "0123456789abcdef";
        for (std::size_t i = 0; i < count; ++i) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            at[3 * i] = digits[b >> 4];
            at[3 * i + 1] = digits[b & 0xFU];
        }
        return count == 0 ? at : at + 3 * count - 1;
    }
    // The offset right-aligned to m_offsetWidth, over spaces.
    char* PutOffset(char* at, std::uint64_t offset) const {
        char digits[20];
        const auto size = static_cast<std::size_t>(
            std::to_chars(digits, digits + sizeof digits, offset).ptr - digits);
        at += m_offsetWidth - std::min(m_offsetWidth, size);
        return Put(at, std::string_view(digits, size));
    }

    void AppendValue(const DecodedValue& v) {
        switch (v.kind) {
            case DecodedValue::Kind::NaN:
                m_line += "NaN";
                return;
            case DecodedValue::Kind::Infinity:
                m_line += "inf";
                return;
            case DecodedValue::Kind::NegativeInfinity:
                m_line += "-inf";
                return;
            case DecodedValue::Kind::Plain:
                if (v.literal != nullptr) {
                    m_line += *v.literal;  // as the schema writes it, which the value is
                } else if (v.type == Type::Uuid) {
                    AppendDashed(v.value);
                } else {
                    AppendPrintable(m_line, v.value);
                }
                return;
        }
    }

    // A uuid's JSON text, "00112233445566778899aabbccddeeff", as people write it:
    // 00112233-4455-6677-8899-aabbccddeeff.
    void AppendDashed(const std::string& quoted) {
        static constexpr std::size_t kGroups[] = {8, 4, 4, 4, 12};
        std::size_t at = 1;  // past the quote
        for (const std::size_t n : kGroups) {
            if (at != 1) m_line += '-';
            m_line.append(quoted, at, n);
            at += n;
        }
    }

    void AppendExtras(const DecodedValue& v) {
        for (const auto& extra : v.extras) {
            switch (extra.first) {
                case Extra::Byte:
                case Extra::Count:
                    m_line.append(" (").append(NameOf(extra.first)).append(" ");
                    m_line.append(extra.second).append(")");
                    break;
                case Extra::Encoded:
                case Extra::Units:
                    m_line += v.replaced ? " (lone surrogates shown as U+FFFD)"
                                         : " (not in its shortest form)";
                    break;
                case Extra::Bits:
                    break;
            }
        }
    }

    void AppendOffset(std::string& text, std::uint64_t at) const {
        char digits[20];
        const auto size = static_cast<std::size_t>(
            std::to_chars(digits, digits + sizeof digits, at).ptr - digits);
        text.append(m_offsetWidth - std::min(m_offsetWidth, size), ' ').append(digits, size);
    }
    // The line in one call into the stream's buffer; a short write is the output's failure.
    void Write() { Write(m_line.data(), m_line.size()); }
    void Write(const char* bytes, std::size_t size) {
        if (!m_out.good()) return;
        const auto n = static_cast<std::streamsize>(size);
        if (m_out.rdbuf()->sputn(bytes, n) != n) m_out.setstate(std::ios_base::badbit);
    }
    std::string Paint(const char* code, const std::string& text) const {
        return m_colour ? std::string("\x1b[") + code + "m" + text + "\x1b[0m" : text;
    }

    std::ostream& m_out;
    const bool m_colour;
    const std::size_t m_offsetWidth;
    bool m_open = false;  // a line in pieces is begun and not finished
    std::string m_line;
};

}  // namespace

int Dump(const Schema& schema, Input& input, std::ostream& out, std::ostream& err, bool colour,
         std::size_t wholeValue, const DecodeOptions& options) {
    View view(input, out, colour);
    DecodeFailure failure;
    const int status =
        DecodeAndReport(schema, input, view, out, err, &failure, wholeValue, options);
    if (status == 1 && !view.Stopped()) {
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
