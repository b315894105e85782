// The data-access layer against bare SQLite on the same work in the same
// run: 100,000 inserts through one prepared statement in one transaction,
// and 100,000 single-row reads by key. The reported time is the layer's;
// counters give both times and the ratio layer / bare (target: 1.5 or less).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/ora/OraSession.h"

namespace {

constexpr int kRows = 100000;

std::string RowName(int i) { return "Kontrahent " + std::to_string(i); }

// A private data root with one schema, a layer session and a bare
// connection on the same file, and the two tables of the comparison.
struct World {
  std::string root;
  ComponentPtr<TOraSession> session;
  sqlite3* bare = nullptr;

  World() {
    char tmpl[] = "/tmp/ora_bench_XXXXXX";
    root = mkdtemp(tmpl);
    setenv("TARV_DATA_DIR", root.c_str(), 1);
    tarv::ora::CreateSchema("BENCH", "bench", "bench");
    session = CreateOwnerless<TOraSession>();
    session->SetConnectString("bench/bench@BENCH");
    session->Connect();
    session->ExecSQL("CREATE TABLE LAYER (ID NUMBER(10) PRIMARY KEY, NAZWA VARCHAR2(60), KWOTA NUMBER(12,4))");
    session->ExecSQL("CREATE TABLE BARE (ID NUMBER(10) PRIMARY KEY, NAZWA VARCHAR2(60), KWOTA NUMBER(12,4))");
    sqlite3_open_v2(tarv::ora::SchemaFile("BENCH", "bench").c_str(), &bare, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(bare, "PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
  }
  ~World() {
    sqlite3_close_v2(bare);
    session.reset();
    std::filesystem::remove_all(root);
  }
  void Clear() {
    session->ExecSQL("DELETE FROM LAYER", {}, true);
    sqlite3_exec(bare, "DELETE FROM BARE", nullptr, nullptr, nullptr);
  }
};

World& TheWorld() {
  static World w;
  return w;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void LayerInsert(World& w) {
  auto ins = w.session->Prepare("INSERT INTO LAYER (ID, NAZWA, KWOTA) VALUES (:ID, :NAZWA, :KWOTA)");
  w.session->StartTransaction();
  for (int i = 0; i < kRows; ++i) {
    ins->Bind("ID", OraValue::Int(i));
    ins->Bind("NAZWA", OraValue::Text(RowName(i)));
    ins->Bind("KWOTA", OraValue::Real(i * 0.25));
    ins->Execute();
  }
  w.session->Commit();
}

void BareInsert(World& w) {
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(w.bare, "INSERT INTO BARE (ID, NAZWA, KWOTA) VALUES (?1, ?2, ?3)", -1, &st, nullptr);
  sqlite3_exec(w.bare, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  for (int i = 0; i < kRows; ++i) {
    std::string name = RowName(i);
    sqlite3_bind_int64(st, 1, i);
    sqlite3_bind_text(st, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_double(st, 3, i * 0.25);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_exec(w.bare, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_finalize(st);
}

std::vector<int> Keys() {
  std::vector<int> keys(kRows);
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> pick(0, kRows - 1);
  for (int& k : keys) k = pick(rng);
  return keys;
}

double LayerRead(World& w, const std::vector<int>& keys) {
  auto q = w.session->Prepare("SELECT NAZWA, KWOTA FROM LAYER WHERE ID = :ID");
  double sum = 0;
  for (int k : keys) {
    q->Bind("ID", OraValue::Int(k));
    q->Execute();
    if (q->Next()) {
      OraValue name = q->Column(0);
      OraValue amount = q->Column(1);
      // NUMBER columns give back whole values as integers.
      double a = amount.v.index() == 1 ? static_cast<double>(std::get<int64_t>(amount.v)) : std::get<double>(amount.v);
      sum += a + static_cast<double>(std::get<std::string>(name.v).size());
    }
    q->Close();
  }
  return sum;
}

double BareRead(World& w, const std::vector<int>& keys) {
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(w.bare, "SELECT NAZWA, KWOTA FROM BARE WHERE ID = ?1", -1, &st, nullptr);
  double sum = 0;
  for (int k : keys) {
    sqlite3_bind_int64(st, 1, k);
    if (sqlite3_step(st) == SQLITE_ROW) {
      std::string name(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), sqlite3_column_bytes(st, 0));
      sum += sqlite3_column_double(st, 1) + static_cast<double>(name.size());
    }
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  return sum;
}

void Report(benchmark::State& state, double layer, double bare, int runs) {
  state.counters["layer_ms"] = layer / runs * 1000;
  state.counters["bare_ms"] = bare / runs * 1000;
  state.counters["ratio"] = layer / bare;
  state.SetItemsProcessed(static_cast<int64_t>(runs) * kRows);
}

void BM_Insert100k(benchmark::State& state) {
  World& w = TheWorld();
  double layer = 0, bare = 0;
  int runs = 0;
  for (auto _ : state) {
    w.Clear();
    // Alternate who goes first: the second writer finds a longer log file.
    bool bareFirst = runs % 2 == 0;
    auto t0 = std::chrono::steady_clock::now();
    bareFirst ? BareInsert(w) : LayerInsert(w);
    auto t1 = std::chrono::steady_clock::now();
    bareFirst ? LayerInsert(w) : BareInsert(w);
    auto t2 = std::chrono::steady_clock::now();
    double first = Seconds(t1 - t0), second = Seconds(t2 - t1);
    bare += bareFirst ? first : second;
    layer += bareFirst ? second : first;
    state.SetIterationTime(bareFirst ? second : first);
    ++runs;
  }
  Report(state, layer, bare, runs);
}
BENCHMARK(BM_Insert100k)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ReadByKey100k(benchmark::State& state) {
  World& w = TheWorld();
  w.Clear();
  BareInsert(w);
  LayerInsert(w);
  std::vector<int> keys = Keys();
  double layer = 0, bare = 0;
  int runs = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(BareRead(w, keys));
    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(LayerRead(w, keys));
    auto t2 = std::chrono::steady_clock::now();
    bare += Seconds(t1 - t0);
    layer += Seconds(t2 - t1);
    state.SetIterationTime(Seconds(t2 - t1));
    ++runs;
  }
  Report(state, layer, bare, runs);
}
BENCHMARK(BM_ReadByKey100k)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
