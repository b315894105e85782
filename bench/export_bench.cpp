// The sales-report export on N generated reports of 50 documents each
// (N = 10, 100, 1000), against the replay of its own statement trace through
// bare SQLite prepared statements in the same transactions, in the same run
// (platform/ora/OraTrace.h). The trace is recorded once per size, in a run of
// its own; every timed run starts from fresh copies of both files. The
// reported time is the export's (ExpRap alone, not the worker's creation and
// login); counters give the time per document, the rows written to the head
// office and the time per row, "replay_ratio" (export time over replay
// time, target 2 or less) and "growth": this size's time over the time of one
// tenth of it (10 is linear).
// BM_ExportReportsOnServer does the same with the head office on a private
// PostgreSQL server started for the program (about 3 s): the head office's
// part of the trace replays through the server's back end on the same
// server (each statement in the savepoint pair the back end sends with it,
// so the ratio is that of the layer above the back end), the station's
// through bare SQLite. Quick run:
//   export_bench --benchmark_min_time=0.1
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/BenchWorld.h"
#include "common/RegAccess.h"
#include "platform/ora/OraSession.h"
#include "platform/ora/OraTrace.h"
#include "platform/win/Clock.h"
#include "salesreport/dmLumbrez.h"

namespace {

using namespace tarv::bench;

constexpr int32_t kStacjaID = 7;
const TDateTime kStart = EncodeDate(2026, 1, 1);
const TDateTime kShift = 8.0 / 24;  // one report per shift

OraValue Opt(int64_t v) { return v != 0 ? I(v) : OraValue::Null(); }

// One line of a generated document: goods, quantity (hundredths for fuel),
// unit price in grosze, VAT rate in hundredths of a percent.
struct Line {
  int64_t goods;
  int64_t qty;
  int64_t price;
  int64_t vat = 2300;
  const char* symbol = "A";
  int64_t gross() const { return goods == 10 ? std::llround(qty * price / 100.0) : qty * price; }
};

// Writes the station's rows of n reports in one transaction. Each report
// (one shift) holds kRounds rounds of kDocsPerRound documents: a cash
// invoice, a bank-transfer invoice, an invoice issued to a printed receipt,
// a correction of the cash invoice and a one-line cash invoice, with a
// receipt of the round's own.
constexpr int kRounds = 10;
constexpr int kDocsPerRound = 5;
constexpr int kDocsPerReport = kRounds * kDocsPerRound;

class StationFiller {
 public:
  explicit StationFiller(TOraSession& s)
      : rap_(s.Prepare("insert into NaglRapD5 (ID, TypRap, Numer, DataOd, DataDo, Stan) "
                       "values (:ID, 1, :N, :O, :D, 0)")),
        tr_(s.Prepare("insert into NaglTr (NaglTrID, NrParagonu, DataFisk) values (:ID, :P, :D)")),
        dok_(s.Prepare("insert into NaglDokRozch (ID, TypDok, NrDok, Data, DataSprzedazy, DotyczyTypDok, "
                       "DotyczyDokID, PrevID, KontrahID, PlatnikID, RazemWartosc, RazemVAT, SplitPayment, "
                       "StanDokumentu) values (:ID, :TD, :NR, :DA, :DS, 0, :DDI, :PID, :K, :K, :RW, :RV, 0, 0)")),
        poz_(s.Prepare("insert into PozDokRozch (ID, NaglDokRozchID, NaglTrID, PozTowID, Ilosc, CenaJed, "
                       "CenaJednPrzedRabatem, VATWartProc, VATSymbol, Kwota, DodID) values (:ID, :DOK, :TR, "
                       ":TOW, :IL, :C, :C, :V, :S, :KW, :DOD)")),
        fpl_(s.Prepare("insert into FPLDok (DokID, TableDok, FormaPlID, TerminPl, Kwota, KwotaVAT) "
                       "values (:D, 18, :F, :T, :K, 0)")) {}

  void Report(int64_t r) {
    const TDateTime od = kStart + static_cast<double>(r) * kShift;
    Exec(*rap_, {{"ID", I(r + 1)}, {"N", I(r + 1)}, {"O", D(od)}, {"D", D(od + kShift)}});
    for (int k = 0; k < kRounds; ++k) Round(r * kRounds + k, od + k * (kShift / kRounds));
  }

