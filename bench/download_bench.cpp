// The counterparty download pass on N generated head-office counterparties
// (N = 1,000, 10,000, 100,000), each with one vehicle, one driver and two
// cards, into a station that holds 10% of them as its own rows (same NIP,
// postcode and name) for the match cascade to adopt.
//
// Baseline, in the same run: the pass's own statement trace (every statement
// both connections ran, as SQLite saw it) replayed on fresh copies of both
// files through bare SQLite prepared statements, one per distinct statement
// text, with the values the pass bound; the server functions the SQL names
// (NVL, TRANSLATE...) are installed on the bare connections too.
//
// Counters: us per counterparty, replay_ratio (pass over replay) and growth
// (this size's time over the time of one tenth of it; 10 is linear).
// Quick run:
//   download_bench --benchmark_min_time=0.01
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/DebugUt.h"
#include "common/ProfilSupport.h"
#include "common/RegAccess.h"
#include "counterparty/dmImpExpKontr.h"
#include "platform/ora/OraFunctions.h"
#include "platform/ora/OraScript.h"
#include "platform/ora/OraSession.h"
#include "platform/win/Clock.h"
#include "platform/win/ExePath.h"
#include "platform/win/Registry.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kStationName = "SERV";
const TDateTime kNow = EncodeDateTime(2027, 6, 1, 12, 0, 0, 0);

struct Schema {
  const char* address;
  const char* user;
  const char* password;
  const char* script;
};
const Schema kStation{"STACJA", "tarv", "st4cja-Haslo", "station.sql"};
const Schema kCentrala{"CENTRALA", "centrala", "c3ntrala-Haslo", "headoffice.sql"};

OraValue I(int64_t v) { return OraValue::Int(v); }
OraValue T(const std::string& v) { return OraValue::Text(v); }
OraValue D(TDateTime v) { return tarv::ora::DateValue(v); }

ComponentPtr<TOraSession> Connect(const Schema& s) {
  auto session = CreateOwnerless<TOraSession>();
  session->SetConnectString(std::string(s.user) + "/" + s.password + "@" + s.address);
  session->Connect();
  return session;
}

void Build(const Schema& s) {
  tarv::ora::CreateSchema(s.address, s.user, s.password);
  auto session = Connect(s);
  std::ifstream in(fs::path(TARV_SCHEMA_DIR) / s.script, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  auto script = CreateOwnerless<TOraScript>();
  script->Session = session.get();
  script->SQL = text.str();
  script->Execute();
  session->Commit();
  auto reg = CreateGlobalRegAccess();
  reg->SetDBSession(session.get());
  reg->CreateKey("\\WORKSTATIONS", kStationName);
  session->Commit();
}

using Params = std::vector<std::pair<std::string, OraValue>>;
void Exec(OraStatement& st, const Params& params) {
  for (const auto& [name, value] : params) st.Bind(name, value);
  st.Execute();
}

// ------------------------------------------------------- statement trace

// One statement a connection ran: its text as prepared and as run.
struct Traced {
  int connection;  // 0 station, 1 head office
  std::string sql;
  std::string expanded;
};

struct Tracer {
  std::vector<Traced> statements;
  int connection = 0;
};

struct TraceContext {
  Tracer* tracer;
  int connection;
};

int OnStatement(unsigned, void* ctx, void* p, void* x) {
  const char* text = static_cast<const char*>(x);
  // Statements of triggers run inside their statement; the replay runs them the same way.
  if (text != nullptr && std::strncmp(text, "--", 2) == 0) return 0;
  auto* c = static_cast<TraceContext*>(ctx);
  auto* stmt = static_cast<sqlite3_stmt*>(p);
  char* expanded = sqlite3_expanded_sql(stmt);
  c->tracer->statements.push_back({c->connection, sqlite3_sql(stmt), expanded ? expanded : ""});
  sqlite3_free(expanded);
  return 0;
}

// Binds to stmt the literals that sqlite3_expanded_sql put where the
// prepared text has its parameters.
void BindFromExpanded(sqlite3_stmt* stmt, const std::string& sql, const std::string& expanded) {
  size_t i = 0, j = 0;
  int index = 0;
  while (i < sql.size() && j < expanded.size()) {
    const char c = sql[i];
    if (c == '\'') {  // a literal of the text stands unchanged in both
      size_t k = i + 1;
      while (k < sql.size()) {
        if (sql[k] == '\'' && (k + 1 >= sql.size() || sql[k + 1] != '\'')) break;
        k += sql[k] == '\'' ? 2 : 1;
      }
      j += k + 1 - i;
      i = k + 1;
      continue;
    }
    if (c == '?' || c == ':' || c == '@' || c == '$') {
      size_t e = i + 1;
      while (e < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[e])) || sql[e] == '_')) ++e;
      const std::string name = sql.substr(i, e - i);
      index = name.size() > 1 && name[0] == '?' ? std::stoi(name.substr(1))
              : name == "?"                     ? index + 1
                                                : sqlite3_bind_parameter_index(stmt, name.c_str());
      i = e;
      // The literal in the expanded text.
      if (expanded[j] == '\'') {
        std::string value;
        ++j;
        while (j < expanded.size()) {
          if (expanded[j] == '\'') {
            if (j + 1 < expanded.size() && expanded[j + 1] == '\'') {
              value += '\'';
              j += 2;
              continue;
            }
            ++j;
            break;
          }
          value += expanded[j++];
        }
        sqlite3_bind_text(stmt, index, value.c_str(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
      } else if (expanded.compare(j, 4, "NULL") == 0) {
        j += 4;
        sqlite3_bind_null(stmt, index);
      } else {
        size_t e2 = j;
        bool real = false;
        while (e2 < expanded.size() && std::strchr("+-0123456789.eE", expanded[e2]) != nullptr) {
          real = real || std::strchr(".eE", expanded[e2]) != nullptr;
          ++e2;
        }
        const std::string number = expanded.substr(j, e2 - j);
        if (real) {
          sqlite3_bind_double(stmt, index, std::stod(number));
        } else {
          sqlite3_bind_int64(stmt, index, std::stoll(number));
        }
        j = e2;
      }
      continue;
    }
    ++i;
    ++j;
  }
}

