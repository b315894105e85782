# tarv_add_test(NAME SOURCES... LIBS libs... [FILTER gtest-filter])
# One GoogleTest executable, its cases registered with CTest one by one; it
# runs in a folder of its own, removed at its end (tests/support/TestMain.cpp).
# FILTER (a negative gtest filter, "-...") leaves out of this plain
# registration the cases registered otherwise.
# Every case shares the test run's template folder (tests/support/OraTestDb.h),
# made by the run's first step and removed by its last.
set(TARV_TEST_TEMPLATES_FILE ${CMAKE_BINARY_DIR}/test-templates.path)
function(tarv_add_test name)
  cmake_parse_arguments(T "" "FILTER" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} tarv_testmain tarv_testsupport GTest::gmock Threads::Threads)
  set(props ENVIRONMENT "TARV_TEST_TEMPLATES=${TARV_TEST_TEMPLATES_FILE}" FIXTURES_REQUIRED templates)
  # The fault sweeps run a job hundreds of times: they get longer before a
  # time-out on a slow or loaded machine.
  set(sweeps "*AtAnyCommit*:*FullDisk*")
  if(T_FILTER)
    set(plain "${T_FILTER}:${sweeps}")
  else()
    set(plain "-${sweeps}")
  endif()
  gtest_discover_tests(${name} TEST_FILTER "${plain}" DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 ${props})
  gtest_discover_tests(${name} TEST_FILTER "${sweeps}" DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 900 ${props})
endfunction()

# The test run's first and last steps around the template folder.
function(tarv_add_template_steps)
  set(script ${PROJECT_SOURCE_DIR}/tests/support/RunTemplates.sh)
  add_test(NAME templates.start COMMAND sh ${script} start ${TARV_TEST_TEMPLATES_FILE})
  add_test(NAME templates.stop COMMAND sh ${script} stop ${TARV_TEST_TEMPLATES_FILE})
  set_tests_properties(templates.start PROPERTIES FIXTURES_SETUP templates TIMEOUT 60)
  set_tests_properties(templates.stop PROPERTIES FIXTURES_CLEANUP templates TIMEOUT 60)
endfunction()
