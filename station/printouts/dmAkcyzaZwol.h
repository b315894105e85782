#pragma once
// The delivery document of excise-exempt goods (printout 147 "ZwolAkcyza"):
// a delivery note with its lines, the recipient and the agent's excise
// data from the settings.
#include <cstdint>
#include <string>

#include "platform/ora/OraQuery.h"
#include "platform/vcl/Classes.h"
#include "station/print/ReportObject.h"

struct TZwolAkcyzaParams {
  int32_t DokID = 0;
  int32_t Nieuzywany = 0;
  std::string Tekst;
};

class TdmZwolAkcyza : public TDataModule {
 public:
  explicit TdmZwolAkcyza(TComponent* AOwner);

  TSmartQuery* qWybNaglDokRozch;
  TSmartQuery* qWybPozDokRozch;
  TSmartQuery* qWybKontrah;

  // Header, lines (first one current) and counterparty of note aDokID;
  // false when any of them is missing or on any error.
  bool GetDane(int32_t aDokID);
  void ClsDane();
};

class TZwolAkcyzaTemplate : public TPrintTemplate {
 public:
  using TPrintTemplate::TPrintTemplate;

  bool SetParams(void* Data) override;
  void OpenData() override;
  void CloseData() override;
  void GetStringForToken(TFieldToken* Token) override;
  bool BeginBlock(TBlockToken*) override { return false; }
  bool NextRecord(TBlockToken* Token) override;

  TZwolAkcyzaParams Params;
  bool DaneOdczytane = false;
  int32_t Lp = 1;
  ComponentPtr<TdmZwolAkcyza> Dm;
};

// Unit load: registers printout 147.
void dmAkcyzaZwolInitialization();
