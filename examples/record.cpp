// SPDX-License-Identifier: MIT
// Writes a small record to a file, shows the file's bytes group by group, and reads it back.
//
//   record [FILE]      (default: record.bin in the current directory)
#include <tarvon/TvnIOu.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using tarvon::io::CDataInputStream;
using tarvon::io::CDataOutputStream;

// Groups are kept in write order without a start: each begins where the one before it ended, the
// first at 0. With ends 4 and 10, the second covers bytes 4 to 9.
struct Group {
    int end;            // Size() after the value
    std::string label;  // what the bytes are
};

}  // namespace

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : "record.bin";
    // In modified UTF-8 the emoji takes six bytes, two surrogates of three each, instead of four,
    // so this text fills 11 bytes after its count, not 9.
    const std::string name = "Zo\u00EB \U0001F600";  // UTF-8
    const char scan[] = {'\x01', '\x02', '\x7F', '\xFF'};
    const tarvon::utility::CUUID id(
        "\x10\x32\x54\x76\x98\xBA\xDC\xFE\x01\x23\x45\x67\x89\xAB\xCD\xEF");

    std::vector<Group> groups;
    try {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        CDataOutputStream out(file);
        // Size() is read when note runs, so each call must directly follow its write; a missing
        // call would merge two values into one group.
        auto note = [&](const std::string& label) { groups.push_back({out.Size(), label}); };
        out.WriteInt(7);
        note("WriteInt(7)");
        out.WriteString(name);
        note("WriteString(\"" + name + "\"): byte count, then modified UTF-8");
        out.WriteDouble(36.6);
        note("WriteDouble(36.6): the IEEE 754 bit pattern");
        out.WriteBoolean(true);
        note("WriteBoolean(true)");
        out.WriteShort(-2);
        note("WriteShort(-2)");
        out.WriteChar(u'\u20AC');
        note("WriteChar(U+20AC)");
        out.WriteLong(-9000000000LL);
        note("WriteLong(-9000000000)");
        out.WriteFloat(0.1f);
        note("WriteFloat(0.1f)");
        out.WriteByteArray(scan, 4);
        note("WriteByteArray(4 bytes): count, then the bytes");
        out.WriteCharArray(u"Hi", 2);
        note("WriteCharArray(\"Hi\"): count of units, then each unit low byte first");
        out.WriteUUID(id);
        note("WriteUUID: its 16 bytes");
        // Flushing first lets a failed write of buffered bytes show in the state tested next.
        // Leaving this block closes the file before it is opened again for reading.
        out.Flush();
        if (!file) {
            std::cerr << "record: cannot write " << path << '\n';
            return 1;
        }
    } catch (const tarvon::CTvnException& e) {
        std::cerr << "record: writing failed: " << e.what() << '\n';
        return 1;
    }

    std::ifstream bytesIn(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string bytes((std::istreambuf_iterator<char>(bytesIn)),
                            std::istreambuf_iterator<char>());
    std::cout << path << ": " << bytes.size() << " bytes\n";
    int start = 0;
    for (const auto& g : groups) {
        std::string hex;
        for (int i = start; i < g.end; ++i) {
            // Room for two hex digits, a space and the terminating null. Without the cast, 0xFF in
            // a signed char would widen to a negative int and format as FFFFFFFF, cut to fit.
            char pair[4];
            std::snprintf(pair, sizeof pair, "%02X ",
                          static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]));
            hex += pair;
        }
        // The 48 columns hold 16 bytes at three characters each, which the UUID fills exactly.
        std::printf("  %4d  %-48s %s\n", start, hex.c_str(), g.label.c_str());
        start = g.end;
    }

    // The reads must repeat the writes in the same order and with matching types.
    try {
        std::ifstream file(path, std::ios::binary);
        CDataInputStream in(file);
        std::cout << "read back:\n";
        std::cout << "  ReadInt        " << in.ReadInt() << '\n';
        std::cout << "  ReadString     \"" << in.ReadString() << "\"\n";
        // Seventeen significant digits tell any two doubles apart: 36.6 shows as
        // 36.600000000000001. For the float below nine suffice: 0.100000001.
        std::printf("  ReadDouble     %.17g\n", in.ReadDouble());
        std::cout << "  ReadBoolean    " << std::boolalpha << in.ReadBoolean() << '\n';
        std::cout << "  ReadShort      " << in.ReadShort() << '\n';
        std::printf("  ReadChar       U+%04X\n", static_cast<unsigned>(in.ReadChar()));
        std::cout << "  ReadLong       " << in.ReadLong() << '\n';
        std::printf("  ReadFloat      %.9g\n", static_cast<double>(in.ReadFloat()));
        const std::vector<char> scanBack = in.ReadByteArray();
        std::cout << "  ReadByteArray  " << scanBack.size() << " bytes\n";
        const std::u16string hi = in.ReadCharArray();
        std::cout << "  ReadCharArray  " << hi.size() << " units"
                  << (hi == u"Hi" ? ", \"Hi\"" : ", DIFFERENT") << '\n';
        std::cout << "  ReadUUID       " << (in.ReadUUID() == id ? "same identifier" : "DIFFERENT")
                  << '\n';
        in.ReadByte();  // the record is over: this runs off the end
        // Reached only if ReadByte() returns; the expected exit is the CEOFException handler,
        // which must stand before the one for its base class.
        std::cerr << "record: the file is longer than the record\n";
        return 1;
    } catch (const tarvon::io::CEOFException& e) {
        std::cout << "then " << e.what() << ", as expected at the end of the file\n";
    } catch (const tarvon::CTvnException& e) {
        std::cerr << "record: reading failed: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
