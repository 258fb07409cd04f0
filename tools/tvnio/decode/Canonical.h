// SPDX-License-Identifier: MIT
// Whether a string's bytes, as the reader took them, are the ones the writer gives its units.
#pragma once

#include <string>
#include <string_view>

namespace tvnio {

// `text` is an encoded string's bytes after its count, and `units` what CDataInputStream read
// from them. True if CDataOutputStream writes `units` as exactly `text`: no shorter and no
// longer form of any unit, and no U+0000 as a 00 byte.
//
// Why lengths decide it: the writer gives a unit w bytes, 1 for U+0001..U+007F, 2 for U+0000
// and U+0080..U+07FF, 3 for the rest. The reader takes a unit from k bytes, and for k = 2 or 3
// the unit fits the bits that k bytes carry, so w <= k; for k = 1 so too, but for the 00 byte,
// where w = 2. With no 00 byte, then, the sum of the w is the byte count only if every unit has
// w = k, and a unit of k bytes has one encoding. A 00 byte (w > k) could hide an overlong form
// elsewhere (w < k) from the sum ("00 C1 81"), so it is looked for on its own. A text longer
// than the longest encoded string sums past `text` and is refused as the writer refuses it.
bool IsWritersForm(const std::u16string& units, std::string_view text);

// True if `text` is the writer's form of characters that each take 1 to 3 bytes and that
// AppendQuoted writes as their own UTF-8: no U+0000 (C0 80), no surrogate (ED A0..ED BF), no
// U+FDD0 (which it escapes), and no overlong, cut or 4-byte form. For such text the reader's
// units, quoted, are the bytes themselves with only '"', '\\' and controls escaped, as
// AppendQuotedAscii writes them.
bool IsPlainWritersForm(std::string_view text);

}  // namespace tvnio
