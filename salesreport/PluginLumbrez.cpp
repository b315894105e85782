/*
 * Runs one sales-report export per Start call on a worker that lives only for that call, and turns
 * the outcome into a status code.
 */
#include "salesreport/PluginLumbrez.h"

#include "common/dmSyncTools.h"
#include "salesreport/dmLumbrez.h"

TpLumbrez::TpLumbrez(TComponent* AOwner) : TPlugin(AOwner) { SetName("pLumbrez"); }

void TpLumbrez::AfterConstruction() {
  TPlugin::AfterConstruction();
  SetParamCount(1);
  ParamTypes[0] = 0;
  SetParamNameUtf8(0, "Eksport raportu sprzedaży opartego na raporcie D5 (Drenvik)");
}

int32_t TpLumbrez::Start() {
  try {
    ComponentPtr<TdmRapSprz> worker(Create<TdmRapSprz>(this));
    if (IsSyncExe()) LogConnectString("Session: " + worker->OraSessionLocal->ConnectString());
    if (!worker->ConnectedToDB()) return kPluginNotConnected;
    worker->ExpRap();
    return kPluginOk;
  } catch (...) {
    // Unwinding has already destroyed the worker here, and the exception goes no further.
    return kPluginException;
  }
}
