// SPDX-License-Identifier: MIT
// An exception class from a library that is unloaded before the next what(): nothing the store
// of class names keeps may point into the unloaded library.
#include <tarvon/TvnException.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace {

class CAfterUnload : public tarvon::CTvnException {};

TEST(ClassNameStore, SurvivesTheUnloadOfALibraryWhoseClassItNamed) {
    void* plugin = dlopen(TVNIOU_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(plugin, nullptr) << dlerror();
    using NameFunction = const char* (*)();
    const auto name = reinterpret_cast<NameFunction>(dlsym(plugin, "PluginExceptionName"));
    ASSERT_NE(name, nullptr) << dlerror();
    const char* rendered = name();
    EXPECT_STREQ(rendered, "class plugin::CPluginException");

    ASSERT_EQ(dlclose(plugin), 0);
    ASSERT_EQ(dlopen(TVNIOU_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr)
        << "the plugin is still loaded, so this test shows nothing";

    // Naming another class looks the store up, past the entry the plugin's class left.
    const CAfterUnload later;
    EXPECT_NE(std::string(later.what()).find("CAfterUnload"), std::string::npos);
    // The text is the store's own, not the plugin's.
    EXPECT_STREQ(rendered, "class plugin::CPluginException");
}

}  // namespace
