// SPDX-License-Identifier: MIT
// tvnio, run as a program: decode then encode gives back the same bytes for generated streams
// of every type; failures give their messages and exit codes.
#include "support/Bytes.h"
#include "support/RandomValues.h"
#include "support/ToolRun.h"
#include "support/Values.h"

#include <tarvon/io/Version.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>

namespace {

using namespace tvntest;

const char* TypeName(const Value& v) {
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
        // (type 6), its literal and bytes. Selector: a field of kSelectorTypes[type], which the
        // Switch after it is on (its countName); a switch's body is its alternatives, groups
        // with labels or isElse (whose one label is a value that no other alternative has).
        enum Kind { Field, Count, Group, Raw, Constant, Selector, Switch } kind;
        std::size_t type;  // Field: a kind of Value; Count: an index into kCountTypes
        std::string name;
        std::vector<Node> body;
        char repeat;  // 'o' once, '*' to the end, 'n' a number of times, 'f' by a field
        std::size_t times;
        std::string countName;
        std::string literal = "", bytes = "";
        std::vector<long long> labels = {};
        bool isElse = false;
    };
    static constexpr const char* kCountTypes[] = {"byte",   "ubyte", "short",
                                                  "ushort", "int",   "long"};
    static constexpr const char* kSelectorTypes[] = {"bool",   "byte", "ubyte", "short",
                                                     "ushort", "int",  "long"};
    static constexpr int kWidths[] = {1, 1, 2, 2, 4, 8};

    bool Chance(unsigned in) { return m_rng() % in == 0; }
    std::string Fresh(const char* prefix) { return prefix + std::to_string(++m_names); }

    std::vector<Node> Level(int depth) {
        std::vector<Node> nodes;
        for (std::size_t i = 1 + m_rng() % 3; i > 0; --i) {
            if (Chance(6)) {
                Unusual(depth, nodes);
            } else if (depth < 3 && Chance(3)) {
                const char repeat = "onf"[m_rng() % 3];
                if (repeat == 'f') {
                    nodes.push_back({Node::Count, m_rng() % 6, Fresh("c"), {}, 'o', 0, ""});
                }
                nodes.push_back(Group(depth + 1, repeat));
                if (repeat == 'f') nodes.back().countName = nodes[nodes.size() - 2].name;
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
                    nodes.push_back({Node::Count, m_rng() % 6, Fresh("c"), {}, 'o', 0, ""});
                    nodes.push_back({Node::Raw, 0, Fresh("r"), {}, 'f', 0, nodes.back().name});
                } else {
                    nodes.push_back(
                        {Node::Raw, 0, Chance(2) ? Fresh("r") : "", {}, 'n', m_rng() % 6, ""});
                }
                break;
            case 1:
                nodes.push_back(Constant());
                break;
            default:
                if (depth < 3) {
                    Switch(depth, nodes);
                } else {
                    nodes.push_back(Constant());
                }
                break;
        }
    }

    Node Constant() {
        Node node{Node::Constant, m_rng() % 7, Chance(2) ? Fresh("k") : "", {}, 'o', 0, ""};
        std::uint64_t bits = m_rng();
        const std::size_t width =
            node.type == 6 ? (node.times = 1 + m_rng() % 4) : std::size_t(kWidths[node.type]);
        if (width < 8) bits &= (std::uint64_t{1} << (8 * width)) - 1;
        for (std::size_t i = width; i > 0; --i)
            node.bytes += static_cast<char>(bits >> (8 * (i - 1)));
        // A decimal where the type's value is the pattern's, or where it is the pattern's
        // sign-extended (a signed type); else the pattern itself, in hex.
        const bool isSigned = node.type < 6 && node.type % 2 == 0;
        if (node.type < 6 && !isSigned && Chance(2)) {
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
        const std::size_t type = m_rng() % 7;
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
                node.kind == Node::Switch || (node.kind == Node::Group && node.repeat == 'o');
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
                            (node.repeat == 'f' ? node.countName : std::to_string(node.times)) +
                            "}";
                    break;
                case Node::Constant:
                    text += (node.type == 6 ? "raw{" + std::to_string(node.times) + "}"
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
                    if (node.repeat == 'f') text += "{" + node.countName + "}";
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
                    for (int shift = 8 * (kWidths[node.type] - 1); shift >= 0; shift -= 8)
                        out.WriteByte(static_cast<char>(count >> shift));
                    break;
                }
                case Node::Raw: {
                    const std::size_t size =
                        node.repeat == 'f' ? m_counts.at(node.countName) : node.times;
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
                    std::size_t times = 1;
                    if (node.repeat == '*') times = m_rng() % 4;
                    if (node.repeat == 'n') times = node.times;
                    if (node.repeat == 'f') times = m_counts.at(node.countName);
                    for (; times > 0; --times) Write(out, node.body);
                    break;
                }
            }
        }
    }

    std::mt19937_64& m_rng;
    std::vector<Node> m_top;
    std::size_t m_names = 0;
    std::map<std::string, std::size_t> m_counts;
};

// `json` with each escaped surrogate (\ud800 to \udfff) as \ufffd: JSON's grammar takes a lone
// one, which keeps a string's 16-bit units, but nlohmann::json refuses it.
std::string WithoutSurrogates(const std::string& json) {
    std::string text = json;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '\\') continue;
        const bool surrogate = text[i + 1] == 'u' && i + 5 < text.size() &&
                               (text[i + 2] == 'd' || text[i + 2] == 'D') &&
                               std::strchr(
                                   "89abAB"
                                   "cdefCDEF",
                                   text[i + 3]) != nullptr;
        if (surrogate) text.replace(i + 2, 4, "fffd");
        ++i;  // the escaped character
    }
    return text;
}

// True if `text` is one whole JSON text.
bool IsJson(const std::string& text) { return nlohmann::json::accept(WithoutSurrogates(text)); }

// A document's values in order, each with its path as a line names it ("records[2].label").
using Leaves = std::vector<std::pair<std::string, nlohmann::ordered_json>>;

// A value with members beyond its value is an object whose first key is "value" (no generated
// group is called so).
void Walk(const nlohmann::ordered_json& object, const std::string& prefix, Leaves* leaves) {
    for (const auto& member : object.items()) {
        const nlohmann::ordered_json& v = member.value();
        const std::string path = prefix + member.key();
        if (v.is_array()) {
            for (std::size_t i = 0; i < v.size(); ++i)
                Walk(v[i], path + "[" + std::to_string(i) + "].", leaves);
        } else if (v.is_object() && (v.empty() || v.begin().key() != "value")) {
            Walk(v, path + ".", leaves);
        } else {
            leaves->emplace_back(path, v);
        }
    }
}

Leaves LeavesOf(const std::string& document) {
    Leaves leaves;
    Walk(nlohmann::ordered_json::parse(WithoutSurrogates(document)), "", &leaves);
    return leaves;
}

// What a document holds for each of the lines (decoded with --int64-strings): the line's value,
// or, where the line has more than its value and a finite float's bits, an object of them.
Leaves LeavesOfLines(const std::string& lines) {
    Leaves leaves;
    std::istringstream in(lines);
    for (std::string text; std::getline(in, text);) {
        const auto line = nlohmann::ordered_json::parse(WithoutSurrogates(text));
        nlohmann::ordered_json members = nlohmann::ordered_json::object();
        members["value"] = line.contains("value") ? line["value"] : nlohmann::ordered_json();
        for (const auto& member : line.items()) {
            const std::string& key = member.key();
            const bool said = key == "offset" || key == "name" || key == "type" || key == "value";
            if (!said && !(key == "bits" && line.contains("value"))) members[key] = member.value();
        }
        leaves.emplace_back(line.value("name", ""),
                            members.size() == 1 ? members["value"] : members);
    }
    return leaves;
}

TEST(Tvnio, DecodeThenEncodeGivesBackTheSameBytes) {
    std::mt19937_64 rng(99);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        RandomSchema random(rng);
        std::string schema = random.Text();
        std::ostringstream sink;
        tarvon::io::CDataOutputStream out(sink);
        random.Write(out);
        std::string named = random.NamedText();
        // Forms that only the raw bytes keep: a boolean 02, an overlong string, a negative count.
        if (round % 5 == 0) {
            schema = "bool utf bytes chars ubyte ushort " + schema;
            named = "p1:bool p2:utf p3:bytes p4:chars p5:ubyte p6:ushort " + named;
            sink.str(FromHex("02 00 03 E0 80 80 FF FF FF FF 80 00 00 00 FF FF FF") + sink.str());
        }
        Spill(Temp("in.bin"), sink.str());
        Spill(Temp("in.schema"), schema);
        const Result decoded =
            Tvnio("decode --schema-file '" + Temp("in.schema") + "' '" + Temp("in.bin") + "'");
        ASSERT_EQ(decoded.status, 0) << schema << "\n" << decoded.err;
        Spill(Temp("lines.json"), decoded.out);
        const Result encoded =
            Tvnio("encode '" + Temp("lines.json") + "' -o '" + Temp("out.bin") + "'");
        ASSERT_EQ(encoded.status, 0) << encoded.err;
        ASSERT_EQ(Hex(Slurp(Temp("out.bin"))), Hex(sink.str())) << schema << "\n" << decoded.out;
        // The lines fit their schema, so encode checked by it writes the same bytes.
        const Result checked = Tvnio("encode --schema-file '" + Temp("in.schema") + "' '" +
                                     Temp("lines.json") + "' -o '" + Temp("checked.bin") + "'");
        ASSERT_EQ(checked.status, 0) << schema << "\n" << checked.err;
        ASSERT_EQ(Hex(Slurp(Temp("checked.bin"))), Hex(sink.str())) << schema;

        // Named throughout, the stream decodes into a document that says what the lines say.
        Spill(Temp("named.schema"), named);
        const std::string byNames =
            "--schema-file '" + Temp("named.schema") + "' '" + Temp("in.bin") + "'";
        const Result lines = Tvnio("decode --int64-strings " + byNames);
        ASSERT_EQ(lines.status, 0) << named << "\n" << lines.err;
        const Result document = Tvnio("decode --json " + byNames);
        ASSERT_EQ(document.status, 0) << named << "\n" << document.err;
        ASSERT_TRUE(IsJson(document.out)) << named << "\n" << document.out;
        EXPECT_EQ(LeavesOf(document.out), LeavesOfLines(lines.out)) << named;
        // The document encodes back to the same bytes, told from lines by its first line, with
        // --recount too (every count it sets is the one it found).
        Spill(Temp("document.json"), document.out);
        for (const char* recount : {"", "--recount "}) {
            const Result back =
                Tvnio("encode " + std::string(recount) + "--schema-file '" + Temp("named.schema") +
                      "' '" + Temp("document.json") + "' -o '" + Temp("document.bin") + "'");
            ASSERT_EQ(back.status, 0) << named << "\n" << back.err << document.out;
            ASSERT_EQ(Hex(Slurp(Temp("document.bin"))), Hex(sink.str())) << named << recount;
        }
    }
}

TEST(Tvnio, ValuesAsJson) {
    Spill(Temp("values.bin"),
          FromHex("7F FF FF FF FF FF FF FF  3F 80 00 00  7F C0 00 00  FF F0 00 00 00 00 00 00"
                  "  00 06 ED A0 BD 41 C0 80  00 0B"));
    const Result r =
        Tvnio("decode --schema 'long float float double utf char' '" + Temp("values.bin") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "{\"offset\":0,\"type\":\"long\",\"value\":\"9223372036854775807\"}\n"
              "{\"offset\":8,\"type\":\"float\",\"value\":1,\"bits\":\"3f800000\"}\n"
              "{\"offset\":12,\"type\":\"float\",\"bits\":\"7fc00000\"}\n"
              "{\"offset\":16,\"type\":\"double\",\"bits\":\"fff0000000000000\"}\n"
              "{\"offset\":24,\"type\":\"utf\",\"value\":\"\xEF\xBF\xBD"
              "A\\u0000\",\"encoded\":\"0006eda0bd41c080\"}\n"
              "{\"offset\":32,\"type\":\"char\",\"value\":\"\\u000b\"}\n");
}

TEST(Tvnio, AnEditedValueWinsOverItsBits) {
    Spill(Temp("edited.json"),
          "{\"type\":\"double\",\"value\":2,\"bits\":\"3ff0000000000000\"}\n"
          "{\"type\":\"float\",\"value\":0.1,\"bits\":\"3dcccccd\"}\n"
          "{\"type\":\"float\",\"bits\":\"7fc00001\"}\n"
          // 0 == -0, but an edit from one to the other changes the bits.
          "{\"type\":\"float\",\"value\":0,\"bits\":\"80000000\"}\n"
          "{\"type\":\"double\",\"value\":0.0,\"bits\":\"8000000000000000\"}\n"
          "{\"type\":\"float\",\"value\":-0.0,\"bits\":\"00000000\"}\n");
    const Result r = Tvnio("encode '" + Temp("edited.json") + "' -o '" + Temp("edited.bin") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Hex(Slurp(Temp("edited.bin"))),
              "40 00 00 00 00 00 00 00 3D CC CC CD 7F C0 00 01 00 00 00 00 00 00 00 00 00 00 00 00 "
              "80 00 00 00");
}

