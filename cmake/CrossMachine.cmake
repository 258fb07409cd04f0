# SPDX-License-Identifier: MIT
# cmake -DPROGRAM=<crossmachine> [-DEMULATOR=<emulator>] -DFILE=<path> -P CrossMachine.cmake
# Writes FILE with the program, then reads it back with the same program.
foreach(mode write read)
  execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${mode} ${FILE} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "crossmachine ${mode} failed")
  endif()
endforeach()
