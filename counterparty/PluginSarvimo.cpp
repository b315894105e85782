/*
 * Turns one exchange run into a result code for the host: the worker is created, its connection
 * checked, then the download and the upload run in that order, so a failed download skips the
 * upload.
 */
#include "counterparty/PluginSarvimo.h"

#include "common/dmImpExpRaportWykonania.h"
#include "common/dmSyncTools.h"
#include "counterparty/dmImpExpKontr.h"

TSarvimo::TSarvimo(TComponent* AOwner) : TPlugin(AOwner) { SetName("Sarvimo"); }

void TSarvimo::AfterConstruction() {
  TPlugin::AfterConstruction();
  SetParamCount(1);
  ParamTypes[0] = 0;
  SetParamNameUtf8(0, "Import kontrahentów z centrali tarv na stację paliw i eksport ze stacji paliw do centrali tarv");
}

TdmImpExpKontr* TSarvimo::NewWorker() { return Create<TdmImpExpKontr>(this); }

int32_t TSarvimo::Start() {
  try {
    // Held outside the inner try, so the worker's sessions still exist when the handler below
    // writes its report.
    ComponentPtr<TdmImpExpKontr> worker(NewWorker());
    try {
      if (IsSyncExe()) LogConnectString("Session: " + worker->OraSessionLocal->ConnectString());
      if (!worker->ConnectedToDB()) return kPluginNotConnected;
      worker->PobierzWszystko();
      worker->WyslijWszystko();
      return kPluginOk;
    } catch (const Exception& e) {
      ZapiszRaportWykonania(worker->OraSessionLocal, worker->OraSessionCentrala, "ImpKontrahenci", "Niewykonany",
                            e.Message());
      return kPluginStepFailed;
    }
  } catch (...) {
    return kPluginException;
  }
}
