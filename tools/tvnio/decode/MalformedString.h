// SPDX-License-Identifier: MIT
// MalformedString: why an encoded string that the reader refused is malformed, and where.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tvnio {

// `encoded` holds the bytes of one encoded string as they were taken (its two-byte count, then
// up to that many bytes), the first of them at byte `start` of the input. Returns the first
// fault, with the input's byte position of the bad byte: "byte 7 (0x80) cannot start a
// character", "byte 9 (0x41) does not continue the character that byte 8 (0xc3) starts", "the
// character that byte 8 (0xe2) starts is cut short by the string's end at byte 10". Empty if
// the bytes held show none (the reader has the same rules: ASCII, 110xxxxx 10xxxxxx and
// 1110xxxx 10xxxxxx 10xxxxxx).
std::string MalformedAt(std::string_view encoded, std::uint64_t start);

}  // namespace tvnio
