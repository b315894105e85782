// The data-access layer against bare SQLite on the same work in the same
// run: 100,000 inserts through one prepared statement in one transaction,
// and 100,000 single-row reads by key. The reported time is the layer's;
// counters give both times and the ratio layer / bare (target: 1.5 or less).
//
// The components, the path the plug-ins use, on 20,000 rows each: TOraSQL
// inserts (ParamByName x3, Execute) in one transaction; TOraQuery reads by
// key (Close, ParamByName, Open, FieldByName x2), unprepared and prepared;
// TSmartQuery edits and posts one row by key (open, edit, lock, update, read
// back) in one transaction. Bare SQLite does the same statements through
// statements prepared once.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/ora/OraQuery.h"
#include "platform/ora/OraSQL.h"
#include "platform/ora/OraSession.h"

namespace {

// The default row count of Keys and Report. IDs run from 0 to kRows - 1, so keys drawn below this
// count find a row.
constexpr int kRows = 100000;
constexpr int kComponentRows = 20000;

// Both sides call this, so they store the same text. Its length grows with the number, from 12
// characters for "Kontrahent 0" to 16 for "Kontrahent 99999", well inside VARCHAR2(60).
std::string RowName(int i) { return "Kontrahent " + std::to_string(i); }

// A private data root with one schema, a layer session and a bare
// connection on the same file, and the two tables of the comparison.
struct World {
  // The temporary folder; the destructor deletes it with everything in it.
  std::string root;
  ComponentPtr<TOraSession> session;
  // Owned by the world: opened last in the constructor, closed first in the destructor.
  sqlite3* bare = nullptr;

