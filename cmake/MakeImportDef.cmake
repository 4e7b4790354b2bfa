# cmake -DEXPORT_DEF=<in.def> -IMPORT_DEF=<out.def> -DDLL_FILE=<Name.dll> [-DBY_ORDINAL=ON] -P MakeImportDef.cmake
#
# Derives the dlltool input of an import library from a DLL's export file.
# An export line "External = Internal @n" means: the DLL exports the routine whose symbol is
# Internal (for a callee-cleans routine the compiler's Name@bytes) under the name External.
# The importer's compiler refers to the routine by that same Internal symbol, so the import
# library maps Internal to the import name External ("Internal @n == External"), or, for a
# library bound by ordinal, to ordinal n alone ("Internal @n NONAME").
# A second export name of an already listed routine adds nothing: the first one binds.
cmake_policy(SET CMP0057 NEW)  # if(... IN_LIST ...) in script mode
file(STRINGS "${EXPORT_DEF}" lines)
set(out "LIBRARY \"${DLL_FILE}\"\nEXPORTS\n")
set(in_exports OFF)
set(seen "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE ";.*$" "" line "${line}")
  string(STRIP "${line}" line)
  if(line STREQUAL "")
    continue()
  endif()
  if(line MATCHES "^EXPORTS$")
    set(in_exports ON)
    continue()
  endif()
  if(NOT in_exports)
    continue()
  endif()
  if(NOT line MATCHES "^([^ =]+)( *= *([^ ]+))? +@([0-9]+)( +NONAME)?$")
    message(FATAL_ERROR "${EXPORT_DEF}: cannot read export line '${line}'")
  endif()
  set(external "${CMAKE_MATCH_1}")
  set(internal "${CMAKE_MATCH_3}")
  set(ordinal "${CMAKE_MATCH_4}")
  if(internal STREQUAL "")
    set(internal "${external}")
  endif()
  if(internal IN_LIST seen)
    continue()
  endif()
  list(APPEND seen "${internal}")
  if(BY_ORDINAL)
    string(APPEND out "${internal} @${ordinal} NONAME\n")
  elseif(internal STREQUAL external)
    string(APPEND out "${internal} @${ordinal}\n")
  else()
    string(APPEND out "${internal} @${ordinal} == ${external}\n")
  endif()
endforeach()
file(WRITE "${IMPORT_DEF}" "${out}")
