/*
 * Sets up one station per process and offers small helpers for working on it. The first call of
 * Station runs Build, which makes the scratch folders, environment, registry entry, schema and
 * connected main session in that order, then points the global settings views at it. Exec and
 * Count work on that same main session, so Station has to be called before them. ReadAll and
 * EmptyFolder touch files only.
 */
#include "fuzz/FuzzStation.h"

#include <stdlib.h>

#include <cstdio>
#include <memory>

#include "common/AppGlobals.h"
#include "common/DebugUt.h"
#include "common/RegAccess.h"
#include "common/RegAccessWrapper.h"
#include "common/dmMainODAC.h"
#include "platform/ora/OraSQL.h"
#include "platform/ora/OraScript.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/controls/Forms.h"
#include "platform/win/Clock.h"
#include "platform/win/Registry.h"

namespace tarv::fuzz {
namespace {

constexpr const char* kConnect = "tarv/haslo@STACJA";

// Any root other than \GLOBAL gives the local view of SERV; the rest of the path is not looked at.
std::unique_ptr<TRegAccess> View(const std::string& root) {
  auto v = root == "\\GLOBAL" ? CreateGlobalRegAccess() : CreateLocalRegAccess("SERV");
  v->SetDBSession(dmMainODAC->OraSession);
  return v;
}

FuzzStation Build() {
  // Static because the clock's address is handed on and is still in use after Build returns.
  static tarv::win::FakeClock clock(EncodeDateTime(2025, 3, 10, 12, 0, 0, 0));
  tarv::win::SetCurrentClock(&clock);
  FuzzStation s;
  const char* tmp = getenv("TMPDIR");
  // mkdtemp overwrites the six X characters in place, so dir must be a writable buffer and holds
  // the real path afterwards.
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarv-fuzz-XXXXXX";
  if (!mkdtemp(dir.data())) abort();
  s.dir = dir;
  s.exportDir = s.dir / "sap";
  s.importDir = s.dir / "import";
  s.archiveDir = s.dir / "archiwum";
  for (const auto& d : {s.exportDir, s.importDir, s.archiveDir}) std::filesystem::create_directories(d);
  setenv("TARV_DATA_DIR", (s.dir / "data").c_str(), 1);
  setenv("TARV_REGISTRY", (s.dir / "registry.reg").c_str(), 1);
  // The station's logs go to the scratch folder, never the system's.
  const std::string logDir = (s.dir / "log").string() + "/";
  SetDefaultLogDirForTest(logDir);
  {
    TRegistry reg(TRegistry::Access::Write);
    reg.OpenKey(kLogRegistryKey, true);
    reg.WriteString("Log", logDir);
  }
  tarv::ora::CreateSchema("STACJA", "tarv", "haslo");

  dmMainODAC = Create<TdmMainODAC>(nullptr);
  dmMainODAC->OraSession->Options.Direct = false;
  dmMainODAC->OraSession->SetConnectString(kConnect);
  dmMainODAC->OraSession->Connect();
  auto script = CreateOwnerless<TOraScript>();
  script->Session = dmMainODAC->OraSession;
  script->SQL = ReadAll(std::filesystem::path(TARV_SCHEMA_DIR) / "station.sql");
  script->Execute();
  dmMainODAC->OraSession->Commit();

  // Alive as long as the process, as the station program keeps them.
  static std::unique_ptr<TRegAccessWrapper> global(new TRegAccessWrapper(View("\\GLOBAL")));
  static std::unique_ptr<TRegAccessWrapper> local(new TRegAccessWrapper(View("\\WORKSTATIONS\\SERV")));
  static std::unique_ptr<TRegAccess> appGlobal = View("\\GLOBAL");
  // These globals are plain pointers into the static owners above.
  GlobalReg = global.get();
  LocalReg = local.get();
  AppGlobalRegAccess = appGlobal.get();
  SetMessageBoxHook([](const std::string&, const std::string&, int) { return IDOK; });

  // Written through the main session, hence the commit below.
  appGlobal->WriteString("SAP", "NrStacji", "1234");
  appGlobal->WriteString("SAP", "SAPDir", s.exportDir.string());
  appGlobal->WriteString("SAP", "SAPDirImport", s.importDir.string());
  appGlobal->WriteString("SAP", "SAPDirArch", s.archiveDir.string());
  dmMainODAC->OraSession->Commit();
  return s;
}

}  // namespace

FuzzStation& Station() {
  static FuzzStation station = Build();
  return station;
}

void Exec(const std::string& sql) {
  auto q = CreateOwnerless<TOraSQL>();
  q->Session = dmMainODAC->OraSession;
  q->SQL = sql;
  q->Execute();
  dmMainODAC->OraSession->Commit();
}

int64_t Count(const std::string& sql) {
  auto st = dmMainODAC->OraSession->Prepare(sql);
  st->Execute();
  // n stays 0 when there is no row, and also when the value is not held as an int64_t, so a count
  // that arrives as a double reads as 0.
  int64_t n = 0;
  if (st->Next()) {
    const OraValue v = st->Column(0);
    if (const auto* i = std::get_if<int64_t>(&v.v)) n = *i;
  }
  st->Close();
  return n;
}

std::string ReadAll(const std::filesystem::path& file) {
  FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) abort();
  std::string bytes;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  std::fclose(f);
  return bytes;
}

void EmptyFolder(const std::filesystem::path& dir) {
  std::error_code ec;
  // A folder that cannot be opened gives an end iterator, so nothing is removed and nothing is
  // thrown.
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) std::filesystem::remove_all(e.path(), ec);
}

}  // namespace tarv::fuzz
