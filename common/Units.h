#pragma once
// The load and unload sequence of a plug-in library: the load step of every
// unit that has one, in dependency order, and their unload steps in reverse.
// A plug-in library runs InitializeUnits when it is loaded and FinalizeUnits
// when it is unloaded; test executables call neither.
//
// A step that raises goes to the application exception hook and the sequence
// goes on; a unit whose load step raised does not run its unload step.
// Thread use: called once each, by the loader, before and after any export.

void InitializeUnits();
void FinalizeUnits();