 private:
  // Round i of all, starting at time t; its events stay within the round's
  // tenth of the shift.
  void Round(int64_t i, TDateTime t) {
    const TDateTime step = kShift / kRounds / 8;
    const int64_t cash = kDocsPerRound * i + 1, transfer = cash + 1, toReceipt = cash + 2, correction = cash + 3,
                  small = cash + 4;
    const int64_t receipt = i + 1;
    Exec(*tr_, {{"ID", I(receipt)}, {"P", I(1000 + i)}, {"D", D(t + 4 * step)}});

    const std::vector<int64_t> cashLines =
        Document(cash, 1, t + step, 100, 0, 0, {{10, 4000, 649}, {11, 2, 335}, {15, 1, 1299, 800, "B"}});
    Payment(cash, 1, 0);
    Document(transfer, 1, t + 2 * step, 101, 0, 0, {{10, 2500, 649}, {11, 3, 335}});
    Payment(transfer, 2, 14);
    Document(toReceipt, 1, t + 3 * step, 103, receipt, 0, {{11, 1, 335}, {10, 1500, 649}});
    Payment(toReceipt, 1, 0);
    Document(correction, 10, t + 5 * step, 100, 0, cash,
             {{10, 3500, 649}, {11, 2, 335}, {15, 1, 1299, 800, "B"}}, cashLines);
    Document(small, 1, t + 6 * step, 101, 0, 0, {{11, 1, 335}});
    Payment(small, 1, 0);
    for (const Line& l : {Line{11, 2, 335}, Line{15, 1, 1299, 800, "B"}, Line{10, 3000, 649}}) {
      Insert(0, receipt, l, 0);
    }
  }

  int64_t Insert(int64_t dok, int64_t receipt, const Line& l, int64_t corrects) {
    Exec(*poz_, {{"ID", I(++lineId_)}, {"DOK", Opt(dok)}, {"TR", Opt(receipt)}, {"TOW", I(l.goods)},
                 {"IL", I(l.qty)}, {"C", I(l.price)}, {"V", I(l.vat)}, {"S", OraValue::Text(l.symbol)},
                 {"KW", I(l.gross())}, {"DOD", Opt(corrects)}});
    return lineId_;
  }

  // Returns the ids of its lines; a correction gives those of the lines it corrects.
  std::vector<int64_t> Document(int64_t id, int64_t typ, TDateTime data, int64_t kontrah, int64_t receipt,
                                int64_t corrects, const std::vector<Line>& lines,
                                const std::vector<int64_t>& correctedLines = {}) {
    int64_t gross = 0, vat = 0;
    for (const Line& l : lines) {
      gross += l.gross();
      vat += std::llround(l.gross() * l.vat / (10000.0 + l.vat));
    }
    totals_[id] = gross;
    Exec(*dok_, {{"ID", I(id)}, {"TD", I(typ)}, {"NR", OraValue::Text((typ == 10 ? "KOR/" : "FV/") + std::to_string(id))},
                 {"DA", D(data)}, {"DS", D(DateOf(data))}, {"DDI", Opt(corrects)}, {"PID", Opt(corrects)},
                 {"K", I(kontrah)}, {"RW", I(gross)}, {"RV", I(vat)}});
    std::vector<int64_t> ids;
    for (size_t i = 0; i < lines.size(); ++i) {
      ids.push_back(Insert(id, receipt, lines[i], i < correctedLines.size() ? correctedLines[i] : 0));
    }
    return ids;
  }

  void Payment(int64_t dok, int64_t form, int64_t term) {
    Exec(*fpl_, {{"D", I(dok)}, {"F", I(form)}, {"T", I(term)}, {"K", OraValue::Real(totals_[dok] / 100.0)}});
  }

