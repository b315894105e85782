#pragma once
// Scripts of station schema version 2121 to 2122: the low-level fuelling
// history table (run singly by the upgrade steps) and the full upgrade of
// the stock-correction dictionaries, which nothing in the plug-ins runs.
//
// Thread use: the host's thread.
#include "counterparty/UpgradeScriptModule.h"

class TdmUpg_2121_2122 : public UpgradeScriptModule {
 public:
  explicit TdmUpg_2121_2122(TComponent* AOwner);

  TOraScript* osTankowaniaHistoriaLowLevel;
  TOraScript* osUpg_2121_2122;

  // As TdmUpg_2117_2118::MakeUpgrade, with TANKHIST.
  bool MakeUpgrade();
  void osUpg_2121_2122Error(TOraScript* Sender, const Exception& E, const std::string& SQL, TErrorAction& Action);
};