TEST(Tvnio, BadDataAndBadUsage) {
    struct Case {
        const char* args;  // after the input file is named IN
        const char* hex;
        int status;
        const char* err;
    };
    const Case cases[] = {
        {"decode --schema int IN", "00 00 01", 1,
         "tvnio: value 0 (int) at byte 0 is cut short: 4 bytes needed, 3 left at byte "
         "0\n"},
        {"decode --schema 'int int' IN", "00 00 00 01 00", 1,
         "tvnio: value 1 (int) at byte 4 is cut short: 4 bytes needed, 1 left at byte "
         "4\n"},
        {"decode --schema '(int)*' IN", "00 00 00 01 00 00", 1,
         "tvnio: value 1 (int) at byte 4 is cut short: 4 bytes needed, 2 left at byte "
         "4\n"},
        {"decode --schema utf IN", "00 01 80", 1,
         "tvnio: value 0 (utf) at byte 0 is a malformed string: byte 2 (0x80) cannot start a "
         "character\n"},
        {"decode --schema 'byte id:uuid' IN", "01 02 03", 1,
         "tvnio: value 1 (uuid \"id\") at byte 1 is cut short: 16 bytes needed, 2 left "
         "at byte 1\n"},
        // Strings and arrays run out in their count or in what it counts.
        {"decode --schema 'short records:(label:utf){1}' IN", "00 07 00 20 41 42", 1,
         "tvnio: value 1 (utf \"records[0].label\") at byte 2 is cut short: 32 bytes "
         "needed, 2 left at byte 4\n"},
        {"decode --schema 'utf' IN", "00", 1,
         "tvnio: value 0 (utf) at byte 0 is cut short: 2 bytes needed, 1 left at byte "
         "0\n"},
        {"decode --schema 'x:chars' IN", "00 00 00 02 00 41 00", 1,
         "tvnio: value 0 (chars \"x\") at byte 0 is cut short: 4 bytes needed, 3 left at "
         "byte 4\n"},
        {"decode --schema 'bytes' IN", "7F FF FF FF 01", 1,
         "tvnio: value 0 (bytes) at byte 0 is cut short: 2147483647 bytes needed, 1 left "
         "at byte 4\n"},
        {"decode --schema int IN", "00 00 00 01 FF", 1, "tvnio: 1 bytes left over at byte 4\n"},
        // A count from the data that the bytes left cannot hold fails before the group.
        {"decode --schema 'n:int (int){n}' IN", "FF FF FF FF", 1,
         "tvnio: bad count at byte 4: \"n\" is -1, and a count cannot be negative\n"},
        {"decode --schema 'n:long g:(int short){n}' IN",
         "00 00 00 00 00 00 00 02 00 00 00 01 00 02 00 00 00 03", 1,
         "tvnio: bad count at byte 8: \"n\" is 2, but the 10 bytes left hold it at most 1 times "
         "(6 bytes or more each)\n"},
        {"decode --schema 'n:long g:(int short){n}' IN", "7F FF FF FF FF FF FF FF", 1,
         "tvnio: bad count at byte 8: \"n\" is 9223372036854775807, but the 0 bytes left hold it "
         "at most 0 times (6 bytes or more each)\n"},
        // Constants, raw fields and switches: the field, what it holds and where.
        {"decode --schema 'magic:raw{4} = 0x54564e49 version:short = 2' IN", "54 56 4E 49 00 03", 1,
         "tvnio: bad constant at byte 4: \"version\" is 3, not 2\n"},
        {"decode --schema 'b:byte = -2' IN", "FF", 1,
         "tvnio: bad constant at byte 0: \"b\" is -1, not -2\n"},
        {"decode --schema 'raw{2} = 0xcafe' IN", "CA FF", 1,
         "tvnio: bad constant at byte 0: the raw is 0xcaff, not 0xcafe\n"},
        {"decode --schema 'n:byte data:raw{n}' IN", "FF", 1,
         "tvnio: bad count at byte 1: \"n\" is -1, and a raw field's size cannot be negative\n"},
        {"decode --schema 'n:byte data:raw{n}' IN", "05 01 02", 1,
         "tvnio: value 1 (raw \"data\") at byte 1 is cut short: 5 bytes needed, 2 left "
         "at byte 1\n"},
        {"decode --schema 'kind:byte switch kind (1: (int) 2: ())' IN", "07", 1,
         "tvnio: no alternative at byte 1: \"kind\" is 7, and the switch has no label for it and "
         "no else\n"},
        {"decode --schema int --offset 9 IN", "00 00 00 07", 1,
         "tvnio: --offset 9 is past the end of the input, at byte 4\n"},
        // An offset is decimal digits that fit 64 bits, nothing else: the option parser alone
        // would take -1 and 2^64 for 2^64 - 1, and an empty text for 0.
        {"decode --schema int --offset -1 IN", "00 00 00 07", 2,
         "tvnio: --offset must be a number of bytes from 0 to 18446744073709551615, not \"-1\"\n"},
        {"dump --schema int --offset 18446744073709551616 IN", "00 00 00 07", 2,
         "tvnio: --offset must be a number of bytes from 0 to 18446744073709551615, not "
         "\"18446744073709551616\"\n"},
        {"decode --schema int --offset '' IN", "00 00 00 07", 2,
         "tvnio: --offset must be a number of bytes from 0 to 18446744073709551615, not \"\"\n"},
        {"decode --schema int --offset 0x1 IN", "00 00 00 07", 2,
         "tvnio: --offset must be a number of bytes from 0 to 18446744073709551615, not \"0x1\"\n"},
        // A document needs a name for every field and repeated group; decode --json takes
        // no --rest, and a long is a string or a number, not both.
        {"decode --json --schema 'a:int int' /nonexistent/file", "", 2,
         "tvnio: --json needs a name for every field and every repeated group: the int at line 1, "
         "column 7 has none\n"},
        {"decode --json --schema 'a:int g:(b:int (c:int){2})' IN", "", 2,
         "tvnio: --json needs a name for every field and every repeated group: the repeated group "
         "at line 1, column 16 has none\n"},
        {"decode --json --schema 'k:byte w:switch k (1: (x:int) else: (a:int\n  raw{2}))' IN", "",
         2,
         "tvnio: --json needs a name for every field and every repeated group: the raw at line 2, "
         "column 3 has none\n"},
        {"decode --json --schema 'k:byte (a:int (b:int)*)' IN", "", 2,
         "tvnio: --json needs a name for every field and every repeated group: the repeated group "
         "at line 1, column 15 has none\n"},
        {"decode --json --rest --schema a:int IN", "", 2,
         "tvnio: --rest cannot be used with --json: a document has no member for the bytes after "
         "the schema's end\n"},
        {"decode --int64-numbers --int64-strings --schema a:long IN", "", 2,
         "tvnio: --int64-numbers cannot be used with --int64-strings\n"},
        {"decode --json --schema 'a:int quux' IN", "", 2,
         "tvnio: schema at line 1, column 7: unknown type 'quux'\n"},
        {"decode --schema 'int quux' IN", "", 2,
         "tvnio: schema at line 1, column 5: unknown type 'quux'\n"},
        {"decode IN", "", 2, "tvnio: decode needs --schema or --schema-file\n"},
        {"dump IN", "", 2, "tvnio: dump needs --schema or --schema-file\n"},
        {"decode --schema int /nonexistent/file", "", 2,
         "tvnio: cannot read /nonexistent/file: No such file or directory\n"},
        {"decode --schema-file /nonexistent/schema IN", "", 2,
         "tvnio: cannot read /nonexistent/schema: No such file or directory\n"},
        {"decode --schema int /", "", 2, "tvnio: cannot read /: Is a directory\n"},
        {"decode --schema-file / IN", "", 2, "tvnio: cannot read /: Is a directory\n"},
        {"encode /", "", 2, "tvnio: cannot read /: Is a directory\n"},
        {"encode < /", "", 2, "tvnio: cannot read standard input: Is a directory\n"},
        {"encode IN -o /nonexistent/out.bin", "", 2, nullptr},
        {"encode IN -o ''", "", 2, "tvnio: cannot write \"\": No such file or directory\n"},
        {"encode IN -o /dev/null", "", 0, ""},  // a device, written in place
        {"encode /nonexistent/file", "", 2,
         "tvnio: cannot read /nonexistent/file: No such file or directory\n"},
        {"--version", "", 0, ""},
        {"frobnicate", "", 2, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        Spill(Temp("case.bin"), FromHex(c.hex));
        std::string args = c.args;
        const auto at = args.find("IN");
        if (at != std::string::npos) args.replace(at, 2, "'" + Temp("case.bin") + "'");
        const Result r = Tvnio(args);
        EXPECT_EQ(r.status, c.status);
        if (c.err != nullptr) {
            EXPECT_EQ(r.err, c.err);
        }
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.status == 0 ? 0 : 1) << r.err;
    }
    // The values before a failure are printed first.
    Spill(Temp("cut.bin"), FromHex("00 00 00 07 00 00"));
    const Result cut = Tvnio("decode --schema 'int int' '" + Temp("cut.bin") + "'");
    EXPECT_EQ(cut.out, "{\"offset\":0,\"type\":\"int\",\"value\":7}\n");
}

// A schema that cannot be read is bad usage, with the line and column of the trouble.
TEST(Tvnio, SchemaErrorsNameTheirPlace) {
    const struct {
        const char* schema;
        const char* err;  // after "tvnio: schema at "
    } cases[] = {
        {"int (utf", "line 1, column 5: a '(' is not closed"},
        {"int)", "line 1, column 4: a ')' has no '('"},
        {"int # a comment: (\n  quux", "line 2, column 3: unknown type 'quux'"},
        {"(int)* int",
         "line 1, column 8: nothing may follow the '*' group at line 1, column 1, which reads to "
         "the end of the input; a group with a count, ( ... ){N} or ( ... ){name}, may have a "
         "trailer after it"},
        {"n:int\nrows:((int)*) int",
         "line 2, column 15: nothing may follow the '*' group at line 2, column 7, which reads to "
         "the end of the input; a group with a count, ( ... ){N} or ( ... ){name}, may have a "
         "trailer after it"},
        {"((int)*){2}",
         "line 1, column 2: a '*' group reads to the end of the input, so it cannot be in a "
         "counted group, whose next time round would follow it"},
        {"((int){0})*",
         "line 1, column 1: a '*' group must take at least one byte each time round, and this "
         "one can take none"},
        {"n:int (int){m}", "line 1, column 13: no field named 'm' comes before this group"},
        {"(n:int){n}",
         "line 1, column 9: the count 'n' is inside its own group; it must come before"},
        {"s:utf (int){s}",
         "line 1, column 13: the count 's' is utf; a count is a byte, ubyte, short, ushort, int "
         "or long"},
        {"g:(int) (int){g}", "line 1, column 15: the count 'g' names a group, not a field"},
        {"(n:int){2} (int){n}",
         "line 1, column 18: the count 'n': the field 'n' at line 1, column 2 is in the repeated "
         "group at line 1, column 1, so it has no single value"},
        // Innermost first: the inner 'n' hides the outer one, and it is a string.
        {"n:int g:(n:utf (int){n}){1}",
         "line 1, column 22: the count 'n' is utf; a count is a byte, ubyte, short, ushort, int "
         "or long"},
        {"a:int a:utf",
         "line 1, column 7: the name 'a' is already used at this level, at line 1, column 1"},
        {"(a:int) a:int",
         "line 1, column 9: the name 'a' is already used at this level, at line 1, column 2"},
        {"1x:int", "line 1, column 1: the name '1x' must start with a letter or '_'"},
        {"id:", "line 1, column 4: 'id:' must be followed by a type or a group"},
        {"int*", "line 1, column 4: '*' must follow a group's ')'"},
        {"int{2}", "line 1, column 4: '{' must follow a group's ')'"},
        {":int", "line 1, column 1: ':' must follow a name"},
        {"(int){", "line 1, column 7: '{' must hold a number or the name of a field"},
        {"(int){2", "line 1, column 8: a '{' is not closed"},
        {"(int){99999999999999999999}",
         "line 1, column 7: the count 99999999999999999999 is too large"},
        {"(int){2x}", "line 1, column 7: '2x' is not a count"},
        {"()", "line 1, column 1: a group holds at least one item"},
        {"# nothing but a comment", "line 1, column 24: the schema names no values"},
        {"int @", "line 1, column 5: unexpected '@'"},
        {"int \x1b[2J", "line 1, column 5: unexpected byte 0x1B"},
        // Constants: a decimal by its value, a 0x literal as the bit pattern of the type's width.
        {"b:byte = 128",
         "line 1, column 10: the constant 128 is out of range for a byte (-128 to 127, or 0x0 to "
         "0xff)"},
        {"s:short = 0x10000",
         "line 1, column 11: the constant 0x10000 is out of range for a short (-32768 to 32767, "
         "or 0x0 to 0xffff)"},
        {"u:ushort = -1",
         "line 1, column 12: the constant -1 is out of range for a ushort (0 to 65535, or 0x0 to "
         "0xffff)"},
        {"n:long = 9223372036854775808",
         "line 1, column 10: the constant 9223372036854775808 is out of range for a long "
         "(-9223372036854775808 to 9223372036854775807, or 0x0 to 0xffffffffffffffff)"},
        {"n:int = 0x1ffffffffffffffff",
         "line 1, column 9: the constant 0x1ffffffffffffffff is out of range for an int "
         "(-2147483648 to 2147483647, or 0x0 to 0xffffffff)"},
        {"n:long = 18446744073709551617",
         "line 1, column 10: the constant 18446744073709551617 is out of range for a long "
         "(-9223372036854775808 to 9223372036854775807, or 0x0 to 0xffffffffffffffff)"},
        {"b:ubyte = 0xFFA",
         "line 1, column 11: the constant 0xFFA is out of range for a ubyte (0 to 255, or 0x0 to "
         "0xff)"},
        {"n:int = 12x", "line 1, column 9: '12x' is not an integer"},
        {"n:int = 0xfg", "line 1, column 9: '0xfg' is not an integer"},
        {"n:int = # none", "line 1, column 9: '=' must be followed by an integer"},
        {"s:utf = 3",
         "line 1, column 7: only an integer field (byte, ubyte, short, ushort, int or long) or "
         "raw{N} can be a constant, not utf"},
        {"n:int raw{n} = 0x00",
         "line 1, column 14: only an integer field (byte, ubyte, short, ushort, int or long) or "
         "raw{N} can be a constant, not raw{n}"},
        {"raw{2} = 0x010",
         "line 1, column 10: the constant of raw{2} must be 0x and two hex digits a byte"},
        {"raw{2} = 258",
         "line 1, column 10: the constant of raw{2} must be 0x and two hex digits a byte"},
        {"raw{1} = 0xzz",
         "line 1, column 10: the constant of raw{1} must be 0x and two hex digits a byte"},
        {"raw", "line 1, column 1: raw needs its size: raw{N} or raw{name}"},
        {"x:raw {4}", "line 1, column 3: raw needs its size: raw{N} or raw{name}"},
        {"raw{n}", "line 1, column 5: no field named 'n' comes before this field"},
        {"s:utf raw{s}",
         "line 1, column 11: the count 's' is utf; a count is a byte, ubyte, short, ushort, int or "
         "long"},
        {"raw{4", "line 1, column 6: a '{' is not closed"},
        {"(int) = 4", "line 1, column 7: '=' must follow the type of an integer field"},
        // Switches: labels fit the selector and are given once; names repeat only across
        // alternatives; what an alternative declares may not have been read.
        {"k:byte switch k (128: ())",
         "line 1, column 18: the label 128 is out of range for the selector 'k', a byte (-128 to "
         "127, or 0x0 to 0xff)"},
        {"f:bool switch f (0: () 2: ())",
         "line 1, column 24: the label 2 is out of range for the selector 'f', a bool (0 or 1)"},
        {"k:int switch k (1: () 2 | 0x1: ())",
         "line 1, column 27: the label 0x1 is given already, at line 1, column 17"},
        {"k:byte switch k (-1: () 0xff: ())",
         "line 1, column 25: the label 0xff is given already, at line 1, column 18"},
        {"k:int switch k (x: ())",
         "line 1, column 17: an alternative starts with its labels, integers, or 'else'"},
        {"k:int switch k (1 | 2x: ())", "line 1, column 21: '2x' is not an integer"},
        {"k:int switch k (1 | else: ())",
         "line 1, column 21: 'else' is an alternative of its own, not a label"},
        {"k:int switch k (else: () 1: () else: (int))",
         "line 1, column 32: a switch has one 'else' at most, and this one has one at line 1, "
         "column 17"},
        {"k:int switch k (1 (int))",
         "line 1, column 19: an alternative's labels must be followed by ':'"},
        {"k:int switch k (1: int)",
         "line 1, column 20: an alternative's ':' must be followed by a group, ( ... )"},
        {"k:int switch k (1: (int){2})",
         "line 1, column 25: an alternative is read once; a repeated group goes inside it"},
        {"k:int switch k ()", "line 1, column 16: a switch holds at least one alternative"},
        {"k:int switch k (1: ()", "line 1, column 16: a '(' is not closed"},
        {"k:int switch k 1: ()", "line 1, column 16: the switch on 'k' must be followed by '('"},
        {"switch (1: ())", "line 1, column 8: 'switch' must be followed by the name of a field"},
        {"switch q (1: ())", "line 1, column 8: no field named 'q' comes before this switch"},
        {"k:utf switch k (1: ())",
         "line 1, column 14: the selector 'k' is utf; a selector is a bool, byte, ubyte, short, "
         "ushort, int or long"},
        {"(k:int){2} switch k (1: ())",
         "line 1, column 19: the selector 'k': the field 'k' at line 1, column 2 is in the "
         "repeated group at line 1, column 1, so it has no single value"},
        {"k:int switch k (1: (n:int) 2: (n:utf)) (int){n}",
         "line 1, column 46: the count 'n': the field 'n' at line 1, column 21 is in an "
         "alternative of the switch at line 1, column 7, so it may not have been read"},
        {"k:int switch k (1: (x:int) 2: (x:utf)) x:int",
         "line 1, column 40: the name 'x' is already used at this level, at line 1, column 21"},
        {"k:int s:switch k (1: (x:int)) s:int",
         "line 1, column 31: the name 's' is already used at this level, at line 1, column 7"},
        {"k:int switch k (1: (n:int) 2: ((int){n}))",
         "line 1, column 38: the count 'n' is out of sight here: the field 'n' at line 1, column "
         "21 is in another alternative of the switch on 'k' (at line 1, column 7), which is read "
         "instead of this one"},
        {"k:int (switch k (1: () else: (int)))*",
         "line 1, column 7: a '*' group must take at least one byte each time round, and this "
         "one can take none"},
        {"k:int switch k (1: ((int)*)) int",
         "line 1, column 30: nothing may follow the '*' group at line 1, column 21, which reads to "
         "the end of the input; a group with a count, ( ... ){N} or ( ... ){name}, may have a "
         "trailer after it"},
        {"int | int", "line 1, column 5: '|' must be between the labels of a switch's alternative"},
    };
    Spill(Temp("empty.bin"), "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.schema);
        Spill(Temp("case.schema"), c.schema);
        const Result r =
            Tvnio("decode --schema-file '" + Temp("case.schema") + "' '" + Temp("empty.bin") + "'");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, std::string("tvnio: schema at ") + c.err + "\n");
    }
}

