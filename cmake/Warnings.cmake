# SPDX-License-Identifier: MIT
# tvniou_warnings(target): the project's warning set, applied to its own targets only.
function(tvniou_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /permissive-)
    if(TVNIOU_WARNINGS_AS_ERRORS)
      target_compile_options(${target} PRIVATE /WX)
    endif()
  else()
    target_compile_options(${target} PRIVATE
      -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
      -Wold-style-cast -Wcast-align -Wnon-virtual-dtor -Woverloaded-virtual
      -Wdouble-promotion -Wimplicit-fallthrough)
    if(TVNIOU_WARNINGS_AS_ERRORS)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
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

# tvniou_library_kind(target static_define): as a static archive, `static_define` empties the
# target's export macro for it and its consumers; as a shared library, the version script and
# the Windows name apply.
function(tvniou_library_kind target static_define)
  if(TVNIOU_LIBRARY_TYPE STREQUAL "STATIC")
    target_compile_definitions(${target} PUBLIC ${static_define})
  else()
    tvniou_version_script(${target} ${PROJECT_SOURCE_DIR}/cmake/exports.map)
    tvniou_windows_name(${target})
  endif()
endfunction()
