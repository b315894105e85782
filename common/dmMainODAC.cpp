/*
 * Sets up a data module with one station session and three dictionary queries bound to it, and
 * defines the global slot through which other code finds it. The constructor does not fill the
 * slot; whoever creates the module does. Other sessions take their login settings from this one
 * through CopyConnectionTo.
 */
#include "common/dmMainODAC.h"

TdmMainODAC* dmMainODAC = nullptr;

TdmMainODAC::TdmMainODAC(TComponent* AOwner) : TDataModule(AOwner) {
  SetName("dmMainODAC");

  OraSession = new TOraSession(this);
  OraSession->SetName("OraSession");
  OraSession->Username = "tarv";
  OraSession->Server = "localhost:1521/xe";
  OraSession->Options.Direct = true;
  OraSession->LoginPrompt = false;

  squUserObjects = new TOraQuery(this);
  squUserObjects->SetName("squUserObjects");
  squUserObjects->Session = OraSession;
  squUserObjects->SQL = "select object_name from user_objects where object_type = :object_type";

  squTablesVer = new TOraQuery(this);
  squTablesVer->SetName("squTablesVer");
  squTablesVer->Session = OraSession;
  squTablesVer->SQL = "select * from TablesVer";

  squTableList = new TOraQuery(this);
  squTableList->SetName("squTableList");
  squTableList->Session = OraSession;
  squTableList->SQL = "select upper(object_name) as table_name from user_objects where object_type = 'TABLE'";
}

void TdmMainODAC::Commit() { OraSession->Commit(); }

void TdmMainODAC::Rollback() { OraSession->Rollback(); }

void TdmMainODAC::RestartTransaction() {
  // The host decides on a roll-back from the session's last error; our
  // session keeps no such error (a failed statement raises to its caller,
  // who rolls back), so an open transaction is committed.
  if (OraSession->InTransaction()) OraSession->Commit();
  OraSession->StartTransaction();
}

void TdmMainODAC::CopyConnectionTo(TOraSession* Session) {
  if (!Session) return;
  // Disconnected first, so the settings below apply to a closed session; the caller connects it
  // again.
  Session->Disconnect();
  Session->LoginPrompt = false;
  Session->Server = OraSession->Server;
  Session->Username = OraSession->Username;
  Session->Password = OraSession->Password;
  Session->Options.Direct = OraSession->Options.Direct;
}

void CopyMainSessionSettings(TOraSession* Session) {
  if (dmMainODAC) dmMainODAC->CopyConnectionTo(Session);
}

void DmMainODACInitialization() { dmMainODAC = nullptr; }

void DmMainODACFinalization() {
  // The slot is emptied before the module is freed, so code that runs during the destruction and
  // tests the slot finds nullptr, not a module half torn down.
  TdmMainODAC* module = dmMainODAC;
  dmMainODAC = nullptr;
  FreeComponent(module);
}
