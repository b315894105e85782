# tarv_add_test(NAME SOURCES... LIBS libs... [FILTER gtest-filter])
# One GoogleTest executable, its cases registered with CTest one by one; it
# runs in a folder of its own, removed at its end (tests/support/TestMain.cpp).
# FILTER leaves out of this plain registration the cases registered otherwise.
function(tarv_add_test name)
  cmake_parse_arguments(T "" "FILTER" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} tarv_testmain tarv_testsupport GTest::gmock Threads::Threads)
  if(T_FILTER)
    gtest_discover_tests(${name} TEST_FILTER "${T_FILTER}" DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()
