// The counterparty upload pass on N changed station counterparties
// (N = 1,000, 10,000, 100,000), each never sent, with one vehicle and one
// counterparty code: the pass matches each against the head office, inserts
// N counterparties, N vehicles and N codes there and links all of them back.
//
// Baseline, in the same run: the pass's own statement trace replayed on fresh
// copies of both files through bare SQLite prepared statements in the same
// transactions (platform/ora/OraTrace.h), checked to leave the same rows.
//
// Counters: ms per counterparty, replay_ratio (pass over replay; _cpu: in the
// thread's CPU time, without the waits a loaded machine adds), untraced_ratio
// (the same for a second run without the recorder) and growth
// (this size's time over the time of one tenth of it; 10 is linear).
// BM_UploadCounterpartiesOnServer does the same with the head office on a
// private PostgreSQL server started for the program (about 3 s); the head
// office's part of the trace replays through the server's back end on the
// same server, the station's through bare SQLite.
// Quick run:
//   upload_bench --benchmark_min_time=0.01
// or the small sizes alone:
//   upload_bench --benchmark_min_time=0.01 --benchmark_filter='/1000/|/10000/'
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchWorld.h"
#include "common/RegAccess.h"
#include "counterparty/dmImpExpKontr.h"
#include "counterparty/upgAlterTable.h"
#include "platform/ora/OraTrace.h"
#include "platform/win/Clock.h"

