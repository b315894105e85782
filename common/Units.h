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
#include <cstddef>

struct TUnitSteps {
  void (*initialize)();
  void (*finalize)();
};

// One such sequence over a fixed list of units in dependency order. It
// allocates nothing and has no destructor: the unload step runs from the
// library's finaliser, which may come after the static destructors.
class TUnitSequence {
 public:
  static constexpr size_t kMaxUnits = 32;

  template <size_t N>
  constexpr explicit TUnitSequence(const TUnitSteps (&units)[N]) : units_(units), count_(N) {
    static_assert(N <= kMaxUnits);
  }
  void Initialize();
  void Finalize();

 private:
  const TUnitSteps* units_;
  size_t count_;
  bool initialized_[kMaxUnits] = {};
};

// The sequence of the units below the station code.
void InitializeUnits();
void FinalizeUnits();
