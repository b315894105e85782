#pragma once
// What the schema-version script modules share: the session their scripts
// run on, the IsError flag of a full upgrade and its error handler, which
// logs every failing statement to the module's log beside the host program
// and goes on. The "already exists" kinds of a repeated run (01418 index
// missing, 01430 column already there, 00955 name already used) are logged
// but do not count as failures.
//
// Thread use: the host's thread.
#include <string>

#include "platform/ora/OraScript.h"
#include "platform/ora/OraSession.h"
#include "platform/vcl/Classes.h"

class UpgradeScriptModule : public TDataModule {
 public:
  // logName: the module's log file name, e.g. "dm_2117_2118.log".
  UpgradeScriptModule(TComponent* owner, std::string logName);

  bool IsError = false;

  // The session of every script of the module (the station session).
  void SetSession(TOraSession* session);
  TOraSession* Session() const { return session_; }

 protected:
  TOraScript* NewScript(const char* name, const char* sql);
  // Runs a single script; every error is ignored (it stops at its first
  // failing statement).
  static void RunIgnoringErrors(TOraScript* script);
  // The error event of a full-upgrade script.
  void LogScriptError(const Exception& e, const std::string& sql, TErrorAction& action);

 private:
  std::string logName_;
  TOraSession* session_ = nullptr;
};
