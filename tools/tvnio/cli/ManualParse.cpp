// SPDX-License-Identifier: MIT
// ParseManual: man(7) source into paragraphs (Manual.h says which requests and escapes).
#include "cli/Manual.h"
#include "cli/ManualText.h"

#include <stdexcept>

namespace tvnio {

namespace {

// An escape not listed here stops the parse instead of printing something wrong, so a new one on
// the page needs a line here.
std::string Special(const std::string& name) {
    if (name == "dq") return "\"";
    if (name == "rs") return "\\";
    if (name == "aq") return "'";
    if (name == "+-") return "+-";
    throw std::logic_error("tvnio.1: no plain text for the escape \\(" + name);
}

// A line's text with its escapes resolved; an unbreakable space is kept as kHardSpace.
std::string Unescape(const std::string& line) {
    std::string text;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\' || i + 1 == line.size()) {
            text += line[i];
            continue;
        }
        const char c = line[++i];
        if (c == '-' || c == 'e') {
            text += c == '-' ? '-' : '\\';
        } else if (c == ' ') {
            // Words and FillLine split at ' ' only, so this character holds its two neighbours on
            // one line; Fill and Example turn it into a blank afterwards.
            text += kHardSpace;
        } else if (c == 'f') {
            // Skips the font's one letter: "\fBname\fP" gives "name".
            ++i;  // a change of font: nothing to print
        } else if (c == '(' && i + 2 < line.size()) {
            text += Special(line.substr(i + 1, 2));
            i += 2;
        } else {
            text += c;
        }
    }
    return text;
}

// A request's arguments: words split at blanks, a "quoted one" whole.
std::vector<std::string> Arguments(const std::string& rest) {
    // Quotes keep blanks that matter: `\-\-offset " BYTES"` gives `\-\-offset` and ` BYTES`, which
    // join to "--offset BYTES". Escapes are still unresolved here, so a \(dq never opens a quoted
    // argument.
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < rest.size()) {
        if (rest[i] == ' ') {
            ++i;
        } else if (rest[i] == '"') {
            const std::size_t end = rest.find('"', i + 1);
            // With no closing quote, npos as the count takes the rest of the line.
            words.push_back(rest.substr(i + 1, end == std::string::npos ? end : end - i - 1));
            i = end == std::string::npos ? rest.size() : end + 1;
        } else {
            const std::size_t end = rest.find(' ', i);
            words.push_back(rest.substr(i, end == std::string::npos ? end : end - i));
            i = end == std::string::npos ? rest.size() : end;
        }
    }
    return words;
}

bool IsFontRequest(const std::string& name) {
    for (const char* font : {"B", "I", "BR", "RB", "IR", "RI", "BI", "IB"}) {
        if (name == font) return true;
    }
    return false;
}

// Goes through the source line by line and gathers text in m_current until a request ends the
// paragraph. Flush stamps it with the section, entry and depth then in force, so Request has to
// flush before it changes any of them.
class Parser {
public:
    std::vector<ManualParagraph> Parse(const std::string& source) {
        std::size_t at = 0;
        while (at < source.size()) {
            std::size_t end = source.find('\n', at);
            if (end == std::string::npos) end = source.size();
            Line(source.substr(at, end - at));
            at = end + 1;
        }
        Flush();
        // m_page is a member, so it needs the move to avoid a copy. It leaves the parser spent:
        // one Parser reads one page.
        return std::move(m_page);
    }

private:
    void Line(const std::string& line) {
        // Inside an example only .EE is a request; other lines are text, even with a leading
        // period.
        if (m_current.example) {
            if (line == ".EE") return Flush();
            m_current.text += Unescape(line) + '\n';
            return;
        }
        if (line.empty() || (line[0] != '.' && line[0] != '\'')) return Text(Unescape(line));
        const std::size_t space = line.find(' ');
        // ".SH NAME" has its blank at 3, so the name is the 2 characters "SH"; with no blank it is
        // all that follows the period.
        const std::string name = line.substr(1, space == std::string::npos ? space : space - 1);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        Request(name, rest);
    }

    void Request(const std::string& name, const std::string& rest) {
        if (name == "SH") {
            Flush();
            m_section = Joined(Arguments(rest), " ");
            m_entry = 0;
        } else if (name == "TP") {
            Flush();
            m_tagNext = true;
            // Numbers run on through all sections and never repeat, so Manual::Entry can gather an
            // entry's paragraphs by number. The tag is the next text that comes, plain or from a
            // font request.
            m_entry = ++m_entries;
        } else if (name == "PP") {  // a paragraph of its own, after any entry
            Flush();
            m_entry = 0;
        } else if (name == "IP") {  // a further paragraph of the entry
            Flush();
        } else if (name == "RS" || name == "RE") {  // in to the entries' text, and out
            Flush();
            // An .RE too many leaves the depth at 0, where the unsigned count would otherwise
            // wrap.
            m_depth = name == "RS" ? m_depth + 1 : m_depth - (m_depth > 0 ? 1 : 0);
            m_entry = 0;
        } else if (name == "EX") {
            Flush();
            // Set after Flush, which resets m_current. The entry number stays, so the example
            // belongs to the entry around it.
            m_current.example = true;
        } else if (name == "br") {
            m_current.text += '\n';
        } else if (IsFontRequest(name)) {
            // One-letter fonts keep blanks between their arguments; two-letter ones alternate
            // fonts within a word, so ".BR tvnio (1)" gives "tvnio(1)".
            Text(Joined(Arguments(rest), name.size() == 1 ? " " : ""));
        }  // else a request that prints nothing here (.TH, a comment)
    }

    static std::string Joined(const std::vector<std::string>& words, const char* between) {
        std::string text;
        for (const std::string& word : words)
            text += (text.empty() ? "" : between) + Unescape(word);
        return text;
    }

    void Text(const std::string& text) {
        if (m_tagNext) {
            m_current.tag = text;
            m_tagNext = false;
            return;
        }
        // Source lines join with one blank, but none follows a .br.
        if (!m_current.text.empty() && m_current.text.back() != '\n') m_current.text += ' ';
        m_current.text += text;
    }

    // Ends the paragraph: every change of section or entry comes after one.
    void Flush() {
        m_current.section = m_section;
        m_current.entry = m_entry;
        m_current.depth = m_depth;
        // Requests in a row leave no empty paragraphs, while a tag without text is kept.
        if (!m_current.text.empty() || !m_current.tag.empty()) m_page.push_back(m_current);
        m_current = ManualParagraph{};
    }

    std::vector<ManualParagraph> m_page;
    ManualParagraph m_current;
    std::string m_section;
    std::size_t m_entries = 0, m_entry = 0, m_depth = 0;
    bool m_tagNext = false;
};

}  // namespace

std::vector<ManualParagraph> ParseManual(const std::string& source) {
    return Parser().Parse(source);
}

}  // namespace tvnio
