#pragma once
// Placeholder of the station upgrade steps: the counterparty worker hands it
// the station session and runs AlterTables once after connecting. The real
// module replaces this one; until then nothing is upgraded.
//
// Thread use: the host's thread.
#include <string>

#include "platform/ora/OraSession.h"
#include "platform/vcl/Classes.h"

class TupgAlterTable : public TDataModule {
 public:
  explicit TupgAlterTable(TComponent* owner);

  TOraSession* DBSession = nullptr;
  // Placeholder: applies nothing and returns true.
  bool AlterTables();
  std::string ErrorMessage;
};
