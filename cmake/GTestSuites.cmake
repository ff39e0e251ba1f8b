# Run after a test program is built (cmake -P): lists its tests and writes CTEST_FILE, which adds
# one ctest test per test suite, named PREFIX + suite, running that suite's tests in one process.
#
# Every test started in a process of its own paid the program's start-up again (half a second to a
# second for a large sanitized program, more than most tests take); a suite shares its process, as
# when the program is run whole.
#
#   -D EXECUTABLE=... -D PREFIX=... -D CTEST_FILE=... -D WORKING_DIRECTORY=... -D TIMEOUT=...
#   -D EXCLUDE=<gtest patterns, ':'-separated, run elsewhere; may be empty>
execute_process(COMMAND "${EXECUTABLE}" --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result
                TIMEOUT 60)
if(NOT result EQUAL 0)
  file(REMOVE "${CTEST_FILE}")
  message(FATAL_ERROR "${EXECUTABLE} --gtest_list_tests failed (${result}):\n${listing}\n${errors}")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
foreach(line IN LISTS lines)
  # Suite lines start in the first column ("Suite." or "Prefix/Suite.  # TypeParam = ...");
  # test lines are indented.
  if(line STREQUAL "" OR line MATCHES "^[ \t]")
    continue()
  endif()
  string(REGEX REPLACE "[ \t]*#.*$" "" suite "${line}")
  string(REGEX REPLACE "\\.$" "" suite "${suite}")
  if(suite STREQUAL "" OR suite MATCHES "^DISABLED_")
    continue()
  endif()
  set(filter "${suite}.*")
  if(NOT EXCLUDE STREQUAL "")
    set(filter "${filter}-${EXCLUDE}")
  endif()
  set(name "${PREFIX}${suite}")
  string(APPEND script
    "add_test([=[${name}]=] [==[${EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([=[${name}]=] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==] TIMEOUT ${TIMEOUT})\n")
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
