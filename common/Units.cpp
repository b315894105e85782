#include "common/Units.h"

#include "common/AppGlobals.h"
#include "common/DISPLOG.h"
#include "common/DebugUt.h"
#include "common/LangManager.h"
#include "common/ProfilSupport.h"
#include "common/RemnantLogs.h"
#include "common/StackTrace.h"
#include "common/TankKonfigDm.h"
#include "common/dmMainODAC.h"
#include "platform/vcl/Classes.h"

namespace {

// Dependency order: a unit comes after every unit its load step uses. Never
// destroyed: the unload step runs from the library's finaliser, which may
// come after the static destructors.
TUnitSequence& Units() {
  static TUnitSequence& units = *new TUnitSequence{
      {DebugUtInitialization, DebugUtFinalization},
      {DisplogInitialization, DisplogFinalization},
      {StackTraceInitialization, StackTraceFinalization},
      {AppGlobalsInitialization, AppGlobalsFinalization},
      {DmMainODACInitialization, DmMainODACFinalization},
      {ProfilSupportInitialization, ProfilSupportFinalization},
      {LangManagerInitialization, LangManagerFinalization},
      {RemnantLogsInitialization, RemnantLogsFinalization},
      // Last, so that at unload it writes the work log's stop line first.
      {TankKonfigDmInitialization, TankKonfigDmFinalization},
  };
  return units;
}

bool RunGuarded(void (*step)()) {
  try {
    step();
    return true;
  } catch (...) {
    HandleApplicationException();
    return false;
  }
}

}  // namespace

TUnitSequence::TUnitSequence(std::initializer_list<TUnitSteps> units)
    : units_(units), initialized_(units_.size(), false) {}

void TUnitSequence::Initialize() {
  for (size_t i = 0; i < units_.size(); ++i) initialized_[i] = RunGuarded(units_[i].initialize);
}

void TUnitSequence::Finalize() {
  for (size_t i = units_.size(); i-- > 0;) {
    if (initialized_[i]) RunGuarded(units_[i].finalize);
    initialized_[i] = false;
  }
}

void InitializeUnits() { Units().Initialize(); }

void FinalizeUnits() { Units().Finalize(); }
