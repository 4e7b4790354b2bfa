# Build helpers shared by every deliverable of the system.
#
#   system_dll(<Name> DEF <file.def> SOURCES <src...> [BIND_BY_ORDINAL] [LIBS <lib...>]
#              [COMPONENT <component>])
#       A DLL "<Name>.dll" whose export table is exactly the .def file (no other names leak in:
#       nothing may be marked __declspec(dllexport)). Its version block comes from the .rc
#       among the sources. Importers link the target itself (also named <Name>::<Name> and
#       <Name>::imports): its import library is made from the .def, so that an importer binds
#       the names of the export table (or, with BIND_BY_ORDINAL, the ordinals only), and the
#       folder's include/ holds its public header. Beside the MinGW import library an
#       MSVC-format one binds the same names or ordinals (see system_import_libraries). It is
#       shipped (system_ship) in COMPONENT, by default "runtime".
#
#   system_dll(<name> VARIANT OF <base> [RUNTIME_OUTPUT_DIRECTORY <dir>] [SOURCES <src...>]
#              [DEFINITIONS <definition...>])
#       Another build of the DLL <base>, for tests: the same file name, sources, libraries,
#       include folders and compile definitions and options, with SOURCES and DEFINITIONS
#       added; in <dir> (by default the common binary folder). Not shipped, no import library
#       of its own (importers link <base>'s, which binds the same table).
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
#   system_ship(<target> <file name> [HEADER <file>] [REFERENCE <file>] [COMPONENT <component>])
#       The shipped form of a built file: stripped, with its debug information in
#       "<file name>.debug" beside it (a debug link names it), both in ${SYSTEM_SHIP_DIR}.
#       Built by clang (SYSTEM_PDB), the file also names its "<base name>.pdb" in a CodeView
#       debug entry, and that PDB, written by lld beside the built file, is shipped too.
#       cmake/finish-image.pl gives the shipped file its reproducible header time stamp and
#       leaves nothing after its last section; a DLL is linked at its own preferred base
#       (cmake/ImageBases.cmake).
#       The file gets a row of the record of shipped files (system_ship_record): its public
#       header (by default the folder's include/<name in lower case>.h, if there is one), its
#       export reference (by default the folder's EXPORTS-<base name>.md or EXPORTS.md, if
#       there is one), its install component ("runtime" unless given) and what it links.
#
#   system_ship_record()
#       Once every deliverable is defined: writes the record, ${SYSTEM_SHIP_RECORD}, one row per
#       shipped file, which packaging, the package configuration, the checks of the built files
#       and the scripts read (see the function for its columns).
#
#   system_resource_only(<target>)
#       A DLL of resources alone (see below).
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

set(SYSTEM_SHIP_RECORD ${PROJECT_BINARY_DIR}/shipped-files.txt)

# Everything that is shipped, for builds that need nothing else (install, reproducibility).
add_custom_target(shipped)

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
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "HEADER;REFERENCE;COMPONENT" "")
  set(shipped ${SYSTEM_SHIP_DIR}/${file})
  set(byproducts ${shipped} ${shipped}.debug)
  set(linked $<TARGET_FILE:${target}>)
  get_filename_component(base ${file} NAME_WE)
  get_target_property(type ${target} TYPE)
  if(SYSTEM_PDB)
    # The file that ships is linked a second time, with its PDB (cmake/link-with-pdb.sh).
    set(linked ${CMAKE_CURRENT_BINARY_DIR}/with-pdb/${file})
    set(pdb ${SYSTEM_SHIP_DIR}/${base}.pdb)
    file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/with-pdb)
    foreach(lang C CXX)
      get_target_property(launcher ${target} ${lang}_LINKER_LAUNCHER)
      if(NOT launcher)
        set(launcher "")
      endif()
      set_property(TARGET ${target} PROPERTY ${lang}_LINKER_LAUNCHER
        ${launcher} ${PROJECT_SOURCE_DIR}/cmake/link-with-pdb.sh ${linked} ${pdb})
    endforeach()
    list(APPEND byproducts ${pdb} ${linked})
    # Only a DLL's link writes an import library (a program exports nothing).
    if(type STREQUAL "SHARED_LIBRARY")
      list(APPEND byproducts ${linked}.a)
    endif()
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

  # The record's row.
  if(NOT DEFINED arg_HEADER)
    string(TOLOWER ${base} header)
    set(arg_HEADER ${CMAKE_CURRENT_SOURCE_DIR}/include/${header}.h)
    if(NOT EXISTS ${arg_HEADER})
      set(arg_HEADER "")
    endif()
  endif()
  if(NOT DEFINED arg_REFERENCE)
    set(arg_REFERENCE "")
    foreach(reference EXPORTS-${base}.md EXPORTS.md)
      if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${reference})
        set(arg_REFERENCE ${CMAKE_CURRENT_SOURCE_DIR}/${reference})
        break()
      endif()
    endforeach()
  endif()
  if(NOT arg_COMPONENT)
    set(arg_COMPONENT runtime)
  endif()
  foreach(field HEADER REFERENCE)
    if(arg_${field})
      get_filename_component(arg_${field} ${arg_${field}} ABSOLUTE)
      file(RELATIVE_PATH arg_${field} ${PROJECT_SOURCE_DIR} ${arg_${field}})
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES
    SYSTEM_SHIP_FILE ${file} SYSTEM_SHIP_HEADER "${arg_HEADER}"
    SYSTEM_SHIP_REFERENCE "${arg_REFERENCE}" SYSTEM_SHIP_COMPONENT ${arg_COMPONENT})
  set_property(GLOBAL APPEND PROPERTY SYSTEM_SHIPPED ${target})