  World() {
    char tmpl[] = "/tmp/ora_bench_XXXXXX";
    // mkdtemp writes the folder's name over the X's, so the template has to be a writable array
    // and not a string literal.
    root = mkdtemp(tmpl);
    // Exported before the first layer call below; the last argument, 1, replaces a value already
    // in the environment.
    setenv("TARV_DATA_DIR", root.c_str(), 1);
    tarv::ora::CreateSchema("BENCH", "bench", "bench");
    session = CreateOwnerless<TOraSession>();
    session->SetConnectString("bench/bench@BENCH");
    session->StatementCacheSize = 50;  // as the plug-ins' sessions have it
    session->Connect();
    session->ExecSQL("CREATE TABLE LAYER (ID NUMBER(10) PRIMARY KEY, NAZWA VARCHAR2(60), KWOTA NUMBER(12,4))");
    session->ExecSQL("CREATE TABLE BARE (ID NUMBER(10) PRIMARY KEY, NAZWA VARCHAR2(60), KWOTA NUMBER(12,4))");
    // Opened without SQLITE_OPEN_CREATE, so the schema file has to exist by now, which is why the
    // layer creates its schema and tables first.
    sqlite3_open_v2(tarv::ora::SchemaFile("BENCH", "bench").c_str(), &bare, SQLITE_OPEN_READWRITE, nullptr);
    // Set up as the layer sets up its connections.
    sqlite3_exec(bare, "PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON; PRAGMA temp_store=MEMORY", nullptr, nullptr,
                 nullptr);
  }
  // Both connections are given up before the folder goes, since their database file lies inside
  // it.
  ~World() {
    sqlite3_close_v2(bare);
    session.reset();
    std::filesystem::remove_all(root);
  }
  // Empties both tables, so that the next insert pass can start again at ID 0 without breaking the
  // primary key. Callers run it before they take the first time stamp, so the deletes are not
  // measured.
  void Clear() {
    session->ExecSQL("DELETE FROM LAYER", {}, true);
    sqlite3_exec(bare, "DELETE FROM BARE", nullptr, nullptr, nullptr);
  }
};

// Built at the first call and shared by all benchmarks of the program, then destroyed at exit.
// Rows therefore survive from one benchmark to the next, and each has to call Clear before it
// fills the tables.
World& TheWorld() {
  static World w;
  return w;
}

// duration<double> counts in seconds and keeps the fraction, so short laps are not cut to whole
// units.
double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Prepares once and binds all three values anew for each row. The commit is inside the function,
// so the timed lap includes writing the transaction out.
void LayerInsert(World& w) {
  auto ins = w.session->Prepare("INSERT INTO LAYER (ID, NAZWA, KWOTA) VALUES (:ID, :NAZWA, :KWOTA)");
  w.session->StartTransaction();
  for (int i = 0; i < kRows; ++i) {
    ins->Bind("ID", OraValue::Int(i));
    ins->Bind("NAZWA", OraValue::Text(RowName(i)));
    // Quarters are exact in binary and fit the four decimals of KWOTA: row 3 stores 0.75. Every
    // fourth amount is whole, such as 1 for row 4, and LayerRead has to accept that as an integer.
    ins->Bind("KWOTA", OraValue::Real(i * 0.25));
    ins->Execute();
  }
  w.session->Commit();
}

void BareInsert(World& w) {
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(w.bare, "INSERT INTO BARE (ID, NAZWA, KWOTA) VALUES (?1, ?2, ?3)", -1, &st, nullptr);
  // Takes the write lock at once rather than at the first insert. Without an explicit transaction
  // each insert would commit on its own, and the comparison with the layer's single transaction
  // would not hold.
  sqlite3_exec(w.bare, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  for (int i = 0; i < kRows; ++i) {
    std::string name = RowName(i);
    sqlite3_bind_int64(st, 1, i);
    // SQLITE_TRANSIENT makes SQLite copy the text, because name is destroyed at the end of each
    // round.
    sqlite3_bind_text(st, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_double(st, 3, i * 0.25);
    sqlite3_step(st);
    // A statement that has been stepped must be reset before it takes new bindings; otherwise the
    // next bind is refused.
    sqlite3_reset(st);
  }
  sqlite3_exec(w.bare, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_finalize(st);
}

// Draws count keys with repeats, so some rows are read several times and others not at all. The
// bounds are inclusive, hence count - 1: 20,000 gives keys 0 to 19999. The fixed seed yields the
// same list at each call. The count must be at least 1.
std::vector<int> Keys(int count = kRows) {
  std::vector<int> keys(count);
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> pick(0, count - 1);
  for (int& k : keys) k = pick(rng);
  return keys;
}

// Adds each row's amount and name length into a result the caller can hold on to, so the reads
// cannot be dropped as unused. Key 4 adds 1 + 12 = 13. A key without a row adds nothing.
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
      // The name is copied while the statement stands on the row; SQLite's pointer is no longer
      // valid after the reset below.
      std::string name(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), sqlite3_column_bytes(st, 0));
      sum += sqlite3_column_double(st, 1) + static_cast<double>(name.size());
    }
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  return sum;
}

// Takes total seconds over all runs, which must be at least 1. For example 0.6 s for the layer and
// 0.4 s bare over 2 runs of 100,000 rows give layer_ms 300, bare_ms 200, layer_us_per_row 3 and
// ratio 1.5.
void Report(benchmark::State& state, double layer, double bare, int runs, int rows = kRows) {
  state.counters["layer_ms"] = layer / runs * 1000;
  state.counters["bare_ms"] = bare / runs * 1000;
  state.counters["layer_us_per_row"] = layer / runs / rows * 1e6;
  state.counters["bare_us_per_row"] = bare / runs / rows * 1e6;
  state.counters["ratio"] = layer / bare;
  // The cast comes before the product, which would overflow a 32-bit int from 21,475 runs of
  // 100,000 rows.
  state.SetItemsProcessed(static_cast<int64_t>(runs) * rows);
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
    // The laps are known by position, not by side: in even runs the first lap is the bare one, in
    // odd runs the layer's.
    bare += bareFirst ? first : second;
    layer += bareFirst ? second : first;
    // Only the layer's lap goes to the framework; the bare time shows up in the counters alone.
    state.SetIterationTime(bareFirst ? second : first);
    ++runs;
  }
  Report(state, layer, bare, runs);
}
// Without UseManualTime the time set in the loop would be ignored, and the clearing and the bare
// pass would count too.
BENCHMARK(BM_Insert100k)->UseManualTime()->Unit(benchmark::kMillisecond);

// Fills both tables once, before the loop; the passes only read, so all iterations see the same
// rows and use the same keys.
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


// ------------------------------------------------------------ components

