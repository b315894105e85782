/*
 * Prints a list of outgoing documents for a period, grouped by NumerRej within counterparty, with
 * sums for both groups and for the whole list, and a separate fuel summary. SetParams has to come
 * first, because OpenData builds the SQL from the parameters, reads the first document and seeds
 * the group keys and sums with it. After that NextRecord moves the cursors and carries sums from
 * the inner group outwards, BeginBlock decides which blocks are left out, and GetStringForToken
 * turns the current row or a sum into text. The document cursor runs one row ahead of the group
 * being closed, so the outer blocks work from stored keys and sums.
 */
#include "station/printouts/PTSZDS.h"

#include <cmath>
#include <cstring>

#include "common/AppGlobals.h"
#include "common/LangManager.h"
#include "common/dmMainODAC.h"
#include "platform/ora/OraQuery.h"
#include "platform/vcl/Utf8.h"
#include "platform/win/Clock.h"
#include "station/print/DocumentTexts.h"
#include "station/print/PrinTemp.h"
#include "station/print/PrintEngine.h"
#include "station/print/PrintFields.h"
#include "station/print/PrintTempList.h"
#include "station/print/TempImg.h"
#include "station/business/RecObject.h"
#include "station/printouts/ProgBox.h"

namespace {

// These initial values are what prints until LoadSZDSTexts replaces them, and PTSZDSFinalization
// puts them back.
struct Texts {
  std::string ZestDlaAjenta = "Zestawienie dla ajenta";
  std::string ZestDlaWlasciciela = "Zestawienie dla właściciela";
  std::string WszyscyKontrah = "Wszyscy kontrahenci";
  std::string PrzygotowDoWydr = "Przygotowuję plik do wydruku";
  std::string FV = "FV";
  std::string FVK = "FVK";
  std::string WZ = "WZ";
  std::string WZK = "WZK";
  std::string RW = "RW";
  std::string RWK = "RWK";
  std::string AF = "AF";
};

// The object is created on first use and handed out by reference, so loading and resetting the
// texts change the one copy that the templates read.
Texts& UnitTexts() {
  static Texts texts;
  return texts;
}

// Group keys are cut to these widths. Two counterparty names that differ only beyond the second
// width fall into one group when their rows are adjacent.
constexpr size_t kNrRejWidth = 18;
constexpr size_t kKontrahWidth = 120;

// A quantity of a line: fuels are kept in hundredths.
std::string Qty(const char* alias) {
  // The statement using this must join PozTow as PT. A stored 4550 counts as 45.5 for type 1 and
  // as 4550 for other types.
  return std::string("decode(PT.TypPozTow,1,") + alias + ".Ilosc/100," + alias + ".Ilosc)";
}

// The VAT inside the rounded gross value of a line.
std::string LineVat(const char* alias, const std::string& qty) {
  // CenaJed is in hundredths and VATWartProc in hundredths of a percent. Quantity 10, CenaJed 615
  // and VATWartProc 2300 give a gross of 61.50, a net of 50 and a VAT of 11.50.
  std::string a = alias;
  return "round(round(" + qty + "*" + a + ".CenaJed/100,2)/(1+" + a + ".VATWartProc/10000)*" + a +
         ".VATWartProc/10000,2)";
}

// Per corrected invoice, the counterparty of its latest correction, and the
// invoice and its corrections attributed to it.
const char* kNK =
    "(SELECT NDR.ID, L.KontrahID FROM NaglDokRozch NDR JOIN "
    "(SELECT DISTINCT NDR.DotyczyDokID NDRID, FIRST_VALUE(NDR.KontrahID) OVER "
    "(PARTITION BY NDR.DotyczyDokID ORDER BY NDR.Data DESC, NDR.KontrahID DESC) KontrahID "
    "FROM NaglDokRozch NDR WHERE NDR.TypDok = 10) L ON NDR.ID = L.NDRID WHERE NDR.TypDok = 1 "
    "UNION ALL "
    "SELECT NDR.ID, L.KontrahID FROM NaglDokRozch NDR JOIN "
    "(SELECT DISTINCT NDR.DotyczyDokID NDRID, FIRST_VALUE(NDR.KontrahID) OVER "
    "(PARTITION BY NDR.DotyczyDokID ORDER BY NDR.Data DESC, NDR.KontrahID DESC) KontrahID "
    "FROM NaglDokRozch NDR WHERE NDR.TypDok = 10) L ON NDR.DotyczyDokID = L.NDRID WHERE NDR.TypDok = 10) NK";

std::string Cut(const std::string& s, size_t width) { return tarv::Utf8Prefix(s, width); }

}  // namespace

