# `make install`, `make package` and the tests that check what they produce. Included at the end of
# the top-level CMakeLists.txt, so the `vindara` target already exists here.

include(GNUInstallDirs)
find_program(VINDARA_GZIP gzip REQUIRED)

# Debian wants 0755 directories; without this a umask of 002 gives 0775 ones.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

add_subdirectory(${CMAKE_SOURCE_DIR}/tools/iconpng ${CMAKE_BINARY_DIR}/tools/iconpng)

# Debian revision 1: the package is not native, so its changelog is changelog.Debian.gz.
set(VINDARA_DEB_RELEASE 1)
set(VINDARA_DEB_VERSION ${PROJECT_VERSION}-${VINDARA_DEB_RELEASE})
set(VINDARA_DATA_DIR ${CMAKE_BINARY_DIR}/data)
configure_file(${CMAKE_SOURCE_DIR}/data/changelog.Debian.in ${VINDARA_DATA_DIR}/changelog.Debian @ONLY)

# gzip -n keeps name and time stamp out, so the package is the same from one build to the next.
add_custom_command(OUTPUT ${VINDARA_DATA_DIR}/vindara.png
  COMMAND vindara-iconpng ${VINDARA_DATA_DIR}/vindara.png
  DEPENDS vindara-iconpng
  COMMENT "Icon PNG from MAINICON")
add_custom_command(OUTPUT ${VINDARA_DATA_DIR}/vindara.6.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/data/vindara.6 ${VINDARA_DATA_DIR}/vindara.6
  COMMAND ${VINDARA_GZIP} -9nf ${VINDARA_DATA_DIR}/vindara.6
  DEPENDS ${CMAKE_SOURCE_DIR}/data/vindara.6)
add_custom_command(OUTPUT ${VINDARA_DATA_DIR}/changelog.Debian.gz
  COMMAND ${VINDARA_GZIP} -9nkf ${VINDARA_DATA_DIR}/changelog.Debian
  DEPENDS ${VINDARA_DATA_DIR}/changelog.Debian)
add_custom_target(vindara-data ALL DEPENDS
  ${VINDARA_DATA_DIR}/vindara.png ${VINDARA_DATA_DIR}/vindara.6.gz
  ${VINDARA_DATA_DIR}/changelog.Debian.gz)

