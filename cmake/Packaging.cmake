# SPDX-License-Identifier: MIT
# Debian packages, made by `cpack -G DEB` in a build tree: libtvniou1 (both shared libraries:
# the identifier stand-in exists only for TvnIOu), libtvniou-dev (headers, CMake package,
# pkg-config file, the unversioned links) and tvnio. Each carries its copyright file and
# changelog; dependencies are computed by dpkg-shlibdeps, and cpack fails, saying what to
# install, where that tool or `file` is missing (CPack alone would make packages without any
# Depends), and where a package made lacks its Depends for any other reason
# (cmake/DebCheckDepends.cmake). Two builds of one commit, in any two folders, give byte-identical packages: every
# date in them is SOURCE_DATE_EPOCH (below), and cmake/Reproducible.cmake keeps the folders'
# paths out of the binaries.
set(TVNIOU_PACKAGE_MAINTAINER "the TvnIOu authors <tvniou@example.org>" CACHE STRING
  "The packages' Maintainer field, `name <address>`: a distributor sets its own")

# The packages' date: SOURCE_DATE_EPOCH as the configuration finds it in the environment, else
# the time of the commit that is built, else (no Git, no history) a fixed date, 2026-12-23.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(TVNIOU_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  find_package(Git QUIET)
  set(TVNIOU_SOURCE_DATE_EPOCH 1797984000)
  if(GIT_EXECUTABLE)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
      OUTPUT_VARIABLE commit_time RESULT_VARIABLE git_result ERROR_QUIET
      OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} rev-parse --absolute-git-dir
      OUTPUT_VARIABLE git_dir ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(git_result EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
      set(TVNIOU_SOURCE_DATE_EPOCH ${commit_time})
      # A new commit configures again, for its own date.
      if(EXISTS ${git_dir}/logs/HEAD)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${git_dir}/logs/HEAD)
      endif()
    endif()
  endif()
endif()
if(NOT TVNIOU_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is '${TVNIOU_SOURCE_DATE_EPOCH}', not a number of seconds")
endif()
# cpack reads the epoch from the environment for every file time and archive date in the
# packages: cmake/CPackProject.cmake sets it there from this.
set(CPACK_TVNIOU_SOURCE_DATE_EPOCH ${TVNIOU_SOURCE_DATE_EPOCH})
set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${TVNIOU_SOURCE_DATE_EPOCH})
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP epoch_year "%Y" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
set(copyright_years 2026)
if(epoch_year GREATER 2026)
  set(copyright_years 2026-${epoch_year})
endif()

set(CPACK_PACKAGE_NAME tvniou)
set(CPACK_PACKAGE_VENDOR "the TvnIOu authors")
set(CPACK_PACKAGE_CONTACT "${TVNIOU_PACKAGE_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/CPackProject.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebTriggerOnly.cmake
    ${PROJECT_SOURCE_DIR}/cmake/DebCheckDepends.cmake)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libtvniou${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# The linker cache is refreshed by a trigger, as Debian's policy asks of a shared library
# (cmake/DebTriggerOnly.cmake takes out the ldconfig calls that CPack adds on top of it).
file(WRITE ${PROJECT_BINARY_DIR}/debian-control/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian-control/triggers)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libtvniou-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "libtvniou${PROJECT_VERSION_MAJOR} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_TOOL_PACKAGE_NAME tvnio)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)
# tvnio links the runtime package's libraries: dpkg-shlibdeps finds them in that component.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ${CMAKE_BINARY_DIR}/_CPack_Packages/Linux/DEB/${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-Linux/Runtime/usr/${CMAKE_INSTALL_LIBDIR})
set(CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS "libtvniou${PROJECT_VERSION_MAJOR} (= ${PROJECT_VERSION})")
set(CPACK_COMPONENTS_ALL Runtime Development Tool)
# Each package's own synopsis (at most 80 characters), then its extended description, which
# CPack indents, an empty line becoming a paragraph break.
set(about "TvnIOu writes and reads booleans, big-endian integers, IEEE 754 floats,\n"
          "16-bit characters, modified UTF-8 strings, counted arrays and identifiers\n"
          "over the C++ standard streams, in a format that every machine reads back\n"
          "to the same values.\n\n")
string(CONCAT CPACK_DEBIAN_RUNTIME_DESCRIPTION
  "typed, machine-independent binary data streams for C++\n" ${about}
  "This package holds the shared libraries.")
string(CONCAT CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
  "typed, machine-independent binary data streams for C++ (development files)\n" ${about}
  "This package holds the headers, the CMake package and the pkg-config file.")
string(CONCAT CPACK_DEBIAN_TOOL_DESCRIPTION
  "decode, dump and encode TvnIOu data streams by a schema\n"
  "tvnio reads a TvnIOu data stream by a schema that names its values and\n"
  "prints each value as a line of JSON or for people, and writes JSON lines\n"
  "back into a stream.")

# Each package's copyright file and changelog (a native package's, changelog.gz), where
# Debian looks for them. They belong to the packages only:
# a plain `cmake --install` leaves them out.
foreach(component Runtime Development Tool)
  string(TOUPPER ${component} upper)
  set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  set(doc ${PROJECT_BINARY_DIR}/debian-doc/${package})
  file(MAKE_DIRECTORY ${doc})
  file(WRITE ${doc}/copyright
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: TvnIOu\n\nFiles: *\nCopyright: ${copyright_years} the TvnIOu authors\n"
    "License: MIT\n")
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
  string(REGEX REPLACE "\n\n" "\n.\n" licence "${licence}")
  string(REGEX REPLACE "\n" "\n " licence "${licence}")
  file(APPEND ${doc}/copyright " ${licence}\n")
  file(WRITE ${doc}/changelog
    "${package} (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
    "  * Release ${PROJECT_VERSION}; see CHANGELOG.md.\n\n"
    " -- ${TVNIOU_PACKAGE_MAINTAINER}  ${changelog_date}\n")
  execute_process(COMMAND gzip -9 -n -f ${doc}/changelog RESULT_VARIABLE gzip_result)
  if(NOT gzip_result EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${doc}/changelog (${gzip_result})")
  endif()
  install(FILES ${doc}/copyright ${doc}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

include(CPack)