// "name" of each line, or "-" for a line without one.
std::vector<std::string> Names(const std::string& lines) {
    std::vector<std::string> names;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) {
        const auto at = line.find("\"name\":\"");
        names.push_back(
            at == std::string::npos ? "-" : line.substr(at + 8, line.find('"', at + 8) - at - 8));
    }
    return names;
}

TEST(Tvnio, CountedGroupsAndNamedPaths) {
    const struct {
        const char* schema;
        const char* hex;
        std::vector<std::string> names;
    } cases[] = {
        {"header:(magic : int version:short) count:ubyte records:(id:byte label:utf){count} "
         "trailer:byte",
         "CA FE BA BE 00 01 02 07 00 01 41 08 00 00 FF",
         {"header.magic", "header.version", "count", "records[0].id", "records[0].label",
          "records[1].id", "records[1].label", "trailer"}},
        // The innermost level first: inner's count is outer's n (1), not the top level's (3).
        {"n:ubyte outer:(n:ubyte inner:(v:byte){n}){1}",
         "03 01 07",
         {"n", "outer[0].n", "outer[0].inner[0].v"}},
        // Then outwards; unnamed groups add nothing to a path, and their names are the level's.
        {"n:ubyte outer:((v:byte){n}){2} (m:short) (int){m}",
         "01 05 06 00 01 00 00 00 09",
         {"n", "outer[0].v", "outer[1].v", "m", "-"}},
        {"(int){0} (int){2} byte", "00 00 00 01 00 00 00 02 03", {"-", "-", "-"}},
        {"items:(id:byte)*", "01 02 03", {"items[0].id", "items[1].id", "items[2].id"}},
        {"byte items:(id:byte)*", "01", {"-"}},
        // A count as large as a long can be, of a body that takes no bytes: it stops after
        // the first time round, which took none.
        {"n:long m:int rows:(cols:(v:int){m}){n}",
         "7F FF FF FF FF FF FF FF 00 00 00 00",
         {"n", "m"}},
        {"n:ushort m:byte rows:(cols:(v:byte){m}){n}",
         "00 02 01 05 06",
         {"n", "m", "rows[0].cols[0].v", "rows[1].cols[0].v"}},
        // A named switch is a level; the alternative that the selector's value has is read.
        {"records:(kind:byte shape:switch kind (1: (r:byte) 2 | 3: (w:byte h:byte) else: "
         "(raw{2}))){3}",
         "01 05  03 06 07  09 AA BB",
         {"records[0].kind", "records[0].shape.r", "records[1].kind", "records[1].shape.w",
          "records[1].shape.h", "records[2].kind", "-"}},
        // An unnamed switch's fields are its level's; an empty alternative reads nothing.
        {"flag:bool switch flag (1: (x:byte) else: ()) end:byte", "01 07 09", {"flag", "x", "end"}},
        {"flag:bool switch flag (1: (x:byte) else: ()) end:byte", "00 09", {"flag", "end"}},
        // A bool reads as 0 or 1 whatever its byte; labels are the selector's values.
        {"flag:bool switch flag (0: () 1: (x:byte))", "02 07", {"flag", "x"}},
        {"k:byte switch k (0xff: (a:byte) else: (b:byte))", "FF 01", {"k", "a"}},
        {"k:ushort switch k (0xffff: (a:byte) else: (b:byte))", "FF FE 01", {"k", "b"}},
        {"k:ubyte s:switch k (1: (x:byte) 2: (x:short))", "02 00 05", {"k", "s.x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.schema);
        Spill(Temp("case.bin"), FromHex(c.hex));
        const Result r =
            Tvnio(std::string("decode --schema '") + c.schema + "' '" + Temp("case.bin") + "'");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Names(r.out), c.names) << r.out;
    }
}

TEST(Tvnio, DumpShowsEachValueForPeople) {
    const std::string schema =
        "count:ubyte records:(id:byte label:utf){count} f:float b:bool chars t:utf";
    Spill(Temp("view.bin"), FromHex("02  01 00 03 41 42 43  02 00 0C 30 31 32 33 34 35 36 37 38 39"
                                    "  C2 9B  7F C0 00 00  02  FF FF FF FF  00 01 1B"));
    const Result r = Tvnio("dump --schema '" + schema + "' '" + Temp("view.bin") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              " 0  02                            count             2\n"
              " 1  01                            records[0].id     1\n"
              " 2  00 03 41 42 43                records[0].label  \"ABC\"\n"
              " 7  02                            records[1].id     2\n"
              " 8  00 0c 30 31 ... (14 bytes)    records[1].label  \"0123456789\\u009b\"\n"
              "22  7f c0 00 00                   f                 NaN\n"
              "26  02                            b                 true (byte 2)\n"
              "27  ff ff ff ff                   chars             \"\" (count -1)\n"
              "31  00 01 1b                      t                 \"\\u001b\"\n");

    // Bad data: what was decoded, the failure, and the bytes from where it happened.
    Spill(Temp("cut.bin"), FromHex("02  01 00 03 41 42 43  02 00 0C 30 31"));
    const Result cut = Tvnio("dump --schema '" + schema + "' '" + Temp("cut.bin") + "'");
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.err,
              "tvnio: value 4 (utf \"records[1].label\") at byte 8 is cut short: 12 bytes "
              "needed, 2 left at byte 10\n");
    EXPECT_EQ(cut.out,
              " 0  02                            count             2\n"
              " 1  01                            records[0].id     1\n"
              " 2  00 03 41 42 43                records[0].label  \"ABC\"\n"
              " 7  02                            records[1].id     2\n"
              "the next 4 bytes, at byte 8:\n"
              " 8  00 0c 30 31                                      |..01|\n");
    // NaN and the infinities, which JSON cannot say: a double's exponent ends in its second
    // byte's high half.
    Spill(Temp("special.bin"), FromHex("7F 80 00 00  FF F0 00 00 00 00 00 00  7F F0 00 00 00 00 00 "
                                       "01  7F F8 00 00 00 00 00 00"));
    const Result special =
        Tvnio("dump --schema 'float double double double' '" + Temp("special.bin") + "'");
    EXPECT_EQ(special.status, 0) << special.err;
    EXPECT_EQ(special.out,
              " 0  7f 80 00 00                   float             inf\n"
              " 4  ff f0 00 00 00 00 00 00       double            -inf\n"
              "12  7f f0 00 00 00 00 00 01       double            NaN\n"
              "20  7f f8 00 00 00 00 00 00       double            NaN\n");
    std::string many;
    for (int i = 0; i < 100; ++i) many += static_cast<char>(i);
    Spill(Temp("many.bin"), many);
    const Result over = Tvnio("dump --schema 'int' '" + Temp("many.bin") + "'");
    EXPECT_EQ(over.status, 1);
    EXPECT_EQ(over.err, "tvnio: 96 bytes left over at byte 4\n");
    EXPECT_NE(
        over.out.find("the next 64 bytes, at byte 4:\n"
                      "  4  04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 11 12 13  |................|\n"),
        std::string::npos)
        << over.out;
    EXPECT_NE(
        over.out.find(" 52  34 35 36 37 38 39 3a 3b 3c 3d 3e 3f 40 41 42 43  |456789:;<=>?@ABC|\n"),
        std::string::npos)
        << over.out;
    EXPECT_EQ(std::count(over.out.begin(), over.out.end(), '\n'), 6);
}

// Text from the input is shown without what would reorder or hide it on a terminal: the
// bidirectional controls, the zero-width characters, the line and paragraph separators. Their
// neighbours pass as they are.
TEST(Tvnio, DumpEscapesInvisibleCharacters) {
    std::ostringstream bytes;
    tarvon::io::CDataOutputStream out(bytes);
    out.WriteUTF(std::u16string_view(u"admin\u202e\u2066txt.exe\u2069"));
    out.WriteUTF(
        std::u16string_view(u"\u200a\u200b\u200f\u2010\u2027\u2028\u2029\u202a\u202f"
                            u"\u2065\u2069\u206a\ufefe\ufeff"));
    Spill(Temp("text.bin"), bytes.str());
    const Result r = Tvnio("dump --schema 'a:utf b:utf' '" + Temp("text.bin") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"admin\\u202e\\u2066txt.exe\\u2069\"\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"\u200a\\u200b\\u200f\u2010\u2027\\u2028\\u2029\\u202a\u202f\u2065"
                         "\\u2069\u206a\ufefe\\ufeff\"\n"),
              std::string::npos)
        << r.out;
}

// Runs `command` with its standard output on a terminal, and returns what it wrote there.
std::string OnATerminal(const std::string& command) {
    int terminal = -1;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::string out;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(terminal, buffer, sizeof buffer);
        if (n <= 0) break;  // EIO once the child has gone
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(terminal);
    int status = 0;
    ::waitpid(child, &status, 0);
    return out;
}

TEST(Tvnio, DumpIsColouredOnATerminalOnly) {
    Spill(Temp("one.bin"), FromHex("00 00 00 07"));
    const std::string dump = "'" + Tool() + "' dump --schema id:int '" + Temp("one.bin") + "'";
    // NO_COLOR set but empty asks for nothing.
    for (const std::string& coloured : {OnATerminal("unset NO_COLOR; TERM=xterm " + dump),
                                        OnATerminal("TERM=xterm NO_COLOR= " + dump)}) {
        EXPECT_NE(coloured.find("\x1b[36mid"), std::string::npos) << coloured;
        EXPECT_NE(coloured.find("  7"), std::string::npos) << coloured;
    }
    for (const std::string& plain :
         {OnATerminal("NO_COLOR=1 " + dump), OnATerminal("unset NO_COLOR; TERM=dumb " + dump),
          Tvnio("dump --schema id:int '" + Temp("one.bin") + "'").out}) {
        EXPECT_EQ(plain.find('\x1b'), std::string::npos) << plain;
        EXPECT_NE(plain.find("id"), std::string::npos) << plain;
    }
}

