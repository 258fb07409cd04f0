// SPDX-License-Identifier: MIT
#include "cli/Manual.h"

#include "cli/ManualText.h"

#include <algorithm>
#include <stdexcept>

namespace tvnio {

// tvnio.1, built in (ManualSource.cpp, made by CMake), ending in a 0.
extern const unsigned char kManualSource[];

namespace {

// ScopeOf knows a command by this list alone: a paragraph "(name) ..." for a command not listed
// here counts as one for all.
constexpr const char* kCommands[] = {"decode", "encode", "dump"};

// Splits at blanks only and gives no empty words, so callers may look at word[0] and word.back().
// A '\n' or a kHardSpace stays inside its word.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        if (end > at) words.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

// The names that an entry's tag gives: its options ("-o, --output OUTPUT": -o and --output),
// or its first word ("FILE", "decode").
std::vector<std::string> NamesOf(const std::string& tag) {
    std::vector<std::string> names;
    for (std::string word : Words(tag)) {
        if (word[0] != '-') continue;
        if (word.back() == ',') word.pop_back();
        names.push_back(word);
    }
    if (names.empty() && !tag.empty()) names.push_back(Words(tag).front());
    return names;
}

// The commands that a paragraph starting "(decode, dump) ..." is for; empty if it is for all.
std::vector<std::string> ScopeOf(const std::string& text) {
    std::vector<std::string> scope;
    if (text.empty() || text[0] != '(') return scope;
    // In "(decode, dump) Skips" the ')' is at 13, so 12 characters are taken: "decode, dump".
    const std::string inside = text.substr(1, text.find(')') - 1);
    for (const char* command : kCommands) {
        for (std::string word : Words(inside)) {
            while (!word.empty() && (word.back() == ',' || word.back() == ':')) word.pop_back();
            if (word == command) scope.push_back(command);
        }
    }
    return scope;
}

}  // namespace

std::string FirstSentence(const std::string& text) {
    std::string sentence = text;
    if (!ScopeOf(text).empty()) sentence.erase(0, std::min(text.find(')') + 1, text.size()));
    // This comes before the search for ". ", so that a sentence ending at a line break is found
    // too. A period with no blank after it, as in "tvnio.1", ends nothing.
    std::replace(sentence.begin(), sentence.end(), '\n', ' ');
    std::replace(sentence.begin(), sentence.end(), kHardSpace, ' ');
    const std::size_t start = sentence.find_first_not_of(' ');
    sentence.erase(0, std::min(start, sentence.size()));
    const std::size_t end = sentence.find(". ");
    return end == std::string::npos ? sentence : sentence.substr(0, end + 1);
}

Manual::Manual(const std::string& source) : m_page(ParseManual(source)) {}

const Manual& Manual::Tool() {
    static const Manual manual(reinterpret_cast<const char*>(kManualSource));
    return manual;
}

// A paragraph scoped to `command` wins over one for all, whichever comes first: if an entry says
// "Skips bytes." and then "(dump) Skips lines.", dump gets the second and decode the first. An
// empty `command` matches no scope, so it gets the first paragraph for all. The reference points
// into m_page.
const ManualParagraph& Manual::Entry(const std::string& section, const std::string& name,
                                     const std::string& command) const {
    const ManualParagraph* general = nullptr;
    for (const ManualParagraph& tagged : m_page) {
        if (tagged.section != section || tagged.tag.empty()) continue;
        const std::vector<std::string> names = NamesOf(tagged.tag);
        if (std::find(names.begin(), names.end(), name) == names.end()) continue;
        for (const ManualParagraph& p : m_page) {  // the entry and the paragraphs after it
            if (p.section != section || p.entry != tagged.entry) continue;
            const std::vector<std::string> scope = ScopeOf(p.text);
            if (std::find(scope.begin(), scope.end(), command) != scope.end()) return p;
            // Only a fallback: the search goes on, through later entries of the same name too.
            if (scope.empty() && general == nullptr) general = &p;
        }
    }
    if (general != nullptr) return *general;
    throw std::logic_error("tvnio.1 has no entry for " + name + " in " + section +
                           (command.empty() ? "" : " for " + command));
}

std::string Manual::Label(const std::string& name) const {
    for (const ManualParagraph& p : m_page) {
        if (p.section != "OPTIONS" || p.tag.empty()) continue;
        const std::vector<std::string> names = NamesOf(p.tag);
        if (std::find(names.begin(), names.end(), name) == names.end()) continue;
        const std::vector<std::string> words = Words(p.tag);
        // The label is the last word: "OUTPUT" for "-o, --output OUTPUT", none for "-q, --quiet".
        // A tag of one word has no label.
        return words.size() > 1 && words.back()[0] != '-' ? words.back() : "";
    }
    throw std::logic_error("tvnio.1 has no entry for " + name + " in OPTIONS");
}

std::string Manual::Summary(const std::string& name, const std::string& command) const {
    return FirstSentence(Entry("OPTIONS", name, command).text);
}

std::string Manual::CommandSummary(const std::string& command) const {
    return FirstSentence(Entry("COMMANDS", command, "").text);
}

// Builds a small page of the command's own synopsis lines and its entry, so that RenderManual lays
// it out like the full one.
std::string Manual::CommandHelp(const std::string& command) const {
    std::vector<ManualParagraph> help;
    for (const ManualParagraph& p : m_page) {
        if (p.section != "SYNOPSIS") continue;
        std::size_t at = 0;
        while (at <= p.text.size()) {
            const std::size_t end = std::min(p.text.find('\n', at), p.text.size());
            const std::string line = p.text.substr(at, end - at);
            // The blank after the command keeps a longer name with the same start from matching.
            // The paragraph's entry stays 0, which lets Paragraph hang it as a synopsis line.
            if (line.rfind("tvnio " + command + " ", 0) == 0) help.push_back({p.section, "", line});
            at = end + 1;
        }
    }
    ManualParagraph entry = Entry("COMMANDS", command, "");
    // Entry may return a later paragraph, which has no tag; this copy gets the command's name
    // either way.
    entry.tag = command;
    help.push_back(entry);
    return RenderManual(help, {"SYNOPSIS", "COMMANDS"});
}

std::string Manual::Synopsis() const {
    const std::string text = RenderManual(m_page, {"SYNOPSIS"});
    std::string out;
    std::size_t at = text.find('\n') + 1;  // after the section's name
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        // The 2 must match kIndent in ManualText.cpp. A continuation of "tvnio decode ..." is
        // indented by 15 there and keeps 13 here.
        out += text.substr(at + 2, end - at - 2) + '\n';
        at = end + 1;
    }
    return out;
}

}  // namespace tvnio
