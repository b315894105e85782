#include "tests/support/OraTestDb.h"

#include "platform/ora/OraScript.h"

namespace tarv::test {

TempDir* NewDataRoot(const std::function<void()>& build) {
  auto* root = new TempDir();
  ScopedEnv env("TARV_DATA_DIR", root->str());
  build();
  return root;
}

void CopySchemaFile(const std::filesystem::path& fromRoot, const std::filesystem::path& toRoot,
                    const std::string& address) {
  std::filesystem::create_directories(toRoot / address);
  std::filesystem::copy_file(fromRoot / address / "TARV.sqlite", toRoot / address / "TARV.sqlite");
}

ComponentPtr<TOraSession> OpenSession(const std::string& connect, const std::string& name) {
  auto s = CreateOwnerless<TOraSession>();
  if (!name.empty()) s->SetName(name);
  s->SetConnectString(connect);
  s->Connect();
  return s;
}

void RunScriptFile(TOraSession& s, const std::filesystem::path& file) {
  auto script = CreateOwnerless<TOraScript>();
  script->Session = &s;
  script->SQL = ReadFileBytes(file);
  script->Execute();
  s.Commit();
}

OraValue FirstValue(TOraSession& s, const std::string& sql, const SqlParams& params) {
  auto st = s.Prepare(sql);
  for (const auto& [n, v] : params) st->Bind(n, v);
  st->Execute();
  OraValue out = st->Next() ? st->Column(0) : OraValue::Null();
  st->Close();
  return out;
}

std::optional<int64_t> WholeNumber(const OraValue& v) {
  if (const auto* i = std::get_if<int64_t>(&v.v)) return *i;
  if (const auto* d = std::get_if<double>(&v.v)) return static_cast<int64_t>(*d);
  return std::nullopt;
}

}  // namespace tarv::test
