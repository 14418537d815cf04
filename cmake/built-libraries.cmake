# A cross build (Windows, the web): the libraries scripts/build-deps built into
# VINDARA_DEPS_PREFIX, under the imported-target names the Linux build gets from pkg-config, so
# that the rest of the build names one target whatever the system.
set(VINDARA_DEPS_PREFIX "${CMAKE_BINARY_DIR}/deps/prefix" CACHE PATH
  "Where scripts/build-deps installed the libraries for this system")
set(prefix ${VINDARA_DEPS_PREFIX})
foreach(lib freetype jpeg yuv png16 z)
  if(NOT EXISTS ${prefix}/lib/lib${lib}.a)
    message(FATAL_ERROR "${prefix}/lib/lib${lib}.a is missing: run scripts/build-deps for ${CMAKE_BINARY_DIR}")
  endif()
endforeach()

function(vindara_built_library name include)
  add_library(${name} INTERFACE IMPORTED)
  set_target_properties(${name} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${include}" INTERFACE_LINK_LIBRARIES "${ARGN}")
endfunction()
vindara_built_library(PkgConfig::FONTS ${prefix}/include/freetype2 ${prefix}/lib/libfreetype.a)
vindara_built_library(PkgConfig::JPEG ${prefix}/include ${prefix}/lib/libjpeg.a)
vindara_built_library(LibYuv::LibYuv ${prefix}/include ${prefix}/lib/libyuv.a)
vindara_built_library(PkgConfig::PNG ${prefix}/include ${prefix}/lib/libpng16.a ${prefix}/lib/libz.a)

# GoogleTest's own package files, from the same prefix.
list(APPEND CMAKE_PREFIX_PATH ${prefix})
list(APPEND CMAKE_FIND_ROOT_PATH ${prefix})

# Without fontconfig the font engine looks for faces by file name (fontengine_folders.h); the
# faces Linux finds through fontconfig (Liberation Sans for "MS Sans Serif", DejaVu Sans for
# "Verdana" and the notices) are copied from Debian's font packages beside the programs.
set(VINDARA_SHIPPED_FONTS)
foreach(font dejavu/DejaVuSans.ttf dejavu/DejaVuSans-Bold.ttf dejavu/DejaVuSans-Oblique.ttf
    dejavu/DejaVuSans-BoldOblique.ttf liberation2/LiberationSans-Regular.ttf
    liberation2/LiberationSans-Bold.ttf liberation2/LiberationSans-Italic.ttf
    liberation2/LiberationSans-BoldItalic.ttf)
  set(file /usr/share/fonts/truetype/${font})
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${file} is missing: scripts/install-windows-deps and install-web-deps install it")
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
