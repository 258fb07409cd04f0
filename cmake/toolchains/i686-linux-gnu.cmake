# SPDX-License-Identifier: MIT
# i686: 32-bit long and pointers. Floating-point work in SSE registers, as on every other
# target; the ABI still returns float and double in an x87 register. An x86_64 kernel runs the
# programs natively through the cross toolchain's own loader (qemu-i386 hangs on threads).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/i686-linux-gnu/lib/ld-linux.so.2 --library-path /usr/i686-linux-gnu/lib)
set(TVNIOU_CROSS_ROOT /usr/i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/cross-root.cmake)
