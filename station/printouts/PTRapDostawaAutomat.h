#pragma once
// Printout 131: the automatic fuel-delivery report ("DostPaliwaAutomat.IMA"/
// ".TOK"): per tank (block 100) the temperatures, volumes and quantities
// between two probe readings, and per probe delivery (blocks 110/120) its
// volumes and times. The caller hands over its delivery report module with
// both queries prepared; every error of a field prints no value.
#include <cstdint>

#include "platform/ora/OraQuery.h"
#include "platform/vcl/Classes.h"
#include "station/print/ReportObject.h"

inline constexpr uint16_t kPrintDostPaliwaAutomat = 131;

// What the printout reads of the caller's module: per tank oqRapDostawy
// (DATAOD, DATADO, ZB_NAZWA, TEMPERATURA_OD/_DO, TCVOLUME_OD/_DO,
// WYDANEPALIWO15ST, DOSTAWACALOKOWITA15STWJSPRZ, VOLUME_OD/_DO, WYDANEPALIWO,
// DOSTAWACALKOWITAWJSPRZ) and per probe delivery oqDostZsond (NAZWA,
// STARTTCVOLUME, ENDTCVOLUME, DOSTWGSONDY15ST, STARTVOLUME, ENDVOLUME,
// DOSTWGSONDY, STARTDATA, ENDDATA, STARTTEMP, ENDTEMP).
class TdmRapDostawaAutomat : public TDataModule {
 public:
  explicit TdmRapDostawaAutomat(TComponent* AOwner);

  TOraQuery* oqRapDostawy;
  TOraQuery* oqDostZsond;
};

class TDostPaliwaAutomatTemplate : public TPrintTemplate {
 public:
  using TPrintTemplate::TPrintTemplate;
  void OpenData() override {}
  void CloseData() override { dm = nullptr; }
  void GetStringForToken(TFieldToken* Token) override;
  bool BeginBlock(TBlockToken* Token) override;
  bool NextRecord(TBlockToken* Token) override;
  // Data: the caller's TdmRapDostawaAutomat.
  bool SetParams(void* Data) override;

  TdmRapDostawaAutomat* dm = nullptr;
};

// Unit load registers the builder of printout 131; unload has nothing to free.
void PTRapDostawaAutomatInitialization();
void PTRapDostawaAutomatFinalization();