void ComponentInsert(World& w) {
  // The component is created inside the timed call, so its set-up counts towards the layer's time.
  auto sql = CreateOwnerless<TOraSQL>();
  sql->Session = w.session.get();
  sql->SQL = "INSERT INTO LAYER (ID, NAZWA, KWOTA) VALUES (:ID, :NAZWA, :KWOTA)";
  w.session->StartTransaction();
  for (int i = 0; i < kComponentRows; ++i) {
    sql->ParamByName("ID")->SetAsInteger(i);
    sql->ParamByName("NAZWA")->SetAsString(RowName(i));
    sql->ParamByName("KWOTA")->SetAsFloat(i * 0.25);
    sql->Execute();
  }
  w.session->Commit();
}

// The same work as BareInsert with the row count as a parameter, to match ComponentInsert.
void BareInsertRows(World& w, int rows) {
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(w.bare, "INSERT INTO BARE (ID, NAZWA, KWOTA) VALUES (?1, ?2, ?3)", -1, &st, nullptr);
  sqlite3_exec(w.bare, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  for (int i = 0; i < rows; ++i) {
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

double ComponentRead(World& w, const std::vector<int>& keys, bool prepare) {
  auto q = CreateOwnerless<TOraQuery>();
  q->Session = w.session.get();
  q->SQL = "SELECT NAZWA, KWOTA FROM LAYER WHERE ID = :ID";
  // Done once, before the loop; the flag is the only difference between the two component read
  // benchmarks.
  if (prepare) q->Prepare();
  double sum = 0;
  for (int k : keys) {
    q->Close();
    q->ParamByName("ID")->SetAsInteger(k);
    q->Open();
    // The fields are read without a check for an empty result, so each key must have a row.
    // Keys(kComponentRows) on a table filled by ComponentInsert ensures that.
    sum += q->FieldByName("KWOTA")->AsFloat() + static_cast<double>(q->FieldByName("NAZWA")->AsString().size());
  }
  q->Close();
  return sum;
}

// A read by key that copies the row out, as a data set does.
double BareReadRows(World& w, const std::vector<int>& keys) {
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(w.bare, "SELECT NAZWA, KWOTA FROM BARE WHERE ID = ?1", -1, &st, nullptr);
  double sum = 0;
  for (int k : keys) {
    sqlite3_bind_int64(st, 1, k);
    // Steps on until SQLite reports the end, two steps for a key that exists, where BareRead stops
    // at the first row.
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::string name(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), sqlite3_column_bytes(st, 0));
      sum += sqlite3_column_double(st, 1) + static_cast<double>(name.size());
    }
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  return sum;
}

// Adds 1 to the amount of each key inside one transaction. A key that occurs twice in the list is
// raised twice, the second time from the value the first edit stored.
void ComponentEdit(World& w, const std::vector<int>& keys) {
  auto q = CreateOwnerless<TSmartQuery>();
  q->Session = w.session.get();
  q->SQL = "SELECT ID, NAZWA, KWOTA FROM LAYER WHERE ID = :ID";
  w.session->StartTransaction();
  for (int k : keys) {
    q->Close();
    q->ParamByName("ID")->SetAsInteger(k);
    q->Open();
    q->Edit();
    q->FieldByName("KWOTA")->SetAsFloat(q->FieldByName("KWOTA")->AsFloat() + 1);
    q->Post();
  }
  q->Close();
  w.session->Commit();
}

// What the smart query does for one row: read it, lock it (read it again
// inside the write transaction), update it and read back what was stored.
void BareEdit(World& w, const std::vector<int>& keys) {
  sqlite3_stmt* read = nullptr;
  sqlite3_stmt* lock = nullptr;
  sqlite3_stmt* update = nullptr;
  sqlite3_prepare_v2(w.bare, "SELECT ID, NAZWA, KWOTA FROM BARE WHERE ID = ?1", -1, &read, nullptr);
  // For a key that is not null, IS finds the same row as =.
  sqlite3_prepare_v2(w.bare, "SELECT * FROM BARE WHERE ID IS ?1", -1, &lock, nullptr);
  sqlite3_prepare_v2(w.bare, "UPDATE BARE SET ID = ?1, NAZWA = ?2, KWOTA = ?3 WHERE ID IS ?4 RETURNING ID, NAZWA, KWOTA",
                     -1, &update, nullptr);
  sqlite3_exec(w.bare, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  for (int k : keys) {
    sqlite3_bind_int64(read, 1, k);
    if (sqlite3_step(read) != SQLITE_ROW) continue;
    // Name and amount are taken out before the reset, since the update below binds them after the
    // read statement has left the row.
    std::string name(reinterpret_cast<const char*>(sqlite3_column_text(read, 1)), sqlite3_column_bytes(read, 1));
    double amount = sqlite3_column_double(read, 2) + 1;
    sqlite3_reset(read);
    sqlite3_bind_int64(lock, 1, k);
    sqlite3_step(lock);
    sqlite3_reset(lock);
    sqlite3_bind_int64(update, 1, k);
    sqlite3_bind_text(update, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_double(update, 3, amount);
    sqlite3_bind_int64(update, 4, k);
    while (sqlite3_step(update) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_double(update, 2));
    sqlite3_reset(update);
  }
  sqlite3_exec(w.bare, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_finalize(update);
  sqlite3_finalize(lock);
  sqlite3_finalize(read);
}

void BM_ComponentInsert20k(benchmark::State& state) {
  World& w = TheWorld();
  double layer = 0, bare = 0;
  int runs = 0;
  for (auto _ : state) {
    w.Clear();
    bool bareFirst = runs % 2 == 0;
    auto t0 = std::chrono::steady_clock::now();
    bareFirst ? BareInsertRows(w, kComponentRows) : ComponentInsert(w);
    auto t1 = std::chrono::steady_clock::now();
    bareFirst ? ComponentInsert(w) : BareInsertRows(w, kComponentRows);
    auto t2 = std::chrono::steady_clock::now();
    double first = Seconds(t1 - t0), second = Seconds(t2 - t1);
    bare += bareFirst ? first : second;
    layer += bareFirst ? second : first;
    state.SetIterationTime(bareFirst ? second : first);
    ++runs;
  }
  // The row count must be passed here: the default of 100,000 would make the time per row five
  // times too small.
  Report(state, layer, bare, runs, kComponentRows);
}
BENCHMARK(BM_ComponentInsert20k)->UseManualTime()->Unit(benchmark::kMillisecond);

void ComponentReadBench(benchmark::State& state, bool prepare) {
  World& w = TheWorld();
  // Earlier benchmarks may have left rows behind, whose IDs would clash with the fill below.
  w.Clear();
  BareInsertRows(w, kComponentRows);
  ComponentInsert(w);
  std::vector<int> keys = Keys(kComponentRows);
  double layer = 0, bare = 0;
  int runs = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(BareReadRows(w, keys));
    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ComponentRead(w, keys, prepare));
    auto t2 = std::chrono::steady_clock::now();
    bare += Seconds(t1 - t0);
    layer += Seconds(t2 - t1);
    state.SetIterationTime(Seconds(t2 - t1));
    ++runs;
  }
  Report(state, layer, bare, runs, kComponentRows);
}

void BM_ComponentReadByKey20k(benchmark::State& state) { ComponentReadBench(state, false); }
BENCHMARK(BM_ComponentReadByKey20k)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ComponentReadByKeyPrepared20k(benchmark::State& state) { ComponentReadBench(state, true); }
BENCHMARK(BM_ComponentReadByKeyPrepared20k)->UseManualTime()->Unit(benchmark::kMillisecond);

// The tables are filled once and not restored between runs, so amounts keep growing while the row
// count stays the same. Both sides edit the same keys in each run, so both tables receive the same
// changes. Who goes first alternates from run to run.
void BM_SmartQueryEdit20k(benchmark::State& state) {
  World& w = TheWorld();
  w.Clear();
  BareInsertRows(w, kComponentRows);
  ComponentInsert(w);
  std::vector<int> keys = Keys(kComponentRows);
  double layer = 0, bare = 0;
  int runs = 0;
  for (auto _ : state) {
    bool bareFirst = runs % 2 == 0;
    auto t0 = std::chrono::steady_clock::now();
    bareFirst ? BareEdit(w, keys) : ComponentEdit(w, keys);
    auto t1 = std::chrono::steady_clock::now();
    bareFirst ? ComponentEdit(w, keys) : BareEdit(w, keys);
    auto t2 = std::chrono::steady_clock::now();
    double first = Seconds(t1 - t0), second = Seconds(t2 - t1);
    bare += bareFirst ? first : second;
    layer += bareFirst ? second : first;
    state.SetIterationTime(bareFirst ? second : first);
    ++runs;
  }
  Report(state, layer, bare, runs, kComponentRows);
}
BENCHMARK(BM_SmartQueryEdit20k)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

// Expands to main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
