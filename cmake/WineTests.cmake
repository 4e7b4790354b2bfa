# Tests: GoogleTest, cross-built from Debian's sources, and programs run under Wine through
# CTest's cross-compiling emulator (the build tree's wine-run script).
#
#   system_test(<name> SOURCES <src...> [LIBS <lib...>] [ENVIRONMENT <VAR=value...>]
#               [RESOURCE_LOCK <resource...> [LOCKED_CASES <regex>]] [RUN_SERIAL])
#       A GoogleTest program "<name>.exe" in the common binary folder, one CTest entry per case
#       ("<name>.<Suite>.<Case>"), each run in a process of its own. Cases that must not
#       overlap take a RESOURCE_LOCK (all of them, or those whose CTest name matches
#       LOCKED_CASES); RUN_SERIAL runs each case alone. In the build with undefined behaviour
#       trapped (SYSTEM_UBSAN) a trap ends the program (common/testing/ubtrap).
#   system_benchmark(<name> SOURCES <src...> [LIBS <lib...>])
#       A benchmark program (never a test), built with everything; `dev bench` runs them.

include(GoogleTest)

set(GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

set(HEAP_WARNINGS_FILTER ${PROJECT_SOURCE_DIR}/tools/heap-warnings.awk)
configure_file(${PROJECT_SOURCE_DIR}/cmake/wine-run.in ${CMAKE_BINARY_DIR}/wine-run
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                   WORLD_READ WORLD_EXECUTE
  @ONLY)

add_custom_target(benchmarks)

function(system_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "RUN_SERIAL" "LOCKED_CASES" "SOURCES;LIBS;ENVIRONMENT;RESOURCE_LOCK")
  add_executable(${name} ${arg_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${SYSTEM_BIN_DIR})
  target_link_libraries(${name} PRIVATE GTest::gtest_main testkit ${arg_LIBS})
  if(SYSTEM_UBSAN)
    # A trap ends the program, even inside a guard that takes every exception.
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/common/testing/ubtrap/ub_trap.cpp)
  endif()

  # Listed when the suite runs (the listing needs Wine, as the cases do).
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    WORKING_DIRECTORY ${SYSTEM_BIN_DIR}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    NO_PRETTY_VALUES NO_PRETTY_TYPES)

  # The cases' properties, set once they are listed (lists pass intact this way).
  set(lines "")
  if(arg_ENVIRONMENT)
    string(APPEND lines "  set_tests_properties(\"\${test}\" PROPERTIES ENVIRONMENT [==[${arg_ENVIRONMENT}]==])\n")
  endif()
  if(arg_RUN_SERIAL)
    string(APPEND lines "  set_tests_properties(\"\${test}\" PROPERTIES RUN_SERIAL TRUE)\n")
  endif()
  if(arg_RESOURCE_LOCK)
    set(pattern "${arg_LOCKED_CASES}")
    if(NOT pattern)
      set(pattern ".")
    endif()
    string(APPEND lines "  if(test MATCHES [==[${pattern}]==])\n"
                        "    set_tests_properties(\"\${test}\" PROPERTIES RESOURCE_LOCK [==[${arg_RESOURCE_LOCK}]==])\n"
                        "  endif()\n")
  endif()
  if(lines)
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
    file(WRITE ${script} "foreach(test IN LISTS ${name}_TESTS)\n${lines}endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
  endif()
endfunction()

function(system_benchmark name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBS")
  add_executable(${name} ${arg_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${SYSTEM_BIN_DIR})
  target_link_libraries(${name} PRIVATE benchkit ${arg_LIBS})
  add_dependencies(benchmarks ${name})
endfunction()
