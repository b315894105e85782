#include "common/Units.h"

#include <array>
#include <cstddef>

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

struct UnitSteps {
  void (*initialize)();
  void (*finalize)();
};

// Dependency order: a unit comes after every unit its load step uses.
constexpr std::array kUnits = {
    UnitSteps{DebugUtInitialization, DebugUtFinalization},
    UnitSteps{DisplogInitialization, DisplogFinalization},
    UnitSteps{StackTraceInitialization, StackTraceFinalization},
    UnitSteps{AppGlobalsInitialization, AppGlobalsFinalization},
    UnitSteps{DmMainODACInitialization, DmMainODACFinalization},
    UnitSteps{ProfilSupportInitialization, ProfilSupportFinalization},
    UnitSteps{LangManagerInitialization, LangManagerFinalization},
    UnitSteps{RemnantLogsInitialization, RemnantLogsFinalization},
    // Last, so that at unload it writes the work log's stop line first.
    UnitSteps{TankKonfigDmInitialization, TankKonfigDmFinalization},
};

std::array<bool, kUnits.size()> initialized{};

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

void InitializeUnits() {
  for (size_t i = 0; i < kUnits.size(); ++i) initialized[i] = RunGuarded(kUnits[i].initialize);
}

void FinalizeUnits() {
  for (size_t i = kUnits.size(); i-- > 0;) {
    if (initialized[i]) RunGuarded(kUnits[i].finalize);
    initialized[i] = false;
  }
}
