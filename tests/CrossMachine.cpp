// SPDX-License-Identifier: MIT
// crossmachine write FILE | read FILE
//
// Writes, or reads back and checks, the same values on any machine: every row of the encoding
// table, then 500 mixed values from a fixed seed. A file written on one machine must read
// back, value for value, on every other.
#include "support/EncodingTable.h"
#include "support/RandomValues.h"
#include "support/Values.h"

#include <tarvon/TvnIOu.h>

#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    using namespace tvntest;
    if (argc != 3 || (std::string(argv[1]) != "write" && std::string(argv[1]) != "read")) {
        std::cerr << "usage: crossmachine write|read FILE\n";
        return 2;
    }
    std::vector<Value> values;
    for (const auto& row : EncodingTable()) values.push_back(row.value);
    for (auto& v : MixedRecord(500)) values.push_back(std::move(v));

    try {
        if (std::string(argv[1]) == "write") {
            std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
            tarvon::io::CDataOutputStream out(file);
            for (const auto& v : values) WriteValue(out, v);
            out.Flush();
            std::cout << "crossmachine: wrote " << values.size() << " values, " << out.Size()
                      << " bytes\n";
            return file ? 0 : 1;
        }
        std::ifstream file(argv[2], std::ios::binary);
        tarvon::io::CDataInputStream in(file);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const Value got = ReadValue(in, values[i]);
            if (!Same(values[i], got)) {
                std::cerr << "crossmachine: value " << i << " is " << Describe(got) << ", not "
                          << Describe(values[i]) << '\n';
                return 1;
            }
        }
        try {
            in.ReadByte();
            std::cerr << "crossmachine: bytes left over\n";
            return 1;
        } catch (const tarvon::io::CEOFException&) {
        }
        std::cout << "crossmachine: read back " << values.size() << " values\n";
        return 0;
    } catch (const tarvon::CTvnException& e) {
        std::cerr << "crossmachine: " << e.what() << '\n';
        return 1;
    }
}
