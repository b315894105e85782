#pragma once
// The execution-report hook both workers call after each pass. It records
// nothing: no table, file or log is written. It stays so that the workers'
// calls, and the place to add a report, keep their shape.
//
// Thread use: any thread; it touches nothing.
#include <string>

#include "platform/ora/OraSession.h"
#include "platform/vcl/Classes.h"

class TdmImpExpRapWyk : public TDataModule {
 public:
  using TDataModule::TDataModule;

  // Does nothing.
  void ZapiszRaport(TOraSession* oraSessionLocal, TOraSession* oraSessionCentrala, const std::string& NazwaModulu,
                    const std::string& OpisZdarzenia, const std::string& ExceptionMsg);
};

// ZapiszRaport through a temporary TdmImpExpRapWyk; never raises.
void ZapiszRaportWykonania(TOraSession* oraSessionLocal, TOraSession* oraSessionCentrala,
                           const std::string& NazwaModulu, const std::string& OpisZdarzenia,
                           const std::string& ExceptionMsg);
