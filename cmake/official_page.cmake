# The official page of one platform's game folder, from game/https.html: of
# each run of alternatives in the page,
#   <!--for terminal-->…<!--for windows-->…<!--for browser-->…<!--for end-->
# only the platform's own words are kept, so that each page speaks of what
# its player has (the gulu command, gulu.exe beside its save, the browser's
# save). Included, it defines gulu_official_page_command(); run as a script
# it writes the page:
#   cmake -DPLATFORM=terminal|windows|browser -DPAGE=IN -DOUT=OUT -P official_page.cmake

if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(GULU_OFFICIAL_PAGE_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")
  # Sets RESULT to the command that writes PLATFORM's page to OUT.
  function(gulu_official_page_command platform out result)
    set(${result} "${CMAKE_COMMAND}" "-DPLATFORM=${platform}" "-DPAGE=${CMAKE_SOURCE_DIR}/game/https.html"
      "-DOUT=${out}" -P "${GULU_OFFICIAL_PAGE_SCRIPT}" PARENT_SCOPE)
  endfunction()
  return()
endif()

cmake_minimum_required(VERSION 3.25)

set(platforms terminal windows browser)
if(NOT PLATFORM IN_LIST platforms)
  message(FATAL_ERROR "official_page.cmake: PLATFORM is one of ${platforms}, not '${PLATFORM}'")
endif()
file(READ "${PAGE}" rest)
set(page "")
set(keep TRUE)
set(marker "<!--for ")
string(LENGTH "${marker}" marker_length)
while(TRUE)
  string(FIND "${rest}" "${marker}" at)
  if(at EQUAL -1)
    break()
  endif()
  if(keep)
    string(SUBSTRING "${rest}" 0 ${at} words)
    string(APPEND page "${words}")
  endif()
  math(EXPR name_at "${at} + ${marker_length}")
  string(SUBSTRING "${rest}" ${name_at} -1 rest)
  string(FIND "${rest}" "-->" name_end)
  if(name_end EQUAL -1)
    message(FATAL_ERROR "${PAGE}: a <!--for marker is not closed")
  endif()
  string(SUBSTRING "${rest}" 0 ${name_end} name)
  if(name STREQUAL "end")
    set(keep TRUE)
  elseif(name IN_LIST platforms)
    string(COMPARE EQUAL "${name}" "${PLATFORM}" keep)
  else()
    message(FATAL_ERROR "${PAGE}: unknown platform '${name}' in a <!--for--> marker")
  endif()
  math(EXPR after "${name_end} + 3")
  string(SUBSTRING "${rest}" ${after} -1 rest)
endwhile()
if(NOT keep)
  message(FATAL_ERROR "${PAGE}: a run of alternatives has no <!--for end-->")
endif()
string(APPEND page "${rest}")
file(WRITE "${OUT}.new" "${page}")
file(RENAME "${OUT}.new" "${OUT}")