namespace tarv::szds {

// Gives the document types for the IN list. Elements 1 and 4 together give "1, 10, 65,4, 30". With
// nothing chosen the result is empty, which callers must catch before building a statement.
std::string KindList(const TSZDSParams& p) {
  struct Kind {
    uint8_t element;
    const char* types;
  };
  // Each element brings its correcting types along. A type added here also needs a branch in the
  // decodes of DokumentySQL, where an unlisted type yields 0, and a symbol in DokumentSymbol.
  static constexpr Kind kKinds[] = {{1, "1, 10, 65"}, {3, "3, 29"}, {4, "4, 30"}, {38, "38, 39"}};
  std::string list;
  for (const Kind& k : kKinds) {
    if (!p.Contains(k.element)) continue;
    if (!list.empty()) list += ",";
    list += k.types;
  }
  return list;
}

// The text varies with the parameters: :pFormaPlID and :pKontrahID occur only when their values
// are nonzero, so OpenData must bind them under the same conditions.
std::string DokumentySQL(const TSZDSParams& p) {
  const bool fpl = p.FormaPlID != 0;
  const std::string q = Qty("PDR");
  const std::string qp = Qty("PDP");
  // A price-only correction line changes no quantity: it adds nothing.
  std::string sql =
      "SELECT NDR.ID, NDR.TypDok, NDR.NrDok, nvl(NDP.NrDok,'') DotyczyNrDok, NDR.Data, NDR.StanDokumentu, "
      "K.Nazwa KontrahNazwa, ";
  sql += fpl ? "K.ID KontrahID" : "nvl(K.ID,0) KontrahID";
  sql += ", NDR.OdbiorcaDok, NDR.LicznikKM, NDR.NrKartaAuto";
  // Without grouping by NumerRej the column stays, as a constant. Readers still find the field,
  // and its key is equal on every row, so the inner group breaks only with the counterparty.
  sql += p.WgNrRej ? ", NDR.NumerRej" : ", '' NumerRej";
  if (fpl) {
    sql += ", F.Kwota RazemWartosc, F.KwotaVAT RazemVAT, F.FormaPlID, nvl(FP.Nazwa,'') NazwaFPl";
  } else {
    // Correcting types count as the difference from the document in PrevID: 10000 after 12300
    // gives -23.00. Types 38 and 39 are not in the VAT decode, so their VAT is 0.
    sql +=
        ", decode(NDR.TypDok, 3, NDR.RazemWartosc, 4, NDR.RazemWartosc, 1, NDR.RazemWartosc, 38, NDR.RazemWartosc, "
        "29, NDR.RazemWartosc - NDP.RazemWartosc, 30, NDR.RazemWartosc - NDP.RazemWartosc, "
        "10, NDR.RazemWartosc - NDP.RazemWartosc, 39, NDR.RazemWartosc - NDP.RazemWartosc, "
        "65, NDR.RazemWartosc - NDP.RazemWartosc, 0)/100 RazemWartosc"
        ", decode(NDR.TypDok, 3, NDR.RazemVAT, 4, NDR.RazemVAT, 1, NDR.RazemVAT, "
        "29, NDR.RazemVAT - NDP.RazemVAT, 30, NDR.RazemVAT - NDP.RazemVAT, 10, NDR.RazemVAT - NDP.RazemVAT, "
        "65, NDR.RazemVAT - NDP.RazemVAT, 0)/100 RazemVAT";
  }
  // Lines are summed in a subquery so that the join leaves one row per document; joining the lines
  // directly would repeat the document's amounts. The join is an inner one, so a document with no
  // lines drops out of the list.
  sql += ", P.Ilosc FROM NaglDokRozch NDR JOIN (SELECT PDR.NaglDokRozchID, SUM(" + q + " - nvl(" + qp +
         ",0)) Ilosc FROM PozDokRozch PDR LEFT JOIN PozDokRozch PDP ON PDR.DodID = PDP.ID "
         "JOIN PozTow PT ON PT.ID = PDR.PozTowID WHERE PDR.NaglDokRozchID > 0 GROUP BY PDR.NaglDokRozchID) P "
         "ON NDR.ID = P.NaglDokRozchID LEFT JOIN ";
  sql += kNK;
  // NK has at most one row per document, so this join multiplies nothing. Documents it doesn't
  // cover keep their own counterparty through nvl.
  sql += " ON NDR.ID = NK.ID JOIN Kontrahent K ON nvl(NK.KontrahID,NDR.KontrahID) = K.ID "
         "LEFT JOIN NaglDokRozch NDP ON NDR.PrevID = NDP.ID";
  if (fpl) sql += " JOIN FPL F ON NDR.ID = F.ID AND NDR.TypDok = F.TypDok LEFT JOIN FormPlat FP ON FP.ID = F.FormaPlID";
  // Both ends of the period are included. Oracle treats an empty string as NULL and its length as
  // NULL, so the length test drops documents that have no number.
  sql += " WHERE NDR.Data BETWEEN :pDataOd AND :pDataDo AND NDR.TypDok IN (" + KindList(p) +
         ") AND length (NDR.NrDok) > 0";
  if (fpl) sql += " AND F.FormaPlID = :pFormaPlID";
  // Filters on the attributed counterparty, with the same expression as the join. Testing
  // NDR.KontrahID alone would lose invoices moved to this counterparty by a correction.
  if (p.KontrahID != 0) sql += " AND nvl(NK.KontrahID,NDR.KontrahID) = :pKontrahID";
  // NextRecord compares only neighbouring rows, so the sort must start with the group keys in this
  // order. Otherwise one group would print in several pieces. The ID settles the order of
  // documents with equal dates.
  sql += " ORDER BY K.Nazwa";
  if (p.WgNrRej) sql += ", NDR.NumerRej";
  sql += ", NDR.Data, NDR.ID";
  return sql;
}

std::string PozycjeSQL() {
  const std::string q = Qty("PDR");
  const std::string qp = Qty("PDP");
  // A correction line shows its change, but a change of zero shows the full value instead. With
  // quantity 10 kept and the price going from 6.15 to 6.00, the line prints quantity 10 and price
  // -0.15, while the document's own quantity sum counts 0 for it.
  return "SELECT PDR.LP, PDR.PozTowNazwa, nvl(M.NazwaSkr,'') JM, "
         "CASE WHEN " + q + " - nvl(" + qp + ",0) = 0 THEN " + q + " ELSE " + q + " - nvl(" + qp +
         ",0) END Ilosc, "
         "CASE WHEN PDR.CenaJed/100 - nvl(PDP.CenaJed/100,0) = 0 THEN PDR.CenaJed/100 "
         "ELSE PDR.CenaJed/100 - nvl(PDP.CenaJed/100,0) END CenaJed, " +
         LineVat("PDR", q) + " - nvl(" + LineVat("PDP", qp) + ",0) WartVAT, "
         "(PDR.Kwota - nvl(PDP.Kwota,0))/100 WartBrutto "
         "FROM PozDokRozch PDR LEFT JOIN PozDokRozch PDP ON PDR.DodID = PDP.ID "
         "JOIN PozTow PT ON PT.ID = PDR.PozTowID LEFT JOIN Miary M ON M.ID = PT.JedSprzedID "
         "WHERE PDR.NaglDokRozchID = :pNaglDokRozchID ORDER BY PDR.LP";
}

// Sums type 1 goods by the name stored on the line, so lines sharing a name merge into one row.
// Its date parameters are DataOd and DataDo, without the prefix used in DokumentySQL.
std::string PaliwaSQL(const TSZDSParams& p) {
  const std::string q = Qty("PDR");
  const std::string qp = Qty("PDP");
  std::string sql = "SELECT PDR.PozTowNazwa, SUM(" + q + " - nvl(" + qp + ",0)) Ilosc, SUM(" + LineVat("PDR", q) +
                    " - nvl(" + LineVat("PDP", qp) + ",0)) WartVAT, SUM((PDR.Kwota - nvl(PDP.Kwota,0))/100) WartBrutto, "
                    "SUM(round(" + q + "*PDR.CenaJednPrzedRabatem/100,2)-PDR.Kwota/100) RabatBrutto "
                    "FROM NaglDokRozch NDR JOIN PozDokRozch PDR ON PDR.NaglDokRozchID = NDR.ID "
                    "LEFT JOIN PozDokRozch PDP ON PDR.DodID = PDP.ID JOIN PozTow PT ON PT.ID = PDR.PozTowID "
                    "LEFT JOIN Miary M ON M.ID = PT.JedSprzedID LEFT JOIN ";
  sql += kNK;
  sql += " ON NDR.ID = NK.ID WHERE NDR.Data BETWEEN :DataOd AND :DataDo AND PT.TypPozTow = 1 AND NDR.TypDok IN (" +
         KindList(p) + ") AND length (NDR.NrDok) > 0";
  if (p.KontrahID != 0) sql += " AND nvl(NK.KontrahID,NDR.KontrahID) = :pKontrahID";
  sql += " GROUP BY PDR.PozTowNazwa";
  return sql;
}

}  // namespace tarv::szds

