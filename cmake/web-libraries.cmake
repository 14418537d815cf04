# The web build (Emscripten): the libraries from scripts/build-deps (built-libraries.cmake), and
# what every program built for the browser or for Node needs.
include(${CMAKE_CURRENT_LIST_DIR}/built-libraries.cmake)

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

# The faces cut down to the characters of Windows-1252, every character a form's text can hold, to
# keep what a page loads small: glyphs, hinting and kerning of those characters stay as they are,
# so the text is drawn as with the whole face (the scenario suite's screenshots check it).
find_program(VINDARA_PYFTSUBSET pyftsubset REQUIRED)
set(VINDARA_WINDOWS_1252_UNICODES
  "U+0020-007E,U+00A0-00FF,U+0152-0153,U+0160-0161,U+0178,U+017D-017E,U+0192,U+02C6,U+02DC,U+2013-2014,U+2018-201A,U+201C-201E,U+2020-2022,U+2026,U+2030,U+2039-203A,U+20AC,U+2122")
set(subsets)
foreach(file ${VINDARA_SHIPPED_FONTS})
  get_filename_component(name ${file} NAME)
  set(subset ${CMAKE_BINARY_DIR}/subset-fonts/${name})
  add_custom_command(OUTPUT ${subset}
    COMMAND ${VINDARA_PYFTSUBSET} ${file} --output-file=${subset} --unicodes=${VINDARA_WINDOWS_1252_UNICODES}
      --layout-features=* --legacy-kern --name-IDs=* --name-languages=* --notdef-outline --glyph-names
    DEPENDS ${file})
  list(APPEND subsets ${subset})
endforeach()
set(VINDARA_SHIPPED_FONTS ${subsets})

# The font engine looks in the program's folder: the faces beside every program that draws text.
# The page takes its own from there.
set(VINDARA_WEB_FONT_DIR ${CMAKE_BINARY_DIR})
vindara_ship_fonts(${CMAKE_BINARY_DIR})
vindara_ship_fonts(${CMAKE_BINARY_DIR}/tests)
