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

# Base names of the shipped DLLs (the format-strings library under its file name) and programs.
set(SYSTEM_PACKAGE_DLLS
  Nameplate32 Reclaimer32 Basekit32 Basekit Chronale Bytefence
  Twinery1 ReformatSysDate_P6C_FormatStrings)
set(SYSTEM_PACKAGE_PROGRAMS Convbench Provenum)
set(SYSTEM_PUBLIC_HEADERS
  nameplate/include/nameplate32.h reclaimer/include/reclaimer32.h
  basekit/include/basekit32.h basekit/include/basekit.h chronale/include/chronale.h
  bytefence/include/bytefence.h outside/twinery1/include/twinery1.h
  outside/formatstrings/include/formatstrings.h)

foreach(dll IN LISTS SYSTEM_PACKAGE_DLLS)
  install(PROGRAMS ${SYSTEM_SHIP_DIR}/${dll}.dll DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT runtime)
  install(FILES ${SYSTEM_SHIP_DIR}/${dll}.dll.debug DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT runtime)
  if(SYSTEM_PDB)
    install(FILES ${SYSTEM_SHIP_DIR}/${dll}.pdb DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  endif()
  install(FILES ${SYSTEM_IMPLIB_DIR}/lib${dll}.dll.a ${SYSTEM_IMPLIB_DIR}/${dll}.lib
          DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
endforeach()
foreach(program IN LISTS SYSTEM_PACKAGE_PROGRAMS)
  install(PROGRAMS ${SYSTEM_SHIP_DIR}/${program}.exe DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT runtime)
  install(FILES ${SYSTEM_SHIP_DIR}/${program}.exe.debug DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT runtime)
  if(SYSTEM_PDB)
    install(FILES ${SYSTEM_SHIP_DIR}/${program}.pdb DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  endif()
endforeach()
list(TRANSFORM SYSTEM_PUBLIC_HEADERS PREPEND ${PROJECT_SOURCE_DIR}/)
install(FILES ${SYSTEM_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT development)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/${PROJECT_NAME})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/${PROJECT_NAME}ConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/${PROJECT_NAME}Config.cmake
              ${PROJECT_BINARY_DIR}/${PROJECT_NAME}ConfigVersion.cmake
        DESTINATION ${package_dir} COMPONENT development)

install(PROGRAMS ${SYSTEM_SHIP_DIR}/tdh.dll DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT wine_tdh EXCLUDE_FROM_ALL)
install(FILES ${SYSTEM_SHIP_DIR}/tdh.dll.debug DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT wine_tdh EXCLUDE_FROM_ALL)
if(SYSTEM_PDB)
  install(FILES ${SYSTEM_SHIP_DIR}/tdh.pdb DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT wine_tdh EXCLUDE_FROM_ALL)
endif()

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
