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

if(NOT EXISTS "${listing}" OR "${program}" IS_NEWER_THAN "${listing}"
   OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${listing}")
  execute_process(COMMAND "${program}" --gtest_list_tests
                  OUTPUT_VARIABLE listed RESULT_VARIABLE status ERROR_VARIABLE errors TIMEOUT 60)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${program} --gtest_list_tests failed (${status}): ${errors}")
  endif()
  set(generated "")
  set(suite "")
  # (A parameter's value printed after "#" may hold a semicolon, which
  # would split a line.)
  string(REPLACE ";" "," listed "${listed}")
  string(REPLACE "\n" ";" lines "${listed}")
  foreach(line IN LISTS lines)
    # A suite's line starts at the left margin and ends its name with a dot
    # (a parameterised or typed suite: "Prefix/Suite." or "Suite/0.  # ...");
    # its cases follow, indented. The cases of a suite instantiated as
    # "Shards" (one long check cut into parts that may run side by side)
    # are each a test of their own.
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
      if(suite MATCHES "^DISABLED_|/DISABLED_")
        set(suite "")
      elseif(NOT suite MATCHES "^Shards/")
        set(test "${suite}")
        set(filter "${suite}.*")
      else()
        continue()
      endif()
    elseif(suite MATCHES "^Shards/" AND line MATCHES "^  ([^ #][^ ]*)")
      set(test "${suite}.${CMAKE_MATCH_1}")
      set(filter "${test}")
    else()
      continue()
    endif()
    if(suite STREQUAL "")
      continue()
    endif()
    string(APPEND generated
           "add_test([==[${test}]==] [==[${program}]==] [==[--gtest_filter=${filter}]==])\n"
           "set_tests_properties([==[${test}]==] PROPERTIES ENVIRONMENT [==[${environment}]==] TIMEOUT ${timeout})\n")
  endforeach()
  file(WRITE "${listing}" "${generated}")
endif()
include("${listing}")
