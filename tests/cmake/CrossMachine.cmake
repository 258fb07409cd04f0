# SPDX-License-Identifier: MIT
# Writes and reads a file that other machines read and write.
add_executable(crossmachine CrossMachine.cpp)
target_link_libraries(crossmachine PRIVATE tvniou_test_support)
tvniou_warnings(crossmachine)
add_test(NAME CrossMachine.SameMachine
  COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:crossmachine> "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
          -DFILE=${CMAKE_CURRENT_BINARY_DIR}/crossmachine.bin -P ${PROJECT_SOURCE_DIR}/cmake/CrossMachine.cmake)

# The exchange between machines. Every build tree says how to run its crossmachine program
# (its emulator, and for Windows Wine's settings) in a small file of its own; the tree that
# sets TVNIOU_CROSSMACHINE_PEERS (a glob for those files, the dev preset's) owns the test,
# which has every machine found write the file and every machine read every file.
get_filename_component(machine ${PROJECT_BINARY_DIR} NAME)
set(run_program ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:crossmachine>)
if(WIN32)
  set(run_program ${CMAKE_COMMAND} -E env WINEPREFIX=${PROJECT_BINARY_DIR}/wine WINEDEBUG=-all
                  WINEDLLOVERRIDES=mscoree,mshtml= ${run_program})
endif()
set(TVNIOU_CROSSMACHINE_PEERS "" CACHE STRING
  "Glob of the other build trees' crossmachine-peer.cmake files, for CrossMachine.Exchange")
# The other machines are the cross-compiled trees; this machine's other trees (sanitizers,
# clang, static) build the same program for the same machine and stay out.
if(CMAKE_CROSSCOMPILING OR TVNIOU_CROSSMACHINE_PEERS)
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/crossmachine-peer.cmake
    CONTENT "list(APPEND machines ${machine})\nset(run_${machine} \"${run_program}\")\n")
endif()
if(TVNIOU_CROSSMACHINE_PEERS)
  add_test(NAME CrossMachine.Exchange
    COMMAND ${CMAKE_COMMAND} "-DPEERS=${TVNIOU_CROSSMACHINE_PEERS}"
            -DOWN=${PROJECT_BINARY_DIR}/crossmachine-peer.cmake
            -DFOLDER=${CMAKE_CURRENT_BINARY_DIR}/exchange
            -P ${PROJECT_SOURCE_DIR}/cmake/CrossMachineExchange.cmake)
  # Run on its own once the other machines are built (CI does): not part of the dev suite.
  set_tests_properties(CrossMachine.Exchange PROPERTIES LABELS exchange)
endif()
