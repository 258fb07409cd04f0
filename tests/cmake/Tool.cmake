# SPDX-License-Identifier: MIT
# tvnio's parts by themselves, linked with the library that the tool is made of: tables of the
# schema parser, the JSON text helpers, the JSON line and the table of value types.
if(TARGET tvnio_core)
  find_package(nlohmann_json 3 CONFIG REQUIRED)
  tvniou_test(TvnioUnitTest tvnio/SchemaParserTest.cpp tvnio/ExpressionTest.cpp
    tvnio/JsonTextTest.cpp tvnio/JsonLineTest.cpp tvnio/WalkTest.cpp tvnio/TypesTest.cpp
    tvnio/LongMembersTest.cpp)
  target_link_libraries(TvnioUnitTest PRIVATE tvnio_core nlohmann_json::nlohmann_json)
endif()

# tvnio run as a program (on this machine only: it runs it through the shell).
if(TVNIOU_BUILD_TOOLS AND NOT WIN32 AND NOT CMAKE_CROSSCOMPILING)
  # One program of the tool's tests, a file a part of it (tests/tvnio/).
  tvniou_test(TvnioTest
    tvnio/CommandLineTest.cpp tvnio/SchemaTest.cpp tvnio/DecodeTest.cpp tvnio/DumpTest.cpp
    tvnio/EncodeTest.cpp tvnio/DocumentTest.cpp tvnio/RoundTripTest.cpp tvnio/FilesTest.cpp
    tvnio/PipesTest.cpp tvnio/ValuesTest.cpp tvnio/FaultsTest.cpp tvnio/DocumentReaderTest.cpp
    tvnio/LineReaderTest.cpp tvnio/LongLineTest.cpp tvnio/LongDocumentTest.cpp
    tvnio/DecodeOutputTest.cpp tvnio/WriteBufferTest.cpp tvnio/ProgressTest.cpp tvnio/HelpTest.cpp
    tvnio/PullParserTest.cpp
    TIMEOUT ${TVNIOU_TEST_TIMEOUT})
  # The units of the tool, tested by themselves (tvnio/*).
  target_link_libraries(TvnioTest PRIVATE tvnio_core)
  target_compile_definitions(TvnioTest PRIVATE TVNIO_PATH="$<TARGET_FILE:tvnio>"
    TVNIOU_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_dependencies(TvnioTest tvnio)
  # To read the documents that decode --json prints.
  find_package(nlohmann_json 3 CONFIG REQUIRED)
  # The document reader's parts are tested as units too.
  target_link_libraries(TvnioTest PRIVATE nlohmann_json::nlohmann_json tvnio_core)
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
  # The installed schemas against files that the JDK writes and its own reading of them
  # (skipped where keytool, javac, java, jimage or jq is missing).
  if(TVNIOU_BASH)
    add_test(NAME Jdk.KeystoreSchema
      COMMAND ${TVNIOU_BASH} ${CMAKE_CURRENT_SOURCE_DIR}/jdk/keystore.sh $<TARGET_FILE:tvnio>)
    set_tests_properties(Jdk.KeystoreSchema PROPERTIES SKIP_RETURN_CODE 77
      TIMEOUT ${TVNIOU_TEST_TIMEOUT})
    add_test(NAME Jdk.ClassSchema
      COMMAND ${TVNIOU_BASH} ${CMAKE_CURRENT_SOURCE_DIR}/jdk/classfile.sh $<TARGET_FILE:tvnio>)
    # About 1 700 runs of the tool over 325 classes: some 15 s alone, longer on a busy machine.
    math(EXPR classTimeout "3 * ${TVNIOU_TEST_TIMEOUT}")
    set_tests_properties(Jdk.ClassSchema PROPERTIES SKIP_RETURN_CODE 77
      TIMEOUT ${classTimeout})
  endif()
endif()
