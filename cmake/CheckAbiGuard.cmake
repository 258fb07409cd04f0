# SPDX-License-Identifier: MIT
# cmake -DCXX=<compiler> -DOURS=<0|1> -DINCLUDES=<dir|dir...> -DSOURCE=<file> -P CheckAbiGuard.cmake
# Compiles SOURCE (syntax only) with _GLIBCXX_USE_CXX11_ABI at the library's value OURS, which
# must succeed, and at the other value, which must fail with the headers' #error naming the
# macro.
string(REPLACE "|" ";" dirs "${INCLUDES}")
set(flags -std=c++17 -fsyntax-only)
foreach(dir IN LISTS dirs)
  list(APPEND flags -I${dir})
endforeach()
math(EXPR other "1 - ${OURS}")
execute_process(COMMAND ${CXX} ${flags} -D_GLIBCXX_USE_CXX11_ABI=${OURS} ${SOURCE}
  RESULT_VARIABLE same OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT same EQUAL 0)
  message(FATAL_ERROR "with the library's _GLIBCXX_USE_CXX11_ABI=${OURS} it does not compile:\n${out}")
endif()
execute_process(COMMAND ${CXX} ${flags} -D_GLIBCXX_USE_CXX11_ABI=${other} ${SOURCE}
  RESULT_VARIABLE refused OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(refused EQUAL 0)
  message(FATAL_ERROR "with _GLIBCXX_USE_CXX11_ABI=${other} it compiles: it should be refused")
endif()
if(NOT out MATCHES "TvnIOu was built with _GLIBCXX_USE_CXX11_ABI=${OURS} and this code")
  message(FATAL_ERROR "with _GLIBCXX_USE_CXX11_ABI=${other} it fails, but not by the headers' refusal:\n${out}")
endif()
message(STATUS "refused with _GLIBCXX_USE_CXX11_ABI=${other}, as it should be")
