# The browser build (configured with emcmake): the game and the web backend
# compiled to gulu.js with the WebAssembly inside, for page/index.html.
include(cmake/sources.cmake)
file(GLOB GULU_WEB_SOURCES CONFIGURE_DEPENDS console/web/*.cpp)

add_executable(gulu_web ${GULU_GAME_SOURCES} ${GULU_WEB_SOURCES})
target_link_libraries(gulu_web PRIVATE gulu_core)
set_target_properties(gulu_web PROPERTIES OUTPUT_NAME gulu SUFFIX ".js")
# The page finds the game folder's files beside itself.
set_property(SOURCE console/game_dir.cpp APPEND PROPERTY COMPILE_DEFINITIONS GULU_GAME_DIR=".")
target_link_options(gulu_web PRIVATE
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
  -sMODULARIZE -sEXPORT_NAME=createGulu -sENVIRONMENT=web -sINVOKE_RUN=0
  -sALLOW_MEMORY_GROWTH -sSINGLE_FILE
  "-sEXPORTED_FUNCTIONS=_main,_malloc,_free" "-sEXPORTED_RUNTIME_METHODS=callMain")
