#pragma once
// Station and head-office databases for the sales-report tests: both built
// from schema/ once per process and copied into a test's data folder, the two
// connection profiles ("Default" for the station, "Centrala" for the head
// office) beside a host executable path, and helpers that fill and read them.
// Shared by the in-process tests and the end-to-end tests through pluginhost.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/ProfilSupport.h"
#include "common/RegAccess.h"
#include "platform/ora/OraPostgres.h"
#include "platform/ora/OraSession.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/ExePath.h"
#include "tests/support/OraTestDb.h"
#include "tests/support/PgTestServer.h"
#include "tests/support/TempDir.h"

namespace tarv::test {

inline OraValue I(int64_t v) { return OraValue::Int(v); }
inline OraValue R(double v) { return OraValue::Real(v); }
inline OraValue T(const std::string& v) { return OraValue::Text(v); }
inline OraValue D(TDateTime v) { return tarv::ora::DateValue(v); }
inline OraValue Null() { return OraValue::Null(); }

// One station document (NaglDokRozch); amounts in grosze.
struct Dok {
  int64_t ID = 0;
  int64_t TypDok = 1;
  std::string NrDok;
  TDateTime Data = 0;
  int64_t RazemWartosc = 0;
  int64_t RazemVAT = 0;
  int64_t KontrahID = 0;  // 0: none
  int64_t PlatnikID = 0;
  int64_t PrevID = 0;
  int64_t DotyczyDokID = 0;
  int64_t DotyczyTypDok = 0;
  int64_t StanDokumentu = 0;
  std::optional<TDateTime> DataMod{};
};

// One station line (PozDokRozch); prices and Kwota in grosze, fuel quantities
// in hundredths, VATWartProc in hundredths of a percent.
struct Poz {
  int64_t ID = 0;
  int64_t DokID = 0;  // 0: a receipt line without a document
  int64_t NaglTrID = 0;
  int64_t PozTowID = 0;
  double Ilosc = 0;
  int64_t CenaJed = 0;
  int64_t VATWartProc = 2300;
  std::string VATSymbol = "A";
  std::optional<int64_t> Kwota{};  // default: the line's own gross in grosze
  int64_t DodID = 0;
  std::optional<int64_t> CenaPrzedRabatem{};
};

class SalesDb {
 public:
  static constexpr const char* kStation = "STACJA";
  static constexpr const char* kStationUser = "tarv";
  static constexpr const char* kStationPassword = "st4cja-Haslo";
  static constexpr const char* kCentrala = "CENTRALA";
  static constexpr const char* kCentralaUser = "centrala";
  static constexpr const char* kCentralaPassword = "c3ntrala-Haslo";
  static constexpr const char* kStationName = "SERV";

  // What the fresh databases hold: the schema alone, or the demo station 12
  // and its head office (schema/demo/) with the workstation key in both.
  // Kept: the files already under dataDir, as they are. AnotherStation: a
  // fresh station beside the head office already under dataDir (or on the
  // server), for a second station of one head office.
  enum class Data { Empty, Demo, Kept, AnotherStation };

  // Copies fresh databases under dataDir (which becomes TARV_DATA_DIR for
  // the caller) and connects the test's own sessions.
  explicit SalesDb(const std::filesystem::path& dataDir, Data data = Data::Empty) : dataDir_(dataDir) {
    namespace fs = std::filesystem;
    ++Alive();
    static TempDir* empty = NewDataRoot([] {
      Build(kStation, kStationUser, kStationPassword, {"station.sql"});
      Build(kCentrala, kCentralaUser, kCentralaPassword, {"headoffice.sql"});
    });
    // Built when first asked for: the demo's dates follow the clock then.
    static TempDir* demo = nullptr;
    if (data == Data::Demo && demo == nullptr) {
      demo = NewDataRoot([] {
        Build(kStation, kStationUser, kStationPassword, {"station.sql", "demo/station.sql"});
        Build(kCentrala, kCentralaUser, kCentralaPassword, {"headoffice.sql", "demo/headoffice.sql"});
      });
    }
    const TempDir* templ = data == Data::Demo ? demo : empty;
    for (const auto& [address, user] : {std::pair{kStation, kStationUser}, std::pair{kCentrala, kCentralaUser}}) {
      if (data == Data::Kept) break;
      if (data == Data::AnotherStation && std::string_view(address) == kCentrala) continue;
      fs::create_directories(dataDir / address);
      const std::string file = AnsiUpperCase(user) + ".sqlite";
      fs::copy_file(templ->path() / address / file, dataDir / address / file, fs::copy_options::overwrite_existing);
    }
    if (OnServer() && (data == Data::Empty || data == Data::Demo)) PutHeadOfficeOnServer(data == Data::Demo);
    ScopedEnv env("TARV_DATA_DIR", dataDir.string());
    station = Connect(kStation, kStationUser, kStationPassword);
    centrala = Connect(kCentrala, kCentralaUser, kCentralaPassword);
    if (data == Data::AnotherStation) View(station.get())->CreateKey("\\WORKSTATIONS", kStationName);
    if (data == Data::Empty) {
      for (TOraSession* s : {station.get(), centrala.get()}) {
        auto reg = View(s);
        reg->CreateKey("\\WORKSTATIONS", kStationName);
      }
    }
  }
  ~SalesDb() {
    station.reset();
    centrala.reset();
    --Alive();
  }
  SalesDb(const SalesDb&) = delete;
  SalesDb& operator=(const SalesDb&) = delete;