  std::unique_ptr<OraStatement> rap_, tr_, dok_, poz_, fpl_;
  std::map<int64_t, int64_t> totals_;
  int64_t lineId_ = 0;
};

// The station's rows of n reports and the head office's counterparties.
void FillReports(int n) {
  auto station = Connect(kStation);
  auto centrala = Connect(kCentrala);
  auto reg = CreateGlobalRegAccess();
  reg->SetDBSession(station.get());
  reg->WriteInteger("DoCentrali", "StacjaID", kStacjaID);
  reg->WriteDateTime("DoCentrali", "ExpD5DataOd", kStart);
  for (const char* flag : {"ExpD5NaprawaGrup", "ExpD5NaprawaBruttoNetto", "ExpD5NaprawaFakZPar"}) {
    reg->WriteBool("DoCentrali", flag, true);
  }
  station->StartTransaction();
  station->ExecSQL("insert into GrupyPozTow (ID, Nazwa, CentralaID) values (1, 'Paliwa', 501), (2, 'Sklep', 502)");
  station->ExecSQL("insert into PozTow (ID, Nazwa, TypPozTow, GrupaID) values (10, 'ON', 1, 1), "
                   "(11, 'Kawa', 2, 1), (15, 'Hot-dog', 2, 2)");
  station->ExecSQL("insert into FormPlat (ID, Typ, Nazwa) values (1, 1, 'Gotówka'), (2, 2, 'Przelew')");
  station->ExecSQL("insert into Kontrahent (ID, Nazwa, CentralaID) values (100, 'K100', 9001), "
                   "(101, 'K101', 9002), (103, 'K103', 9003)");
  StationFiller filler(*station);
  for (int r = 0; r < n; ++r) filler.Report(r);
  station->Commit();
  centrala->ExecSQL("insert into KontrahentAkt (KontrahentID, KontrahentHID) values (9001, 9101), "
                    "(9002, 9102), (9003, 9103)");
  centrala->Commit();
}

// Rows the export wrote to the head office.
int64_t ExportedRows() {
  auto s = Connect(kCentrala);
  int64_t rows = 0;
  for (const char* table : {"RapSprzNagl", "RapSprzPoz", "NaglDokStacja", "PozDokStacja", "FormaPlDokStacja"}) {
    auto st = s->Prepare(std::string("select count(*) from ") + table);
    st->Execute();
    st->Next();
    rows += std::get<int64_t>(st->Column(0).v);
    st->Close();
  }
  return rows;
}

using World = BenchWorld;

std::unique_ptr<World>& TheWorld() {
  static std::unique_ptr<World> world;
  return world;
}

Growth growth, serverGrowth;

// The export of the world's reports on fresh copies of its files, traced into
// recorder when one is given; returns its seconds, or nullopt with the
// worker's message when it failed.
std::optional<double> Export(World& world, std::string& error, tarv::ora::TraceRecorder* recorder = nullptr) {
  world.Restore();
  auto worker = ComponentPtr<TdmRapSprz>(Create<TdmRapSprz>(nullptr));
  if (recorder) {
    recorder->Attach(*worker->OraSessionLocal);
    recorder->Attach(*worker->OraSessionCentrala);
  }
  const auto t0 = std::chrono::steady_clock::now();
  worker->ExpRap();
  const double seconds = Seconds(std::chrono::steady_clock::now() - t0);
  if (recorder) {
    recorder->Detach(*worker->OraSessionLocal);
    recorder->Detach(*worker->OraSessionCentrala);
  }
  if (!worker->IsOK) {
    error = "export failed: " + worker->ErrorMsg;
    return std::nullopt;
  }
  return seconds;
}

void ExportReports(benchmark::State& state, HeadOffice headOffice) {
  const int n = static_cast<int>(state.range(0));
  auto& world = TheWorld();
  if (!world || world->n() != n || world->headOffice() != headOffice) {
    world.reset();
    world = std::make_unique<World>("export_bench", n, FillReports, headOffice);
  }
  // SYSDATE and Now follow it: every report has ended by then.
  tarv::win::FakeClock clock{EncodeDateTime(2027, 6, 1, 12, 0, 0, 0)};
  tarv::win::ScopedClock scopedClock{clock};

  std::string error;
  tarv::ora::TraceRecorder recorder;
  if (!Export(*world, error, &recorder)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const int64_t exportedRows = ExportedRows();

  double exported = 0, replayed = 0;
  int failures = 0, runs = 0;
  for (auto _ : state) {
    const std::optional<double> seconds = Export(*world, error);
    if (!seconds) {
      state.SkipWithError(error.c_str());
      break;
    }
    world->Restore();
    tarv::ora::TraceReplay replay(recorder.Steps(), world->ServerOpener());
    const auto t0 = std::chrono::steady_clock::now();
    failures = replay.Run();
    replayed += Seconds(std::chrono::steady_clock::now() - t0);
    if (runs == 0 && ExportedRows() != exportedRows) {
      state.SkipWithError("the replay wrote other rows than the export");
      break;
    }

    exported += *seconds;
    state.SetIterationTime(*seconds);
    ++runs;
  }
  if (runs == 0) return;
  const double perRun = exported / runs;
  const double documents = static_cast<double>(n) * kDocsPerReport;
  state.counters["documents"] = documents;
  state.counters["ms_per_document"] = perRun / documents * 1e3;
  state.counters["replay_ms_per_document"] = replayed / runs / documents * 1e3;
  state.counters["rows"] = static_cast<double>(exportedRows);
  state.counters["us_per_row"] = perRun / static_cast<double>(exportedRows) * 1e6;
  state.counters["trace_steps"] = static_cast<double>(recorder.Steps().size());
  // Statements that failed in the replay as they did in the export (0 expected).
  state.counters["replay_failures"] = failures;
  state.counters["replay_ratio"] = exported / replayed;
  (headOffice == HeadOffice::Server ? serverGrowth : growth).Report(state, n, perRun);
  state.SetComplexityN(n);
}

// Both head offices at the same sizes, timed by the job's own clock.
void Sizes(benchmark::internal::Benchmark* b) {
  for (int64_t n : {10, 100, 1000}) b->Arg(n);
  b->UseManualTime()->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}
void BM_ExportReports(benchmark::State& state) { ExportReports(state, HeadOffice::File); }
BENCHMARK(BM_ExportReports)->Apply(Sizes);

void BM_ExportReportsOnServer(benchmark::State& state) { ExportReports(state, HeadOffice::Server); }
BENCHMARK(BM_ExportReportsOnServer)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  // The last size's folder goes while the units it uses are still alive.
  TheWorld().reset();
  benchmark::Shutdown();
  return 0;
}
