# The browser build (configured with emcmake): the game and the web backend
# compiled to gulu.js and gulu.wasm, for page/index.html.
file(GLOB GULU_WEB_SOURCES CONFIGURE_DEPENDS
  console/*.cpp console/web/*.cpp console/terminal/message_box.cpp
  shell/*.cpp levels/*.cpp levels/chapter1/*.cpp levels/chapter2/*.cpp)
list(REMOVE_ITEM GULU_WEB_SOURCES "${CMAKE_SOURCE_DIR}/shell/entry.cpp")

add_executable(gulu_web ${GULU_WEB_SOURCES})
set_target_properties(gulu_web PROPERTIES OUTPUT_NAME gulu SUFFIX ".js")
target_include_directories(gulu_web PRIVATE "${CMAKE_SOURCE_DIR}")
# The page finds the game folder's files beside itself.
target_compile_definitions(gulu_web PRIVATE GULU_GAME_DIR=".")
# A phone downloads and compiles all of it before the first screen: size
# matters more than speed here (the game's frames are short either way).
target_compile_options(gulu_web PRIVATE -Os)
set(GULU_WEB_PRE_JS "${CMAKE_SOURCE_DIR}/console/web/folder_wasm.js")
# Asyncify lets the game's blocking waits yield to the page, at the price of
# instrumenting every function that may be on the stack during a wait: by
# default every one that makes an indirect call. The library's strings,
# streams, locales and RTTI make such calls but never wait (the game's one
# stream only hands text to the backend's notices, which return at once), so
# they are left as they are: a third less code (395 KB down to 263 KB).
set(GULU_WEB_NEVER_WAITS "${CMAKE_SOURCE_DIR}/console/web/never_waits.txt")
target_link_options(gulu_web PRIVATE
  -Os -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 "-sASYNCIFY_REMOVE=@${GULU_WEB_NEVER_WAITS}"
  -sMODULARIZE -sEXPORT_NAME=createGulu -sENVIRONMENT=web -sINVOKE_RUN=0
  -sALLOW_MEMORY_GROWTH "--pre-js=${GULU_WEB_PRE_JS}"
  "-sEXPORTED_FUNCTIONS=_main,_malloc,_free" "-sEXPORTED_RUNTIME_METHODS=callMain")
set_property(TARGET gulu_web APPEND PROPERTY LINK_DEPENDS "${GULU_WEB_PRE_JS}" "${GULU_WEB_NEVER_WAITS}")
