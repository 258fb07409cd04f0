// SPDX-License-Identifier: MIT
// wchar_t text, where wchar_t is a 16-bit unit (Windows): every text row of the encoding table
// through the wchar_t forms gives exactly the bytes of the char16_t forms, and reads back.
// Where wchar_t is wider, the forms do not exist.
#include "support/Bytes.h"
#include "support/EncodingTable.h"
#include "support/Values.h"

#include <tarvon/TvnIOu.h>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>

namespace {

using tarvon::io::CDataInputStream;
using tarvon::io::CDataOutputStream;
using namespace tvntest;

template <typename T, typename = void>
struct TakesWideText : std::false_type {};
template <typename T>
struct TakesWideText<
    T, std::void_t<decltype(std::declval<T&>().WriteBytes(std::declval<const wchar_t*>()))>>
    : std::true_type {};

#if defined(TVNIOU_WCHAR_IS_UTF16)

static_assert(TakesWideText<CDataOutputStream>::value, "the wchar_t forms exist here");

std::wstring Wide(const std::u16string& units) { return std::wstring(units.begin(), units.end()); }

TEST(WideText, EveryTextRowGivesTheSameBytesAndReadsBack) {
    int rows = 0;
    for (const auto& row : EncodingTable()) {
        SCOPED_TRACE(row.name);
        std::ostringstream sink;
        CDataOutputStream out(sink);
        std::istringstream source(FromHex(row.hex));
        CDataInputStream in(source);
        if (const auto* utf = std::get_if<Utf>(&row.value)) {
            const std::wstring text = Wide(utf->text);
            if (text.find(L'\0') == std::wstring::npos) {
                out.WriteUTF(text.c_str());
                EXPECT_EQ(Hex(sink.str()), row.hex);
                sink.str("");
            }
            out.WriteUTF(std::wstring_view(text));
            EXPECT_EQ(Hex(sink.str()), row.hex);
            std::wstring back = L"junk";
            in.ReadUTF(back);
            EXPECT_EQ(back, text);
            source.seekg(0);
            EXPECT_EQ(in.ReadUTFWide(), text);
        } else if (const auto* chars = std::get_if<CharArray>(&row.value)) {
            const std::wstring units = Wide(chars->units);
            out.WriteCharArray(units.data(), static_cast<int>(units.size()));
            EXPECT_EQ(Hex(sink.str()), row.hex);
            wchar_t buffer[8] = {};
            int length = sizeof buffer;
            in.ReadCharArray(buffer, &length);
            EXPECT_EQ(std::wstring(buffer, static_cast<std::size_t>(length) / 2), units);
            source.seekg(0);
            EXPECT_EQ(in.ReadCharArrayWide(), units);
        } else {
            continue;
        }
        ++rows;
    }
    EXPECT_GE(rows, 8);
}

TEST(WideText, TextWithoutACountAndTheLimit) {
    // Longer than one chunk of the stack copy, with a zero unit ending it early.
    std::wstring text(300, L'\u20AC');
    text[0] = L'A';
    std::ostringstream wide, narrow;
    CDataOutputStream wideOut(wide), narrowOut(narrow);
    const std::u16string units(text.begin(), text.end());
    wideOut.WriteBytes(text.c_str());
    wideOut.WriteChars(text.c_str());
    narrowOut.WriteBytes(units.c_str());
    narrowOut.WriteChars(units.c_str());
    EXPECT_EQ(wide.str(), narrow.str());
    EXPECT_EQ(wideOut.Size(), narrowOut.Size());

    const std::wstring tooLong(21846, L'\u20AC');  // 65 538 bytes encoded
    EXPECT_THROW(wideOut.WriteUTF(tooLong.c_str()), tarvon::io::CUTFDataFormatException);
    EXPECT_EQ(wideOut.Size(), narrowOut.Size());  // nothing written
}

// Code written for a 16-bit wchar_t takes and gives the exceptions' messages as std::wstring,
// through the base class and through a class that overrides the virtual std::u16string forms.
TEST(WideText, ExceptionMessagesAsWideText) {
    tarvon::io::CEOFException e;
    const std::wstring name = e.GetMessageWide();
    EXPECT_EQ(name, L"class tarvon::io::CEOFException");
    e.SetMessageWide(L"Zo\u00EB \U0001F600");
    EXPECT_EQ(e.GetMessage(), u"Zo\u00EB \U0001F600");
    e.SetInnerException(std::make_unique<tarvon::io::CIOException>());
    EXPECT_EQ(e.GetFullMessageWide(), L"Zo\u00EB \U0001F600 class tarvon::io::CIOException");

    struct Loud : tarvon::io::CIOException {
        std::u16string GetMessage() const override { return u"LOUD"; }
        void SetMessage(const std::u16string& message) override {
            CIOException::SetMessage(message + u"!");
        }
    } loud;
    EXPECT_EQ(loud.GetMessageWide(), L"LOUD");
    loud.SetMessageWide(L"quiet");
    EXPECT_EQ(loud.CIOException::GetMessage(), u"quiet!");
}

#else

static_assert(!TakesWideText<CDataOutputStream>::value,
              "where wchar_t is wider than 16 bits there are no wchar_t forms");

TEST(WideText, NoWcharFormsWhereWcharIsWide) { SUCCEED(); }

#endif

}  // namespace
