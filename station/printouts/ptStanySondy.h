#pragma once
// Printout 92: the tank-probe readings ("STANYSOND.IMA"/".TOK"): one line
// per tank (block 1) and the volume per product (block 3), with the time of
// the latest reading. The caller passes no data. Product names are the short
// ones when the setting Raporty/RaportSondNazwaSkroconaPaliwa is on.
#include <cstdint>

#include "platform/ora/OraQuery.h"
#include "platform/vcl/Classes.h"
#include "station/print/ReportObject.h"

inline constexpr uint16_t kPrintStanySond = 92;

class TdmStanySond : public TDataModule {
 public:
  // On the main module's session.
  explicit TdmStanySond(TComponent* AOwner);

  TOraQuery* squStanySond;         // per tank
  TOraQuery* oqStanySondZbiorczo;  // per product
  TOraQuery* qGetDate;             // the latest reading
};

class TStanySondTemplate : public TPrintTemplate {
 public:
  using TPrintTemplate::TPrintTemplate;
  void OpenData() override;
  void CloseData() override;
  void GetStringForToken(TFieldToken* Token) override;
  bool NextRecord(TBlockToken* Token) override;
  bool SetParams(void* Data) override;

  bool NazwaSkrocona = false;
  ComponentPtr<TdmStanySond> dm;
};

// Unit load registers the builder of printout 92; unload has nothing to free.
void ptStanySondyInitialization();
void ptStanySondyFinalization();
