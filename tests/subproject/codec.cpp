// SPDX-License-Identifier: MIT
// The parent's own library: a value through TvnIOu and back, and an exception thrown inside
// TvnIOu caught by its type.
#include <tarvon/TvnIOu.h>

#include <sstream>
#include <string>

int ParentRoundTrip(int value) {
    std::ostringstream sink;
    tarvon::io::CDataOutputStream out(sink);
    out.WriteInt(value);
    std::istringstream source(sink.str());
    tarvon::io::CDataInputStream in(source);
    const int back = in.ReadInt();
    try {
        in.ReadByte();
    } catch (const tarvon::io::CEOFException&) {
        return back;
    }
    return back ^ 1;
}
