#include "counterparty/upgAlterTable.h"

TupgAlterTable::TupgAlterTable(TComponent* owner) : TDataModule(owner) { SetName("upgAlterTable"); }

// Placeholder until the upgrade steps land.
bool TupgAlterTable::AlterTables() {
  ErrorMessage.clear();
  return true;
}
