# SPDX-License-Identifier: MIT
# Programs of their own, which compile one piece of the library into themselves and link no
# library, so that nothing else in the program answers for that piece: the store of class
# names with a failing demangler, the portable byte-order form that no compiler here picks,
# and each way of the bulk arrays' byte swap.
function(tvniou_piece_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE GTest::gtest_main)
  target_compile_features(${name} PRIVATE cxx_std_17)
  tvniou_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()
tvniou_piece_test(ClassNameStoreTest ClassNameStoreTest.cpp
  ${PROJECT_SOURCE_DIR}/common/src/ClassNameStore.cpp)
target_include_directories(ClassNameStoreTest PRIVATE ${PROJECT_SOURCE_DIR}/common/src)
tvniou_piece_test(BigEndianFallbackTest BigEndianFallbackTest.cpp)
target_include_directories(BigEndianFallbackTest PRIVATE ${PROJECT_SOURCE_DIR}/IO/include)
target_compile_options(BigEndianFallbackTest PRIVATE -U__BYTE_ORDER__)
# The bulk arrays' byte swap: each way this host has, called by itself, whatever the processor
# would pick.
tvniou_piece_test(ByteSwapTest ByteSwapTest.cpp ${PROJECT_SOURCE_DIR}/IO/src/ByteSwap.cpp)
target_include_directories(ByteSwapTest PRIVATE ${PROJECT_SOURCE_DIR}/IO/src
  ${PROJECT_SOURCE_DIR}/IO/include)
# The batches' misuse report in the form that aborts, which no build of the library here has.
if(NOT WIN32)
  tvniou_piece_test(BatchMisuseAbortTest BatchMisuseAbortTest.cpp)
  target_include_directories(BatchMisuseAbortTest PRIVATE ${PROJECT_SOURCE_DIR}/IO/src)
  target_compile_definitions(BatchMisuseAbortTest PRIVATE TVNIOU_ABORT_ON_BATCH_MISUSE)
endif()
