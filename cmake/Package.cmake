# The install tree, the CMake package and the release archive of the system.
#
#   cmake --install build --prefix DIR             lays out
#     bin/                  the DLLs and the two programs, stripped; "<file>.debug" beside each
#                           (named by the file's debug link, read by gdb)
#     include/              one public header per DLL
#     lib/                  lib<Name>.dll.a (MinGW) and <Name>.lib (MSVC-style linkers) per DLL
#     lib/cmake/DemoSystem/ the package: find_package(DemoSystem CONFIG), <Name>::<Name>
#     share/doc/DemoSystem/ the package's README, LICENSE, THIRD-PARTY-NOTICES.txt, CHANGELOG.md,
#                           the export references, the event manifest and the sample
#                           (cmake/InstallDocs.cmake)
#   cmake --install build --prefix DIR --component wine_tdh
#                           adds the tdh.dll stand-in beside Provenum: for Wine only (on
#                           Windows a tdh.dll in the program's folder would shadow the system's)
#   cmake --build build --target package           DemoSystem-<version>-win32.zip of the tree
#   DemoSystem-<version>-source.zip                 its sources, made by every build
#                                                   (cmake/SourcePackage.cmake)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# What is installed is the record of shipped files (system_ship): each file with its debug
# information in its component, and for a DLL of the runtime component its import libraries
# and public header. A component other than "runtime" is installed only when asked for.
set(SYSTEM_PACKAGE_TARGETS "")
get_property(shipped GLOBAL PROPERTY SYSTEM_SHIPPED)
# The package's configuration has an imported target per DLL of the package, with the DLLs of
# the system that it links.
set(DEMOSYSTEM_PACKAGE_IMPORTS "")
foreach(target IN LISTS shipped)
  system_ship_row(${target})
  set(optional "")
  if(NOT row_component STREQUAL "runtime")
    set(optional EXCLUDE_FROM_ALL)
  endif()
  install(PROGRAMS ${SYSTEM_SHIP_DIR}/${row_file} DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT ${row_component} ${optional})
  install(FILES ${SYSTEM_SHIP_DIR}/${row_file}.debug DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT ${row_component} ${optional})
  if(SYSTEM_PDB)
    install(FILES ${SYSTEM_SHIP_DIR}/${row_base}.pdb DESTINATION ${CMAKE_INSTALL_BINDIR}
            COMPONENT ${row_component} ${optional})
  endif()
  if(NOT row_component STREQUAL "runtime" OR NOT row_type STREQUAL "SHARED_LIBRARY")
    continue()
  endif()
  list(APPEND SYSTEM_PACKAGE_TARGETS ${target})
  install(FILES ${SYSTEM_IMPLIB_DIR}/lib${row_base}.dll.a ${SYSTEM_IMPLIB_DIR}/${row_base}.lib
          DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
  if(row_header)
    install(FILES ${PROJECT_SOURCE_DIR}/${row_header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
            COMPONENT development)
  endif()
  set(needs "")
  if(row_links)
    list(JOIN row_links " " needs)
    set(needs " NEEDS ${needs}")
  endif()
  string(APPEND DEMOSYSTEM_PACKAGE_IMPORTS "_demosystem_import(${target} ${row_base}${needs})\n")
endforeach()
list(JOIN SYSTEM_PACKAGE_TARGETS " " DEMOSYSTEM_PACKAGE_COMPONENTS)
set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/${PROJECT_NAME})
configure_file(${PROJECT_SOURCE_DIR}/cmake/${PROJECT_NAME}Config.cmake.in
  ${PROJECT_BINARY_DIR}/${PROJECT_NAME}Config.cmake @ONLY)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/${PROJECT_NAME}ConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/${PROJECT_NAME}Config.cmake
              ${PROJECT_BINARY_DIR}/${PROJECT_NAME}ConfigVersion.cmake
        DESTINATION ${package_dir} COMPONENT development)

include(${CMAKE_CURRENT_LIST_DIR}/SourcePackage.cmake)

# The archive is this project's own; a project that takes the system in through
# add_subdirectory keeps its CPack settings.
if(NOT PROJECT_IS_TOP_LEVEL)
  return()
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME win32)
set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win32)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
