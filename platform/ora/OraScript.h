#pragma once
// A script of statements run in order on a session: ";" ends a statement
// outside literals and comments, and PL/SQL blocks (CREATE TRIGGER/PROCEDURE/
// FUNCTION..., BEGIN, DECLARE) end at a line holding only "/", so a block
// reaches the database as one statement (splitting is the engine's
// SplitScript).
//
// A failing statement stops the script and its error is raised, unless
// OnError says otherwise: the handler gets the error and the statement text
// (CurrentLine() tells the line where that statement starts) and sets the
// action: eaFail (the default) raises, eaAbort stops without an error,
// eaContinue goes on with the next statement.
//
// Statements commit as the session's AutoCommit says; inside StartTransaction
// they only join it. DDL commits pending work, as on the server.
//
// Thread use: one thread at a time.
#include <functional>
#include <string>

#include "platform/ora/DataSet.h"
#include "platform/ora/OraSession.h"
#include "platform/vcl/Classes.h"

enum TErrorAction { eaFail, eaAbort, eaContinue };

class TOraScript;
using TOraScriptErrorEvent =
    std::function<void(TOraScript* sender, const Exception& e, const std::string& sql, TErrorAction& action)>;

class TOraScript : public TComponent {
 public:
  explicit TOraScript(TComponent* owner);
  ~TOraScript() override;

  TOraSession* Session = nullptr;
  TSQLText SQL;  // the script text
  TOraScriptErrorEvent OnError;

  void Execute();
  // The 1-based line where the statement running (or failing) starts; 0 outside Execute.
  int CurrentLine() const { return currentLine_; }

 private:
  int currentLine_ = 0;
};
