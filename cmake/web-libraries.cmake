# The web build (Emscripten): the libraries from scripts/build-deps (built-libraries.cmake), and
# what every program built for the browser or for Node needs.
include(${CMAKE_CURRENT_LIST_DIR}/built-libraries.cmake)

# stb's resampler is a header alone, the same for every system: its own folder of the build
# machine's headers (libstb-dev), and nothing else of /usr/include.
if(NOT EXISTS /usr/include/stb/stb_image_resize.h)
  message(FATAL_ERROR "/usr/include/stb/stb_image_resize.h is missing: scripts/install-web-deps installs it")
endif()
add_library(Stb::Resize INTERFACE IMPORTED GLOBAL)
set_target_properties(Stb::Resize PROPERTIES INTERFACE_INCLUDE_DIRECTORIES /usr/include/stb)

# The class library reports errors by exceptions, which Emscripten leaves out unless asked.
add_compile_options(-fexceptions)
add_link_options(-fexceptions -sALLOW_MEMORY_GROWTH=1)
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# vindara_node_program(<target>): a program run by Node as a command, like the Linux one: the real
# file system (script, screenshots), its arguments and its exit code. The .wasm is compiled at
# start-up without fetch(), which this Emscripten would hand a file name Node's fetch refuses.
function(vindara_node_program target)
  target_link_options(${target} PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sWASM_ASYNC_COMPILATION=0
    -sEXIT_RUNTIME=1)
endfunction()

# vindara_sleeping_stack(<file> <function>...): the list for ASYNCIFY_ONLY, app/web/sleeping-stack.txt
# and a program's own frames below the loop, written to <file> without its comments.
function(vindara_sleeping_stack file)
  file(STRINGS ${CMAKE_SOURCE_DIR}/app/web/sleeping-stack.txt lines REGEX "^[^#]")
  list(APPEND lines ${ARGN})
  list(JOIN lines "\n" text)
  file(GENERATE OUTPUT ${file} CONTENT "${text}\n")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/app/web/sleeping-stack.txt)
endfunction()

# The faces cut down to keep what a page loads small: only the characters the program can show
# (app/web/shown-characters finds them in the descriptions and the sources), and only the tables
# FreeType reads to draw them as this build does: outlines, metrics, the character map, OS/2 for
# the line's height, and the family's name. Light hinting is the autohinter's, so the fonts'
# own hinting programs never run, and the font engine lays text out without kerning or
# OpenType layout. The glyphs themselves stay as they are, so the text is drawn as with the
# whole face (the screenshots of the scenario runner and the page check it).
find_program(VINDARA_PYFTSUBSET pyftsubset REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
file(GLOB_RECURSE text_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/windows/*.dfm
  ${CMAKE_SOURCE_DIR}/app/*.cpp ${CMAKE_SOURCE_DIR}/app/*.h ${CMAKE_SOURCE_DIR}/windows/*.cpp
  ${CMAKE_SOURCE_DIR}/windows/*.h ${CMAKE_SOURCE_DIR}/gui/*.cpp ${CMAKE_SOURCE_DIR}/gui/*.h
  ${CMAKE_SOURCE_DIR}/picture/*.cpp ${CMAKE_SOURCE_DIR}/picture/*.h)
set(shown ${CMAKE_BINARY_DIR}/subset-fonts/shown-characters.txt)
add_custom_command(OUTPUT ${shown}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/app/web/shown-characters ${shown} ${CMAKE_SOURCE_DIR}
  DEPENDS ${CMAKE_SOURCE_DIR}/app/web/shown-characters ${text_sources})
set(subsets)
foreach(file ${VINDARA_SHIPPED_FONTS})
  get_filename_component(name ${file} NAME)
  set(subset ${CMAKE_BINARY_DIR}/subset-fonts/${name})
  add_custom_command(OUTPUT ${subset}
    COMMAND ${VINDARA_PYFTSUBSET} ${file} --output-file=${subset} --text-file=${shown} --no-hinting
      --drop-tables+=kern,GPOS,GSUB,GDEF,gasp,MATH,FFTM --layout-features= --name-IDs=1,2
      --name-languages=0x409 --no-glyph-names --notdef-outline
    DEPENDS ${file} ${shown})
  list(APPEND subsets ${subset})
endforeach()
set(VINDARA_SHIPPED_FONTS ${subsets})

# The font engine looks in the program's folder: the faces beside every program that draws text.
# The page takes its own from there.
set(VINDARA_WEB_FONT_DIR ${CMAKE_BINARY_DIR})
vindara_ship_fonts(${CMAKE_BINARY_DIR})
vindara_ship_fonts(${CMAKE_BINARY_DIR}/tests)
