// SPDX-License-Identifier: MIT
// A random schema that uses every construct of the language, with streams that it reads, for
// the tool's round trips.
#pragma once

#include "support/RandomValues.h"
#include "support/Values.h"

#include <tarvon/TvnIOu.h>

#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace tvntest {

inline const char* TypeName(const Value& v) {
    static const char* const names[] = {"bool",   "byte", "short", "char",  "int",  "long", "float",
                                        "double", "utf",  "bytes", "chars", "uuid", "uid"};
    return names[v.index()];
}

// A random schema that uses every construct of the language, and streams that it reads.
class RandomSchema {
public:
    explicit RandomSchema(std::mt19937_64& rng) : m_rng(rng) {
        m_top = Level(0);
        if (Chance(2)) {  // a group to the end of the input, at the end, maybe in a plain group
            Node star = Group(1, '*');
            if (Chance(4)) {
                Node plain{Node::Group, 0, "", {std::move(star)}, 'o', 0, ""};
                star = std::move(plain);
            }
            m_top.push_back(std::move(star));
        }
    }

    std::string Text() { return Text(m_top); }

    // The same schema with a name for every field and every repeated group, as a document
    // needs; it reads the same bytes. (The random numbers are those Text would have drawn.)
    std::string NamedText() {
        std::vector<Node> named = m_top;
        NameAll(named);
        const std::mt19937_64 saved = m_rng;
        std::string text = Text(named);
        m_rng = saved;
        return text;
    }

    // A stream of the schema, with fresh values and counts every time round.
    void Write(tarvon::io::CDataOutputStream& out) {
        m_counts.clear();
        Write(out, m_top);
    }

private:
    struct Node {
        // Raw: raw{times}, or raw{countName} ('f'). Constant: a count type's value, or raw{times}
        // (type kCounts), its literal and bytes. Selector: a field of kSelectorTypes[type], which
        // the Switch after it is on (its countName); a switch's body is its alternatives, groups
        // with labels or isElse (whose one label is a value that no other alternative has).
        // Pool: a counted group whose rounds weigh 1 or 2 of its count (countName), a tag and a
        // byte or a short. A group sized 's' takes the bytes that its count field (countName)
        // gives, less `add`, the field being written with the body's size.
        enum Kind { Field, Count, Group, Raw, Constant, Selector, Switch, Pool } kind;
        std::size_t type;  // Field: a kind of Value; Count: an index into kCountTypes
        std::string name;
        std::vector<Node> body;
        // 'o' once, '*' to the end, 'n' a number of times, 'f' by a field (scale * field + add),
        // 's' sized by a field
        char repeat;
        std::size_t times;
        std::string countName;
        std::string literal = "", bytes = "";
        std::vector<long long> labels = {};
        bool isElse = false;
        std::size_t scale = 1, add = 0;
    };
    // The signed count types are those of even index.
    static constexpr const char* kCountTypes[] = {"byte", "ubyte", "short", "ushort",
                                                  "int",  "uint",  "long"};
    static constexpr const char* kSelectorTypes[] = {"bool",   "byte", "ubyte", "short",
                                                     "ushort", "int",  "uint",  "long"};
    static constexpr int kWidths[] = {1, 1, 2, 2, 4, 4, 8};
    static constexpr std::size_t kCounts = sizeof kWidths / sizeof kWidths[0];

    bool Chance(unsigned in) { return m_rng() % in == 0; }
    std::string Fresh(const char* prefix) { return prefix + std::to_string(++m_names); }

