# SPDX-License-Identifier: MIT
# Run by cpack after it has made the packages (CPACK_POST_BUILD_SCRIPTS, after
# cmake/DebTriggerOnly.cmake): reads each package's Depends and fails, naming the package,
# where it is missing. Every package has one: the development package's and the tool's name
# the runtime package, and the packages of binaries (the runtime and the tool) depend on the
# C library that dpkg-shlibdeps found them linked against. Whatever made dpkg-shlibdeps come to
# nothing (missing, not executable, failing), CPack goes on and makes the packages without
# those dependencies; this is where that shows.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(missing "")
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name ${deb} NAME)
  execute_process(COMMAND dpkg-deb -f ${deb} Depends
    OUTPUT_VARIABLE depends OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -f ${deb} Depends failed (${result})")
  endif()
  set(binaries OFF)
  if(name MATCHES "^(${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME}|${CPACK_DEBIAN_TOOL_PACKAGE_NAME})_")
    set(binaries ON)
  endif()
  if(depends STREQUAL "")
    string(APPEND missing "\n  ${name}: no Depends at all")
  elseif(binaries AND NOT depends MATCHES "(^|, )libc6( |,|$)")
    string(APPEND missing "\n  ${name}: Depends names no libc6 (dpkg-shlibdeps came to nothing): ${depends}")
  else()
    message(STATUS "${name}: Depends: ${depends}")
  endif()
endforeach()
if(NOT missing STREQUAL "")
  message(FATAL_ERROR "The Debian packages lack their dependencies:${missing}\n"
    "dpkg-shlibdeps must be installed and runnable (sudo apt-get install dpkg-dev file).")
endif()
