#pragma once
// Printout 127: the prize-issue document of the loyalty programme
// ("DokwydNagrody.IMA"/".TOK"), from one KeltPktWydanie row. The caller's
// data is a pointer to the 32-bit document ID. Block 555 (the cancellation
// notice) prints only for a cancelled document; block 702 never prints.
#include <cstdint>

#include "common/Objects.h"
#include "platform/vcl/Classes.h"
#include "station/business/KeltPktDm.h"
#include "station/print/ReportObject.h"

inline constexpr uint16_t kPrintDokwydNagrody = 127;

class TDokwydNagrodyTemplate : public TPrintTemplate {
 public:
  using TPrintTemplate::TPrintTemplate;
  void OpenData() override;
  void CloseData() override;
  void GetStringForToken(TFieldToken* Token) override;
  bool BeginBlock(TBlockToken* Token) override;
  bool NextRecord(TBlockToken* Token) override;
  bool SetParams(void* Data) override;

  int32_t WydanieID = 0;
  ComponentPtr<TdmKeltPkt> dm;
};

// Unit load registers the builder of printout 127; unload has nothing to free.
void PTKeltPktDokWydNagrInitialization();
void PTKeltPktDokWydNagrFinalization();
