// SPDX-License-Identifier: MIT
// Manual: the manual page, tvnio.1, read as the one source of every help text: the option
// parser's labels and one-line summaries, each command's help, and the whole page as text.
//
// The page is man(7) source as tvnio.1 writes it: .SH sections, .TP entries (a tag line, then
// its text, then any further .IP paragraphs of it), .PP paragraphs, .RS/.RE (a nested list),
// .EX/.EE examples, .br, the font macros .B .I .BR .RB .IR .RI .BI
// .IB and the escapes \- \(dq \(aq \(+- \(rs \e \fB \fI \fP \fR and "\ ". Other requests are
// skipped. An entry of OPTIONS is tagged with the option and its argument's label
// (".BI \-\-offset " BYTES"); a paragraph of it that starts with the commands it is for in
// parentheses ("(decode, dump)") is for those only, one that does not is for all.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tvnio {

// One paragraph of the page, with fonts and escapes resolved.
struct ManualParagraph {
    std::string section;
    std::string tag;        // a .TP entry's tag; empty for a plain paragraph
    std::string text;       // words; '\n' where .br breaks the line (an example: its lines)
    bool example = false;   // .EX: lines kept as they are
    std::size_t entry = 0;  // the .TP entry (counted from 1) it belongs to, 0 for none
    std::size_t depth = 0;  // how many .RS it is inside
};

std::vector<ManualParagraph> ParseManual(const std::string& source);

// The paragraphs of `sections` (all but NAME and SEE ALSO where empty) as plain text of at most
// `width` columns: each section's name, then its paragraphs indented by 2, an entry's text by 6
// under its tag (beside it if the tag is short, as man shows "0   Success."), examples by 4,
// a synopsis line's continuations under its third word.
std::string RenderManual(const std::vector<ManualParagraph>& page,
                         const std::vector<std::string>& sections = {}, std::size_t width = 80);

class Manual {
public:
    explicit Manual(const std::string& source);
    // The tool's own page, built in, parsed once.
    static const Manual& Tool();

    // The label of option `name`'s argument ("BYTES"), empty for a flag. Every lookup throws
    // std::logic_error if the page has no such entry, so that no option goes undocumented.
    std::string Label(const std::string& name) const;
    // The first sentence of what OPTIONS says of `name` for `command`.
    std::string Summary(const std::string& name, const std::string& command) const;
    // The first sentence of the COMMANDS entry of `command`.
    std::string CommandSummary(const std::string& command) const;
    // `command`'s help beyond its options: its SYNOPSIS line and its COMMANDS entry.
    std::string CommandHelp(const std::string& command) const;
    // The SYNOPSIS as text, without the section's name and indent (the README's copy).
    std::string Synopsis() const;
    const std::vector<ManualParagraph>& Page() const { return m_page; }

private:
    const ManualParagraph& Entry(const std::string& section, const std::string& name,
                                 const std::string& command) const;

    std::vector<ManualParagraph> m_page;
};

// The first sentence of `text`, after a leading "(commands ...)" that says whom it is for.
std::string FirstSentence(const std::string& text);

}  // namespace tvnio