// Stored group values are already cut, so compare a fresh field only through this function. A
// longer raw value would differ from its own group on each row.
std::string SZDSNrRejKey(const std::string& NumerRej) { return Cut(NumerRej, kNrRejWidth); }
std::string SZDSKontrahKey(const std::string& Nazwa) { return Cut(Nazwa, kKontrahWidth); }

// OpenData calls this for each printout, so texts follow the language data in force at that
// moment. The section must be set before the keys are looked up.
void LoadSZDSTexts() {
  TLangManager* m = LangManager.get();
  SetLangSection(m, "PTSZDS");
  Texts& t = UnitTexts();
  struct Keyed {
    const char* key;
    std::string* text;
  };
  const Keyed keyed[] = {{"smsgZestDlaAjenta", &t.ZestDlaAjenta}, {"smsgZestDlaWlasciciela", &t.ZestDlaWlasciciela},
                         {"smsgWszyscyKontrah", &t.WszyscyKontrah}, {"smsgPrzygotowDoWydr", &t.PrzygotowDoWydr},
                         {"smsgFV", &t.FV},   {"smsgFVK", &t.FVK}, {"smsgWZ", &t.WZ}, {"smsgWZK", &t.WZK},
                         {"smsgRW", &t.RW},   {"smsgRWK", &t.RWK}, {"smsAF", &t.AF}};
  for (const Keyed& k : keyed) *k.text = GetLangText(m, k.key, *k.text);
}