endfunction()

# The system's own shipped files and the platform's DLLs that <target> names among its
# libraries (an alias such as Basekit::imports stands for its target), in <links_var> and
# <platform_var>; the platform's DLLs in upper case, as an import table names them.
function(system_ship_links target links_var platform_var)
  get_property(shipped GLOBAL PROPERTY SYSTEM_SHIPPED)
  get_target_property(libraries ${target} LINK_LIBRARIES)
  set(links "")
  set(platform "")
  foreach(library IN LISTS libraries)
    if(TARGET ${library})
      get_target_property(aliased ${library} ALIASED_TARGET)
      if(aliased)
        set(library ${aliased})
      endif()
      if(library IN_LIST shipped)
        list(APPEND links ${library})
      endif()
    elseif(library MATCHES "^(-l)?([A-Za-z0-9_]+)$")
      string(TOUPPER ${CMAKE_MATCH_2}.DLL dll)
      list(APPEND platform ${dll})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES links)
  list(REMOVE_DUPLICATES platform)
  set(${links_var} "${links}" PARENT_SCOPE)
  set(${platform_var} "${platform}" PARENT_SCOPE)
endfunction()

# The record: a line per shipped file, its fields apart by tabs, "-" for none:
#   target, file, linked file (from the build folder), public header and export reference
#   (from the source folder), install component, "code" or "resources", the system's own
#   shipped targets it links and the platform's DLLs it links (lists apart by commas),
#   version, and its description (the rest of the line).
function(system_ship_record)
  get_property(shipped GLOBAL PROPERTY SYSTEM_SHIPPED)
  set(rows "")
  foreach(target IN LISTS shipped)
    system_ship_row(${target})
    set(row "")
    foreach(field target file header reference component kind links platform version description)
      if(field STREQUAL "header")  # the linked file comes before
        list(APPEND row "$<PATH:RELATIVE_PATH,$<TARGET_FILE:${target}>,${PROJECT_BINARY_DIR}>")
      endif()
      set(value "${row_${field}}")
      if(field STREQUAL "target")
        set(value ${target})
      endif()
      string(REPLACE ";" "," value "${value}")
      if(value STREQUAL "")
        set(value -)
      endif()
      list(APPEND row "${value}")
    endforeach()
    list(JOIN row "\t" row)
    string(APPEND rows "${row}\n")
  endforeach()
  file(GENERATE OUTPUT ${SYSTEM_SHIP_RECORD} CONTENT "${rows}")
endfunction()