TEST(Tvnio, EncodeRejectsBadLinesInPlainWords) {
    const struct {
        const char* line;
        const char* err;  // after "tvnio: line N: "
    } cases[] = {
        {"{not json", "not valid JSON (at character 3)"},
        {"[1]", "not a JSON object"},
        {"{\"type\":\"short\",\"value\":40000}", "the value of a short is out of range"},
        {"{\"type\":\"quux\",\"value\":1}", "unknown type \"quux\""},
        {"{\"type\":5,\"value\":1}", "\"type\" must be a string"},
        {"{\"type\":\"int\",\"value\":[1]}", "\"value\" must not be an array"},
        {"{\"type\":\"int\",\"value\":{\"a\":1}}", "\"value\" must not be an object"},
        {"{\"type\":\"int\",\"value\":1.5}", "the value of an int must be an integer"},
        {"{\"type\":\"utf\",\"value\":1}", "\"value\" must be a string"},
        {"{\"type\":\"bool\",\"value\":1}", "the value of a bool must be true or false"},
        {"{\"type\":\"bool\",\"value\":false,\"byte\":2}",
         "\"byte\" does not agree with the value"},
        {"{\"type\":\"uuid\",\"value\":\"0102\"}", "a uuid has 16 bytes"},
        {"{\"type\":\"uid\",\"value\":\"xyz\"}",
         "\"value\" of a uid must be hex, two digits a byte"},
        {"{\"type\":\"float\",\"bits\":\"3f80\"}", "\"bits\" of a float must have 8 hex digits"},
        {"{\"type\":\"float\",\"value\":1e39}", "the value 1e39 is out of range for a float"},
        {"{\"type\":\"double\",\"value\":\"1\"}", "the value of a double must be a number"},
        {"{\"type\":\"char\",\"value\":\"AB\"}", "the value of a char must be one 16-bit unit"},
        {"{\"type\":\"char\",\"value\":\"\\ud83d\\ude00\"}",
         "the value of a char must be one 16-bit unit"},
        {"{\"type\":\"char\",\"value\":65536}", "the value of a char is out of range"},
        // What the line says is quoted without its control characters.
        {"{\"type\":\"\\u001b[2J\",\"value\":1}", "unknown type \"\\u001b[2J\""},
        // And without the characters that would reorder or hide the text around them.
        {"{\"type\":\"admin\\u202e\\u2066txt.exe\\u2069\",\"value\":1}",
         "unknown type \"admin\\u202e\\u2066txt.exe\\u2069\""},
        {"{\"type\":\"a\u200b\u2028\ufeffb\",\"value\":1}",
         "unknown type \"a\\u200b\\u2028\\ufeffb\""},
        // Which of two members would count is a guess: none does.
        {"{\"type\":\"int\",\"type\":\"byte\",\"value\":7,\"value\":8}", "\"type\" appears twice"},
        {"{\"type\":\"int\",\"value\":7,\"offset\":0,\"value\":8}", "\"value\" appears twice"},
        // Beyond a double's range: out of range too, for the type named before it.
        {"{\"type\":\"double\",\"value\":1e400}", "the value 1e400 is out of range for a double"},
        {"{\"type\":\"float\",\"value\":-1e400}", "the value -1e400 is out of range for a float"},
        {"{\"value\":1e400,\"type\":\"double\"}", "the value 1e400 is out of range"},
        {"{\"type\":\"bytes\",\"value\":\"\",\"count\":1e999}",
         "\"count\" 1e999 is out of range for a bytes"},
        {"{\"value\":1}", "a line needs \"type\""},
        {"{\"type\":\"int\"}", "a line needs \"value\""},
        // A count that disagrees with its value would write memory that is not the value's.
        {"{\"type\":\"bytes\",\"value\":\"\",\"count\":64}",
         "\"count\" 64 does not agree with the value (0 bytes)"},
        {"{\"type\":\"bytes\",\"value\":\"0102\",\"count\":1}",
         "\"count\" 1 does not agree with the value (2 bytes)"},
        {"{\"type\":\"bytes\",\"value\":\"01\",\"count\":-1}",
         "\"count\" -1 does not agree with the value (1 bytes)"},
        {"{\"type\":\"chars\",\"value\":\"\",\"count\":2147483647}",
         "\"count\" 2147483647 does not agree with the value (0 units)"},
        {"{\"type\":\"bytes\",\"value\":\"\",\"count\":\"2\"}", "\"count\" must be an integer"},
        {"{\"type\":\"utf\",\"value\":\"A\",\"encoded\":\"000141FF\"}",
         "\"encoded\" is not one encoded string"},
        {"{\"type\":\"raw\",\"value\":\"abc\"}",
         "\"value\" of a raw must be hex, two digits a byte"},
        // An integer as a string holds an integer's digits, nothing else.
        {"{\"type\":\"int\",\"value\":\"12x\"}", "the value of an int must be an integer"},
        {"{\"type\":\"int\",\"value\":\"+1\"}", "the value of an int must be an integer"},
        {"{\"type\":\"int\",\"value\":\" 1\"}", "the value of an int must be an integer"},
        {"{\"type\":\"int\",\"value\":\"-\"}", "the value of an int must be an integer"},
        {"{\"type\":\"short\",\"value\":\"-32769\"}", "the value of a short is out of range"},
        {"{\"type\":\"ubyte\",\"value\":\"-1\"}", "the value of a ubyte is out of range"},
        {"{\"type\":\"long\",\"value\":\"9223372036854775808\"}",
         "the value of a long is out of range"},
        {"{\"type\":\"long\",\"value\":\"99999999999999999999\"}",
         "the value of a long is out of range"},
        {"{\"type\":\"uuid\",\"value\":\"00112233-4455-6677-8899-aabbccddeef\"}",
         "\"value\" of a uuid must be hex, two digits a byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Spill(Temp("bad.json"), std::string("{\"type\":\"int\",\"value\":7}\n") + c.line);
        const Result r = Tvnio("encode '" + Temp("bad.json") + "'");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string("tvnio: line 2: ") + c.err + "\n");
        EXPECT_EQ(Hex(r.out), "00 00 00 07");  // the line before it, on standard output
    }
    // What decode prints for a negative count is accepted as it is.
    Spill(Temp("negative.json"),
          "{\"type\":\"bytes\",\"value\":\"\",\"count\":-1}\n"
          "{\"type\":\"chars\",\"value\":\"\",\"count\":-2}\n"
          "{\"type\":\"bytes\",\"value\":\"0102\",\"count\":2}\n");
    const Result negative = Tvnio("encode '" + Temp("negative.json") + "'");
    EXPECT_EQ(negative.status, 0) << negative.err;
    EXPECT_EQ(Hex(negative.out), "FF FF FF FF FF FF FF FE 00 00 00 02 01 02");
    // "name" is the reader's: encode ignores it. A char is a one-unit string or its number.
    Spill(Temp("named.json"),
          "{\"offset\":0,\"name\":\"records[0].id\",\"type\":\"char\",\"value\":\"A\"}\n"
          "{\"name\":7,\"type\":\"char\",\"value\":\"\\ud800\"}\n"
          "{\"type\":\"char\",\"value\":\"\\u0000\"}\n"
          "{\"type\":\"char\",\"value\":\"\u00e9\"}\n"
          "{\"type\":\"char\",\"value\":66}\n"
          // U+FDD0 as it is, which carries lone surrogates on their way through the parser.
          "{\"type\":\"utf\",\"value\":\"\xef\xb7\x90"
          "A\"}\n");
    const Result named = Tvnio("encode '" + Temp("named.json") + "'");
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(Hex(named.out), "00 41 D8 00 00 00 00 E9 00 42 00 04 EF B7 90 41");
}

// encode takes a line at a time: blank lines are skipped but counted, a CR before the newline
// and a last line without one are lines like the others, and a NUL byte makes a line bad
// (nothing after it passes unseen, not even the zero-filled tail that a crash leaves).
TEST(Tvnio, EncodeReadsLineByLine) {
    const std::string seven = "{\"type\":\"int\",\"value\":7}";
    Spill(Temp("lines.json"), "\n  \t\r\n" + seven + "\r\n\n  " + seven + "\n \t" + seven);
    const Result good = Tvnio("encode '" + Temp("lines.json") + "'");
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_EQ(Hex(good.out), "00 00 00 07 00 00 00 07 00 00 00 07");

    const struct {
        std::string lines;
        const char* err;
    } cases[] = {
        {seven + "\n\n \t\r\n  {not json\n", "tvnio: line 4: not valid JSON (at character 5)\n"},
        {seven + "\n" + seven + std::string("\0", 1) + "{\"type\":\"int\",\"value\":8}\n",
         "tvnio: line 2: a NUL byte (at character 25)\n"},
        {seven + "\n" + seven + std::string(4096, '\0'),
         "tvnio: line 2: a NUL byte (at character 25)\n"},
        {seven + "\n" + std::string(4096, '\0') + "\n" + seven + "\n",
         "tvnio: line 2: a NUL byte (at character 1)\n"},
        {seven + "\n  " + std::string("\0", 1) + "\n",
         "tvnio: line 2: a NUL byte (at character 3)\n"},
        {seven + "\n{\"type\":\"utf\",\"value\":\"a" + std::string("\0", 1) + "b\"}\n",
         "tvnio: line 2: a NUL byte (at character 25)\n"},
        // A line is read ahead of the parser (64 KiB at a time), yet a fault before a NUL is
        // still the fault, and a lone surrogate's escape across the 64 KiB goes on whole.
        {seven + "\n{x" + std::string("\0", 1) + "\n",
         "tvnio: line 2: not valid JSON (at character 2)\n"},
        {seven + "\n{\"type\":\"utf\",\"value\":\"" + std::string(65533 - 23, 'a') + "\\ud800" +
             std::string("\0", 1) + "\n",
         "tvnio: line 2: a NUL byte (at character 65540)\n"},
        {seven + "\n{\"type\":\"utf\",\"value\":\"" + std::string(65536 - 23, 'a') +
             std::string("\0", 1) + "\n",
         "tvnio: line 2: a NUL byte (at character 65537)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        Spill(Temp("bad.json"), c.lines);
        const Result r = Tvnio("encode '" + Temp("bad.json") + "'");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(Hex(r.out), "00 00 00 07");  // the line before it
    }
}

// Long values are written whole, as the library writes them; a string keeps its limit.
TEST(Tvnio, EncodeWritesLongValues) {
    // Units of every width, pairs and lone surrogates, far more than a piece of 4096 units.
    std::u16string units;
    for (std::size_t i = 0; units.size() < 300000; ++i) {
        const char16_t some[] = {u'a',   0x00E9, 0x20AC, 0xD83D, 0xDE00, 0xDC00,
                                 0xD800, 0x0000, 0xFDD0, u'"',   u'\\',  0xFFFF};
        units += some[i % (sizeof some / sizeof some[0])];
        if (i % 7 == 0) units += u'b';
    }
    std::ostringstream expected;
    tarvon::io::CDataOutputStream out(expected);
    out.WriteCharArray(units.data(), static_cast<int>(units.size()));
    out.WriteUTF(std::u16string_view(units.data(), 21845));  // 65535 bytes, as 3 each at most
    Spill(Temp("long.bin"), expected.str());
    Spill(Temp("long.schema"), "chars utf");
    const Result decoded =
        Tvnio("decode --schema-file '" + Temp("long.schema") + "' '" + Temp("long.bin") + "'");
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    Spill(Temp("long.json"), decoded.out);
    const Result encoded = Tvnio("encode '" + Temp("long.json") + "'");
    EXPECT_EQ(encoded.status, 0) << encoded.err;
    EXPECT_TRUE(encoded.out == expected.str()) << "the long values came back otherwise";

    for (const std::size_t size : {65535U, 65536U, 1000000U}) {
        SCOPED_TRACE(size);
        Spill(Temp("string.json"),
              "{\"type\":\"utf\",\"value\":\"" + std::string(size, 'a') + "\"}\n");
        const Result r = Tvnio("encode '" + Temp("string.json") + "'");
        EXPECT_EQ(r.status, size <= 65535 ? 0 : 1);
        EXPECT_EQ(r.out.size(), size <= 65535 ? size + 2 : 0);
        EXPECT_EQ(r.err, size <= 65535
                             ? ""
                             : "tvnio: line 1: the string's encoded form exceeds 65535 bytes\n");
    }
}

TEST(Tvnio, RawFieldsAndConstants) {
    Spill(Temp("raw.bin"), FromHex("54 56 4E 49  00 02  03  01 02 03  FF"));
    const Result r = Tvnio(
        "decode --schema 'magic:raw{4} = 0x54564e49 version:short = 2 n:ubyte data:raw{n} "
        "none:raw{0} b:byte = 0xff' '" +
        Temp("raw.bin") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "{\"offset\":0,\"name\":\"magic\",\"type\":\"raw\",\"value\":\"54564e49\"}\n"
              "{\"offset\":4,\"name\":\"version\",\"type\":\"short\",\"value\":2}\n"
              "{\"offset\":6,\"name\":\"n\",\"type\":\"ubyte\",\"value\":3}\n"
              "{\"offset\":7,\"name\":\"data\",\"type\":\"raw\",\"value\":\"010203\"}\n"
              "{\"offset\":10,\"name\":\"none\",\"type\":\"raw\",\"value\":\"\"}\n"
              "{\"offset\":10,\"name\":\"b\",\"type\":\"byte\",\"value\":-1}\n");
    Spill(Temp("raw.json"), r.out);
    const Result back = Tvnio("encode '" + Temp("raw.json") + "'");
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(Hex(back.out), "54 56 4E 49 00 02 03 01 02 03 FF");
    // The view for people; a constant that differs is shown from its own first byte.
    const Result view = Tvnio("dump --schema 'magic:raw{4} n:ubyte = 3' '" + Temp("raw.bin") + "'");
    EXPECT_EQ(view.status, 1);
    EXPECT_EQ(view.err, "tvnio: bad constant at byte 4: \"n\" is 0, not 3\n");
    EXPECT_EQ(view.out,
              " 0  54 56 4e 49                   magic             \"54564e49\"\n"
              "the next 7 bytes, at byte 4:\n"
              " 4  00 02 03 01 02 03 ff                             |.......|\n");
    // A raw constant longer than the view: the view shows its own first 64 bytes, not some of
    // them and then the bytes after it.
    Spill(Temp("long.bin"), std::string(100, 'A') + "BBBB");
    const Result longer = Tvnio("dump --schema 'raw{100} = 0x" + std::string(200, '0') + "' '" +
                                Temp("long.bin") + "'");
    EXPECT_EQ(longer.status, 1);
    EXPECT_NE(longer.out.find("48  41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41  "
                              "|AAAAAAAAAAAAAAAA|\n"),
              std::string::npos)
        << longer.out;
}

// --offset starts at a byte of the input, whose offsets the lines keep; --rest prints what
// follows the schema's end as raw lines, so that encode gives back the whole input.
TEST(Tvnio, OffsetAndRest) {
    Spill(Temp("file.bin"), FromHex("FF FF 00 01 AA BB"));
    const Result at = Tvnio("decode --schema short --offset 2 --rest '" + Temp("file.bin") + "'");
    EXPECT_EQ(at.status, 0) << at.err;
    EXPECT_EQ(at.out,
              "{\"offset\":2,\"type\":\"short\",\"value\":1}\n"
              "{\"offset\":4,\"type\":\"raw\",\"value\":\"aabb\"}\n");
    const Result view = Tvnio("dump --schema 'x:short' --offset 4 '" + Temp("file.bin") + "'");
    EXPECT_EQ(view.status, 0) << view.err;
    EXPECT_EQ(view.out, "4  aa bb                         x                 -21829\n");
    EXPECT_EQ(Tvnio("decode --schema short --offset 2 '" + Temp("file.bin") + "'").err,
              "tvnio: 2 bytes left over at byte 4\n");

    // A header's schema for a whole file: the rest in raw lines of 64 KiB at most.
    std::string big = FromHex("CA FE");
    for (int i = 0; i < 70000; ++i) big += static_cast<char>(i * 7);
    Spill(Temp("big.bin"), big);
    const Result rest =
        Tvnio("decode --schema 'magic:raw{2} = 0xcafe' --rest '" + Temp("big.bin") + "'");
    ASSERT_EQ(rest.status, 0) << rest.err;
    EXPECT_EQ(std::count(rest.out.begin(), rest.out.end(), '\n'), 3);
    EXPECT_NE(rest.out.find("{\"offset\":2,\"type\":\"raw\",\"value\":\"00070e15"),
              std::string::npos);
    EXPECT_NE(rest.out.find("{\"offset\":65538,\"type\":\"raw\""), std::string::npos);
    Spill(Temp("big.json"), rest.out);
    const Result whole = Tvnio("encode '" + Temp("big.json") + "' -o '" + Temp("again.bin") + "'");
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_TRUE(Slurp(Temp("again.bin")) == big);
}

// decode --json: the document's shape (levels as the lines' paths have them), its layout, and
// the values that need more than the lines' "value" to be exact.
TEST(Tvnio, DecodeAsADocument) {
    const struct {
        const char* schema;
        const char* hex;
        const char* args;
        const char* document;
    } cases[] = {
        // Nested groups read once and repeated, with two rounds and none; long as a string.
        {"id:long n:byte recs:(k:short tags:(t:byte){2}){n} none:(x:int){0} h:(v:ubyte)",
         "FF FF FF FF FF FF FF FB 02 00 01 0A 0B 00 02 0C 0D 07", "",
         "{\n"
         "  \"id\": \"-5\",\n"
         "  \"n\": 2,\n"
         "  \"recs\": [\n"
         "    {\n"
         "      \"k\": 1,\n"
         "      \"tags\": [\n"
         "        {\n"
         "          \"t\": 10\n"
         "        },\n"
         "        {\n"
         "          \"t\": 11\n"
         "        }\n"
         "      ]\n"
         "    },\n"
         "    {\n"
         "      \"k\": 2,\n"
         "      \"tags\": [\n"
         "        {\n"
         "          \"t\": 12\n"
         "        },\n"
         "        {\n"
         "          \"t\": 13\n"
         "        }\n"
         "      ]\n"
         "    }\n"
         "  ],\n"
         "  \"none\": [],\n"
         "  \"h\": {\n"
         "    \"v\": 7\n"
         "  }\n"
         "}\n"},
        // A named switch is an object, {} for an empty alternative; an unnamed one's members,
        // like an unnamed group's, belong to the level around it.
        {"kind:byte shape:switch kind (1: (r:double) 2: ()) flag:bool "
         "switch flag (1: (extra:int) else: ()) (a:int b:int)",
         "02 01 00 00 00 09 00 00 00 01 00 00 00 02", "",
         "{\n  \"kind\": 2,\n  \"shape\": {},\n  \"flag\": true,\n  \"extra\": 9,\n  \"a\": 1,\n"
         "  \"b\": 2\n}\n"},
        {"kind:byte shape:switch kind (1: (r:double) 2: ()) flag:bool "
         "switch flag (1: (extra:int) else: ())",
         "01 3F F8 00 00 00 00 00 00 00", "",
         "{\n  \"kind\": 1,\n  \"shape\": {\n    \"r\": 1.5\n  },\n  \"flag\": false\n}\n"},
        // A finite float is a number; what the value alone would lose makes an object of it.
        {"f:float nan:float inf:double ninf:float b:bool arr:bytes s:utf c:chars",
         "3F 80 00 00 7F C0 00 01 7F F0 00 00 00 00 00 00 FF 80 00 00 02 FF FF FF FF 00 03 E0 80 "
         "80 00 00 00 01 41 00",
         "",
         "{\n  \"f\": 1,\n  \"nan\": {\"value\":null,\"bits\":\"7fc00001\"},\n"
         "  \"inf\": {\"value\":null,\"bits\":\"7ff0000000000000\"},\n"
         "  \"ninf\": {\"value\":null,\"bits\":\"ff800000\"},\n"
         "  \"b\": {\"value\":true,\"byte\":2},\n  \"arr\": {\"value\":\"\",\"count\":-1},\n"
         "  \"s\": {\"value\":\"\\u0000\",\"encoded\":\"0003e08080\"},\n  \"c\": \"A\"\n}\n"},
        {"l:long", "00 20 00 00 00 00 00 01", "--int64-numbers",
         "{\n  \"l\": 9007199254740993\n}\n"},
        {"l:long", "00 20 00 00 00 00 00 01", "--int64-strings",
         "{\n  \"l\": \"9007199254740993\"\n}\n"},
        {"x:short", "FF FF 00 01", "--offset 2", "{\n  \"x\": 1\n}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.schema);
        Spill(Temp("doc.bin"), FromHex(c.hex));
        const Result r = Tvnio("decode --json " + std::string(c.args) + " --schema '" + c.schema +
                               "' '" + Temp("doc.bin") + "'");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.document);
        EXPECT_TRUE(IsJson(r.out));
    }
}

// On bad data the document stops where the lines would, unclosed: a group's members so far,
// and nothing of a repeated group whose count is bad.
TEST(Tvnio, ADocumentStopsWhereTheLinesWould) {
    const struct {
        const char* schema;
        const char* hex;
        const char* document;
        const char* err;
    } cases[] = {
        {"v:byte recs:(k:short o:(t:byte = 5))*", "01 00 01 05 00 02 06",
         "{\n  \"v\": 1,\n  \"recs\": [\n    {\n      \"k\": 1,\n      \"o\": {\n        \"t\": 5\n"
         "      }\n    },\n    {\n      \"k\": 2,\n      \"o\": {",
         "tvnio: bad constant at byte 6: \"recs[1].o.t\" is 6, not 5\n"},
        {"n:byte recs:(k:int){n}", "FF", "{\n  \"n\": -1",
         "tvnio: bad count at byte 1: \"n\" is -1, and a count cannot be negative\n"},
        {"a:int s:utf", "00 00 00 01 00 05 41", "{\n  \"a\": 1",
         "tvnio: value 1 (utf \"s\") at byte 4 is cut short: 5 bytes needed, 1 left at "
         "byte 6\n"},
        {"a:int", "00 00 00 01 00", "{\n  \"a\": 1", "tvnio: 1 bytes left over at byte 4\n"},
        {"a:int", "00 00", "",
         "tvnio: value 0 (int \"a\") at byte 0 is cut short: 4 "
         "bytes needed, 2 left at byte 0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.schema);
        Spill(Temp("bad.bin"), FromHex(c.hex));
        const Result r = Tvnio("decode --json --schema '" + std::string(c.schema) + "' '" +
                               Temp("bad.bin") + "'");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.document);
        EXPECT_EQ(r.err, c.err);
    }
}

// Integers that a reader holding numbers as doubles would round, as strings both ways; UUIDs
// in their dashed form.
TEST(Tvnio, IntegersAsStringsAndDashedUuids) {
    Spill(Temp("long.bin"), FromHex("00 20 00 00 00 00 00 01  FF FF FF FF FF FF FF FB"));
    const Result r =
        Tvnio("decode --schema 'long n:long' --int64-strings '" + Temp("long.bin") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "{\"offset\":0,\"type\":\"long\",\"value\":\"9007199254740993\"}\n"
              "{\"offset\":8,\"name\":\"n\",\"type\":\"long\",\"value\":\"-5\"}\n");
    Spill(Temp("strings.json"),
          r.out +
              "{\"type\":\"int\",\"value\":\"-2147483648\"}\n"
              "{\"type\":\"ubyte\",\"value\":\"255\"}\n"
              "{\"type\":\"uuid\",\"value\":\"00112233-4455-6677-8899-AABBCCDDEEFF\"}\n"
              "{\"type\":\"uuid\",\"value\":\"00112233445566778899aabbccddeeff\"}\n");
    const Result back = Tvnio("encode '" + Temp("strings.json") + "'");
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(Hex(back.out),
              "00 20 00 00 00 00 00 01 FF FF FF FF FF FF FF FB 80 00 00 00 FF "
              "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF "
              "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF");
}

// encode --schema reads the lines as decode would read the stream: a line that does not fit
// is named with the schema's place, and -o FILE is left as it was.
TEST(Tvnio, EncodeChecksTheLinesAgainstTheSchema) {
    const std::string schema =
        "magic:raw{2} = 0xcafe n:ubyte records:(id:byte label:utf){n}\n"
        "kind:byte switch kind (1: (x:int) else: ()) rest:(raw{1})*";
    Spill(Temp("checked.schema"), schema);
    Spill(Temp("good.bin"),
          FromHex("CA FE 02  01 00 01 41  02 00 02 42 43  01 00 00 00 07  AA BB"));
    const Result decoded =
        Tvnio("decode --schema-file '" + Temp("checked.schema") + "' '" + Temp("good.bin") + "'");
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    std::vector<std::string> lines;
    std::istringstream in(decoded.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 10U);
    const auto without = [&](std::size_t from, std::size_t to) {
        std::string text;
        for (std::size_t i = 0; i < lines.size(); ++i)
            text += i >= from && i < to ? "" : lines[i] + "\n";
        return text;
    };
    const auto replaced = [&](std::size_t i, const std::string& line) {
        std::string text;
        for (std::size_t j = 0; j < lines.size(); ++j) text += (j == i ? line : lines[j]) + "\n";
        return text;
    };
    const struct {
        std::string lines;
        const char* err;
    } cases[] = {
        {decoded.out, ""},
        // A record's lines dropped, not its count: the next line is not the record's id.
        {without(2, 4),
         "tvnio: line 5: \"name\" is \"kind\" where the schema has byte \"records[1].id\" (schema "
         "at line 1, column 40)\n"},
        {replaced(0, "{\"type\":\"raw\",\"value\":\"cafd\"}"),
         "tvnio: line 1: the constant raw{2} \"magic\" (schema at line 1, column 1) is 0xcafd, "
         "not 0xcafe\n"},
        {replaced(0, "{\"type\":\"raw\",\"value\":\"cafe00\"}"),
         "tvnio: line 1: raw of 3 bytes where the schema has raw{2} \"magic\" (schema at line 1, "
         "column 1)\n"},
        // The other alternative, which reads nothing: x's line is the '*' group's.
        {replaced(6, "{\"type\":\"byte\",\"value\":0}"),
         "tvnio: line 8: an int where the schema has raw{1} (schema at line 2, column 51)\n"},
        {replaced(8, "{\"type\":\"raw\",\"value\":\"aabb\"}"),
         "tvnio: line 9: raw of 2 bytes where the schema has raw{1} (schema at line 2, column "
         "51)\n"},
        {without(7, 10), "tvnio: the lines end before int \"x\" (schema at line 2, column 28)\n"},
        {decoded.out + "{\"type\":\"int\",\"value\":\"x\"}\n",
         "tvnio: line 11: the value of an int must be an integer\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        Spill(Temp("out.bin"), "precious");
        Spill(Temp("case.json"), c.lines);
        const Result r = Tvnio("encode --schema-file '" + Temp("checked.schema") + "' '" +
                               Temp("case.json") + "' -o '" + Temp("out.bin") + "'");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, *c.err == '\0' ? 0 : 1);
        EXPECT_EQ(Slurp(Temp("out.bin")), *c.err == '\0' ? Slurp(Temp("good.bin")) : "precious");
    }
    EXPECT_EQ(Tvnio("encode --schema 'int (' '" + Temp("case.json") + "'").err,
              "tvnio: schema at line 1, column 5: a '(' is not closed\n");
    Spill(Temp("kind.json"), "{\"type\":\"byte\",\"value\":2}\n");
    const Result none =
        Tvnio("encode --schema 'k:byte switch k (1: ())' '" + Temp("kind.json") + "'");
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err,
              "tvnio: line 1: \"k\" is 2, and the switch has no label for it and no else\n");
    // A count or a selector takes its value as decoding would: by its type's sign.
    Spill(Temp("negative.json"),
          "{\"type\":\"byte\",\"value\":-1}\n{\"type\":\"int\",\"value\":1}\n");
    EXPECT_EQ(Tvnio("encode --schema 'n:byte (int){n}' '" + Temp("negative.json") + "'").err,
              "tvnio: line 1: \"n\" is -1, and a count cannot be negative\n");
    Spill(Temp("unsigned.json"),
          "{\"type\":\"ubyte\",\"value\":255}\n{\"type\":\"int\",\"value\":1}\n");
    const Result high =
        Tvnio("encode --schema 'k:ubyte switch k (255: (int))' '" + Temp("unsigned.json") + "'");
    EXPECT_EQ(high.status, 0) << high.err;
    EXPECT_EQ(Hex(high.out), "FF 00 00 00 01");
}

