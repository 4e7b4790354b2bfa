# What differs between the two compilers of the build, GCC and clang (with lld): the one place
# that asks which compiler this is. Everything else reads the options and variables set here.
#
#   SYSTEM_PDB                    ON under clang: the shipped files carry PDBs beside the DWARF
#   SYSTEM_LINKER_CETCOMPAT       the linker can mark an image CET shadow-stack compatible
#   SYSTEM_NO_ENTRY_LINK_OPTIONS  link options of a DLL without an entry point
#   SYSTEM_NO_ENTRY_LAUNCHER      what a DLL without an entry point is linked through, if anything
#   SYSTEM_SCAN_LOOP_OPTIONS      compile options of the text scans' kernels (Twinery1)

add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-Wall> $<$<COMPILE_LANGUAGE:C,CXX>:-Wextra>)
# CI builds with warnings as errors (the default build only shows them).
option(SYSTEM_WERROR "Treat compiler warnings as errors" OFF)
if(SYSTEM_WERROR)
  add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-Werror>)
endif()
# Undefined behaviour trapped where it happens (an illegal instruction, no run-time library):
# the suite's third build (preset clang-ubsan).
option(SYSTEM_UBSAN "Trap undefined behaviour (clang -fsanitize=undefined, trapping)" OFF)
# A deliverable depends on the platform's DLLs and the system's own only.
add_link_options(-static)
# Frame pointers in every routine of ours: stack walkers without our symbols (Wine's own
# backtraces, event tracing's stack walks, profilers) follow EBP chains on x86. (Convbench's
# timed loop is the one exception, in the top CMakeLists.txt.)
add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-fno-omit-frame-pointer>)

if(CMAKE_C_COMPILER_ID STREQUAL "Clang")
  # The processor GCC builds for by default: clang's own 32-bit default, i686, lacks the long
  # no-ops, so that it pads every aligned loop and routine with single-byte ones, each of them
  # run where the code is entered.
  add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-march=pentiumpro>)
  if(SYSTEM_UBSAN)
    add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-fsanitize=undefined>
                        $<$<COMPILE_LANGUAGE:C,CXX>:-fsanitize-trap=undefined>)
  endif()
  # Debug information for every object, so that every library that goes into a shipped file
  # brings its lines: DWARF for gdb (the .debug files) and CodeView, from which lld writes the
  # PDBs.
  add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-g> $<$<COMPILE_LANGUAGE:C,CXX>:-gdwarf>
                      $<$<COMPILE_LANGUAGE:C,CXX>:-gcodeview>)
  # Reproducible files: no link time in the PE header, no build machine's folders in the
  # debug information.
  add_link_options(-Wl,--no-insert-timestamp)
  # Sources are named relative to the source folder ("./basekit/..."), the compile folder is
  # ".", and commands see relative paths only (cmake/relative-paths.sh), the sources through
  # the build folder's link "source-tree", the same wherever the build folder lies. lld's
  # reproducible mode derives the PDB's GUID and the image's time stamp from the contents; the
  # image names its PDB without a folder, and the PDB roots relative source paths at a fixed
  # folder.
  file(CREATE_LINK ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/source-tree SYMBOLIC)
  set(relative ${PROJECT_SOURCE_DIR}/cmake/relative-paths.sh ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR})
  foreach(lang C CXX)
    set(CMAKE_${lang}_COMPILER_LAUNCHER ${relative})
    set(CMAKE_${lang}_LINKER_LAUNCHER ${relative})
  endforeach()
  add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.>
                      $<$<COMPILE_LANGUAGE:C,CXX>:-ffile-compilation-dir=.>)
  set(SYSTEM_PDB_SOURCE_ROOT "C:/DemoSystem-${PROJECT_VERSION}" CACHE STRING
      "The folder the PDBs name as the root of the sources")
  add_link_options(-Wl,-Xlink=-Brepro -Wl,-Xlink=-pdbaltpath:%_PDB%
                   -Wl,-Xlink=-pdbsourcepath:${SYSTEM_PDB_SOURCE_ROOT})
  set(SYSTEM_PDB ON)
  # CET shadow-stack compatibility, where lld can mark it (cmake/Hardening.cmake).
  include(CheckLinkerFlag)
  check_linker_flag(C "-Wl,-Xlink=-cetcompat" SYSTEM_LINKER_CETCOMPAT)
  # clang's driver names the runtime's entry point for every -shared link, and lld reads
  # "--entry,0" as a symbol "0": such a DLL is linked as a program (cmake/link-no-entry.sh)
  # and lld is told it makes a DLL with no entry point.
  set(SYSTEM_NO_ENTRY_LINK_OPTIONS -Wl,-Xlink=-noentry)
  set(SYSTEM_NO_ENTRY_LAUNCHER ${PROJECT_SOURCE_DIR}/cmake/link-no-entry.sh)
  # The scans start their innermost loops at a 64-byte boundary, so that their speed does not
  # hang on where the linker lays them out (a loop split by a line boundary can run a third
  # slower). GCC keeps its default: its loop alignment takes in the outer loops too, whose
  # padding then runs at every place a search tries.
  # The option is LLVM's own: a clang that lacks it builds the scans with its default layout.
  include(CheckCXXCompilerFlag)
  check_cxx_compiler_flag("-mllvm -x86-experimental-pref-innermost-loop-alignment=6" SYSTEM_CLANG_LOOP_ALIGNMENT)
  set(SYSTEM_SCAN_LOOP_OPTIONS "")
  if(SYSTEM_CLANG_LOOP_ALIGNMENT)
    set(SYSTEM_SCAN_LOOP_OPTIONS "SHELL:-mllvm -x86-experimental-pref-innermost-loop-alignment=6")
  endif()
else()
  if(SYSTEM_UBSAN)
    message(FATAL_ERROR "SYSTEM_UBSAN needs clang: cmake --preset clang-ubsan")
  endif()
  add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-g>)
  add_link_options(-Wl,--no-insert-timestamp)
  # Sources are named "./basekit/..." and the compile folder (the build folder) is ".", so that
  # gdb finds them from the source folder. GCC tries the last map first: the build folder may
  # lie in the source's.
  add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.>
                      $<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_BINARY_DIR}=.>)
  set(SYSTEM_PDB OFF)
  set(SYSTEM_NO_ENTRY_LINK_OPTIONS -Wl,--entry,0)
  set(SYSTEM_NO_ENTRY_LAUNCHER "")
  set(SYSTEM_LINKER_CETCOMPAT OFF)
  set(SYSTEM_SCAN_LOOP_OPTIONS "")
endif()
