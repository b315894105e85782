#pragma once
// Fleet issue confirmations of a delivery note (printout 158
// "WzFlotaTorbk", and 215 "WzFlotaTorbkNaFiskalnej" + the fiscal template
// suffix for the fiscal printer): the note's header, its lines with their
// dispenser and hose when the station asks for them, and the fleet
// counterparty.
//
// A note that cannot be read (no such delivery note, no lines, no
// counterparty) is reported to the print engine with status 3, so a blank
// confirmation never passes for a printed one.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ora/OraQuery.h"
#include "platform/vcl/Classes.h"
#include "station/print/ReportObject.h"

class TdmTorbiskWzFlota : public TDataModule {
 public:
  explicit TdmTorbiskWzFlota(TComponent* AOwner);

  TSmartQuery* qWybNaglDokRozch;
  TSmartQuery* qWybPozDokRozch;
  TSmartQuery* qWybKontrah;
  TOraQuery* oqGetDystrWaz;

  // Header, lines (first one current) and counterparty of note aDokID;
  // false when any of them is missing or on any error.
  bool GetDane(int32_t aDokID);
  void ClsDane();
};

class TWzFlotaTemplate : public TPrintTemplate {
 public:
  using TPrintTemplate::TPrintTemplate;
  ~TWzFlotaTemplate() override;

  bool SetParams(void* Data) override;
  void OpenData() override;
  void CloseData() override;
  void GetStringForToken(TFieldToken* Token) override;
  bool BeginBlock(TBlockToken*) override { return false; }
  bool NextRecord(TBlockToken* Token) override;

  int32_t DokID = 0;
  bool DaneOdczytane = false;
  int32_t Lp = 1;
  ComponentPtr<TdmTorbiskWzFlota> Dm;
};

// Unit load: registers printouts 158 and 215.
void dmWzFlotaTorbkInitialization();
