# SPDX-License-Identifier: MIT
# Included by each toolchain file once it has set TVNIOU_CROSS_ROOT, the target's root under
# /usr: libraries, headers and packages come from there only, programs from the build machine.
set(CMAKE_FIND_ROOT_PATH ${TVNIOU_CROSS_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
