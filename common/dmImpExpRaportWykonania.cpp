/*
 * Passes a report call through a temporary data module to a method with an empty body, so the
 * arguments have no effect.
 */
#include "common/dmImpExpRaportWykonania.h"

void TdmImpExpRapWyk::ZapiszRaport(TOraSession*, TOraSession*, const std::string&, const std::string&,
                                   const std::string&) {}

void ZapiszRaportWykonania(TOraSession* oraSessionLocal, TOraSession* oraSessionCentrala,
                           const std::string& NazwaModulu, const std::string& OpisZdarzenia,
                           const std::string& ExceptionMsg) {
  // The try also covers creating the module, not just the call on it.
  try {
    ComponentPtr<TdmImpExpRapWyk> dm = CreateOwnerless<TdmImpExpRapWyk>();
    dm->ZapiszRaport(oraSessionLocal, oraSessionCentrala, NazwaModulu, OpisZdarzenia, ExceptionMsg);
  } catch (...) {
  }
}
