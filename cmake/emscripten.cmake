# Cross-building for the browser and Node with Debian's Emscripten (emcc, Debian's clang and lld).
set(VINDARA_EMSCRIPTEN_ROOT /usr/share/emscripten CACHE PATH "Where Debian's emscripten package is")
# Node runs what is built here: CMake's checks that run a program (Emscripten's size checks do)
# and the tests. This Emscripten fetches its .wasm with fetch() wherever fetch exists, and Node
# 18 and later have one that takes no file name, so Node's fetch is switched off.
find_program(VINDARA_NODE NAMES node nodejs REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VINDARA_NODE} --no-experimental-fetch)
include(${VINDARA_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)

# emcc's JavaScript passes require('acorn'), which Debian ships in /usr/share/nodejs: Debian's own
# node looks there, a node from elsewhere (a newer one put first on the PATH) does not. Every
# compile and link is run with that folder named, so a build works whichever node comes first.
set(VINDARA_EMSCRIPTEN_ENV ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
foreach(lang C CXX)
  set(CMAKE_${lang}_COMPILER_LAUNCHER ${VINDARA_EMSCRIPTEN_ENV})
  set(CMAKE_${lang}_LINKER_LAUNCHER ${VINDARA_EMSCRIPTEN_ENV})
endforeach()

# What is built for the browser is downloaded by every visitor: the libraries and the program are
# compiled for size and optimised again as a whole at the link (the page's link optimises for size
# as well, app/web/site.cmake). The code differs in nothing that shows; wasm's arithmetic is the
# same at any level of optimisation.
set(CMAKE_C_FLAGS_RELEASE "-Os -flto -DNDEBUG" CACHE STRING "C flags of a release build for the web")
set(CMAKE_CXX_FLAGS_RELEASE "-Os -flto -DNDEBUG" CACHE STRING "C++ flags of a release build for the web")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE "-flto" CACHE STRING "Link flags of a release build for the web")