TSZDSTemplate::~TSZDSTemplate() = default;

// Data must point to a TSZDSParams, since its full size is copied with no check of the type. On
// null the earlier parameters stay untouched.
bool TSZDSTemplate::SetParams(void* Data) {
  if (Data == nullptr) return false;
  // A byte copy is valid only while the struct is trivially copyable; a std::string member would
  // break it.
  std::memcpy(&Params, Data, sizeof Params);
  // A printout for one payment form lists no document lines, whatever the caller asked for.
  // OpenData and BeginBlock rely on the flag being settled here.
  if (Params.FormaPlID != 0) Params.ZPozycjami = false;
  return true;
}

// Also true when the query doesn't exist or was not opened, so the early returns of OpenData look
// like the end of the data to the blocks.
bool TSZDSTemplate::DokumentyAtEnd() const { return !Dokumenty || !Dokumenty->Active() || Dokumenty->Eof(); }

// Adds the current row, so it must run once per document, with the cursor on a row of the group
// being summed.
void TSZDSTemplate::AddToRegSums() {
  RazemRejIlosc += Dokumenty->FieldByName("Ilosc")->AsCurrency();
  RazemRejWartosc += Dokumenty->FieldByName("RazemWartosc")->AsCurrency();
  RazemRejVAT += Dokumenty->FieldByName("RazemVAT")->AsCurrency();
}

void TSZDSTemplate::ReportStatus(uint16_t Status) {
  if (Owner != nullptr) Owner->SetStatus(Status);
}

// Needs a current document. The lines of the previous one are closed first, so that the query runs
// again with the new ID.
void TSZDSTemplate::OpenPozycje() {
  Pozycje->Close();
  Pozycje->ParamByName("pNaglDokRozchID")->SetAsInteger(Dokumenty->FieldByName("ID")->AsInteger());
  Pozycje->Open();
}

void TSZDSTemplate::StepProgress() {
  if (ProgressService == nullptr) return;
  Przetworzone += 1;
  ShowProgress();
}

