# SPDX-License-Identifier: MIT
# tvniou_standard_library_abi(<header>): writes <header> from cmake/Abi.h.in with the
# standard library ABI that the compiler uses with this build's flags and definitions: whether
# it is libstdc++, and its _GLIBCXX_USE_CXX11_ABI. Asked afresh at every configure, as flags may
# change; the header itself makes the library's own build fail should the answer be wrong.
include(CheckCXXSourceCompiles)

function(tvniou_standard_library_abi header)
  get_directory_property(definitions COMPILE_DEFINITIONS)
  set(CMAKE_REQUIRED_DEFINITIONS "")
  foreach(definition IN LISTS definitions)
    list(APPEND CMAKE_REQUIRED_DEFINITIONS -D${definition})
  endforeach()
  set(CMAKE_REQUIRED_QUIET ON)
  set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)  # compiled only: cross builds too
  unset(TVNIOU_HAS_LIBSTDCXX CACHE)
  unset(TVNIOU_HAS_CXX11_ABI CACHE)
  check_cxx_source_compiles("#include <cstddef>
#if !defined(__GLIBCXX__)
#error not libstdc++
#endif
int main() { return 0; }" TVNIOU_HAS_LIBSTDCXX)
  check_cxx_source_compiles("#include <cstddef>
#if !defined(_GLIBCXX_USE_CXX11_ABI) || !_GLIBCXX_USE_CXX11_ABI
#error the old ABI
#endif
int main() { return 0; }" TVNIOU_HAS_CXX11_ABI)
  set(TVNIOU_BUILT_WITH_LIBSTDCXX 0)
  set(TVNIOU_GLIBCXX_USE_CXX11_ABI 0)
  if(TVNIOU_HAS_LIBSTDCXX)
    set(TVNIOU_BUILT_WITH_LIBSTDCXX 1)
    if(TVNIOU_HAS_CXX11_ABI)
      set(TVNIOU_GLIBCXX_USE_CXX11_ABI 1)
    endif()
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/Abi.h.in ${header} @ONLY)
  # For the test that a consumer of the other ABI is refused.
  set(TVNIOU_BUILT_WITH_LIBSTDCXX ${TVNIOU_BUILT_WITH_LIBSTDCXX} CACHE INTERNAL "")
  set(TVNIOU_GLIBCXX_USE_CXX11_ABI ${TVNIOU_GLIBCXX_USE_CXX11_ABI} CACHE INTERNAL "")
endfunction()
