# The Windows build: the libraries scripts/build-windows-deps built into VINDARA_WINDOWS_PREFIX,
# under the imported-target names the Linux build gets from pkg-config, so that the rest of the
# build names one target whatever the system.
set(VINDARA_WINDOWS_PREFIX "${CMAKE_BINARY_DIR}/deps/prefix" CACHE PATH
  "Where scripts/build-windows-deps installed the Windows libraries")
set(prefix ${VINDARA_WINDOWS_PREFIX})
foreach(lib freetype jpeg png16 z)
  if(NOT EXISTS ${prefix}/lib/lib${lib}.a)
    message(FATAL_ERROR "${prefix}/lib/lib${lib}.a is missing: run scripts/build-windows-deps ${CMAKE_BINARY_DIR}")
  endif()
endforeach()

function(vindara_windows_library name include)
  add_library(${name} INTERFACE IMPORTED)
  set_target_properties(${name} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${include}" INTERFACE_LINK_LIBRARIES "${ARGN}")
endfunction()
vindara_windows_library(PkgConfig::FONTS ${prefix}/include/freetype2 ${prefix}/lib/libfreetype.a)
vindara_windows_library(PkgConfig::JPEG ${prefix}/include ${prefix}/lib/libjpeg.a)
vindara_windows_library(PkgConfig::PNG ${prefix}/include ${prefix}/lib/libpng16.a ${prefix}/lib/libz.a)

# GoogleTest's own package files, from the same prefix.
list(APPEND CMAKE_PREFIX_PATH ${prefix})
list(APPEND CMAKE_FIND_ROOT_PATH ${prefix})

# Windows' headers would otherwise define min and max as macros over std::min and std::max.
add_compile_definitions(NOMINMAX)

# Tests run the Windows programs under Wine (scripts/wine-run keeps Wine's own prefix in the
# build folder). GoogleTest's listing runs when ctest starts rather than while building, so the
# build itself never waits for Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine-run ${CMAKE_BINARY_DIR}/wine)
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# The faces Vindara falls back on where Windows lacks the named ones (Liberation Sans for
# "MS Sans Serif", DejaVu Sans for "Verdana" and the notices), copied from the Debian font
# packages beside every program that draws text: the font engine looks in the program's folder.
set(VINDARA_SHIPPED_FONTS)
foreach(font dejavu/DejaVuSans.ttf dejavu/DejaVuSans-Bold.ttf dejavu/DejaVuSans-Oblique.ttf
    dejavu/DejaVuSans-BoldOblique.ttf liberation2/LiberationSans-Regular.ttf
    liberation2/LiberationSans-Bold.ttf liberation2/LiberationSans-Italic.ttf
    liberation2/LiberationSans-BoldItalic.ttf)
  set(file /usr/share/fonts/truetype/${font})
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${file} is missing: scripts/install-windows-deps installs it")
  endif()
  list(APPEND VINDARA_SHIPPED_FONTS ${file})
endforeach()

# vindara_ship_fonts(<folder>): the fonts above copied into <folder> by the target vindara-fonts.
add_custom_target(vindara-fonts ALL)
function(vindara_ship_fonts folder)
  set(copies)
  foreach(file ${VINDARA_SHIPPED_FONTS})
    get_filename_component(name ${file} NAME)
    add_custom_command(OUTPUT ${folder}/${name} COMMAND ${CMAKE_COMMAND} -E copy ${file} ${folder}/${name}
      DEPENDS ${file})
    list(APPEND copies ${folder}/${name})
  endforeach()
  string(MD5 id ${folder})
  add_custom_target(vindara-fonts-${id} DEPENDS ${copies})
  add_dependencies(vindara-fonts vindara-fonts-${id})
endfunction()
vindara_ship_fonts(${CMAKE_BINARY_DIR})
vindara_ship_fonts(${CMAKE_BINARY_DIR}/tests)
