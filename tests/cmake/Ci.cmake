# SPDX-License-Identifier: MIT
# The CI's own helpers: the Wine wrapper of the MinGW trees, run against a stand-in for wine.
find_program(TVNIOU_BASH bash)
if(TVNIOU_BASH AND UNIX AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME Ci.WineRunStartsAgainOnlyWhatWineFailed
    COMMAND ${TVNIOU_BASH} ${CMAKE_CURRENT_SOURCE_DIR}/WineRunTest.sh
            ${PROJECT_SOURCE_DIR}/cmake/toolchains/wine-run.sh)
  set_tests_properties(Ci.WineRunStartsAgainOnlyWhatWineFailed PROPERTIES TIMEOUT 60)
endif()
