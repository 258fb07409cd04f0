// SPDX-License-Identifier: MIT
#include "encode/EventWriter.h"

#include "encode/FlatWriter.h"
#include "json/FlatLine.h"

#include <string_view>

namespace tvnio {
namespace {

using Kind = FlatValue::Kind;

// The event as FlatLine would have read it, or false where FlatLine would refuse it.
bool FlatOf(const Event& event, FlatValue* value) {
    switch (event.kind) {
        case Event::Kind::Null:
            value->kind = Kind::Null;
            return true;
        case Event::Kind::False:
        case Event::Kind::True:
            value->kind = event.kind == Event::Kind::True ? Kind::True : Kind::False;
            return true;
        case Event::Kind::Integer:
            value->kind = Kind::Integer;
            value->negative = true;
            value->magnitude = std::uint64_t{0} - static_cast<std::uint64_t>(event.integer);
            return true;
        case Event::Kind::Unsigned:
            value->kind = Kind::Integer;
            value->magnitude = event.unsigned_;
            return true;
        case Event::Kind::Float:
            // An integer beyond 64 bits is a float here and refused by FlatLine.
            if (event.text.find_first_of(".eE") == std::string::npos) return false;
            value->kind = Kind::Decimal;
            value->text = event.text;
            value->decimal = event.real;
            return true;
        case Event::Kind::String:
            // The carried form of a lone surrogate or U+FDD0 is for UnitsOf to undo.
            if (event.text.find("\xEF\xB7\x90") != std::string::npos) return false;
            value->kind = Kind::String;
            value->text = event.text;
            return true;
        case Event::Kind::Key:
        case Event::Kind::StartObject:
        case Event::Kind::EndObject:
        case Event::Kind::StartArray:
        case Event::Kind::EndArray:
        case Event::Kind::End:
            break;
    }
    return false;
}

}  // namespace

bool WriteEvent(tarvon::io::CDataOutputStream& out, const Event& event, Type type) {
    FlatValue value;
    value.name = "value";
    return FlatOf(event, &value) && WriteFlatValue(out, type, &value, nullptr);
}

}  // namespace tvnio