// The test avoids dividing by zero when there are no documents. Three of eight give 37.5, which is
// shown as 38.
void TSZDSTemplate::ShowProgress() {
  if (LiczbaDok > 0) SetProgress(Postep, static_cast<int>(std::lround(100.0 * Przetworzone / LiczbaDok)));
}

// Leaves the cursor on the first document with its lines open if wanted. The fuel query only gets
// its SQL here; BeginBlock binds and opens it when block 5 starts.
void TSZDSTemplate::OpenData() {
  LoadSZDSTexts();
  if (dmMainODAC == nullptr) throw Exception("TSZDSTemplate.OpenData: no main data module");
  TOraSession* session = dmMainODAC->OraSession;
  Dokumenty = std::make_unique<TSmartQuery>(nullptr);
  Pozycje = std::make_unique<TSmartQuery>(nullptr);
  Paliwa = std::make_unique<TSmartQuery>(nullptr);
  for (TSmartQuery* q : {Dokumenty.get(), Pozycje.get(), Paliwa.get()}) q->Session = session;
  // CounterText prints a counter before advancing it, so 1 is the first number shown.
  LpRej = LpOgolem = LpKontrah = LpPozycji = 1;
  // Without a chosen kind the statement would not parse: report an empty
  // period instead of raising.
  if (tarv::szds::KindList(Params).empty()) {
    // Returning here leaves the fuel statement empty as well, which BeginBlock tests before it
    // opens that query.
    ReportStatus(3);
    return;
  }
  Dokumenty->SQL = tarv::szds::DokumentySQL(Params);
  Pozycje->SQL = tarv::szds::PozycjeSQL();
  Paliwa->SQL = tarv::szds::PaliwaSQL(Params);
  Dokumenty->ParamByName("pDataOd")->SetAsDateTime(Params.DataOd);
  Dokumenty->ParamByName("pDataDo")->SetAsDateTime(Params.DataDo);
  if (Params.FormaPlID != 0) Dokumenty->ParamByName("pFormaPlID")->SetAsInteger(Params.FormaPlID);
  if (Params.KontrahID != 0) Dokumenty->ParamByName("pKontrahID")->SetAsInteger(Params.KontrahID);
  Dokumenty->Open();
  if (ProgressService != nullptr) {
    Postep = CreateProgress(UnitTexts().PrzygotowDoWydr);
    LiczbaDok = Dokumenty->RecordCount();
  }
  if (Dokumenty->Eof()) {
    ReportStatus(3);
    return;
  }
  if (ProgressService != nullptr) {
    // The first document is already current at this point and NextRecord counts only the later
    // ones, so counting starts at 1.
    Przetworzone = 1;
    ShowProgress();
  }
  // NextRecord adds rows from the second onwards, so the first row's keys and amounts have to be
  // taken here.
  NrRejGrupy = SZDSNrRejKey(Dokumenty->FieldByName("NumerRej")->AsString());
  KontrahGrupy = SZDSKontrahKey(Dokumenty->FieldByName("KontrahNazwa")->AsString());
  AddToRegSums();
  if (Params.ZPozycjami) {
    OpenPozycje();
    if (Pozycje->Eof()) ReportStatus(9);
  }
}

// Clearing the pointers makes a second call harmless, and DokumentyAtEnd then reports the end.
void TSZDSTemplate::CloseData() {
  if (Postep != nullptr && ProgressService != nullptr) FreeProgress(Postep);
  Postep = nullptr;
  Dokumenty.reset();
  Pozycje.reset();
  Paliwa.reset();
}

