# SPDX-License-Identifier: MIT
# tvnio run as a program (on this machine only: it runs it through the shell).
if(TVNIOU_BUILD_TOOLS AND NOT WIN32 AND NOT CMAKE_CROSSCOMPILING)
  tvniou_test(TvnioTest TvnioTest.cpp TvnioValuesTest.cpp TvnioFaultsTest.cpp
    tvnio/DecodeOutputTest.cpp TIMEOUT ${TVNIOU_TEST_TIMEOUT})
  # The parts of decode's output are tested as units, against the tool's own library.
  target_link_libraries(TvnioTest PRIVATE tvnio_core)
  target_compile_definitions(TvnioTest PRIVATE TVNIO_PATH="$<TARGET_FILE:tvnio>")
  add_dependencies(TvnioTest tvnio)
  # To read the documents that decode --json prints.
  find_package(nlohmann_json 3 CONFIG REQUIRED)
  target_link_libraries(TvnioTest PRIVATE nlohmann_json::nlohmann_json)
  # forkpty, for running the tool on a terminal (in libc since glibc 2.34, in libutil before).
  include(CheckLibraryExists)
  check_library_exists(util forkpty "" TVNIOU_HAVE_LIBUTIL)
  if(TVNIOU_HAVE_LIBUTIL)
    target_link_libraries(TvnioTest PRIVATE util)
  endif()
  # The README's worked example, command by command, with the example programs of this tree.
  find_program(TVNIOU_BASH bash)
  if(TVNIOU_BASH AND TVNIOU_BUILD_EXAMPLES)
    add_test(NAME Readme.TvnioExample
      COMMAND ${TVNIOU_BASH} ${CMAKE_CURRENT_SOURCE_DIR}/readme-console.sh
              ${PROJECT_SOURCE_DIR}/README.md "## tvnio" ${PROJECT_SOURCE_DIR}
              ${PROJECT_BINARY_DIR} $<TARGET_FILE_DIR:tvnio>)
    set_tests_properties(Readme.TvnioExample PROPERTIES TIMEOUT ${TVNIOU_TEST_TIMEOUT})
  endif()
endif()