# Debian policy puts the programs of a package in section games into /usr/games, while a plain
# `make install` uses bin/ as everybody expects. So the program is installed twice over: component
# program (bin/) for `make install`, component debian (games/) only when asked for, by CPack.
set(VINDARA_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/vindara)
install(TARGETS vindara RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
install(TARGETS vindara RUNTIME DESTINATION games COMPONENT debian EXCLUDE_FROM_ALL)
# Desktop entry and AppStream metadata are named by the component ID, which pairs them.
install(FILES ${CMAKE_SOURCE_DIR}/data/${VINDARA_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT data)
install(FILES ${CMAKE_SOURCE_DIR}/data/${VINDARA_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT data)
install(FILES ${VINDARA_DATA_DIR}/vindara.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps COMPONENT data)
install(FILES ${VINDARA_DATA_DIR}/vindara.6.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT data)
install(FILES ${CMAKE_SOURCE_DIR}/data/copyright ${VINDARA_DATA_DIR}/changelog.Debian.gz
  DESTINATION ${VINDARA_DOC_DIR} COMPONENT data)

# The Debian package. Architecture is left to CPack, which asks dpkg --print-architecture.
set(CPACK_GENERATOR DEB)
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${CMAKE_BINARY_DIR};Vindara;debian;/" "${CMAKE_BINARY_DIR};Vindara;data;/")
set(CPACK_PACKAGE_NAME vindara)
set(CPACK_PACKAGE_VENDOR "Vindara developers")
set(CPACK_PACKAGE_CONTACT "Vindara developers <vindara@example.invalid>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VINDARA_DEB_RELEASE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "joke program: the monitor takes your photograph")
set(CPACK_PACKAGE_DESCRIPTION [[
Vindara is a small joke program for the X Window System, with all its
texts in Swedish. Its first window explains, in the earnest tone of a
research announcement, that every modern monitor can photograph the
person in front of it. A timed full-screen sequence then pretends to
calibrate, scan and photograph, and finally reveals the picture. No
camera is used and nothing is recorded.]])
set(CPACK_STRIP_FILES ON)
# The default directory permissions above still pass through the builder's umask, so a umask of
# 077 would ship 0700 directories; set the staging tree's directories right before it is packed.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/cpack-directory-modes.cmake CONTENT [[
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(entry ${entries})
  if(IS_DIRECTORY "${entry}" AND NOT IS_SYMLINK "${entry}")
    file(CHMOD "${entry}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
      GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
]] @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_BINARY_DIR}/cpack-directory-modes.cmake)

# The fonts are found through fontconfig at run time, so no library names them. The libraries
# come from dpkg-shlibdeps when it is there, with versions; otherwise from this list.
set(VINDARA_FONT_DEPENDS "fonts-dejavu-core, fonts-liberation2")
find_program(VINDARA_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(VINDARA_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${VINDARA_FONT_DEPENDS}")
else()
  # The C++ runtime (app/CMakeLists.txt) and libyuv (CMakeLists.txt) are linked into the program.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libx11-6, libxext6, \
libfreetype6, libfontconfig1, libjpeg62-turbo, ${VINDARA_FONT_DEPENDS}")
endif()
include(CPack)

# Tests of the icon PNG, the install tree and the package.
find_package(GTest REQUIRED)
include(GoogleTest)
file(GLOB VINDARA_PACKAGING_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/packaging/*.cpp)
add_executable(vindara-packaging-tests ${VINDARA_PACKAGING_TESTS} ${CMAKE_SOURCE_DIR}/app/mainicon.cpp)
target_link_libraries(vindara-packaging-tests PRIVATE PkgConfig::PNG GTest::gtest GTest::gtest_main)
target_compile_definitions(vindara-packaging-tests PRIVATE
  VINDARA_ICON_PNG="${VINDARA_DATA_DIR}/vindara.png")
add_dependencies(vindara-packaging-tests vindara-data)
gtest_discover_tests(vindara-packaging-tests TEST_PREFIX packaging. DISCOVERY_TIMEOUT 60)

set(VINDARA_PACKAGING_SCRIPTS ${CMAKE_SOURCE_DIR}/tests/packaging)
add_test(NAME packaging.desktop_entry
  COMMAND ${VINDARA_PACKAGING_SCRIPTS}/desktop-entry.sh ${CMAKE_SOURCE_DIR}/data/${VINDARA_APP_ID}.desktop)
add_test(NAME packaging.metainfo
  COMMAND ${VINDARA_PACKAGING_SCRIPTS}/metainfo.sh ${CMAKE_SOURCE_DIR} ${VINDARA_APP_ID} ${PROJECT_VERSION})
add_test(NAME packaging.install_tree
  COMMAND ${VINDARA_PACKAGING_SCRIPTS}/install-tree.sh ${CMAKE_BINARY_DIR} $<TARGET_FILE:vindara>)
set_tests_properties(packaging.desktop_entry packaging.metainfo packaging.install_tree
  PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
# A sanitizer build needs the sanitizer runtimes, so its package is no package to ship or check.
if(NOT VINDARA_SANITIZE)
  add_test(NAME packaging.deb
    COMMAND ${VINDARA_PACKAGING_SCRIPTS}/deb.sh ${CMAKE_BINARY_DIR} ${VINDARA_DEB_VERSION})
  set_tests_properties(packaging.deb PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
  # Both install from the same build tree, which writes install_manifest.txt there.
  set_tests_properties(packaging.install_tree packaging.deb PROPERTIES RESOURCE_LOCK vindara-install)
endif()
