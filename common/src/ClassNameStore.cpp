#include "ClassNameStore.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>

#if defined(__GNUC__) || defined(__clang__)
#include <cxxabi.h>
#define TVNIOU_ITANIUM_ABI 1
#endif

namespace tarvon::detail {
namespace {

std::string Render(const std::type_info& type) {
#if defined(TVNIOU_ITANIUM_ABI)
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    if (status == 0 && demangled) {
        return std::string("class ") + demangled.get();
    }
    if (status == -1) {
        throw std::bad_alloc();
    }
    return std::string("class ") + type.name();
#else
    // This ABI's names already read "class ns::Name".
    return type.name();
#endif
}

struct Store {
    std::mutex mutex;
    // Map nodes never move, so the c_str() of a stored name stays valid while the store lives.
    std::map<std::type_index, const std::string> names;
};

Store& TheStore() {
    // Built on first use, destroyed when the library is unloaded.
    static Store store;
    return store;
}

}  // namespace

const char* RenderedClassName(const std::type_info& type) noexcept {
    try {
        Store& store = TheStore();
        const std::lock_guard<std::mutex> lock(store.mutex);
        auto found = store.names.find(std::type_index(type));
        if (found == store.names.end()) {
            found = store.names.emplace(std::type_index(type), Render(type)).first;
        }
        return found->second.c_str();
    } catch (...) {
        return "class tarvon::CTvnException";
    }
}

}  // namespace tarvon::detail
