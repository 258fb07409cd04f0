// SPDX-License-Identifier: MIT
// The exception hierarchy: class names, messages, chains, copies and catching by each base.
#include <tarvon/TvnIOu.h>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

// A class whose name is not ASCII: GetMessage() widens what() byte by byte, each byte
// sign-extended, so its two UTF-8 bytes C3 84 become the units FFC3 FF84 on every host.
namespace nonascii {
// Sits outside the unnamed namespace below, which would add a part of its own to the rendered name
// and break the exact comparison in the nonAscii case.
struct CÄrger : tarvon::io::CIOException {};
}  // namespace nonascii

namespace {

using tarvon::CTvnException;
using tarvon::io::CEOFException;
using tarvon::io::CIOException;
using tarvon::io::CUTFDataFormatException;

// Converts char by char, so it is right for ASCII only: a byte such as C3 would become FFC3 where
// char is signed but 00C3 where it is not. A case with other bytes must spell out its message.
std::u16string Widen(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// a -> b -> c, with the given own messages (empty means none).
std::unique_ptr<CTvnException> Chain(const std::vector<std::u16string>& messages) {
    std::unique_ptr<CTvnException> head;
    // Built from the last message to the first, because each link takes ownership of the one after
    // it. For {a, b, c}, c is made with a null inner, b then takes c, and a takes b. An empty list
    // returns null.
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        auto link = std::make_unique<CTvnException>();
        link->SetMessage(*it);
        link->SetInnerException(std::move(head));
        head = std::move(link);
    }
    return head;
}

struct NameCase {
    const char* name;
    // A plain function pointer, so the lambdas may capture nothing and must return exactly this
    // type; those that make a derived class therefore state their return type.
    std::unique_ptr<CTvnException> (*make)();
    const char* what;
    // Must stay after `what`: members are initialised in declaration order, and this default reads
    // it.
    std::u16string message = Widen(what);  // GetMessage(), where it differs from what() widened
};

TEST(TvnException, WhatNamesTheMostDerivedClassAndMessageFallsBackToIt) {
    const NameCase cases[] = {
        {"base", [] { return std::make_unique<CTvnException>(); }, "class tarvon::CTvnException"},
        {"io", []() -> std::unique_ptr<CTvnException> { return std::make_unique<CIOException>(); },
         "class tarvon::io::CIOException"},
        {"eof",
         []() -> std::unique_ptr<CTvnException> { return std::make_unique<CEOFException>(); },
         "class tarvon::io::CEOFException"},
        {"utf",
         []() -> std::unique_ptr<CTvnException> {
             return std::make_unique<CUTFDataFormatException>();
         },
         "class tarvon::io::CUTFDataFormatException"},
        {"nonAscii",
         []() -> std::unique_ptr<CTvnException> { return std::make_unique<nonascii::CÄrger>(); },
         "class nonascii::C\xC3\x84rger", u"class nonascii::C\xFFC3\xFF84rger"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto e = c.make();
        EXPECT_STREQ(e->what(), c.what);
        EXPECT_EQ(e->GetInnerException(), nullptr);
        EXPECT_EQ(e->GetMessage(), c.message);
        // Without an inner exception the full message is the message alone, with no trailing
        // space.
        EXPECT_EQ(e->GetFullMessage(), c.message);
    }
}

TEST(TvnException, WhatStaysValidAfterTheExceptionIsGone) {
    const char* text = nullptr;
    {
        CEOFException e;
        text = e.what();
    }
    // The object is destroyed by now, so the text has to belong to something that outlives it.
    EXPECT_STREQ(text, "class tarvon::io::CEOFException");
}

TEST(TvnException, SetMessageReplacesAndAnEmptyMessageFallsBack) {
    CIOException e;
    e.SetMessage(u"disk \u00E9 gone");
    EXPECT_EQ(e.GetMessage(), u"disk \u00E9 gone");
    EXPECT_STREQ(e.what(), "class tarvon::io::CIOException");  // what() never carries the message
    e.SetMessage(u"");
    EXPECT_EQ(e.GetMessage(), u"class tarvon::io::CIOException");
}

TEST(TvnException, FullMessageJoinsTheChainWithOneSpace) {
    const auto abc = Chain({u"a", u"b", u"c"});
    EXPECT_EQ(abc->GetFullMessage(), u"a b c");

    // The middle link has no message of its own, so it contributes its class name rather than an
    // empty gap between two spaces.
    const auto withEmpty = Chain({u"a", u"", u"c"});
    EXPECT_EQ(withEmpty->GetFullMessage(), u"a class tarvon::CTvnException c");
}

TEST(TvnException, FullMessageUsesEachLinksOwnClass) {
    CIOException top;
    top.SetInnerException(std::make_unique<CEOFException>());
    EXPECT_EQ(top.GetFullMessage(),
              u"class tarvon::io::CIOException class tarvon::io::CEOFException");
}

TEST(TvnException, CopyGivesAnIndependentChainOfBaseLinks) {
    CEOFException source;
    source.SetMessage(u"top");
    // This link has no message, so its text shows its class: CUTFDataFormatException in the
    // source, but CTvnException in the copy, whose inner links are rebuilt as the base class. Only
    // the outermost object keeps its type.
    source.SetInnerException(std::make_unique<CUTFDataFormatException>());
    source.GetInnerException()->SetInnerException(Chain({u"deep"}));

    auto copy = std::make_unique<CEOFException>(source);
    ASSERT_NE(copy->GetInnerException(), nullptr);
    EXPECT_NE(copy->GetInnerException(), source.GetInnerException());
    EXPECT_STREQ(copy->GetInnerException()->what(), "class tarvon::CTvnException");
    EXPECT_EQ(copy->GetFullMessage(), u"top class tarvon::CTvnException deep");

    // Were any link shared, the new message or the dropped chain would show in the copy's text.
    source.GetInnerException()->SetMessage(u"changed");
    source.SetInnerException(nullptr);
    EXPECT_EQ(copy->GetFullMessage(), u"top class tarvon::CTvnException deep");
    EXPECT_STREQ(copy->what(), "class tarvon::io::CEOFException");
}

TEST(TvnException, AssignmentReplacesTheChain) {
    // The target has two links and the source three, so the old tail has to go and a longer one
    // take its place.
    auto target = Chain({u"old", u"old inner"});
    const auto source = Chain({u"new", u"new inner", u"new deep"});
    *target = *source;
    EXPECT_EQ(target->GetFullMessage(), u"new new inner new deep");
    EXPECT_NE(target->GetInnerException(), source->GetInnerException());
    source->GetInnerException()->SetMessage(u"x");
    EXPECT_EQ(target->GetFullMessage(), u"new new inner new deep");
}

TEST(TvnException, SelfAssignmentKeepsTheVeryObjectsOfTheChain) {
    CIOException e;
    e.SetMessage(u"a");
    e.SetInnerException(std::make_unique<CEOFException>());
    e.GetInnerException()->SetInnerException(Chain({u"c"}));
    // Kept to compare addresses afterwards. An assignment that rebuilt the chain would leave these
    // pointers dangling and turn the inner link into a plain CTvnException.
    const CTvnException* inner = e.GetInnerException();
    const CTvnException* deep = inner->GetInnerException();

    CIOException& self = e;
    CIOException& result = (e = self);

    EXPECT_EQ(&result, &e);
    EXPECT_EQ(e.GetInnerException(), inner);  // not a rebuilt copy: the pointer stays valid
    EXPECT_EQ(inner->GetInnerException(), deep);
    EXPECT_STREQ(inner->what(), "class tarvon::io::CEOFException");  // and keeps its class
    EXPECT_EQ(e.GetFullMessage(), u"a class tarvon::io::CEOFException c");
}

TEST(TvnException, AssigningALinkOfItsOwnChain) {
    // The source of the assignment is owned by its target: replacing a's inner exception releases
    // b, so the operator must have taken b's message and chain before it lets the old chain go.
    auto e = Chain({u"a", u"b", u"c"});
    *e = *e->GetInnerException();
    EXPECT_EQ(e->GetFullMessage(), u"b c");
    EXPECT_EQ(e->GetMessage(), u"b");
}

TEST(TvnException, IOExceptionAssignmentKeepsItsClass) {
    CEOFException a;
    CEOFException b;
    b.SetMessage(u"b");
    b.SetInnerException(Chain({u"c"}));
    CEOFException& result = (a = b);
    EXPECT_EQ(&result, &a);
    EXPECT_EQ(a.GetFullMessage(), u"b c");
    EXPECT_STREQ(a.what(), "class tarvon::io::CEOFException");
}

TEST(TvnException, LongChainsCopyAndDestroyWithoutDeepRecursion) {
    auto head = std::make_unique<CTvnException>();
    // Each link owns the next, so a destructor or copy that recursed once per link would go 200000
    // calls deep and could exhaust the stack. The destruction of both chains at the end of the
    // test is part of the check.
    for (int i = 0; i < 200000; ++i) {
        auto link = std::make_unique<CTvnException>();
        link->SetInnerException(std::move(head));
        head = std::move(link);
    }
    const CTvnException copy(*head);
    int links = 0;
    for (const CTvnException* p = &copy; p != nullptr; p = p->GetInnerException()) {
        ++links;
    }
    // The first head plus the 200000 links put before it.
    EXPECT_EQ(links, 200001);
}

// The hierarchy, as the compiler sees it; catching across the library is the test below.
static_assert(std::is_base_of_v<std::exception, CTvnException>);
static_assert(std::is_base_of_v<CTvnException, CIOException>);
static_assert(std::is_base_of_v<CIOException, CEOFException>);
static_assert(std::is_base_of_v<CIOException, CUTFDataFormatException>);
// The two are siblings: a handler for CEOFException does not catch a CUTFDataFormatException.
static_assert(!std::is_base_of_v<CEOFException, CUTFDataFormatException>);

// Thrown inside the shared library, caught here by each base: this needs the type information
// of every class in the hierarchy to be exported from the library.
TEST(TvnException, ThrownInsideTheLibraryIsCaughtByEveryBase) {
    // With no bytes to read, each ReadByte() below throws.
    std::istringstream empty;
    tarvon::io::CDataInputStream in(empty);
    // Each handler adds 1 only if its check holds, so 3 also proves that all three calls threw.
    int caught = 0;
    try {
        in.ReadByte();
    } catch (const CTvnException& e) {
        caught += e.GetMessage() == u"class tarvon::io::CEOFException";
    }
    try {
        in.ReadByte();
    } catch (const std::exception& e) {
        caught += std::string(e.what()) == "class tarvon::io::CEOFException";
    }
    try {
        in.ReadByte();
    } catch (const CIOException& e) {
        // Caught as CIOException, the object must still be recognised as the derived class.
        caught += dynamic_cast<const CEOFException*>(&e) != nullptr;
    }
    EXPECT_EQ(caught, 3);
}

TEST(TvnException, ConcurrentFirstUseOfTheNameStore) {
    // A class whose name has surely not been rendered yet in this process.
    struct LocalException : CTvnException {};
    std::vector<std::thread> threads;
    // Sized before the threads start, so each writes its own element without a lock and nothing is
    // reallocated; the joins make the writes visible to the reads below.
    std::vector<const char*> seen(16);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // `i` is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([&seen, i] {
            LocalException e;
            seen[i] = e.what();
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (const char* text : seen) {
        // Compares addresses, not text: two equal renderings at different places would fail.
        EXPECT_EQ(text, seen[0]);  // one rendering, shared
    }
    // How a class local to a function is rendered depends on the compiler, so only its own name is
    // looked for.
    EXPECT_NE(std::string(seen[0]).find("LocalException"), std::string::npos);
}

}  // namespace
