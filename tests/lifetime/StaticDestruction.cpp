// SPDX-License-Identifier: MIT
// what() called from a static destructor that runs after the library has destroyed its store
// of class names, as a logger's destructor might. Exits 0 when every name is right; a read of
// the destroyed store shows as a crash, or under AddressSanitizer as a use after free.
#include <tarvon/TvnIOu.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

class CLateException : public tarvon::CTvnException {};

bool Names(const tarvon::CTvnException& e, const char* expected) {
    if (std::strcmp(e.what(), expected) == 0) {
        return true;
    }
    std::fprintf(stderr, "what() gave \"%s\", expected \"%s\"\n", e.what(), expected);
    return false;
}

// Constructed before main, so destroyed after everything built later: the library's store,
// built on first use in main, is gone by the time this destructor runs.
struct LateLogger {
    ~LateLogger() {
        bool ok = Names(tarvon::io::CEOFException(), "class tarvon::io::CEOFException");
        ok = Names(tarvon::io::CUTFDataFormatException(),
                   "class tarvon::io::CUTFDataFormatException") &&
             ok;
        ok = Names(tarvon::CTvnException(), "class tarvon::CTvnException") && ok;
        // A class of another library: once the store is gone, it is named as the base. (Where
        // the library's statics outlive the program's, as a Windows DLL's do, the store is
        // still there and names it.)
        const CLateException late;
        if (std::strstr(late.what(), "CLateException") == nullptr) {
            ok = Names(late, "class tarvon::CTvnException") && ok;
        }
        std::fflush(stderr);
        std::_Exit(ok ? 0 : 1);
    }
} lateLogger;

}  // namespace

int main() {
    // Fill the store, so that it exists and is destroyed at exit.
    const CLateException e;
    return std::strstr(e.what(), "CLateException") != nullptr ? 0 : 1;
}
