#pragma once
// The receipts behind an invoice (printout 188 "ParFak"): every receipt
// line the invoice was issued for, with its running sum, and the fuels
// summed per vehicle with their VAT.
#include <cstdint>

#include "platform/ora/OraQuery.h"
#include "platform/vcl/Classes.h"
#include "station/print/ReportObject.h"

class TdmParFak : public TDataModule {
 public:
  explicit TdmParFak(TComponent* AOwner);

  TOraQuery* oqDokPar;
  TOraQuery* oqPalPar;
  TOraQuery* oqFV;
};

class TParFakTemplate : public TPrintTemplate {
 public:
  using TPrintTemplate::TPrintTemplate;

  bool SetParams(void* Data) override;
  void OpenData() override;
  void CloseData() override;
  void GetStringForToken(TFieldToken* Token) override;
  bool BeginBlock(TBlockToken* Token) override;
  bool NextRecord(TBlockToken* Token) override;

  int32_t FakturaID = 0;
  int32_t Lp = 1;
  Currency Suma;
  Currency SumaVAT;
  ComponentPtr<TdmParFak> Dm;
};

// Unit load: registers printout 188.
void PTParFakInitialization();
