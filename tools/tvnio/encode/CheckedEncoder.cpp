// SPDX-License-Identifier: MIT
#include "encode/CheckedEncoder.h"

#include "encode/CheckedValues.h"
#include "encode/DocumentSource.h"
#include "encode/DocumentStream.h"
#include "encode/Encoder.h"
#include "encode/LineSource.h"

#include <tarvon/TvnIOu.h>

#include <cstring>

namespace tvnio {

using json = JsonLine::json;

// The value that decoding would take from the bytes of an integer or bool field.
long long ValueOf(const std::string& bytes, Type type) {
    if (type == Type::Bool) return bytes[0] != 0 ? 1 : 0;
    std::uint64_t bits = 0;
    for (const char b : bytes) bits = (bits << 8) | static_cast<unsigned char>(b);
    const bool isSigned =
        type == Type::Byte || type == Type::Short || type == Type::Int || type == Type::Long;
    const std::uint64_t sign = std::uint64_t{1} << (8 * bytes.size() - 1);
    if (isSigned && (bits & sign) != 0 && bytes.size() < 8) bits |= ~((sign << 1) - 1);
    long long value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The width and the largest value of a count field's type.
std::size_t WidthOf(Type type) {
    switch (type) {
        case Type::Byte:
        case Type::UByte:
            return 1;
        case Type::Short:
        case Type::UShort:
            return 2;
        case Type::Int:
            return 4;
        default:
            return 8;
    }
}
std::uint64_t LargestOf(Type type) {
    const bool isSigned =
        type == Type::Byte || type == Type::Short || type == Type::Int || type == Type::Long;
    const std::size_t bits = 8 * WidthOf(type) - (isSigned ? 1 : 0);
    return bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
}

// Whether a document's scalar can be the value of a field of `type` (the object form is
// checked by the value's writer).
bool Fits(const json& value, Type type) {
    switch (type) {
        case Type::Bool:
            return value.is_boolean();
        case Type::Byte:
        case Type::UByte:
        case Type::Short:
        case Type::UShort:
        case Type::Int:
        case Type::Long:
        case Type::Char:
            return value.is_number() || value.is_string();
        case Type::Float:
        case Type::Double:
            return value.is_number();
        default:
            return value.is_string();
    }
}

// Whether a line of `type` may have the member `key` besides "value".
bool MayHave(Type type, const std::string& key) {
    switch (type) {
        case Type::Bool:
            return key == "byte";
        case Type::Float:
        case Type::Double:
            return key == "bits";
        case Type::Bytes:
            return key == "count";
        case Type::Chars:
            return key == "count" || key == "units";
        case Type::Char:
            return key == "units";
        case Type::Utf:
            return key == "encoded";
        default:
            return false;
    }
}

int EncodeChecked(const Schema& schema, const std::string& text, LineReader& lines,
                  std::ostream& out, std::ostream& err, const EncodeOptions& options) {
    Out data(out);
    LineSource checked(schema, text, data, options, lines);
    try {
        checked.Items(schema.items);
        if (checked.More()) {
            throw Mismatch{"a line is left over after the schema's end", true, ""};
        }
    } catch (const Mismatch& m) {
        err << "tvnio: " << (m.atLine ? "line " + std::to_string(lines.Number()) + ": " : "")
            << m.message << "\n";
        return 1;
    } catch (const ReadFailed&) {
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
    int status = 1;
    std::string message;
    try {
        Out data(out);
        DocumentSource checked(schema, text, data, options, document);
        checked.Items(schema.items);
        checked.End();
        status = 0;
    } catch (const Mismatch& m) {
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
        if (input.readError != nullptr) *input.readError = e.what();
        return 2;
    }
    if (!message.empty()) err << "tvnio: " << message << "\n";
    return status;
}

}  // namespace tvnio
