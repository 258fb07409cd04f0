// SPDX-License-Identifier: MIT
// Writes a file laid out as a header, a count, that many records and a trailer: the kind of
// file that a schema with named fields and a counted group reads (see inventory.schema).
//
//   inventory [FILE]      (default: inventory.bin in the current directory)
#include <tarvon/TvnIOu.h>

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct Record {
    int id;
    std::string label;  // UTF-8
    double price;
    unsigned short stock;
};

constexpr int kMagic = 0x54564E49;  // "TVNI"
constexpr short kVersion = 1;

}  // namespace

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : "inventory.bin";
    const std::vector<Record> records = {
        {1, "Hex bolt M6", 0.25, 1200},
        {2, "Wing nut M6", 0.4, 310},
        {3, "Spring washer \u00D8 6", 0.05, 5000},
    };
    try {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        tarvon::io::CDataOutputStream out(file);
        out.WriteInt(kMagic);
        out.WriteShort(kVersion);
        out.WriteInt(static_cast<int>(records.size()));
        for (const Record& r : records) {
            out.WriteInt(r.id);
            out.WriteString(r.label);
            out.WriteDouble(r.price);
            out.WriteShort(static_cast<short>(r.stock));
        }
        out.WriteLong(20261223);  // the trailer: the date the file was written, as YYYYMMDD
        out.Flush();
        if (!file.good()) {
            std::cerr << "inventory: cannot write " << path << "\n";
            return 1;
        }
    } catch (const tarvon::CTvnException& e) {
        std::cerr << "inventory: " << e.what() << "\n";
        return 1;
    }
    std::cout << "wrote " << records.size() << " records to " << path << "\n";
    return 0;
}
