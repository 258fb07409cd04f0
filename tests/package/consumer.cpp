// SPDX-License-Identifier: MIT
// Uses the installed package only: the umbrella header, and exceptions thrown inside the
// library caught by their types here.
#include <tarvon/TvnIOu.h>

#include <iostream>
#include <sstream>
#include <string>

// Checks that the headers match the package version when PACKAGE_VERSION is defined, then sends an
// int and a text through a string stream and back. The same input, now used up, next serves to
// provoke end-of-file errors, and a second one holds malformed text. Any mismatch returns 1.
int main() {
#if defined(PACKAGE_VERSION)
    if (std::string(TVNIOU_VERSION_STRING) != PACKAGE_VERSION ||
        std::to_string(TVNIOU_VERSION_MAJOR) + "." + std::to_string(TVNIOU_VERSION_MINOR) + "." +
                std::to_string(TVNIOU_VERSION_PATCH) !=
            PACKAGE_VERSION) {
        std::cerr << "consumer: headers of " << TVNIOU_VERSION_STRING << ", package of "
                  << PACKAGE_VERSION << "\n";
        return 1;
    }
#endif
    std::ostringstream sink;
    tarvon::io::CDataOutputStream out(sink);
    out.WriteInt(7);
    out.WriteUTF(u"seven");

    std::istringstream source(sink.str());
    tarvon::io::CDataInputStream in(source);
    if (in.ReadInt() != 7 || in.ReadUTF() != u"seven") {
        std::cerr << "consumer: wrong values\n";
        return 1;
    }
    // Goes up by one for each exception caught with the right name, so a call that fails to throw
    // also leaves it short of 3.
    int caught = 0;
    try {
        in.ReadByte();
    } catch (const tarvon::CTvnException& e) {
        caught += std::string(e.what()) == "class tarvon::io::CEOFException";
    }
    try {
        in.ReadByte();
    } catch (const std::exception& e) {
        caught += std::string(e.what()) == "class tarvon::io::CEOFException";
    }
    // Length 00 01 promises one byte, and 80 cannot begin a character. The explicit 3 keeps the
    // leading zero byte from ending the string.
    try {
        std::istringstream bad(std::string("\x00\x01\x80", 3));
        tarvon::io::CDataInputStream badIn(bad);
        badIn.ReadUTF();
    } catch (const tarvon::io::CIOException& e) {
        caught += e.GetMessage() == u"class tarvon::io::CUTFDataFormatException";
    }
    if (caught != 3) {
        std::cerr << "consumer: caught " << caught << " of 3\n";
        return 1;
    }
    std::cout << "consumer: ok\n";
    return 0;
}
