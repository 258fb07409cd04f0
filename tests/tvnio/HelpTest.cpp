// SPDX-License-Identifier: MIT
// The help comes from the manual page alone: the page read as text, the lookups that give the
// option parser its labels and summaries, each command's own help, and the README's copy.
#include "cli/Manual.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace tvntest;

struct RenderCase {
    const char* name;
    const char* page;
    std::size_t width;
    const char* text;
};

void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.name; }

const RenderCase kRenders[] = {
    {"fonts_and_escapes", ".SH S\n.B \\-\\-a b\n.BR ( x ) ,\nq \\(dqq\\(dq \\(rs \\e \\(+-", 80,
     "S\n  --a b (x), q \"q\" \\ \\ +-\n"},
    {"inline_fonts_and_quoted_arguments", ".SH S\n.IB name \":switch \" \\fIsel\\fP \" ( \"", 80,
     "S\n  name:switch sel (\n"},
    {"requests_that_print_nothing", ".\\\" a comment\n.TH X 1\n.SH S\ntext", 80, "S\n  text\n"},
    {"a_short_tag_beside_its_text", ".SH S\n.TP\n.B 0\nSuccess.", 80, "S\n  0   Success.\n"},
    {"a_long_tag_above_its_text", ".SH S\n.TP\n.BI \\-\\-offset \" BYTES\"\nStarts.", 80,
     "S\n  --offset BYTES\n      Starts.\n"},
    {"a_tag_that_fills_the_indent_above", ".SH S\n.TP\n.B abcd\nX.", 80, "S\n  abcd\n      X.\n"},
    {"a_nested_list", ".SH S\n.TP\n.B outer\nO.\n.RS\n.TP\n.B inner\nI.\n.RE\n.PP\nP.", 80,
     "S\n  outer\n      O.\n      inner\n          I.\n\n  P.\n"},
    {"entries_follow_each_other", ".SH S\n.TP\n.B a\nA.\n.TP\n.B b\nB.", 80,
     "S\n  a   A.\n  b   B.\n"},
    {"an_entry_s_further_paragraph", ".SH S\n.TP\n.B \\-\\-x\nOne.\n.IP\nTwo.\n.PP\nThree.", 80,
     "S\n  --x One.\n\n      Two.\n\n  Three.\n"},
    {"filled_at_the_width", ".SH S\naaa bbb ccc\nddd eee", 12, "S\n  aaa bbb\n  ccc ddd\n  eee\n"},
    {"a_word_longer_than_the_width", ".SH S\nabcdefghijklmnop q", 8,
     "S\n  abcdefghijklmnop\n  q\n"},
    {"an_unbreakable_space", ".SH S\naaa bbb\\ ccc", 10, "S\n  aaa\n  bbb ccc\n"},
    {"a_line_break", ".SH S\naaa\n.br\nbbb", 80, "S\n  aaa\n  bbb\n"},
    {"an_example_as_it_is", ".SH S\nSee:\n.EX\n{\n  \"a\":  1\n}\n.EE", 80,
     "S\n  See:\n\n    {\n      \"a\":  1\n    }\n"},
    {"a_synopsis_hangs_under_its_arguments",
     ".SH SYNOPSIS\n.B tvnio decode\n.RB [ \\-\\-aaaa ]\n.RB [ \\-\\-bbbb ]\n.br\n.B tvnio x", 30,
     "SYNOPSIS\n  tvnio decode [--aaaa]\n               [--bbbb]\n  tvnio x\n"},
    {"sections_after_a_blank_line", ".SH A\na\n.SH B\nb", 80, "A\n  a\n\nB\n  b\n"},
    {"name_and_see_also_left_out", ".SH NAME\nx \\- y\n.SH B\nb\n.SH SEE ALSO\n.BR jq (1)", 80,
     "B\n  b\n"},
};

class Render : public testing::TestWithParam<RenderCase> {};

