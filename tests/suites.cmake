# Read by ctest: registers the GoogleTest tests of GULU_TEST_BINARY, one ctest
# entry per test, or per suite when GULU_TEST_PER_SUITE is on (a suite then
# runs in one process: far fewer processes, which matters most under the
# sanitizers). Suites in GULU_SKIP_SUITES are left out.
get_filename_component(binary_name "${GULU_TEST_BINARY}" NAME_WE)
# Every entry carries the binary's label, the stand-ins for a binary not built
# or not listed too: a run that leaves the label out leaves them out.
function(gulu_register name)
  add_test("${name}" "${GULU_TEST_BINARY}" ${ARGN})
  set_tests_properties("${name}" PROPERTIES TIMEOUT ${GULU_TEST_TIMEOUT})
  if(GULU_TEST_LABEL)
    set_tests_properties("${name}" PROPERTIES LABELS "${GULU_TEST_LABEL}")
  endif()
  if(GULU_TEST_SERIAL)
    set_tests_properties("${name}" PROPERTIES RUN_SERIAL TRUE)
  endif()
  # Installs from the build folder write its one install record: their tests
  # take turns (each other test still runs beside them).
  list(FIND GULU_ONE_AT_A_TIME_SUITES "${suite}" one_at_a_time)
  if(NOT one_at_a_time EQUAL -1)
    set_tests_properties("${name}" PROPERTIES RESOURCE_LOCK "${suite}")
  endif()
endfunction()

if(NOT EXISTS "${GULU_TEST_BINARY}")
  gulu_register(${binary_name}_not_built)
  return()
endif()
execute_process(COMMAND "${GULU_TEST_BINARY}" --gtest_list_tests
  OUTPUT_VARIABLE listing ERROR_VARIABLE listing_errors RESULT_VARIABLE listed TIMEOUT 120)
if(NOT listed EQUAL 0)
  # Registered so the failure shows in the run instead of silently testing nothing.
  gulu_register(${binary_name}_list --gtest_list_tests)
  return()
endif()

string(REPLACE "\n" ";" lines "${listing}")
set(skipped -1)
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ]+)\\.( .*)?$")
    # "Suite." (maybe with "  # TypeParam = ..."), its tests on the lines below.
    set(suite "${CMAKE_MATCH_1}")
    list(FIND GULU_SKIP_SUITES "${suite}" skipped)  # (ctest reads this without policies: no IN_LIST)
    if(skipped EQUAL -1 AND GULU_TEST_PER_SUITE)
      gulu_register("${suite}" "--gtest_filter=${suite}.*")
    endif()
  elseif(line MATCHES "^  ([^ ]+)" AND skipped EQUAL -1 AND NOT GULU_TEST_PER_SUITE)
    gulu_register("${suite}.${CMAKE_MATCH_1}" "--gtest_filter=${suite}.${CMAKE_MATCH_1}")
  endif()
endforeach()
