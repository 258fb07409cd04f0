# SPDX-License-Identifier: MIT
# Debian packages, made by `cpack -G DEB` in a build tree: libtvniou1 (both shared libraries:
# the identifier stand-in exists only for TvnIOu), libtvniou-dev (headers, CMake package,
# pkg-config file, the unversioned links) and tvnio. Each carries the licence as its copyright
# file and the changelog; dependencies are computed by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME tvniou)
set(CPACK_PACKAGE_VENDOR "the TvnIOu authors")
set(CPACK_PACKAGE_CONTACT "the TvnIOu authors <tvniou@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libtvniou${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# The linker cache is refreshed by a trigger, as Debian's policy asks of a shared library.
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
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "typed, machine-independent binary data streams (runtime)")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "typed, machine-independent binary data streams (development files)")
set(CPACK_COMPONENT_TOOL_DESCRIPTION "decodes and encodes TvnIOu data streams by a schema")

# Each package's copyright file and changelog, where Debian looks for them.
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
foreach(component Runtime Development Tool)
  string(TOUPPER ${component} upper)
  set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  set(doc ${PROJECT_BINARY_DIR}/debian-doc/${package})
  file(MAKE_DIRECTORY ${doc})
  file(WRITE ${doc}/copyright
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: TvnIOu\n\nFiles: *\nCopyright: the TvnIOu authors\nLicense: MIT\n")
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
  string(REGEX REPLACE "\n\n" "\n.\n" licence "${licence}")
  string(REGEX REPLACE "\n" "\n " licence "${licence}")
  file(APPEND ${doc}/copyright " ${licence}\n")
  file(WRITE ${doc}/changelog.Debian
    "${package} (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
    "  * Release ${PROJECT_VERSION}; see CHANGELOG.md.\n\n"
    " -- ${CPACK_PACKAGE_CONTACT}  ${changelog_date}\n")
  execute_process(COMMAND gzip -9 -n -f ${doc}/changelog.Debian)
  install(FILES ${doc}/copyright ${doc}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()

include(CPack)
