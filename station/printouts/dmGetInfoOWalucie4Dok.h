#pragma once
// Confirmation of a payment in foreign currency (printout 111
// "PotwZaplWalut") for a sales document (table type 18) or a receipt
// transaction (104): the document, and each currency taken with its rate
// and value.
#include <cstdint>
#include <string>

#include "platform/ora/OraQuery.h"
#include "platform/vcl/Classes.h"
#include "station/print/ReportObject.h"

struct TPotwZaplWalutParams {
  int32_t DokID = 0;
  // 18: a sales document, 104: a receipt transaction.
  int32_t TypDokID = 0;
};

class TdmGetWaluta4Dok : public TDataModule {
 public:
  explicit TdmGetWaluta4Dok(TComponent* AOwner);

  TOraQuery* sqWalPrzych;
  TOraQuery* sqGetNaglFV;
  TOraQuery* sqGetPar;
  TOraQuery* oqGetSkrot;

  // Opens the document and its currency rows; true when there are some.
  bool GetInfoOWalucie(int32_t ID, int32_t TypDokID);
  bool ZaplaconoWaluta();
  // The currency's code; empty on any error.
  std::string GetSkrotWaluty(int32_t WalutaID);
};

class TPotwZaplWalutTemplate : public TPrintTemplate {
 public:
  using TPrintTemplate::TPrintTemplate;

  bool SetParams(void* Data) override;
  void OpenData() override;
  void CloseData() override;
  void GetStringForToken(TFieldToken* Token) override;
  bool BeginBlock(TBlockToken* Token) override;
  bool NextRecord(TBlockToken* Token) override;

  TPotwZaplWalutParams Params;
  Currency SumaWartosci;
  ComponentPtr<TdmGetWaluta4Dok> Dm;
};

// Unit load: registers printout 111.
void dmGetInfoOWalucie4DokInitialization();
