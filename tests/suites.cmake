# Read by ctest: registers one test per GoogleTest suite of GULU_TEST_BINARY.
# A suite runs in one process: far fewer processes than one per test, which
# matters most under the sanitizers.
if(NOT EXISTS "${GULU_TEST_BINARY}")
  add_test(gulu_tests_not_built "${GULU_TEST_BINARY}")
  return()
endif()
execute_process(COMMAND "${GULU_TEST_BINARY}" --gtest_list_tests
  OUTPUT_VARIABLE listing ERROR_VARIABLE listing_errors RESULT_VARIABLE listed TIMEOUT 120)
if(NOT listed EQUAL 0)
  # Registered so the failure shows in the run instead of silently testing nothing.
  add_test(gulu_tests_list "${GULU_TEST_BINARY}" --gtest_list_tests)
  return()
endif()
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # Suite lines start in column 0 and end in '.', maybe with "  # TypeParam = ...".
  if(line MATCHES "^([^ ]+)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    list(FIND GULU_SKIP_SUITES "${suite}" skipped)  # (ctest reads this without policies: no IN_LIST)
    if(skipped EQUAL -1)
      add_test("${suite}" "${GULU_TEST_BINARY}" "--gtest_filter=${suite}.*")
      set_tests_properties("${suite}" PROPERTIES TIMEOUT ${GULU_TEST_TIMEOUT})
    endif()
  endif()
endforeach()
