# What the builds compile, listed once. Included by the native, Windows and
# browser builds (CMakeLists.txt) and by the fuzz build (fuzz/CMakeLists.txt).
#
#   gulu_core   the console layer with no platform call: screen model, renderer,
#               key decoder, key state, line reader, message box, text widths
#   GULU_GAME_SOURCES   the game itself: shell/, levels/ and the state both share
#   console/<platform>/ one backend per platform, added by the build that needs it
get_filename_component(GULU_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

file(GLOB GULU_CORE_SOURCES CONFIGURE_DEPENDS "${GULU_ROOT}/console/*.cpp")
add_library(gulu_core STATIC ${GULU_CORE_SOURCES})
target_include_directories(gulu_core PUBLIC "${GULU_ROOT}")

file(GLOB GULU_GAME_SOURCES CONFIGURE_DEPENDS "${GULU_ROOT}/common/*.cpp" "${GULU_ROOT}/shell/*.cpp" "${GULU_ROOT}/levels/*.cpp"
  "${GULU_ROOT}/levels/*/*.cpp")
list(REMOVE_ITEM GULU_GAME_SOURCES "${GULU_ROOT}/shell/entry.cpp")
set(GULU_ENTRY_SOURCE "${GULU_ROOT}/shell/entry.cpp")