// The document form: members found by the schema's names (in any order), a value as a line's
// "value" or its object form, groups as objects and arrays, switches by their selector.
TEST(Tvnio, EncodeWritesADocumentByTheSchema) {
    const std::string every =
        "b:bool i:byte u:ubyte s:short us:ushort c:char n:int l:long f:float d:double t:utf "
        "y:bytes cs:chars id:uuid uid:uid";
    const std::string shapes =
        "hdr:(v:short) n:ubyte recs:(id:byte sh:switch id (1: (r:byte) else: ())){n}\n"
        "k:byte switch k (0: (z:byte)) tail:(w:byte)*";
    const struct {
        std::string schema, document;
        const char* hex;
    } cases[] = {
        {every,
         "{\"uid\": \"ffeeddccbbaa9988776655443322\", \"id\": "
         "\"00112233-4455-6677-8899-AABBCCDDEEFF\", \"cs\": \"hi\", \"y\": \"0102\", \"t\": "
         "\"\\u00e9\", \"d\": 1.5, \"f\": 0.1, \"l\": \"-5\", \"n\": 7, \"c\": 65, \"us\": 65535, "
         "\"s\": -2, \"u\": \"255\", \"i\": -1, \"b\": true}",
         "01 FF FF FF FE FF FF 00 41 00 00 00 07 FF FF FF FF FF FF FF FB 3D CC CC CD 3F F8 00 00 "
         "00 00 00 00 00 02 C3 A9 00 00 00 02 01 02 00 00 00 02 68 00 69 00 00 11 22 33 44 55 66 "
         "77 88 99 AA BB CC DD EE FF FF EE DD CC BB AA 99 88 77 66 55 44 33 22"},
        // The object forms: NaN's bits, a bool's byte, a negative count; bits alone.
        {"f:float b:bool y:bytes g:double c:char",
         "{\"f\":{\"value\":null,\"bits\":\"7fc00001\"},\"b\":{\"value\":true,\"byte\":2},"
         "\"y\":{\"value\":\"\",\"count\":-1},\"g\":{\"bits\":\"fff0000000000000\"},\"c\":\"A\"}",
         "7F C0 00 01 02 FF FF FF FF FF F0 00 00 00 00 00 00 00 41"},
        {shapes,
         "{\n  \"hdr\": {\"v\": 1}, \"n\": 2,\n  \"recs\": [{\"id\": 1, \"sh\": {\"r\": 9}}, "
         "{\"sh\": {}, \"id\": 2}],\n  \"k\": 0, \"z\": 5, \"tail\": [{\"w\": 1}, {\"w\": 2}]\n}\n",
         "00 01 02 01 09 02 00 05 01 02"},
        {shapes, "{\"hdr\":{\"v\":1},\"n\":0,\"recs\":[],\"k\":0,\"z\":5,\"tail\":[]}",
         "00 01 00 00 05"},
        {"p:(q:byte){2} m:raw{2} = 0xcafe", "{\"m\":\"CAFE\",\"p\":[{\"q\":1},{\"q\":2}]}",
         "01 02 CA FE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        Spill(Temp("doc.json"), c.document);
        for (const char* json : {"", "--json "}) {
            const Result r = Tvnio(std::string("encode ") + json + "--schema '" + c.schema + "' '" +
                                   Temp("doc.json") + "'");
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(Hex(r.out), c.hex);
        }
    }
    // From standard input, the first line read ahead is read again.
    Spill(Temp("doc.json"),
          "{\"hdr\":{\"v\":1},\n\"n\":0,\"recs\":[],\"k\":0,\"z\":5,\"tail\":[]}");
    const Result piped = Tvnio("encode --schema '" + shapes + "' < '" + Temp("doc.json") + "'");
    EXPECT_EQ(Hex(piped.out), "00 01 00 00 05");
    // A compact document (jq -c) longer than the first line read ahead: its nesting shows it.
    std::string compact = "{\"tail\":[{\"w\":1}";
    for (int i = 1; i < 200000; ++i) compact += ",{\"w\":1}";
    Spill(Temp("doc.json"), compact + "]}\n");
    const Result longLine = Tvnio("encode --schema 'tail:(w:byte)*' < '" + Temp("doc.json") + "'");
    EXPECT_EQ(longLine.status, 0) << longLine.err;
    EXPECT_TRUE(longLine.out == std::string(200000, '\1'));
    // A JSON line as long, whose string holds brackets and escaped quotes, stays a line.
    std::string brackets;
    for (int i = 0; i < 300000; ++i) brackets += "a\\\"{[";
    Spill(Temp("line.json"), "{\"type\":\"chars\",\"value\":\"" + brackets + "\"}\n");
    const Result longString = Tvnio("encode --schema 'c:chars' < '" + Temp("line.json") + "'");
    EXPECT_EQ(longString.status, 0) << longString.err;
    EXPECT_EQ(longString.out.size(), 4 + 2 * 4 * 300000U);
    // A first line that looks like a JSON line is one, unless --json says otherwise.
    Spill(Temp("line.json"), "{\"type\":\"int\",\"value\":1}\n");
    EXPECT_EQ(
        Hex(Tvnio("encode --json --schema 'type:utf value:byte' '" + Temp("line.json") + "'").out),
        "00 03 69 6E 74 01");
    EXPECT_EQ(Tvnio("encode --schema 'type:utf value:byte' '" + Temp("line.json") + "'").err,
              "tvnio: line 1: an int where the schema has utf \"type\" (schema at line 1, "
              "column 1)\n");
}

TEST(Tvnio, EncodeRefusesADocumentThatDoesNotFit) {
    const std::string shapes =
        "hdr:(v:short) n:ubyte recs:(id:byte sh:switch id (1: (r:byte) else: ())){n}\n"
        "k:byte switch k (0: (z:byte)) tail:(w:byte)*";
    const std::string tail = ",\"k\":0,\"z\":5,\"tail\":[]}";
    const struct {
        std::string schema, document;
        int status;
        const char* err;
    } cases[] = {
        {shapes, "{\"hdr\":{\"v\":1},\"n\":2,\"recs\":[{\"id\":1,\"sh\":{\"r\":9}}]" + tail, 1,
         "tvnio: recs: an array of 1 where \"n\" is 2 (schema at line 1, column 23)\n"},
        {"p:(q:byte){2}", "{\"p\":[{\"q\":1}]}", 1,
         "tvnio: p: an array of 1 where the schema has {2} (schema at line 1, column 1)\n"},
        // The other alternative's member is left over; the chosen one's is missing.
        {shapes,
         "{\"hdr\":{\"v\":1},\"n\":2,\"recs\":[{\"id\":1,\"sh\":{\"r\":9}},{\"id\":2,\"sh\":{\"r\":"
         "1}}]" +
             tail,
         1, "tvnio: recs[1].sh.r: a member that the schema does not have\n"},
        {shapes,
         "{\"hdr\":{\"v\":1},\"n\":2,\"recs\":[{\"id\":1,\"sh\":{}},{\"id\":2,\"sh\":{}}]" + tail,
         1,
         "tvnio: recs[0].sh.r: nothing where the schema has byte \"recs[0].sh.r\" (schema at line "
         "1, column 55)\n"},
        {shapes, "{\"hdr\":{\"v\":1},\"n\":1,\"recs\":[3]" + tail, 1,
         "tvnio: recs[0]: a number where the schema has a round of the repeated group \"recs\" "
         "(schema at line 1, column 23)\n"},
        {shapes, "{\"hdr\":[],\"n\":2}", 1,
         "tvnio: hdr: an array where the schema has the group \"hdr\" (schema at line 1, column "
         "1)\n"},
        {shapes, "{\"hdr\":{\"v\":1},\"n\":0,\"recs\":[],\"k\":0,\"tail\":[]}", 1,
         "tvnio: z: nothing where the schema has byte \"z\" (schema at line 2, column 22)\n"},
        {shapes, "{\"hdr\":{\"v\":1},\"n\":0,\"recs\":[],\"k\":0,\"z\":5,\"tail\":[],\"x\":1}", 1,
         "tvnio: x: a member that the schema does not have\n"},
        {"s:short", "{\"s\":\"0x1\"}", 1,
         "tvnio: s: the value of a short must be an integer (schema at line 1, column 1)\n"},
        {"s:short", "{\"s\":40000}", 1,
         "tvnio: s: the value of a short is out of range (schema at line 1, column 1)\n"},
        {"s:utf", "{\"s\":5}", 1,
         "tvnio: s: a number where the schema has utf \"s\" (schema at line 1, column 1)\n"},
        {"s:short", "{\"s\":{\"value\":1,\"bits\":\"00\"}}", 1,
         "tvnio: s.bits: a member that the schema does not have\n"},
        {"s:short", "{\"s\":{\"count\":1}}", 1,
         "tvnio: s.count: a member that the schema does not have\n"},
        {"s:short", "{\"s\":{}}", 1,
         "tvnio: s: no \"value\" where the schema has short \"s\" (schema at line 1, column 1)\n"},
        {"m:raw{2} = 0xcafe", "{\"m\":\"cafd\"}", 1,
         "tvnio: m: the constant raw{2} \"m\" (schema at line 1, column 1) is 0xcafd, not "
         "0xcafe\n"},
        {"m:raw{2}", "{\"m\":\"cafe00\"}", 1,
         "tvnio: m: raw of 3 bytes where the schema has raw{2} \"m\" (schema at line 1, column "
         "1)\n"},
        {"k:byte switch k (1: ())", "{\"k\":2}", 1,
         "tvnio: \"k\" is 2, and the switch has no label for it and no else\n"},
        // The document itself: its place, or the path of its trouble.
        {"a:int", "{\"a\":1,\n \"a\":2}", 1,
         "tvnio: a: the key appears twice (document at line 2, column 4)\n"},
        {"a:int", "{\"a\":\n  }", 1, "tvnio: document at line 2, column 3: not valid JSON\n"},
        {"a:int", "{\"a\":1} x", 1, "tvnio: document at line 1, column 9: not valid JSON\n"},
        {"a:int", "[1]", 1, "tvnio: document at line 1, column 1: not a JSON object\n"},
        {"a:(b:int)", "{\"a\":{\"b\":1e999}}", 1,
         "tvnio: a.b: the number 1e999 is out of range (document at line 1, column 16)\n"},
        {"a:int", std::string("{\"a\":\n\0}", 8), 1,
         "tvnio: document at line 2, column 1: a NUL byte\n"},
        {"a:int", "{\"a\":" + std::string(200, '[') + std::string(200, ']') + "}", 1,
         "tvnio: document at line 1, column 137: nested more than 132 deep, which no schema "
         "needs\n"},
        // A schema whose values are not all named cannot name them in a document.
        {"a:int (int)", "{\"a\":1}", 2,
         "tvnio: --json needs a name for every field and every repeated group: the int at line "
         "1, column 8 has none\n"},
        {"(a:int){2}", "{\"a\":1}", 2,
         "tvnio: --json needs a name for every field and every repeated group: the repeated "
         "group at line 1, column 1 has none\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        Spill(Temp("out.bin"), "precious");
        Spill(Temp("doc.json"), c.document);
        const Result r = Tvnio("encode --json --schema '" + c.schema + "' '" + Temp("doc.json") +
                               "' -o '" + Temp("out.bin") + "'");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(Slurp(Temp("out.bin")), "precious");
    }
    EXPECT_EQ(Tvnio("encode --json '" + Temp("doc.json") + "'").err,
              "tvnio: --json needs --schema or --schema-file\n");
}

// --recount: counts and raw{name} sizes from the data after them, written back in place.
TEST(Tvnio, RecountSetsCountsFromTheData) {
    const std::string schema = "n:ubyte a:(x:byte){n} b:(y:byte){n} m:ubyte r:raw{m}";
    const std::string lines =
        "{\"type\":\"ubyte\",\"value\":9,\"name\":\"n\"}\n"
        "{\"type\":\"byte\",\"value\":1,\"name\":\"a[0].x\"}\n"
        "{\"type\":\"byte\",\"value\":2,\"name\":\"a[1].x\"}\n"
        "{\"type\":\"byte\",\"value\":3,\"name\":\"b[0].y\"}\n"
        "{\"type\":\"byte\",\"value\":4,\"name\":\"b[1].y\"}\n"
        "{\"type\":\"ubyte\",\"value\":1,\"name\":\"m\"}\n"
        "{\"type\":\"raw\",\"value\":\"aabbcc\",\"name\":\"r\"}\n";
    const auto without = [](const std::string& text, const std::string& name) {
        std::istringstream in(text);
        std::string kept;
        for (std::string line; std::getline(in, line);)
            if (line.find("\"" + name + "\"") == std::string::npos) kept += line + "\n";
        return kept;
    };
    const std::string nested = "n:ubyte recs:(k:ubyte items:(v:byte){k}){n}";
    const struct {
        std::string schema, input;
        const char* hex;  // or the error
    } cases[] = {
        {schema, lines, "02 01 02 03 04 03 AA BB CC"},
        // A record's lines removed from both groups that "n" counts: they agree.
        {schema, without(without(lines, "a[1].x"), "b[1].y"), "01 01 03 03 AA BB CC"},
        {schema, without(lines, "a[1].x"),
         "tvnio: --recount: \"n\" would be 2 for \"b\" but is 1 for \"a\" (schema at line 1, "
         "column 1)\n"},
        {schema, "{\"n\":0,\"a\":[{\"x\":1}],\"b\":[{\"y\":2}],\"m\":0,\"r\":\"0102030405\"}",
         "01 01 02 05 01 02 03 04 05"},
        // A record removed, its inner rounds with it; indices need not follow on.
        {nested,
         "{\"type\":\"ubyte\",\"value\":3,\"name\":\"n\"}\n"
         "{\"type\":\"ubyte\",\"value\":0,\"name\":\"recs[0].k\"}\n"
         "{\"type\":\"byte\",\"value\":7,\"name\":\"recs[0].items[0].v\"}\n"
         "{\"type\":\"ubyte\",\"value\":5,\"name\":\"recs[2].k\"}\n"
         "{\"type\":\"byte\",\"value\":8,\"name\":\"recs[2].items[0].v\"}\n"
         "{\"type\":\"byte\",\"value\":9,\"name\":\"recs[2].items[1].v\"}\n",
         "02 01 07 02 08 09"},
        {nested, "{\"n\":3,\"recs\":[{\"k\":0,\"items\":[{\"v\":7}]}]}", "01 01 07"},
        {"n:ubyte a:(x:byte){n}",
         "{\"n\":0,\"a\":[" +
             [] {
                 std::string rounds;
                 for (int i = 0; i < 256; ++i)
                     rounds += std::string(i == 0 ? "" : ",") + "{\"x\":1}";
                 return rounds;
             }() +
             "]}",
         "tvnio: --recount: \"n\" would be 256, more than a ubyte holds (schema at line 1, "
         "column 1)\n"},
        // Rounds that take no bytes show no count: decoding reads one for any count above 0.
        // The field keeps its value, or takes that of another group it counts.
        {"n:ubyte g:(a:raw{0}){n}", "{\"n\":5,\"g\":[{\"a\":\"\"}]}", "05"},
        {"n:ubyte g:(a:raw{0}){n}",
         "{\"type\":\"ubyte\",\"value\":5,\"name\":\"n\"}\n"
         "{\"type\":\"raw\",\"value\":\"\",\"name\":\"g[0].a\"}\n",
         "05"},
        {"n:ubyte g:(a:raw{0}){n} h:(b:byte){n}",
         "{\"n\":2,\"g\":[{\"a\":\"\"}],\"h\":[{\"b\":7}]}", "01 07"},
        {"n:ubyte h:(b:byte){n} g:(a:raw{0}){n}",
         "{\"n\":2,\"h\":[{\"b\":7}],\"g\":[{\"a\":\"\"}]}", "01 07"},
        {"n:ubyte g:(a:raw{0}){n} h:(b:byte){n}", "{\"n\":2,\"g\":[{\"a\":\"\"}],\"h\":[]}",
         "tvnio: --recount: \"n\" would be 0 for \"h\" but is 1 or more for \"g\" (schema at "
         "line 1, column 1)\n"},
        {"n:ubyte h:(b:byte){n} g:(a:raw{0}){n}", "{\"n\":2,\"h\":[],\"g\":[{\"a\":\"\"}]}",
         "tvnio: --recount: \"n\" would be 1 for \"g\" but is 0 for \"h\" (schema at line 1, "
         "column 1)\n"},
        {"n:ubyte = 2 a:(x:byte){n}", "{\"n\":2,\"a\":[{\"x\":1}]}",
         "tvnio: --recount: the constant \"n\" would be 1, not 2 (schema at line 1, column 1)\n"},
        // A switch chose by the count's old value: a new one would choose again.
        {"n:ubyte s:switch n (1: (a:byte) else: ()) g:(x:byte){n}",
         "{\"n\":1,\"s\":{\"a\":5},\"g\":[{\"x\":1},{\"x\":2}]}",
         "tvnio: --recount: \"n\" would be 2 for \"g\" but is 1 for the switch at line 1, "
         "column 9\n"},
        {"n:ubyte s:switch n (1: (a:byte) else: ()) g:(x:byte){n}",
         "{\"type\":\"ubyte\",\"value\":1,\"name\":\"n\"}\n"
         "{\"type\":\"byte\",\"value\":5,\"name\":\"s.a\"}\n",
         "tvnio: --recount: \"n\" would be 0 for \"g\" but is 1 for the switch at line 1, "
         "column 9\n"},
        {"n:ubyte s:switch n (1: (a:byte) else: ()) g:(x:byte){n}",
         "{\"n\":1,\"s\":{\"a\":5},\"g\":[{\"x\":1}]}", "01 05 01"},
        {"n:ubyte s:switch n (0: () else: (g:(x:byte){n}))",
         "{\"n\":1,\"s\":{\"g\":[{\"x\":1},{\"x\":2}]}}", "02 01 02"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        Spill(Temp("out.bin"), "precious");
        Spill(Temp("in.json"), c.input);
        const Result r = Tvnio("encode --recount --schema '" + c.schema + "' '" + Temp("in.json") +
                               "' -o '" + Temp("out.bin") + "'");
        const bool fails = std::string(c.hex).rfind("tvnio:", 0) == 0;
        EXPECT_EQ(r.status, fails ? 1 : 0) << r.err;
        EXPECT_EQ(r.err, fails ? c.hex : "");
        EXPECT_EQ(fails ? Slurp(Temp("out.bin")) : Hex(Slurp(Temp("out.bin"))),
                  fails ? "precious" : c.hex);
    }
    // A count whose bytes went to the file before the rounds ended is written there.
    std::string many = "{\"type\":\"int\",\"value\":0,\"name\":\"n\"}\n";
    for (int i = 0; i < 10000; ++i)
        many += "{\"type\":\"long\",\"value\":" + std::to_string(i) + ",\"name\":\"r[" +
                std::to_string(i) + "].v\"}\n";
    Spill(Temp("many.json"), many);
    const Result large = Tvnio("encode --recount --schema 'n:int r:(v:long){n}' '" +
                               Temp("many.json") + "' -o '" + Temp("many.bin") + "'");
    EXPECT_EQ(large.status, 0) << large.err;
    const std::string bytes = Slurp(Temp("many.bin"));
    ASSERT_EQ(bytes.size(), 4U + 80000U);
    EXPECT_EQ(Hex(bytes.substr(0, 4)), "00 00 27 10");
    EXPECT_EQ(Hex(bytes.substr(bytes.size() - 2)), "27 0F");
    // Usage: a schema, a file to rewrite, names to find rounds by.
    Spill(Temp("in.json"), lines);
    const struct {
        std::string args;
        const char* err;
    } usage[] = {
        {"encode --recount '" + Temp("in.json") + "' -o '" + Temp("out.bin") + "'",
         "tvnio: --recount needs --schema or --schema-file\n"},
        {"encode --recount --schema '" + schema + "' '" + Temp("in.json") + "'",
         "tvnio: --recount needs -o FILE, a file that it writes whole before it replaces it\n"},
        {"encode --recount --schema '" + schema + "' '" + Temp("in.json") + "' -o /dev/null",
         "tvnio: --recount needs -o FILE, a file that it writes whole before it replaces it\n"},
        {"encode --recount --schema 'n:ubyte (x:byte){n}' '" + Temp("in.json") + "' -o '" +
             Temp("out.bin") + "'",
         "tvnio: --recount needs a name for every field and every repeated group: the repeated "
         "group at line 1, column 9 has none\n"},
    };
    for (const auto& u : usage) {
        Spill(Temp("out.bin"), "precious");
        const Result r = Tvnio(u.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, u.err);
        EXPECT_EQ(Slurp(Temp("out.bin")), "precious");
    }
}

TEST(Tvnio, SchemasNestAtMost64Deep) {
    const auto nested = [](int depth) {
        return std::string(static_cast<std::size_t>(depth), '(') + "int" +
               std::string(static_cast<std::size_t>(depth), ')');
    };
    Spill(Temp("one.bin"), FromHex("00 00 00 05"));
    Spill(Temp("64.schema"), nested(64));
    const Result deepest =
        Tvnio("decode --schema-file '" + Temp("64.schema") + "' '" + Temp("one.bin") + "'");
    EXPECT_EQ(deepest.status, 0) << deepest.err;
    EXPECT_EQ(deepest.out, "{\"offset\":0,\"type\":\"int\",\"value\":5}\n");
    for (const std::string& schema : {nested(65), std::string(1000000, '(')}) {
        Spill(Temp("deep.schema"), schema);
        const Result r =
            Tvnio("decode --schema-file '" + Temp("deep.schema") + "' '" + Temp("one.bin") + "'");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "tvnio: schema at line 1, column 65: groups nest deeper than 64\n");
    }
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// encode -o FILE replaces FILE only with a stream written in full; a failure leaves it, and
// its folder, as they were.
TEST(Tvnio, EncodeReplacesItsOutputOnlyWhenAllIsWritten) {
    namespace fs = std::filesystem;
    const std::string folder = Temp("folder");
    fs::remove_all(folder);
    fs::create_directory(folder);
    const std::string file = folder + "/out.bin";
    const std::string link = folder + "/link.bin";
    Spill(file, "precious");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("out.bin", link);
    Spill(Temp("good.json"), "{\"type\":\"int\",\"value\":1}\n{\"type\":\"int\",\"value\":2}\n");
    Spill(Temp("bad.json"), "{\"type\":\"int\",\"value\":1}\n{\"type\":\"int\",\"value\":\"x\"}\n");

    for (const std::string& target : {file, link}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(Tvnio("encode '" + Temp("bad.json") + "' -o '" + target + "'").status, 1);
        EXPECT_EQ(Slurp(file), "precious");
        EXPECT_EQ(Tvnio("encode '" + Temp("nothing.json") + "' -o '" + target + "'").status, 2);
        EXPECT_EQ(Slurp(file), "precious");
        // A closed standard input cannot be read (the temporary file must not take its place).
        const Result closed = Tvnio("encode -o '" + target + "' <&-");
        EXPECT_EQ(closed.status, 2);
        EXPECT_EQ(closed.err, "tvnio: cannot read standard input: Bad file descriptor\n");
        EXPECT_EQ(Slurp(file), "precious");
        EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"link.bin", "out.bin"}));
    }
    // Through the link: the file it names is replaced, the link stays a link.
    const Result r = Tvnio("encode '" + Temp("good.json") + "' -o '" + link + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Hex(Slurp(file)), "00 00 00 01 00 00 00 02");
    EXPECT_EQ(fs::status(file).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"link.bin", "out.bin"}));
    // A file that may not be written to stays as it is (root may write anything).
    if (::geteuid() != 0) {
        fs::permissions(file, fs::perms::owner_read);
        EXPECT_EQ(Tvnio("encode '" + Temp("good.json") + "' -o '" + file + "'").status, 2);
        EXPECT_EQ(Hex(Slurp(file)), "00 00 00 01 00 00 00 02");
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    }
    // A new file.
    const std::string fresh = folder + "/fresh.bin";
    EXPECT_EQ(Tvnio("encode '" + Temp("good.json") + "' -o '" + fresh + "'").status, 0);
    EXPECT_EQ(Hex(Slurp(fresh)), "00 00 00 01 00 00 00 02");
    fs::remove_all(folder);
}

