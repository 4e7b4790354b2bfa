# The documents of the install tree: the export reference of every DLL, the template list of
# the format-strings library, Reclaimer32's event manifest with the scripts that register it
# on Windows, and the README. All of them land in share/doc/DemoSystem.
include(GNUInstallDirs)

install(FILES
    ${PROJECT_SOURCE_DIR}/README.md
    DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT documentation)

# Each reference under the name of its DLL.
foreach(pair
    "nameplate/EXPORTS.md=Nameplate32"
    "reclaimer/EXPORTS.md=Reclaimer32"
    "basekit/EXPORTS-Basekit32.md=Basekit32"
    "basekit/EXPORTS-Basekit.md=Basekit"
    "chronale/EXPORTS.md=Chronale"
    "bytefence/EXPORTS.md=Bytefence"
    "outside/twinery1/EXPORTS.md=Twinery1")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 file)
  list(GET pair 1 dll)
  install(FILES ${PROJECT_SOURCE_DIR}/${file}
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/reference RENAME ${dll}.md COMPONENT documentation)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/outside/formatstrings/TEMPLATES.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/reference RENAME ReformatSysDate_P6C_FormatStrings.md
  COMPONENT documentation)

install(FILES
    ${PROJECT_SOURCE_DIR}/reclaimer/reclaimer32.man
    ${PROJECT_SOURCE_DIR}/reclaimer/Install-Reclaimer32Events.ps1
    ${PROJECT_SOURCE_DIR}/reclaimer/Uninstall-Reclaimer32Events.ps1
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/events COMPONENT documentation)
