/*
 * Splits the script for the session's engine, then prepares and runs each statement in turn, with
 * OnError choosing what a failure does.
 */
#include "platform/ora/OraScript.h"

#include "platform/ora/OraDialect.h"
#include "platform/ora/OraQuery.h"

TOraScript::TOraScript(TComponent* owner) : TComponent(owner) {}
TOraScript::~TOraScript() = default;

void TOraScript::Execute() {
  TOraSession& s = tarv::ora::detail::SessionOf(Session, *this);
  std::vector<tarv::ora::ScriptStatement> statements = tarv::ora::SplitScript(
      SQL.Text(), s.OnServer() ? tarv::ora::SqlTarget::Server : tarv::ora::SqlTarget::Embedded);
  // Clears the line on return and on a raise alike, after OnError could read it.
  struct LineReset {
    int& line;
    ~LineReset() { line = 0; }
  } reset{currentLine_};
  for (const tarv::ora::ScriptStatement& stmt : statements) {
    currentLine_ = stmt.line;
    try {
      // Prepared only now, so it can name a table an earlier statement created.
      std::unique_ptr<OraStatement> st = s.Prepare(stmt.sql);
      const bool query = st->IsQuery();
      st->Execute(!query && s.AutoCommit);
      // Execute fetched at most the first row; closing ends the read.
      if (query) st->Close();
    } catch (const Exception& e) {
      TErrorAction action = eaFail;
      if (OnError) OnError(this, e, stmt.sql, action);
      if (action == eaContinue) continue;
      if (action == eaAbort) return;
      throw;
    }
  }
}
