#pragma once
// Printout 148: the raw-material stock receipt ("PZSur.IMA"/"PZSur.TOK"):
// header, lines (block 1) with running quantity sums, VAT rows (block 2)
// with running net and VAT sums, and the note block 6 when there is a note.
// The caller's data is a pointer to the 32-bit receipt ID; an ID of 0 or
// below is refused.
#include <cstdint>

#include "platform/ora/OraQuery.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"
#include "station/print/ReportObject.h"

inline constexpr uint16_t kPrintPZSur = 148;

class TdmPZSur : public TDataModule {
 public:
  // On the main module's session.
  explicit TdmPZSur(TComponent* AOwner);
  ~TdmPZSur() override;

  TOraQuery* oqNDPS;     // the header
  TOraQuery* oqPDPS;     // the lines
  TOraQuery* oqPDPSVAT;  // per VAT rate
};

// The module of the printout being made (nullptr between printouts).
extern TdmPZSur* dmPZSur;

class TPZSurTemplate : public TPrintTemplate {
 public:
  using TPrintTemplate::TPrintTemplate;
  void OpenData() override;
  void CloseData() override;
  void GetStringForToken(TFieldToken* Token) override;
  bool BeginBlock(TBlockToken* Token) override;
  bool NextRecord(TBlockToken* Token) override;
  bool SetParams(void* Data) override;

  int32_t DokID = 0;
  int32_t Lp = 0;
  Currency SumaIlosc;
  Currency SumaIloscSprz;
  Currency SumaNetto;
  Currency SumaVAT;
};

// Unit load registers the builder of printout 148; unload frees a module
// left behind.
void PTPZSurInitialization();
void PTPZSurFinalization();
