// SPDX-License-Identifier: MIT
// What checked encoding needs to know of a field's type: the value that decoding takes from an
// integer's or bool's bytes, a count field's width and largest value, and which JSON a
// document's member and a line may hold for it.
#pragma once

#include "json/JsonLine.h"
#include "schema/Schema.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tvnio {

// The value that decoding would take from the bytes of an integer or bool field.
long long ValueOf(std::string_view bytes, Type type);
// The width and the largest value of a count field's type.
std::size_t WidthOf(Type type);
std::uint64_t LargestOf(Type type);
// Whether a document's scalar can be the value of a field of `type` (the object form is
// checked by the value's writer).
bool Fits(const JsonLine::json& value, Type type);
// Whether a line of `type` may have the member `key` besides "value".
bool MayHave(Type type, const std::string& key);
// Whether `line` gives a value of `type`: by "value", or by the member that stands for it
// alone (a bool's "byte", a floating-point value's "bits").
bool GivesValue(const JsonLine& line, Type type);

}  // namespace tvnio