// A write that fails part-way (here the file size limit, with SIGXFSZ ignored, so that the
// write says EFBIG) leaves the file as it was, and says so with the real reason.
TEST(Tvnio, EncodeKeepsItsOutputWhenAWriteFailsPartWay) {
    namespace fs = std::filesystem;
    const std::string folder = Temp("folder");
    fs::remove_all(folder);
    fs::create_directory(folder);
    const std::string file = folder + "/out.bin";
    Spill(file, "precious");
    std::string lines;  // 80 000 bytes of output, more than a buffer holds
    for (int i = 0; i < 20000; ++i)
        lines += "{\"type\":\"int\",\"value\":" + std::to_string(i) + "}\n";
    Spill(Temp("many.json"), lines);
    const std::string command = "ulimit -f 1 && trap '' XFSZ && exec '" + Tool() + "' encode '" +
                                Temp("many.json") + "' -o '" + file + "' >/dev/null 2>'" +
                                Temp("stderr") + "'";
    const int raw = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
    EXPECT_EQ(Slurp(Temp("stderr")), "tvnio: writing " + file + " failed: File too large\n");
    EXPECT_EQ(Slurp(file), "precious");
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"out.bin"});
    fs::remove_all(folder);
}

// The file replaced keeps its owner and group where the process may give them: root may.
TEST(Tvnio, EncodeKeepsTheOwnerOfTheFileItReplaces) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another owner";
    const std::string file = Temp("owned.bin");
    Spill(file, "precious");
    ASSERT_EQ(::chown(file.c_str(), 65534, 65533), 0);
    ASSERT_EQ(::chmod(file.c_str(), 04640), 0);
    Spill(Temp("one.json"), "{\"type\":\"int\",\"value\":1}\n");
    const Result r = Tvnio("encode '" + Temp("one.json") + "' -o '" + file + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Hex(Slurp(file)), "00 00 00 01");
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 65534U);
    EXPECT_EQ(status.st_gid, 65533U);
    EXPECT_EQ(status.st_mode & 07777, 04640U);
    std::remove(file.c_str());
}

