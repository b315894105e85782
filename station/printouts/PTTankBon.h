#pragma once
// The fuel voucher (printout 132 "TankBon"): the voucher the caller hands
// over, printed with its code spaced out for reading aloud.
#include <cstdint>
#include <string>

#include "platform/vcl/SysUtils.h"
#include "station/print/ReportObject.h"

struct TRecTankBon {
  TDateTime DataOD = 0;
  TDateTime DataDO = 0;
  std::string Bon;
  std::string BonStr;
  Currency WartoscBonu;
  std::string Numer;
};

// A blank after every character but the last and but a "W".
std::string SpacedBonCode(const std::string& Code);

class TTankBonTemplate : public TPrintTemplate {
 public:
  using TPrintTemplate::TPrintTemplate;

  bool SetParams(void* Data) override;
  void OpenData() override {}
  void CloseData() override {}
  void GetStringForToken(TFieldToken* Token) override;
  bool BeginBlock(TBlockToken*) override { return true; }
  bool NextRecord(TBlockToken*) override { return true; }

  TRecTankBon Bon;
};

// Unit load: registers printout 132.
void PTTankBonInitialization();