// Returns true when the block is finished. Take A with 100 and 50 under X and 30 under Y, then B
// with 20. Block 1 sums 150 and stops on Y; block 2 moves 150 to the counterparty and starts Y
// with 30. The next stop is on B, so block 2 brings A to 180 and ends, and block 3 moves 180 to
// the overall sum. B then adds 20, giving 200.
bool TSZDSTemplate::NextRecord(TBlockToken* Token) {
  switch (TokenCode(Token->Name)) {
    case 1: {
      if (DokumentyAtEnd()) return true;
      Dokumenty->Next();
      if (Dokumenty->Eof()) return true;
      StepProgress();
      bool finished = false;
      // Both keys are tested because two counterparties may have the same NumerRej. The row that
      // breaks the group is not added here; block 2 takes it as the start of the next sum.
      if (SZDSNrRejKey(Dokumenty->FieldByName("NumerRej")->AsString()) != NrRejGrupy ||
          SZDSKontrahKey(Dokumenty->FieldByName("KontrahNazwa")->AsString()) != KontrahGrupy) {
        finished = true;
      } else {
        AddToRegSums();
      }
      if (Params.ZPozycjami) {
        LpPozycji = 1;
        OpenPozycje();
        if (Pozycje->Eof()) {
          ReportStatus(9);
          return true;
        }
      }
      return finished;
    }
    case 2:
      LpRej = 1;
      // The group's sums are replaced below, so its total fields must be evaluated before this
      // step.
      RazemKontrIlosc += RazemRejIlosc;
      RazemKontrWartosc += RazemRejWartosc;
      RazemKontrVAT += RazemRejVAT;
      if (DokumentyAtEnd()) return true;
      NrRejGrupy = SZDSNrRejKey(Dokumenty->FieldByName("NumerRej")->AsString());
      // Assigned, not added: block 1 has already moved to this row, and it opens the new group.
      RazemRejIlosc = Dokumenty->FieldByName("Ilosc")->AsCurrency();
      RazemRejWartosc = Dokumenty->FieldByName("RazemWartosc")->AsCurrency();
      RazemRejVAT = Dokumenty->FieldByName("RazemVAT")->AsCurrency();
      // KontrahGrupy still holds the old counterparty here, as only block 3 changes it. That is
      // how this block learns it is done.
      return SZDSKontrahKey(Dokumenty->FieldByName("KontrahNazwa")->AsString()) != KontrahGrupy;
    case 3:
      LpKontrah = 1;
      OgolemIlosc += RazemKontrIlosc;
      OgolemWartosc += RazemKontrWartosc;
      OgolemVAT += RazemKontrVAT;
      if (DokumentyAtEnd()) return true;
      KontrahGrupy = SZDSKontrahKey(Dokumenty->FieldByName("KontrahNazwa")->AsString());
      // Reset to zero without taking the waiting row, whose amounts are already in the NumerRej
      // sums and arrive through block 2. Seeding them here would count them twice.
      RazemKontrIlosc = RazemKontrWartosc = RazemKontrVAT = Currency();
      return false;
    case 4:
      if (!Pozycje || !Pozycje->Active()) return true;
      Pozycje->Next();
      return Pozycje->Eof();
    case 5:
      if (!Paliwa || !Paliwa->Active()) return true;
      Paliwa->Next();
      if (Paliwa->Eof()) return true;
      // Adds the second and later fuel rows; BeginBlock has added the first.
      PaliwaIlosc += Paliwa->FieldByName("Ilosc")->AsCurrency();
      PaliwaVAT += Paliwa->FieldByName("WartVAT")->AsCurrency();
      PaliwaBrutto += Paliwa->FieldByName("WartBrutto")->AsCurrency();
      PaliwaRabat += Paliwa->FieldByName("RabatBrutto")->AsCurrency();
      return false;
    default:
      return true;
  }
}

// Returns true to leave a block out and false to print it.
bool TSZDSTemplate::BeginBlock(TBlockToken* Token) {
  switch (TokenCode(Token->Name)) {
    case 4:
    case 117:
    case 119:
      return !Params.ZPozycjami;
    case 5:
      // Zeroed and queried afresh each time the block starts, so entering it again doesn't double
      // the totals.
      PaliwaIlosc = PaliwaVAT = PaliwaBrutto = PaliwaRabat = Currency();
      if (Paliwa && !Paliwa->SQL.Empty()) {
        Paliwa->Close();
        Paliwa->ParamByName("DataOd")->SetAsDateTime(Params.DataOd);
        Paliwa->ParamByName("DataDo")->SetAsDateTime(Params.DataDo);
        if (Params.KontrahID != 0) Paliwa->ParamByName("pKontrahID")->SetAsInteger(Params.KontrahID);
        Paliwa->Open();
        if (!Paliwa->Eof()) {
          PaliwaIlosc += Paliwa->FieldByName("Ilosc")->AsCurrency();
          PaliwaVAT += Paliwa->FieldByName("WartVAT")->AsCurrency();
          PaliwaBrutto += Paliwa->FieldByName("WartBrutto")->AsCurrency();
          PaliwaRabat += Paliwa->FieldByName("RabatBrutto")->AsCurrency();
        }
      }
      // The block prints even without fuel rows; its fields then show an empty name and 0.00.
      return false;
    case 111:
      return Params.KontrahID != 0;
    case 112:
    case 113:
      return !Params.WgNrRej;
    case 114:
    case 115:
      return Params.WgNrRej;
    case 116:
      // Left out while the next document belongs to the same counterparty, so it prints only after
      // the last NumerRej group. It must be tested before block 3 changes KontrahGrupy.
      return !DokumentyAtEnd() &&
             SZDSKontrahKey(Dokumenty->FieldByName("KontrahNazwa")->AsString()) == KontrahGrupy;
    case 118:
      // Prints only in a list with lines, once field 1 has numbered a document in this group.
      // LpRej is still 1 before the first one.
      return !(Params.ZPozycjami && LpRej >= 2);
    default:
      return false;
  }
}

