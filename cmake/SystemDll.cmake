# Build helpers shared by every deliverable of the system.
#
#   system_dll(<Name> DEF <file.def> SOURCES <src...> [BIND_BY_ORDINAL] [LIBS <lib...>])
#       A DLL "<Name>.dll" whose export table is exactly the .def file (no other names leak in:
#       nothing may be marked __declspec(dllexport)). Its version block comes from the .rc
#       among the sources. Importers link the target itself (also named <Name>::<Name> and
#       <Name>::imports): its import library is made from the .def, so that an importer binds
#       the names of the export table (or, with BIND_BY_ORDINAL, the ordinals only), and the
#       folder's include/ holds its public header. Beside the MinGW import library an
#       MSVC-format one binds the same names or ordinals (see system_import_libraries).
#
#   system_program(<Name> SOURCES <src...> [SHIPPED] [LIBS <lib...>])
#       A console program "<Name>.exe" with a wide-character main routine; SHIPPED for a
#       deliverable (as opposed to a test helper): a shipped form.
#
#   system_import_libraries(<target> <Name> DEF <file.def> [BIND_BY_ORDINAL])
#       The two import libraries of <target>'s "<Name>.dll", made from the .def, in
#       ${SYSTEM_IMPLIB_DIR}: lib<Name>.dll.a (GNU dlltool), which replaces the linker's own
#       import library of the target, and <Name>.lib (short import objects, written by lld-link).
#
#   system_ship(<target> <file name>)
#       The shipped form of a built file: stripped, with its debug information in
#       "<file name>.debug" beside it (a debug link names it), both in ${SYSTEM_SHIP_DIR}.
#       Built by clang (SYSTEM_PDB), the file also names its "<base name>.pdb" in a CodeView
#       debug entry, and that PDB, written by lld beside the built file, is shipped too.
#       cmake/finish-image.pl gives the shipped file its reproducible header time stamp and
#       leaves nothing after its last section; a DLL is linked at its own preferred base
#       (cmake/ImageBases.cmake).
#
# Every binary lands in ${SYSTEM_BIN_DIR}, where the programs, the DLLs and the tests find
# each other at run time; the import libraries in ${SYSTEM_IMPLIB_DIR}.

include(${CMAKE_CURRENT_LIST_DIR}/ImageBases.cmake)

set(SYSTEM_BIN_DIR ${PROJECT_BINARY_DIR}/bin)
set(SYSTEM_IMPLIB_DIR ${PROJECT_BINARY_DIR}/implib)
set(SYSTEM_SHIP_DIR ${PROJECT_BINARY_DIR}/ship)
file(MAKE_DIRECTORY ${SYSTEM_IMPLIB_DIR}/make ${SYSTEM_SHIP_DIR})

# The MSVC-format import libraries come from the LLVM tools (tools/bootstrap.sh installs them).
find_program(SYSTEM_CLANG NAMES clang clang-14 REQUIRED)
find_program(SYSTEM_LLD_LINK NAMES lld-link lld-link-14 REQUIRED)

# Everything that is shipped, for builds that need nothing else (install, reproducibility).
add_custom_target(shipped)

# clang builds carry PDBs for Windows debuggers beside the DWARF that gdb reads.
if(CMAKE_C_COMPILER_ID STREQUAL "Clang")
  set(SYSTEM_PDB ON)
else()
  set(SYSTEM_PDB OFF)
endif()

function(system_import_libraries target name)
  cmake_parse_arguments(PARSE_ARGV 2 arg "BIND_BY_ORDINAL" "DEF" "")
  set(def ${CMAKE_CURRENT_SOURCE_DIR}/${arg_DEF})
  set(make_dir ${SYSTEM_IMPLIB_DIR}/make)
  set(gnu_def ${name}.imports.def)
  set(msvc_def ${name}.msvc.def)
  set(msvc_stub ${name}.stub.s)
  set(gnu_lib ${make_dir}/lib${name}.dll.a)
  set(msvc_lib ${SYSTEM_IMPLIB_DIR}/${name}.lib)
  # Relative names throughout: dlltool derives its members' symbols from the output's path.
  add_custom_command(
    OUTPUT ${gnu_lib} ${msvc_lib}
    COMMAND ${CMAKE_COMMAND} -DEXPORT_DEF=${def} -DIMPORT_DEF=${gnu_def}
            -DDLL_FILE=${name}.dll -DBY_ORDINAL=${arg_BIND_BY_ORDINAL}
            -DMSVC_DEF=${msvc_def} -DMSVC_STUB=${msvc_stub}
            -P ${PROJECT_SOURCE_DIR}/cmake/MakeImportDef.cmake
    COMMAND ${MINGW_DLLTOOL} -d ${gnu_def} -l lib${name}.dll.a
    COMMAND ${SYSTEM_CLANG} --target=i686-pc-windows-msvc -c ${msvc_stub} -o ${name}.stub.obj
    COMMAND ${CMAKE_COMMAND} -E make_directory ${name}.stub
    COMMAND ${SYSTEM_LLD_LINK} /nologo /dll /noentry /machine:x86 /safeseh:no /brepro
            /def:${msvc_def} /out:${name}.stub/${name}.dll /implib:../${name}.lib ${name}.stub.obj
    WORKING_DIRECTORY ${make_dir}
    DEPENDS ${def} ${PROJECT_SOURCE_DIR}/cmake/MakeImportDef.cmake
    COMMENT "Import libraries for ${name}.dll"
    VERBATIM)
  add_custom_target(${target}_implib DEPENDS ${gnu_lib} ${msvc_lib})
  add_dependencies(${target} ${target}_implib)
  # The linker's own import library would bind mangled names: importers get ours, copied over
  # it after the link. All of them stand in one folder: GNU ld orders a program's import
  # table by the import libraries' paths.
  set_target_properties(${target} PROPERTIES ARCHIVE_OUTPUT_DIRECTORY ${SYSTEM_IMPLIB_DIR})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy ${gnu_lib} $<TARGET_LINKER_FILE:${target}>
    VERBATIM)
