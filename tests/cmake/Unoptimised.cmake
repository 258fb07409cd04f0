# SPDX-License-Identifier: MIT
# The tables and sweeps once more from callers built without optimisation, whose inline
# operations call the library's exported copies of the fast path (Unoptimised.cpp checks that
# they do); prefixed O0. so that their cases have names of their own.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  foreach(test DataOutputStreamTest DataInputStreamTest FaultInjectionTest BulkArrayTest BatchTest)
    add_executable(${test}O0 ${test}.cpp Unoptimised.cpp)
    target_link_libraries(${test}O0 PRIVATE tvniou_test_support GTest::gtest_main)
    tvniou_warnings(${test}O0)
    target_compile_options(${test}O0 PRIVATE -O0)
    gtest_discover_tests(${test}O0 TEST_PREFIX O0. DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  endforeach()
endif()
