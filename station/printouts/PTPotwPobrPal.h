#pragma once
// Printouts of the confirmation of a fuel withdrawal, in two layouts
// ("BOPtwPbr" and "BOPtwPbrF"), under the first two dynamic printout IDs the
// unit draws at load (10001 and 10002 when it is the first to draw). The
// caller's data is a TPotwPobrPalParams, which the report object keeps by
// pointer. Any error inside a value prints an empty value.
//
// The data module is made on first use, owned by the application object, and
// stays for the process.
#include <cstdint>
#include <string>

#include "platform/ora/OraQuery.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"
#include "station/print/ReportObject.h"

struct TPotwPobrPalParams {
  int32_t KontrahID = 0;
  int32_t KierowcaID = 0;
  int32_t AutoID = 0;
  int32_t PozTowID = 0;
  Currency Ilosc;
  int16_t Numer = 0;
  std::string Tekst1;
  std::string Tekst2;
  TDateTime Data1 = 0;
  TDateTime Data2 = 0;
  int32_t DokID = 0;
  std::string Tekst3;
  std::string Tekst4;
};

class TdmPTPotwPobrPal : public TDataModule {
 public:
  // On the main module's session.
  explicit TdmPTPotwPobrPal(TComponent* AOwner);
  ~TdmPTPotwPobrPal() override;

  TOraQuery* quAuto;
  TOraQuery* quKierowca;
  TOraQuery* quPozTow;
  TOraQuery* quDok;

  void OpenAuto(int32_t ID);
  void OpenKier(int32_t ID);
  void OpenPozTow(int32_t ID);
  void OpenDok(int32_t ID);
  void CloseAuto();
  void CloseKier();
  void ClosePozTow();
  void CloseDok();
};

// The process's module (nullptr until the first printout opens it).
extern TdmPTPotwPobrPal* dmPTPotwPobrPal;

class TPotwPobrPalTemplate : public TPrintTemplate {
 public:
  using TPrintTemplate::TPrintTemplate;
  void OpenData() override;
  void CloseData() override;
  void GetStringForToken(TFieldToken* Token) override;
  bool NextRecord(TBlockToken* Token) override;
  bool SetParams(void* Data) override;

  TPotwPobrPalParams* Params = nullptr;
  int32_t KontrahID = 0;
};

// The IDs the unit registered at load (0 before).
uint16_t PotwPobrPalID();
uint16_t PotwPobrPalFID();

// Unit load draws two dynamic IDs and registers both layouts; unload frees
// the process's module.
void PTPotwPobrPalInitialization();
void PTPotwPobrPalFinalization();
