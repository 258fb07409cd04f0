# SPDX-License-Identifier: MIT
# What the built binaries show: their exported names and their standard-library ABI guard.
# The shared objects export tarvon:: names only.
if(NOT WIN32 AND NOT APPLE AND CMAKE_NM AND TVNIOU_LIBRARY_TYPE STREQUAL "SHARED")
  foreach(lib TvnIOu TvnUtilityu)
    add_test(NAME Exports.${lib}
      COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIBRARY=$<TARGET_FILE:${lib}>
              -P ${PROJECT_SOURCE_DIR}/cmake/CheckExports.cmake)
  endforeach()
endif()

# Code compiled with the other libstdc++ ABI than the library's is refused by the headers.
if(TVNIOU_BUILT_WITH_LIBSTDCXX)
  string(JOIN "|" includes ${PROJECT_SOURCE_DIR}/common/include ${PROJECT_BINARY_DIR}/common/include
         ${PROJECT_SOURCE_DIR}/IO/include ${PROJECT_BINARY_DIR}/IO/include
         ${PROJECT_SOURCE_DIR}/utility/include)
  add_test(NAME Abi.CodeOfTheOtherStandardLibraryAbiIsRefused
    COMMAND ${CMAKE_COMMAND} -DCXX=${CMAKE_CXX_COMPILER} -DOURS=${TVNIOU_GLIBCXX_USE_CXX11_ABI}
            -DINCLUDES=${includes} -DSOURCE=${CMAKE_CURRENT_SOURCE_DIR}/package/consumer.cpp
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckAbiGuard.cmake)
endif()
