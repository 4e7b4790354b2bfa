# cmake -DEXPORT_DEF=<in.def> -DIMPORT_DEF=<out.def> -DDLL_FILE=<Name.dll> [-DBY_ORDINAL=ON]
#       [-DMSVC_DEF=<out.def> -DMSVC_STUB=<out.s>] -P MakeImportDef.cmake
#
# Derives the import-library inputs of a DLL from its export file.
# An export line "External = Internal @n" means: the DLL exports the routine whose symbol is
# Internal (for a callee-cleans routine the compiler's Name@bytes) under the name External.
# The importer's compiler refers to the routine by that same Internal symbol, so the import
# library maps Internal to the import name External ("Internal @n == External"), or, for a
# library bound by ordinal, to ordinal n alone ("Internal @n NONAME").
# A second export name of an already listed routine adds nothing: the first one binds.
#
# IMPORT_DEF is the input of GNU dlltool. MSVC_DEF and MSVC_STUB are the inputs of the MSVC-
# format library, which lld-link writes while it links a throw-away DLL from the stub: the
# stub defines each routine under the symbol an MSVC-style compiler refers to ("_" Internal),
# and each line of MSVC_DEF picks the entry the short import object records:
#   "_Name@bytes @n"   a decorated export: the import name is the symbol itself;
#   "Name @n"          an undecorated export: the symbol without "_" (and, for a callee-cleans
#                      routine, without "@bytes", which lld-link finds in the stub);
#   "... @n NONAME"    the ordinal alone.
cmake_policy(SET CMP0057 NEW)  # if(... IN_LIST ...) in script mode
file(STRINGS "${EXPORT_DEF}" lines)
set(out "LIBRARY \"${DLL_FILE}\"\nEXPORTS\n")
set(msvc_out "${out}")
set(stub_out ".text\n")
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

  # The MSVC-format entry.
  string(REGEX REPLACE "@[0-9]+$" "" bare "${internal}")
  if(internal MATCHES "@")
    set(decorated "_${internal}")
  else()
    set(decorated "${internal}")  # lld-link adds the "_" of an undecorated name itself
  endif()
  if(BY_ORDINAL)
    string(APPEND msvc_out "${decorated} @${ordinal} NONAME\n")
  elseif(external STREQUAL "_${internal}" AND internal MATCHES "@")
    string(APPEND msvc_out "${external} @${ordinal}\n")
  elseif(external STREQUAL bare)
    string(APPEND msvc_out "${external} @${ordinal}\n")
  else()
    message(FATAL_ERROR "${EXPORT_DEF}: no MSVC-format import binds '${internal}' as '${external}'")
  endif()
  string(APPEND stub_out ".globl \"_${internal}\"\n\"_${internal}\":\n  ret\n")
endforeach()
file(WRITE "${IMPORT_DEF}" "${out}")
if(MSVC_DEF)
  file(WRITE "${MSVC_DEF}" "${msvc_out}")
  file(WRITE "${MSVC_STUB}" "${stub_out}")
endif()
