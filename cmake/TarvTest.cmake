# tarv_add_test(NAME SOURCES... LIBS libs...)
# One GoogleTest executable, its cases registered with CTest one by one; it
# runs in a folder of its own, removed at its end (tests/support/TestMain.cpp).
function(tarv_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} tarv_testmain tarv_testsupport GTest::gmock Threads::Threads)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
