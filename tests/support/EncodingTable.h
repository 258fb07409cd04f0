// SPDX-License-Identifier: MIT
// The encoding table: every kind of value with the edges of its range, and exactly the bytes
// each is written as. One table drives the writer, the reader and the round trip.
#pragma once

#include "Values.h"

#include <ostream>
#include <vector>

namespace tvntest {

// One row of the encoding table: a value and exactly the bytes it is written as.
struct EncodingRow {
    // Label that PrintTo puts first, so a failing row can be found in the table.
    const char* name;
    // The C++ type of the initializer picks the kind, and with it the width: short{258} is written
    // as 01 02, plain 258 as 00 00 01 02. Keep the casts and suffixes when editing a row.
    Value value;
    // Upper-case pairs separated by single blanks, the same form that Hex() produces and FromHex()
    // accepts.
    const char* hex;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EncodingRow; without it a failing row would not be shown in this readable form.
inline void PrintTo(const EncodingRow& row, std::ostream* os) {
    *os << row.name << ": " << Describe(row.value) << " <-> " << row.hex;
}

// Every kind of value, with the edges of its range.
inline std::vector<EncodingRow> EncodingTable() {
    // Numbers go high byte first, but the units of a CharArray go low byte first: U+20AC is 20 AC
    // as a char and AC 20 in an array. A Utf starts with a two-byte count of encoded bytes, so
    // one, two and three bytes for the units of UtfThreeSizes give 00 06; arrays start with a
    // four-byte count of elements. Each surrogate is encoded by itself in three bytes, and a zero
    // unit becomes C0 80. IntMin and LongMin are written as a subtraction because the positive
    // literal would not fit the type.
    return {
        {"BoolTrue", true, "01"},
        {"BoolFalse", false, "00"},
        {"ByteZero", Byte{0}, "00"},
        {"ByteMax", Byte{127}, "7F"},
        {"ByteMinusOne", Byte{-1}, "FF"},
        {"ByteMin", Byte{-128}, "80"},
        {"ShortZero", short{0}, "00 00"},
        {"ShortMinusOne", short{-1}, "FF FF"},
        {"Short258", short{258}, "01 02"},
        {"ShortMax", short{32767}, "7F FF"},
        {"ShortMin", short{-32768}, "80 00"},
        {"CharE9", u'\u00E9', "00 E9"},
        {"CharEuro", u'\u20AC', "20 AC"},
        {"CharFFFF", u'\uFFFF', "FF FF"},
        {"CharZero", u'\0', "00 00"},
        {"Int258", 258, "00 00 01 02"},
        {"IntMinusTwo", -2, "FF FF FF FE"},
        {"IntMax", 2147483647, "7F FF FF FF"},
        {"IntMin", -2147483647 - 1, "80 00 00 00"},
        {"LongOne", 1LL, "00 00 00 00 00 00 00 01"},
        {"LongMinusOne", -1LL, "FF FF FF FF FF FF FF FF"},
        {"LongLowHalfUnsigned", 8589934591LL, "00 00 00 01 FF FF FF FF"},
        {"LongMin", -9223372036854775807LL - 1, "80 00 00 00 00 00 00 00"},
        {"LongPattern", 0x0102030405060708LL, "01 02 03 04 05 06 07 08"},
        {"FloatOne", 1.0f, "3F 80 00 00"},
        {"FloatMinusZero", -0.0f, "80 00 00 00"},
        {"FloatInfinity", BitsFloat(0x7F800000U), "7F 80 00 00"},
        {"FloatQuietNaNPayload", BitsFloat(0x7FC12345U), "7F C1 23 45"},
        {"FloatSignallingNaN", BitsFloat(0x7F800001U), "7F 80 00 01"},
        {"FloatDenormal", BitsFloat(0x00000001U), "00 00 00 01"},
        {"DoubleOne", 1.0, "3F F0 00 00 00 00 00 00"},
        {"DoubleMinusZero", -0.0, "80 00 00 00 00 00 00 00"},
        {"DoubleNaNPayload", BitsDouble(0xFFF8000000000ABCULL), "FF F8 00 00 00 00 0A BC"},
        {"DoubleSignallingNaN", BitsDouble(0x7FF0000000000001ULL), "7F F0 00 00 00 00 00 01"},
        {"UtfEmpty", Utf{u""}, "00 00"},
        {"UtfThreeSizes", Utf{u"A\u00E9\u20AC"}, "00 06 41 C3 A9 E2 82 AC"},
        {"UtfSurrogatePair", Utf{u"\U0001F600"}, "00 06 ED A0 BD ED B8 80"},
        {"UtfLoneSurrogate", Utf{std::u16string(1, char16_t{0xDC00})}, "00 03 ED B0 80"},
        {"UtfBoundaries", Utf{u"\u007F\u0080\u07FF\u0800\uFFFF"},
         "00 0B 7F C2 80 DF BF E0 A0 80 EF BF BF"},
        {"UtfZeroUnitAsTwoBytes", Utf{std::u16string(u"A\0B", 3)}, "00 04 41 C0 80 42"},
        {"ByteArrayEmpty", ByteArray{{}}, "00 00 00 00"},
        {"ByteArrayThree", ByteArray{{'\x01', '\x7F', '\xFF'}}, "00 00 00 03 01 7F FF"},
        {"CharArrayEmpty", CharArray{u""}, "00 00 00 00"},
        {"CharArrayLowByteFirst", CharArray{u"A\u20AC"}, "00 00 00 02 41 00 AC 20"},
        {"UUID", MakeUUID("00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF"),
         "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF"},
        {"UID", MakeUID("FF EE DD CC BB AA 99 88 77 66 55 44 33 22"),
         "FF EE DD CC BB AA 99 88 77 66 55 44 33 22"},
    };
}

}  // namespace tvntest
