# SPDX-License-Identifier: MIT
# cmake -DKIND=... -DTVNIOU_SOURCE_DIR=... -DWORK=... -DGENERATOR=... [-DCXX=... -DCXXFLAGS=...
#       -DLDFLAGS=...] -P Run.cmake
# Configures, builds and installs the parent project of this folder into WORK/prefix, deletes
# the build tree, and runs the parent's installed programs from the prefix. KIND:
# - static: BUILD_SHARED_LIBS unset: TvnIOu is static, nothing of it is installed.
# - shared: the parent sets BUILD_SHARED_LIBS=ON: TvnIOu's shared libraries are installed.
# - exported: static with TVNIOU_INSTALL=ON: TvnIOu's export set lets the parent export its own.
# - uninstalled: shared with TVNIOU_INSTALL=OFF: the configuration warns; nothing is built.
set(build ${WORK}/build)
set(prefix ${WORK}/prefix)
file(REMOVE_RECURSE ${WORK})
set(options "")
if(KIND STREQUAL "shared")
  list(APPEND options -DBUILD_SHARED_LIBS=ON)
elseif(KIND STREQUAL "exported")
  list(APPEND options -DTVNIOU_INSTALL=ON)
elseif(KIND STREQUAL "uninstalled")
  list(APPEND options -DBUILD_SHARED_LIBS=ON -DTVNIOU_INSTALL=OFF)
elseif(NOT KIND STREQUAL "static")
  message(FATAL_ERROR "KIND is '${KIND}'")
endif()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR} -B ${build} -G ${GENERATOR}
    -DTVNIOU_SOURCE_DIR=${TVNIOU_SOURCE_DIR} -DCMAKE_INSTALL_PREFIX=${prefix}
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${CXXFLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${LDFLAGS}" "-DCMAKE_SHARED_LINKER_FLAGS=${LDFLAGS}" ${options})
if(KIND STREQUAL "uninstalled")
  string(REGEX REPLACE "[ \n]+" " " err "${err}")  # as one line, however CMake wrapped it
  if(NOT err MATCHES "TvnIOu: shared libraries with TVNIOU_INSTALL=OFF: `cmake --install` will not install")
    message(FATAL_ERROR "no warning that the shared libraries will not be installed:\n${err}")
  endif()
  message(STATUS "warned: shared libraries, TVNIOU_INSTALL=OFF")
  return()
endif()
run(${CMAKE_COMMAND} --build ${build})
run(${CMAKE_COMMAND} --install ${build})
file(REMOVE_RECURSE ${build})  # the installed programs must not need anything of the build tree

file(GLOB_RECURSE shared_objects ${prefix}/*libTvnIOu.so* ${prefix}/*libTvnUtilityu.so*)
file(GLOB_RECURSE exported ${prefix}/*/TvnIOuTargets.cmake ${prefix}/*/ParentTargets.cmake)
if(KIND STREQUAL "shared")
  if(NOT shared_objects)
    message(FATAL_ERROR "TvnIOu's shared libraries were not installed with the parent's")
  endif()
elseif(shared_objects)
  message(FATAL_ERROR "a static TvnIOu installed shared libraries: ${shared_objects}")
endif()
if(KIND STREQUAL "exported")
  list(LENGTH exported count)
  if(NOT count EQUAL 2)
    message(FATAL_ERROR "expected TvnIOu's and the parent's export files, found: ${exported}")
  endif()
endif()
foreach(program consumer parent)
  run(${prefix}/bin/${program})
  message(STATUS "${KIND}: installed ${program} ran: ${out}")
endforeach()
