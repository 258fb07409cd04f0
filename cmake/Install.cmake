# SPDX-License-Identifier: MIT
# Install rules: the two libraries (TvnIOu and TvnUtilityu, shared or static), the public headers
# under include/tarvon/, a CMake package (TvnIOu::TvnIOu, TvnIOu::TvnUtilityu) and a pkg-config
# file. The targets go into the export set TvnIOuTargets, so that a parent project that takes
# this one in as a subproject can export its own targets that link ours.
include(CMakePackageConfigHelpers)

set(TVNIOU_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/TvnIOu)

# Components: Runtime (the shared libraries), Development (everything a build against them
# needs), Tool (tvnio). The Debian packages are made of them.
install(TARGETS TvnIOu TvnUtilityu EXPORT TvnIOuTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
install(DIRECTORY
    ${PROJECT_SOURCE_DIR}/common/include/
    ${PROJECT_SOURCE_DIR}/IO/include/
    ${PROJECT_SOURCE_DIR}/utility/include/
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development
  FILES_MATCHING PATTERN "*.h")
install(FILES ${PROJECT_BINARY_DIR}/IO/include/tarvon/io/Version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tarvon/io COMPONENT Development)
install(FILES ${PROJECT_BINARY_DIR}/common/include/tarvon/Abi.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tarvon COMPONENT Development)

install(EXPORT TvnIOuTargets NAMESPACE TvnIOu:: DESTINATION ${TVNIOU_CMAKE_DIR}
  COMPONENT Development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/TvnIOuConfig.cmake.in
  ${PROJECT_BINARY_DIR}/TvnIOuConfig.cmake INSTALL_DESTINATION ${TVNIOU_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TvnIOuConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TvnIOuConfig.cmake ${PROJECT_BINARY_DIR}/TvnIOuConfigVersion.cmake
  DESTINATION ${TVNIOU_CMAKE_DIR} COMPONENT Development)

# The .pc file finds its prefix from its own location, so a relocated install still works.
# An install for a fixed prefix (the Debian packages, for /usr) asks for absolute paths, as
# Debian's own libraries have them: pkg-config then knows -I/usr/include and the multiarch -L
# for system folders and prints neither.
if(TVNIOU_PKGCONFIG_ABSOLUTE)
  set(TVNIOU_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
else()
  file(RELATIVE_PATH TVNIOU_PC_TO_PREFIX
    ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
  string(REGEX REPLACE "/$" "" TVNIOU_PC_PREFIX "\${pcfiledir}/${TVNIOU_PC_TO_PREFIX}")
endif()
# A static build hands its consumers the define that empties the export macros.
set(TVNIOU_PC_DEFINES "")
if(TVNIOU_LIBRARY_TYPE STREQUAL "STATIC")
  set(TVNIOU_PC_DEFINES " -DTVNIOU_STATIC -DTVNUTILITYU_STATIC")
endif()
# Under the project's name and, as a Debian user would type it after the packages'
# names (libtvniou-dev), in lower case: the same file twice.
configure_file(${PROJECT_SOURCE_DIR}/cmake/TvnIOu.pc.in ${PROJECT_BINARY_DIR}/TvnIOu.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/TvnIOu.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT Development)
install(FILES ${PROJECT_BINARY_DIR}/TvnIOu.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  RENAME tvniou.pc COMPONENT Development)

# The Debian packages belong to a build of this project alone, never to a parent's.
if(is_top_level)
  include(${PROJECT_SOURCE_DIR}/cmake/Packaging.cmake)
endif()
