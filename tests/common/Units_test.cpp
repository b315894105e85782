/*
 * Checks that a failing load or unload step is reported to the application's exception handler
 * while the remaining steps still run, and that a unit is unloaded once and only if its load
 * succeeded.
 */
#include "common/Units.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/Classes.h"

namespace {

// At namespace scope because the steps are lambdas without captures.
std::vector<std::string> steps;

TEST(UnitSequenceTest, AUnitWhoseLoadStepRaisedIsNotUnloaded) {
  std::vector<std::string> reported;
  SetApplicationExceptionHandler([&](const std::exception& e) { reported.push_back(e.what()); });
  steps.clear();
  TUnitSequence units{
      {[] { steps.push_back("load a"); }, [] { steps.push_back("unload a"); }},
      {[] { throw Exception("b failed"); }, [] { steps.push_back("unload b"); }},
      {[] { steps.push_back("load c"); }, [] { throw Exception("c failed"); }},
  };
  units.Initialize();
  units.Finalize();
  units.Finalize();  // a second unload runs nothing
  SetApplicationExceptionHandler({});
  EXPECT_EQ(steps, (std::vector<std::string>{"load a", "load c", "unload a"}));
  EXPECT_EQ(reported, (std::vector<std::string>{"b failed", "c failed"}));
}

}  // namespace