std::uint32_t FloatBits(std::mt19937_64& rng) {
    for (;;) {
        const auto bits = static_cast<std::uint32_t>(rng());
        if ((bits & 0x7F800000U) != 0x7F800000U) return bits;  // finite
    }
}

// The decimal of every float reads back as that float, so a line with its "bits" removed
// still encodes to the same bytes.
TEST(Tvnio, FloatDecimalsAreExactWithoutTheirBits) {
    std::mt19937_64 rng(20261223);
    // Once printed as 7.038531e-26 and read as 15ae43fe; and a negative zero, which JSON
    // parsers take for the integer 0 when it is printed as -0.
    std::string bytes = FromHex("15 AE 43 FD 80 00 00 00");
    std::string schema = "float float";
    for (int i = 0; i < 20000; ++i) {
        const std::uint32_t bits = FloatBits(rng);
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<char>(bits >> shift));
        schema += " float";
    }
    for (const std::uint64_t doubleBits : {0x3FB999999999999AULL, 0x8000000000000000ULL}) {
        for (int shift = 56; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<char>(doubleBits >> shift));
        schema += " double";
    }
    Spill(Temp("floats.bin"), bytes);
    Spill(Temp("floats.schema"), schema);
    const Result decoded =
        Tvnio("decode --schema-file '" + Temp("floats.schema") + "' '" + Temp("floats.bin") + "'");
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    std::string withoutBits;
    std::istringstream lines(decoded.out);
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find(",\"bits\"");
        withoutBits += (at == std::string::npos ? line : line.substr(0, at) + "}") + "\n";
    }
    Spill(Temp("floats.json"), withoutBits);
    const Result encoded = Tvnio("encode '" + Temp("floats.json") + "'");
    ASSERT_EQ(encoded.status, 0) << encoded.err;
    EXPECT_TRUE(encoded.out == bytes) << "some decimal read back as another float";
}

// Every write is checked, the last flush included: a full disk is a failure, never success.
TEST(Tvnio, AnOutputThatCannotBeWrittenFails) {
    Spill(Temp("one.bin"), FromHex("00 00 00 07"));
    Spill(Temp("one.json"), "{\"type\":\"int\",\"value\":7}\n");
    // And more than a buffer holds, so that a write fails long before the last flush.
    Spill(Temp("many.bin"), std::string(100000, '\x07'));
    std::string lines;
    for (int i = 0; i < 20000; ++i) lines += "{\"type\":\"long\",\"value\":7}\n";
    Spill(Temp("many.json"), lines);
    const Result cases[] = {
        Tvnio("decode --schema int '" + Temp("one.bin") + "'", "/dev/full"),
        Tvnio("dump --schema int '" + Temp("one.bin") + "'", "/dev/full"),
        Tvnio("encode '" + Temp("one.json") + "'", "/dev/full"),
        Tvnio("decode --schema '(int)*' '" + Temp("many.bin") + "'", "/dev/full"),
        Tvnio("encode '" + Temp("many.json") + "'", "/dev/full"),
    };
    for (const Result& r : cases) {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "tvnio: writing standard output failed: No space left on device\n");
    }
    for (const char* json : {"one.json", "many.json"}) {
        const Result named = Tvnio("encode '" + Temp(json) + "' -o /dev/full");
        EXPECT_EQ(named.status, 1);
        EXPECT_EQ(named.err, "tvnio: writing /dev/full failed: No space left on device\n");
    }
}

