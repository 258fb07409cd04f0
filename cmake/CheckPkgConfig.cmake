# SPDX-License-Identifier: MIT
# cmake -DPREFIX=<install prefix> -DLIBDIR=<libdir> -DCXX=<compiler> [-DCXXFLAGS=<flags>]
#       [-DROOT=<folder the packages were extracted into>] -DSOURCE=<file> -DOUT=<exe>
#       -P CheckPkgConfig.cmake
# Under each of the .pc file's two names (TvnIOu, tvniou): builds SOURCE with the flags that
# pkg-config reads from it, then runs the program.
#
# Without ROOT, the install in PREFIX is a relocatable one, read where it is. With ROOT, PREFIX
# is the packages' fixed prefix (/usr) and their files are under ROOT: pkg-config must then
# print no -I or -L at all (the .pc's absolute paths are system folders), and the program is
# built with ROOT as pkg-config's sysroot, system folders kept.
find_program(PKG_CONFIG pkg-config REQUIRED)
set(pcdir "${ROOT}${PREFIX}/${LIBDIR}/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "${pcdir}")
set(ENV{PKG_CONFIG_LIBDIR} "${pcdir}")
separate_arguments(extra UNIX_COMMAND "${CXXFLAGS}")
foreach(name TvnIOu tvniou)
  if(ROOT)
    unset(ENV{PKG_CONFIG_SYSROOT_DIR})
    unset(ENV{PKG_CONFIG_ALLOW_SYSTEM_CFLAGS})
    unset(ENV{PKG_CONFIG_ALLOW_SYSTEM_LIBS})
    execute_process(COMMAND ${PKG_CONFIG} --cflags --libs ${name}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "pkg-config does not know ${name} in ${pcdir}")
    endif()
    if(flags MATCHES "(^| )-[IL]")
      message(FATAL_ERROR "pkg-config --cflags --libs ${name} prints folders: ${flags}")
    endif()
    message(STATUS "pkg-config --cflags --libs ${name}: ${flags}")
    set(ENV{PKG_CONFIG_SYSROOT_DIR} "${ROOT}")
    set(ENV{PKG_CONFIG_ALLOW_SYSTEM_CFLAGS} 1)
    set(ENV{PKG_CONFIG_ALLOW_SYSTEM_LIBS} 1)
  endif()
  execute_process(COMMAND ${PKG_CONFIG} --cflags --libs ${name}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "pkg-config does not know ${name} in ${pcdir}")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  execute_process(COMMAND ${CXX} -std=c++17 ${extra} ${SOURCE} -o ${OUT} ${flags}
    "-Wl,-rpath,${ROOT}${PREFIX}/${LIBDIR}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "building against the flags of ${name}.pc failed: ${flags}")
  endif()
  # TvnIOu's own dependency, TvnUtilityu, is found through the library path, not the rpath.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "LD_LIBRARY_PATH=${ROOT}${PREFIX}/${LIBDIR}"
    ${OUT} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the program built from the flags of ${name}.pc failed")
  endif()
  message(STATUS "built and ran a consumer through pkg-config's ${name}")
endforeach()