TEST_P(Render, GivesThePageAsText) {
    const RenderCase& c = GetParam();
    EXPECT_EQ(tvnio::RenderManual(tvnio::ParseManual(c.page), {}, c.width), c.text);
}

INSTANTIATE_TEST_SUITE_P(Manual, Render, testing::ValuesIn(kRenders),
                         [](const testing::TestParamInfo<RenderCase>& row) {
                             return std::string(row.param.name);
                         });

TEST(Manual, UnknownEscapesAreRefused) {
    EXPECT_THROW(tvnio::ParseManual(".SH S\n\\(em"), std::logic_error);
}

const char kPage[] = R"(.SH COMMANDS
.TP
.B decode
Prints it. And more.
.SH OPTIONS
.TP
.BI \-\-offset " BYTES"
.RB ( decode ", " dump )
Starts at byte
.IR BYTES .
An input that ends before is bad data.
.TP
.B \-\-json
.RB ( decode )
Prints a document.
.IP
.RB ( encode ,
with a schema)
Reads a document.
.TP
.BI \-o ", \-\-output " OUTPUT
Where it goes.
.TP
.I FILE
.RB ( encode )
The lines.
)";

TEST(Manual, GivesEachOptionItsLabelAndSummaryForItsCommand) {
    const tvnio::Manual manual(kPage);
    EXPECT_EQ(manual.Label("--offset"), "BYTES");
    EXPECT_EQ(manual.Label("--json"), "");
    EXPECT_EQ(manual.Label("-o"), "OUTPUT");
    EXPECT_EQ(manual.Label("--output"), "OUTPUT");
    EXPECT_EQ(manual.Label("FILE"), "");
    EXPECT_EQ(manual.Summary("--offset", "dump"), "Starts at byte BYTES.");
    EXPECT_EQ(manual.Summary("--json", "decode"), "Prints a document.");
    EXPECT_EQ(manual.Summary("--json", "encode"), "Reads a document.");
    EXPECT_EQ(manual.Summary("--output", "encode"), "Where it goes.");
    EXPECT_EQ(manual.CommandSummary("decode"), "Prints it.");
    // An option that the page does not give a command, or does not have, is refused.
    EXPECT_THROW(manual.Summary("--offset", "encode"), std::logic_error);
    EXPECT_THROW(manual.Summary("FILE", "decode"), std::logic_error);
    EXPECT_THROW(manual.Label("--quiet"), std::logic_error);
    EXPECT_THROW(manual.CommandSummary("dump"), std::logic_error);
}

TEST(Manual, FirstSentenceSkipsWhomItIsFor) {
    EXPECT_EQ(tvnio::FirstSentence("(decode, dump) One. Two."), "One.");
    EXPECT_EQ(tvnio::FirstSentence("(as text) One"), "(as text) One");
    EXPECT_EQ(tvnio::FirstSentence("A 0.5 s wait.\nAnd more."), "A 0.5 s wait.");
}