  // TARV_TEST_BACKEND=server: the head office is a fresh database on the
  // test run's PostgreSQL server, copied from one built from schema/ once per
  // process, and the installation settings ($TARV_CONFIG) name it for a host
  // run as a child. The station stays a file.
  static bool OnServer() {
    const char* backend = std::getenv("TARV_TEST_BACKEND");
    return backend && std::string(backend) == "server";
  }

  std::string StationFile() const { return (dataDir_ / kStation / "TARV.sqlite").string(); }
  std::string CentralaFile() const { return (dataDir_ / kCentrala / "CENTRALA.sqlite").string(); }

  // Writes "Default" and "Centrala" into the "Profile" folder beside a host
  // executable at hostExe. The process's host path stays pointed there.
  static void WriteProfiles(const std::filesystem::path& hostExe,
                            const std::string& centralaPassword = kCentralaPassword) {
    tarv::win::SetHostExePathForTest(hostExe.string());
    TProfileList list;
    TRecTarvProfile station{kStationName, kStationUser, kStationPassword, kStation, "", "", false};
    TRecTarvProfile centrala{kStationName, kCentralaUser, centralaPassword, kCentrala, "", "", false};
    ASSERT_TRUE(list.WriteProfileNET2("Default", station)) << list.ErrorMsg();
    ASSERT_TRUE(list.WriteProfileNET2("Centrala", centrala)) << list.ErrorMsg();
  }

  // ---- statements of the test (each committed at once)

  static void Exec(TOraSession& s, const std::string& sql, const SqlParams& params = {}) {
    s.ExecSQL(sql, params);
    s.Commit();
  }
  void St(const std::string& sql, const SqlParams& params = {}) { Exec(*station, sql, params); }
  void Ho(const std::string& sql, const SqlParams& params = {}) { Exec(*centrala, sql, params); }

