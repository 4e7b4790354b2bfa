# The sources of a release and the record of their commit (cmake/source-package.pl):
#   COMMIT                               the commit the build's sources are, read from git at
#                                        every build; installed as share/doc/DemoSystem/COMMIT
#   DemoSystem-<version>-source.zip      beside the release archive: the tracked files and
#                                        COMMIT under the folder the PDBs name as the root of
#                                        the sources (C:/DemoSystem-<version>), so that unpacked
#                                        at C:\ it is where a debugger looks for them
# Both are made at every build (target source_package, part of "shipped"), and rewritten only
# when their contents change.
include(GNUInstallDirs)

if(DEFINED SYSTEM_PDB_SOURCE_ROOT)
  get_filename_component(SYSTEM_SOURCE_FOLDER ${SYSTEM_PDB_SOURCE_ROOT} NAME)
else()
  set(SYSTEM_SOURCE_FOLDER ${PROJECT_NAME}-${PROJECT_VERSION})
endif()
set(SYSTEM_COMMIT_RECORD ${PROJECT_BINARY_DIR}/COMMIT)
set(SYSTEM_SOURCE_ZIP ${PROJECT_BINARY_DIR}/${PROJECT_NAME}-${PROJECT_VERSION}-source.zip)
set(source_package perl ${PROJECT_SOURCE_DIR}/cmake/source-package.pl)
add_custom_target(source_package ALL
  COMMAND ${source_package} commit ${PROJECT_SOURCE_DIR} ${SYSTEM_COMMIT_RECORD}
  COMMAND ${source_package} zip ${PROJECT_SOURCE_DIR} ${SYSTEM_SOURCE_FOLDER}
          ${SYSTEM_COMMIT_RECORD} ${SYSTEM_SOURCE_ZIP}
  BYPRODUCTS ${SYSTEM_COMMIT_RECORD} ${SYSTEM_SOURCE_ZIP}
  COMMENT "The commit record and the source package"
  VERBATIM)
add_dependencies(shipped source_package)
install(FILES ${SYSTEM_COMMIT_RECORD} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT documentation)
