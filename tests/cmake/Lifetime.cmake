# SPDX-License-Identifier: MIT
# Object lifetimes at the edges of the program: a static destructor that runs after the
# library's own, and a plugin that is unloaded while the library lives on.
add_executable(staticdestruction lifetime/StaticDestruction.cpp)
target_link_libraries(staticdestruction PRIVATE TvnIOu::TvnIOu)
tvniou_warnings(staticdestruction)
add_test(NAME Lifetime.WhatFromAStaticDestructorAfterTheLibrarysOwn COMMAND staticdestruction)
# (With a static library each plugin has a store of its own: nothing to test there.)
if(UNIX AND TVNIOU_LIBRARY_TYPE STREQUAL "SHARED")
  add_library(tvniou_plugin MODULE lifetime/Plugin.cpp)
  target_link_libraries(tvniou_plugin PRIVATE TvnIOu::TvnIOu)
  tvniou_test(PluginTest lifetime/PluginTest.cpp)
  target_link_libraries(PluginTest PRIVATE ${CMAKE_DL_LIBS})
  target_compile_definitions(PluginTest PRIVATE TVNIOU_PLUGIN_PATH="$<TARGET_FILE:tvniou_plugin>")
  add_dependencies(PluginTest tvniou_plugin)
endif()
