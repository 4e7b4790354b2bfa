# Tests: GoogleTest, cross-built from Debian's sources, and programs run under Wine through
# CTest's cross-compiling emulator (the build tree's wine-run script).
#
#   system_test(<name> SOURCES <src...> [LIBS <lib...>] [ENVIRONMENT <VAR=value...>])
#       A GoogleTest program "<name>.exe" in the common binary folder, one CTest entry.
#   system_benchmark(<name> SOURCES <src...> [LIBS <lib...>])
#       A benchmark program (never a test), built with everything; `dev bench` runs them.

set(GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

set(WINE_PREFIX_DIR ${CMAKE_BINARY_DIR}/wineprefix)
configure_file(${PROJECT_SOURCE_DIR}/cmake/wine-run.in ${CMAKE_BINARY_DIR}/wine-run
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                   WORLD_READ WORLD_EXECUTE
  @ONLY)

add_custom_target(benchmarks)

function(system_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBS;ENVIRONMENT")
  add_executable(${name} ${arg_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${SYSTEM_BIN_DIR})
  target_link_libraries(${name} PRIVATE GTest::gtest_main testkit ${arg_LIBS})
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${SYSTEM_BIN_DIR})
  if(arg_ENVIRONMENT)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}")
  endif()
endfunction()

function(system_benchmark name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBS")
  add_executable(${name} ${arg_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${SYSTEM_BIN_DIR})
  target_link_libraries(${name} PRIVATE benchkit ${arg_LIBS})
  add_dependencies(benchmarks ${name})
endfunction()
