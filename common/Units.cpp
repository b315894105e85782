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

// Dependency order: a unit comes after every unit its load step uses.
constexpr TUnitSteps kUnits[] = {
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
constinit TUnitSequence units(kUnits);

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

void TUnitSequence::Initialize() {
  for (size_t i = 0; i < count_; ++i) initialized_[i] = RunGuarded(units_[i].initialize);
}

void TUnitSequence::Finalize() {
  for (size_t i = count_; i-- > 0;) {
    if (initialized_[i]) RunGuarded(units_[i].finalize);
    initialized_[i] = false;
  }
}

void InitializeUnits() { units.Initialize(); }

void FinalizeUnits() { units.Finalize(); }
