# The web page. The build puts the page's files under their own names into build-web/page/; the
# last step (make-page) copies them into build-web/site/ under names that carry a hash of their
# content, with index.html and the manifest naming them, and a compressed copy beside each. The
# site folder then holds the page and nothing else, so it can be put on any static host as it is.
set(page ${CMAKE_BINARY_DIR}/page)
set(site ${CMAKE_BINARY_DIR}/site)
set(web ${CMAKE_SOURCE_DIR}/gui/platform/web)

# Only the four faces the forms draw with (Liberation Sans for "MS Sans Serif", DejaVu Sans for
# "Verdana" and the notices, each plain and bold) travel with the page.
set(page_fonts LiberationSans-Regular.ttf LiberationSans-Bold.ttf DejaVuSans.ttf DejaVuSans-Bold.ttf)
set(font_copies)
foreach(name ${page_fonts})
  add_custom_command(OUTPUT ${page}/fonts/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${VINDARA_WEB_FONT_DIR}/${name} ${page}/fonts/${name}
    DEPENDS ${VINDARA_WEB_FONT_DIR}/${name} vindara-fonts)
  list(APPEND font_copies ${page}/fonts/${name})
endforeach()
# The kinds of input the page queues, by name and number, from the backend's own list.
file(READ ${web}/pageinput.h page_input)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${web}/pageinput.h)
string(REGEX MATCH "enum class PageInput {([^}]*)}" page_input "${page_input}")
string(REGEX REPLACE "//[^\n]*" "" page_input "${CMAKE_MATCH_1}")
string(REGEX MATCHALL "[A-Za-z]+" page_input "${page_input}")
set(page_inputs)
foreach(kind ${page_input})
  list(LENGTH page_inputs number)
  list(APPEND page_inputs "${kind}: ${number}")
endforeach()
list(JOIN page_inputs ", " page_inputs)
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/page-input.js
  CONTENT "Module.vindaraInputs = {${page_inputs}};\n")

add_executable(vindara-page main_web.cpp)
target_link_libraries(vindara-page PRIVATE vindara-app vindara-web)
# The page's frames below the loop: its main and the backend's wait, which sleeps.
vindara_sleeping_stack(${CMAKE_CURRENT_BINARY_DIR}/page-sleeping-stack.txt
  main "gui::(anonymous namespace)::WebBackend::WaitEvent(*)")
set_target_properties(vindara-page PROPERTIES OUTPUT_NAME vindara SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${page}
  LINK_DEPENDS "${web}/page.js;${CMAKE_CURRENT_BINARY_DIR}/page-input.js;${CMAKE_CURRENT_BINARY_DIR}/page-sleeping-stack.txt")
# Asyncify lets the one loop sleep in the browser's event loop; its stack holds the frames of a
# modal loop inside a handler inside the loop. No eval and no new Function anywhere
# (DYNAMIC_EXECUTION=0), so the page's policy can forbid them.
target_link_options(vindara-page PRIVATE -Oz -sENVIRONMENT=web -sASYNCIFY -sASYNCIFY_STACK_SIZE=262144
  -sASYNCIFY_ONLY=@${CMAKE_CURRENT_BINARY_DIR}/page-sleeping-stack.txt
  -sDYNAMIC_EXECUTION=0 -sFORCE_FILESYSTEM=1 -sEXPORTED_FUNCTIONS=_main,_vindara_key_is_ours
  -sINITIAL_MEMORY=33554432
  "SHELL:--pre-js ${CMAKE_CURRENT_BINARY_DIR}/page-input.js"
  "SHELL:--pre-js ${web}/page.js")

