// SPDX-License-Identifier: MIT
// The store of rendered class names behind what(), with a demangler that fails: out of memory
// the class is named as the base, a name the demangler does not know is shown as it is, and a
// name rendered once is kept. The store's source is compiled into this program, which does not
// link the library, so that the seam can be reached and nothing else answers for it.
#include "ClassNameStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <typeinfo>

#if defined(__GNUC__) || defined(__clang__)

namespace {

struct COutOfMemory {};
struct CUnknownToTheDemangler {};
struct CRenderedOnce {};

int calls = 0;

char* OutOfMemory(const char*, char*, std::size_t*, int* status) {
    ++calls;
    *status = -1;
    return nullptr;
}

char* NotAName(const char*, char*, std::size_t*, int* status) {
    ++calls;
    *status = -2;
    return nullptr;
}

char* Readable(const char*, char*, std::size_t*, int* status) {
    ++calls;
    *status = 0;
    const char text[] = "ns::Readable";
    char* out = static_cast<char*>(std::malloc(sizeof text));
    std::memcpy(out, text, sizeof text);
    return out;
}

using tarvon::detail::RenderedClassName;

TEST(ClassNameStore, ADemanglerOutOfMemoryNamesTheClassAsTheBase) {
    EXPECT_STREQ(RenderedClassName(typeid(COutOfMemory), OutOfMemory),
                 "class tarvon::CTvnException");
    // Nothing was kept: with memory, the class gets its own name.
    EXPECT_STREQ(RenderedClassName(typeid(COutOfMemory), Readable), "class ns::Readable");
}

TEST(ClassNameStore, ANameTheDemanglerDoesNotKnowIsShownAsItIs) {
    const std::string expected = std::string("class ") + typeid(CUnknownToTheDemangler).name();
    EXPECT_EQ(RenderedClassName(typeid(CUnknownToTheDemangler), NotAName), expected);
}

TEST(ClassNameStore, ANameIsRenderedOnceAndKept) {
    calls = 0;
    const char* first = RenderedClassName(typeid(CRenderedOnce), Readable);
    EXPECT_STREQ(first, "class ns::Readable");
    EXPECT_EQ(RenderedClassName(typeid(CRenderedOnce), OutOfMemory), first);
    EXPECT_EQ(calls, 1);
}

}  // namespace

#endif
