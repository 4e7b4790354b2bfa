# Build helpers shared by every deliverable of the system.
#
#   system_dll(<Name> DEF <file.def> SOURCES <src...> [BIND_BY_ORDINAL] [LIBS <lib...>])
#       A DLL "<Name>.dll" whose export table is exactly the .def file (no other names leak in:
#       nothing may be marked __declspec(dllexport)). Its version block comes from the .rc
#       among the sources. It also gets an import library, target <Name>::imports, through
#       which an importer binds the names of the export table (or, with BIND_BY_ORDINAL, the
#       ordinals only); linking that target also adds the folder's public header.
#
#   system_program(<Name> SOURCES <src...> [LIBS <lib...>])
#       A console program "<Name>.exe" with a wide-character main routine.
#
# Every binary lands in ${SYSTEM_BIN_DIR}, where the programs, the DLLs and the tests find
# each other at run time.

set(SYSTEM_BIN_DIR ${CMAKE_BINARY_DIR}/bin)
set(SYSTEM_IMPLIB_DIR ${CMAKE_BINARY_DIR}/implib)

function(system_dll name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "BIND_BY_ORDINAL" "DEF" "SOURCES;LIBS")
  set(def ${CMAKE_CURRENT_SOURCE_DIR}/${arg_DEF})

  add_library(${name} SHARED ${arg_SOURCES} ${def})
  set_target_properties(${name} PROPERTIES
    PREFIX "" OUTPUT_NAME ${name}
    RUNTIME_OUTPUT_DIRECTORY ${SYSTEM_BIN_DIR}
    # The linker's own import library would bind mangled names; ours is made below.
    ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/linker-implib
    LINK_DEPENDS ${def})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${arg_LIBS})

  set(import_def ${SYSTEM_IMPLIB_DIR}/${name}.imports.def)
  set(implib ${SYSTEM_IMPLIB_DIR}/lib${name}.a)
  add_custom_command(
    OUTPUT ${implib}
    COMMAND ${CMAKE_COMMAND} -DEXPORT_DEF=${def} -DIMPORT_DEF=${import_def}
            -DDLL_FILE=${name}.dll -DBY_ORDINAL=${arg_BIND_BY_ORDINAL}
            -P ${PROJECT_SOURCE_DIR}/cmake/MakeImportDef.cmake
    COMMAND ${MINGW_DLLTOOL} -d ${import_def} -l ${implib}
    DEPENDS ${def} ${PROJECT_SOURCE_DIR}/cmake/MakeImportDef.cmake
    COMMENT "Import library for ${name}.dll"
    VERBATIM)
  add_custom_target(${name}_implib DEPENDS ${implib})

  # Importers link only after the import library exists and, to run, need the DLL itself.
  add_dependencies(${name}_implib ${name})

  add_library(${name}_imports INTERFACE)
  target_link_libraries(${name}_imports INTERFACE ${implib})
  target_include_directories(${name}_imports INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
  add_dependencies(${name}_imports ${name}_implib)
  add_library(${name}::imports ALIAS ${name}_imports)
endfunction()

function(system_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBS")
  add_executable(${name} ${arg_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${SYSTEM_BIN_DIR})
  target_link_options(${name} PRIVATE -municode -mconsole)
  target_link_libraries(${name} PRIVATE ${arg_LIBS})
endfunction()
