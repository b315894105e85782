// The counterparty download pass on N generated head-office counterparties
// (N = 1,000, 10,000, 100,000), each with one vehicle, one driver and two
// cards, into a station that holds 10% of them as its own rows (same NIP,
// postcode and name) for the match cascade to adopt.
//
// Baseline, in the same run: the pass's own statement trace replayed on fresh
// copies of both files through bare SQLite prepared statements in the same
// transactions (platform/ora/OraTrace.h).
//
// Counters: us per counterparty, replay_ratio (pass over replay; _cpu: in the
// thread's CPU time, without the waits a loaded machine adds), untraced_ratio
// (the same for a second run without the recorder) and growth
// (this size's time over the time of one tenth of it; 10 is linear).
// BM_DownloadCounterpartiesOnServer does the same with the head office on a
// private PostgreSQL server started for the program (about 3 s); the head
// office's part of the trace replays through the server's back end on the
// same server, the station's through bare SQLite.
// Quick run:
//   download_bench --benchmark_min_time=0.01
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchWorld.h"
#include "counterparty/dmImpExpKontr.h"
#include "counterparty/upgAlterTable.h"
#include "platform/ora/OraTrace.h"
#include "platform/win/Clock.h"

namespace {

using namespace tarv::bench;

const TDateTime kNow = EncodeDateTime(2027, 6, 1, 12, 0, 0, 0);

// ----------------------------------------------------------------- world

// The head office's n counterparties with their vehicle, driver and cards,
// and the station's own twins of every tenth.
void FillCounterparties(int n) {
  auto station = Connect(kStation);
  auto centrala = Connect(kCentrala);
  // Upgraded here, so the timed runs and their replays start from the same
  // schema (the replay leaves DDL out).
  {
    ComponentPtr<TupgAlterTable> upg(Create<TupgAlterTable>(nullptr));
    upg->DBSession = station.get();
    if (!upg->AlterTables()) throw std::runtime_error(upg->ErrorMessage);
  }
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
  for (int i = 1; i <= n; ++i) {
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

using World = BenchWorld;

std::unique_ptr<World>& TheWorld() {
  static std::unique_ptr<World> world;
  return world;
}

// What the download wrote: linked counterparties, drivers, vehicles, cards.
constexpr const char* kWritten =
    "select (select count(*) from Kontrahent where CentralaID > 0) + (select count(*) from BOKierowca) + "
    "(select count(*) from Auto) + (select count(*) from KodKreskowy)";

// What the station holds of it.
int64_t Written() { return FirstInt(*Connect(kStation), kWritten); }

Growth growth, serverGrowth;

void DownloadCounterparties(benchmark::State& state, HeadOffice headOffice) {
  const int n = static_cast<int>(state.range(0));
  auto& world = TheWorld();
  if (!world || world->n() != n || world->headOffice() != headOffice) {
    world.reset();
    world = std::make_unique<World>("download_bench", n, FillCounterparties, headOffice);
  }
  tarv::win::FakeClock clock{kNow};
  tarv::win::ScopedClock scopedClock{clock};

  TracedTotals totals;
  int64_t rowsWritten = 0;
  std::string error;  // the library keeps the pointer it is given
  auto pass = [](tarv::ora::TraceRecorder* recorder) {
    auto worker = ComponentPtr<TdmImpExpKontr>(Create<TdmImpExpKontr>(nullptr));
    if (recorder) {
      recorder->Attach(*worker->OraSessionLocal);
      recorder->Attach(*worker->OraSessionCentrala);
    }
    const Stopwatch watch;
    worker->PobierzWszystko();
    const Lap lap = watch.Elapsed();
    if (recorder) {
      recorder->Detach(*worker->OraSessionLocal);
      recorder->Detach(*worker->OraSessionCentrala);
    }
    if (!worker->IsOK) throw std::runtime_error("download failed: " + worker->ErrorMsg());
    return lap;
  };
  for (auto _ : state) {
    TracedRun run;
    try {
      run = RunTraced<int64_t>(*world, pass, Written, rowsWritten);
    } catch (const std::runtime_error& e) {
      error = e.what();
      state.SkipWithError(error.c_str());
      break;
    }
    totals.Add(run);
    state.SetIterationTime(run.job.wall);
  }
  if (totals.runs == 0) return;
  const double perRun = totals.JobPerRun();
  state.counters["counterparties"] = n;
  state.counters["us_per_counterparty"] = perRun / n * 1e6;
  state.counters["rows_written"] = static_cast<double>(rowsWritten);
  totals.Report(state);
  (headOffice == HeadOffice::Server ? serverGrowth : growth).Report(state, n, perRun);
  state.SetComplexityN(n);
}
// Both head offices at the same sizes, timed by the job's own clock.
void Sizes(benchmark::internal::Benchmark* b) {
  for (int64_t n : {1000, 10000, 100000}) b->Arg(n);
  b->UseManualTime()->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}
void BM_DownloadCounterparties(benchmark::State& state) { DownloadCounterparties(state, HeadOffice::File); }
BENCHMARK(BM_DownloadCounterparties)->Apply(Sizes);

void BM_DownloadCounterpartiesOnServer(benchmark::State& state) { DownloadCounterparties(state, HeadOffice::Server); }
BENCHMARK(BM_DownloadCounterpartiesOnServer)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  TheWorld().reset();
  benchmark::Shutdown();
  return 0;
}