    std::vector<Node> Level(int depth) {
        std::vector<Node> nodes;
        for (std::size_t i = 1 + m_rng() % 3; i > 0; --i) {
            if (Chance(6)) {
                Unusual(depth, nodes);
            } else if (depth < 3 && Chance(3)) {
                const char repeat = "onfs"[m_rng() % 4];
                if (repeat == 'f' || repeat == 's') {
                    // A size is written as the body's, which may be past a byte's: an int.
                    const std::size_t type = repeat == 's' ? 4 : m_rng() % kCounts;
                    nodes.push_back({Node::Count, type, Fresh("c"), {}, 'o', 0, ""});
                }
                nodes.push_back(Group(depth + 1, repeat));
                if (repeat == 'f' || repeat == 's') {
                    nodes.back().countName = nodes[nodes.size() - 2].name;
                    Expression(nodes.back());
                }
            } else {
                nodes.push_back(
                    {Node::Field, m_rng() % 13, Chance(2) ? Fresh("f") : "", {}, 'o', 0, ""});
            }
        }
        return nodes;
    }

    // A raw field, a constant or a switch with its selector.
    void Unusual(int depth, std::vector<Node>& nodes) {
        switch (m_rng() % 3) {
            case 0:
                if (Chance(2)) {
                    nodes.push_back({Node::Count, m_rng() % kCounts, Fresh("c"), {}, 'o', 0, ""});
                    nodes.push_back({Node::Raw, 0, Fresh("r"), {}, 'f', 0, nodes.back().name});
                    Expression(nodes.back());
                } else {
                    nodes.push_back(
                        {Node::Raw, 0, Chance(2) ? Fresh("r") : "", {}, 'n', m_rng() % 6, ""});
                }
                break;
            case 1:
                nodes.push_back(Constant());
                break;
            default:
                if (depth < 3 && Chance(2)) {
                    nodes.push_back({Node::Count, m_rng() % kCounts, Fresh("c"), {}, 'o', 0, ""});
                    nodes.push_back({Node::Pool, 0, Fresh("q"), {}, 'f', 0, nodes.back().name});
                } else if (depth < 3) {
                    Switch(depth, nodes);
                } else {
                    nodes.push_back(Constant());
                }
                break;
        }
    }

    // Maybe a count expression in place of the count field alone: 2 * c, c + 2; a size c - 1.
    void Expression(Node& node) {
        if (node.repeat == 's') {
            node.add = m_rng() % 2;
            return;
        }
        // One field and one number, as --recount solves.
        node.scale = 1 + m_rng() % 2;
        node.add = node.scale == 2 ? 0 : m_rng() % 3;
    }

    std::string CountText(const Node& node) {
        if (node.repeat == 's') return node.countName + (node.add != 0 ? " - 1" : "");
        return (node.scale == 2 ? "2 * " : "") + node.countName +
               (node.add != 0 ? " + " + std::to_string(node.add) : "");
    }

    Node Constant() {
        Node node{
            Node::Constant, m_rng() % (kCounts + 1), Chance(2) ? Fresh("k") : "", {}, 'o', 0, ""};
        std::uint64_t bits = m_rng();
        const std::size_t width =
            node.type == kCounts ? (node.times = 1 + m_rng() % 4) : std::size_t(kWidths[node.type]);
        if (width < 8) bits &= (std::uint64_t{1} << (8 * width)) - 1;
        for (std::size_t i = width; i > 0; --i)
            node.bytes += static_cast<char>(bits >> (8 * (i - 1)));
        // A decimal where the type's value is the pattern's, or where it is the pattern's
        // sign-extended (a signed type); else the pattern itself, in hex.
        const bool isSigned = node.type < kCounts && node.type % 2 == 0;
        if (node.type < kCounts && !isSigned && Chance(2)) {
            node.literal = std::to_string(bits);
        } else if (isSigned && Chance(2)) {
            const std::uint64_t sign = std::uint64_t{1} << (8 * width - 1);
            std::int64_t v = 0;
            const std::uint64_t extended = (bits & sign) != 0 && width < 8
                                               ? bits | ~((std::uint64_t{1} << (8 * width)) - 1)
                                               : bits;
            std::memcpy(&v, &extended, sizeof v);
            node.literal = std::to_string(v);
        } else {
            node.literal = "0x" + HexOf(node.bytes);
        }
        return node;
    }

