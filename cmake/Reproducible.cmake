# SPDX-License-Identifier: MIT
# The same sources built in two folders give the same binaries, so that two builds of a commit
# give byte-identical packages: nothing of the folders' paths reaches an object file (debug
# information, __FILE__) nor, through a run path, a linked file, whose build ID covers it all.
# Applies to this project's targets only, also as a subproject.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  include(CheckCXXCompilerFlag)
  check_cxx_compiler_flag(-ffile-prefix-map=/a=b TVNIOU_HAVE_FILE_PREFIX_MAP)
  if(TVNIOU_HAVE_FILE_PREFIX_MAP)
    # The source folder reads as `.` and the build folder as `build`; the build folder comes
    # last, as the last map that matches a path wins and it may lie inside the source folder.
    add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
                        -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
  endif()
endif()
# Run paths in the build tree relative to the binary ($ORIGIN/...), not absolute.
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