// Types 38 and 39 have fixed symbols that are not translated. An unlisted type prints as empty
// text.
std::string TSZDSTemplate::DokumentSymbol(int32_t TypDok) const {
  const Texts& t = UnitTexts();
  switch (TypDok) {
    case 1: return t.FV;
    case 3: return t.WZ;
    case 4: return t.RW;
    case 10: return t.FVK;
    case 29: return t.WZK;
    case 30: return t.RWK;
    case 38: return "NO";
    case 39: return "NOK";
    case 65: return t.AF;
    default: return {};
  }
}

namespace {

std::string Amount(Currency c) { return FmtKwota(c); }
std::string Quantity(Currency c) { return FmtIlosc(c); }

// Evaluating the field advances the counter, so a template that places it twice in a row skips
// numbers. After 65535 it wraps to 0.
std::string CounterText(uint16_t& counter) {
  std::string s = std::to_string(counter);
  counter += 1;
  return s;
}

// A failed load leaves the heading's name empty instead of stopping the printout.
std::string KontrahNazwa(int32_t id) {
  try {
    ObjectPtr<TKontrahRecObject> rec(new TKontrahRecObject(id));
    return rec->Kontrah != nullptr ? rec->Kontrah->Nazwa.Get() : std::string();
  } catch (...) {
    return {};
  }
}

}  // namespace

