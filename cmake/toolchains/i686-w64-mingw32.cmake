# SPDX-License-Identifier: MIT
# Windows x86, 32-bit as the reference platform was: the libraries as DLLs, built with
# MinGW-w64 (posix threads); tests run under Wine. This target unwinds with DWARF tables,
# which a statically linked C++ runtime cannot share across DLLs (an exception thrown inside
# one would end the program), so the programs use the shared runtime, whose DLLs are copied
# beside them. SSE2 arithmetic, as on i686 Linux.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
# Windows promises a 32-bit program's functions only 4-byte stack alignment, where SSE2 code
# expects 16: -mstackrealign realigns where it matters.
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
# Wine, through a wrapper that starts again a run that Wine failed (see wine-run.sh).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
set(TVNIOU_CROSS_ROOT /usr/i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/cross-root.cmake)
# The C++ runtime DLLs a 32-bit program of this toolchain needs beside it.
set(TVNIOU_RUNTIME_DLLS
  /usr/lib/gcc/i686-w64-mingw32/12-posix/libgcc_s_dw2-1.dll
  /usr/lib/gcc/i686-w64-mingw32/12-posix/libstdc++-6.dll
  /usr/i686-w64-mingw32/lib/libwinpthread-1.dll)
