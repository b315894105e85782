#pragma once
// The data module of the cash report: the queries of its lists and sums and
// the in-memory table of currency balances. Every query runs on the host's
// main station session when there is one.
//
// Thread use: one rendering at a time.
#include "platform/ora/OraQuery.h"
#include "platform/ora/VirtualTable.h"
#include "platform/vcl/Classes.h"

class TdmRapKas : public TDataModule {
 public:
  explicit TdmRapKas(TComponent* AOwner);

  TSmartQuery* squKPKWZb;
  TSmartQuery* squKPKW;
  TSmartQuery* squFormPlatZb;
  TSmartQuery* squFormPlatParDet;
  TOraQuery* oqWalPrzych;
  TOraQuery* oqWalRozch;
  TVirtualTable* vtRoznicaWalut;
  TOraQuery* oqFiscSum;
  TSmartQuery* squFormPlatParZb;
  TOraQuery* oqNaglRapKas;
  TOraQuery* oqPozRapKas;
  TOraQuery* oqPrevNaglRapKas;
  TOraQuery* oqLastNaglRapKasByKasa;
  TOraQuery* oqGotowka;
  TOraQuery* oqStanWaluty;
  TSmartQuery* oqMK;
  TSmartQuery* oqMKZb;

  TField* vtRoznicaWalutWalutaID;
  TField* vtRoznicaWalutWalutaNazwa;
  TField* vtRoznicaWalutIlosc;
  TField* vtRoznicaWalutIloscPocz;
  TField* vtRoznicaWalutIloscKonc;
};
