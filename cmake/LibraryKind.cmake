# SPDX-License-Identifier: MIT
# tvniou_library_kind(target static_define): what the library's kind (TVNIOU_LIBRARY_TYPE)
# asks of one of its targets, a library or the object library compiled into one.
# - Static: `static_define` empties the target's export macro, for its consumers too (for an
#   object library, for itself only: the library it is compiled into hands the define on), and
#   the code is position-independent, so that a parent's own shared library can link the
#   archive (unless the builder set CMAKE_POSITION_INDEPENDENT_CODE).
# - Shared: the version script keeps the dynamic symbol table to our names, and a Windows DLL
#   is named as on the reference platform.
# - Either way, calls inside the library need not go through the symbol table: the compiler
#   may inline the library's own exported members into each other.
function(tvniou_library_kind target static_define)
  get_target_property(type ${target} TYPE)
  if(TVNIOU_LIBRARY_TYPE STREQUAL "STATIC")
    if(type STREQUAL "OBJECT_LIBRARY")
      target_compile_definitions(${target} PRIVATE ${static_define})
    else()
      target_compile_definitions(${target} PUBLIC ${static_define})
    endif()
  elseif(NOT type STREQUAL "OBJECT_LIBRARY")
    tvniou_version_script(${target} ${PROJECT_SOURCE_DIR}/cmake/exports.map)
    tvniou_windows_name(${target})
  endif()
  if(type STREQUAL "OBJECT_LIBRARY" OR NOT DEFINED CMAKE_POSITION_INDEPENDENT_CODE)
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -fno-semantic-interposition)
  endif()
endfunction()

# tvniou_version_script(target file): keep the dynamic symbol table to the names in file.
function(tvniou_version_script target file)
  if(NOT WIN32 AND NOT APPLE)
    target_link_options(${target} PRIVATE "LINKER:--version-script=${file}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${file}")
  endif()
endfunction()

# tvniou_windows_name(target): a Windows DLL named as on the reference platform, TvnIOu.dll
# rather than MinGW's libTvnIOu.dll; the import library keeps MinGW's convention.
function(tvniou_windows_name target)
  if(WIN32)
    set_target_properties(${target} PROPERTIES PREFIX "")
  endif()
endfunction()
