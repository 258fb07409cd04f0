# SPDX-License-Identifier: MIT
# cmake -DPREFIX=<prefix> -P CheckPlainInstall.cmake: a plain `cmake --install` into PREFIX
# installed none of the files that belong to the Debian packages only (copyright, changelog,
# lintian overrides).
file(GLOB_RECURSE debian_files ${PREFIX}/share/doc/* ${PREFIX}/share/lintian/*)
if(debian_files)
  message(FATAL_ERROR "a plain install installed the packages' own files: ${debian_files}")
endif()
file(GLOB_RECURSE headers ${PREFIX}/include/tarvon/*.h)
if(NOT headers)
  message(FATAL_ERROR "nothing installed in ${PREFIX}")
endif()
