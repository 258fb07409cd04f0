# SPDX-License-Identifier: MIT
# The installed package: wipe a staging prefix, install into it, then build and run a consumer
# through find_package, and another through pkg-config.
if(TVNIOU_INSTALL AND NOT CMAKE_CROSSCOMPILING)
  set(stage ${CMAKE_CURRENT_BINARY_DIR}/stage)
  set(consumer ${CMAKE_CURRENT_BINARY_DIR}/consumer)
  add_test(NAME Package.Stage
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage} ${consumer})
  add_test(NAME Package.Install
    COMMAND ${CMAKE_COMMAND} --install ${PROJECT_BINARY_DIR} --prefix ${stage} --config $<CONFIG>)
  add_test(NAME Package.FindPackage
    COMMAND ${CMAKE_CTEST_COMMAND}
      --build-and-test ${CMAKE_CURRENT_SOURCE_DIR}/package ${consumer}
      --build-generator ${CMAKE_GENERATOR}
      --build-options -DCMAKE_PREFIX_PATH=${stage} -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
                      -DCMAKE_BUILD_TYPE=$<CONFIG> "-DCMAKE_CXX_FLAGS=${CMAKE_CXX_FLAGS}"
                      "-DCMAKE_EXE_LINKER_FLAGS=${CMAKE_EXE_LINKER_FLAGS}"
      --test-command ${consumer}/consumer)
  add_test(NAME Package.PkgConfig
    COMMAND ${CMAKE_COMMAND} -DPREFIX=${stage} -DLIBDIR=${CMAKE_INSTALL_LIBDIR}
            -DCXX=${CMAKE_CXX_COMPILER} "-DCXXFLAGS=${CMAKE_CXX_FLAGS}"
            -DSOURCE=${CMAKE_CURRENT_SOURCE_DIR}/package/consumer.cpp
            -DOUT=${CMAKE_CURRENT_BINARY_DIR}/consumer-pc
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckPkgConfig.cmake)
  # The project as a subdirectory of another, with none of its test dependencies: the parent's
  # installed programs run from its install prefix, with TvnIOu static (the default) and shared.
  foreach(kind static shared exported uninstalled)
    add_test(NAME Package.Subproject.${kind}
      COMMAND ${CMAKE_COMMAND} -DKIND=${kind} -DTVNIOU_SOURCE_DIR=${PROJECT_SOURCE_DIR}
              -DWORK=${CMAKE_CURRENT_BINARY_DIR}/subproject-${kind} -DGENERATOR=${CMAKE_GENERATOR}
              -DCXX=${CMAKE_CXX_COMPILER} "-DCXXFLAGS=${CMAKE_CXX_FLAGS}"
              "-DLDFLAGS=${CMAKE_EXE_LINKER_FLAGS}"
              -P ${CMAKE_CURRENT_SOURCE_DIR}/subproject/Run.cmake)
  endforeach()
  # A parent that compiles everything with the other libstdc++ ABI, chosen by a compile option.
  if(TVNIOU_BUILT_WITH_LIBSTDCXX)
    math(EXPR other_abi "1 - ${TVNIOU_GLIBCXX_USE_CXX11_ABI}")
    add_test(NAME Package.Subproject.abioption
      COMMAND ${CMAKE_COMMAND} -DKIND=abioption -DTVNIOU_SOURCE_DIR=${PROJECT_SOURCE_DIR}
              -DWORK=${CMAKE_CURRENT_BINARY_DIR}/subproject-abioption
              -DGENERATOR=${CMAKE_GENERATOR} -DCXX=${CMAKE_CXX_COMPILER}
              "-DCXXFLAGS=${CMAKE_CXX_FLAGS}" "-DLDFLAGS=${CMAKE_EXE_LINKER_FLAGS}"
              -DPARENT_COMPILE_OPTIONS=-D_GLIBCXX_USE_CXX11_ABI=${other_abi}
              -P ${CMAKE_CURRENT_SOURCE_DIR}/subproject/Run.cmake)
  endif()
  # A plain install carries nothing of the Debian packages' own files.
  add_test(NAME Package.PlainInstallHasNoDebianFiles
    COMMAND ${CMAKE_COMMAND} -DPREFIX=${stage} -P ${PROJECT_SOURCE_DIR}/cmake/CheckPlainInstall.cmake)
  set_tests_properties(Package.Stage PROPERTIES FIXTURES_SETUP package.clean)
  set_tests_properties(Package.Install PROPERTIES FIXTURES_SETUP package.staged
                                                  FIXTURES_REQUIRED package.clean)
  set_tests_properties(Package.FindPackage Package.PkgConfig Package.PlainInstallHasNoDebianFiles PROPERTIES
                       FIXTURES_REQUIRED package.staged)
endif()