# The link's own pictures, painted by the project's programs run at build time: the icons from
# MAINICON (the PNG maker built for Node, the icon file writer for the build machine), and the
# preview that chats and social sites show, the intro window as the headless runner draws it.
add_subdirectory(${CMAKE_SOURCE_DIR}/tools/iconpng ${CMAKE_BINARY_DIR}/tools/iconpng)
vindara_node_program(vindara-iconpng)
set(page_icons)
# A 32-pixel icon for the tab, and the sizes phones want on a home screen (whole multiples, so
# that every pixel of the drawing stays a sharp square); iOS fills transparency with black, so
# its icon stands on the desktop's colour.
foreach(icon "icon-32.png" "icon-192.png;--scale;6" "icon-512.png;--scale;16"
    "touch-icon-192.png;--scale;6;--background;008080")
  list(POP_FRONT icon name)
  add_custom_command(OUTPUT ${page}/${name}
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:vindara-iconpng> ${page}/${name} ${icon}
    DEPENDS vindara-iconpng
    COMMENT "vindara-iconpng ${name}")
  list(APPEND page_icons ${page}/${name})
endforeach()
set(vindara_iconico ${CMAKE_BINARY_DIR}/host-tools/iconico/vindara-iconico${CMAKE_HOST_EXECUTABLE_SUFFIX})
add_custom_command(OUTPUT ${page}/favicon.ico
  COMMAND ${vindara_iconico} ${page}/favicon.ico
  DEPENDS vindara-host-tools ${CMAKE_SOURCE_DIR}/app/mainicon.cpp ${CMAKE_SOURCE_DIR}/tools/iconico/main.cpp
  COMMENT "vindara-iconico favicon.ico")
list(APPEND page_icons ${page}/favicon.ico)
# The screen is sized so that the intro window, at its stored place, sits in the middle: the crops
# the cards make (1.91:1, 2:1, square) then all keep the whole window. The trace is not wanted.
add_custom_command(OUTPUT ${page}/preview.png
  COMMAND ${CMAKE_COMMAND} -E make_directory ${page}
  COMMAND ${CMAKE_COMMAND} -E chdir ${page} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:vindara-scenario>
    --screen 726x542 ${CMAKE_CURRENT_SOURCE_DIR}/web/preview.scn > ${CMAKE_CURRENT_BINARY_DIR}/preview.trace
  DEPENDS vindara-scenario vindara-fonts ${font_copies} ${CMAKE_CURRENT_SOURCE_DIR}/web/preview.scn
  COMMENT "vindara-scenario preview.png")

# Brotli copies where the build machine has brotli (scripts/install-web-deps installs it).
find_program(VINDARA_BROTLI brotli)
set(brotli_option)
if(VINDARA_BROTLI)
  set(brotli_option --brotli ${VINDARA_BROTLI})
endif()
# SITE_URL (make web SITE_URL=https://...): the page's own address, for the tags that need one.
set(VINDARA_SITE_URL "" CACHE STRING "The address the site is served from, for the link's preview tags")
set(site_url_option)
if(VINDARA_SITE_URL)
  set(site_url_option --site-url ${VINDARA_SITE_URL})
endif()

# Every file of the page, by its name in ${page}: what make-page takes into the site. Named rather
# than found there, since a build folder keeps what older builds made.
set(page_files vindara.js vindara.wasm)
foreach(file ${font_copies} ${page_icons} ${page}/preview.png)
  file(RELATIVE_PATH name ${page} ${file})
  list(APPEND page_files ${name})
endforeach()

find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(OUTPUT ${site}/index.html
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/web/make-page ${site_url_option} ${brotli_option}
    ${CMAKE_CURRENT_SOURCE_DIR}/web ${page} ${site} ${page_files}
  DEPENDS vindara-page $<TARGET_FILE:vindara-page> ${font_copies} ${page_icons} ${page}/preview.png
    ${CMAKE_CURRENT_SOURCE_DIR}/web/index.html ${CMAKE_CURRENT_SOURCE_DIR}/web/manifest.webmanifest
    ${CMAKE_CURRENT_SOURCE_DIR}/web/make-page
  COMMENT "make-page site/")
add_custom_target(vindara-site ALL DEPENDS ${site}/index.html)