// Bare connections on both files, with the server functions the SQL names.
class Replay {
 public:
  Replay(const std::string& stationFile, const std::string& centralaFile) {
    for (const std::string& file : {stationFile, centralaFile}) {
      sqlite3* db = nullptr;
      if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        throw std::runtime_error("cannot open " + file);
      }
      sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
      auto fns = std::make_unique<tarv::ora::ConnectionFunctions>(db, file);
      tarv::ora::InstallFunctions(db, fns.get());
      dbs_.push_back(db);
      functions_.push_back(std::move(fns));
    }
  }
  ~Replay() {
    for (auto& cache : cache_) {
      for (auto& [sql, stmt] : cache) sqlite3_finalize(stmt);
    }
    functions_.clear();
    for (sqlite3* db : dbs_) sqlite3_close_v2(db);
  }
  Replay(const Replay&) = delete;
  Replay& operator=(const Replay&) = delete;

  void Run(const Traced& t) {
    sqlite3* db = dbs_[static_cast<size_t>(t.connection)];
    sqlite3_stmt*& stmt = cache_[static_cast<size_t>(t.connection)][t.sql];
    if (stmt == nullptr && sqlite3_prepare_v2(db, t.sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      throw std::runtime_error(std::string(sqlite3_errmsg(db)) + ": " + t.sql);
    }
    BindFromExpanded(stmt, t.sql, t.expanded);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) sqlite3_column_value(stmt, i);
    }
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (rc != SQLITE_DONE) {
      throw std::runtime_error(std::string(sqlite3_errmsg(db)) + ": " + t.expanded);
    }
  }

  // A number the station holds, to compare the replay's work with the pass's.
  int64_t StationNumber(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(dbs_[0], sql, -1, &stmt, nullptr);
    const int64_t n = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    return n;
  }

 private:
  std::vector<sqlite3*> dbs_;
  std::vector<std::unique_ptr<tarv::ora::ConnectionFunctions>> functions_;
  std::unordered_map<std::string, sqlite3_stmt*> cache_[2];
};

// ----------------------------------------------------------------- world

