// SPDX-License-Identifier: MIT
// The pull parser of documents against the JSON library's reading of the same text (through
// ParserText and the library's SAX parser): the same events, or the same error message with
// its place, whatever the size of the parser's reads.
//
// Input: one byte, the size of a read less one (1 to 256), then the document.
#include "FuzzSupport.h"

#include "json/PullParser.h"
#include "tvnio/EventWords.h"

#include <sstream>
#include <string>

namespace {

using tvnio::Event;

std::string Word(const Event& event) {
    std::string word(1, static_cast<char>('a' + static_cast<int>(event.kind)));
    if (event.kind == Event::Kind::Integer) word += std::to_string(event.integer);
    if (event.kind == Event::Kind::Unsigned) word += std::to_string(event.unsigned_);
    if (event.kind == Event::Kind::Float || event.kind == Event::Kind::String ||
        event.kind == Event::Kind::Key) {
        word += std::to_string(event.text.size()) + ":" + event.text;
    }
    return word + " ";
}

std::string Library(const std::string& text) { return tvntest::LibraryWords(text, Word); }

std::string Pulled(const std::string& text, std::size_t buffer) {
    std::istringstream in(text);
    tvnio::PullParser parser(in.rdbuf(), std::string(), 1, buffer);
    std::string words;
    try {
        for (; parser.Peek().kind != Event::Kind::End; parser.Next()) words += Word(parser.Peek());
    } catch (const tvnio::DocumentError& e) {
        return "error: " + std::string(e.what());
    }
    return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    fuzz::Input input(data, size);
    const std::size_t buffer = std::size_t{input.Byte()} + 1;
    const std::string text = input.Rest();
    const std::string expected = Library(text);
    fuzz::Check(Pulled(text, buffer) == expected, "the pull parser reads what the library reads");
    fuzz::Check(Pulled(text, tvnio::kPullBuffer) == expected,
                "the pull parser reads whole what the library reads");
    return 0;
}
