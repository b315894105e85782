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
  OraStatement& st = slot_.Get(s, SQL.Text());
  try {
    tarv::ora::detail::BindParams(st, params);
    tarv::ora::detail::TimeoutGuard guard(s, CommandTimeout);
    const bool query = st.IsQuery();
    rowsAffected_ = st.Execute(!query && AutoCommit && s.AutoCommit);
    if (query) st.Close();
    tarv::ora::detail::ReadOutParams(st, params);
  } catch (...) {
    st.Close();
    if (!prepared_) slot_.Release();
    throw;
  }
  if (!prepared_) slot_.Release();
}