// A station and a head office for n counterparties in a private data root
// with its own profiles, registry and log folder. Filled once; every run
// starts from fresh copies of both files.
class World {
 public:
  explicit World(int n) : n_(n) {
    char pattern[] = "/tmp/download_bench_XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    setenv("TARV_DATA_DIR", (root_ / "data").c_str(), 1);
    setenv("TARV_REGISTRY", (root_ / "registry.reg").c_str(), 1);
    setenv("TARV_CONFIG", (root_ / "tarv.conf").c_str(), 1);
    const std::string logDir = (root_ / "log").string() + "/";
    SetDefaultLogDirForTest(logDir);
    DebugUtInitialization();
    {
      TRegistry reg(TRegistry::Access::Write);
      reg.OpenKey(kLogRegistryKey, true);
      reg.WriteString("Log", logDir);
    }
    fs::create_directories(root_ / "host");
    tarv::win::SetHostExePathForTest((root_ / "host" / "pluginhost").string());
    TProfileList profiles;
    for (const auto& [name, s] : {std::pair{"Default", kStation}, std::pair{"Centrala", kCentrala}}) {
      if (!profiles.WriteProfileNET2(name, {kStationName, s.user, s.password, s.address, "", "", false})) {
        throw std::runtime_error(profiles.ErrorMsg());
      }
    }
    FreeProfileList();
    Build(kStation);
    Build(kCentrala);
    Fill();
    fs::copy(root_ / "data", root_ / "pristine", fs::copy_options::recursive);
  }

