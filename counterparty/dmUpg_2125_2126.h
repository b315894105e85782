#pragma once
// Scripts of station schema version 2125 to 2126: the insert triggers that
// take the next sequence value without looking at existing keys (run singly
// by the upgrade steps), the older triggers to go back to, and the full
// upgrade with its settings defaults and right, which nothing in the
// plug-ins runs.
//
// Thread use: the host's thread.
#include "counterparty/UpgradeScriptModule.h"

class TdmUpg_2125_2126 : public UpgradeScriptModule {
 public:
  explicit TdmUpg_2125_2126(TComponent* AOwner);

  TOraScript* osOptimizeTriggers;
  TOraScript* osRestoreTriggers;
  TOraScript* osUpg_2125_2126;

  // Settings defaults, the right (group 69, 0x40000) for every user and
  // actor, then the full upgrade. True when no statement failed other than
  // by the "already exists" kinds; false when the script raised. Errors of
  // the settings and of the rights change pass on.
  bool MakeUpgrade();
  void osUpg_2125_2126Error(TOraScript* Sender, const Exception& E, const std::string& SQL, TErrorAction& Action);

 private:
  void SeedRegistryDefaults();
};
