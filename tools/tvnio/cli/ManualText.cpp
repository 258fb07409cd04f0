// SPDX-License-Identifier: MIT
// RenderManual and Fill: the manual's paragraphs as plain text.
#include "cli/ManualText.h"

#include "cli/Manual.h"

#include <algorithm>

namespace tvnio {

namespace {

constexpr std::size_t kIndent = 2;       // a section's paragraphs
constexpr std::size_t kEntryIndent = 6;  // an entry's text, under its tag
constexpr std::size_t kExampleIndent = 4;

// One line of `text` (no '\n' in it) filled.
void FillLine(const std::string& text, std::string line, std::size_t indent, std::size_t width,
              std::string* out) {
    bool empty = true;  // whether `line` holds a word yet
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string word = text.substr(at, end - at);
        at = end + 1;
        if (word.empty()) continue;
        if (!empty && line.size() + 1 + word.size() > width) {
            *out += line + '\n';
            line = std::string(indent, ' ');
            empty = true;
        }
        line += (empty ? "" : " ") + word;
        empty = false;
    }
    *out += line + '\n';
}

// The column under the third word of a synopsis line ("tvnio decode (--schema ..."), so that
// its continuations line up under the command's first argument.
std::size_t HangOf(const std::string& line) {
    const std::size_t first = line.find(' ');
    const std::size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
    return second == std::string::npos ? kIndent : kIndent + second + 1;
}

// Its lines as they are, each line a '\n' in its text.
std::string Example(const ManualParagraph& p, std::size_t indent) {
    std::string out;
    for (std::size_t at = 0, end; at < p.text.size(); at = end + 1) {
        end = p.text.find('\n', at);
        out += std::string(indent, ' ') + p.text.substr(at, end - at) + '\n';
    }
    std::replace(out.begin(), out.end(), kHardSpace, ' ');
    return out;
}

std::string Paragraph(const ManualParagraph& p, std::size_t width) {
    // Each .RS moves everything right to where an entry's text starts.
    const std::size_t shift = p.depth * (kEntryIndent - kIndent);
    const std::size_t indent = kIndent + shift, entryIndent = kEntryIndent + shift;
    const std::string margin(indent, ' ');
    if (p.example) return Example(p, kExampleIndent + shift);
    if (!p.tag.empty()) {
        const std::string tag = margin + p.tag;
        if (tag.size() < entryIndent) {  // beside a short tag, as man sets "0   Success."
            return Fill(p.text, tag + std::string(entryIndent - tag.size(), ' '), entryIndent,
                        width);
        }
        return Fill(p.tag, margin, entryIndent, width) +
               Fill(p.text, std::string(entryIndent, ' '), entryIndent, width);
    }
    if (p.entry != 0) return Fill(p.text, std::string(entryIndent, ' '), entryIndent, width);
    if (p.section != "SYNOPSIS") return Fill(p.text, margin, indent, width);
    std::string out;
    std::size_t at = 0;
    while (at <= p.text.size()) {
        const std::size_t end = std::min(p.text.find('\n', at), p.text.size());
        const std::string line = p.text.substr(at, end - at);
        out += Fill(line, margin, HangOf(line), width);
        at = end + 1;
    }
    return out;
}

bool Wanted(const std::string& section, const std::vector<std::string>& sections) {
    if (sections.empty()) return section != "NAME" && section != "SEE ALSO";
    return std::find(sections.begin(), sections.end(), section) != sections.end();
}

}  // namespace

std::string Fill(const std::string& text, const std::string& first, std::size_t indent,
                 std::size_t width) {
    std::string out;
    std::string line = first;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        FillLine(text.substr(at, end - at), line, indent, width, &out);
        line = std::string(indent, ' ');
        at = end + 1;
    }
    std::replace(out.begin(), out.end(), kHardSpace, ' ');
    return out;
}

std::string RenderManual(const std::vector<ManualParagraph>& page,
                         const std::vector<std::string>& sections, std::size_t width) {
    std::string out;
    const ManualParagraph* last = nullptr;
    for (const ManualParagraph& p : page) {
        if (!Wanted(p.section, sections)) continue;
        if (last == nullptr || last->section != p.section) {
            out += (out.empty() ? "" : "\n") + p.section + '\n';
        } else if (p.tag.empty()) {
            out += '\n';  // a paragraph after a blank line; entries follow each other
        }
        out += Paragraph(p, width);
        last = &p;
    }
    return out;
}

}  // namespace tvnio
