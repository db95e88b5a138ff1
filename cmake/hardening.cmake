# The hardening a Debian package gets from dpkg-buildflags, for the normal
# build too: stack protector, fortified libc calls, PIE, RELRO and immediate
# binding. Only where the toolchain has it: not on Windows or in the browser,
# and not in the sanitizer build (its own instrumentation, and -O1 checks).
# The Debian package adds these to the flags of dpkg-buildflags, which lack
# stack-clash and control-flow protection in some dpkg versions.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
include(CheckPIESupported)

option(GULU_HARDEN "Build the game with the usual hardening flags" ON)

set(GULU_HARDEN_COMPILE_OPTIONS "")
set(GULU_HARDEN_LINK_OPTIONS "")
set(GULU_HARDEN_PIE OFF)
if(GULU_HARDEN AND NOT WIN32 AND NOT EMSCRIPTEN AND NOT CMAKE_BUILD_TYPE STREQUAL "Sanitize"
    AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "GULU_HAS${flag}" has)
    check_cxx_compiler_flag(${flag} ${has})
    if(${has})
      list(APPEND GULU_HARDEN_COMPILE_OPTIONS ${flag})
    endif()
  endforeach()
  # Fortified calls need the optimiser: not in an unoptimised Debug build.
  list(APPEND GULU_HARDEN_COMPILE_OPTIONS
    "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>" "$<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>")
  check_linker_flag(CXX "LINKER:-z,relro,-z,now" GULU_HAS_RELRO_NOW)
  if(GULU_HAS_RELRO_NOW)
    list(APPEND GULU_HARDEN_LINK_OPTIONS "LINKER:-z,relro,-z,now")
  endif()
  check_pie_supported(LANGUAGES CXX OUTPUT_VARIABLE pie_problem)
  if(CMAKE_CXX_LINK_PIE_SUPPORTED)
    set(GULU_HARDEN_PIE ON)
  endif()
endif()

# Hardens one target of the game (its library and its programs; test code
# stays unoptimised and unhardened).
function(gulu_harden target)
  if(GULU_HARDEN_COMPILE_OPTIONS)
    target_compile_options(${target} PRIVATE ${GULU_HARDEN_COMPILE_OPTIONS})
  endif()
  if(GULU_HARDEN_PIE)
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE" AND GULU_HARDEN_LINK_OPTIONS)
    target_link_options(${target} PRIVATE ${GULU_HARDEN_LINK_OPTIONS})
  endif()
endfunction()
