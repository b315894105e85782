/*
 * Ties the load and unload steps of the station's units into one sequence that a plug-in library
 * runs with two calls. Each table row pairs a unit's load step with its own unload step, and the
 * position of the row is what expresses the dependencies. The state of the sequence lives in a
 * single object of this translation unit, so both entry points work on the same progress.
 */
#include "station/units/StationUnits.h"

#include "common/Units.h"
#include "station/business/DokNrGenDm.h"
#include "station/business/eFakSprzDM.h"
#include "station/devices/BarCodeReader.h"
#include "station/devices/TCOMUnit.h"
#include "station/devices/Trd55CardReader.h"
#include "station/print/PrintEntry.h"
#include "station/print/PrintTempList.h"
#include "station/print/PrnSymbo.h"
#include "station/print/tarvprint.h"
#include "station/printouts/PTBORozch.h"
#include "station/printouts/PTKeltPktDokWydNagr.h"
#include "station/printouts/PTPZSur.h"
#include "station/printouts/PTParFak.h"
#include "station/printouts/PTPotwPobrPal.h"
#include "station/printouts/PTPotwZapKartaPlat.h"
#include "station/printouts/PTPrzesMK.h"
#include "station/printouts/PTRapDostawaAutomat.h"
#include "station/printouts/PTRapKas.h"
#include "station/printouts/PTSZDS.h"
#include "station/printouts/PTTankBon.h"
#include "station/printouts/PTWRW.h"
#include "station/printouts/dmAkcyzaZwol.h"
#include "station/printouts/dmGetInfoOWalucie4Dok.h"
#include "station/printouts/dmWZFV.h"
#include "station/printouts/dmWzFlotaTorbk.h"
#include "station/printouts/ptStanySondy.h"
#include "station/screens/frameSprzBase.h"
#include "station/terminal/EFTPOS.h"
#include "station/terminal/PersExp.h"
#include "station/terminal/SmartCard.h"

namespace {

// Units whose unload leaves nothing to free.
void NothingToFree() {}

// Dependency order.
constexpr TUnitSteps kUnits[] = {
    {PrnSymboInitialization, PrnSymboFinalization},
    {PrintTempListInitialization, PrintTempListFinalization},
    {PrintEntryInitialization, PrintEntryFinalization},
    {TarvPrintInitialization, TarvPrintFinalization},
    {PTRapKasInitialization, PTRapKasFinalization},
    {PTBORozchInitialization, PTBORozchFinalization},
    {PTWRWInitialization, PTWRWFinalization},
    {dmWZFVInitialization, dmWZFVFinalization},
    {PTSZDSInitialization, PTSZDSFinalization},
    {dmWzFlotaTorbkInitialization, NothingToFree},
    {dmAkcyzaZwolInitialization, NothingToFree},
    {PTParFakInitialization, NothingToFree},
    {dmGetInfoOWalucie4DokInitialization, NothingToFree},
    {PTPotwZapKartaPlatInitialization, NothingToFree},
    {PTTankBonInitialization, NothingToFree},
    {DokNrGenDmInitialization, DokNrGenDmFinalization},
    {eFakSprzDMInitialization, eFakSprzDMFinalization},
    {PTPrzesMKInitialization, PTPrzesMKFinalization},
    {PTKeltPktDokWydNagrInitialization, PTKeltPktDokWydNagrFinalization},
    {ptStanySondyInitialization, ptStanySondyFinalization},
    {PTPZSurInitialization, PTPZSurFinalization},
    {PTRapDostawaAutomatInitialization, PTRapDostawaAutomatFinalization},
    {PTPotwPobrPalInitialization, PTPotwPobrPalFinalization},
    {TCOMUnitInitialization, TCOMUnitFinalization},
    {BarCodeReaderInitialization, BarCodeReaderFinalization},
    {Trd55CardReaderInitialization, Trd55CardReaderFinalization},
    {frameSprzBaseInitialization, frameSprzBaseFinalization},
    {SmartCardInitialization, SmartCardFinalization},
    {EFTPOSInitialization, EFTPOSFinalization},
    {PersExpInitialization, PersExpFinalization},
};
// constinit makes the compiler reject this object unless it can be initialized statically. The
// sequence is therefore ready before dynamic initializers run, and a library's load code may use
// it without depending on the initialization order between translation units. It is still mutable,
// since Initialize and Finalize run on it.
constinit TUnitSequence units(kUnits);

}  // namespace

// Runs on the shared sequence object, so the call belongs to the library as a whole and not to one
// user of it.
void InitializeStationUnits() { units.Initialize(); }

// Must use the same object as the load call, because that is where the sequence keeps its state.
void FinalizeStationUnits() { units.Finalize(); }
