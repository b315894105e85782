/*
 * Creates SQL scripts as components of the module, keeps them on one session and offers two ways
 * to outlive their errors: swallowing them, or logging them and remembering the serious ones in
 * IsError.
 */
#include "counterparty/UpgradeScriptModule.h"

#include "common/DebugUt.h"
#include "platform/win/Clock.h"
#include "platform/win/ExePath.h"

UpgradeScriptModule::UpgradeScriptModule(TComponent* owner, std::string logName)
    : TDataModule(owner), logName_(std::move(logName)) {}

void UpgradeScriptModule::SetSession(TOraSession* session) {
  session_ = session;
  // Scripts created earlier get the session here and later ones take it from session_ in
  // NewScript, so either order works.
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* script = dynamic_cast<TOraScript*>(Components(i))) script->Session = session;
}

TOraScript* UpgradeScriptModule::NewScript(const char* name, const char* sql) {
  auto* script = new TOraScript(this);
  script->SetName(name);
  script->Session = session_;
  script->SQL = sql;
  return script;
}

void UpgradeScriptModule::RunIgnoringErrors(TOraScript* script) {
  try {
    script->Execute();
  } catch (const std::exception&) {
    // The step counts as done whatever the script managed.
  }
}

void UpgradeScriptModule::LogScriptError(const Exception& e, const std::string& sql, TErrorAction& action) {
  const std::string& msg = e.Message();
  const bool repeated = msg.find("01418") != std::string::npos || msg.find("01430") != std::string::npos ||
                        msg.find("00955") != std::string::npos;
  // The repeated kinds are recognised by their digits anywhere in the message text.
  if (!repeated) IsError = true;
  const TDateTime now = Now();
  const TFormatSettings& fs = FormatSettings();
  AppendLogText(tarv::win::HostExeFolder() + logName_,
                FormatDateTime(fs.ShortDateFormat, now) + "," + FormatDateTime(fs.ShortTimeFormat, now) + "\n" + sql +
                    "\n" + msg + "\n");
  // Set for counted errors too: callers learn of them through IsError, not through a stopped
  // script.
  action = eaContinue;
}
