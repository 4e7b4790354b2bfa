# find_package(DemoSystem CONFIG): the system's DLLs as imported targets <Name>::<Name>.
#
#   find_package(DemoSystem CONFIG REQUIRED)
#   target_link_libraries(app PRIVATE Nameplate32::Nameplate32 Bytefence::Bytefence)
#   add_custom_command(TARGET app POST_BUILD COMMAND ${CMAKE_COMMAND} -E copy
#     $<TARGET_RUNTIME_DLLS:app> $<TARGET_FILE_DIR:app> COMMAND_EXPAND_LISTS)
#
# Each target carries its DLL, the import library for the consumer's linker (lib<Name>.dll.a
# for MinGW, <Name>.lib for an MSVC-style linker), the include folder, and the DLLs it needs
# at run time, so that $<TARGET_RUNTIME_DLLS:app> lists every file that belongs beside the
# program. Targets: Nameplate32, Reclaimer32, Basekit32, Basekit, Chronale, Bytefence, Twinery1
# and FormatStrings (ReformatSysDate_P6C_FormatStrings.dll, resources only, mapped by Chronale).
# <Name>::imports is another name of <Name>::<Name>, as in the system's own build tree.
#
# The same names are the package's components: COMPONENTS Chronale Bytefence sets
# DemoSystem_Chronale_FOUND and DemoSystem_Bytefence_FOUND; a required component that the
# package does not have makes find_package fail and name it (an optional one is reported as
# not found). Every target is defined whatever components were asked for.
if(CMAKE_VERSION VERSION_LESS 3.21)
  set(DemoSystem_FOUND FALSE)
  set(DemoSystem_NOT_FOUND_MESSAGE "DemoSystem's package needs CMake 3.21 or later (for $<TARGET_RUNTIME_DLLS>)")
  return()
endif()

set(_demosystem_components
  Nameplate32 Reclaimer32 Basekit32 Basekit Chronale Bytefence Twinery1 FormatStrings)
set(_demosystem_missing "")
foreach(_demosystem_component IN LISTS DemoSystem_FIND_COMPONENTS)
  list(FIND _demosystem_components "${_demosystem_component}" _demosystem_index)
  if(_demosystem_index GREATER -1)
    continue()
  endif()
  set(DemoSystem_${_demosystem_component}_FOUND FALSE)
  if(DemoSystem_FIND_REQUIRED_${_demosystem_component})
    list(APPEND _demosystem_missing ${_demosystem_component})
  endif()
endforeach()
if(_demosystem_missing)
  list(JOIN _demosystem_missing ", " _demosystem_missing)
  list(JOIN _demosystem_components ", " _demosystem_components)
  set(DemoSystem_FOUND FALSE)
  set(DemoSystem_NOT_FOUND_MESSAGE
    "DemoSystem has no component ${_demosystem_missing} (its components: ${_demosystem_components})")
  unset(_demosystem_component)
  unset(_demosystem_components)
  unset(_demosystem_index)
  unset(_demosystem_missing)
  return()
endif()
foreach(_demosystem_component IN LISTS _demosystem_components)
  set(DemoSystem_${_demosystem_component}_FOUND TRUE)
endforeach()
unset(_demosystem_component)
unset(_demosystem_components)
unset(_demosystem_index)
unset(_demosystem_missing)

get_filename_component(_demosystem_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)

function(_demosystem_import name file)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "NEEDS")
  set(target ${name}::${name})
  if(TARGET ${target})
    return()
  endif()
  if(MINGW)
    set(implib lib${file}.dll.a)
  else()
    set(implib ${file}.lib)
  endif()
  list(TRANSFORM arg_NEEDS REPLACE "^(.+)$" "\\1::\\1")
  add_library(${target} SHARED IMPORTED)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION "${_demosystem_prefix}/bin/${file}.dll"
    IMPORTED_IMPLIB "${_demosystem_prefix}/lib/${implib}"
    INTERFACE_INCLUDE_DIRECTORIES "${_demosystem_prefix}/include"
    IMPORTED_LINK_DEPENDENT_LIBRARIES "${arg_NEEDS}")
  add_library(${name}::imports ALIAS ${target})
endfunction()

_demosystem_import(Basekit32 Basekit32)
_demosystem_import(Basekit Basekit)
_demosystem_import(Bytefence Bytefence)
_demosystem_import(Twinery1 Twinery1)
_demosystem_import(FormatStrings ReformatSysDate_P6C_FormatStrings)
_demosystem_import(Chronale Chronale NEEDS Basekit Twinery1 FormatStrings)
_demosystem_import(Reclaimer32 Reclaimer32 NEEDS Basekit32)
_demosystem_import(Nameplate32 Nameplate32 NEEDS Chronale Reclaimer32 Twinery1)
unset(_demosystem_prefix)
