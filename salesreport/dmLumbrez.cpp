/*
 * Sends unsent sales reports and sales documents from a station's Oracle database to the
 * head-office one. The constructor builds the named queries and commands; DataModuleCreate then
 * reads the registry settings, runs one-off repairs and opens a requested re-send window, and
 * ExpRap does the export. For each report, ExpRap sends the period's documents, the report's line
 * sums and the cancellations, then mends older head-office rows and commits the head office before
 * the station. The methods share two sessions, the starting date ExportOd and one instance of each
 * query, so a helper that reopens a query moves it for its caller as well.
 */
#include "salesreport/dmLumbrez.h"

#include <array>
#include <exception>
#include <optional>

#include "common/DebugUt.h"
#include "common/dmCSynch.h"
#include "common/dmImpExpRaportWykonania.h"
#include "platform/win/Clock.h"

namespace {

constexpr const char* kDoCentrali = "DoCentrali";
// Types of station documents.
constexpr int32_t kFaktura = 1;
// Types 10 and 39 both take references to earlier head-office documents and send their lines as a
// change against PrevID; type 10 alone can also mark older documents with a new counterparty.
constexpr int32_t kKorekta = 10;
constexpr int32_t kKorektaNoty = 39;
// No station document has this id: the "previous document" of a document
// that corrects nothing.
constexpr int32_t kBrakDokumentu = -100;
// StanDokumentu bit of a correction that changes the counterparty.
constexpr int64_t kKorektaKontrahenta = 0x400000;

// ---- per-line values of a station line L of goods T (see the queries below)

// Kinds 4 and 128 count as 2; only the kinds in kExportedKinds are sent.
const std::string kKind = "CASE WHEN T.TypPozTow IN (4, 128) THEN 2 ELSE T.TypPozTow END";
const std::string kExportedKinds = "T.TypPozTow IN (1, 2, 4, 8, 32, 128)";

// Fuel quantities are kept in hundredths.
std::string Qty(const std::string& L) {
  // L is the alias of the line table in the surrounding query. A kind 1 line with Ilosc 2550 reads
  // as 25.5, while a kind 2 line with Ilosc 3 stays 3.
  return "CASE WHEN T.TypPozTow = 1 THEN " + L + ".Ilosc / 100.0 ELSE " + L + ".Ilosc END";
}
// round(q x price / 100, 2). The integer product is divided once, so the
// value reaching ROUND is the exact decimal and .xx5 rounds away from zero.
std::string Value(const std::string& L, const std::string& price) {
  // For kind 1, Ilosc 2550 at CenaJed 659 gives 1680450 / 10000.0 = 168.045, rounded to 168.05.
  // For kind 2, Ilosc 3 at 250 gives 750 / 100.0 = 7.50. The extra factor of 100 undoes the
  // hundredths of the fuel quantity.
  return "ROUND(CASE WHEN T.TypPozTow = 1 THEN " + L + ".Ilosc * " + L + "." + price + " / 10000.0 ELSE " + L +
         ".Ilosc * " + L + "." + price + " / 100.0 END, 2)";
}
// round(gross / (1 + rate) x rate, 2), the rate being VATWartProc / 10000.
std::string Vat(const std::string& L) {
  // The tax is taken out of a gross that Value has already rounded. With VATWartProc 2300, a gross
  // of 123.00 gives 123.00 * 2300 / 12300 = 23.00; a rate of 0 gives 0.
  return "ROUND(" + Value(L, "CenaJed") + " * " + L + ".VATWartProc / (10000.0 + " + L + ".VATWartProc), 2)";
}

// A report line set: one row per line of goods T with group G.
std::string LineSet(const std::string& from, const std::string& where) {
  // The from text must name the line table P, since the quantity, price and tax expressions use
  // that alias. A line without its PozTow row drops out, but one whose goods have no group stays,
  // with a NULL GrupaID. The column order is a contract: oqRapSprzNFisk adds a second select with
  // UNION ALL, which pairs columns by position.
  return "select " + kKind + " TypPozTow, G.CentralaID GrupaID, P.VATSymbol, P.VATWartProc / 100.0 StawkaVAT, " +
         Qty("P") + " Ilosc, " + Value("P", "CenaJed") + " Brutto, " + Value("P", "CenaJednPrzedRabatem") +
         " BezRabatu, " + Vat("P") + " VAT " + from + " join PozTow T on T.ID = P.PozTowID " +
         "left join GrupyPozTow G on G.ID = T.GrupaID where " + kExportedKinds + " and " + where;
}

// Opens a parenthesis that kGroupBy closes, so the two have to be used as a pair around a line
// set. The amounts summed here were already rounded line by line.
const std::string kSumByGroup =
    "select TypPozTow, GrupaID, VATSymbol, StawkaVAT, sum(Ilosc) Ilosc, sum(Brutto) Brutto, "
    "sum(BezRabatu) BezRabatu, sum(VAT) VAT from (";
const std::string kGroupBy = ") group by TypPozTow, GrupaID, VATSymbol, StawkaVAT ";
const std::string kOrderByGroup = " order by GrupaID, TypPozTow, VATSymbol, StawkaVAT";

// A document paid (at least partly) in a form of type 1 or 4.
std::string PaidInCash(const std::string& doc) {
  // The doc argument is an alias from the surrounding query. EXISTS, unlike a join, keeps a
  // document with several payment rows from having its lines counted several times.
  return "exists (select 1 from FPLDok F join FormPlat FP on FP.ID = F.FormaPlID where F.DokID = " + doc +
         ".ID and F.TableDok = 18 and FP.Typ in (1, 4))";
}

// The document lines of IDK summed per group key, joined to those of IDP.
std::string DocLineSums(const std::string& param) {
  // The param argument names the bind variable, so one statement can hold this subquery twice, for
  // IDK and for IDP. Rounding happens per line before the sum, which is why these totals can
  // differ slightly from DocVatSums. An id that matches no document gives an empty set.
  return "(select " + kKind + " TypPozTow, G.CentralaID GrupaID, P.VATSymbol, P.VATWartProc / 100.0 StawkaVAT, sum(" +
         Qty("P") + ") Ilosc, sum(" + Value("P", "CenaJed") + ") Brutto, sum(" + Vat("P") +
         ") VAT from PozDokRozch P join PozTow T on T.ID = P.PozTowID left join GrupyPozTow G on G.ID = T.GrupaID "
         "where P.NaglDokRozchID = :" + param + " and " + kExportedKinds + " group by " + kKind +
         ", G.CentralaID, P.VATSymbol, P.VATWartProc)";
}

// The stored line amounts of a document per VAT symbol and rate.
std::string DocVatSums(const std::string& param) {
  // Here VAT is rounded once, on the summed gross. Three lines of 12 grosze at 23% show the
  // difference: each line's tax rounds to 0.02, together 0.06, while 36 * 2300 / (12300 * 100) =
  // 0.0673 becomes 0.07. ExportDokPozycje hands both results to ReconcileVatGroups.
  return "(select P.VATSymbol, sum(P.Kwota) / 100.0 Brutto, "
         "ROUND(sum(P.Kwota) * P.VATWartProc / ((10000.0 + P.VATWartProc) * 100), 2) VAT "
         "from PozDokRozch P where P.NaglDokRozchID = :" + param + " group by P.VATSymbol, P.VATWartProc)";
}

// A station document with its amounts less those of its PrevID document and
// the head-office ids of its counterparty and payer.
const std::string kDokumentFrom =
    " from NaglDokRozch N left join NaglDokRozch PR on PR.ID = N.PrevID "
    "left join Kontrahent K on K.ID = N.KontrahID left join Kontrahent PL on PL.ID = N.PlatnikID ";
// A correction totalling 9000 whose PrevID document totals 10000 comes out as -10.00; without a
// previous document NVL takes off 0 and the full amount remains. A counterparty with no CentralaID
// reads as 0, the value NaprawaKontrahentZero later looks for in the head office.
const std::string kDokumentKwoty =
    "(NVL(N.RazemWartosc, 0) - NVL(PR.RazemWartosc, 0)) / 100.0 Brutto, "
    "(NVL(N.RazemVAT, 0) - NVL(PR.RazemVAT, 0)) / 100.0 VAT, "
    "NVL(K.CentralaID, 0) KontrahentID, NVL(PL.CentralaID, 0) PlatnikID ";

// To be called from inside a catch block: the bare throw raises the exception being handled once
// more to sort it by type, and with none in flight it would end the program.
std::string CurrentMessage() {
  try {
    throw;
  } catch (const Exception& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

using tarv::ora::CloseOnExit;

// Posts an edit; a failing post is cancelled and raised again, so the run
// that needed the change rolls back and is repeated.
void PostOrCancel(TDataSet* ds) {
  // Cancel drops the refused change before the exception leaves, so the shared query is not left
  // in the middle of an edit.
  try {
    ds->Post();
  } catch (...) {
    ds->Cancel();
    throw;
  }
}

void SetInt(TOraSQL* sql, const char* name, int64_t value) { sql->ParamByName(name)->SetAsInteger(value); }
void SetCurr(TOraSQL* sql, const char* name, Currency value) { sql->ParamByName(name)->SetAsCurrency(value); }
void SetDate(TOraSQL* sql, const char* name, TDateTime value) { sql->ParamByName(name)->SetAsDateTime(value); }
void SetValue(TOraSQL* sql, const char* name, const OraValue& value) { sql->ParamByName(name)->SetValue(value); }
void SetDate(TOraDataSet* q, const char* name, TDateTime value) { q->ParamByName(name)->SetAsDateTime(value); }
void SetInt(TOraDataSet* q, const char* name, int64_t value) { q->ParamByName(name)->SetAsInteger(value); }

int32_t IntField(TDataSet* ds, const char* name) { return ds->FieldByName(name)->AsInteger(); }

// The first day of the current month at 00:00, less 15 days.
TDateTime DefaultExportOd() {
  // On 10 May this gives 16 April. It is the starting point when the registry holds no watermark
  // yet.
  int y = 0, m = 0, d = 0;
  DecodeDate(Now(), y, m, d);
  return EncodeDate(y, m, 1) - 15;
}

}  // namespace

// One document header on its way from a station query to InsertNaglDok. ID, PrevID and
// DotyczyDokID are station ids, while the counterparty, payer and Ref fields hold head-office ids,
// so the two sorts must not be mixed.
struct TdmRapSprz::NaglDok {
  int32_t ID = 0;
  int32_t PrevID = 0;
  int32_t DotyczyDokID = 0;
  int32_t TypDok = 0;
  std::string NrDok;
  TDateTime DataWyst = 0;
  OraValue DataSprz;
  // Holds 2 for a document with DotyczyTypDok 12, otherwise 1 when at least one line is on a
  // numbered receipt, and 0 when none is.
  int32_t Fisk = 0;
  int32_t KontrahentID = 0;
  int32_t PlatnikID = 0;
  int32_t KontrahentHID = 0;
  int32_t PlatnikHID = 0;
  // In złoty and, for a document with a PrevID, the change against that document.
  // OpenExistenceMatch searches by this value, so it has to be computed the same way wherever a
  // document is sent or looked up.
  Currency Brutto;
  Currency Netto;
  int64_t StanDokumentu = 0;
  // Left empty (NULL) by the invoice-to-receipt pass.
  std::optional<int32_t> RefNaglDokStacjaID;
  std::optional<int32_t> RefFirstNaglDokStacjaID;
  OraValue SplitPayment;
  // Flags 1 to 13 sit at indexes 0 to 12. No array means NULL in the GTU columns, which is
  // different from thirteen zeros.
  std::optional<std::array<int32_t, 13>> GTU;
  OraValue KSEFStatus;
  OraValue KSEFNrKSEF;
  OraValue KSEFDataNadania;
};

// Reads columns that oqFVNaglKredyt and oqFVNaglZParNaprawa have in common, so a column added here
// has to exist in both. The caller adds Fisk and the HIDs afterwards.
TdmRapSprz::NaglDok TdmRapSprz::ReadNaglDok(TOraQuery* q) {
  NaglDok dok;
  dok.ID = IntField(q, "ID");
  dok.PrevID = IntField(q, "PrevID");
  dok.TypDok = IntField(q, "TypDok");
  dok.NrDok = q->FieldByName("NrDok")->AsString();
  dok.DataWyst = q->FieldByName("Data")->AsDateTime();
  dok.DataSprz = q->FieldByName("DataSprzedazy")->Value();
  dok.KontrahentID = IntField(q, "KontrahentID");
  dok.PlatnikID = IntField(q, "PlatnikID");
  dok.Brutto = q->FieldByName("Brutto")->AsCurrency();
  dok.Netto = dok.Brutto - q->FieldByName("VAT")->AsCurrency();
  return dok;
}

// Each session has its own try, so a failed rollback at the station does not keep the head office
// from being rolled back.
void TdmRapSprz::RollbackBoth() {
  for (TOraSession* s : {OraSessionLocal, OraSessionCentrala}) {
    try {
      s->Rollback();
    } catch (...) {
      // A lost connection has rolled back on its own; nothing more can be undone.
    }
  }
}

TdmRapSprz::TdmRapSprz(TComponent* AOwner) : TDBMultiSession(AOwner) {
  SetName("dmRapSprz");
  auto query = [this](const char* name, TOraSession* session, const std::string& sql) {
    auto* q = new TOraQuery(this);
    q->SetName(name);
    q->Session = session;
    q->SQL = sql;
    return q;
  };
  // An updatable query: an edit locks its row at once ("FOR UPDATE NOWAIT").
  auto editable = [&](const char* name, TOraSession* session, const std::string& sql, const char* table,
                      const char* key) {
    TOraQuery* q = query(name, session, sql);
    q->UpdatingTable = table;
    q->KeyFields = key;
    q->LockMode = lmPessimistic;
    return q;
  };
  auto command = [this](const char* name, TOraSession* session, const std::string& sql, bool autoCommit) {
    auto* s = new TOraSQL(this);
    s->SetName(name);
    s->Session = session;
    s->AutoCommit = autoCommit;
    s->SQL = sql;
    return s;
  };
  // L is the station's session and C the head office's. No statement below reaches into both
  // databases, so data crosses between them through C++ variables and bound parameters.
  TOraSession* const L = OraSessionLocal;
  TOraSession* const C = OraSessionCentrala;

  // ---------------------------------------------------------------- station
  oqD5Exp = query("oqD5Exp", L,
                  "select * from NaglRapD5 where TypRap=1 and DataDo >= :Data and DataDo <= SysDate - :IloscDniEdycji "
                  "and not(KELT_BIT_AND(Stan,1) = 1) order by dataOd, ID");
  // Documents paid in cash or card whose lines were not on a receipt, and the
  // corrections of such documents (each correction line counted once, less
  // the line it corrects). Groups that sum to 0 are left out.
  oqRapSprzNFisk = query(
      "oqRapSprzNFisk", L,
      kSumByGroup +
          LineSet("from NaglDokRozch N join PozDokRozch P on P.NaglDokRozchID = N.ID "
                  "left join NaglTr R on R.NaglTrID = P.NaglTrID",
                  "N.TypDok in (1, 38) and NVL(N.DotyczyTypDok, 0) = 0 and N.Data between :pDataOd and :pDataDo "
                  "and NVL(R.NrParagonu, 0) = 0 and " + PaidInCash("N")) +
          " union all select " + kKind + " TypPozTow, G.CentralaID GrupaID, P.VATSymbol, "
          "P.VATWartProc / 100.0 StawkaVAT, " + Qty("P") + " - NVL(" + Qty("D") + ", 0) Ilosc, " +
          Value("P", "CenaJed") + " - NVL(" + Value("D", "CenaJed") + ", 0) Brutto, " +
          Value("P", "CenaJednPrzedRabatem") + " - NVL(" + Value("D", "CenaJednPrzedRabatem") + ", 0) BezRabatu, " +
          Vat("P") + " - NVL(" + Vat("D") + ", 0) VAT "
          "from NaglDokRozch N join NaglDokRozch F1 on F1.ID = N.DotyczyDokID "
          "join PozDokRozch P on P.NaglDokRozchID = N.ID left join PozDokRozch D on D.ID = P.DodID "
          "join PozTow T on T.ID = P.PozTowID left join GrupyPozTow G on G.ID = T.GrupaID "
          "where " + kExportedKinds + " and N.TypDok in (10, 39) and N.Data between :pDataOd and :pDataDo "
          "and NVL(F1.DotyczyTypDok, 0) = 0 and " + PaidInCash("F1") +
          " and exists (select 1 from PozDokRozch P1 left join NaglTr R1 on R1.NaglTrID = P1.NaglTrID "
          "where P1.NaglDokRozchID = F1.ID and NVL(R1.NrParagonu, 0) = 0)" +
          kGroupBy + "having ROUND(sum(Brutto), 2) <> 0" + kOrderByGroup);
  // Every line of a receipt printed in the period.
  oqRapSprzFisk = query("oqRapSprzFisk", L,
                        kSumByGroup +
                            LineSet("from PozDokRozch P join NaglTr R on R.NaglTrID = P.NaglTrID",
                                    "NVL(R.NrParagonu, 0) <> 0 and R.DataFisk between :pDataOd and :pDataDo") +
                            kGroupBy + kOrderByGroup);
  // Adds the sent mark and keeps the other bits. It runs in the station session, so the mark
  // becomes permanent with the station's commit at the end of ExpRap.
  oqUpdateD5Stan = command("oqUpdateD5Stan", L, "update NaglRapD5 set Stan = KELT_BIT_OR(Stan,1) where ID=:ID", false);

  // Documents of both kinds of sales transaction are selected once, as
  // fiscal ones.
  oqFVNaglKredyt = query(
      "oqFVNaglKredyt", L,
      "select N.ID, NVL(N.PrevID, 0) PrevID, NVL(N.DotyczyDokID, 0) DotyczyDokID, N.TypDok, N.NrDok, N.Data, "
      "N.DataSprzedazy, NVL(N.StanDokumentu, 0) StanDokumentu, N.SplitPayment, NVL(N.KSEF, 0) KSEF, " +
          kDokumentKwoty +
          ", CASE WHEN N.DotyczyTypDok = 12 THEN 2 WHEN exists (select 1 from PozDokRozch P join NaglTr R "
          "on R.NaglTrID = P.NaglTrID where P.NaglDokRozchID = N.ID and NVL(R.NrParagonu, 0) <> 0) THEN 1 "
          "ELSE 0 END Fisk, "
          "(select max(KS.NrKSEF) from KsefNaglDokRozch KS where KS.NaglDokRozchID = N.ID) NrKSEF, "
          "(select max(KS.DataNadaniaKSEF) from KsefNaglDokRozch KS where KS.NaglDokRozchID = N.ID) DataNadaniaKSEF" +
          kDokumentFrom +
          "where N.Data between :DataOd and :DataDo and N.TypDok in (1, 10, 38, 39) and N.NrDok is not null "
          "order by N.Data, N.ID");
  // The full outer join keeps groups found on one side only. If a correction moves goods worth
  // 100.00 from the 23% rate to 8%, the old group comes out as -100.00 and the new one as 100.00.
  // When IDP matches no document, the P side is empty and the rows are the plain sums of IDK.
  oqFVPozKredyt = query(
      "oqFVPozKredyt", L,
      "select NVL(K.TypPozTow, P.TypPozTow) TypPozTow, NVL(K.GrupaID, P.GrupaID) GrupaID, "
      "NVL(K.VATSymbol, P.VATSymbol) VATSymbol, NVL(K.StawkaVAT, P.StawkaVAT) StawkaVAT, "
      "NVL(K.Ilosc, 0) - NVL(P.Ilosc, 0) Ilosc, NVL(K.Brutto, 0) - NVL(P.Brutto, 0) Brutto, "
      "NVL(K.VAT, 0) - NVL(P.VAT, 0) VAT from " +
          DocLineSums("IDK") + " K full outer join " + DocLineSums("IDP") +
          " P on K.TypPozTow = P.TypPozTow and K.GrupaID = P.GrupaID and K.VATSymbol = P.VATSymbol "
          "and K.StawkaVAT = P.StawkaVAT order by VATSymbol, TypPozTow, GrupaID, StawkaVAT");
  oqFVVAT = query("oqFVVAT", L,
                  "select NVL(K.VATSymbol, P.VATSymbol) VATSymbol, NVL(K.Brutto, 0) - NVL(P.Brutto, 0) Brutto, "
                  "NVL(K.VAT, 0) - NVL(P.VAT, 0) VAT from " +
                      DocVatSums("IDK") + " K full outer join " + DocVatSums("IDP") +
                      " P on K.VATSymbol = P.VATSymbol order by VATSymbol");
  oqFVFormaPlKredyt = query("oqFVFormaPlKredyt", L,
                            "select FP.Nazwa, FP.Typ, F.TerminPl, F.Kwota from FPLDok F "
                            "join FormPlat FP on FP.ID = F.FormaPlID where F.DokID = :ID and F.TableDok = 18 "
                            "order by FP.Typ, F.FormaPlID");
  {
    std::string sql = "select ";
    // Builds thirteen columns, each 1 when at least one line's goods carry that code and 0
    // otherwise. As an aggregate without GROUP BY, the query returns one row even for a document
    // with no such goods; the outer NVL then turns its NULLs into 0, and ExpFakturyKredytowe can
    // read it without an Eof test.
    for (int i = 1; i <= 13; ++i) {
      const std::string n = std::to_string(i);
      sql += std::string(i > 1 ? ", " : "") + "NVL(max(CASE WHEN NVL(G.GTU" + n + ", 0) <> 0 THEN 1 ELSE 0 END), 0) " +
             "GTU" + n;
    }
    sql += " from PozDokRozch P join GTU G on G.PozTowID = P.PozTowID where P.NaglDokRozchID = :ID";
    oqGTU = query("oqGTU", L, sql);
  }
  // A type 65 row is a cancellation, and its PrevID names the cancelled document. The period is
  // tested against the date of the cancellation, so the invoice itself may belong to an earlier
  // one.
  oqAnulowane = query("oqAnulowane", L,
                      "select A.ID, A.Data, D.NrDok, D.Data DataDok, NVL(D.RazemWartosc, 0) / 100.0 Brutto "
                      "from NaglDokRozch A join NaglDokRozch D on D.ID = A.PrevID "
                      "where A.TypDok = 65 and A.Data between :DataOd and :DataDo order by A.Data, A.ID");
  oqNDR = query("oqNDR", L,
                "select N.ID, N.NrDok, N.TypDok, N.Data, NVL(N.PrevID, 0) PrevID, "
                "NVL(N.DotyczyDokID, 0) DotyczyDokID, " +
                    kDokumentKwoty + kDokumentFrom + "where N.ID = :ID");
  oqNDRModified = query("oqNDRModified", L,
                        "select N.ID, N.NrDok, N.TypDok, N.Data, " + kDokumentKwoty + kDokumentFrom +
                            "where N.DataMod >= :Data order by N.DataMod, N.ID");
  // Finds the station document behind a head-office row by number, date and type, because that row
  // does not carry the station's document id. If several match, the lowest ID comes first and is
  // the one used.
  oqNDROneKontrah = query("oqNDROneKontrah", L,
                          "select NVL(K.CentralaID, 0) KontrahentID from NaglDokRozch N "
                          "left join Kontrahent K on K.ID = N.KontrahID "
                          "where N.NrDok = :NrDok and N.Data = :Data and N.TypDok = :TypDok order by N.ID");
  oqNDRByDataNrDokTypDok = query("oqNDRByDataNrDokTypDok", L,
                                 "select ID, NVL(PrevID, 0) PrevID, NVL(DotyczyDokID, 0) DotyczyDokID "
                                 "from NaglDokRozch where Data = :Data and TypDok = :TypDok and NrDok = :NrDok "
                                 "order by ID");
  // ID is renamed so that NaprawaGrupWiersze can look up a station group as GrupaID and read its
  // head-office id beside it.
  oqGrupyPozTowL = query("oqGrupyPozTowL", L, "select ID GrupaID, CentralaID from GrupyPozTow");
  // A max over no rows is one row holding NULL, not an empty result, so the caller has to test the
  // date as well.
  oqD5ExpFakZParNaprawa = query("oqD5ExpFakZParNaprawa", L,
                                "select max(DataDo) DataDo from NaglRapD5 where TypRap=1 and DataOd >= :Data "
                                "and DataDo <= SysDate - :IloscDniEdycji");
  oqFVNaglZParNaprawa = query("oqFVNaglZParNaprawa", L,
                              "select N.ID, NVL(N.PrevID, 0) PrevID, N.Data, N.DataSprzedazy, N.NrDok, N.TypDok, "
                              "N.DotyczyTypDok, " + kDokumentKwoty + kDokumentFrom +
                                  "where N.Data between :DataOd and :DataDo and N.TypDok in (1, 10) "
                                  "and N.DotyczyTypDok = 12 order by N.Data, N.ID");
  // Takes reports that overlap the window even in part: for 10 to 20 May, a report of 5 to 11 May
  // is included, while one ending exactly at the window's start is not. ANDing with 0 clears Stan
  // as a whole, the sent mark with it.
  osSendStacjaRapDeleteStan = command("osSendStacjaRapDeleteStan", L,
                                      "update NaglRapD5 set Stan = bitand(stan,0) where DataDo > :DataOd and "
                                      "DataOd < :DataDo",
                                      false);

  // ------------------------------------------------------------ head office
  oqInsNagl = command("oqInsNagl", C,
                      "insert into RapSprzNagl (RapSprzNaglID, DataOd, DataDo, NrRap, StacjaID) "
                      "values (:RapSprzNaglID, :DataOd, :DataDo, :NrRap, :StacjaID) "
                      "returning RapSprzNaglID into :RapSprzNaglID",
                      false);
  {
    const std::string raport =
        "from RapSprzNagl where StacjaID = :StacjaID and NrRap = :NrRap and DataOd = :DataOd and DataDo = :DataDo";
    osRapSprzPozDuplikatDelete = command("osRapSprzPozDuplikatDelete", C,
                                         "delete from RapSprzPoz where RapSprzNaglID in (select RapSprzNaglID " +
                                             raport + ")",
                                         false);
    osRapSprzNaglDuplikatDelete = command("osRapSprzNaglDuplikatDelete", C, "delete " + raport, false);
  }
  // As in the other inserts, the id parameter goes in as 0 and RETURNING writes the stored id back
  // into it.
  oqInsPoz = command("oqInsPoz", C,
                     "insert into RapSprzPoz (RapSprzPozID, Fisk, RapSprzNaglID, TypPozTow, GrupaID, VATProcent, "
                     "VATSymbol, Ilosc, Brutto, VAT, Netto) values (:RapSprzPozID, :Fisk, :RapSprzNaglID, "
                     ":TypPozTow, :GrupaID, :VATProcent, :VATSymbol, :Ilosc, :Brutto, :VAT, :Netto) "
                     "returning RapSprzPozID into :RapSprzPozID",
                     false);
  {
    // One list yields both the column names and the bind names, so the two cannot drift apart.
    // InsertNaglDok sets a parameter for each entry; a column added here needs a line there.
    std::vector<std::string> cols = {"NaglDokStacjaID", "StacjaID", "TypDok", "NrDok", "DataWyst", "DataSprz",
                                     "Fisk", "KontrahentID", "PlatnikID", "KontrahentHID", "PlatnikHID", "Brutto",
                                     "Netto", "RefNaglDokStacjaID", "RefFirstNaglDokStacjaID", "KontrahentIDPo",
                                     "KontrahentHIDPo", "PlatnikIDPo", "PlatnikHIDPo", "SplitPayment"};
    for (int i = 1; i <= 20; ++i) cols.push_back("GTU" + std::to_string(i));
    for (const char* c : {"KSEFStatus", "KSEFNrKSEF", "KSEFDataNadania"}) cols.push_back(c);
    std::string names, params;
    for (const std::string& c : cols) {
      names += (names.empty() ? "" : ", ") + c;
      params += (params.empty() ? ":" : ", :") + c;
    }
    osNaglDokStacjaInsert = command("osNaglDokStacjaInsert", C,
                                    "insert into NaglDokStacja (" + names + ") values (" + params +
                                        ") returning NaglDokStacjaID into :NaglDokStacjaID",
                                    true);
  }
  osPozDokStacjaInsert = command("osPozDokStacjaInsert", C,
                                 "insert into PozDokStacja (PozDokStacjaID, NaglDokStacjaID, TypPozTow, GrupaID, "
                                 "VATProcent, VATSymbol, Ilosc, Brutto, VAT, Netto) values (:PozDokStacjaID, "
                                 ":NaglDokStacjaID, :TypPozTow, :GrupaID, :VATProcent, :VATSymbol, :Ilosc, :Brutto, "
                                 ":VAT, :Netto) returning PozDokStacjaID into :PozDokStacjaID",
                                 true);
  osFormaPlStacjaInsert = command("osFormaPlStacjaInsert", C,
                                  "insert into FormaPlDokStacja (FormaPlDokStacjaID, NaglDokStacjaID, Nazwa, Typ, "
                                  "TerminPl, Wartosc) values (:FormaPlDokStacjaID, :NaglDokStacjaID, :Nazwa, :Typ, "
                                  ":TerminPl, :Wartosc) returning FormaPlDokStacjaID into :FormaPlDokStacjaID",
                                  true);
  // Adds differences to a row already inserted, so running it twice for the same correction would
  // apply them twice.
  osKorekta = command("osKorekta", C,
                      "update PozDokStacja set Brutto = Brutto + :Brutto, VAT = VAT + :VAT, Netto = Netto + :Netto "
                      "where PozDokStacjaID = :PozDokStacjaID",
                      false);
  // Reaches documents that name the same first document and were issued before the correction. The
  // strict comparison leaves out the correction itself, whose own DataWyst is the value bound. The
  // first document is not found by this condition, so MarkKorektaKontrahenta changes its row
  // separately.
  osModKorKontr = command("osModKorKontr", C,
                          "update NaglDokStacja set DataMod = sysdate, KontrahentIDPo = :KontrahentIDPo, "
                          "PlatnikIDPo = :PlatnikIDPo, KontrahentHIDPo = :KontrahentHIDPo, PlatnikHIDPo = "
                          ":PlatnikHIDPo, KorKontr = 1, DataKorKontr = :DataKorKontr where RefFirstNaglDokStacjaID = "
                          ":RefFirstNaglDokStacjaID and DataWyst < :DataWyst",
                          true);
  // These five values stand in for the station's document id, which the head office does not keep.
  // DataWyst and Brutto are compared for equality, so a different time of day or one grosz of
  // difference means no match.
  oqNaglDokStacja = editable("oqNaglDokStacja", C,
                             "select * from NaglDokStacja where NrDok = :NrDok and TypDok = :TypDok and "
                             "DataWyst = :DataWyst and Brutto = :Brutto and StacjaID = :StacjaID",
                             "NaglDokStacja", "NaglDokStacjaID");
  oqNaglDokStacjaByID = editable("oqNaglDokStacjaByID", C, "select * from NaglDokStacja where NaglDokStacjaID = :ID",
                                 "NaglDokStacja", "NaglDokStacjaID");
  oqGetKontrahCHID = query("oqGetKontrahCHID", C,
                           "select KontrahentHID from KontrahentAkt where KontrahentID = :KontrahentID");
  oqNDSByDataNrDokTypDokStacjaID = query("oqNDSByDataNrDokTypDokStacjaID", C,
                                         "select * from NaglDokStacja where NrDok = :NrDok and TypDok = :TypDok and "
                                         "DataWyst = :DataWyst and StacjaID = :StacjaID");
  oqNDRKontrahZero = query("oqNDRKontrahZero", C,
                           "select NaglDokStacjaID, NrDok, TypDok, DataWyst from NaglDokStacja "
                           "where StacjaID = :StacjaID and KontrahentID = 0 and DataWyst > :Data "
                           "order by DataWyst, NaglDokStacjaID");
  oqBezReferencji = query("oqBezReferencji", C,
                          "select NaglDokStacjaID, NrDok, TypDok, DataWyst, RefNaglDokStacjaID, "
                          "RefFirstNaglDokStacjaID from NaglDokStacja where StacjaID = :StacjaID and TypDok = 10 "
                          "order by DataWyst, NaglDokStacjaID");
  osNDRKontrahUpdate = command("osNDRKontrahUpdate", C,
                               "update NaglDokStacja set KontrahentID = :KontrahentID, KontrahentHID = :KontrahentHID "
                               "where NaglDokStacjaID =:NaglDokStacjaID and StacjaID = :StacjaID",
                               false);
  {
    auto* q = new TSmartQuery(this);
    q->SetName("oqRapSprzPoz");
    q->Session = C;
    q->SQL = "select P.* from RapSprzPoz P, RapSprzNagl N where N.StacjaID = :StacjaID and "
             "N.RapSprzNaglID = P.RapSprznaglID";
    q->UpdatingTable = "RapSprzPoz";
    q->KeyFields = "RapSprzPozID";
    oqRapSprzPoz = q;
  }
  // Old exports wrote the gross in grosze and the net as that gross less the
  // VAT in złoty: both become złoty. (100.0 keeps a whole gross from being
  // divided as an integer.)
  osNaprawaBruttoNetto = command("osNaprawaBruttoNetto", C,
                                 "update NaglDokStacja set Netto = Brutto/100.0 - (Brutto - Netto), "
                                 "Brutto = Brutto/100.0 where StacjaID = :StacjaID",
                                 true);
  // The range runs from the earliest start among reports ending after DataOd to the latest end
  // among reports starting before DataDo. For a window of 10 to 20 May and reports of 1 to 15 and
  // 15 to 31 May, it is 1 to 31 May, so the documents of a partly covered report go too. If either
  // subquery finds no report, it yields NULL and nothing is deleted.
  osSendCentralaFaktDelete = command(
      "osSendCentralaFaktDelete", C,
      "delete from NaglDokStacja where DataWyst between (select min(DataOd) from RapSprzNagl where DataDo > :DataOd "
      "and StacjaID = :StacjaID) and (select max(DataDo) from RapSprzNagl where DataOd < :DataDo and StacjaID = "
      ":StacjaID) and StacjaID = :StacjaID",
      false);
  osSendCentralaRapDelete = command("osSendCentralaRapDelete", C,
                                    "delete from RapSprzNagl where DataDo > :DataOd and DataOd < :DataDo and "
                                    "StacjaID = :StacjaID",
                                    false);
}

TdmRapSprz::~TdmRapSprz() = default;

void TdmRapSprz::LogError(const std::string& message) { WriteLogMode(kLumbrezLog, message, 0, 21); }

// For use inside a catch block, as it reads the current exception. The step text survives because
// ExpRap's own handler fills ErrorMsg only when it is empty. The caller still has to rethrow, or
// the run would go on towards its commit.
void TdmRapSprz::FailStep(const std::string& step) {
  const std::string message = CurrentMessage();
  IsOK = false;
  LogError(message);
  ErrorMsg = step + message;
}

// Status 1 goes with an unfinished or failed run and 0 with a completed one.
void TdmRapSprz::AddSyncState(const std::string& Info, int32_t Status) {
  try {
    ComponentPtr<TSynch> synch(Create<TSynch>(this));
    synch->LogFileName = kLumbrezLog;
    synch->SetSession(OraSessionCentrala);
    synch->DodajSynchRec(StacjaID, kLumbrezDllId, Now(), Info, Status);
  } catch (...) {
    // A status row is a report; it never stops the run it reports on.
  }
}

// ------------------------------------------------------------------ creation

void TdmRapSprz::DataModuleCreate() {
  TDBMultiSession::DataModuleCreate();
  if (!CheckSyncModeAndConnect()) return;
  try {
    TRegAccess& reg = *RegLocal.Glob;
    StacjaID = reg.ReadInteger(kDoCentrali, "StacjaID", 0);
    IloscDniEdycjiFaktury = reg.ReadInteger("Dokumenty", "IloscDniEdycjiFakturyUslugowej", 0);
    // The watermark: the DataDo of the last report exported. PonownePrzeslanie may replace it
    // further down.
    ExportOd = reg.ReadDateTime(kDoCentrali, "ExpD5DataOd", DefaultExportOd());
    KSEFDataOd = reg.ReadDateTime("KSEF", "ExportStartDate", EncodeDate(2026, 2, 1));

    // Each flag is set only after its repair returned: one that raised runs
    // again at the next creation.
    if (!reg.ReadBool(kDoCentrali, "ExpD5NaprawaGrup", false)) {
      NaprawaGrup();
      reg.WriteBool(kDoCentrali, "ExpD5NaprawaGrup", true);
    }
    if (!reg.ReadBool(kDoCentrali, "ExpD5NaprawaBruttoNetto", false)) {
      NaprawaBruttoNetto();
      reg.WriteBool(kDoCentrali, "ExpD5NaprawaBruttoNetto", true);
    }
    // Unlike the two repairs above, this one passes its failures on. An exception then skips the
    // flag and the rest of this block, a pending re-send request included, until the next
    // creation.
    if (!reg.ReadBool(kDoCentrali, "ExpD5NaprawaFakZPar", false)) {
      NaprawaFakZPar();
      reg.WriteBool(kDoCentrali, "ExpD5NaprawaFakZPar", true);
    }

    if (!reg.ValueExists(kDoCentrali, "ExpD5WykonajExportOdListopad2017")) {
      reg.WriteBool(kDoCentrali, "ExpD5WykonajExportOdListopad2017", false);
    } else if (reg.ReadBool(kDoCentrali, "ExpD5WykonajExportOdListopad2017", false)) {
      reg.WriteBool(kDoCentrali, "ExpD5WykonajExportOdListopad2017", false);
    }

    // The request and its two dates are created only where absent, so a request already entered is
    // not overwritten. A zero end date is read as the present moment by PonownePrzeslanie.
    if (!reg.ValueExists(kDoCentrali, "ExpD5PonownePrzeslanie")) {
      reg.WriteBool(kDoCentrali, "ExpD5PonownePrzeslanie", false);
    }
    if (!reg.ValueExists(kDoCentrali, "ExpD5PonownePrzeslanieDataOd")) {
      reg.WriteDateTime(kDoCentrali, "ExpD5PonownePrzeslanieDataOd", 0);
    }
    if (!reg.ValueExists(kDoCentrali, "ExpD5PonownePrzeslanieDataDo")) {
      reg.WriteDateTime(kDoCentrali, "ExpD5PonownePrzeslanieDataDo", 0);
    }

    // A window that failed to open keeps its request for the next run.
    if (reg.ReadBool(kDoCentrali, "ExpD5PonownePrzeslanie", false) && PonownePrzeslanie()) {
      reg.WriteBool(kDoCentrali, "ExpD5PonownePrzeslanie", false);
    }
  } catch (...) {
    // The repairs that did not run keep their flags and run next time.
  }
}

// ------------------------------------------------------------------- the run

void TdmRapSprz::ExpRap() {
  // The failing steps set these and the end of the run reads them; without the reset, a second run
  // on the same module would report the first one's error.
  IsOK = true;
  ErrorMsg.clear();
  // Stands for "no report read", so that the test after the loop can leave the watermark as it is.
  const TDateTime brakRaportu = EncodeDate(1899, 1, 1);
  TDateTime ostatniKoniec = brakRaportu;
  try {
    // Written before the transactions open, with status 1 in each case, so a run that dies midway
    // is not recorded as done.
    if (!ConnectedToDB()) {
      AddSyncState("RapSprz.Brak połączenia z bazą danych.", 1);
    } else if (StacjaID != 0) {
      AddSyncState("RapSprz.Synchronizacja nie zakończona", 1);
    } else {
      AddSyncState("RapSprz.StacjaID = 0;", 1);
    }

    // One pair of transactions covers all periods: if the last report fails, those before it are
    // undone as well and will be sent next time.
    OraSessionLocal->StartTransaction();
    OraSessionCentrala->StartTransaction();
    try {
      // Statements run once per line or document keep their prepared form.
      for (TOraSQL* s : {oqInsPoz, osPozDokStacjaInsert, osFormaPlStacjaInsert, osKorekta}) s->Prepare();
      for (TOraQuery* q : {oqFVPozKredyt, oqFVVAT, oqFVFormaPlKredyt, oqGTU, oqNaglDokStacja, oqGetKontrahCHID, oqNDR,
                           oqNDSByDataNrDokTypDokStacjaID}) {
        q->Prepare();
      }
      {
        CloseOnExit closer(oqD5Exp);
        oqD5Exp->Close();
        SetDate(oqD5Exp, "Data", ExportOd);
        SetInt(oqD5Exp, "IloscDniEdycji", IloscDniEdycjiFaktury);
        oqD5Exp->Open();
        while (!oqD5Exp->Eof()) {
          const TDateTime dataOd = oqD5Exp->FieldByName("DataOd")->AsDateTime();
          const TDateTime dataDo = oqD5Exp->FieldByName("DataDo")->AsDateTime();
          ostatniKoniec = dataDo;
          // ExpAnulowane comes after the documents because it looks for the invoice in the head
          // office, and that invoice may have been inserted in this same pass.
          ExpFakturyKredytowe(dataOd, dataDo);
          ExOneRap(IntField(oqD5Exp, "ID"), oqD5Exp->FieldByName("Numer")->AsString(), dataOd, dataDo);
          ExpAnulowane(dataOd, dataDo);
          oqD5Exp->Next();
          NotifyEventWatchDog(false);
        }
      }
      // Both repairs run after the loop, so that documents sent in this run can be found too. They
      // share the run's transactions, and an exception here undoes the export with them.
      NaprawaKontrahentZero();
      NaprawaBezReferencji();
      // Committed with the sent marks it sums up, so that whatever stops the
      // run later, the two never disagree.
      if (ostatniKoniec > brakRaportu) RegLocal.Glob->WriteDateTime(kDoCentrali, "ExpD5DataOd", ostatniKoniec);
      // The head office first: should the station's commit fail after it,
      // the reports stay unsent here and are sent again, never lost.
      OraSessionCentrala->Commit();
      OraSessionLocal->Commit();
    } catch (...) {
      const std::string message = CurrentMessage();
      IsOK = false;
      LogError(message);
      RollbackBoth();
      // A step that failed has already put its own text here through FailStep; that more exact
      // text is kept.
      if (ErrorMsg.empty()) ErrorMsg = "Błąd ExpRap zewnętrzna pętla. " + message;
    }

    // Written once the transactions have ended, since a failure record made earlier through these
    // sessions would go with the rollback.
    if (ErrorMsg.empty()) {
      ZapiszRaportWykonania(OraSessionLocal, OraSessionCentrala, "RapSprz", "OK", "");
    } else {
      ZapiszRaportWykonania(OraSessionLocal, OraSessionCentrala, "RapSprz", "Niewykonany", ErrorMsg);
    }

    // Runs after a failed export too. ExportOd still holds the starting point of this run, not the
    // watermark just written.
    AktualizujKontrahentow(ExportOd);

    if (IsOK) {
      AddSyncState("", 0);
    } else {
      AddSyncState(ErrorMsg, 1);
    }
  } catch (...) {
    // The status row keeps its not-finished text; the log says why.
    LogError(CurrentMessage());
  }
}

// Needs both transactions open: the deletes and inserts go to the head office and the sent mark to
// the station, and ExpRap commits or undoes them. Lines are stored under the id that the header
// insert returns, so the header has to come first.
void TdmRapSprz::ExOneRap(int32_t ID, const std::string& NrRap, TDateTime DataOd, TDateTime DataDo) {
  try {
    // Sent before by a run that died between the two commits: the station
    // still holds it unsent, so its copy is replaced, not doubled.
    for (TOraSQL* s : {osRapSprzPozDuplikatDelete, osRapSprzNaglDuplikatDelete}) {
      // The lines are deleted before the header, because their delete finds them through the
      // header row.
      SetInt(s, "StacjaID", StacjaID);
      s->ParamByName("NrRap")->SetAsString(NrRap);
      SetDate(s, "DataOd", DataOd);
      SetDate(s, "DataDo", DataDo);
      s->Execute();
    }
    SetInt(oqInsNagl, "RapSprzNaglID", 0);
    SetDate(oqInsNagl, "DataOd", DataOd);
    SetDate(oqInsNagl, "DataDo", DataDo);
    oqInsNagl->ParamByName("NrRap")->SetAsString(NrRap);
    SetInt(oqInsNagl, "StacjaID", StacjaID);
    oqInsNagl->Execute();
    const int32_t naglId = oqInsNagl->ParamByName("RapSprzNaglID")->AsInteger();

    // Lines without a receipt go in with Fisk 0 and receipt lines with Fisk 1, so the same group
    // can appear once under each.
    for (const auto& [lines, fisk] : {std::pair{oqRapSprzNFisk, 0}, std::pair{oqRapSprzFisk, 1}}) {
      CloseOnExit closer(lines);
      lines->Close();
      SetDate(lines, "pDataOd", DataOd);
      SetDate(lines, "pDataDo", DataDo);
      lines->Open();
      for (; !lines->Eof(); lines->Next()) {
        const Currency brutto = lines->FieldByName("Brutto")->AsCurrency();
        const Currency vat = lines->FieldByName("VAT")->AsCurrency();
        SetInt(oqInsPoz, "RapSprzPozID", 0);
        SetInt(oqInsPoz, "Fisk", fisk);
        SetInt(oqInsPoz, "RapSprzNaglID", naglId);
        SetValue(oqInsPoz, "TypPozTow", lines->FieldByName("TypPozTow")->Value());
        SetValue(oqInsPoz, "GrupaID", lines->FieldByName("GrupaID")->Value());
        SetCurr(oqInsPoz, "VATProcent", lines->FieldByName("StawkaVAT")->AsCurrency());
        SetValue(oqInsPoz, "VATSymbol", lines->FieldByName("VATSymbol")->Value());
        SetCurr(oqInsPoz, "Ilosc", lines->FieldByName("Ilosc")->AsCurrency());
        SetCurr(oqInsPoz, "Brutto", brutto);
        SetCurr(oqInsPoz, "VAT", vat);
        // Derived from the other two, so the three amounts agree to the grosz: 123.00 less 23.00
        // is 100.00.
        SetCurr(oqInsPoz, "Netto", brutto - vat);
        oqInsPoz->Execute();
        NotifyEventWatchDog(false);
      }
    }

    // Placed after the last insert: an exception above skips it, and the report remains unsent.
    SetInt(oqUpdateD5Stan, "ID", ID);
    oqUpdateD5Stan->Execute();
  } catch (...) {
    FailStep("Błąd wykonania ExOneRap. ");
    throw;
  }
}

// ----------------------------------------------------------------- documents

bool TdmRapSprz::OpenExistenceMatch(const std::string& NrDok, int32_t TypDok, TDateTime DataWyst, Currency Brutto) {
  // Leaves oqNaglDokStacja open on the match, so the caller can edit the row or read its id and
  // then has to close it. A second call moves the shared query off the first document.
  oqNaglDokStacja->Close();
  oqNaglDokStacja->ParamByName("NrDok")->SetAsString(NrDok);
  SetInt(oqNaglDokStacja, "TypDok", TypDok);
  SetDate(oqNaglDokStacja, "DataWyst", DataWyst);
  oqNaglDokStacja->ParamByName("Brutto")->SetAsCurrency(Brutto);
  SetInt(oqNaglDokStacja, "StacjaID", StacjaID);
  oqNaglDokStacja->Open();
  return !oqNaglDokStacja->IsEmpty();
}

int32_t TdmRapSprz::GetKontrahentHID(int32_t KontrahentID) {
  CloseOnExit closer(oqGetKontrahCHID);
  oqGetKontrahCHID->Close();
  SetInt(oqGetKontrahCHID, "KontrahentID", KontrahentID);
  oqGetKontrahCHID->Open();
  return oqGetKontrahCHID->IsEmpty() ? 0 : IntField(oqGetKontrahCHID, "KontrahentHID");
}

// Translates a station id into a head-office id in two steps: the station supplies number, type,
// date and gross, and the head office is searched by these. Returns 0 if the station has no such
// document or no matching row was sent. It reopens oqNaglDokStacja, so a caller must not be in the
// middle of an edit there.
int32_t TdmRapSprz::GetNaglDokStacjaID(int32_t ID) {
  std::string nrDok;
  int32_t typDok = 0;
  TDateTime data = 0;
  Currency brutto;
  {
    CloseOnExit closer(oqNDR);
    oqNDR->Close();
    SetInt(oqNDR, "ID", ID);
    oqNDR->Open();
    if (oqNDR->IsEmpty()) return 0;
    nrDok = oqNDR->FieldByName("NrDok")->AsString();
    typDok = IntField(oqNDR, "TypDok");
    data = oqNDR->FieldByName("Data")->AsDateTime();
    brutto = oqNDR->FieldByName("Brutto")->AsCurrency();
  }
  CloseOnExit closer(oqNaglDokStacja);
  return OpenExistenceMatch(nrDok, typDok, data, brutto) ? IntField(oqNaglDokStacja, "NaglDokStacjaID") : 0;
}

// Unlike GetNaglDokStacjaID, it takes no gross, so a reference can still be found when the
// station's amount no longer equals the one sent. Returns 0 when no row matches.
int32_t TdmRapSprz::GetNaglDokStacjaIDByNr(const std::string& NrDok, int32_t TypDok, TDateTime DataWyst) {
  TOraQuery* q = oqNDSByDataNrDokTypDokStacjaID;
  CloseOnExit closer(q);
  q->Close();
  q->ParamByName("NrDok")->SetAsString(NrDok);
  SetInt(q, "TypDok", TypDok);
  SetDate(q, "DataWyst", DataWyst);
  SetInt(q, "StacjaID", StacjaID);
  q->Open();
  return q->IsEmpty() ? 0 : IntField(q, "NaglDokStacjaID");
}

// Returns the new head-office id, under which the lines and payment forms are then stored. Nothing
// is looked up here, so the HIDs and references must be set beforehand. The command is reused from
// document to document, which is why empty fields are cleared explicitly and do not keep an
// earlier document's value.
int32_t TdmRapSprz::InsertNaglDok(const NaglDok& dok) {
  TOraSQL* s = osNaglDokStacjaInsert;
  // An empty optional becomes NULL, which is distinct from 0: the regular export stores 0 when a
  // document corrects nothing or its earlier document was not found.
  auto optional = [s](const char* name, const std::optional<int32_t>& v) {
    if (v) s->ParamByName(name)->SetAsInteger(*v);
    else s->ParamByName(name)->Clear();
  };
  SetInt(s, "NaglDokStacjaID", 0);
  SetInt(s, "StacjaID", StacjaID);
  SetInt(s, "TypDok", dok.TypDok);
  s->ParamByName("NrDok")->SetAsString(dok.NrDok);
  SetDate(s, "DataWyst", dok.DataWyst);
  SetValue(s, "DataSprz", dok.DataSprz);
  SetInt(s, "Fisk", dok.Fisk);
  SetInt(s, "KontrahentID", dok.KontrahentID);
  SetInt(s, "PlatnikID", dok.PlatnikID);
  SetInt(s, "KontrahentHID", dok.KontrahentHID);
  SetInt(s, "PlatnikHID", dok.PlatnikHID);
  SetCurr(s, "Brutto", dok.Brutto);
  SetCurr(s, "Netto", dok.Netto);
  optional("RefNaglDokStacjaID", dok.RefNaglDokStacjaID);
  optional("RefFirstNaglDokStacjaID", dok.RefFirstNaglDokStacjaID);
  // Stays NULL unless a later correction changes the counterparty; MarkKorektaKontrahenta then
  // fills these columns.
  for (const char* name : {"KontrahentIDPo", "KontrahentHIDPo", "PlatnikIDPo", "PlatnikHIDPo"}) {
    s->ParamByName(name)->Clear();
  }
  SetValue(s, "SplitPayment", dok.SplitPayment);
  // GTU1 to GTU13 come from indexes 0 to 12. The columns from 14 to 20 are NULL, as are all twenty
  // when the document has no GTU array.
  for (int i = 1; i <= 20; ++i) {
    const std::string name = "GTU" + std::to_string(i);
    if (dok.GTU && i <= 13) s->ParamByName(name)->SetAsInteger((*dok.GTU)[static_cast<size_t>(i - 1)]);
    else s->ParamByName(name)->Clear();
  }
  SetValue(s, "KSEFStatus", dok.KSEFStatus);
  SetValue(s, "KSEFNrKSEF", dok.KSEFNrKSEF);
  SetValue(s, "KSEFDataNadania", dok.KSEFDataNadania);
  s->Execute();
  NotifyEventWatchDog(false);
  return s->ParamByName("NaglDokStacjaID")->AsInteger();
}

// Writes the new counterparty and payer into the Po columns of the older documents and leaves
// their original ids as they were. The bulk update covers the documents that refer to the first
// one, and the edit below covers the first one itself. The caller has checked that its reference
// is above 0.
void TdmRapSprz::MarkKorektaKontrahenta(const NaglDok& dok) {
  const int32_t first = dok.RefFirstNaglDokStacjaID.value_or(0);
  SetInt(osModKorKontr, "KontrahentIDPo", dok.KontrahentID);
  SetInt(osModKorKontr, "PlatnikIDPo", dok.PlatnikID);
  SetInt(osModKorKontr, "KontrahentHIDPo", dok.KontrahentHID);
  SetInt(osModKorKontr, "PlatnikHIDPo", dok.PlatnikHID);
  SetDate(osModKorKontr, "DataKorKontr", dok.DataWyst);
  SetInt(osModKorKontr, "RefFirstNaglDokStacjaID", first);
  SetDate(osModKorKontr, "DataWyst", dok.DataWyst);
  osModKorKontr->Execute();

  CloseOnExit closer(oqNaglDokStacjaByID);
  oqNaglDokStacjaByID->Close();
  SetInt(oqNaglDokStacjaByID, "ID", first);
  oqNaglDokStacjaByID->Open();
  if (oqNaglDokStacjaByID->IsEmpty()) return;
  oqNaglDokStacjaByID->Edit();
  oqNaglDokStacjaByID->FieldByName("KontrahentIDPo")->SetAsInteger(dok.KontrahentID);
  oqNaglDokStacjaByID->FieldByName("KontrahentHIDPo")->SetAsInteger(dok.KontrahentHID);
  oqNaglDokStacjaByID->FieldByName("PlatnikIDPo")->SetAsInteger(dok.PlatnikID);
  oqNaglDokStacjaByID->FieldByName("PlatnikHIDPo")->SetAsInteger(dok.PlatnikHID);
  oqNaglDokStacjaByID->FieldByName("KorKontr")->SetAsInteger(1);
  oqNaglDokStacjaByID->FieldByName("DataMod")->SetAsDateTime(Now());
  oqNaglDokStacjaByID->FieldByName("DataKorKontr")->SetAsDateTime(dok.DataWyst);
  PostOrCancel(oqNaglDokStacjaByID);
}

// Works in three steps: insert the group sums and note their ids, read the stored totals per VAT
// symbol, then add what ReconcileVatGroups returns to the rows concerned. The header must already
// exist, because the lines carry its id. Passing kBrakDokumentu as IDP sends full amounts instead
// of a change.
void TdmRapSprz::ExportDokPozycje(int32_t IDK, int32_t IDP, int32_t NaglDokStacjaID) {
  std::vector<TVatLine> lines;
  {
    CloseOnExit closer(oqFVPozKredyt);
    oqFVPozKredyt->Close();
    SetInt(oqFVPozKredyt, "IDK", IDK);
    SetInt(oqFVPozKredyt, "IDP", IDP);
    oqFVPozKredyt->Open();
    // A group that the correction left unchanged is sent as well, with zero amounts.
    for (; !oqFVPozKredyt->Eof(); oqFVPozKredyt->Next()) {
      TOraSQL* s = osPozDokStacjaInsert;
      const Currency brutto = oqFVPozKredyt->FieldByName("Brutto")->AsCurrency();
      const Currency vat = oqFVPozKredyt->FieldByName("VAT")->AsCurrency();
      SetInt(s, "PozDokStacjaID", 0);
      SetInt(s, "NaglDokStacjaID", NaglDokStacjaID);
      SetValue(s, "TypPozTow", oqFVPozKredyt->FieldByName("TypPozTow")->Value());
      SetValue(s, "GrupaID", oqFVPozKredyt->FieldByName("GrupaID")->Value());
      SetCurr(s, "VATProcent", oqFVPozKredyt->FieldByName("StawkaVAT")->AsCurrency());
      SetValue(s, "VATSymbol", oqFVPozKredyt->FieldByName("VATSymbol")->Value());
      SetCurr(s, "Ilosc", oqFVPozKredyt->FieldByName("Ilosc")->AsCurrency());
      SetCurr(s, "Brutto", brutto);
      SetCurr(s, "VAT", vat);
      SetCurr(s, "Netto", brutto - vat);
      s->Execute();
      lines.push_back({s->ParamByName("PozDokStacjaID")->AsLargeInt(),
                       oqFVPozKredyt->FieldByName("VATSymbol")->AsString(), brutto, vat});
      NotifyEventWatchDog(false);
    }
  }

  std::vector<TVatTotal> totals;
  {
    CloseOnExit closer(oqFVVAT);
    oqFVVAT->Close();
    SetInt(oqFVVAT, "IDK", IDK);
    SetInt(oqFVVAT, "IDP", IDP);
    oqFVVAT->Open();
    for (; !oqFVVAT->Eof(); oqFVVAT->Next()) {
      totals.push_back({oqFVVAT->FieldByName("VATSymbol")->AsString(), oqFVVAT->FieldByName("Brutto")->AsCurrency(),
                        oqFVVAT->FieldByName("VAT")->AsCurrency()});
    }
  }

  // Each entry names one inserted row and the amounts to add to it, so this has to follow the
  // inserts. An empty list updates nothing.
  for (const TVatCorrection& c : ReconcileVatGroups(lines, totals)) {
    SetCurr(osKorekta, "Brutto", c.Brutto);
    SetCurr(osKorekta, "VAT", c.VAT);
    SetCurr(osKorekta, "Netto", c.Netto);
    SetInt(osKorekta, "PozDokStacjaID", c.PozDokStacjaID);
    osKorekta->Execute();
  }
}

// Payment forms are those of the document itself, copied row by row; unlike the lines, nothing is
// subtracted for a previous document.
void TdmRapSprz::ExportDokFormyPl(int32_t IDK, int32_t NaglDokStacjaID) {
  CloseOnExit closer(oqFVFormaPlKredyt);
  oqFVFormaPlKredyt->Close();
  SetInt(oqFVFormaPlKredyt, "ID", IDK);
  oqFVFormaPlKredyt->Open();
  for (; !oqFVFormaPlKredyt->Eof(); oqFVFormaPlKredyt->Next()) {
    TOraSQL* s = osFormaPlStacjaInsert;
    SetInt(s, "FormaPlDokStacjaID", 0);
    SetInt(s, "NaglDokStacjaID", NaglDokStacjaID);
    SetValue(s, "Nazwa", oqFVFormaPlKredyt->FieldByName("Nazwa")->Value());
    SetValue(s, "Typ", oqFVFormaPlKredyt->FieldByName("Typ")->Value());
    SetValue(s, "TerminPl", oqFVFormaPlKredyt->FieldByName("TerminPl")->Value());
    SetCurr(s, "Wartosc", oqFVFormaPlKredyt->FieldByName("Kwota")->AsCurrency());
    s->Execute();
    NotifyEventWatchDog(false);
  }
}

// The query's order by date and id matters: a correction looks up its earlier documents in the
// head office, so they should have been inserted before it. A failure on one document is named by
// FailStep and rethrown, which ends the run.
void TdmRapSprz::ExpFakturyKredytowe(TDateTime DataOd, TDateTime DataDo) {
  CloseOnExit closer(oqFVNaglKredyt);
  oqFVNaglKredyt->Close();
  SetDate(oqFVNaglKredyt, "DataOd", DataOd);
  SetDate(oqFVNaglKredyt, "DataDo", DataDo);
  oqFVNaglKredyt->Open();
  for (; !oqFVNaglKredyt->Eof(); oqFVNaglKredyt->Next()) {
    TOraQuery* q = oqFVNaglKredyt;
    NaglDok dok = ReadNaglDok(q);
    dok.DotyczyDokID = IntField(q, "DotyczyDokID");
    dok.Fisk = IntField(q, "Fisk");
    dok.StanDokumentu = q->FieldByName("StanDokumentu")->AsLargeInt();
    dok.SplitPayment = q->FieldByName("SplitPayment")->Value();
    dok.KSEFStatus = q->FieldByName("KSEF")->Value();
    dok.KSEFNrKSEF = q->FieldByName("NrKSEF")->Value();
    dok.KSEFDataNadania = q->FieldByName("DataNadaniaKSEF")->Value();

    // Exported once, by whichever report period reaches it first.
    const bool exists = OpenExistenceMatch(dok.NrDok, dok.TypDok, dok.DataWyst, dok.Brutto);
    // Closed at once because GetNaglDokStacjaID reopens the same query for the references.
    oqNaglDokStacja->Close();
    if (!exists) {
      try {
        const bool korekta = dok.TypDok == kKorekta || dok.TypDok == kKorektaNoty;
        // A document that corrects nothing gets 0, not NULL. A correction whose earlier document
        // has not been sent also gets 0; for type 10, NaprawaBezReferencji searches again after
        // the loop.
        dok.RefNaglDokStacjaID = korekta ? GetNaglDokStacjaID(dok.PrevID) : 0;
        dok.RefFirstNaglDokStacjaID = korekta ? GetNaglDokStacjaID(dok.DotyczyDokID) : 0;
        dok.KontrahentHID = GetKontrahentHID(dok.KontrahentID);
        dok.PlatnikHID = GetKontrahentHID(dok.PlatnikID);
        {
          CloseOnExit gtuCloser(oqGTU);
          oqGTU->Close();
          SetInt(oqGTU, "ID", dok.ID);
          oqGTU->Open();
          std::array<int32_t, 13> gtu{};
          for (size_t i = 0; i < gtu.size(); ++i) {
            gtu[i] = IntField(oqGTU, ("GTU" + std::to_string(i + 1)).c_str());
          }
          dok.GTU = gtu;
        }
        const int32_t naglId = InsertNaglDok(dok);
        // Both optionals were given a value above, so reading them is valid. With either reference
        // at 0, no older document is marked.
        if (dok.TypDok == kKorekta && (dok.StanDokumentu & kKorektaKontrahenta) != 0 &&
            *dok.RefNaglDokStacjaID > 0 && *dok.RefFirstNaglDokStacjaID > 0) {
          MarkKorektaKontrahenta(dok);
        }
        ExportDokPozycje(dok.ID, korekta ? dok.PrevID : kBrakDokumentu, naglId);
        ExportDokFormyPl(dok.ID, naglId);
      } catch (...) {
        FailStep("Błąd wykonania ExpFakturyKredytowe. ");
        throw;
      }
    }
    NotifyEventWatchDog(false);
  }
}

// Sets the cancelled mark on invoices the head office already has and inserts nothing; an invoice
// not found there is passed over. Repeating it for the same period sets the same mark and
// cancellation date again.
void TdmRapSprz::ExpAnulowane(TDateTime DataOd, TDateTime DataDo) {
  CloseOnExit closer(oqAnulowane);
  oqAnulowane->Close();
  SetDate(oqAnulowane, "DataOd", DataOd);
  SetDate(oqAnulowane, "DataDo", DataDo);
  oqAnulowane->Open();
  for (; !oqAnulowane->Eof(); oqAnulowane->Next()) {
    CloseOnExit matchCloser(oqNaglDokStacja);
    // Only cancelled invoices of type 1 are looked for.
    if (!OpenExistenceMatch(oqAnulowane->FieldByName("NrDok")->AsString(), kFaktura,
                            oqAnulowane->FieldByName("DataDok")->AsDateTime(),
                            oqAnulowane->FieldByName("Brutto")->AsCurrency())) {
      continue;
    }
    oqNaglDokStacja->Edit();
    oqNaglDokStacja->FieldByName("DataMod")->SetAsDateTime(Now());
    oqNaglDokStacja->FieldByName("Anul")->SetAsInteger(1);
    oqNaglDokStacja->FieldByName("DataAnul")->SetAsDateTime(oqAnulowane->FieldByName("Data")->AsDateTime());
    PostOrCancel(oqNaglDokStacja);
  }
}

// Fills in counterparties that had no head-office id when their documents were sent. The station
// is asked again for each such row, and rows still without an id stay at 0 and come up again in
// the next run. The payer columns are not touched.
void TdmRapSprz::NaprawaKontrahentZero() {
  CloseOnExit closer(oqNDRKontrahZero);
  oqNDRKontrahZero->Close();
  SetInt(oqNDRKontrahZero, "StacjaID", StacjaID);
  SetDate(oqNDRKontrahZero, "Data", EncodeDate(2017, 1, 1));
  oqNDRKontrahZero->Open();
  for (; !oqNDRKontrahZero->Eof(); oqNDRKontrahZero->Next()) {
    int32_t kontrahentId = 0;
    {
      CloseOnExit oneCloser(oqNDROneKontrah);
      oqNDROneKontrah->Close();
      oqNDROneKontrah->ParamByName("NrDok")->SetAsString(oqNDRKontrahZero->FieldByName("NrDok")->AsString());
      SetDate(oqNDROneKontrah, "Data", oqNDRKontrahZero->FieldByName("DataWyst")->AsDateTime());
      SetInt(oqNDROneKontrah, "TypDok", IntField(oqNDRKontrahZero, "TypDok"));
      oqNDROneKontrah->Open();
      if (!oqNDROneKontrah->IsEmpty()) kontrahentId = IntField(oqNDROneKontrah, "KontrahentID");
    }
    if (kontrahentId <= 0) continue;
    SetInt(osNDRKontrahUpdate, "KontrahentID", kontrahentId);
    SetInt(osNDRKontrahUpdate, "KontrahentHID", GetKontrahentHID(kontrahentId));
    SetInt(osNDRKontrahUpdate, "NaglDokStacjaID", IntField(oqNDRKontrahZero, "NaglDokStacjaID"));
    SetInt(osNDRKontrahUpdate, "StacjaID", StacjaID);
    osNDRKontrahUpdate->Execute();
  }
}

// Recomputes both references of the station's type 10 corrections and rewrites those that differ.
// This mends a correction that was sent before the document it refers to and was therefore stored
// with 0.
void TdmRapSprz::NaprawaBezReferencji() {
  CloseOnExit closer(oqBezReferencji);
  oqBezReferencji->Close();
  SetInt(oqBezReferencji, "StacjaID", StacjaID);
  oqBezReferencji->Open();
  for (; !oqBezReferencji->Eof(); oqBezReferencji->Next()) {
    TOraQuery* h = oqBezReferencji;
    int32_t prevId = 0, firstId = 0;
    {
      CloseOnExit korCloser(oqNDRByDataNrDokTypDok);
      oqNDRByDataNrDokTypDok->Close();
      SetDate(oqNDRByDataNrDokTypDok, "Data", h->FieldByName("DataWyst")->AsDateTime());
      SetInt(oqNDRByDataNrDokTypDok, "TypDok", IntField(h, "TypDok"));
      oqNDRByDataNrDokTypDok->ParamByName("NrDok")->SetAsString(h->FieldByName("NrDok")->AsString());
      oqNDRByDataNrDokTypDok->Open();
      // Without its station correction a row keeps the references it has.
      if (oqNDRByDataNrDokTypDok->IsEmpty()) continue;
      prevId = IntField(oqNDRByDataNrDokTypDok, "PrevID");
      firstId = IntField(oqNDRByDataNrDokTypDok, "DotyczyDokID");
    }
    // The reference of a station document that cannot be read stays as it is.
    auto reference = [this](int32_t stationId, int32_t current) {
      // Two kinds of missing are kept apart: with no station document the current reference is
      // returned, while a station document that has no head-office row gives 0.
      std::string nrDok;
      int32_t typDok = 0;
      TDateTime data = 0;
      {
        CloseOnExit ndrCloser(oqNDR);
        oqNDR->Close();
        SetInt(oqNDR, "ID", stationId);
        oqNDR->Open();
        if (oqNDR->IsEmpty()) return current;
        nrDok = oqNDR->FieldByName("NrDok")->AsString();
        typDok = IntField(oqNDR, "TypDok");
        data = oqNDR->FieldByName("Data")->AsDateTime();
      }
      return GetNaglDokStacjaIDByNr(nrDok, typDok, data);
    };
    const int32_t oldRef = IntField(h, "RefNaglDokStacjaID");
    const int32_t oldFirst = IntField(h, "RefFirstNaglDokStacjaID");
    const int32_t ref = reference(prevId, oldRef);
    // When a correction's previous document is also its first one, a single search serves both
    // references.
    const int32_t refFirst = prevId == firstId ? ref : reference(firstId, oldFirst);
    // The IsNull tests make a row with a NULL reference be written even if both numbers compare
    // equal.
    if (ref == oldRef && refFirst == oldFirst && !h->FieldByName("RefNaglDokStacjaID")->IsNull() &&
        !h->FieldByName("RefFirstNaglDokStacjaID")->IsNull()) {
      continue;
    }

    CloseOnExit byIdCloser(oqNaglDokStacjaByID);
    oqNaglDokStacjaByID->Close();
    SetInt(oqNaglDokStacjaByID, "ID", IntField(h, "NaglDokStacjaID"));
    oqNaglDokStacjaByID->Open();
    if (oqNaglDokStacjaByID->IsEmpty()) continue;
    oqNaglDokStacjaByID->Edit();
    oqNaglDokStacjaByID->FieldByName("RefNaglDokStacjaID")->SetAsInteger(ref);
    oqNaglDokStacjaByID->FieldByName("RefFirstNaglDokStacjaID")->SetAsInteger(refFirst);
    PostOrCancel(oqNaglDokStacjaByID);
  }
}

// Brings the counterparty and payer of sent documents into line with station documents modified
// since Data. It works row by row after the run's transactions have ended, so one refused row does
// not affect the others.
void TdmRapSprz::AktualizujKontrahentow(TDateTime Data) {
  CloseOnExit closer(oqNDRModified);
  oqNDRModified->Close();
  SetDate(oqNDRModified, "Data", Data);
  oqNDRModified->Open();
  for (; !oqNDRModified->Eof(); oqNDRModified->Next()) {
    TOraQuery* d = oqNDRModified;
    CloseOnExit matchCloser(oqNaglDokStacja);
    // A document that was not sent, or whose gross has changed since, finds no match and is passed
    // over.
    if (!OpenExistenceMatch(d->FieldByName("NrDok")->AsString(), IntField(d, "TypDok"),
                            d->FieldByName("Data")->AsDateTime(), d->FieldByName("Brutto")->AsCurrency())) {
      continue;
    }
    const int32_t kontrahentId = IntField(d, "KontrahentID");
    const int32_t platnikId = IntField(d, "PlatnikID");
    // An unchanged pair is skipped, so the row is not locked and keeps its DataMod.
    if (IntField(oqNaglDokStacja, "KontrahentID") == kontrahentId &&
        IntField(oqNaglDokStacja, "PlatnikID") == platnikId) {
      continue;
    }
    const int32_t kontrahentHid = GetKontrahentHID(kontrahentId);
    const int32_t platnikHid = GetKontrahentHID(platnikId);
    // After the run's commit nothing is left to roll back: a row that cannot
    // be changed (locked, refused) is skipped, and the log says which.
    try {
      oqNaglDokStacja->Edit();
      oqNaglDokStacja->FieldByName("KontrahentID")->SetAsInteger(kontrahentId);
      oqNaglDokStacja->FieldByName("PlatnikID")->SetAsInteger(platnikId);
      oqNaglDokStacja->FieldByName("KontrahentHID")->SetAsInteger(kontrahentHid);
      oqNaglDokStacja->FieldByName("PlatnikHID")->SetAsInteger(platnikHid);
      oqNaglDokStacja->FieldByName("DataMod")->SetAsDateTime(Now());
      oqNaglDokStacja->Post();
    } catch (...) {
      oqNaglDokStacja->Cancel();
      LogError("Błąd wykonania AktualizujKontrahentow. " + CurrentMessage());
    }
  }
}

// ------------------------------------------------- repairs and re-send window

bool TdmRapSprz::NaprawaWCentrali(const std::string& naprawa) {
  // Asks whether this repair was already done for this station, using a record kept in the head
  // office. It backs up the registry flag: if writing the flag fails after the repair has
  // committed, this record still stops a repeat.
  auto st = OraSessionCentrala->Prepare("select 1 from NaprawyStacji where StacjaID = :StacjaID and Naprawa = :Naprawa");
  st->Bind("StacjaID", OraValue::Int(StacjaID));
  st->Bind("Naprawa", OraValue::Text(naprawa));
  st->Execute();
  const bool done = st->Next();
  st->Close();
  return done;
}

// The repair and its record share one transaction, so a failed repair is not recorded as done. If
// the record is already there, work is not called. The work passed in should use the head-office
// session and leave the commit to this method.
void TdmRapSprz::NaprawaWJednejTransakcji(const std::string& naprawa, const std::function<void()>& work) {
  TOraSession* C = OraSessionCentrala;
  C->StartTransaction();
  try {
    if (!NaprawaWCentrali(naprawa)) {
      work();
      C->ExecSQL("insert into NaprawyStacji (StacjaID, Naprawa, Data) values (:StacjaID, :Naprawa, SYSDATE)",
                 {{"StacjaID", OraValue::Int(StacjaID)}, {"Naprawa", OraValue::Text(naprawa)}});
    }
    C->Commit();
  } catch (...) {
    // A failing rollback is swallowed, so that the bare throw below still passes on the repair's
    // own exception.
    try {
      C->Rollback();
    } catch (...) {
    }
    throw;
  }
}

void TdmRapSprz::NaprawaGrup() {
  NotifyEventWatchDog(false);
  try {
    NaprawaWJednejTransakcji("NaprawaGrup", [this] { NaprawaGrupWiersze(); });
  } catch (...) {
    // A one-off repair never stops the creation; its flag is set all the same.
  }
}

// Replaces station group ids in the report lines with head-office ones. It must not run twice for
// a station: if station group 5 maps to 12 and station group 12 to 40, a second pass would turn
// the new 12 into 40. The record checked by NaprawaWJednejTransakcji guards against that.
void TdmRapSprz::NaprawaGrupWiersze() {
  CloseOnExit groupsCloser(oqGrupyPozTowL);
  CloseOnExit linesCloser(oqRapSprzPoz);
  oqGrupyPozTowL->Close();
  oqGrupyPozTowL->Open();
  oqRapSprzPoz->Close();
  SetInt(oqRapSprzPoz, "StacjaID", StacjaID);
  oqRapSprzPoz->Open();
  for (; !oqRapSprzPoz->Eof(); oqRapSprzPoz->Next()) {
    TField* grupa = oqRapSprzPoz->FieldByName("GrupaID");
    // A line with no group, or with a group the station does not list, keeps its value.
    if (!grupa->IsNull() && oqGrupyPozTowL->Locate("GrupaID", OraArg(grupa->Value()))) {
      try {
        oqRapSprzPoz->Edit();
        grupa->SetValue(oqGrupyPozTowL->FieldByName("CentralaID")->Value());
        oqRapSprzPoz->Post();
      } catch (...) {
        oqRapSprzPoz->Cancel();
      }
    }
    NotifyEventWatchDog(false);
  }
}

void TdmRapSprz::NaprawaBruttoNetto() {
  NotifyEventWatchDog(false);
  try {
    // Run twice, the repair would divide repaired amounts again.
    NaprawaWJednejTransakcji("NaprawaBruttoNetto", [this] {
      // A gross of 12300 grosze with a tax of 23.00 was stored with Netto 12277. The update gives
      // Netto = 123.00 - (12300 - 12277) = 100.00 and Brutto = 123.00. Both expressions read the
      // old values, so the order of the assignments has no effect.
      SetInt(osNaprawaBruttoNetto, "StacjaID", StacjaID);
      osNaprawaBruttoNetto->Execute();
    });
  } catch (...) {
    // As NaprawaGrup: swallowed, the flag is set all the same.
  }
  NotifyEventWatchDog(false);
}

// Sends type 1 and 10 documents with DotyczyTypDok 12, starting from 31 December 2017. Each
// document has a transaction of its own: after a failure the earlier ones stay, and the next
// attempt passes over them through the existence check.
void TdmRapSprz::NaprawaFakZPar() {
  const TDateTime oknoOd = EncodeDate(2017, 12, 31);
  TDateTime oknoDo = 0;
  {
    CloseOnExit closer(oqD5ExpFakZParNaprawa);
    oqD5ExpFakZParNaprawa->Close();
    SetDate(oqD5ExpFakZParNaprawa, "Data", oknoOd);
    SetInt(oqD5ExpFakZParNaprawa, "IloscDniEdycji", IloscDniEdycjiFaktury);
    oqD5ExpFakZParNaprawa->Open();
    if (!oqD5ExpFakZParNaprawa->IsEmpty()) oknoDo = oqD5ExpFakZParNaprawa->FieldByName("DataDo")->AsDateTime();
  }
  // Returning here counts as done, and the caller sets the flag. A last DataDo of 8 August 2018 at
  // 00:00 is exactly 220 days on and is still handled; a later one is not.
  if (oknoDo == 0 || oknoDo - oknoOd > 220) return;

  CloseOnExit closer(oqFVNaglZParNaprawa);
  oqFVNaglZParNaprawa->Close();
  SetDate(oqFVNaglZParNaprawa, "DataOd", oknoOd);
  SetDate(oqFVNaglZParNaprawa, "DataDo", oknoDo);
  oqFVNaglZParNaprawa->Open();
  for (; !oqFVNaglZParNaprawa->Eof(); oqFVNaglZParNaprawa->Next()) {
    // Amounts as the regular export computes them: a correction's are its
    // change against the corrected document, like its lines.
    NaglDok dok = ReadNaglDok(oqFVNaglZParNaprawa);
    // The same value oqFVNaglKredyt gives a document with DotyczyTypDok 12, so both paths store
    // the same Fisk.
    dok.Fisk = 2;

    try {
      // A document sent by an earlier pass (or by the export) is not sent twice.
      const bool exists = OpenExistenceMatch(dok.NrDok, dok.TypDok, dok.DataWyst, dok.Brutto);
      oqNaglDokStacja->Close();
      if (exists) continue;
      // Opened after the existence check, so a skipped document leaves no transaction open.
      OraSessionCentrala->StartTransaction();
      dok.KontrahentHID = GetKontrahentHID(dok.KontrahentID);
      dok.PlatnikHID = GetKontrahentHID(dok.PlatnikID);
      const int32_t naglId = InsertNaglDok(dok);
      ExportDokPozycje(dok.ID, dok.TypDok == kKorekta ? dok.PrevID : kBrakDokumentu, naglId);
      ExportDokFormyPl(dok.ID, naglId);
      OraSessionCentrala->Commit();
    } catch (...) {
      FailStep("Błąd wykonania ExpFakturyKredytowe. ");
      RollbackBoth();
      throw;
    }
    NotifyEventWatchDog(false);
  }
}

// Clears the station's sent marks in a past window and deletes the matching head-office copies, so
// that the next ExpRap sends them again. Returns true when the request is finished with, and false
// when it has to stay pending.
bool TdmRapSprz::PonownePrzeslanie() {
  TRegAccess& reg = *RegLocal.Glob;
  // Overwrites the value DataModuleCreate read earlier, so both the report query and
  // AktualizujKontrahentow start from the window.
  ExportOd = reg.ReadDateTime(kDoCentrali, "ExpD5PonownePrzeslanieDataOd", 0);
  ExportDo = reg.ReadDateTime(kDoCentrali, "ExpD5PonownePrzeslanieDataDo", 0);
  if (ExportDo == 0) ExportDo = Now();
  // An empty window deletes nothing; the run still starts at its start.
  if (ExportDo <= ExportOd) return true;

  try {
    OraSessionLocal->StartTransaction();
    OraSessionCentrala->StartTransaction();
    SetDate(osSendStacjaRapDeleteStan, "DataOd", ExportOd);
    SetDate(osSendStacjaRapDeleteStan, "DataDo", ExportDo);
    osSendStacjaRapDeleteStan->Execute();
    // Documents go first: their delete works out its date range from the report rows that the
    // second statement removes.
    for (TOraSQL* s : {osSendCentralaFaktDelete, osSendCentralaRapDelete}) {
      SetDate(s, "DataOd", ExportOd);
      SetDate(s, "DataDo", ExportDo);
      SetInt(s, "StacjaID", StacjaID);
      s->Execute();
    }
    // The watermark goes back to the window with the marks it clears: should
    // the coming run fail or die before it sends them, the next one still
    // starts early enough to find them.
    if (reg.ReadDateTime(kDoCentrali, "ExpD5DataOd", DefaultExportOd()) > ExportOd) {
      // The watermark moves only backwards here: at 31 May with a window from 10 May it becomes 10
      // May, while one already at 1 May stays.
      reg.WriteDateTime(kDoCentrali, "ExpD5DataOd", ExportOd);
    }
    // The head office first, as in the run: a failure between the commits
    // leaves reports marked sent whose copies are gone, and the request,
    // kept set, reopens the window next time.
    OraSessionCentrala->Commit();
    OraSessionLocal->Commit();
    return true;
  } catch (...) {
    LogError("Błąd wykonania PonownePrzeslanie. " + CurrentMessage());
    RollbackBoth();
    return false;
  }
}
