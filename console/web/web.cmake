# The browser build (configured with emcmake): the game and the web backend
# compiled to gulu.js and gulu.wasm, for page/index.html.
# A phone downloads and compiles all of it before the first screen: size
# matters more than speed here (the game's frames are short either way).
add_compile_options(-Os)
include(cmake/sources.cmake)
file(GLOB GULU_WEB_SOURCES CONFIGURE_DEPENDS console/web/*.cpp)

add_executable(gulu_web ${GULU_ENTRY_SOURCE} ${GULU_GAME_SOURCES} ${GULU_WEB_SOURCES})
# The official page shipped beside it, in the browser's words (assemble.js takes it).
gulu_official_page_command(browser "${CMAKE_BINARY_DIR}/https.html" page_command)
add_custom_target(official_page ALL COMMAND ${page_command} VERBATIM)
target_link_libraries(gulu_web PRIVATE gulu_core)
set_target_properties(gulu_web PROPERTIES OUTPUT_NAME gulu SUFFIX ".js")
set(GULU_WEB_PRE_JS "${CMAKE_SOURCE_DIR}/console/web/folder_wasm.js")
# Asyncify lets the game's blocking waits yield to the page, at the price of
# instrumenting every function that may be on the stack during a wait: by
# default every one that makes an indirect call. The library's strings,
# streams, locales and RTTI make such calls but never wait (the game's one
# stream only hands text to the layer, which returns at once), so they are
# left as they are: a third less code (395 KB down to 263 KB).
set(GULU_WEB_NEVER_WAITS "${CMAKE_SOURCE_DIR}/console/web/never_waits.txt")
set(GULU_WEB_LINK_OPTIONS
  -Os -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 "-sASYNCIFY_REMOVE=@${GULU_WEB_NEVER_WAITS}"
  -sMODULARIZE -sEXPORT_NAME=createGulu -sENVIRONMENT=web -sINVOKE_RUN=0
  -sALLOW_MEMORY_GROWTH "--pre-js=${GULU_WEB_PRE_JS}" "-sEXPORTED_RUNTIME_METHODS=callMain,allocateUTF8,UTF8ToString")
# The page checks an uploaded save with the game's own rule.
target_link_options(gulu_web PRIVATE ${GULU_WEB_LINK_OPTIONS} "-sEXPORTED_FUNCTIONS=_main,_malloc,_free,_gulu_is_saved_code")
set_property(TARGET gulu_web APPEND PROPERTY LINK_DEPENDS "${GULU_WEB_PRE_JS}" "${GULU_WEB_NEVER_WAITS}")

# The browser tests' hold probe: a track long enough to measure a hold, played
# by the real page in place of the game (build-web/hold-probe/gulu.js).
add_executable(gulu_hold_probe EXCLUDE_FROM_ALL tests/web/hold_probe.cpp "${GULU_ROOT}/levels/common/track.cpp"
  ${GULU_WEB_SOURCES})
target_link_libraries(gulu_hold_probe PRIVATE gulu_core)
target_link_options(gulu_hold_probe PRIVATE ${GULU_WEB_LINK_OPTIONS} "-sEXPORTED_FUNCTIONS=_main,_malloc,_free")
set_target_properties(gulu_hold_probe PROPERTIES OUTPUT_NAME gulu SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/hold-probe")
