// SPDX-License-Identifier: MIT
// Writes a file of tagged records: a magic number and a version, a count, that many shapes
// (each a kind byte, a label and the geometry that its kind says), then a preview image as a
// blob whose length comes first: the kind of file that drawing.schema reads.
//
//   drawing [FILE]      (default: drawing.bin in the current directory)
#include <tarvon/TvnIOu.h>

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

enum Kind : signed char { kCircle = 1, kRectangle = 2 };

struct Shape {
    Kind kind;
    std::string label;  // UTF-8
    double a;           // a circle's radius, a rectangle's width
    double b;           // a rectangle's height
};

constexpr char kMagic[4] = {'T', 'V', 'N', 'D'};
constexpr short kVersion = 2;

}  // namespace

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : "drawing.bin";
    const std::vector<Shape> shapes = {
        {kCircle, "Wheel", 0.5, 0},
        {kRectangle, "Frame", 4, 2.5},
        {kCircle, "Lamp", 0.125, 0},
    };
    const std::vector<char> preview = {'\x01', '\x02', '\x03', '\x04', '\x05', '\x06'};
    try {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        tarvon::io::CDataOutputStream out(file);
        out.Write(kMagic, 0, sizeof kMagic);
        out.WriteShort(kVersion);
        out.WriteInt(static_cast<int>(shapes.size()));
        for (const Shape& s : shapes) {
            out.WriteByte(static_cast<char>(s.kind));
            out.WriteString(s.label);
            out.WriteDouble(s.a);
            if (s.kind == kRectangle) out.WriteDouble(s.b);
        }
        out.WriteInt(static_cast<int>(preview.size()));
        out.Write(preview.data(), 0, static_cast<int>(preview.size()));
        out.Flush();
        if (!file.good()) {
            std::cerr << "drawing: cannot write " << path << "\n";
            return 1;
        }
    } catch (const tarvon::CTvnException& e) {
        std::cerr << "drawing: " << e.what() << "\n";
        return 1;
    }
    std::cout << "wrote " << shapes.size() << " shapes to " << path << "\n";
    return 0;
}
