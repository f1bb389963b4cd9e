# Run by ctest before the tests (from a test program's include file): registers one ctest test
# per test suite of the program, so that a suite's tests share one process start with its Qt,
# font and imaging set-up, which cost more than most tests themselves. Disabled tests are listed
# as such. The list is made again only when the program, the file that holds these settings or
# this script is newer than it.
#
# In: TEST_EXECUTABLE, TEST_EMULATOR (may be empty), TEST_CTEST_FILE, TEST_SETTINGS_FILE,
#     TEST_WORKING_DIR, TEST_TIMEOUT, TEST_PROCESSORS, TEST_LABEL (may be empty).

if(EXISTS "${TEST_CTEST_FILE}" AND NOT "${TEST_EXECUTABLE}" IS_NEWER_THAN "${TEST_CTEST_FILE}"
   AND NOT "${TEST_SETTINGS_FILE}" IS_NEWER_THAN "${TEST_CTEST_FILE}"
   AND NOT "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${TEST_CTEST_FILE}")
    return()
endif()

execute_process(COMMAND ${TEST_EMULATOR} "${TEST_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${TEST_WORKING_DIR}"
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
    file(REMOVE "${TEST_CTEST_FILE}")
    message(FATAL_ERROR "Could not list the tests of ${TEST_EXECUTABLE} (${result}):\n${listing}${errors}")
endif()

# The listing: "Suite." lines, each followed by "  Test" lines; parameters follow as "  # ...".
# Comments go first, with anything that would split or bracket a CMake list.
string(REGEX REPLACE "  #[^\n]*" "" listing "${listing}")
string(REGEX REPLACE "[];[]" "" listing "${listing}")
string(REGEX MATCHALL "[^\n]+" lines "${listing}")

set(script "")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z0-9_/]+)\\.$")
        set(suite "${CMAKE_MATCH_1}")
        list(APPEND suites "${suite}")
        set(enabled_${suite} OFF)
    elseif(suite AND line MATCHES "^  ([A-Za-z0-9_/]+)$")
        set(name "${suite}.${CMAKE_MATCH_1}")
        if(name MATCHES "(^|[./])DISABLED_")
            string(APPEND script "add_test([==[${name}]==] ${TEST_EMULATOR} [==[${TEST_EXECUTABLE}]==] "
                "[==[--gtest_filter=${name}]==])\n"
                "set_tests_properties([==[${name}]==] PROPERTIES DISABLED TRUE)\n")
        else()
            set(enabled_${suite} ON)
        endif()
    endif()
endforeach()

set(label_property "")
if(TEST_LABEL)
    set(label_property "LABELS [==[${TEST_LABEL}]==]")
endif()
foreach(suite IN LISTS suites)
    if(enabled_${suite})
        string(APPEND script "add_test([==[${suite}]==] ${TEST_EMULATOR} [==[${TEST_EXECUTABLE}]==] "
            "[==[--gtest_filter=${suite}.*]==])\n"
            "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==] "
            "ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT ${TEST_TIMEOUT} PROCESSORS ${TEST_PROCESSORS} "
            "${label_property})\n")
    endif()
endforeach()

file(WRITE "${TEST_CTEST_FILE}" "${script}")