// Each command's help is its own: its options with what they take, its synopsis and its
// description; not the other commands' nor the whole page.
TEST(Help, OfACommandIsThatCommand) {
    const struct {
        const char* command;
        const char* has;
        const char* hasNot;
    } cases[] = {
        {"decode", "  --offset BYTES ", "tvnio encode"},
        {"decode", "  --int64-numbers ", "  -o,--output"},
        {"dump", "  --offset BYTES ", "  --json"},
        {"encode", "  -o,--output OUTPUT ", "  --offset"},
        {"encode", "  --recount ", "tvnio dump"},
    };
    for (const auto& c : cases) {
        const Result r = Tvnio(std::string(c.command) + " --help");
        EXPECT_EQ(r.status, 0) << c.command;
        EXPECT_NE(r.out.find(c.has), std::string::npos) << c.command << ": " << r.out;
        EXPECT_NE(r.out.find(std::string("\nSYNOPSIS\n  tvnio ") + c.command + " "),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("  --quiet "), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find(c.hasNot), std::string::npos) << c.command << ": " << r.out;
        EXPECT_EQ(r.out.find("SCHEMA LANGUAGE"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find(" TEXT"), std::string::npos) << r.out;
    }
}

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsOptionChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

// The end of the run of characters that `in` takes, from `at`.
template <typename In>
std::size_t RunEnd(const std::string& text, std::size_t at, In in) {
    while (at < text.size() && in(text[at])) ++at;
    return at;
}

// The names after each "see " in `text`: capitals and spaces, from a capital to a capital.
std::vector<std::string> SeenSections(const std::string& text) {
    std::vector<std::string> names;
    for (std::size_t at = text.find("see "); at != std::string::npos;
         at = text.find("see ", at + 1)) {
        const std::size_t start = at + 4;
        std::size_t end = RunEnd(text, start, [](char c) { return IsUpper(c) || c == ' '; });
        while (end > start && text[end - 1] == ' ') --end;
        if (end - start >= 2 && IsUpper(text[start]))
            names.push_back(text.substr(start, end - start));
    }
    return names;
}

// Each option written in `text` (a '-' and then letters, digits or '-') with the label of
// capitals after a space that follows it, if any: {"--offset", " BYTES"}, {"--json", ""}.
std::vector<std::pair<std::string, std::string>> OptionsIn(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> options;
    std::size_t at = 0;
    while ((at = text.find('-', at)) != std::string::npos) {
        const std::size_t end = RunEnd(text, at + 1, IsOptionChar);
        if (end == at + 1) {
            ++at;
            continue;
        }
        std::size_t labelEnd = end;
        if (end + 1 < text.size() && text[end] == ' ' && IsUpper(text[end + 1]))
            labelEnd = RunEnd(text, end + 1, IsUpper);
        options.emplace_back(text.substr(at, end - at), text.substr(end, labelEnd - end));
        at = labelEnd;
    }
    return options;
}

// Every section that the page points to ("see JSON DOCUMENTS") is there, under that name.
TEST(Help, NamesSectionsThatItHas) {
    const std::string page =
        tvnio::RenderManual(tvnio::Manual::Tool().Page(), {}, std::string::npos);
    const std::vector<std::string> seen = SeenSections(page);
    for (const std::string& name : seen)
        EXPECT_NE(page.find("\n" + name + "\n"), std::string::npos) << name;
    EXPECT_FALSE(seen.empty());
}

// Every option of the synopsis has its entry (the lookups throw where one is missing).
TEST(Help, EveryOptionOfTheSynopsisHasItsEntry) {
    const tvnio::Manual& manual = tvnio::Manual::Tool();
    for (const auto& [name, label] : OptionsIn(manual.Synopsis()))
        EXPECT_EQ(" " + manual.Label(name), label.empty() ? " " : label) << name << label;
}

std::string ReadmeTool() {
    const std::string readme = Slurp(TVNIOU_SOURCE_DIR "/README.md");
    const std::size_t start = readme.find("\n## tvnio\n");
    return readme.substr(start, readme.find("\n## ", start + 1) - start);
}

// The README's synopsis is the page's, and it names each option's argument as the page does.
TEST(Help, TheReadmeCopiesThePage) {
    const std::string readme = ReadmeTool();
    const std::size_t block = readme.find("```\n") + 4;
    EXPECT_EQ(readme.substr(block, readme.find("```", block) - block),
              tvnio::Manual::Tool().Synopsis());
    for (std::size_t at = readme.find("`--"); at != std::string::npos;
         at = readme.find("`--", at + 1)) {
        const auto options = OptionsIn(readme.substr(at + 1, readme.find('`', at + 1) - at - 1));
        if (!options.empty() && !options.front().second.empty()) {
            EXPECT_EQ(" " + tvnio::Manual::Tool().Label(options.front().first),
                      options.front().second)
                << options.front().first;
        }
    }
}

}  // namespace
