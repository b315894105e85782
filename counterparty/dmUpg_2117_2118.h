#pragma once
// Scripts of station schema version 2117 to 2118: the goods analytics and
// payment-form history tables (run singly by the upgrade steps) and the
// full upgrade, which nothing in the plug-ins runs.
//
// Thread use: the host's thread.
#include "counterparty/UpgradeScriptModule.h"

class TdmUpg_2117_2118 : public UpgradeScriptModule {
 public:
  explicit TdmUpg_2117_2118(TComponent* AOwner);

  TOraScript* osAnalitykaPozTow;
  TOraScript* osFPLOperacje;
  TOraScript* osUpg_2117_2118;

  // The full upgrade; true when no statement failed other than by the
  // "already exists" kinds. Never raises.
  bool MakeUpgrade();
  void osUpg_2117_2118Error(TOraScript* Sender, const Exception& E, const std::string& SQL, TErrorAction& Action);
};