  // Rows of a query, every value as text ("" for NULL; numbers in their
  // shortest form, a decimal point).
  static std::vector<std::vector<std::string>> Rows(TOraSession& s, const std::string& sql,
                                                    const SqlParams& params = {}) {
    auto st = s.Prepare(sql);
    for (const auto& [n, v] : params) st->Bind(n, v);
    st->Execute();
    std::vector<std::vector<std::string>> rows;
    while (st->Next()) {
      std::vector<std::string> row;
      for (int i = 0; i < st->ColumnCount(); ++i) row.push_back(Show(st->Column(i)));
      rows.push_back(std::move(row));
    }
    st->Close();
    return rows;
  }
  static std::string Show(const OraValue& v) {
    if (const auto* i = std::get_if<int64_t>(&v.v)) return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&v.v)) {
      if (*d == static_cast<double>(static_cast<int64_t>(*d))) return std::to_string(static_cast<int64_t>(*d));
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.10g", *d);
      return buf;
    }
    if (const auto* s = std::get_if<std::string>(&v.v)) return *s;
    return "";
  }
  static std::string Text(TOraSession& s, const std::string& sql, const SqlParams& params = {}) {
    auto rows = Rows(s, sql, params);
    return rows.empty() || rows[0].empty() ? "" : rows[0][0];
  }
  static int64_t Int(TOraSession& s, const std::string& sql, const SqlParams& params = {}) {
    const std::string t = Text(s, sql, params);
    return t.empty() ? 0 : std::stoll(t);
  }
  int64_t HoCount(const std::string& table) { return Int(*centrala, "select count(*) from " + table); }

  // ---- settings in the station's "\GLOBAL"

  std::unique_ptr<TRegAccess> Settings() { return View(station.get()); }
  static std::unique_ptr<TRegAccess> View(TOraSession* s) {
    auto reg = CreateGlobalRegAccess();
    reg->SetDBSession(s);
    return reg;
  }

  // ---- station data

  void Report(int64_t id, int64_t numer, TDateTime od, TDateTime to, int64_t stan = 0, int64_t typ = 1) {
    St("insert into NaglRapD5 (ID, TypRap, Numer, DataOd, DataDo, Stan) values (:ID, :T, :N, :O, :D, :S)",
       {{"ID", I(id)}, {"T", I(typ)}, {"N", I(numer)}, {"O", D(od)}, {"D", D(to)}, {"S", I(stan)}});
  }
  void Group(int64_t id, std::optional<int64_t> centralaId) {
    St("insert into GrupyPozTow (ID, Nazwa, CentralaID) values (:ID, :N, :C)",
       {{"ID", I(id)}, {"N", T("G" + std::to_string(id))}, {"C", centralaId ? I(*centralaId) : Null()}});
  }
  void Goods(int64_t id, int64_t kind, std::optional<int64_t> groupId = std::nullopt) {
    St("insert into PozTow (ID, Nazwa, TypPozTow, GrupaID) values (:ID, :N, :K, :G)",
       {{"ID", I(id)}, {"N", T("T" + std::to_string(id))}, {"K", I(kind)}, {"G", groupId ? I(*groupId) : Null()}});
  }
  void Counterparty(int64_t id, std::optional<int64_t> centralaId, std::optional<int64_t> hid = std::nullopt) {
    St("insert into Kontrahent (ID, Nazwa, CentralaID) values (:ID, :N, :C)",
       {{"ID", I(id)}, {"N", T("K" + std::to_string(id))}, {"C", centralaId ? I(*centralaId) : Null()}});
    if (centralaId && hid) {
      Ho("insert into KontrahentAkt (KontrahentID, KontrahentHID) values (:K, :H)",
         {{"K", I(*centralaId)}, {"H", I(*hid)}});
    }
  }
  void Transaction(int64_t id, int64_t nrParagonu, TDateTime dataFisk) {
    St("insert into NaglTr (NaglTrID, NrParagonu, DataFisk) values (:ID, :P, :D)",
       {{"ID", I(id)}, {"P", nrParagonu != 0 ? I(nrParagonu) : Null()}, {"D", D(dataFisk)}});
  }
  void Document(const Dok& d) {
    auto opt = [](int64_t v) { return v != 0 ? I(v) : Null(); };
    St("insert into NaglDokRozch (ID, TypDok, NrDok, Data, DataSprzedazy, DotyczyTypDok, DotyczyDokID, PrevID, "
       "KontrahID, PlatnikID, RazemWartosc, RazemVAT, SplitPayment, StanDokumentu, DataMod) values (:ID, :TD, :NR, "
       ":DA, :DS, :DTD, :DDI, :PID, :K, :P, :RW, :RV, 0, :SD, :DM)",
       {{"ID", I(d.ID)}, {"TD", I(d.TypDok)}, {"NR", T(d.NrDok)}, {"DA", D(d.Data)}, {"DS", D(DateOf(d.Data))},
        {"DTD", I(d.DotyczyTypDok)}, {"DDI", opt(d.DotyczyDokID)}, {"PID", opt(d.PrevID)}, {"K", opt(d.KontrahID)},
        {"P", opt(d.PlatnikID)}, {"RW", I(d.RazemWartosc)}, {"RV", I(d.RazemVAT)}, {"SD", I(d.StanDokumentu)},
        {"DM", d.DataMod ? D(*d.DataMod) : Null()}});
  }
  void Line(const Poz& p) {
    auto opt = [](int64_t v) { return v != 0 ? I(v) : Null(); };
    St("insert into PozDokRozch (ID, NaglDokRozchID, NaglTrID, PozTowID, Ilosc, CenaJed, CenaJednPrzedRabatem, "
       "VATWartProc, VATSymbol, Kwota, DodID) values (:ID, :DOK, :TR, :TOW, :IL, :C, :CR, :V, :S, :KW, :DOD)",
       {{"ID", I(p.ID)}, {"DOK", opt(p.DokID)}, {"TR", opt(p.NaglTrID)}, {"TOW", I(p.PozTowID)}, {"IL", R(p.Ilosc)},
        {"C", I(p.CenaJed)}, {"CR", I(p.CenaPrzedRabatem.value_or(p.CenaJed))}, {"V", I(p.VATWartProc)},
        {"S", T(p.VATSymbol)}, {"KW", p.Kwota ? I(*p.Kwota) : Null()}, {"DOD", opt(p.DodID)}});
    if (!p.Kwota) {
      // The stored gross of a line without a given one: its value in grosze.
      St("update PozDokRozch set Kwota = ROUND(Ilosc * CenaJed / (CASE WHEN (select TypPozTow from PozTow where "
         "ID = PozTowID) = 1 THEN 100.0 ELSE 1 END)) where ID = :ID",
         {{"ID", I(p.ID)}});
    }
  }
  void PaymentForm(int64_t id, int64_t typ, const std::string& nazwa) {
    St("insert into FormPlat (ID, Typ, Nazwa) values (:ID, :T, :N)", {{"ID", I(id)}, {"T", I(typ)}, {"N", T(nazwa)}});
  }
  void Payment(int64_t dokId, int64_t formId, double kwota, int64_t termin = 0) {
    St("insert into FPLDok (DokID, TableDok, FormaPlID, TerminPl, Kwota, KwotaVAT) values (:D, 18, :F, :T, :K, 0)",
       {{"D", I(dokId)}, {"F", I(formId)}, {"T", I(termin)}, {"K", R(kwota)}});
  }

  // Keeps every Synch row ever inserted at the head office in SynchHist, so a
  // test sees the not-finished row that the final one replaced.
  void RecordSynchHistory() {
    Ho("create table SynchHist (N NUMBER(10), StacjaID NUMBER(10), Info VARCHAR2(4000), Status NUMBER(5))");
    const std::string insert = "insert into SynchHist (N, StacjaID, Info, Status) values ((select count(*) from "
                               "SynchHist) + 1, new.StacjaID, new.Info, new.Status);";
    if (centrala->OnServer())
      Ho("create or replace server trigger SYNCH_HIST after insert on Synch for each row begin " + insert +
         " return null; end;");
    else
      Ho("create or replace native trigger SYNCH_HIST after insert on Synch begin " + insert + " end;");
  }
  // An insert into a head-office table refused with message when the new
  // row meets condition (written with "new."), on either back end.
  void RefuseHeadOfficeInsert(const std::string& table, const std::string& condition, const std::string& message) {
    if (centrala->OnServer())
      centrala->ExecSQL("create server trigger FAIL before insert on " + table + " for each row begin if " +
                        condition + " then raise exception '" + message + "'; end if; return new; end;");
    else
      centrala->ExecSQL("create native trigger FAIL before insert on " + table + " when " + condition +
                        " begin select RAISE(ABORT, '" + message + "'); end;");
  }

  // "Info|Status" of every Synch row inserted since RecordSynchHistory.
  std::vector<std::string> SynchHistory() {
    std::vector<std::string> out;
    for (const auto& row : Rows(*centrala, "select NVL(Info, ''), Status, StacjaID from SynchHist order by N")) {
      out.push_back(row[0] + "|" + row[1] + "|" + row[2]);
    }
    return out;
  }

  // Every row the head office was sent, one text per row, in a stable order:
  // what a test compares before and after a run.
  std::vector<std::string> HeadOfficeSnapshot() {
    std::vector<std::string> out;
    const char* queries[] = {
        "select 'RapSprzNagl', RapSprzNaglID, DataOd, DataDo, NrRap, StacjaID from RapSprzNagl order by 2",
        "select 'RapSprzPoz', RapSprzPozID, Fisk, RapSprzNaglID, TypPozTow, GrupaID, VATProcent, VATSymbol, Ilosc, "
        "Brutto, VAT, Netto from RapSprzPoz order by 2",
        "select 'NaglDokStacja', NaglDokStacjaID, StacjaID, TypDok, NrDok, DataWyst, Brutto, Netto, KontrahentID, "
        "PlatnikID, RefNaglDokStacjaID, RefFirstNaglDokStacjaID, Anul, KorKontr from NaglDokStacja order by 2",
        "select 'PozDokStacja', PozDokStacjaID, NaglDokStacjaID, Brutto, VAT, Netto from PozDokStacja order by 2",
        "select 'FormaPlDokStacja', FormaPlDokStacjaID, NaglDokStacjaID, Nazwa, Wartosc from FormaPlDokStacja "
        "order by 2",
    };
    for (const char* q : queries) {
      for (const auto& row : Rows(*centrala, q)) {
        std::string line;
        for (const auto& v : row) line += v + "|";
        out.push_back(line);
      }
    }
    return out;
  }

  // On the server, what copying the data folder does for the head office's
  // file: KeepHeadOffice copies its database as it is now (no session may
  // be open on it), RestoreHeadOffice puts a fresh copy of the kept one
  // behind the address. Both do nothing for an embedded head office.
  static std::string KeepHeadOffice() {
    const std::optional<std::string> connection = tarv::ora::ServerAddress(kCentrala);
    if (!connection) return "";
    const std::string current = DatabaseOf(*connection);
    const std::string kept = current + "_kept";
    tarv::ora::RunServerCommand(PgTestServer::Shared().Connection("postgres"), PgTestServer::kUser,
                                PgTestServer::kPassword,
                                "CREATE DATABASE " + kept + " TEMPLATE " + current + PgTestServer::kCopy);
    return kept;
  }
  static void RestoreHeadOffice(const std::string& kept) {
    if (!kept.empty()) UseServerHeadOffice(PgTestServer::Shared().NewDatabase(kept));
  }
  // On the server, a fresh head office from schema/ behind the address, for
  // files copied by the caller whose head office is the one they were built with.
  static void FreshServerHeadOffice() {
    if (OnServer()) PutHeadOfficeOnServer(false);
  }

  ComponentPtr<TOraSession> station;
  ComponentPtr<TOraSession> centrala;

 private:
  static void Build(const char* address, const char* user, const char* password,
                    std::initializer_list<const char*> scripts) {
    tarv::ora::CreateSchema(address, user, password);
    auto session = Connect(address, user, password);
    for (const char* script : scripts) RunScriptFile(*session, std::filesystem::path(TARV_SCHEMA_DIR) / script);
  }
  static void PutHeadOfficeOnServer(bool demo) {
    PgTestServer& server = PgTestServer::Shared();
    // The login is the server's, shared by every program of the run.
    static const bool role = [&server] {
      tarv::ora::RunServerCommand(server.Connection("postgres"), PgTestServer::kUser, PgTestServer::kPassword,
                                  std::string("DO $$ BEGIN CREATE ROLE ") + kCentralaUser + " LOGIN PASSWORD '" +
                                      kCentralaPassword + "'; EXCEPTION WHEN duplicate_object OR unique_violation "
                                      "THEN NULL; END $$");
      return true;
    }();
    (void)role;
    UseServerHeadOffice(server.NewDatabaseFromShared(demo ? "ho_demo" : "ho", [&](const std::string& connection) {
      tarv::ora::RunServerCommand(connection, PgTestServer::kUser, PgTestServer::kPassword,
                                  std::string("CREATE SCHEMA ") + kCentralaUser + " AUTHORIZATION " + kCentralaUser);
      // The address names the template only while it is built.
      tarv::ora::SetServerAddress(kCentrala, connection);
      auto session = Connect(kCentrala, kCentralaUser, kCentralaPassword);
      RunScriptFile(*session, std::filesystem::path(TARV_SCHEMA_DIR) / "headoffice.sql");
      if (demo) RunScriptFile(*session, std::filesystem::path(TARV_SCHEMA_DIR) / "demo/headoffice.sql");
    }));
  }
  // The head office's database named for this process and, through the
  // installation settings, for a host run as a child (the last line wins).
  // The database put there before goes once no test database is open: a
  // run's hundreds of copies would fill the server's disk.
  static void UseServerHeadOffice(const std::string& connection) {
    static std::string previous;
    if (!previous.empty() && Alive() == 0) {
      tarv::ora::RunServerCommand(PgTestServer::Shared().Connection("postgres"), PgTestServer::kUser,
                                  PgTestServer::kPassword,
                                  "DROP DATABASE IF EXISTS " + DatabaseOf(previous) + " WITH (FORCE)");
    }
    previous = connection;
    tarv::ora::SetServerAddress(kCentrala, connection);
    if (const char* file = std::getenv("TARV_CONFIG"); file && *file) {
      std::ofstream(file, std::ios::app) << "\nHeadOfficeServer." << kCentrala << "=" << connection << "\n";
    }
  }
  // The database a server connection string names (its last key word).
  static std::string DatabaseOf(const std::string& connection) {
    return connection.substr(connection.rfind("dbname=") + 7);
  }
  static int& Alive() {
    static int alive = 0;
    return alive;
  }
  static ComponentPtr<TOraSession> Connect(const char* address, const char* user, const char* password) {
    return OpenSession(std::string(user) + "/" + password + "@" + address);
  }

  std::filesystem::path dataDir_;
};

}  // namespace tarv::test