TEST(Tvnio, VersionComesFromTheBuild) {
    const Result r = Tvnio("--version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("tvnio ") + TVNIOU_VERSION_STRING + "\n");
}

TEST(Tvnio, HelpDescribesItAll) {
    const Result r = Tvnio("--help");
    EXPECT_EQ(r.status, 0);
    for (const char* word :
         {"decode", "encode", "dump", "--schema-file", "SCHEMA", "EXIT STATUS", "bits", "{name}",
          "{N}", ")*", "name:type", "# starts a comment", "NO_COLOR", "records[2].label"}) {
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    }
    for (const char* word : {"raw{N}", "switch", "else", "= LITERAL", "--offset", "--rest",
                             "--int64-strings", "JSON DOCUMENT", "--json", "--int64-numbers"}) {
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    }
}

// Runs tvnio with its standard input and output on pipes that the test holds.
class Piped {
public:
    // With `nonBlocking`, the tool's standard input is a non-blocking pipe, as some callers
    // leave it.
    explicit Piped(std::vector<std::string> args, bool nonBlocking = false) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return;
        if (nonBlocking) ::fcntl(in[0], F_SETFL, O_NONBLOCK);
        std::string tool = Tool();
        std::vector<char*> argv{tool.data()};
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        m_child = ::fork();
        if (m_child == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::close(in[0]), ::close(in[1]), ::close(out[0]), ::close(out[1]);
            ::execv(tool.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(in[0]), ::close(out[1]);
        m_in = in[1], m_out = out[0];
    }
    ~Piped() {
        CloseInput();
        if (m_out >= 0) ::close(m_out);
        if (m_child > 0) {
            ::kill(m_child, SIGKILL);
            ::waitpid(m_child, nullptr, 0);
        }
    }

    void Send(const std::string& bytes) {
        ASSERT_EQ(::write(m_in, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void CloseInput() {
        if (m_in >= 0) ::close(m_in);
        m_in = -1;
    }
    // What the tool prints until `lines` more whole lines have come, the output ends, or five
    // seconds have passed.
    std::string Lines(int lines) {
        std::string got;
        char buffer[4096];
        while (std::count(got.begin(), got.end(), '\n') < lines) {
            pollfd ready{m_out, POLLIN, 0};
            if (::poll(&ready, 1, 5000) != 1) break;
            const ssize_t n = ::read(m_out, buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }
    // The exit status, once the tool has ended (within ten seconds).
    int Status() {
        for (int waited = 0; waited < 1000; ++waited) {
            int status = 0;
            if (::waitpid(m_child, &status, WNOHANG) == m_child) {
                m_child = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            ::usleep(10000);
        }
        return -1;
    }

private:
    pid_t m_child = -1;
    int m_in = -1, m_out = -1;
};

// On a pipe, each value's line is out before the tool waits for more: a writer can send a
// record, wait for its lines, and only then send the next.
TEST(Tvnio, PrintsEachValueBeforeWaitingForMore) {
    const std::string first = FromHex("00 00 00 07 00 02 68 69");
    const std::string second = FromHex("00 00 00 08 00 01 21");
    {
        Piped tool({"decode", "--schema", "(id:int label:utf)*"});
        tool.Send(first);
        EXPECT_EQ(tool.Lines(2),
                  "{\"offset\":0,\"name\":\"id\",\"type\":\"int\",\"value\":7}\n"
                  "{\"offset\":4,\"name\":\"label\",\"type\":\"utf\",\"value\":\"hi\"}\n");
        tool.Send(second.substr(0, 5));  // half a record: its int, and one byte of the string
        EXPECT_EQ(tool.Lines(1), "{\"offset\":8,\"name\":\"id\",\"type\":\"int\",\"value\":8}\n");
        tool.Send(second.substr(5));
        EXPECT_EQ(tool.Lines(1),
                  "{\"offset\":12,\"name\":\"label\",\"type\":\"utf\",\"value\":\"!\"}\n");
        tool.CloseInput();
        EXPECT_EQ(tool.Lines(1), "");
        EXPECT_EQ(tool.Status(), 0);
    }
    {
        Piped tool({"decode", "--schema", "(id:int)*"}, true);
        tool.Send(first.substr(0, 4));
        EXPECT_EQ(tool.Lines(1), "{\"offset\":0,\"name\":\"id\",\"type\":\"int\",\"value\":7}\n");
        tool.Send(second.substr(0, 4));
        EXPECT_EQ(tool.Lines(1), "{\"offset\":4,\"name\":\"id\",\"type\":\"int\",\"value\":8}\n");
        tool.CloseInput();
        EXPECT_EQ(tool.Status(), 0);
    }
    {
        Piped tool({"dump", "--schema", "(id:int label:utf)*"});
        tool.Send(first);
        EXPECT_EQ(tool.Lines(2),
                  "         0  00 00 00 07                   id                7\n"
                  "         4  00 02 68 69                   label             \"hi\"\n");
        tool.Send(second);
        EXPECT_EQ(tool.Lines(2),
                  "         8  00 00 00 08                   id                8\n"
                  "        12  00 01 21                      label             \"!\"\n");
        tool.CloseInput();
        EXPECT_EQ(tool.Status(), 0);
    }
}

// -o names of standard output, on a pipe: the system's links lead to the pipe, which is written
// in place.
TEST(Tvnio, EncodeWritesToAPipeThroughItsNames) {
    for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        if (!std::filesystem::exists(name)) continue;
        SCOPED_TRACE(name);
        Piped tool({"encode", "-o", name});
        tool.Send("{\"type\":\"int\",\"value\":7}\n");
        tool.CloseInput();
        EXPECT_EQ(Hex(tool.Lines(1)), "00 00 00 07");
        EXPECT_EQ(tool.Status(), 0);
    }
}

// encode on a non-blocking standard input that has nothing yet waits for its lines.
TEST(Tvnio, EncodeWaitsForANonBlockingInput) {
    Piped tool({"encode"}, true);
    // A tool that has given up makes Send fail, not end this test (the tool keeps SIGPIPE).
    const auto pipeSignal = ::signal(SIGPIPE, SIG_IGN);
    ::usleep(200000);  // the tool finds nothing to read
    tool.Send("{\"type\":\"int\",\"value\":7}\n");
    ::usleep(100000);
    tool.Send("{\"type\":\"int\",\"value\":8}\n");
    tool.CloseInput();
    EXPECT_EQ(Hex(tool.Lines(1)), "00 00 00 07 00 00 00 08");
    EXPECT_EQ(tool.Status(), 0);
    ::signal(SIGPIPE, pipeSignal);
}

// A non-blocking standard output (as some callers leave a pipe) that is full is waited for:
// every line comes out, and the exit status is 0.
TEST(Tvnio, WaitsForANonBlockingOutputThatIsFull) {
    Spill(Temp("many.bin"), std::string(400000, '\x07'));  // 100 000 lines, megabytes of them
    std::string tool = Tool(), decode = "decode", schema = "--schema", star = "(int)*",
                file = Temp("many.bin");
    char* argv[] = {tool.data(), decode.data(), schema.data(), star.data(), file.data(), nullptr};
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    ::fcntl(out[1], F_SETFL, O_NONBLOCK);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]), ::close(out[1]);
        ::execv(tool.c_str(), argv);
        ::_exit(127);
    }
    ::close(out[1]);
    ::usleep(200000);  // the pipe fills while nothing reads it
    std::string got;
    char buffer[65536];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        got.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    EXPECT_EQ(std::count(got.begin(), got.end(), '\n'), 100000);
}

// Runs tvnio with `args` and the bytes of `file` on its standard input through a pipe.
Result TvnioFromAPipe(const std::string& args, const std::string& file) {
    const std::string out = Temp("stdout"), err = Temp("stderr");
    const std::string command =
        "cat '" + file + "' | '" + Tool() + "' " + args + " >'" + out + "' 2>'" + err + "'";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(out), Slurp(err)};
}

// Hex as decode prints it.
std::string LowerHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        hex += digits[static_cast<unsigned char>(c) >> 4];
        hex += digits[static_cast<unsigned char>(c) & 0xF];
    }
    return hex;
}

std::string BigEndian32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

// Arrays over 1 MiB are converted and printed piece by piece; a character array's surrogate
// pairs stay pairs across the pieces. Up to 1 MiB, a value is printed whole or not at all.
TEST(Tvnio, LargeArraysArePrintedInPieces) {
    std::string payload;
    for (std::size_t i = 0; i < (3U << 20) + 5; ++i) payload += static_cast<char>(i * 7 + i / 256);
    std::string units =
        FromHex("61 00");  // then pairs, so that one straddles the end of each 1 MiB piece
    std::string text = "a";
    for (int i = 0; i < 700000; ++i) units += FromHex("3D D8 00 DE"), text += "\xF0\x9F\x98\x80";
    const std::string bytes = BigEndian32(static_cast<std::uint32_t>(payload.size())) + payload +
                              BigEndian32(static_cast<std::uint32_t>(units.size() / 2)) + units;
    Spill(Temp("big.bin"), bytes);
    const std::string expected = "{\"offset\":0,\"type\":\"bytes\",\"value\":\"" +
                                 LowerHex(payload) +
                                 "\"}\n{\"offset\":" + std::to_string(4 + payload.size()) +
                                 ",\"type\":\"chars\",\"value\":\"" + text + "\"}\n";
    for (const Result& r : {Tvnio("decode --schema 'bytes chars' '" + Temp("big.bin") + "'"),
                            TvnioFromAPipe("decode --schema 'bytes chars'", Temp("big.bin"))}) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out == expected) << r.out.substr(0, 200);
    }

    // In a document, inside their members.
    const std::string document =
        "{\n  \"b\": \"" + LowerHex(payload) + "\",\n  \"c\": \"" + text + "\"\n}\n";
    const Result doc = TvnioFromAPipe("decode --json --schema 'b:bytes c:chars'", Temp("big.bin"));
    EXPECT_EQ(doc.status, 0) << doc.err;
    EXPECT_TRUE(doc.out == document) << doc.out.substr(0, 200);

    // Cut inside the first array, after more than a piece: on a pipe its line is begun and
    // left without its end; where the size is known, it is not begun.
    const std::size_t cut = 4 + (5U << 19);
    Spill(Temp("cut.bin"), bytes.substr(0, cut));
    const Result cutDoc =
        TvnioFromAPipe("decode --json --schema 'b:bytes c:chars'", Temp("cut.bin"));
    EXPECT_EQ(cutDoc.status, 1);
    EXPECT_TRUE(cutDoc.out == document.substr(0, 10 + 2 * (cut - 4))) << cutDoc.out.size();
    const Result piped = TvnioFromAPipe("decode --schema 'bytes chars'", Temp("cut.bin"));
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.err,
              "tvnio: value 0 (bytes) at byte 0 is cut short: 3145733 bytes needed, "
              "2621440 left at byte 4; its line is cut short\n");
    // The line so far: everything up to the last byte that arrived, and no newline.
    const std::size_t head = std::string("{\"offset\":0,\"type\":\"bytes\",\"value\":\"").size();
    EXPECT_TRUE(piped.out == expected.substr(0, head + 2 * (cut - 4))) << piped.out.size();
    const Result file = Tvnio("decode --schema 'bytes chars' '" + Temp("cut.bin") + "'");
    EXPECT_EQ(file.status, 1);
    EXPECT_EQ(file.err,
              "tvnio: value 0 (bytes) at byte 0 is cut short: 3145733 bytes needed, "
              "2621440 left at byte 4\n");
    EXPECT_EQ(file.out, "");
    // dump: the line of an array in pieces, whole, and a failure's view after it.
    Spill(Temp("then.bin"), bytes.substr(0, 4 + payload.size()) + FromHex("00 01"));
    const Result dumped = TvnioFromAPipe("dump --schema 'bytes int'", Temp("then.bin"));
    EXPECT_EQ(dumped.status, 1);
    EXPECT_TRUE(dumped.out == "         0  00 30 00 05 ... (3145737 bytes)  bytes             \"" +
                                  LowerHex(payload) +
                                  "\"\nthe next 2 bytes, at byte 3145737:\n   3145737  00 01" +
                                  std::string(47 - 5, ' ') + "  |..|\n")
        << dumped.out.substr(0, 100) << "..." << dumped.out.substr(dumped.out.size() - 100);
    // A value of exactly 1 MiB is one piece: printed whole.
    Spill(Temp("mib.bin"), BigEndian32(1U << 20) + payload.substr(0, 1U << 20));
    const Result mib = TvnioFromAPipe("decode --schema bytes", Temp("mib.bin"));
    EXPECT_EQ(mib.status, 0) << mib.err;
    EXPECT_TRUE(mib.out == "{\"offset\":0,\"type\":\"bytes\",\"value\":\"" +
                               LowerHex(payload.substr(0, 1U << 20)) + "\"}\n");
    // A value of up to 1 MiB that the input ends inside: nothing of it on a pipe either.
    Spill(Temp("short.bin"), FromHex("00 00 00 07 00 10 00 00") + std::string(1000, 'x'));
    const Result whole = TvnioFromAPipe("decode --schema 'int bytes'", Temp("short.bin"));
    EXPECT_EQ(whole.status, 1);
    EXPECT_EQ(whole.out, "{\"offset\":0,\"type\":\"int\",\"value\":7}\n");
    EXPECT_EQ(whole.err,
              "tvnio: value 1 (bytes) at byte 4 is cut short: 1048576 bytes needed, 1000 "
              "left at byte 8\n");
}

// Where the input's size is not known, a count is not held against the bytes left: a count too
// large for the data runs into the end of the input inside its group. Bytes left over are
// counted to the end either way.
TEST(Tvnio, CountsOnAPipeRunIntoTheEndOfTheInput) {
    const struct {
        const char* schema;
        const char* hex;
        const char* fileErr;
        const char* pipeErr;
        int pipeLines;
    } cases[] = {
        {"n:int (int){n}", "00 00 00 03 00 00 00 01",
         "tvnio: bad count at byte 4: \"n\" is 3, but the 4 bytes left hold it at most 1 times (4 "
         "bytes or more each)\n",
         "tvnio: value 2 (int) at byte 8 is cut short: 4 bytes needed, 0 left at byte "
         "8\n",
         2},
        {"n:int (int){n}", "FF FF FF FF",
         "tvnio: bad count at byte 4: \"n\" is -1, and a count cannot be negative\n",
         "tvnio: bad count at byte 4: \"n\" is -1, and a count cannot be negative\n", 1},
        {"byte bytes", "01 00 00 01 00 AA",
         "tvnio: value 1 (bytes) at byte 1 is cut short: 256 bytes needed, 1 left at "
         "byte 5\n",
         "tvnio: value 1 (bytes) at byte 1 is cut short: 256 bytes needed, 1 left at "
         "byte 5\n",
         1},
        {"int", "00 00 00 01 05 06 07", "tvnio: 3 bytes left over at byte 4\n",
         "tvnio: 3 bytes left over at byte 4\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.schema);
        Spill(Temp("case.bin"), FromHex(c.hex));
        const std::string args = std::string("decode --schema '") + c.schema + "'";
        const Result file = Tvnio(args + " '" + Temp("case.bin") + "'");
        EXPECT_EQ(file.status, 1);
        EXPECT_EQ(file.err, c.fileErr);
        const Result piped = TvnioFromAPipe(args, Temp("case.bin"));
        EXPECT_EQ(piped.status, 1);
        EXPECT_EQ(piped.err, c.pipeErr);
        EXPECT_EQ(std::count(piped.out.begin(), piped.out.end(), '\n'), c.pipeLines) << piped.out;
    }
    // Standard input that is a file has its size known too, from where it is read.
    Spill(Temp("count.bin"), FromHex("00 00 00 03 00 00 00 01"));
    EXPECT_EQ(Tvnio("decode --schema 'n:int (int){n}' < '" + Temp("count.bin") + "'").err,
              "tvnio: bad count at byte 4: \"n\" is 3, but the 4 bytes left hold it at most 1 "
              "times (4 bytes or more each)\n");
}

// After bad data, dump shows the 64 bytes from where the trouble is, from a pipe as from a
// file: those that the failing value took, kept, and then those after it.
TEST(Tvnio, DumpShowsTheBytesOfTheTroubleFromAPipe) {
    std::string many;
    for (int i = 0; i < 100; ++i) many += static_cast<char>(i);
    const struct {
        const char* schema;
        std::string bytes;
    } cases[] = {
        // A string that is malformed at its second byte, with bytes after it.
        {"int utf int", FromHex("00 00 00 01 00 05 41 80 42 43 44 45 46 47")},
        // A string cut short after more than 64 bytes.
        {"int utf", FromHex("00 00 00 01 01 00") + many},
        // An array cut short, and an identifier.
        {"bytes", FromHex("00 00 00 64") + many.substr(0, 70)},
        {"short uuid", many.substr(0, 12)},
        {"int", many},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.schema);
        Spill(Temp("case.bin"), c.bytes);
        const std::string args = std::string("dump --schema '") + c.schema + "'";
        const Result file = Tvnio(args + " '" + Temp("case.bin") + "'");
        const Result piped = TvnioFromAPipe(args, Temp("case.bin"));
        EXPECT_EQ(file.status, 1);
        EXPECT_EQ(piped.status, 1);
        EXPECT_EQ(piped.err, file.err);
        // The same lines, offsets aligned to the file's size on the one, to 10 on the other.
        const auto unpadded = [](const std::string& text) {
            std::string out;
            std::istringstream in(text);
            for (std::string line; std::getline(in, line);)
                out += line.substr(std::min(line.find_first_not_of(' '), line.size())) + "\n";
            return out;
        };
        EXPECT_EQ(unpadded(piped.out), unpadded(file.out));
        EXPECT_NE(file.out.find("the next "), std::string::npos) << file.out;
    }
    Spill(Temp("string.bin"), FromHex("00 00 00 01 01 00") + many);
    const Result string = TvnioFromAPipe("dump --schema 'int utf'", Temp("string.bin"));
    EXPECT_EQ(string.out,
              "         0  00 00 00 01                   int               1\n"
              "the next 64 bytes, at byte 4:\n"
              "         4  01 00 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d  |................|\n"
              "        20  0e 0f 10 11 12 13 14 15 16 17 18 19 1a 1b 1c 1d  |................|\n"
              "        36  1e 1f 20 21 22 23 24 25 26 27 28 29 2a 2b 2c 2d  |.. !\"#$%&'()*+,-|\n"
              "        52  2e 2f 30 31 32 33 34 35 36 37 38 39 3a 3b 3c 3d  |./0123456789:;<=|\n");
}

// A string of many U+0000 in their one-byte form (00) is well formed, although its shortest
// form (C0 80 each) would be too long for a string: it keeps its bytes.
TEST(Tvnio, AStringWhoseShortestFormIsTooLongKeepsItsBytes) {
    const std::string bytes = FromHex("9C 40") + std::string(40000, '\0');
    Spill(Temp("nul.bin"), bytes);
    const Result decoded = Tvnio("decode --schema utf '" + Temp("nul.bin") + "'");
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    EXPECT_NE(decoded.out.find(",\"encoded\":\"9c400000"), std::string::npos);
    Spill(Temp("nul.json"), decoded.out);
    const Result encoded = Tvnio("encode '" + Temp("nul.json") + "'");
    EXPECT_EQ(encoded.status, 0) << encoded.err;
    EXPECT_TRUE(encoded.out == bytes);
}

// A read that fails (an I/O error) is bad usage, as an input that cannot be opened is: the
// values before it stay printed, and the input is named. (Reading address 0 of the process's
// own memory is an I/O error.)
TEST(Tvnio, AFileThatSaysItHoldsNoBytesIsReadAsAPipe) {
    if (!std::filesystem::exists("/proc/version")) GTEST_SKIP() << "no /proc/version";
    // "Linux ...": a count of 76 ('L') bytes, which the file's size (0) would refuse.
    const Result r = Tvnio("decode --schema 'n:ubyte (ubyte){n} (ubyte)*' /proc/version");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Names(r.out).front(), "n");
}

TEST(Tvnio, AReadErrorIsNamed) {
    if (!std::filesystem::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem";
    for (const char* command : {"decode --schema int", "dump --schema '(int)*'"}) {
        const Result r = Tvnio(std::string(command) + " /proc/self/mem");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "tvnio: cannot read /proc/self/mem: Input/output error\n");
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
