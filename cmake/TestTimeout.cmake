# SPDX-License-Identifier: MIT
# TVNIOU_TEST_TIMEOUT: the seconds that one of the tool's tests or a fuzz replay may take before
# it counts as hung, so that a hang fails in a minute rather than at the preset's limit. Each
# takes a second or less natively; under an emulator (qemu-user, Wine: not the i686 loader,
# which runs the programs natively) everything is TVNIOU_EMULATOR_SLOWDOWN times slower.
set(TVNIOU_EMULATOR_SLOWDOWN 10 CACHE STRING
  "How many times slower a test runs under an emulator (qemu-user, Wine) than natively")
set(TVNIOU_TEST_TIMEOUT 60)
if(CMAKE_CROSSCOMPILING_EMULATOR)
  list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 tvniou_emulator)
  get_filename_component(tvniou_emulator "${tvniou_emulator}" NAME)
  if(tvniou_emulator MATCHES "^(qemu-|wine)")
    math(EXPR TVNIOU_TEST_TIMEOUT "60 * ${TVNIOU_EMULATOR_SLOWDOWN}")
  endif()
endif()
