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

# The font engine looks in the program's folder: the faces beside every program that draws text.
vindara_ship_fonts(${CMAKE_BINARY_DIR})
vindara_ship_fonts(${CMAKE_BINARY_DIR}/tests)
