# The Windows build: the libraries from scripts/build-deps (built-libraries.cmake), and what
# building and testing for Windows needs beyond them.
include(${CMAKE_CURRENT_LIST_DIR}/built-libraries.cmake)

# stb's resampler is a header alone, the same for every system: its own folder of the build
# machine's headers (libstb-dev), and nothing else of /usr/include.
if(NOT EXISTS /usr/include/stb/stb_image_resize.h)
  message(FATAL_ERROR "/usr/include/stb/stb_image_resize.h is missing: scripts/install-windows-deps installs it")
endif()
add_library(Stb::Resize INTERFACE IMPORTED GLOBAL)
set_target_properties(Stb::Resize PROPERTIES INTERFACE_INCLUDE_DIRECTORIES /usr/include/stb)

# Windows' headers would otherwise define min and max as macros over std::min and std::max.
add_compile_definitions(NOMINMAX)

# Tests run the Windows programs under Wine (scripts/wine-run keeps Wine's own prefix in the
# build folder). GoogleTest's listing runs when ctest starts rather than while building, so the
# build itself never waits for Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine-run ${CMAKE_BINARY_DIR}/wine)
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# The font engine looks in the program's folder after Windows' own fonts folder.
vindara_ship_fonts(${CMAKE_BINARY_DIR})
vindara_ship_fonts(${CMAKE_BINARY_DIR}/tests)
