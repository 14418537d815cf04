# The web page: build-web/site/ holds index.html, vindara.js, vindara.wasm and the faces the forms
# use, and nothing else, so the folder can be put on any static host as it is.
set(site ${CMAKE_BINARY_DIR}/site)
set(web ${CMAKE_SOURCE_DIR}/gui/platform/web)

# Only the four faces the forms draw with (Liberation Sans for "MS Sans Serif", DejaVu Sans for
# "Verdana" and the notices, each plain and bold) travel with the page.
set(page_fonts LiberationSans-Regular.ttf LiberationSans-Bold.ttf DejaVuSans.ttf DejaVuSans-Bold.ttf)
set(font_copies)
foreach(name ${page_fonts})
  add_custom_command(OUTPUT ${site}/fonts/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${VINDARA_WEB_FONT_DIR}/${name} ${site}/fonts/${name}
    DEPENDS ${VINDARA_WEB_FONT_DIR}/${name} vindara-fonts)
  list(APPEND font_copies ${site}/fonts/${name})
endforeach()
list(JOIN page_fonts "', '" font_names)
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/page-fonts.js
  CONTENT "Module.vindaraFonts = ['${font_names}'];\n")

find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(OUTPUT ${site}/index.html
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/web/make-page
    ${CMAKE_CURRENT_SOURCE_DIR}/web/index.html ${site}/index.html ${page_fonts}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/web/index.html ${CMAKE_CURRENT_SOURCE_DIR}/web/make-page)

add_executable(vindara-page main_web.cpp)
target_link_libraries(vindara-page PRIVATE vindara-app vindara-web)
# The page's frames below the loop: its main and the backend's wait, which sleeps.
vindara_sleeping_stack(${CMAKE_CURRENT_BINARY_DIR}/page-sleeping-stack.txt
  main "gui::(anonymous namespace)::WebBackend::WaitEvent(*)")
set_target_properties(vindara-page PROPERTIES OUTPUT_NAME vindara SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${site}
  LINK_DEPENDS "${web}/page.js;${CMAKE_CURRENT_BINARY_DIR}/page-fonts.js;${CMAKE_CURRENT_BINARY_DIR}/page-sleeping-stack.txt")
# Asyncify lets the one loop sleep in the browser's event loop; its stack holds the frames of a
# modal loop inside a handler inside the loop. No eval and no new Function anywhere
# (DYNAMIC_EXECUTION=0), so the page's policy can forbid them.
target_link_options(vindara-page PRIVATE -Oz -sENVIRONMENT=web -sASYNCIFY -sASYNCIFY_STACK_SIZE=262144
  -sASYNCIFY_ONLY=@${CMAKE_CURRENT_BINARY_DIR}/page-sleeping-stack.txt
  -sDYNAMIC_EXECUTION=0 -sFORCE_FILESYSTEM=1 -sEXPORTED_FUNCTIONS=_main,_vindara_key_is_ours
  -sINITIAL_MEMORY=33554432
  "SHELL:--pre-js ${CMAKE_CURRENT_BINARY_DIR}/page-fonts.js" "SHELL:--pre-js ${web}/page.js")
add_custom_target(vindara-site ALL DEPENDS vindara-page ${site}/index.html ${font_copies})
