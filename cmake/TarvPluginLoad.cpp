// Linked last into every plug-in library, so that its entry in the library's
// initialiser list comes after the static initialisers of every other object:
// the units' load steps may rely on those, and their unload steps run before
// any static object is destroyed.
#include "common/Units.h"
#include "station/units/StationUnits.h"

namespace {

__attribute__((constructor)) void LoadUnits() {
  InitializeUnits();
  InitializeStationUnits();
}

__attribute__((destructor)) void UnloadUnits() {
  FinalizeStationUnits();
  FinalizeUnits();
}

}  // namespace
