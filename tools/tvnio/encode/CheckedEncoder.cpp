// SPDX-License-Identifier: MIT
#include "encode/CheckedEncoder.h"

#include "encode/CheckedValues.h"
#include "encode/DocumentSource.h"
#include "encode/DocumentStream.h"
#include "encode/Encoder.h"
#include "encode/HeldValues.h"
#include "encode/LineSource.h"

#include <tarvon/TvnIOu.h>

#include <cstring>

namespace tvnio {

using json = JsonLine::json;

// Runs a source of values, JSON lines or a document, over the schema's items, and turns the ways
// it can fail into an exit status and a message. EncodeChecked() and EncodeDocument() each build
// an Out and a source on it, call Items() once, and then make sure that nothing is left over. The
// small functions before them answer questions about a type: its width, the JSON kinds and members
// it takes, and the number that its big-endian bytes stand for.
long long ValueOf(std::string_view bytes, Type type) {
    if (type == Type::Bool) return bytes[0] != 0 ? 1 : 0;
    std::uint64_t bits = 0;
    for (const char b : bytes) bits = (bits << 8) | static_cast<unsigned char>(b);
    // Needs 1 to 8 bytes: with none, the shift count would wrap.
    const std::uint64_t sign = std::uint64_t{1} << (8 * bytes.size() - 1);
    // Fills the bits above the value with ones to keep it negative. The single byte 0xFE has sign
    // 0x80, so all but the low 8 bits are set and the result is -2. Eight bytes have no bits above
    // them to fill.
    if (IsSigned(type) && (bits & sign) != 0 && bytes.size() < 8) bits |= ~((sign << 1) - 1);
    long long value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::size_t WidthOf(Type type) { return RowOf(type).width; }
std::uint64_t LargestOf(Type type) { return static_cast<std::uint64_t>(RowOf(type).most); }

// Looks only at the JSON kind. A string passes for an integer whatever its text, so its digits and
// range are not checked here.
bool Fits(const json& value, Type type) {
    switch (RowOf(type).json) {
        case JsonForm::Bool:
            return value.is_boolean();
        case JsonForm::Integer:
        case JsonForm::Long:
        case JsonForm::Unit:
            return value.is_number() || value.is_string();
        case JsonForm::Float:
            return value.is_number();
        case JsonForm::String:
        case JsonForm::Hex:
            return value.is_string();
    }
    return false;
}

bool MayHave(Type type, const std::string& key) {
    for (const Extra extra : kExtras) {
        if (key == NameOf(extra)) return tvnio::MayHave(type, extra);
    }
    return false;
}

// A line without "value" still gives one through its byte or bits member, but only for a type that
// may have that member.
bool GivesValue(const JsonLine& line, Type type) {
    if (line.Has("value")) return true;
    for (const Extra extra : {Extra::Byte, Extra::Bits}) {
        if (tvnio::MayHave(type, extra) && line.Has(NameOf(extra))) return true;
    }
    return false;
}

int EncodeChecked(const Schema& schema, const std::string& text, LineReader& lines,
                  std::ostream& out, std::ostream& err, const EncodeOptions& options) {
    Out data(out);
    LineSource checked(schema, text, data, options, lines);
    try {
        checked.Items(schema.items);
        // Items() returns once the schema is satisfied, so a further line belongs to no field.
        if (checked.More()) {
            throw Mismatch{"a line is left over after the schema's end", true, ""};
        }
    } catch (const Mismatch& m) {
        err << "tvnio: " << (m.atLine ? "line " + std::to_string(lines.Number()) + ": " : "")
            << m.message << "\n";
        return 1;
    } catch (const ReadFailed&) {
        return 2;
    } catch (const HoldError& e) {
        err << "tvnio: " << e.what() << "\n";
        return 2;
    } catch (const PatchFailed&) {
        return 1;  // the output failed: the caller reports it
    } catch (...) {
        return LineFailure(lines, err);
    }
    return 0;
}

int EncodeDocument(const Schema& schema, const std::string& text, DocumentInput input,
                   std::ostream& out, std::ostream& err, const EncodeOptions& options) {
    DocumentStream document(input.source, std::move(input.held), input.firstLine);
    // Stays 1 unless End() has returned or a handler sets 2, so the empty handlers below also give
    // 1.
    int status = 1;
    std::string message;
    try {
        Out data(out);
        DocumentSource checked(schema, text, data, options, document);
        checked.Items(schema.items);
        checked.End();
        status = 0;
    } catch (const Mismatch& m) {
        // Held back, not printed yet: if Finish() throws below, its trouble is reported and this
        // message is dropped.
        message = (m.where.empty() ? "" : m.where + ": ") + m.message;
    } catch (const HoldError& e) {
        message = e.what();
        status = 2;
    } catch (const DocumentError&) {
    } catch (const DocumentReadError&) {
    } catch (const PatchFailed&) {
    } catch (const tarvon::CTvnException&) {
        // the output failed: the caller reports it
    }
    // The document's own trouble counts first, wherever it lies, as when it was read whole
    // before any value was written.
    try {
        document.Finish();
    } catch (const DocumentError& e) {
        err << "tvnio: " << e.what() << "\n";
        return 1;
    } catch (const DocumentReadError& e) {
        // The reason goes to the caller, if it asked for it, and not to `err`.
        if (input.readError != nullptr) *input.readError = e.what();
        return 2;
    }
    // No message with status 1 means that the output failed, which is left unsaid here.
    if (!message.empty()) err << "tvnio: " << message << "\n";
    return status;
}

}  // namespace tvnio
