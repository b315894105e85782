// Linked last into every plug-in library, so that its entry in the library's
// initialiser list comes after the static initialisers of every other object:
// the units' load steps may rely on those.
//
// The unload step must come before the static objects the units use are
// destroyed. A library that is unloaded runs its finaliser first; a program
// that links the code statically runs its finalisers only after every static
// destructor, so the step is also registered to run at exit, after the
// destructors of objects made before it. Whichever comes first does the work:
// a sequence that ran has nothing left to unload.
#include <cstdlib>

#include "common/Units.h"
#include "station/units/StationUnits.h"

namespace {

void UnloadSequences() {
  FinalizeStationUnits();
  FinalizeUnits();
}

__attribute__((constructor)) void LoadUnits() {
  InitializeUnits();
  InitializeStationUnits();
  std::atexit(UnloadSequences);
}

__attribute__((destructor)) void UnloadUnits() { UnloadSequences(); }

}  // namespace
