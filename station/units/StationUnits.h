#pragma once
// The load and unload sequence of the station code a plug-in library
// carries: run after the common units at load and before them at unload
// (cmake/TarvPluginLoad.cpp), with the same rules as common/Units.h.
void InitializeStationUnits();
void FinalizeStationUnits();
