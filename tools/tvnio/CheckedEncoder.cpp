// SPDX-License-Identifier: MIT
#include "CheckedEncoder.h"

#include "Encoder.h"
#include "JsonLine.h"

#include <tarvon/TvnIOu.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <vector>

namespace tvnio {
namespace {

using Out = tarvon::io::CDataOutputStream;

// What does not fit the schema, after "line N: " (or alone, once the lines have ended).
struct Mismatch {
    std::string message;
    // True puts the reader's current line number in front of the message; false is for lines that
    // ended too early, where no line is at fault.
    bool atLine;
};

// The input could not be read: the caller says why.
struct ReadFailed {};

// The value that decoding would take from the bytes of an integer or bool field.
long long ValueOf(const std::string& bytes, Type type) {
    // Any non-zero byte counts as 1, so a selector or count sees just 0 or 1.
    if (type == Type::Bool) return bytes[0] != 0 ? 1 : 0;
    std::uint64_t bits = 0;
    // The bytes are big-endian. The shift below needs at least one byte, and more than eight would
    // push the first ones out.
    for (const char b : bytes) bits = (bits << 8) | static_cast<unsigned char>(b);
    const bool isSigned =
        type == Type::Byte || type == Type::Short || type == Type::Int || type == Type::Long;
    const std::uint64_t sign = std::uint64_t{1} << (8 * bytes.size() - 1);
    // Sign extension: the byte FE as a signed type has its sign bit 0x80 set, so the bits above
    // the low eight are filled with ones and the result is -2; as an unsigned type it stays 254.
    // Eight bytes leave nothing to fill.
    if (isSigned && (bits & sign) != 0 && bytes.size() < 8) bits |= ~((sign << 1) - 1);
    long long value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Walks the schema's items in order and pulls one line for each field, so the lines need no
// lookahead beyond the one that More() holds. Values already accepted steer the walk through
// m_slots: a count or selector field must come before the group, raw or switch that uses it.
class Checked {
public:
    // The text, the line reader and the output are held by reference and must outlive this object.
    Checked(const Schema& schema, const std::string& text, LineReader& lines, Out& out)
        : m_text(text), m_lines(lines), m_out(out), m_slots(schema.slots) {}

    void Items(const std::vector<Item>& items) {
        for (const Item& item : items) {
            if (item.isSwitch) {
                Switch(item);
            } else if (item.isGroup) {
                Group(item);
            } else {
                Field(item);
            }
        }
    }

    // Whether another line is there, taken or not.
    bool More() {
        // The flag makes repeated calls harmless. A '*' group asks before each round and Field()
        // asks again for the same line; without the flag the second call would skip it.
        if (!m_pending) {
            m_pending = m_lines.Next();
            if (m_lines.Failed()) throw ReadFailed();
        }
        return m_pending;
    }

private:
    void Group(const Item& group) {
        const std::size_t mark = m_path.size();
        if (group.repeat == Repeat::Once) {
            if (!group.name.empty()) m_path += group.name + ".";
            Items(group.items);
        } else if (group.repeat == Repeat::ToEnd) {
            // Just the end of the lines stops this loop, so a round has to take at least one line.
            for (std::uint64_t i = 0; More(); ++i) Round(group, i, mark);
        } else {
            std::uint64_t times = group.times;
            if (group.repeat == Repeat::ByField) {
                const long long count = m_slots[group.countSlot];
                // Checked before the cast, which would turn -1 into 18446744073709551615 rounds.
                if (count < 0)
                    Fail("\"" + group.countName + "\" is " + std::to_string(count) +
                             ", and a count cannot be negative",
                         group);
                times = static_cast<std::uint64_t>(count);
            }
            for (std::uint64_t i = 0; i < times; ++i) {
                const std::uint64_t before = m_written;
                Round(group, i, mark);
                // Bytes are compared, not lines: a raw of size 0 takes a line yet writes nothing.
                // With a count of 1000 and such a body, one round is done and the next line
                // belongs to the item after the group.
                if (m_written == before) break;  // as decoding stops: nothing would change
            }
        }
        m_path.resize(mark);
    }

    void Round(const Item& group, std::uint64_t i, std::size_t mark) {
        if (!group.name.empty()) {
            // Drops the previous round's part, so "records[0]." becomes "records[1]." and does not
            // grow to "records[0].records[1].". An unnamed group adds nothing, and its fields keep
            // the outer path.
            m_path.resize(mark);
            m_path += group.name + "[" + std::to_string(i) + "].";
        }
        Items(group.items);
    }

    void Switch(const Item& item) {
        const long long value = m_slots[item.countSlot];
        const Item* chosen = AlternativeFor(item, value);
        if (chosen == nullptr) {
            Fail("\"" + item.countName + "\" is " + std::to_string(value) +
                     ", and the switch has no label for it and no else",
                 item);
        }
        const std::size_t mark = m_path.size();
        if (!item.name.empty()) m_path += item.name + ".";
        Items(chosen->items);
        m_path.resize(mark);
    }

    void Field(const Item& item) {
        if (!More()) throw Mismatch{"the lines end before " + Expected(item), false};
        // Cleared before parsing, because the line now belongs to this field and the next More()
        // must fetch another.
        m_pending = false;
        const JsonLine line(m_lines);
        // Asked again after parsing, so that a failed read is reported as such and not as a
        // mismatch in the value.
        if (m_lines.Failed()) throw ReadFailed();
        // The value is encoded into memory first and reaches m_out after every check below has
        // passed, so a rejected line leaves no bytes in the output.
        std::ostringstream buffer;
        Out value(buffer);
        const Type type = WriteLine(value, line);
        if (type != item.type)
            Fail(A(NameOf(type)) + " where the schema has " + Expected(item), item);
        const std::string bytes = buffer.str();
        if (type == Type::Raw) Raw(item, bytes.size());
        // Constants are compared in encoded form, which spares a comparison for each type.
        if (item.isConstant && bytes != item.constant)
            Fail("the constant " + Expected(item) + " has another value", item);
        // Kept for the groups, raws and switches that follow; a later round through the same field
        // overwrites it.
        if (item.slot != kNoSlot) m_slots[item.slot] = ValueOf(bytes, type);
        m_out.Write(bytes.data(), 0, static_cast<int>(bytes.size()));
        m_written += bytes.size();
    }

    void Raw(const Item& item, std::uint64_t size) {
        std::uint64_t wanted = item.times;
        if (item.repeat == Repeat::ByField) {
            const long long field = m_slots[item.countSlot];
            // A negative size becomes the largest 64-bit number, which no raw's size equals, so it
            // ends in the mismatch below, whose message shows the negative value itself.
            wanted = field < 0 ? ~std::uint64_t{0} : static_cast<std::uint64_t>(field);
        }
        if (size != wanted) {
            Fail("raw of " + std::to_string(size) + " bytes where the schema has " +
                     Expected(item) +
                     (item.repeat == Repeat::ByField ? ", whose \"" + item.countName + "\" is " +
                                                           std::to_string(m_slots[item.countSlot])
                                                     : std::string()),
                 item);
        }
    }

    // "int "records[2].id" (schema at line 3, column 5)".
    std::string Expected(const Item& item) const {
        std::string what = item.isSwitch ? "the switch" : NameOf(item.type);
        if (!item.isGroup && item.type == Type::Raw) {
            what = "raw{" +
                   (item.repeat == Repeat::Times ? std::to_string(item.times) : item.countName) +
                   "}";
        }
        if (!item.name.empty()) what += " \"" + m_path + item.name + "\"";
        return what + " (schema at " + PlaceOf(m_text, item.at) + ")";
    }

    // Does not return, and callers rely on that: Switch() goes on to dereference the alternative
    // it found, and Group() to cast its count.
    [[noreturn]] void Fail(const std::string& message, const Item&) {
        throw Mismatch{message, true};
    }

    const std::string& m_text;
    LineReader& m_lines;
    Out& m_out;
    std::vector<long long> m_slots;
    std::string m_path;
    bool m_pending = false;  // a line has been found and not yet taken
    std::uint64_t m_written = 0;
};

}  // namespace

// Turns each way the walk can end into a status. The order within the try matters: a line left
// over can be told just after all the schema's items have been read.
int EncodeChecked(const Schema& schema, const std::string& text, LineReader& lines,
                  std::ostream& out, std::ostream& err) {
    Out data(out);
    Checked checked(schema, text, lines, data);
    try {
        checked.Items(schema.items);
        if (checked.More()) {
            throw Mismatch{"a line is left over after the schema's end", true};
        }
    } catch (const Mismatch& m) {
        err << "tvnio: " << (m.atLine ? "line " + std::to_string(lines.Number()) + ": " : "")
            << m.message << "\n";
        return 1;
    } catch (const LineError& e) {
        // A malformed line may be the result of a read that failed part way, so the reader is
        // asked first, and the caller then reports that failure.
        if (lines.Failed()) return 2;
        err << "tvnio: line " << lines.Number() << ": " << e.what() << "\n";
        return 1;
    } catch (const ReadFailed&) {
        return 2;
    } catch (const tarvon::io::CUTFDataFormatException&) {
        err << "tvnio: line " << lines.Number()
            << ": the string's encoded form exceeds 65535 bytes\n";
        return 1;
    } catch (const tarvon::CTvnException&) {
        return 1;  // the output failed: the caller reports it
    }
    return 0;
}

}  // namespace tvnio
