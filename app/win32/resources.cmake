# vindara.exe's resources: MAINICON, the Swedish version resource and the manifest, compiled by
# windres. The icon file is written at build time from app/mainicon.cpp by vindara-iconico, which
# runs on the build machine and so comes from the host-tools build (see tools/formc), not from this
# cross build.
enable_language(RC)

# The packages take the same icon for the installer.
set(VINDARA_ICO ${CMAKE_CURRENT_BINARY_DIR}/vindara.ico CACHE INTERNAL "")
set(VINDARA_MANIFEST ${CMAKE_CURRENT_LIST_DIR}/vindara.manifest)
set(vindara_iconico ${CMAKE_BINARY_DIR}/host-tools/iconico/vindara-iconico${CMAKE_HOST_EXECUTABLE_SUFFIX})

# The host-tools build names only formc as its product, so the icon waits for that build as a
# target and reruns when the icon's sources change.
add_custom_command(OUTPUT ${VINDARA_ICO}
  COMMAND ${vindara_iconico} ${VINDARA_ICO}
  DEPENDS vindara-host-tools ${PROJECT_SOURCE_DIR}/app/mainicon.cpp
    ${PROJECT_SOURCE_DIR}/tools/iconico/main.cpp
  COMMENT "vindara-iconico vindara.ico")

configure_file(${CMAKE_CURRENT_LIST_DIR}/vindara.rc.in ${CMAKE_CURRENT_BINARY_DIR}/vindara.rc @ONLY)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/vindara.rc PROPERTIES
  OBJECT_DEPENDS "${VINDARA_ICO};${VINDARA_MANIFEST}")
target_sources(vindara PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/vindara.rc)
