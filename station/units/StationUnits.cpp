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
#include "station/printouts/PTKeltPktDokWydNagr.h"
#include "station/printouts/PTPZSur.h"
#include "station/printouts/PTPotwPobrPal.h"
#include "station/printouts/PTRapDostawaAutomat.h"
#include "station/printouts/PTRapKas.h"
#include "station/printouts/ptStanySondy.h"
#include "station/screens/frameSprzBase.h"
#include "station/terminal/EFTPOS.h"
#include "station/terminal/PersExp.h"
#include "station/terminal/SmartCard.h"

namespace {

// Dependency order.
constexpr TUnitSteps kUnits[] = {
    {PrnSymboInitialization, PrnSymboFinalization},
    {PrintTempListInitialization, PrintTempListFinalization},
    {PrintEntryInitialization, PrintEntryFinalization},
    {TarvPrintInitialization, TarvPrintFinalization},
    {PTRapKasInitialization, PTRapKasFinalization},
    {DokNrGenDmInitialization, DokNrGenDmFinalization},
    {eFakSprzDMInitialization, eFakSprzDMFinalization},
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
constinit TUnitSequence units(kUnits);

}  // namespace

void InitializeStationUnits() { units.Initialize(); }

void FinalizeStationUnits() { units.Finalize(); }
