// SPDX-License-Identifier: MIT
#include "ClassNameStore.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#if defined(__GNUC__) || defined(__clang__)
#include <cxxabi.h>
#define TVNIOU_ITANIUM_ABI 1
#endif

namespace tarvon::detail {
namespace {

constexpr const char* BaseName = "class tarvon::CTvnException";

#if defined(TVNIOU_ITANIUM_ABI)

// This library's own exceptions, by the name that type_info::name() gives them under this ABI.
// Their readable names are literals: naming them needs no memory and no store, so it works
// when memory has run out and after the store is gone.
struct OwnName {
    const char* abiName;
    const char* readable;
};
constexpr OwnName OwnNames[] = {
    {"N6tarvon13CTvnExceptionE", BaseName},
    {"N6tarvon2io12CIOExceptionE", "class tarvon::io::CIOException"},
    {"N6tarvon2io13CEOFExceptionE", "class tarvon::io::CEOFException"},
    {"N6tarvon2io23CUTFDataFormatExceptionE", "class tarvon::io::CUTFDataFormatException"},
};

std::string Render(const char* abiName, Demangler demangle) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(demangle(abiName, nullptr, nullptr, &status),
                                                     std::free);
    if (status == 0 && demangled) {
        return std::string("class ") + demangled.get();
    }
    if (status == -1) {
        throw std::bad_alloc();
    }
    return std::string("class ") + abiName;
}

// Set when the store is destroyed. It needs no destruction itself, so it can still be read
// from a static destructor that runs after the store's.
std::atomic<bool> storeGone{false};

struct Store {
    ~Store() { storeGone.store(true, std::memory_order_release); }

    std::mutex mutex;
    // Keyed by a copy of the ABI name, not by the type_info: a class of a library that has been
    // unloaded since leaves nothing behind that points into that library's memory. Map nodes
    // never move, so the c_str() of a stored name stays valid while the store lives.
    std::map<std::string, const std::string, std::less<>> names;
};

Store& TheStore() {
    // Built on first use, destroyed when the library is unloaded (or the program ends).
    static Store store;
    return store;
}

#endif

}  // namespace

const char* RenderedClassName(const std::type_info& type) noexcept {
#if defined(TVNIOU_ITANIUM_ABI)
    return RenderedClassName(type, &abi::__cxa_demangle);
#else
    return RenderedClassName(type, nullptr);
#endif
}

const char* RenderedClassName(const std::type_info& type, Demangler demangle) noexcept {
#if defined(TVNIOU_ITANIUM_ABI)
    const char* abiName = type.name();
    for (const OwnName& own : OwnNames) {
        if (std::strcmp(abiName, own.abiName) == 0) {
            return own.readable;
        }
    }
    if (storeGone.load(std::memory_order_acquire)) {
        return BaseName;
    }
    try {
        Store& store = TheStore();
        const std::lock_guard<std::mutex> lock(store.mutex);
        auto found = store.names.find(std::string_view(abiName));
        if (found == store.names.end()) {
            found = store.names.emplace(abiName, Render(abiName, demangle)).first;
        }
        return found->second.c_str();
    } catch (...) {
        return BaseName;
    }
#else
    // This ABI's names already read "class ns::Name" and live as long as the class's library.
    (void)BaseName;
    (void)demangle;
    return type.name();
#endif
}

}  // namespace tarvon::detail