    // A selector and a switch on it: one to three alternatives, maybe an empty one, maybe else.
    void Switch(int depth, std::vector<Node>& nodes) {
        const std::size_t type = m_rng() % (kCounts + 1);
        const std::string selector = Fresh("s");
        nodes.push_back({Node::Selector, type, selector, {}, 'o', 0, ""});
        Node node{Node::Switch, type, Chance(2) ? Fresh("w") : "", {}, 'o', 0, selector};
        const std::size_t labels = type == 0 ? 2 : 10;
        std::size_t next = m_rng() % labels;
        for (std::size_t i = 1 + m_rng() % 3; i > 0 && node.body.size() < labels; --i) {
            Node alternative{Node::Group, 0, "", Chance(4) ? std::vector<Node>{} : Level(depth + 1),
                             'o',         0, ""};
            alternative.labels.push_back(static_cast<long long>(next));
            next = (next + 1) % labels;
            node.body.push_back(std::move(alternative));
        }
        if (node.body.size() < labels && Chance(2)) {
            Node otherwise{Node::Group, 0, "", Level(depth + 1), 'o', 0, ""};
            otherwise.isElse = true;
            otherwise.labels.push_back(static_cast<long long>(next));  // a value it is read for
            node.body.push_back(std::move(otherwise));
        }
        nodes.push_back(std::move(node));
    }

    void NameAll(std::vector<Node>& nodes) {
        for (Node& node : nodes) {
            const bool keyed =
                node.kind == Node::Switch ||
                (node.kind == Node::Group && (node.repeat == 'o' || node.repeat == 's'));
            if (node.name.empty() && !keyed) node.name = Fresh("u");
            NameAll(node.body);
        }
    }

    static std::string HexOf(const std::string& bytes) {
        static const char kHex[] = "0123456789abcdef";
        std::string hex;
        for (const char b : bytes) {
            hex += kHex[static_cast<unsigned char>(b) >> 4];
            hex += kHex[static_cast<unsigned char>(b) & 15U];
        }
        return hex;
    }

    Node Group(int depth, char repeat) {
        Node group{Node::Group, 0, Chance(2) ? Fresh("g") : "", Level(depth), repeat,
                   m_rng() % 4, ""};
        // A body that surely takes bytes, as a '*' group's must.
        if (repeat == '*')
            group.body.insert(group.body.begin(), {Node::Field, 4, "", {}, 'o', 0, ""});
        return group;
    }

    std::string Blank() {
        static const char* const blanks[] = {" ", ",", "\n", "  # a comment (with ')')\n", "\t"};
        return blanks[m_rng() % 5];
    }

    std::string Text(const std::vector<Node>& nodes) {
        std::string text;
        for (const Node& node : nodes) {
            text += Blank();
            if (!node.name.empty()) text += node.name + ":";
            switch (node.kind) {
                case Node::Field:
                    text += TypeName(RandomValue(m_rng, node.type, 0));
                    break;
                case Node::Count:
                    text += kCountTypes[node.type];
                    break;
                case Node::Selector:
                    text += kSelectorTypes[node.type];
                    break;
                case Node::Raw:
                    text += "raw{" +
                            (node.repeat == 'f' ? CountText(node) : std::to_string(node.times)) +
                            "}";
                    break;
                case Node::Pool:
                    text += "(t:ubyte switch t (1: (v:byte) 2 counts 2: (v:short))){" +
                            CountText(node) + "}";
                    break;
                case Node::Constant:
                    text += (node.type == kCounts ? "raw{" + std::to_string(node.times) + "}"
                                                  : std::string(kCountTypes[node.type])) +
                            " = " + node.literal;
                    break;
                case Node::Switch:
                    text += "switch " + node.countName + " (";
                    for (const Node& alternative : node.body) {
                        text += Blank();
                        if (alternative.isElse) {
                            text += "else";
                        } else {
                            text += std::to_string(alternative.labels[0]);
                        }
                        text += ": (" + Text(alternative.body) + Blank() + ")";
                    }
                    text += ")";
                    break;
                case Node::Group:
                    text += "(" + Text(node.body) + Blank() + ")";
                    if (node.repeat == '*') text += "*";
                    if (node.repeat == 'n') text += "{" + std::to_string(node.times) + "}";
                    if (node.repeat == 'f') text += "{" + CountText(node) + "}";
                    if (node.repeat == 's') text += "[" + CountText(node) + "]";
                    break;
            }
        }
        return text;
    }