namespace {

using namespace tarv::bench;

const TDateTime kNow = EncodeDateTime(2027, 6, 1, 12, 0, 0, 0);

// ----------------------------------------------------------------- world

// The station's n counterparties changed a day ago and never sent (every
// other one with CentralaID 0, the rest NULL), each with a vehicle and a
// counterparty code bound to that vehicle; the head office holds none of them.
void FillCounterparties(int n) {
  auto station = Connect(kStation);
  // Upgraded here, as the worker does when it is created, so the timed runs
  // and their replays start from the same schema (the replay leaves DDL out).
  {
    ComponentPtr<TupgAlterTable> upg(Create<TupgAlterTable>(nullptr));
    upg->DBSession = station.get();
    if (!upg->AlterTables()) throw std::runtime_error(upg->ErrorMessage);
  }
  const TDateTime changed = kNow - 1;
  station->StartTransaction();
  auto kontrah = station->Prepare(
      "insert into Kontrahent (ID, Nazwa, NazwaSkr, NIP, KodPoczt, Miejscowosc, UlicaNumer, Aktywny, Rodzaj, "
      "TypKontrah, Opcje, CentralaID, OstatniaModyfik, Data) values (:ID, :N, :N, :NIP, :K, 'Kraków', 'Polna 1', 1, "
      "2, 0, 0, :C, :D, :D)");
  auto autoL = station->Prepare(
      "insert into Auto (ID, Aktywny, KontrahID, NrRej, JednaKarta, CentralaID, Data) "
      "values (:ID, 1, :ID, :R, 0, :C, :D)");
  auto kod = station->Prepare(
      "insert into KodKreskowy (ID, TableID, RecID, KodKresk, DodID, CentralaID, Data) "
      "values (:ID, 1, :ID, :K, :ID, :C, :D)");
  for (int i = 1; i <= n; ++i) {
    const std::string nr = std::to_string(i);
    const OraValue never = i % 2 == 0 ? I(0) : OraValue::Null();
    const TDateTime t = changed + i / 86400.0 / 10;
    Exec(*kontrah, {{"ID", I(i)},
                    {"N", T("Firma " + nr)},
                    {"NIP", T(std::to_string(5000000000LL + i))},
                    {"K", T(std::to_string(10000 + i % 90000))},
                    {"C", never},
                    {"D", D(t)}});
    Exec(*autoL, {{"ID", I(i)}, {"R", T("KR " + nr)}, {"C", never}, {"D", D(t)}});
    Exec(*kod, {{"ID", I(i)}, {"K", T("1" + nr)}, {"C", never}, {"D", D(t)}});
  }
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

// What the upload left: the station rows it linked and the head-office
// identifiers they carry, the head-office current rows it created.
struct Outcome {
  int64_t linked = 0;
  int64_t links = 0;
  int64_t created = 0;
  bool operator==(const Outcome&) const = default;
};

Outcome Written() {
  auto station = Connect(kStation);
  auto centrala = Connect(kCentrala);
  Outcome o;
  o.linked = FirstInt(*station,
                 "select (select count(*) from Kontrahent where CentralaID > 0) + (select count(*) from Auto where "
                 "CentralaID > 0) + (select count(*) from KodKreskowy where CentralaID > 0)");
  o.links = FirstInt(*station,
                "select (select nvl(sum(CentralaID), 0) from Kontrahent) + (select nvl(sum(CentralaID), 0) from Auto) "
                "+ (select nvl(sum(CentralaID), 0) from KodKreskowy)");
  o.created = FirstInt(*centrala,
                  "select (select count(*) from KontrahentAkt) + (select count(*) from AutoAkt) + "
                  "(select count(*) from KodKreskowyAkt where TableID = 1)");
  return o;
}

Growth growth, serverGrowth;

void UploadCounterparties(benchmark::State& state, HeadOffice headOffice) {
  const int n = static_cast<int>(state.range(0));
  auto& world = TheWorld();
  if (!world || world->n() != n || world->headOffice() != headOffice) {
    world.reset();
    world = std::make_unique<World>("upload_bench", n, FillCounterparties, headOffice);
  }
  tarv::win::FakeClock clock{kNow};
  tarv::win::ScopedClock scopedClock{clock};

  TracedTotals totals;
  std::string error;  // the library keeps the pointer it is given
  auto pass = [](tarv::ora::TraceRecorder* recorder) {
    auto worker = ComponentPtr<TdmImpExpKontr>(Create<TdmImpExpKontr>(nullptr));
    if (recorder) {
      recorder->Attach(*worker->OraSessionLocal);
      recorder->Attach(*worker->OraSessionCentrala);
    }
    worker->IsOK = true;  // as after the download that runs first
    const Stopwatch watch;
    worker->WyslijWszystko();
    const Lap lap = watch.Elapsed();
    if (recorder) {
      recorder->Detach(*worker->OraSessionLocal);
      recorder->Detach(*worker->OraSessionCentrala);
    }
    if (!worker->IsOK) throw std::runtime_error("upload failed: " + worker->ErrorMsg());
    return lap;
  };
  for (auto _ : state) {
    Outcome written;
    TracedRun run;
    try {
      run = RunTraced<Outcome>(*world, pass, Written, written);
      if (written.linked != 3LL * n || written.created != 3LL * n) {
        throw std::runtime_error("the upload linked " + std::to_string(written.linked) + " and created " +
                                 std::to_string(written.created) + " rows, not " + std::to_string(3LL * n));
      }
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
  state.counters["ms_per_row"] = perRun / n * 1e3;
  totals.Report(state);
  (headOffice == HeadOffice::Server ? serverGrowth : growth).Report(state, n, perRun);
  state.SetComplexityN(n);
}
// Both head offices at the same sizes, timed by the job's own clock.
void Sizes(benchmark::internal::Benchmark* b) {
  for (int64_t n : {1000, 10000, 100000}) b->Arg(n);
  b->UseManualTime()->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}
void BM_UploadCounterparties(benchmark::State& state) { UploadCounterparties(state, HeadOffice::File); }
BENCHMARK(BM_UploadCounterparties)->Apply(Sizes);

void BM_UploadCounterpartiesOnServer(benchmark::State& state) { UploadCounterparties(state, HeadOffice::Server); }
BENCHMARK(BM_UploadCounterpartiesOnServer)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  TheWorld().reset();
  benchmark::Shutdown();
  return 0;
}
