# The browser build (configured with emcmake): the game and the web backend
# compiled to gulu.js with the WebAssembly inside, for page/index.html.
file(GLOB GULU_WEB_SOURCES CONFIGURE_DEPENDS
  console/*.cpp console/web/*.cpp console/terminal/message_box.cpp console/terminal/key_state.cpp
  shell/*.cpp levels/*.cpp levels/chapter1/*.cpp levels/chapter2/*.cpp)
list(REMOVE_ITEM GULU_WEB_SOURCES "${CMAKE_SOURCE_DIR}/shell/entry.cpp")

add_executable(gulu_web ${GULU_WEB_SOURCES})
set_target_properties(gulu_web PROPERTIES OUTPUT_NAME gulu SUFFIX ".js")
target_include_directories(gulu_web PRIVATE "${CMAKE_SOURCE_DIR}")
# The page finds the game folder's files beside itself.
target_compile_definitions(gulu_web PRIVATE GULU_GAME_DIR=".")
target_link_options(gulu_web PRIVATE
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
  -sMODULARIZE -sEXPORT_NAME=createGulu -sENVIRONMENT=web -sINVOKE_RUN=0
  -sALLOW_MEMORY_GROWTH -sSINGLE_FILE
  "-sEXPORTED_FUNCTIONS=_main,_malloc,_free" "-sEXPORTED_RUNTIME_METHODS=callMain")
