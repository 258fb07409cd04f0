# SPDX-License-Identifier: MIT
# cmake -DPREFIX=<install prefix> -DLIBDIR=<libdir> -DCXX=<compiler> [-DCXXFLAGS=<flags>]
#       -DSOURCE=<file> -DOUT=<exe> -P CheckPkgConfig.cmake
# Builds SOURCE with the flags that pkg-config reads from the installed TvnIOu.pc, then runs it.
find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} "${PREFIX}/${LIBDIR}/pkgconfig")
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs TvnIOu
  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know TvnIOu")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
separate_arguments(extra UNIX_COMMAND "${CXXFLAGS}")
execute_process(COMMAND ${CXX} -std=c++17 ${extra} ${SOURCE} -o ${OUT} ${flags}
  "-Wl,-rpath,${PREFIX}/${LIBDIR}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "building against the .pc flags failed: ${flags}")
endif()
execute_process(COMMAND ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the program built from the .pc flags failed")
endif()
