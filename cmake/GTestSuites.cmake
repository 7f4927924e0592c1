# Run by CTest before the tests (a test include file): lists the cases of one
# GoogleTest program and adds one CTest test per test suite, which runs the
# program once over that suite's cases.
#
# One process per suite rather than per case: a test program built with the
# sanitizers takes a quarter to half a CPU second just to start, and with one
# test per case the starts alone were a sixth of the run's time on a small
# machine. A suite's cases still run one after the other in a fresh process
# of their own suite, and a failure names the case (GoogleTest's output).
#
# Variables: program (the test program), listing (where the generated tests
# are kept between runs), timeout (seconds), and environment.
if(NOT EXISTS "${program}")
  get_filename_component(missing "${program}" NAME)
  add_test("${missing}_NOT_BUILT" "${missing}_NOT_BUILT")
  return()
endif()

if(NOT EXISTS "${listing}" OR "${program}" IS_NEWER_THAN "${listing}")
  execute_process(COMMAND "${program}" --gtest_list_tests
                  OUTPUT_VARIABLE listed RESULT_VARIABLE status ERROR_VARIABLE errors TIMEOUT 60)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${program} --gtest_list_tests failed (${status}): ${errors}")
  endif()
  set(generated "")
  string(REPLACE "\n" ";" lines "${listed}")
  foreach(line IN LISTS lines)
    # A suite's line starts at the left margin and ends its name with a dot
    # (a parameterised or typed suite: "Prefix/Suite." or "Suite/0.  # ...").
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
      if(suite MATCHES "^DISABLED_|/DISABLED_")
        continue()
      endif()
      string(APPEND generated
             "add_test([==[${suite}]==] [==[${program}]==] [==[--gtest_filter=${suite}.*]==])\n"
             "set_tests_properties([==[${suite}]==] PROPERTIES ENVIRONMENT [==[${environment}]==] TIMEOUT ${timeout})\n")
    endif()
  endforeach()
  file(WRITE "${listing}" "${generated}")
endif()
include("${listing}")
