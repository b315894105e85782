/*
 * Builds the delete and insert commands for the Synch table and runs them so that their failures
 * stay inside the module. The constructor leaves the commands without a session, so SetSession has
 * to come before DodajSynchRec or UsunSynchRec. DodajSynchRec sends its delete uncommitted and
 * lets the insert's commit close both. Its errors pass to LogFailure, while UsunSynchRec drops its
 * own.
 */
#include "common/dmCSynch.h"

#include "common/DebugUt.h"
#include "platform/ora/OraQuery.h"

namespace {
constexpr const char* kSavepoint = "DODAJ_SYNCH_REC";
constexpr int32_t kLogDays = 21;
}  // namespace

TSynch::TSynch(TComponent* AOwner) : TDataModule(AOwner) {
  SetName("Synch");

  osDelSynch = new TOraSQL(this);
  osDelSynch->SetName("osDelSynch");
  osDelSynch->AutoCommit = true;
  osDelSynch->SQL = "delete from Synch where StacjaID = :StacjaID and DLLID = :DLLID and DataWyk = :DataWyk";

  osInsSynch = new TOraSQL(this);
  osInsSynch->SetName("osInsSynch");
  osInsSynch->AutoCommit = true;
  osInsSynch->SQL =
      "insert into Synch (StacjaID, DLLID, DataWyk, Info, Status) values (:StacjaID,:DLLID,:DataWyk,:Info,:Status)";

  osDelSynchTypeStacja = new TOraSQL(this);
  osDelSynchTypeStacja->SetName("osDelSynchTypeStacja");
  // Off, so that this delete and the insert after it in DodajSynchRec share one commit; a commit
  // here would end the transaction and the savepoint with it.
  osDelSynchTypeStacja->AutoCommit = false;
  osDelSynchTypeStacja->SQL = "delete from Synch where StacjaID = :StacjaID and DLLID = :DLLID";
}

void TSynch::SetSession(TOraSession* aOraSession) {
  // Reaches the components this module owns, so a new command must be created with this as its
  // owner to be bound here.
  for (int i = 0; i < ComponentCount(); ++i) {
    if (TOraSession** slot = tarv::ora::SessionSlot(Components(i))) *slot = aOraSession;
  }
}

TOraSession* TSynch::GetSession() const {
  for (int i = 0; i < ComponentCount(); ++i) {
    if (TOraSession** slot = tarv::ora::SessionSlot(Components(i))) return *slot;
  }
  return nullptr;
}

void TSynch::DodajSynchRec(int32_t aStacjaID, int32_t aDLLID, TDateTime aDataWyk, const std::string& aInfo,
                           int32_t aStatus) {
  try {
    TOraSession* session = osDelSynchTypeStacja->Session;
    if (session == nullptr) throw Exception("osDelSynchTypeStacja: no session assigned");
    // The delete stays pending until the insert commits; without the
    // savepoint a failed insert would leave it for the next commit, and the
    // station would lose its status row.
    session->Savepoint(kSavepoint);
    try {
      osDelSynchTypeStacja->ParamByName("StacjaID")->SetAsInteger(aStacjaID);
      osDelSynchTypeStacja->ParamByName("DLLID")->SetAsInteger(aDLLID);
      osDelSynchTypeStacja->Execute();

      osInsSynch->ParamByName("StacjaID")->SetAsInteger(aStacjaID);
      osInsSynch->ParamByName("DLLID")->SetAsInteger(aDLLID);
      osInsSynch->ParamByName("DataWyk")->SetAsDateTime(aDataWyk);
      osInsSynch->ParamByName("Info")->SetAsString(aInfo);
      osInsSynch->ParamByName("Status")->SetAsInteger(aStatus);
      osInsSynch->Execute();
    } catch (...) {
      // A failed rollback is swallowed so that the rethrow below still carries the error that led
      // here.
      try {
        if (session->Connected()) session->RollbackToSavepoint(kSavepoint);
      } catch (...) {
      }
      throw;
    }
  } catch (const std::exception& e) {
    LogFailure("DodajSynchRec", e);
  } catch (...) {
  }
}

void TSynch::UsunSynchRec(int32_t aStacjaID, int32_t aDLLID, TDateTime aDataWyk) {
  try {
    osDelSynch->ParamByName("StacjaID")->SetAsInteger(aStacjaID);
    osDelSynch->ParamByName("DLLID")->SetAsInteger(aDLLID);
    osDelSynch->ParamByName("DataWyk")->SetAsDateTime(aDataWyk);
    osDelSynch->Execute();
  } catch (...) {
  }
}

// Called from DodajSynchRec's catch handler, so an error of the log write must not escape either.
// An insert that fails with text X is logged as "BLAD DodajSynchRec Synch: X".
void TSynch::LogFailure(const std::string& where, const std::exception& e) {
  if (LogFileName.empty()) return;
  try {
    WriteLogMode(LogFileName, "BLAD " + where + " Synch: " + e.what(), 0, kLogDays);
  } catch (...) {
  }
}
