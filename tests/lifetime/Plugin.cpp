// SPDX-License-Identifier: MIT
// A library that derives an exception of its own, loaded and unloaded at run time.
#include <tarvon/TvnException.h>

namespace plugin {

class CPluginException : public tarvon::CTvnException {
public:
    ~CPluginException() override;
};

// Out of line, so that the class's type information is this library's own and goes away with
// it when the library is unloaded.
CPluginException::~CPluginException() = default;

}  // namespace plugin

extern "C" __attribute__((visibility("default"))) const char* PluginExceptionName() {
    const plugin::CPluginException e;
    return e.what();
}