# system_ship_row(<target>): the fields of a shipped target's row, in row_file, row_base (the
# file's name without its suffix), row_type (the target's), row_header, row_reference,
# row_component, row_kind, row_links, row_platform (lists), row_version and row_description;
# an empty text for a field the row does not have.
function(system_ship_row target)
  get_target_property(row_type ${target} TYPE)
  foreach(field file header reference component)
    string(TOUPPER ${field} property)
    get_target_property(row_${field} ${target} SYSTEM_SHIP_${property})
  endforeach()
  get_filename_component(row_base ${row_file} NAME_WE)
  get_target_property(resources ${target} SYSTEM_RESOURCE_ONLY)
  set(row_kind code)
  if(resources)
    set(row_kind resources)
  endif()
  get_target_property(row_version ${target} DEMOSYSTEM_VERSION)
  get_target_property(row_description ${target} DEMOSYSTEM_DESCRIPTION)
  system_ship_links(${target} row_links row_platform)
  foreach(field file base type header reference component kind links platform version description)
    if(row_${field} MATCHES "-NOTFOUND$")
      set(row_${field} "")
    endif()
    set(row_${field} "${row_${field}}" PARENT_SCOPE)
  endforeach()
endfunction()

function(system_dll name)
  if(ARGV1 STREQUAL "VARIANT")
    system_dll_variant(${ARGV})
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "BIND_BY_ORDINAL" "DEF;COMPONENT" "SOURCES;LIBS")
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
  system_ship(${name} ${name}.dll COMPONENT ${arg_COMPONENT})

  add_library(${name}::imports ALIAS ${name})
  add_library(${name}::${name} ALIAS ${name})
endfunction()

function(system_dll_variant name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "VARIANT;RUNTIME_OUTPUT_DIRECTORY" "SOURCES;DEFINITIONS")
  list(GET arg_UNPARSED_ARGUMENTS 0 base)
  if(NOT arg_VARIANT STREQUAL "OF" OR NOT TARGET ${base})
    message(FATAL_ERROR "system_dll(${name} VARIANT OF <base DLL> ...): no base DLL '${base}'")
  endif()
  if(NOT arg_RUNTIME_OUTPUT_DIRECTORY)
    set(arg_RUNTIME_OUTPUT_DIRECTORY ${SYSTEM_BIN_DIR})
  endif()
  # The base's sources, named from its folder.
  get_target_property(base_dir ${base} SOURCE_DIR)
  get_target_property(base_sources ${base} SOURCES)
  set(sources "")
  foreach(source IN LISTS base_sources)
    if(NOT source MATCHES "^\\$<" AND NOT IS_ABSOLUTE ${source})
      set(source ${base_dir}/${source})
    endif()
    list(APPEND sources ${source})
  endforeach()
  add_library(${name} SHARED ${sources} ${arg_SOURCES})
  get_target_property(output_name ${base} OUTPUT_NAME)
  get_target_property(link_depends ${base} LINK_DEPENDS)
  get_target_property(libraries ${base} LINK_LIBRARIES)
  set_target_properties(${name} PROPERTIES
    PREFIX "" OUTPUT_NAME ${output_name}
    RUNTIME_OUTPUT_DIRECTORY ${arg_RUNTIME_OUTPUT_DIRECTORY}
    ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${name}
    LINK_DEPENDS "${link_depends}")
  # What the base is compiled with, as it stands when the build is generated.
  target_include_directories(${name} PRIVATE $<TARGET_PROPERTY:${base},INCLUDE_DIRECTORIES>)
  target_compile_definitions(${name} PRIVATE $<TARGET_PROPERTY:${base},COMPILE_DEFINITIONS>
    ${arg_DEFINITIONS})
  target_compile_options(${name} PRIVATE $<TARGET_PROPERTY:${base},COMPILE_OPTIONS>)
  target_link_libraries(${name} PRIVATE ${libraries})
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
#     mapped as a data file and nothing of it runs. Only the target's own link is changed.
function(system_resource_only target)
  set_target_properties(${target} PROPERTIES PREFIX "" LINKER_LANGUAGE C SYSTEM_RESOURCE_ONLY ON)
  target_link_options(${target} PRIVATE -nostdlib -nostartfiles ${SYSTEM_NO_ENTRY_LINK_OPTIONS})
  if(SYSTEM_NO_ENTRY_LAUNCHER)
    get_target_property(launcher ${target} C_LINKER_LAUNCHER)
    if(NOT launcher)
      set(launcher "")
    endif()
    set_property(TARGET ${target} PROPERTY C_LINKER_LAUNCHER ${launcher} ${SYSTEM_NO_ENTRY_LAUNCHER})
  endif()
endfunction()
