# Taking back what `cmake --install` put in place:
#   cmake -P BUILD/uninstall.cmake      (or: cmake --build BUILD --target uninstall)
# removes every file of BUILD/install_manifest.txt, then the folders that the
# installs created, deepest first, where they are empty: what the player or
# other programs put there stays, with its folder.
# Included, it defines gulu_note_created_folders(); every install runs it
# (GULU_DESTINATIONS set) before it writes anything; run as a script it uninstalls.

if(DEFINED GULU_DESTINATIONS)
  # At install time, inside cmake_install.cmake (hence the names): note the folders.
  set(gulu_prefix "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  cmake_path(NORMAL_PATH gulu_prefix)
  set(gulu_created "")
  if(EXISTS "${GULU_CREATED_FOLDERS_FILE}")
    file(STRINGS "${GULU_CREATED_FOLDERS_FILE}" gulu_created)
  endif()
  foreach(gulu_destination IN LISTS GULU_DESTINATIONS)
    set(gulu_folder "${gulu_prefix}/${gulu_destination}")
    cmake_path(NORMAL_PATH gulu_folder)
    while(NOT IS_DIRECTORY "${gulu_folder}")
      list(APPEND gulu_created "${gulu_folder}")
      if("${gulu_folder}" STREQUAL "${gulu_prefix}")
        break()
      endif()
      cmake_path(GET gulu_folder PARENT_PATH gulu_folder)
    endwhile()
  endforeach()
  list(REMOVE_DUPLICATES gulu_created)
  list(JOIN gulu_created "\n" gulu_lines)
  file(WRITE "${GULU_CREATED_FOLDERS_FILE}" "${gulu_lines}\n")
  unset(GULU_DESTINATIONS)
  return()
endif()

if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(GULU_CREATED_FOLDERS_FILE "${CMAKE_BINARY_DIR}/install_folders.txt")
  # The arguments are the install's folders, relative to the prefix: each one
  # missing, and each missing folder above it up to the prefix, is noted.
  function(gulu_note_created_folders)
    install(CODE "set(GULU_DESTINATIONS [==[${ARGN}]==])
      set(GULU_CREATED_FOLDERS_FILE [==[${GULU_CREATED_FOLDERS_FILE}]==])")
    install(SCRIPT "${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
  endfunction()
  configure_file("${CMAKE_CURRENT_LIST_DIR}/uninstall.cmake" "${CMAKE_BINARY_DIR}/uninstall.cmake" COPYONLY)
  add_custom_target(uninstall COMMAND "${CMAKE_COMMAND}" -P "${CMAKE_BINARY_DIR}/uninstall.cmake" VERBATIM)
  return()
endif()

cmake_minimum_required(VERSION 3.25)

# Run as a script from the build folder it was written to: uninstall.
set(build "${CMAKE_CURRENT_LIST_DIR}")
if(NOT EXISTS "${build}/install_manifest.txt")
  message(FATAL_ERROR "${build}/install_manifest.txt: nothing was installed from this build")
endif()
file(STRINGS "${build}/install_manifest.txt" files)
foreach(file IN LISTS files)
  if(EXISTS "${file}" OR IS_SYMLINK "${file}")
    message(STATUS "Removing ${file}")
    file(REMOVE "${file}")
  endif()
endforeach()
set(folders "")
if(EXISTS "${build}/install_folders.txt")
  file(STRINGS "${build}/install_folders.txt" folders)
endif()
# Deepest first: a folder's own folders go before it.
list(SORT folders ORDER DESCENDING)
foreach(folder IN LISTS folders)
  file(GLOB left LIST_DIRECTORIES true "${folder}/*" "${folder}/.*")
  if(IS_DIRECTORY "${folder}" AND NOT left)
    message(STATUS "Removing ${folder}/")
    file(REMOVE_RECURSE "${folder}")
  endif()
endforeach()
file(REMOVE "${build}/install_folders.txt")
