// SPDX-License-Identifier: MIT
// JsonLine: one JSON line of the form that decode prints, parsed straight from a LineReader.
#pragma once

#include "encode/LineReader.h"
#include "json/FlatLine.h"

#include <nlohmann/json.hpp>

#include <map>
#include <stdexcept>
#include <string>
#include <utility>

namespace tvnio {

// What is wrong with a line, in words for the person who wrote it.
struct LineError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A name from the line, quoted for a message, with nothing left in it that a terminal would
// take as a control (Printable).
std::string Quoted(const std::string& name);
// "a short", "an int": the type named in a sentence.
std::string A(const std::string& type);

// One line: a JSON object whose members are strings, numbers, booleans or null, nothing
// nested, no name twice. Each number that is not an integer keeps its own text, so that a
// float's decimal is rounded once, straight to float.
//
// A line of the shape that decode prints (FlatLine) is read in place, and its members become
// the JSON library's values only where they are asked for: Flat() gives them as they are, for
// a writer that needs no more (until the reader's next Next(), which the line must not outlive).
// Any other line is read by the JSON library, with its messages.
//
// Memory: the members, and while one is parsed the JSON library's two copies of its text
// (what it read and what it made of it); besides, up to 64 KiB of the line, gathered so that
// the library parses it at its fastest, in a buffer that each line reuses.
class JsonLine {
public:
    using json = nlohmann::json;

    // Parses the current line of `lines` (Next() has found it) up to its end or its first
    // fault, and throws LineError saying what the fault is: not a JSON object as above, or a
    // NUL byte in the line. After a failed read the line may be cut short: see lines.Failed().
    explicit JsonLine(LineReader& lines);
    // A line of these members, and the texts of those of their numbers that are not integers
    // (a document's value, given to the writer of the lines' values).
    JsonLine(std::map<std::string, json> members, std::map<std::string, std::string> texts)
        : m_members(std::move(members)), m_texts(std::move(texts)) {}

    bool Has(const std::string& name) const {
        return m_isFlat ? m_flat.Find(name) != nullptr : m_members.count(name) != 0;
    }
    // The member, or a LineError naming what the line lacks.
    const json& Get(const std::string& name, const std::string& type) const;
    const std::string& String(const std::string& name, const std::string& type) const;
    // Whether the member (which the line has) is a string; if it is, its text is put in *text,
    // without the JSON library's value for a line read in place.
    bool StringMember(const std::string& name, std::string* text) const;
    // The number's text if it is not an integer; empty for an integer.
    std::string NumberText(const std::string& name) const;
    // The members as read in place, or null for a line that the JSON library read.
    const FlatLine* Flat() const { return m_isFlat ? &m_flat : nullptr; }

private:
    class Reader;
    bool ReadFlat(LineReader& lines);

    FlatLine m_flat;
    bool m_isFlat = false;
    // A flat line's members as the JSON library's values, made as they are asked for.
    mutable std::map<std::string, json> m_members;
    std::map<std::string, std::string> m_texts;
};

}  // namespace tvnio