    void Write(tarvon::io::CDataOutputStream& out, const std::vector<Node>& nodes) {
        for (const Node& node : nodes) {
            switch (node.kind) {
                case Node::Field:
                    WriteValue(out, RandomValue(m_rng, node.type, 12));
                    break;
                case Node::Selector:  // its value is chosen by its switch, which comes next
                    break;
                case Node::Count: {
                    const std::size_t count = m_rng() % 4;
                    m_counts[node.name] = count;
                    // A size's field is written with its group, once the body's size is known.
                    if (&node != &nodes.back() && (&node + 1)->repeat == 's') break;
                    WriteCount(out, node.type, count);
                    break;
                }
                case Node::Pool: {
                    const std::size_t count = Times(node);
                    for (std::size_t used = 0; used < count;) {
                        const bool two = count - used >= 2 && Chance(2);
                        out.WriteByte(two ? 2 : 1);
                        if (two) out.WriteShort(static_cast<short>(m_rng()));
                        if (!two) out.WriteByte(static_cast<char>(m_rng()));
                        used += two ? 2 : 1;
                    }
                    break;
                }
                case Node::Raw: {
                    const std::size_t size = node.repeat == 'f' ? Times(node) : node.times;
                    for (std::size_t i = 0; i < size; ++i)
                        out.WriteByte(static_cast<char>(m_rng()));
                    break;
                }
                case Node::Constant:
                    out.Write(node.bytes.data(), 0, static_cast<int>(node.bytes.size()));
                    break;
                case Node::Switch: {
                    const Node& chosen = node.body[m_rng() % node.body.size()];
                    const auto value = static_cast<std::uint64_t>(chosen.labels[0]);
                    const int width = node.type == 0 ? 1 : kWidths[node.type - 1];
                    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
                        out.WriteByte(static_cast<char>(value >> shift));
                    Write(out, chosen.body);
                    break;
                }
                case Node::Group: {
                    if (node.repeat == 's') {
                        std::ostringstream body;
                        tarvon::io::CDataOutputStream inner(body);
                        Write(inner, node.body);
                        inner.Flush();
                        const std::string bytes = body.str();
                        WriteCount(out, 4, bytes.size() + node.add);
                        out.Write(bytes.data(), 0, static_cast<int>(bytes.size()));
                        break;
                    }
                    std::size_t times = 1;
                    if (node.repeat == '*') times = m_rng() % 4;
                    if (node.repeat == 'n') times = node.times;
                    if (node.repeat == 'f') times = Times(node);
                    for (; times > 0; --times) Write(out, node.body);
                    break;
                }
            }
        }
    }

    std::size_t Times(const Node& node) const {
        return node.scale * m_counts.at(node.countName) + node.add;
    }

    static void WriteCount(tarvon::io::CDataOutputStream& out, std::size_t type,
                           std::size_t count) {
        for (int shift = 8 * (kWidths[type] - 1); shift >= 0; shift -= 8)
            out.WriteByte(static_cast<char>(count >> shift));
    }

    std::mt19937_64& m_rng;
    std::vector<Node> m_top;
    std::size_t m_names = 0;
    std::map<std::string, std::size_t> m_counts;
};

}  // namespace tvntest
