#pragma once
// The load and unload sequence of a plug-in library: the load step of every
// unit that has one, in dependency order, and their unload steps in reverse.
// A plug-in library runs InitializeUnits (then the station code's sequence)
// when it is loaded and FinalizeUnits last when it is unloaded; test
// executables call neither.
//
// A step that raises goes to the application exception hook and the sequence
// goes on; a unit whose load step raised does not run its unload step.
// Thread use: called once each, by the loader, before and after any export.
#include <initializer_list>
#include <vector>

struct TUnitSteps {
  void (*initialize)();
  void (*finalize)();
};

// One such sequence over a list of units in dependency order.
class TUnitSequence {
 public:
  TUnitSequence(std::initializer_list<TUnitSteps> units);
  void Initialize();
  void Finalize();

 private:
  std::vector<TUnitSteps> units_;
  std::vector<bool> initialized_;
};

// The sequence of the units below the station code.
void InitializeUnits();
void FinalizeUnits();