// Document and line fields read the current row unchecked, so templates may use them only in
// blocks where that query stands on a row. Fuel fields test for the end themselves. An unknown
// code gives empty text.
void TSZDSTemplate::GetStringForToken(TFieldToken* Token) {
  const Texts& t = UnitTexts();
  auto doc = [this](const char* field) { return Dokumenty->FieldByName(field); };
  auto line = [this](const char* field) { return Pozycje->FieldByName(field); };
  const bool fuelEnd = !Paliwa || !Paliwa->Active() || Paliwa->Eof();
  auto fuel = [this](const char* field) { return Paliwa->FieldByName(field)->AsCurrency(); };
  std::string s;
  switch (TokenCode(Token->Name)) {
    case 1: s = CounterText(LpRej); break;
    case 3: s = CounterText(LpOgolem); break;
    case 4: s = CounterText(LpKontrah); break;
    case 5: s = CounterText(LpPozycji); break;
    case 2: s = DokumentSymbol(doc("TypDok")->AsInteger()); break;
    case 11: s = Params.DlaAjenta ? GetAjentDane(0) : GetSprzedawcaDane(); break;
    case 13: s = GetDokumentyMiasto() + ": " + FmtDataPL(Now()); break;
    case 20: s = FmtDataPL(Params.DataOd); break;
    case 30: s = FmtCzas(Params.DataOd); break;
    case 40: s = FmtDataPL(Params.DataDo); break;
    case 50: s = FmtCzas(Params.DataDo); break;
    case 60: s = Params.DlaAjenta ? t.ZestDlaAjenta : t.ZestDlaWlasciciela; break;
    case 70: s = Params.KontrahID != 0 ? KontrahNazwa(Params.KontrahID) : t.WszyscyKontrah; break;
    case 99: s = GetUzytkownikNazwa(CurrentUserDesc.ID); break;
    case 100:
      // The lowest bit of StanDokumentu puts an "A" in front: state 5 with number 12 prints "A12".
      s = ((doc("StanDokumentu")->AsLargeInt() & 1) != 0 ? "A" : "") + doc("NrDok")->AsString();
      break;
    case 110: s = FmtData(doc("Data")->AsDateTime()); break;
    case 120: s = doc("KontrahNazwa")->AsString(); break;
    // Uses the stored key, unlike code 120: at the end of a group the cursor may already be on the
    // next counterparty. The name is therefore cut to the key width.
    case 121: s = KontrahGrupy; break;
    case 125: s = doc("DotyczyNrDok")->AsString(); break;
    case 130: s = doc("OdbiorcaDok")->AsString(); break;
    case 140: s = doc("NazwaFPl")->AsString(); break;
    case 150: s = Amount(doc("RazemWartosc")->AsCurrency()); break;
    case 160: s = Amount(doc("RazemVAT")->AsCurrency()); break;
    case 180:
    // Taken from the stored key for the same reason, so the group's footer still shows its own
    // number.
    case 181: s = NrRejGrupy; break;
    case 190: s = FormatFloat(",0", doc("LicznikKM")->AsFloat()); break;
    case 200: s = doc("NrKartaAuto")->AsString(); break;
    case 610: s = line("PozTowNazwa")->AsString(); break;
    case 630: s = line("JM")->AsString(); break;
    case 620: s = Quantity(line("Ilosc")->AsCurrency()); break;
    case 640: s = Amount(line("CenaJed")->AsCurrency()); break;
    case 650: s = Amount(line("WartBrutto")->AsCurrency()); break;
    case 660: s = Amount(line("WartVAT")->AsCurrency()); break;
    case 720: s = Quantity(RazemRejIlosc); break;
    case 750: s = Amount(RazemRejWartosc); break;
    case 760: s = Amount(RazemRejVAT); break;
    case 820: s = Quantity(RazemKontrIlosc); break;
    case 850: s = Amount(RazemKontrWartosc); break;
    case 860: s = Amount(RazemKontrVAT); break;
    case 920: s = Quantity(OgolemIlosc); break;
    case 950: s = Amount(OgolemWartosc); break;
    case 960: s = Amount(OgolemVAT); break;
    case 1010: s = fuelEnd ? std::string() : Paliwa->FieldByName("PozTowNazwa")->AsString(); break;
    case 1020: s = fuelEnd ? "0.00" : Amount(fuel("Ilosc")); break;
    case 1030: s = fuelEnd ? "0.00" : Amount(fuel("WartVAT")); break;
    case 1040: s = fuelEnd ? "0.00" : Amount(fuel("WartBrutto")); break;
    case 1050: s = fuelEnd ? "0.00" : Amount(fuel("RabatBrutto")); break;
    case 1060: s = fuelEnd ? "0.00" : Amount(fuel("WartBrutto") - fuel("WartVAT")); break;
    // These running totals are complete only after block 5 has passed its last row, so they belong
    // below it.
    case 1025: s = Amount(PaliwaIlosc); break;
    case 1035: s = Amount(PaliwaVAT); break;
    case 1045: s = Amount(PaliwaBrutto); break;
    case 1055: s = Amount(PaliwaRabat); break;
    case 1065: s = Amount(PaliwaBrutto - PaliwaVAT); break;
    default: break;
  }
  Token->SetString(s);
}

namespace {

// Both numbers use one template class and differ only in layout: 144 loads SZDSFPL.IMA and
// SZDSFPL.TOK, 51 the SZDS pair. Selection by payment form depends on Params.FormaPlID, not on the
// number.
uint16_t BuildSZDS(uint16_t ID, ObjectPtr<TPrintTemplate>& nPrintTemplate, ObjectPtr<TTemplateImage>& nTemplateImage,
                   ObjectPtr<TTokensFactory>& nTemplateControl) {
  const std::string name = ID == 144 ? "SZDSFPL" : "SZDS";
  return BuildPrintTemplate(ObjectPtr<TPrintTemplate>(new TSZDSTemplate(ID, PrintEngine)), name + ".IMA",
                            name + ".TOK", nPrintTemplate, nTemplateImage, nTemplateControl);
}

}  // namespace

void PTSZDSInitialization() {
  RegisterPrintTemp(51, BuildSZDS);
  RegisterPrintTemp(144, BuildSZDS);
}

// Assigning a fresh object releases the loaded translations and brings back the built-in texts,
// while the static object itself lives on until the program ends.
void PTSZDSFinalization() { UnitTexts() = Texts{}; }
