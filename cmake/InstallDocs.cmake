# The documents of the install tree: the package's README (packaging/README.md, for those who
# use the DLLs, not the developers' README of this tree), the licence, the notices of the
# run-time code linked into every file, the changes, the export reference of every DLL, the
# template list of the format-strings library, Reclaimer32's event manifest with the scripts
# that register it on Windows, and the sample program. All of them land in share/doc/DemoSystem.
include(GNUInstallDirs)

install(FILES ${PROJECT_SOURCE_DIR}/packaging/README.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT documentation)
install(FILES
    ${PROJECT_SOURCE_DIR}/LICENSE
    ${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES.txt
    ${PROJECT_SOURCE_DIR}/CHANGELOG.md
    DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT documentation)

# The sample as it builds against the installed package (its CMakeLists.txt finds it).
install(FILES
    ${PROJECT_SOURCE_DIR}/examples/sample/CMakeLists.txt
    ${PROJECT_SOURCE_DIR}/examples/sample/sample.c
    ${PROJECT_SOURCE_DIR}/examples/sample/older_build.c
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/sample COMPONENT documentation)

# Each shipped DLL's reference (the record of shipped files) under the name of its DLL.
get_property(shipped GLOBAL PROPERTY SYSTEM_SHIPPED)
foreach(target IN LISTS shipped)
  system_ship_row(${target})
  if(row_reference AND row_component STREQUAL "runtime")
    install(FILES ${PROJECT_SOURCE_DIR}/${row_reference}
      DESTINATION ${CMAKE_INSTALL_DOCDIR}/reference RENAME ${row_base}.md COMPONENT documentation)
  endif()
endforeach()

install(FILES
    ${PROJECT_SOURCE_DIR}/reclaimer/reclaimer32.man
    ${PROJECT_SOURCE_DIR}/reclaimer/Install-Reclaimer32Events.ps1
    ${PROJECT_SOURCE_DIR}/reclaimer/Uninstall-Reclaimer32Events.ps1
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/events COMPONENT documentation)
