# SPDX-License-Identifier: MIT
# GoogleTest, from the system or from its sources, and tvniou_test() for one test program.
option(TVNIOU_GTEST_FROM_SOURCE "Build GoogleTest from the sources in TVNIOU_GTEST_SOURCE_DIR" OFF)
set(TVNIOU_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")

if(TVNIOU_GTEST_FROM_SOURCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(${TVNIOU_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  if(NOT TARGET GTest::gtest_main)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
else()
  find_package(GTest 1.10 REQUIRED)
endif()
include(GoogleTest)
include(${PROJECT_SOURCE_DIR}/cmake/TestTimeout.cmake)

# tvniou_test(name sources... [TIMEOUT seconds]): one GoogleTest program, its cases registered
# with CTest, each with that timeout where one is given.
function(tvniou_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT" "")
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE tvniou_test_support GTest::gtest_main)
  tvniou_warnings(${name})
  set(properties)
  if(arg_TIMEOUT)
    set(properties PROPERTIES TIMEOUT ${arg_TIMEOUT})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 ${properties})
endfunction()
