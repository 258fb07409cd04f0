# SPDX-License-Identifier: MIT
# cmake -DNM=<nm> -DLIBRARY=<shared object> -P CheckExports.cmake
# Fails unless every defined dynamic symbol of LIBRARY is a tarvon:: name, or the vtable or
# type information of one.
execute_process(COMMAND ${NM} -D --defined-only -C ${LIBRARY}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(foreign "")
set(count 0)
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  math(EXPR count "${count} + 1")
  if(NOT line MATCHES "^[0-9a-fA-F]+ [A-Za-z] ((typeinfo name|typeinfo|vtable) for )?tarvon::")
    string(APPEND foreign "\n  ${line}")
  endif()
endforeach()
if(NOT foreign STREQUAL "")
  message(FATAL_ERROR "${LIBRARY} exports names outside tarvon::${foreign}")
endif()
if(count EQUAL 0)
  message(FATAL_ERROR "${LIBRARY} exports nothing")
endif()
message(STATUS "${LIBRARY}: ${count} symbols, all tarvon::")
