/*
 * Runs one SQL statement held in a StatementSlot. The text's version decides when the parameter
 * list is rebuilt, and the change handler releases the held statement, so Execute works from the
 * current text.
 */
#include "platform/ora/OraSQL.h"

TOraSQL::TOraSQL(TComponent* owner) : TComponent(owner) {
  SQL.OnChange = [this] { Unprepare(); };
}

TOraSQL::~TOraSQL() = default;

TParams& TOraSQL::Params() {
  if (paramsVersion_ != SQL.Version()) {
    params_.Rebuild(tarv::ora::sqltext::ParamNames(SQL.Text()));
    paramsVersion_ = SQL.Version();
  }
  return params_;
}

void TOraSQL::Prepare() {
  slot_.Get(UsedSession(), SQL.Text());
  prepared_ = true;
}

void TOraSQL::Unprepare() {
  prepared_ = false;
  slot_.Release();
}

void TOraSQL::Execute() {
  TOraSession& s = UsedSession();
  TParams& params = Params();
  rowsAffected_ = tarv::ora::detail::ExecuteOnce(slot_, s, SQL.Text(), params, CommandTimeout, AutoCommit && s.AutoCommit,
                                                 prepared_);
}

namespace tarv::ora {

// The result points at the component's own Session field, so it must not outlive the component.
TOraSession** SessionSlot(TComponent* component) {
  if (auto* ds = dynamic_cast<TOraDataSet*>(component)) return &ds->Session;
  if (auto* sql = dynamic_cast<TOraSQL*>(component)) return &sql->Session;
  return nullptr;
}

}  // namespace tarv::ora
