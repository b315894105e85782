#pragma once
// A single statement on a session (DML, DDL, a query whose rows nobody reads):
// parameters by name, output parameters from "RETURNING ... INTO :p", the
// number of rows changed, and the component's own commit flag.
//
// With AutoCommit (the default, as the class library has it) and the
// session's AutoCommit, Execute commits all pending work unless the session
// is inside StartTransaction, where the statement only joins it.
// Prepare keeps the prepared statement across runs until SQL changes or
// Unprepare; without it a statement lives for one run and then waits in the
// session's statement cache for the next run of the same text.
//
// Thread use: one thread at a time.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ora/DataSet.h"
#include "platform/ora/OraQuery.h"
#include "platform/ora/OraSession.h"
#include "platform/vcl/Classes.h"

class TOraSQL : public TComponent {
 public:
  explicit TOraSQL(TComponent* owner);
  ~TOraSQL() override;

  TOraSession* Session = nullptr;
  TSQLText SQL;  // parameters are re-read when it changes; surviving names keep their values
  bool AutoCommit = true;
  int CommandTimeout = 0;  // seconds; 0: none

  TParams& Params();
  TParam* ParamByName(std::string_view name) { return Params().ParamByName(name); }
  TParam* FindParam(std::string_view name) { return Params().FindParam(name); }
  int ParamCount() { return Params().Count(); }

  // Runs the statement; output parameters hold the RETURNING values afterwards.
  void Execute();
  int64_t RowsAffected() const { return rowsAffected_; }

  void Prepare();
  void Unprepare();
  bool Prepared() const { return prepared_; }

 private:
  TOraSession& UsedSession() { return tarv::ora::detail::SessionOf(Session, *this); }

  TParams params_;
  uint64_t paramsVersion_ = ~uint64_t{0};
  tarv::ora::detail::StatementSlot slot_;
  bool prepared_ = false;
  int64_t rowsAffected_ = 0;
};

namespace tarv::ora {

// The session binding of a data set or command, so that a module can rebind
// its statements; nullptr for any other component.
TOraSession** SessionSlot(TComponent* component);

}  // namespace tarv::ora
