# Cross-compiling the Windows build on Debian: mingw-w64 with POSIX threads,
# linked statically so gulu.exe needs no DLLs beside it. Programs built here
# (the tests) run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_STRIP x86_64-w64-mingw32-strip CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# A release exe carries no debug sections: the runtime's own would name the
# folders it was built in.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")

find_program(GULU_WINE NAMES wine64 wine)
if(GULU_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${GULU_WINE}")
endif()
