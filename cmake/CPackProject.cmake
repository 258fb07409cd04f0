# SPDX-License-Identifier: MIT
# Read by cpack for each generator, before it makes a package (CPACK_PROJECT_CONFIG_FILE).
if(CPACK_GENERATOR STREQUAL "DEB")
  # Without these, CPack would make the packages with no Depends at all and report success.
  set(missing "")
  foreach(tool dpkg-shlibdeps file)
    string(MAKE_C_IDENTIFIER "TVNIOU_${tool}" variable)
    find_program(${variable} ${tool})
    if(NOT ${variable})
      list(APPEND missing ${tool})
    endif()
  endforeach()
  if(missing)
    list(JOIN missing " and " missing)
    message(FATAL_ERROR "The Debian packages need ${missing} to compute their dependencies: "
      "install them (sudo apt-get install dpkg-dev file) and run cpack again.")
  endif()
  # Each package's description begins with its own synopsis (CPACK_DEBIAN_<COMPONENT>_DESCRIPTION);
  # CPack would put the project's summary in front of each as a second, longer synopsis.
  unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
endif()
# Every file time and archive date in the packages is the configured epoch (cmake/Packaging.cmake).
set(ENV{SOURCE_DATE_EPOCH} "${CPACK_TVNIOU_SOURCE_DATE_EPOCH}")