  ~World() {
    FreeProfileList();
    DebugUtFinalization();
    SetDefaultLogDirForTest("");
    tarv::win::SetHostExePathForTest("");
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  int n() const { return n_; }

  void Restore() {
    fs::remove_all(root_ / "data");
    fs::copy(root_ / "pristine", root_ / "data", fs::copy_options::recursive);
  }

  static std::string File(const Schema& s) { return tarv::ora::SchemaFile(s.address, s.user); }

 private:
  void Fill() {
    auto station = Connect(kStation);
    auto centrala = Connect(kCentrala);
    const TDateTime changed = kNow - 1;
    centrala->StartTransaction();
    centrala->ExecSQL("insert into FormaPlAkt (FormaPlID, Aktywny, Nazwa, Typ, DataH) values (1, 1, 'Przelew', 2, :D)",
                      {{"D", D(changed)}});
    centrala->ExecSQL("insert into KontrahentGrupa (KontrahentGrupaID, Aktywny, Nazwa, Nr, DataH) "
                      "values (1, 1, 'Flota', 1, :D)",
                      {{"D", D(changed)}});
    centrala->ExecSQL("insert into Marka (MarkaID, Aktywny, Nazwa, DataH) values (1, 1, 'Volvo', :D)",
                      {{"D", D(changed)}});
    centrala->ExecSQL("insert into Dzial (DzialID, Aktywny, Nazwa, Nr, DataH) values (1, 1, 'Transport', 1, :D)",
                      {{"D", D(changed)}});
    auto kontrah = centrala->Prepare(
        "insert into KontrahentAkt (KontrahentID, KontrahentHID, Nazwa, NIP, KodPoczt, Aktywny, Rodzaj, FormaPl, "
        "GrupaID, DataH) values (:ID, :ID, :N, :NIP, :K, 1, 2, 1, 1, :D)");
    auto kierowca = centrala->Prepare(
        "insert into KierowcaAkt (KierowcaID, KontrahentID, DzialID, Aktywny, Nazwisko, Imie, DataH) "
        "values (:ID, :ID, 1, 1, :N, 'Jan', :D)");
    auto autoAkt = centrala->Prepare(
        "insert into AutoAkt (AutoID, AutoHID, KontrahentID, DzialID, MarkaID, Aktywny, NrRej, DataH) "
        "values (:ID, :ID, :ID, 1, 1, 1, :R, :D)");
    auto kod = centrala->Prepare(
        "insert into KodKreskowyAkt (KodKreskowyID, TableID, RecID, Kod, DodID, Aktywny, Opcje, DataH) "
        "values (:ID, :T, :R, :K, 0, 1, 0, :D)");
    station->StartTransaction();
    auto own = station->Prepare(
        "insert into Kontrahent (ID, Nazwa, NIP, KodPoczt, CentralaID) values (:ID, :N, :NIP, :K, NULL)");
    for (int i = 1; i <= n_; ++i) {
      const std::string nr = std::to_string(i);
      const std::string nip = std::to_string(5000000000LL + i);
      const std::string kodPoczt = std::to_string(10000 + i % 90000);
      const TDateTime t = changed + i / 86400.0 / 10;
      Exec(*kontrah, {{"ID", I(i)}, {"N", T("Firma " + nr)}, {"NIP", T(nip)}, {"K", T(kodPoczt)}, {"D", D(t)}});
      Exec(*kierowca, {{"ID", I(i)}, {"N", T("Kierowca " + nr)}, {"D", D(t)}});
      Exec(*autoAkt, {{"ID", I(i)}, {"R", T("EL " + nr)}, {"D", D(t)}});
      Exec(*kod, {{"ID", I(2 * i)}, {"T", I(80)}, {"R", I(i)}, {"K", T("80" + nr)}, {"D", D(t)}});
      Exec(*kod, {{"ID", I(2 * i + 1)}, {"T", I(81)}, {"R", I(i)}, {"K", T("81" + nr)}, {"D", D(t)}});
      // Every tenth the station entered itself, with separators in NIP and postcode.
      if (i % 10 == 0) {
        Exec(*own, {{"ID", I(i)}, {"N", T("FIRMA " + nr)}, {"NIP", T(nip.substr(0, 3) + "-" + nip.substr(3))},
                    {"K", T(kodPoczt.substr(0, 2) + "-" + kodPoczt.substr(2))}});
      }
    }
    centrala->Commit();
    station->Commit();
    auto reg = CreateGlobalRegAccess();
    reg->SetDBSession(station.get());
    reg->WriteInteger("DoCentrali", "StacjaID", 7);
    station->Commit();
  }

  int n_;
  fs::path root_;
};

std::unique_ptr<World>& TheWorld() {
  static std::unique_ptr<World> world;
  return world;
}

// What the download wrote: linked counterparties, drivers, vehicles, cards.
constexpr const char* kWritten =
    "select (select count(*) from Kontrahent where CentralaID > 0) + (select count(*) from BOKierowca) + "
    "(select count(*) from Auto) + (select count(*) from KodKreskowy)";

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::map<int, double> secondsBySize;

void BM_DownloadCounterparties(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto& world = TheWorld();
  if (!world || world->n() != n) {
    world.reset();
    world = std::make_unique<World>(n);
  }
  tarv::win::FakeClock clock{kNow};
  tarv::win::ScopedClock scopedClock{clock};

  double passSeconds = 0, replaySeconds = 0;
  size_t statements = 0;
  int64_t rowsWritten = 0;
  int runs = 0;
  for (auto _ : state) {
    world->Restore();
    Tracer tracer;
    TraceContext contexts[2] = {{&tracer, 0}, {&tracer, 1}};
    double seconds = 0;
    {
      auto worker = ComponentPtr<TdmImpExpKontr>(Create<TdmImpExpKontr>(nullptr));
      sqlite3* handles[2] = {worker->OraSessionLocal->Handle(), worker->OraSessionCentrala->Handle()};
      for (int c = 0; c < 2; ++c) sqlite3_trace_v2(handles[c], SQLITE_TRACE_STMT, OnStatement, &contexts[c]);
      const auto t0 = std::chrono::steady_clock::now();
      worker->PobierzWszystko();
      seconds = Seconds(std::chrono::steady_clock::now() - t0);
      for (sqlite3* h : handles) sqlite3_trace_v2(h, 0, nullptr, nullptr);
      if (!worker->IsOK) {
        state.SkipWithError(("download failed: " + worker->ErrorMsg()).c_str());
        break;
      }
    }

    int64_t written = 0;
    {
      Replay check(World::File(kStation), World::File(kCentrala));
      written = check.StationNumber(kWritten);
    }
    world->Restore();
    {
      Replay replay(World::File(kStation), World::File(kCentrala));
      const auto t1 = std::chrono::steady_clock::now();
      for (const Traced& t : tracer.statements) replay.Run(t);
      replaySeconds += Seconds(std::chrono::steady_clock::now() - t1);
      if (replay.StationNumber(kWritten) != written) {
        state.SkipWithError("the replay did not write what the pass wrote");
        break;
      }
    }
    statements = tracer.statements.size();
    rowsWritten = written;
    passSeconds += seconds;
    state.SetIterationTime(seconds);
    ++runs;
  }
  if (runs == 0) return;
  const double perRun = passSeconds / runs;
  state.counters["counterparties"] = n;
  state.counters["us_per_counterparty"] = perRun / n * 1e6;
  state.counters["statements"] = static_cast<double>(statements);
  state.counters["rows_written"] = static_cast<double>(rowsWritten);
  state.counters["replay_ratio"] = passSeconds / replaySeconds;
  if (auto smaller = secondsBySize.find(n / 10); smaller != secondsBySize.end()) {
    state.counters["growth"] = perRun / smaller->second;
  }
  secondsBySize[n] = perRun;
  state.SetComplexityN(n);
}
BENCHMARK(BM_DownloadCounterparties)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  TheWorld().reset();
  benchmark::Shutdown();
  return 0;
}