endfunction()

function(system_ship target file)
  set(shipped ${SYSTEM_SHIP_DIR}/${file})
  set(byproducts ${shipped} ${shipped}.debug)
  set(linked $<TARGET_FILE:${target}>)
  if(SYSTEM_PDB)
    # The file that ships is linked a second time, with its PDB (cmake/link-with-pdb.sh).
    get_filename_component(base ${file} NAME_WE)
    set(linked ${CMAKE_CURRENT_BINARY_DIR}/with-pdb/${file})
    set(pdb ${SYSTEM_SHIP_DIR}/${base}.pdb)
    file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/with-pdb)
    foreach(lang C CXX)
      set_property(TARGET ${target} PROPERTY ${lang}_LINKER_LAUNCHER
        ${CMAKE_${lang}_LINKER_LAUNCHER} ${PROJECT_SOURCE_DIR}/cmake/link-with-pdb.sh ${linked} ${pdb})
    endforeach()
    list(APPEND byproducts ${pdb} ${linked} ${linked}.a)
  endif()
  # objcopy writes the time into a PE header it rewrites, unless told a fixed one (0, until
  # finish-image.pl writes the reproducible stamp).
  # It keeps the CodeView debug entry (and the section lld puts it in) as it strips.
  set(objcopy ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${CMAKE_OBJCOPY})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${objcopy} --only-keep-debug ${linked} ${file}.debug
    COMMAND ${objcopy} --strip-all --add-gnu-debuglink=${file}.debug ${linked} ${file}
    COMMAND perl ${PROJECT_SOURCE_DIR}/cmake/finish-image.pl ${file}
    WORKING_DIRECTORY ${SYSTEM_SHIP_DIR}
    BYPRODUCTS ${byproducts}
    VERBATIM)
  system_image_base(${target} ${file})
  add_dependencies(shipped ${target})
endfunction()

function(system_dll name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "BIND_BY_ORDINAL" "DEF" "SOURCES;LIBS")
  set(def ${CMAKE_CURRENT_SOURCE_DIR}/${arg_DEF})

  add_library(${name} SHARED ${arg_SOURCES} ${def})
  set_target_properties(${name} PROPERTIES
    PREFIX "" OUTPUT_NAME ${name}
    RUNTIME_OUTPUT_DIRECTORY ${SYSTEM_BIN_DIR}
    LINK_DEPENDS ${def})
  target_include_directories(${name}
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
    PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${name} PRIVATE ${arg_LIBS})

  if(arg_BIND_BY_ORDINAL)
    system_import_libraries(${name} ${name} DEF ${arg_DEF} BIND_BY_ORDINAL)
  else()
    system_import_libraries(${name} ${name} DEF ${arg_DEF})
  endif()
  system_ship(${name} ${name}.dll)

  add_library(${name}::imports ALIAS ${name})
  add_library(${name}::${name} ALIAS ${name})
endfunction()

function(system_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "SHIPPED" "" "SOURCES;LIBS")
  add_executable(${name} ${arg_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${SYSTEM_BIN_DIR})
  target_link_options(${name} PRIVATE -municode -mconsole)
  target_link_libraries(${name} PRIVATE ${arg_LIBS})
  if(arg_SHIPPED)
    system_ship(${name} ${name}.exe)
  endif()
endfunction()

# system_resource_only(<target>)
#     A DLL of resources alone: no entry point (address 0), no code, no default libraries; it is
#     mapped as a data file and nothing of it runs. A macro: the link rule and the libraries it
#     sets are the calling folder's.
macro(system_resource_only target)
  set_target_properties(${target} PROPERTIES PREFIX "" LINKER_LANGUAGE C)
  target_link_options(${target} PRIVATE -nostdlib -nostartfiles)
  if(CMAKE_C_COMPILER_ID STREQUAL "Clang")
    # clang's driver names the runtime's entry point for every -shared link, and lld reads
    # "--entry,0" as a symbol "0": the driver links as for a program, lld is told it makes a
    # DLL with no entry point.
    set(CMAKE_SHARED_LIBRARY_CREATE_C_FLAGS "-Wl,--shared")
    target_link_options(${target} PRIVATE -Wl,-Xlink=-noentry)
  else()
    target_link_options(${target} PRIVATE -Wl,--entry,0)
  endif()
  # Nothing to link against: the default libraries would only add an empty import table.
  set(CMAKE_C_STANDARD_LIBRARIES "")
endmacro()
