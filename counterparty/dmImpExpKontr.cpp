/*
 * Brings counterparties and the data that hangs on them from the head office to the station, and
 * holds the queries for the way back. The constructor builds the query components,
 * DataModuleCreate upgrades the station tables and prepares the frequent lookups, and
 * PobierzWszystko runs the steps so that referenced rows arrive first. A typical step reads rows
 * changed since the watermark, finds the station row by its CentralaID link or among unlinked rows
 * by name, plate or code, and writes it. The steps share FErrorMsg, which decides the report, and
 * FStepSkipped, which holds the watermark back.
 */
#include "counterparty/dmImpExpKontr.h"

#include "common/DebugUt.h"
#include "common/dmCSynch.h"
#include "common/dmImpExpRaportWykonania.h"
#include "counterparty/dmImpExpKontrShared.h"
#include "counterparty/upgAlterTable.h"
#include "platform/win/Clock.h"

using namespace impexpkontr;

// Nothing is opened here: the components get their SQL, and values are bound by the steps that use
// them. Some statements also carry &macros, whose text is set right after creation and which can
// be switched off one by one. The module owns the components, so none is freed by hand.
TdmImpExpKontr::TdmImpExpKontr(TComponent* AOwner) : TDBMultiSession(AOwner) {
  SetName("dmImpExpKontr");
  auto query = [this](const char* name, TOraSession* session, const std::string& sql) {
    auto* q = new TOraQuery(this);
    q->SetName(name);
    q->Session = session;
    q->SQL = sql;
    return q;
  };
  // A station query whose rows a step writes back; an edit locks its row at once.
  auto editable = [&](const char* name, const std::string& sql, const char* table, const char* key) {
    // Several of these selects carry computed columns or joined tables, so the table and the key
    // for writing back have to be named. The key need not be the column searched by:
    // SUPPLIER_PRODUCT is opened by global_id and written by ID.
    TOraQuery* q = query(name, OraSessionLocal, sql);
    q->UpdatingTable = table;
    q->KeyFields = key;
    q->LockMode = lmPessimistic;
    return q;
  };
  TOraSession* const L = OraSessionLocal;
  TOraSession* const C = OraSessionCentrala;

  // ------------------------------------------------- lookups by CentralaID
  oqKontrahLCID = query("oqKontrahLCID", L, "select ID from Kontrahent where CentralaID = :ID");
  // The local key of this table is GK_ID, so GetGrupaKontrahID reads that column where the other
  // lookups read ID.
  oqGrupaKontrahLCID = query("oqGrupaKontrahLCID", L, "select * from GrupyKontrah where CentralaID = :ID");
  oqAutoLCID = query("oqAutoLCID", L, "select ID from Auto where CentralaID = :CentralaID");
  oqKierowcaLCID = query("oqKierowcaLCID", L, "select ID from BOKierowca where CentralaID = :ID");
  oqBODzialLCID = query("oqBODzialLCID", L, "select ID from BODzial where CentralaID = :ID");
  oqMarkaLCID = query("oqMarkaLCID", L, "select * from BOMarka where CentralaID = :ID");
  oqFormaPlLCID = query("oqFormaPlLCID", L, "select * from FormPlat where CentralaID = :ID");
  oqKodKreskLCID = query("oqKodKreskLCID", L, "select ID from KodKreskowy where CentralaID = :ID");
  oqGrupaPozTowLCID = query("oqGrupaPozTowLCID", L, "select ID from GrupyPozTow where CentralaID = :ID");
  oqPozTowLCID = query("oqPozTowLCID", L, "select ID from PozTow where CentralaID = :ID");

  oq_GetTimeCentrala = query("oq_GetTimeCentrala", C, "SELECT SYSDATE as czas FROM DUAL");

  // ------------------------------------------------------ counterparties
  oqKontrahC = query("oqKontrahC", C,
                     "SELECT K.*, " + Rep("K.NIP") + " repNIP, " + Rep("K.Nazwa") + " repNazwa, " + Rep("KodPoczt") +
                         " repKodPoczt,opcje FROM KontrahentAkt K where DataH > :Data order by DataH");
  // One station row by its ID. PobierzKontrah also opens it with KID = 0, which gives it an empty
  // set whose columns it can inspect and into which it inserts a new counterparty.
  oqKontrahL = editable("oqKontrahL",
                        "SELECT K.*, " + Rep("K.NIP") + " repNIP, " + Rep("K.Nazwa") + " repNazwa, " +
                            Rep("KodPoczt") +
                            " repKodPoczt, nvl(K.CentralaID,0) nvlCentralaID,opcje FROM Kontrahent K WHERE ID = :KID",
                        "Kontrahent", "ID");
  // The match cascade: only station rows not linked yet (identifier 0) can
  // be adopted; each compared column upper-cased without separators.
  {
    auto same = [](const std::string& column, const char* param) {
      return " AND upper(" + Rep(column) + ") = upper(" + Rep(std::string(":") + param) + ")";
    };
    const std::string head = "SELECT K.ID FROM Kontrahent K WHERE upper(" + Rep("K.NIP") + ") = upper(" +
                             Rep(":NIP") + ") AND nvl(K.CentralaID,0) = :CentralaID";
    // The link is compared directly, without nvl, so a station row whose CentralaID is null cannot
    // match here whatever is bound. The NIP and name queries that follow read null as 0 and so do
    // find unlinked rows.
    oqKtCentralaIDL = query("oqKtCentralaIDL", L, "SELECT K.ID FROM Kontrahent K WHERE CentralaID = :CentralaID");
    oqKtNIPCentL = query("oqKtNIPCentL", L, head);
    oqKtNIPKodPocztCentL = query("oqKtNIPKodPocztCentL", L, head + same("KodPoczt", "KodPoczt"));
    oqKtNIPNazwaCentL = query("oqKtNIPNazwaCentL", L, head + same("K.Nazwa", "Nazwa"));
    oqKtNIPKodPocztNazwaCentL =
        query("oqKtNIPKodPocztNazwaCentL", L, head + same("KodPoczt", "KodPoczt") + same("K.Nazwa", "Nazwa"));
    oqKtNazwaCentL = query("oqKtNazwaCentL", L,
                           "SELECT K.ID FROM Kontrahent K WHERE upper(" + Rep("K.Nazwa") + ") = upper(" +
                               Rep(":Nazwa") + ") AND nvl(K.CentralaID,0) = :CentralaID");
  }
  oqFlotaKeltoC =
      query("oqFlotaKeltoC", C, "select * from Flota_Konto where KontrahentID=:KontrahentID and Flota_ON =1");
  oqImportC = query("oqImportC", C,
                    "select * from import where IDTypWlasny = :IDTypWlasny and IDRecWlasny = :IDRecWlasny");
  // Selected without a condition because PobierzObceID searches the whole table with Locate. Rows
  // are written back by the same three foreign columns that Locate compares, so those columns
  // together have to identify a row.
  oqImportL = editable("oqImportL", "select * from Import", "Import", "IDSourceObcy;IDTypObcy;IDRecObcy");
  oqCzyDostawcaC = query("oqCzyDostawcaC", C,
                         "select KontrahentID from KontrahentAkt where KontrahentID = :KontrahentID and "
                         "nvl(TypDostawcy,0) <> 0");

  // ------------------------------------------------------- dictionaries
  oqFormPlatC = query("oqFormPlatC", C,
                      "select F.*, " + Rep("F.Nazwa", "A ,.-\"") +
                          " repNazwa from FormaPlAkt F where F.DataH > :Data order by F.DataH");
  // nvlCentralaID turns a missing link into 0. That lets PobierzSlownik look for an unlinked row
  // with a single Locate on this column and the cleaned name; a null could not be searched for as
  // 0. The other station dictionaries below carry the same computed column for the same reason.
  oqFormPlatL = editable("oqFormPlatL",
                         "select F.*, nvl(F.CentralaID,0) nvlCentralaID, " + Rep("F.Nazwa", "A -,.\"") +
                             " repNazwa from FormPlat F",
                         "FormPlat", "ID");
  oqGrKontrahC = query("oqGrKontrahC", C,
                       "select K.*, " + Rep("K.Nazwa", "A -,.\"") +
                           " repNazwa from KontrahentGrupa K where K.DataH > :Data order by K.DataH");
  // Rows are written back by GK_ID: two station groups of one name are two rows.
  oqGrKontrahL = editable("oqGrKontrahL",
                          "select GK.*, nvl(GK.CentralaID,0) nvlCentralaID, " + Rep("GK.GK_Nazwa", "A -,.\"") +
                              " repGK_Nazwa from grupykontrah GK",
                          "GrupyKontrah", "GK_ID");
  oqMarkaC = query("oqMarkaC", C,
                   "select M.*, " + Rep("M.Nazwa", "A -,.\"") +
                       " repNazwa from Marka M where M.DataH > :Data order by M.DataH");
  oqMarkaL = editable("oqMarkaL",
                      "SELECT M.*, nvl(M.CentralaID,0) nvlCentralaID, " + Rep("M.MarkaNazwa", "A -,.\"") +
                          " repMarkaNazwa FROM BOMarka M",
                      "BOMarka", "ID");
  oqDzialC = query("oqDzialC", C,
                   "select D.*, " + Rep("D.Nazwa", "A -,.\"") +
                       " repNazwa from Dzial D where D.DataH > :Data order by D.DataH");
  // The station side also drops the asterisk from department names.
  oqDzialL = editable("oqDzialL",
                      "select D.*, nvl(D.CentralaID,0) nvlCentralaID, " + Rep("D.Nazwa", "A *-,.\"") +
                          " repNazwa from BoDzial D",
                      "BODzial", "ID");

  // ------------------------------------------------- drivers and vehicles
  oqKierowcaC = query("oqKierowcaC", C,
                      "select KR.*, " + Rep("KR.Nazwisko", "A ,.-\"") + " repNazwisko, " + Rep("KR.Imie", "A ,.-\"") +
                          " repImie from KierowcaAkt KR where KR.DataH > :Data order by DataH");
  // Station drivers with a change time whose counterparty exists: one row
  // by ID, and the candidates by link and, among unlinked ones, by name.
  {
    // The row query and both lookups share this text, so an ID that a lookup returns also passes
    // the conditions of the row query. If the conditions differed, the row query could come back
    // empty for an existing driver and PobierzKierowca would insert him a second time.
    const std::string driver = " from BOKierowca KR, Kontrahent K where KR.Data > :Data and KR.KontrahID = K.ID";
    oqKierowcaL = editable("oqKierowcaL",
                           "select KR.*, nvl(KR.CentralaID,0) nvlCentralaID, nvl(K.CentralaID,0) CKontrahID, " +
                               Rep("KR.Nazwisko", "A ,.-\"") + " repNazwisko, " + Rep("KR.Imie", "A ,.-\"") +
                               " repImie" + driver + " and KR.ID = :ID",
                           "BOKierowca", "ID");
    oqKierowcaCIDL = query("oqKierowcaCIDL", L, "select KR.ID" + driver + " and KR.CentralaID = :CentralaID");
    oqKierowcaNazwaL = query("oqKierowcaNazwaL", L,
                             "select KR.ID" + driver + " and nvl(KR.CentralaID,0) = 0 and upper(" +
                                 Rep("KR.Nazwisko", "A ,.-\"") + ") = upper(:repNazwisko) and upper(" +
                                 Rep("KR.Imie", "A ,.-\"") + ") = upper(:repImie)");
  }
  oqAutoC = query("oqAutoC", C,
                  "select A.*, " + Rep("A.NrRej", "A .-,\"") +
                      " repNrRej from AutoAkt A where A.DataH > :Data order by A.DataH");
  // translate maps A to itself and drops the other listed characters, which have no counterpart in
  // the last argument: 'WA 123-45' becomes 'WA12345'. The A is there because Oracle takes an empty
  // last argument for null and would then return null for every plate.
  oqAutoL = editable("oqAutoL",
                     "select A.*, nvl(A.CentralaID,0) nvlCentralaID, translate(A.NrRej,'A .-,\"','A') repNrRej "
                     "from Auto A where ID = :ID",
                     "Auto", "ID");
  oqACentralaIDL = query("oqACentralaIDL", L, "select A.ID,a.nrrej from Auto A where CentralaID = :CentralaID");
  oqANrRejCentL = query("oqANrRejCentL", L,
                        "select A.* from Auto A where nvl(CentralaID,0) = :CentralaID and "
                        "upper(translate(nvl(A.NrRej,0),'A .-,\"','A')) = upper(translate(:NrRej,'A .-,\"','A'))");
  oqCzyWSlownikuL = query("oqCzyWSlownikuL", L,
                          "select C.CECHAID, C.AKTYWNY, C.NAZWA Nazwa_Slownika, C.TYP , S.SLOWNIKID, S.NAZWA "
                          "from cecha C, slownik S where C.CECHAID = S.CECHAID and C.TYP = 2 and S.NAZWA = :NrRejN");
  oqKontrahRejL = query("oqKontrahRejL", L,
                        "select K.CENTRALAID CentID_Kontrah from Auto A, Kontrahent K where A.ID = :ID and "
                        "A.KONTRAHID = K.ID");

  // ---------------------------------------------------------------- codes
  oqKodC = query("oqKodC", C,
                 "select K.*, " + Rep("K.Kod", "A .-,\"") +
                     " repKod from KodKreskowyAkt K where K.DataH > :Data and TableID = :TableID order by K.DataH");
  oqKodL = editable("oqKodL",
                    "select K.*, " + Rep("K.KodKresk", "A .-,\"") + " repKod from KodKreskowy K where ID = :ID",
                    "KodKreskowy", "ID");
  oqKodCentralaIDL =
      query("oqKodCentralaIDL", L, "SELECT K.ID FROM KodKreskowy K WHERE nvl(CentralaID,0) = :CentralaID");
  // Separators are dropped on both sides but letter case counts, unlike in the plate comparison
  // above: 'ab-1' matches 'ab1' and does not match 'AB1'.
  oqKodKodCentL = query("oqKodKodCentL", L,
                        "select K.* from KodKreskowy K where nvl(CentralaID,0) = :CentralaID and "
                        "translate(K.KodKresk,'A .-,\"','A') = translate(:Kod,'A .-,\"','A')");
  // Created without SQL. PobierzKod puts in the text for driver codes or for vehicle codes and
  // prepares it then, because the owner of a code sits in a different table for each kind.
  oqPobKontrahID = query("oqPobKontrahID", C, "");

  // ------------------------------------------------- card holders, messages
  oqOdbiorcaC = query("oqOdbiorcaC", C,
                      "select O.*, KK.RecID KontrahentID from Odbiorca O, KodKreskowyAkt KK where O.DataH > :Data "
                      "and O.KodKreskID = KK.KodKreskowyID order by O.DataH");
  oqOdbiorcaL = editable("oqOdbiorcaL",
                         "select O.*, nvl(KK.CentralaID,0) KodKreskowyCentralaID, nvl(K.CentralaID,0) "
                         "KontrahentCentralaID from Odbiorca O left join KodKreskowy KK on O.KodKreskID = KK.ID and "
                         "KK.TableID = 1 left join Kontrahent K on KK.RecID = K.ID where O.ID = :ID",
                         "Odbiorca", "ID");
  oqOdCIDL = query("oqOdCIDL", L, "select O.ID from Odbiorca O where O.CID = :CentralaID");
  {
    auto rep = [](const std::string& e) { return "upper(" + Rep(e, "A -.,\"") + ")"; };
    oqOdImieNazwKodPocztCIDL =
        query("oqOdImieNazwKodPocztCIDL", L,
              "select O.ID from Odbiorca O where O.CID = :CentralaID and " + rep("O.KodPoczt") + " = " +
                  rep(":KodPoczt") + " and " + rep("O.Imie") + " = " + rep(":Imie") + " and " + rep("O.Nazwisko") +
                  " = " + rep(":Nazwisko"));
  }
  // A message reaches the cards of its one addressing: a card, a
  // counterparty's active cards, a group's counterparties' active cards, or
  // every card.
  const std::string addressed =
      " from OdbiorcaKomunikat OK, KodKreskowyAkt KK left join KontrahentAkt K on KK.TableID = 1 and "
      "K.KontrahentID = KK.RecID";
  // The tests for 0 make the four branches exclude one another, and the narrowest filled field
  // wins. A message with KodKreskowyID = 0, KontrahentID = 7 and GrupaKontrahentID = 3 goes to the
  // cards of counterparty 7, because the group branch asks for KontrahentID = 0.
  const std::string addressing =
      " ((OK.KodKreskowyID > 0 and KK.KodKreskowyID = OK.KodKreskowyID &Aktywne) or "
      "(OK.KodKreskowyID = 0 and OK.KontrahentID > 0 and KK.TableID = 1 and KK.RecID = OK.KontrahentID &Aktywne "
      "&AktywneKarty) or "
      "(OK.KodKreskowyID = 0 and OK.KontrahentID = 0 and OK.GrupaKontrahentID > 0 and KK.TableID = 1 and "
      "K.GrupaID = OK.GrupaKontrahentID &Aktywne &AktywneKarty) or "
      "(OK.KodKreskowyID = 0 and OK.KontrahentID = 0 and OK.GrupaKontrahentID = 0))";
  oqOdbKomModC = query("oqOdbKomModC", C,
                       "select distinct OK.OdbiorcaKomunikatID" + addressed + " where" + addressing +
                           " &Kontrahent &Data order by OK.OdbiorcaKomunikatID");
  // Every bound is off at its sentinel: 1899-12-30 for dates, 0 for amounts;
  // a card without transactions counts as amounts of 0.
  auto bounds = [](const char* value, const char* od, const char* doo) {
    // Both comparisons are strict, and a bound of 0 is switched off by the second half of its
    // condition. With BruttoOd = 100 and BruttoDo = 0 an amount of 150 passes, 100 does not, and
    // there is no upper limit.
    return std::string(" and (nvl(T.") + value + ",0) > OK." + od + " or OK." + od + " = 0) and (nvl(T." + value +
           ",0) < OK." + doo + " or OK." + doo + " = 0)";
  };
  // The outer join to TransNaKarte keeps cards without transactions. Their T.Data is null and
  // fails the date range, so they pass just when all six amount bounds are 0; in that case the
  // transaction dates play no part for other cards either. distinct folds the several transaction
  // rows of one card into one result row.
  oqOdbKomC = query("oqOdbKomC", C,
                    "select distinct OK.Aktywny, OK.OdbiorcaKomunikatID, KK.KodKreskowyID, OK.Komunikat, OK.DataOd, "
                    "OK.DataDo" + addressed +
                        " join Odbiorca O on O.KodKreskID = KK.KodKreskowyID "
                        "left join TransNaKarte T on T.KodKreskowyID = KK.KodKreskowyID where" + addressing +
                        " and (OK.DataUrOd = :Pusta or O.DataUrodzenia > OK.DataUrOd)"
                        " and (OK.DataUrDo = :Pusta or O.DataUrodzenia < OK.DataUrDo)"
                        " and (OK.Miejsce is null or OK.Miejsce = O.Miejsce)"
                        " and (OK.Plec = 'A' or OK.Plec = O.Plec)"
                        " and (OK.StacjaID = 0 or OK.StacjaID = :StacjaID)"
                        " and (OK.DataMod = :Pusta or O.DataH > OK.DataMod)"
                        " and ((T.Data >= OK.DataTOd and T.Data <= OK.DataTDo) or (OK.BruttoOd = 0 and "
                        "OK.BruttoDo = 0 and OK.BruttoBezRabatuOd = 0 and OK.BruttoBezRabatuDo = 0 and "
                        "OK.IloscOd = 0 and OK.IloscDo = 0))" +
                        bounds("Brutto", "BruttoOd", "BruttoDo") +
                        bounds("BruttoBezRabatu", "BruttoBezRabatuOd", "BruttoBezRabatuDo") +
                        bounds("Ilosc", "IloscOd", "IloscDo") +
                        " &Kontrahent &Data order by OK.OdbiorcaKomunikatID, KK.KodKreskowyID");
  // Both queries get the text of all four macros here. Which conditions take effect is then a
  // matter of the Active flag of a macro, so a filter can be dropped and brought back without
  // building the SQL again.
  for (TOraQuery* q : {oqOdbKomModC, oqOdbKomC}) {
    q->MacroByName("Kontrahent")->Value = "  and KK.RecID = :KontrahentID and KK.TableID = 1";
    q->MacroByName("Data")->Value = "  and OK.DataH > :Data";
    q->MacroByName("Aktywne")->Value = "and OK.Aktywny = 1";
    q->MacroByName("AktywneKarty")->Value = "and KK.Aktywny = 1";
  }
  // Which messages changed does not depend on whether they are active.
  oqOdbKomModC->MacroByName("Aktywne")->Active = false;
  oqOdbKomModC->MacroByName("AktywneKarty")->Active = false;
  osDelOdbKomCIDL = query("osDelOdbKomCIDL", L, "delete from OdbiorcaKomunikat where CentralaID = :CentralaID");
  osDelKomKontrahL = query("osDelKomKontrahL", L,
                           "delete from OdbiorcaKomunikat AS OK where OK.CentralaID = :CentralaID and exists (select "
                           "KK.ID from KodKreskowy KK, Kontrahent K where KK.ID = OK.KodKreskowyID and KK.TableID = 1 "
                           "and KK.RecID = K.ID and K.CentralaID = :KontrahentID)");
  osInsOdbKomL = query("osInsOdbKomL", L,
                       "insert into OdbiorcaKomunikat (ODBIORCAKOMUNIKATID, CENTRALAID, KOMUNIKAT, DATAOD, DATADO, "
                       "KODKRESKOWYID) values (0, :CENTRALAID, :KOMUNIKAT, :DATAOD, :DATADO, :KODKRESKOWYID)");
  // A message without an end date has no moment at which it expires, so it stays however old it
  // is.
  osDelOldKomL =
      query("osDelOldKomL", L, "delete from OdbiorcaKomunikat where DataDo < :Data and not (DataDo is null)");

  // ------------------------------------------------------- links, limits
  oqAutoKierowcaC =
      query("oqAutoKierowcaC", C, "SELECT * from AutoKierowca WHERE DataH > :Data ORDER BY DataH");
  oqAutoKierowcaL = query("oqAutoKierowcaL", L,
                          "SELECT * FROM PAutoKierowca WHERE AutoID = :AUTOID AND KierowcaID = :KIEROWCAID");
  oqAutoKierowcaL->KeyFields = "AUTOID;KIEROWCAID";
  oqLimityC = query("oqLimityC", C, "select * from Limity where DataH > :Data order by DataH");
  oqLimityL = editable("oqLimityL", "select * from Limity where ID = :ID", "Limity", "ID");
  oqLimityCIDL = query("oqLimityCIDL", L, "select ID from Limity where CentralaID = :CentralaID");
  // All six columns are compared with plain equality, so a limit is found just when the whole
  // combination agrees. A station row with null in one of these columns does not match, not even
  // when 0 is bound for it.
  oqLimityFindL = query("oqLimityFindL", L,
                        "select ID from Limity where KontrahID = :KontrahID and AutoID = :AutoID and "
                        "KierowcaID = :KierowcaID and TypPozTow = :TypPozTow and GrupaPozTowID = :GrupaPozTowID and "
                        "PozTowID = :PozTowID");

  // ------------------------------------------------------------ discounts
  oqStacjaC = query("oqStacjaC", C, "select GrStacjaID from Stacja where StacjaID = :StacjaID");
  oqRabatGrStacjaL =
      query("oqRabatGrStacjaL", L, "select ID from Rabaty where StacjaTyp = 2 and not(StacjaID = :StacjaID)");
  oqRabatGrupyL = query("oqRabatGrupyL", L, "select ID from Rabaty where StacjaTyp = 2 and StacjaID = :StacjaID");
  // Uses the condition of oqRabatGrStacjaL above, so that query lists the rows this statement
  // deletes. The two conditions have to be changed together.
  osDelRabatGrupyStacji =
      query("osDelRabatGrupyStacji", L, "delete from Rabaty where StacjaTyp = 2 and not(StacjaID = :StacjaID)");
  // Three sources are joined: discounts for all stations (StacjaID = 0), those of this station and
  // those of its station group. &Data stands in each of the three parts because a condition
  // outside the union could not refer to R. Sorting by Aktywny puts rows holding 0 before rows
  // holding 1, so switched-off discounts are read first.
  oqRabatyC = query("oqRabatyC", C,
                    "select * from (select R.* from Rabaty R where R.StacjaID = 0 &Data union "
                    "select R.* from Rabaty R where R.StacjaID = :StacjaID and R.StacjaTyp = 1 &Data union "
                    "select R.* from Rabaty R, Stacja S where R.StacjaTyp = 2 and R.StacjaID = S.GrStacjaID "
                    "and S.StacjaID = :StacjaID &Data) where 1 = 1 order by Aktywny, StacjaTyp desc");
  oqRabatyC->MacroByName("Data")->Value = "   and R.DataH > :Data";
  oqRabatyL = editable("oqRabatyL",
                       "select ID, KONTRAHID, POZTOWID, RABATPROCENTOWY, RABATWARTOSC, TYP, KONTRAHTYP, RABATSTALYON, "
                       "RABATZMIENNYON, SUMOWACRABATY, RABATZMIENNYPROCENTOWY, RABATZMIENNYWARTOSC, "
                       "RABATWARTOSCMAX, OBROTYILOSCON, OBROTYSTART, OBROTYDELTA, OBROTYOKRES, CENTRALAID, DATAOD, "
                       "DATADO, DNI, GODZOD, GODZDO, STACJATYP, STACJAID from rabaty where ID = :ID",
                       "Rabaty", "ID");
  // A station's own discount is never deleted by the download.
  oqRabatyL->SQLDelete = "DELETE FROM RABATY WHERE NVL(CENTRALAID, 0) <> 0 AND ID = :Old_ID";
  oqRabatyCIDL = query("oqRabatyCIDL", L, "select ID from Rabaty where CentralaID = :CentralaID");
  oqRabatyFindL = query("oqRabatyFindL", L,
                        "select ID from Rabaty where KontrahID = :KontrahID and PozTowID = :PozTowID and Typ = :Typ "
                        "and KontrahTyp = :KontrahTyp");

  // ----------------------------------------------------------------- tags
  {
    const std::string cols =
        "select C.CechaID CechaCID, C.Nazwa CechaNazwa, C.Aktywny CechaAktywny, S.Nazwa SlownikNazwa, "
        "S.Aktywny SlownikAktywny, S.Kod SlownikKod, SP.SlownikiPowiazaniaID, SP.SlownikiID, SP.TableID, SP.RecID, "
        "SP.Aktywny, SP.Opcje, SP.DataH from Cechy C, Slowniki S, SlownikiPowiazania SP";
    const std::string join = " where C.Typ = 4 and S.CechaID = C.CechaID and SP.SlownikiID = S.SlownikiID";
    // The first half reads tags attached to a counterparty itself (TableID 1), the second those
    // attached to its group (TableID 101). The outer select is there so that one order by DataH
    // covers both halves of the union.
    oqKontrahTagC = query("oqKontrahTagC", C,
                          "select * from (" + cols + join + " and SP.TableID = 1 &Data &Kontrahent union " + cols +
                              " &KontrahentAktTable" + join + " and SP.TableID = 101 &Data &KontrahentGrupa) "
                              "where 1 = 1 order by DataH");
    oqKontrahTagC->MacroByName("Data")->Value = "and SP.DataH > :Data";
    oqKontrahTagC->MacroByName("Kontrahent")->Value = "and SP.RecID = :KontrahentID and SP.TableID = 1";
    // This macro and KontrahentGrupa belong together: the group condition refers to K, and K is in
    // the from list just while this macro is active. Switching one of them without the other
    // leaves invalid SQL or an unconstrained join.
    oqKontrahTagC->MacroByName("KontrahentAktTable")->Value = ", KontrahentAkt K";
    oqKontrahTagC->MacroByName("KontrahentGrupa")->Value =
        "and SP.RecID = K.GrupaID and K.KontrahentID = :KontrahentID and SP.TableID = 101";
  }
  oqCechaLCID = query("oqCechaLCID", L, "select CechaID from Cecha where CentralaID = :ID");
  oqSlownikLCID = query("oqSlownikLCID", L, "select SlownikID from Slownik where CentralaID = :ID");
  // The literal 0 in the values says nothing about the key under which the row ends up. The
  // returning clause reads that key back, so that links to the new entry can be written with it.
  oqInsSlownikL = query("oqInsSlownikL", L,
                        "insert into SLOWNIK (SLOWNIKID, NAZWA, CECHAID, KOD, CENTRALAID, AKTYWNY, OPCJE) values "
                        "(0, :NAZWA, :CECHAID, :KOD, :CENTRALAID, :AKTYWNY, :OPCJE) returning SLOWNIKID into "
                        ":SLOWNIKID");
  oqSlownikiPowiazaniaCIDL =
      query("oqSlownikiPowiazaniaCIDL", L, "select * from SlownikiPowiazania where CentralaID = :CentralaID");
  oqSlownikiPowiazaniaSlownikIDRecIDL =
      query("oqSlownikiPowiazaniaSlownikIDRecIDL", L,
            "select * from SlownikiPowiazania where RecID = :RecID and TableID = :TableID and SlownikiID = :SlownikID");
  osInsSlownikiPowiazaniaL =
      query("osInsSlownikiPowiazaniaL", L,
            "insert into SlownikiPowiazania (SLOWNIKIPOWIAZANIAID, SLOWNIKIID, TABLEID, RECID, AKTYWNY, CENTRALAID, "
            "OPCJE) values (0, :SLOWNIKIID, :TABLEID, :RECID, :AKTYWNY, :CENTRALAID, :OPCJE)");
  osUpdSlownikiPowiazaniaL =
      query("osUpdSlownikiPowiazaniaL", L,
            "update SlownikiPowiazania set SLOWNIKIID = :SLOWNIKIID, TABLEID = :TABLEID, RECID = :RECID, AKTYWNY = "
            ":AKTYWNY, CENTRALAID = :CENTRALAID, OPCJE = :OPCJE where SLOWNIKIPOWIAZANIAID = :SLOWNIKIPOWIAZANIAID");
  oqTermPlatC = query("oqTermPlatC", C, "select * from TermPlat");
  oqTermPlatL = query("oqTermPlatL", L, "select * from TermPlat");

  // ------------------------------------------------------------ suppliers
  oqC_Supplier = query("oqC_Supplier", C,
                       "Select * from SUPPLIER_STATION where station_id= :station_id and version_date > :LastDate "
                       "AND ACTIVE=1");
  oqC_SupplierProduct =
      query("oqC_SupplierProduct", C, "SELECT * FROM SUPPLIER_PRODUCT WHERE SUPPLIER_ID = :SUPPLIER_ID AND ACTIVE=1 &time");
  // With the macro active the query gives the products of a supplier changed since :LastDate; with
  // it switched off it gives the supplier's whole active list, and :LastDate drops out of the
  // statement.
  oqC_SupplierProduct->MacroByName("time")->Value = "AND version_date > :LastDate";
  // Products changed since the watermark of every supplier of the station.
  oqC_CheckSupplierProduct = query("oqC_CheckSupplierProduct", C,
                                   "SELECT sp.* FROM SUPPLIER_STATION SS JOIN SUPPLIER_PRODUCT SP ON "
                                   "SP.SUPPLIER_ID=SS.SUPPLIER_ID WHERE SS.STATION_ID = :stationID and "
                                   "sp.version_date > :version_date");
  oqL_SupplierProduct = editable("oqL_SupplierProduct", "select * from SUPPLIER_PRODUCT where global_id = :GLOBAL_ID",
                                 "SUPPLIER_PRODUCT", "ID");
  oq_GetProductLocalId = query("oq_GetProductLocalId", L, "select id from POZTOW where centralaId = :GlobalId");
  oq_GetSupplierLocalId = query("oq_GetSupplierLocalId", L, "select id from kontrahent where centralaId = :GlobalId");

  // ---------------------------------------------------------------- upload
  oqKontrahLNowy = query("oqKontrahLNowy", L,
                         "select K.*, nvl(K.CentralaID,0) nvlCentralaID, nvl(GK.CentralaID,0) GKCentralaID, "
                         "nvl(FP.CentralaID,0) FPCentralaID, nvl(KP.CentralaID,0) PlatnikCentralaID from Kontrahent K "
                         "left join GrupyKontrah GK on GK.GK_ID = K.GK_ID left join FormPlat FP on FP.ID = K.FormaPl "
                         "left join Kontrahent KP on KP.ID = K.PlatnikID where nvl(K.Data, :Daleko) > :Data "
                         "order by K.Data");
  {
    const char* cols[] = {"KONTRAHENTHID", "AKTYWNY", "KONTRAHENTID", "NAZWA", "NAZWASKR", "LOGO", "NIP", "REGON",
                          "MIEJSCOWOSC", "KODPOCZT", "ULICANUMER", "KONTO", "RODZAJ", "TYPDOSTAWCY", "TYPODBIORCY",
                          "TERMINPL", "TYPKONTRAH", "FORMAPL", "PLATNIKID", "DEFTYPDOK", "POCZTA", "GRUPAID", "DATAH",
                          "OPCJE", "KOD", "GRUPAFAKTUROWANIAID", "HANDLOWIECID", "TYPPLATNOSCIFLOTOWEJ", "KONTOID",
                          "INFO", "EMAIL", "TELEFON", "FIRMA", "KODKRAJU", "EXTERNALCODE1", "EXTERNALCODE2"};
    std::string names, values;
    // Column names and placeholders are built from one list, so the two sides of the insert cannot
    // get out of step: the first two entries give 'KONTRAHENTHID, AKTYWNY' and ':KONTRAHENTHID,
    // :AKTYWNY'. A new column needs one entry here and a value bound by the code that runs the
    // insert.
    for (const char* c : cols) {
      names += std::string(names.empty() ? "" : ", ") + c;
      values += std::string(values.empty() ? ":" : ", :") + c;
    }
    // The returning clause fetches two keys: that of the inserted row and that of the
    // counterparty. The second is the one the downloads compare with CentralaID at the station.
    osqInsKontrahC = query("osqInsKontrahC", C,
                           "insert into KONTRAHENTH (" + names + ") values (" + values +
                               ") returning KONTRAHENTHID, KONTRAHENTID into :KONTRAHENTHID, :KONTRAHENTID");
  }
  osqUpdateKontrahL = query("osqUpdateKontrahL", L, kLinkKontrah.sql);
  oqKontrahC1 = query("oqKontrahC1", C,
                      "select K.*, " + Rep("K.NIP") + " repNIP, " + Rep("K.Nazwa") + " repNazwa, " +
                          Rep("K.KodPoczt") + " repKodPoczt from KontrahentAkt K where KontrahentID = :ID");
  {
    auto same = [](const char* column, const char* param) {
      return std::string(" and upper(") + Rep(column) + ") = upper(" + Rep(std::string(":") + param) + ")";
    };
    // The condition 1 = 1 lets each further condition start with 'and', so the variants are made
    // by appending. The head also renames the key column to ID.
    const std::string head = "select KontrahentID ID, DataH from KontrahentAkt where 1 = 1";
    oqKtNIPKodPocztNazwaC = query("oqKtNIPKodPocztNazwaC", C,
                                  head + same("NIP", "NIP") + same("KodPoczt", "KodPoczt") + same("Nazwa", "Nazwa"));
    oqKtNIPKodPocztC = query("oqKtNIPKodPocztC", C, head + same("NIP", "NIP") + same("KodPoczt", "KodPoczt"));
    oqKtNIPNazwaC = query("oqKtNIPNazwaC", C, head + same("NIP", "NIP") + same("Nazwa", "Nazwa"));
    oqKtNIPC = query("oqKtNIPC", C, head + same("NIP", "NIP"));
    // This query does not use the common head: its key column is called KontrahentID, while the
    // four queries above return it as ID. Code reading the result has to ask for the right name.
    oqKtNazwaC = query("oqKtNazwaC", C,
                       "select KontrahentID, DataH from KontrahentAkt where 1 = 1" + same("Nazwa", "Nazwa"));
  }
  {
    auto norm = [](const std::string& e) { return "upper(" + Rep(e) + ")"; };
    const std::string ho = norm("Nazwa") + " || " + norm("KodPoczt") + " || " + norm("Miejscowosc");
    const std::string arg = norm(":Nazwa") + " || " + norm(":KodPoczt") + " || " + norm(":Miejscowosc");
    // Name, postal code and town are normalised, joined into one string and compared as a whole,
    // so a difference in one part can be outweighed by agreement in the others. The function
    // returns a whole number from 0 to 100, which is the scale :MinPodobienstwo has to use.
    const std::string sim = "UTL_MATCH.JARO_WINKLER_SIMILARITY(" + ho + ", " + arg + ")";
    // Replacing a missing NIP with 'BRAK' on both sides lets two rows without a NIP be compared,
    // since null does not equal null in SQL. A row with a NIP and one without stay apart. Sorting
    // by the second column, descending, puts the closest candidate first.
    oqPodobne = query("oqPodobne", C,
                      "select KontrahentID, " + sim + " Podobienstwo from KontrahentAkt where " + sim +
                          " >= :MinPodobienstwo and nvl(" + norm("NIP") + ", 'BRAK') = nvl(" + norm(":NIP") +
                          ", 'BRAK') order by 2 desc");
  }
  // Vehicles go out with the head-office keys of their owner, department and brand.
  oqAutoLNowy = query("oqAutoLNowy", L,
                      "select A.*, nvl(A.CentralaID,0) nvlCentralaID, nvl(K.CentralaID,0) CKontrahID, "
                      "nvl(D.CentralaID,0) CDzialID, nvl(M.CentralaID,0) CMarkaID from Auto A left join Kontrahent K "
                      "on K.ID = A.KontrahID left join BODzial D on D.ID = A.DzialID left join BOMarka M on "
                      "M.ID = A.MarkaID where A.Data > :Data order by A.Data");
  oqAutoCFind = query("oqAutoCFind", C, "select * from AutoAkt where DataH > :Data and AutoID = :AutoID");
  oqInsAutoC = query("oqInsAutoC", C,
                     "insert into AUTOH (AUTOHID, AKTYWNY, AUTOID, NRREJ, NRINW, JEDNAKARTA, DZIALID, KONTRAHENTID, "
                     "MARKAID, PIN, MPK, DATAH, DokKas) values (:AUTOHID, :AKTYWNY, :AUTOID, :NRREJ, :NRINW, "
                     ":JEDNAKARTA, :DZIALID, :KONTRAHENTID, :MARKAID, :PIN, :MPK, :DATAH, :DokKas) returning AUTOHID, "
                     "AUTOID into :AUTOHID, :AUTOID");
  osqUpdateAutoL = query("osqUpdateAutoL", L, kLinkAuto.sql);
  // Groups without a change time are returned whatever watermark is bound, since a comparison with
  // null would otherwise leave them out for good.
  oqGrKontrahLNowy = query("oqGrKontrahLNowy", L,
                           "select GK.*, nvl(GK.CentralaID,0) nvlCentralaID from GrupyKontrah GK where GK.Data > :Data "
                           "or GK.Data is null order by GK.Data");
  oqGrKontrahCImp = query("oqGrKontrahCImp", C, "select * from KontrahentGrupa where KontrahentGrupaID = :ID");
  oqGrKontrahCImp->UpdatingTable = "KontrahentGrupa";
  oqGrKontrahCImp->KeyFields = "KontrahentGrupaID";
  oqKodLNowy = query("oqKodLNowy", L,
                     "select KK.*, nvl(KK.CentralaID,0) nvlCentralaID, nvl(K.CentralaID,0) CKontrahID, "
                     "nvl(A.CentralaID,0) CAutoID from KodKreskowy KK left join Kontrahent K on K.ID = KK.RecID "
                     "left join Auto A on A.ID = KK.DodID where KK.Data > :Data and KK.TableID = :TableID "
                     "order by KK.Data");
  osqInsKodC = query("osqInsKodC", C,
                     "insert into KODKRESKOWYH (KODKRESKOWYHID, KODKRESKOWYID, AKTYWNY, TABLEID, RECID, KOD, KOD_EMB, "
                     "STACJAID, UZYTKOWNIKID, DATAH, DODID) values (:KODKRESKOWYHID, :KODKRESKOWYID, :AKTYWNY, "
                     ":TABLEID, :RECID, :KOD, :KOD_EMB, :STACJAID, :UZYTKOWNIKID, :DATAH, :DODID) returning "
                     "KODKRESKOWYHID, KODKRESKOWYID into :KODKRESKOWYHID, :KODKRESKOWYID");
  osqUpdateKodL = query("osqUpdateKodL", L, kLinkKod.sql);
  // The inner joins drop a card holder whose card or counterparty is not at the station. A card or
  // counterparty that is there but has a null link comes back as -1, which keeps it distinct from
  // a stored 0.
  oqOdbiorcaLNowy = query("oqOdbiorcaLNowy", L,
                          "select O.*, nvl(O.CID,0) nvlCentralaID, nvl(KK.CentralaID,-1) CKodKreskID, "
                          "nvl(K.CentralaID,-1) CKontrahentID from Odbiorca O, KodKreskowy KK, Kontrahent K where "
                          "O.KodKreskID = KK.ID and KK.RecID = K.ID and KK.TableID = 1 and O.Data > :Data "
                          "order by O.Data");
  osUpdOdbiorcaL = query("osUpdOdbiorcaL", L, kLinkOdbiorca.sql);
  osqUpdateGrKontrahL = query("osqUpdateGrKontrahL", L, kLinkGrupy.sql);
  // What the upload links back, recorded at the head office with the rows.
  osInsPowiazanieC = query("osInsPowiazanieC", C,
                           "insert into PowiazaniaStacji (StacjaID, Tabela, StacjaRecID, CentralaID, DataStacji, DataH) "
                           "values (:StacjaID, :Tabela, :StacjaRecID, :CentralaID, :DataStacji, :DataH)");
  oqPowiazaniaC = query("oqPowiazaniaC", C,
                        "select Tabela, StacjaRecID, CentralaID, DataStacji, DataH from PowiazaniaStacji "
                        "where StacjaID = :StacjaID order by Tabela, StacjaRecID");
  osDelPowiazaniaC = query("osDelPowiazaniaC", C, "delete from PowiazaniaStacji where StacjaID = :StacjaID");
  {
    // The insert pairs columns and values by position. A column added to this list needs its
    // placeholder at the same place in the values list, and the update below names its columns
    // separately, so it needs the column as well.
    const std::string cols = "KODKRESKID, IMIE, NAZWISKO, MIASTO, KODPOCZT, ULICANR, POCZTA, EMAIL, TELEFON, PLEC, "
                             "DATAURODZENIA, MIEJSCE, DATAH";
    osInsOdbiorcaC = query("osInsOdbiorcaC", C,
                           "insert into ODBIORCA (ODBIORCAID, " + cols +
                               ") values (:ODBIORCAID, :KODKRESKID, :IMIE, :NAZWISKO, :MIASTO, :KODPOCZT, :ULICANR, "
                               ":POCZTA, :EMAIL, :TELEFON, :PLEC, :DATAURODZENIA, :MIEJSCE, :DATAH) returning "
                               "ODBIORCAID into :ODBIORCAID");
    osUpdOdbiorcaC = query("osUpdOdbiorcaC", C,
                           "update ODBIORCA set KODKRESKID = :KODKRESKID, IMIE = :IMIE, NAZWISKO = :NAZWISKO, MIASTO = "
                           ":MIASTO, KODPOCZT = :KODPOCZT, ULICANR = :ULICANR, POCZTA = :POCZTA, EMAIL = :EMAIL, "
                           "TELEFON = :TELEFON, PLEC = :PLEC, DATAURODZENIA = :DATAURODZENIA, MIEJSCE = :MIEJSCE, "
                           "DATAH = :DATAH where ODBIORCAID = :ODBIORCAID");
  }
}

TdmImpExpKontr::~TdmImpExpKontr() = default;

namespace {
// The queries prepared once per worker, in their order.
std::vector<TOraQuery*> PreparedOnce(TdmImpExpKontr& w) {
  // DataModuleCreate and DataModuleDestroy walk this one list, so a query added here is both
  // prepared and released. Queries whose SQL is replaced during a step, such as oqPobKontrahID,
  // are prepared by that step and do not belong here.
  return {w.oqKtCentralaIDL, w.oqKtNIPKodPocztCentL, w.oqKtNIPCentL, w.oqKtNazwaCentL, w.oqKtNIPNazwaCentL,
          w.oqKtNIPKodPocztNazwaCentL, w.oqKontrahLCID, w.oqAutoLCID, w.oqKierowcaLCID, w.oqPozTowLCID,
          w.oqGrupaPozTowLCID, w.oqBODzialLCID, w.oqGrupaKontrahLCID, w.oqMarkaLCID, w.oqFormaPlLCID,
          w.oqACentralaIDL, w.oqANrRejCentL, w.oqKodCentralaIDL, w.oqKodKodCentL, w.oqFlotaKeltoC, w.oqImportC,
          w.oqCzyDostawcaC, w.oqKtNIPKodPocztC, w.oqKtNIPC, w.oqKtNazwaC, w.oqKtNIPNazwaC, w.oqKtNIPKodPocztNazwaC,
          w.oqOdbKomC, w.oqOdbKomModC};
}
}  // namespace

// The order matters. Without a connection the method stops before the upgrade, and nothing is
// prepared. The lookups are prepared after AlterTables, because preparing checks a statement
// against the tables as they stand then. A failed upgrade does not stop the creation; it is kept
// in FUpgradeError, on which PobierzWszystko later refuses to run.
void TdmImpExpKontr::DataModuleCreate() {
  TDBMultiSession::DataModuleCreate();
  // Times are counted in days, so this means one year back. It is a starting value: PobierzDate
  // replaces it with the stored watermark once a connection exists.
  FImpOdDaty = Now() - 365;
  FExpOdDaty = 0;
  currentTimeStamp = Now();
  if (!CheckSyncModeAndConnect()) return;
  auto* upg = Create<TupgAlterTable>(this);
  upg->DBSession = OraSessionLocal;
  if (!upg->AlterTables()) {
    FUpgradeError = upg->ErrorMessage;
    MakeLog(upg->ErrorMessage, true);
  }
  for (TOraQuery* q : PreparedOnce(*this)) {
    if (!q->Prepared()) q->Prepare();
  }
}

void TdmImpExpKontr::DataModuleDestroy() {
  for (TOraQuery* q : PreparedOnce(*this)) {
    // Each query has its own handler, so that one which cannot be released, for example after a
    // lost connection, does not keep the rest or the base class from cleaning up.
    try {
      if (q->Prepared()) q->Unprepare();
    } catch (...) {
    }
  }
  TDBMultiSession::DataModuleDestroy();
}

// ------------------------------------------------------------------ helpers

void TdmImpExpKontr::MakeLog(const std::string& aLog, bool TimeStamp) {
  std::string line = aLog;
  if (TimeStamp) {
    const TDateTime now = Now();
    // The difference of two times is in days, hence the factor 86400. The small addition guards
    // whole seconds against rounding: a 5 second gap computed as 4.9999999 would otherwise be
    // logged as 4.
    const auto seconds = static_cast<int64_t>(std::floor((now - currentTimeStamp) * 86400.0 + 1e-6));
    line += "  [czas:" + Num(seconds) + "]";
    // The clock restarts at a stamped line and not at a plain one, so the figure is the time since
    // the last stamped line, whatever was logged in between.
    currentTimeStamp = now;
  }
  WriteLogMode(kImpExpKontrahLog, line, 0, 21);
}

// Messages pile up in one string, each led by a bar. An empty string is what ZapiszRaport takes
// for success, so even a short text added here turns the report of the pass into a failure.
void TdmImpExpKontr::AddErrorMsg(const std::string& msg) { FErrorMsg += "| " + msg; }

// For trouble that costs one row or one field. It does not raise, so the calling loop goes on with
// the next row, yet the pass is reported as not done because the text lands in FErrorMsg.
void TdmImpExpKontr::NoteRowError(const std::string& text) {
  IsOK = false;
  MakeLog(text, false);
  AddErrorMsg(text);
}

void TdmImpExpKontr::NotifyWatchDog() { NotifyEventWatchDog(false); }

void TdmImpExpKontr::ZapiszRaport(const char* modul) {
  // The collected messages are the sole test here; IsOK is not looked at. Code that clears IsOK
  // therefore has to add a message too, or the report would still say OK.
  if (FErrorMsg.empty()) {
    ZapiszRaportWykonania(OraSessionLocal, OraSessionCentrala, modul, "OK", "");
  } else {
    ZapiszRaportWykonania(OraSessionLocal, OraSessionCentrala, modul, "Niewykonany", FErrorMsg);
  }
}

void TdmImpExpKontr::AddSyncState(const std::string& Info, int32_t Status) {
  try {
    ComponentPtr<TSynch> synch(Create<TSynch>(this));
    synch->LogFileName = kImpExpKontrahLog;
    synch->SetSession(OraSessionCentrala);
    synch->DodajSynchRec(StacjaID, kImpExpKontrDllId, Now(), Info, Status);
  } catch (...) {
    // A status row is a report; it never stops the pass it reports on.
  }
}

// Asks the head-office database for its own clock instead of taking Now() of the host. Times taken
// from it can be compared with DataH without depending on how well the station's clock is set.
TDateTime TdmImpExpKontr::GetCentralaTime() {
  CloseOnExit closer(oq_GetTimeCentrala);
  oq_GetTimeCentrala->Open();
  return oq_GetTimeCentrala->FieldByName("czas")->AsDateTime();
}


void TdmImpExpKontr::BindChanged(TOraQuery* q, int32_t CentralaKontrahentID, const std::string& oneCondition) {
  q->Close();
  // An earlier call for one counterparty may have taken the where clause away, so the text is put
  // back before the choice below. Without this a later full pass would find no :Data parameter to
  // bind.
  q->RestoreSQL();
  if (CentralaKontrahentID >= 1) {
    // The whole where clause goes, and with it the watermark: one counterparty is fetched
    // complete, not just its changes. Other conditions of that clause are lost too, so the caller
    // has to repeat in oneCondition those it still needs, as PobierzKod does with TableID.
    q->DeleteWhere();
    q->AddWhere(oneCondition);
    q->ParamByName("KontrahentID")->SetAsInteger(CentralaKontrahentID);
  } else {
    q->ParamByName("Data")->SetAsDateTime(FImpOdDaty);
  }
}

// ------------------------------------------------------------------ lookups

int32_t TdmImpExpKontr::Lookup(TOraQuery* q, const char* param, const char* column, int32_t id, int32_t missing,
                               const char* missingText, const char* notConnectedText) {
  // Noted, not raised: the row goes on with 0. The closing status row only
  // says that something was wrong, so the log is where the operator reads what.
  if (id == missing) {
    // A null text means that an absent reference is normal, as with a counterparty that has no
    // payer or no group. The other lookups pass a text, so a 0 in their column is logged and shows
    // in the report although the row is still handled.
    if (missingText != nullptr) NoteRowError(missingText);
    return 0;
  }
  if (!ConnectedToDB()) {
    NoteRowError(notConnectedText);
    return 0;
  }
  CloseOnExit closer(q);
  OpenById(q, param, id);
  // An identifier that is not linked at the station also gives 0, and here without a message.
  // Callers decide what 0 means: some store it as 'none', others give up the row, as the driver
  // and vehicle steps do for a missing counterparty.
  return q->IsEmpty() ? 0 : Int(q, column);
}

int32_t TdmImpExpKontr::GetKontrahID(int32_t aID) {
  return Lookup(oqKontrahLCID, "ID", "ID", aID, 0, nullptr, "BLAD GetKontrahID Brak połączenia z bazą danych");
}
// The one lookup that reads GK_ID, the key of the station's group table.
int32_t TdmImpExpKontr::GetGrupaKontrahID(int32_t aID) {
  return Lookup(oqGrupaKontrahLCID, "ID", "GK_ID", aID, 0, nullptr,
                "BLAD GetGrupaKontrahID Brak połączenia z bazą danych");
}
int32_t TdmImpExpKontr::GetAutoID(int32_t aID) {
  return Lookup(oqAutoLCID, "CentralaID", "ID", aID, 0, "BLAD GetAutoID. Parametr CentralaID = 0",
                "BLAD GetAutoID. Brak połączenia z bazą danych");
}
int32_t TdmImpExpKontr::GetKierowcaID(int32_t aID) {
  return Lookup(oqKierowcaLCID, "ID", "ID", aID, 0, "BLAD GetKierowcaID Parametr aID = 0",
                "BLAD GetKierowcaID Brak połączenia z bazą danych");
}
int32_t TdmImpExpKontr::GetBODzialID(int32_t aID) {
  return Lookup(oqBODzialLCID, "ID", "ID", aID, 0, "BLAD GetBODzialID Parametr aID = 0",
                "BLAD GetBODzialID Brak połączenia z bazą danych");
}
int32_t TdmImpExpKontr::GetMarkaID(int32_t aID) {
  return Lookup(oqMarkaLCID, "ID", "ID", aID, 0, "BLAD GetMarkaID Parametr aID = 0",
                "BLAD GetMarkaID Brak połączenia z bazą danych");
}
int32_t TdmImpExpKontr::GetFormaPlID(int32_t aID) {
  return Lookup(oqFormaPlLCID, "ID", "ID", aID, 0, "BLAD GetFormaPlID. Parametr aID = 0",
                "BLAD GetFormaPlID. Brak połączenia z bazą danych");
}
int32_t TdmImpExpKontr::GetKodKreskID(int32_t aID) {
  return Lookup(oqKodKreskLCID, "ID", "ID", aID, 0, "BLAD GetKodKreskID Parametr aID = 0",
                "BLAD GetKodKreskID Brak połączenia z bazą danych");
}
int32_t TdmImpExpKontr::GetGrupaPozTowID(int32_t aID) {
  return Lookup(oqGrupaPozTowLCID, "ID", "ID", aID, 0, "BLAD GetGrupaPozTowID Paramentr aID = 0",
                "BLAD GetGrupaPozTowID Brak połączenia z bazą danych");
}
// 0 is no product: querying it would bind a row to any station product
// whose CentralaID happens to be 0.
int32_t TdmImpExpKontr::GetPozTowID(int32_t aID) {
  return Lookup(oqPozTowLCID, "ID", "ID", aID, 0, "BLAD GetPozTowID Parametr aID = 0",
                "BLAD GetPozTowID Brak połączenia z bazą danych");
}

// ------------------------------------------------------------ settings, pass

void TdmImpExpKontr::PobierzDate() {
  // The fields keep their earlier values in this case. The message is what tells the report that
  // the dates and switches used by the pass were not read afresh.
  if (!ConnectedToDB()) {
    IsOK = false;
    AddErrorMsg("BLAD PobierzDate. Brak połączenia z bazą danych");
    return;
  }
  TRegAccess& reg = *RegLocal.Glob;
  // A station without a stored date reads 0, which lies before any real change time, so its first
  // pass downloads all dated rows. The same holds for the upload date below.
  FImpOdDaty = reg.ReadDateTime(kDoCentrali, "ImpOstatniKontrah", 0);
  FExpOdDaty = reg.ReadDateTime(kDoCentrali, "ExpOstatniKontrah", 0);
  TylkoFlota = reg.ReadBool(kDoCentrali, "ImpTylkoFlota", false);
  TylkoKredyt = reg.ReadBool(kDoCentrali, "ImpTylkoKredyt", false);
  KartyOdbiorcy = reg.ReadBool("Rabaty", "KartyOdbiorcy", false);
  ImportPINKierowca = reg.ReadBool(kDoCentrali, "ImpPINKierowca", false);
}

void TdmImpExpKontr::ZapiszImpData() {
  if (!ConnectedToDB()) {
    IsOK = false;
    MakeLog("DATA-IMPORTU  -  BLAD ZapiszImpData. Brak połączenia z bazą danych", false);
    AddErrorMsg("BLAD ZapiszImpData. Brak połączenia z bazą danych");
    return;
  }
  // ImpData was taken before the first step, so it is the start of the pass that is stored and not
  // its end. If the write fails the old date stays, and the next pass reads the same range again,
  // which the steps tolerate because they find the rows already linked.
  if (!RegLocal.Glob->WriteDateTime(kDoCentrali, "ImpOstatniKontrah", ImpData)) {
    IsOK = false;
    AddErrorMsg("BLAD ZapiszImpData. Nie zapisano daty importu");
    return;
  }
  MakeLog("DATA-IMPORTU " + DataCzas(ImpData), false);
}

void TdmImpExpKontr::PobierzWszystko() {
  IsOK = true;
  FStepSkipped = false;
  // Read before the status row below, which carries the station number. Glob is tested for null
  // because the connection has not been checked yet at this point.
  if (RegLocal.Glob) StacjaID = RegLocal.Glob->ReadInteger(kDoCentrali, "StacjaID", 0);
  FErrorMsg.clear();
  const bool connected = ConnectedToDB();
  // Written before any work is done, so that a run which breaks off midway still leaves a row at
  // the head office saying that it did not finish.
  AddSyncState(connected ? "Pobieranie. Synchronizacja nie zakończona" : "Pobieranie. Brak połączenia z bazą danych",
               1);
  // Called on both ways out. After a failure the exception goes on to the plug-in's Start, which
  // then skips the upload and returns the code of a failed step.
  auto report = [this] { ZapiszRaport(kModul); };
  try {
    if (connected) {
      NotifyWatchDog();
      MakeLog("---LOG---", false);
      MakeLog("---START Pobieram z centrali wszystko---", false);
      if (!FUpgradeError.empty()) {
        // Rows written to a station whose upgrade stopped would miss the
        // columns the later steps add, and the watermarks would move past
        // them: the exchange waits for a run whose upgrade completes.
        const std::string line = "BLAD Aktualizacja bazy stacji niezakończona, synchronizacja pominięta: " + FUpgradeError;
        IsOK = false;
        MakeLog(line, true);
        AddErrorMsg(line);
        throw Exception(line);
      }
      // Taken before the first query of the pass. A row changed at the head office while the steps
      // run has a later time than this, so the next pass picks it up; a time taken at the end
      // would jump over it.
      ImpData = PobierzCzasZCentrali();
      PobierzDate();
      PrzywrocPowiazania();
      MakeLog("DATA-OD:" + DataCzas(FImpOdDaty) + "   " + "DATA-DO:" + DataCzas(ImpData), true);
      // The order follows the references. Payment forms and groups come before counterparties,
      // whose FormaPl and GrupaID are translated through them; departments and brands come before
      // drivers and vehicles; owners come before their codes. Since a missing reference is stored
      // as 0 or drops the row, moving a step up loses data without raising an error.
      PobierzFormaPl();
      PobierzGrKontrah();
      PobierzKontrah(0);
      PobierzMarka();
      PobierzDzial();
      PobierzKierowca(0);
      PobierzKierowcaKod(0);
      PobierzAuto(0);
      PobierzAutoKod(0);
      PobierzKontrahKod(0);
      // PobierzDate has just read this switch. A station that has it off downloads neither card
      // holders nor messages.
      if (KartyOdbiorcy) {
        PobierzOdbiorca(0);
        PobierzKomunikaty(0);
      }
      PobierzPowiazaniaAutoKierowca(0);
      PobierzLimity(0);
      MakeLog("START Pobieram z centrali rabaty (dynamiczne pobieranie z aplikacji POS)", false);
      PobierzRabaty(0);
      PobierzTagiKontrahenta(0);
      PobierzTermPlat();
      MakeLog("---KONIEC Pobieram z centrali wszystko---", true);
      // A step skipped for a lost connection is downloaded again next time.
      if (!FStepSkipped) ZapiszImpData();
      // Placed after the watermark has been stored, so trouble with the suppliers does not make
      // the next pass repeat all the steps above. The switch for it is read anew in each pass.
      if (RegLocal.Glob->ReadBool("Brivolt", "Enabled", false)) {
        try {
          PobierzDostawce();
        } catch (const Exception& e) {
          // The download itself is done; the closing status shows the failure.
          IsOK = false;
          MakeLog("Błąd przy pobieraniu dostawcy: " + e.Message(), true);
          AddErrorMsg("Błąd przy pobieraniu dostawcy: " + e.Message());
        }
      }
      NotifyWatchDog();
    }
  } catch (...) {
    report();
    throw;
  }
  report();
}

// Runs the same steps for one counterparty and leaves the stored watermark alone, because other
// changes of that period have not been downloaded. It does not write a report either: noted errors
// stay in FErrorMsg and exceptions go to the caller.
void TdmImpExpKontr::PobierzJednegoKontrahenta(int32_t CentralaKontrahentID) {
  FErrorMsg.clear();
  // Puts both filters back to what they were at the call, also when a step throws. Otherwise a
  // later full pass on the same worker could run with the filters off and take in counterparties
  // the station does not want.
  struct Restore {
    TdmImpExpKontr& w;
    bool flota, kredyt;
    ~Restore() {
      w.TylkoFlota = flota;
      w.TylkoKredyt = kredyt;
    }
  } restore{*this, TylkoFlota, TylkoKredyt};
  if (RegLocal.Glob) StacjaID = RegLocal.Glob->ReadInteger(kDoCentrali, "StacjaID", 0);
  MakeLog("---START Pobieram z centrali jednego kontrahenta---", false);
  ImpData = PobierzCzasZCentrali();
  PobierzDate();
  // Has to follow PobierzDate, which loads both filters from the settings. With both off,
  // PobierzKontrah accepts the requested counterparty whatever its kind.
  TylkoFlota = false;
  TylkoKredyt = false;
  if (RegLocal.Glob) KartyOdbiorcy = RegLocal.Glob->ReadBool("Rabaty", "KartyOdbiorcy", false);
  MakeLog("---Flota wyłączona---", false);
  // The dictionaries are not tied to a counterparty, so these steps still go by the watermark that
  // PobierzDate read.
  PobierzFormaPl();
  PobierzGrKontrah();
  PobierzKontrah(CentralaKontrahentID);
  PobierzMarka();
  PobierzDzial();
  PobierzKierowca(CentralaKontrahentID);
  PobierzKierowcaKod(CentralaKontrahentID);
  PobierzAuto(CentralaKontrahentID);
  PobierzAutoKod(CentralaKontrahentID);
  PobierzKontrahKod(CentralaKontrahentID);
  if (KartyOdbiorcy) {
    PobierzOdbiorca(CentralaKontrahentID);
    PobierzKomunikaty(CentralaKontrahentID);
  }
  PobierzPowiazaniaAutoKierowca(CentralaKontrahentID);
  PobierzLimity(CentralaKontrahentID);
  PobierzRabaty(CentralaKontrahentID);
  PobierzTagiKontrahenta(CentralaKontrahentID);
  PobierzTermPlat();
  MakeLog("---KONIEC Pobieram z centrali  jednego kontrahenta---", false);
}

// ------------------------------------------------------------ counterparties

bool TdmImpExpKontr::FindKontrahLocal(int32_t aCentralaID, bool search, bool byKodPoczt, const std::string& KodPoczt,
                                      bool byNIP, const std::string& NIP, bool byNazwa, const std::string& Nazwa,
                                      int32_t& ID) {
  // Cleared first, so the caller sees 0 and not a leftover identifier on each of the ways out with
  // false.
  ID = 0;
  if (!search) return false;
  TOraQuery* q = nullptr;
  // The three flags choose a query, and they have to match its parameters, since the binding below
  // follows the same flags. With no flag set the search goes by the link alone; with one set,
  // callers pass 0 as aCentralaID to reach unlinked rows.
  if (!byKodPoczt && !byNIP && !byNazwa) {
    q = oqKtCentralaIDL;
  } else if (byKodPoczt && byNIP) {
    q = byNazwa ? oqKtNIPKodPocztNazwaCentL : oqKtNIPKodPocztCentL;
  } else if (!byKodPoczt && byNIP) {
    q = byNazwa ? oqKtNIPNazwaCentL : oqKtNIPCentL;
  } else if (!byKodPoczt && byNazwa) {
    q = oqKtNazwaCentL;
  } else {
    // A postal code without a NIP has no query: it fits too many firms to identify one, with or
    // without a name beside it.
    return false;
  }
  CloseOnExit closer(q);
  q->Close();
  q->ParamByName("CentralaID")->SetAsInteger(aCentralaID);
  if (byKodPoczt) q->ParamByName("KodPoczt")->SetAsString(KodPoczt);
  if (byNIP) q->ParamByName("NIP")->SetAsString(NIP);
  if (byNazwa) q->ParamByName("Nazwa")->SetAsString(Nazwa);
  q->Open();
  if (q->IsEmpty()) return false;
  // The queries have no order by, so when several unlinked rows fit, the first one returned is
  // taken.
  ID = Int(q, "ID");
  return true;
}

// Tries the link first and then goes from the strictest comparison to the loosest, stopping at the
// first hit. A firm whose NIP and postal code agree but whose name is spelled differently fails
// the three-part search and is found by the second. The order keeps a loose match from winning
// while a better one exists.
bool TdmImpExpKontr::MatchKontrah(int32_t& ID) {
  TOraQuery* C = oqKontrahC;
  if (FindKontrahLocal(Int(C, "KontrahentID"), true, false, "", false, "", false, "", ID)) return true;
  const std::string nip = Str(C, "repNIP");
  const std::string kod = Str(C, "repKodPoczt");
  const std::string nazwa = Str(C, "repNazwa");
  const std::string nipTrimmed = Trim(nip);
  // A blank NIP or a plain 0 stands for none. Such values are shared by many rows, so searching by
  // them would join unrelated firms; the search then goes on by name alone.
  if (!nipTrimmed.empty() && nipTrimmed != "0") {
    if (!kod.empty() && !nazwa.empty() && FindKontrahLocal(0, true, true, kod, true, nip, true, nazwa, ID)) return true;
    if (!kod.empty() && FindKontrahLocal(0, true, true, kod, true, nip, false, "", ID)) return true;
    if (!nazwa.empty() && FindKontrahLocal(0, true, false, "", true, nip, true, nazwa, ID)) return true;
    if (FindKontrahLocal(0, true, false, "", true, nip, false, "", ID)) return true;
  }
  // Name alone, whatever the NIP: two firms of one name and different NIPs
  // are taken for one.
  return !nazwa.empty() && FindKontrahLocal(0, true, false, "", false, "", true, nazwa, ID);
}

bool TdmImpExpKontr::IsFleetCustomer(int32_t KontrahentID) {
  CloseOnExit closer(oqFlotaKeltoC);
  OpenById(oqFlotaKeltoC, "KontrahentID", KontrahentID);
  return !oqFlotaKeltoC->IsEmpty();
}

// Gives values to station columns that the head office does not supply. It has to run before
// CopyKontrahFromCentrala: some columns, such as Info, Email and OstatniaModyfik, are set here and
// then overwritten there. Opcje must already be 0, because the copy reads it to keep the station's
// own bits.
void TdmImpExpKontr::SetNewKontrahDefaults() {
  TOraQuery* L = oqKontrahL;
  SetInt(L, "ID", 0);
  for (const char* f : {"RabatMa", "Obrot", "StanWprowadzenia", "GrupaABC", "BankID", "Stan", "Ocena", "UzytkownikID",
                        "MemoID", "RabatPaliwoTyp", "RabatPaliwoWartosc", "RabatArtykulTyp", "RabatArtykulWartosc",
                        "RabatUslugaTyp", "RabatUslugaWartosc", "OkresFaktAjent", "OkresFaktQMV",
                        "MaxLimit4RabatStalyOn", "MaxLimit4RabatZmiennyOn", "MaxLimit4RabatStaly",
                        "MaxLimit4RabatZmienny", "Skonto", "Opcje"}) {
    SetInt(L, f, 0);
  }
  for (const char* f : {"KodKresk", "NrTel1", "NrTel2", "NrTel3", "Info", "Email"}) SetStr(L, f, "");
  for (const char* f : {"OstatniaTrans", "OstatniaOferta", "DataFaktAjent", "DataFaktQMV"}) {
    L->FieldByName(f)->SetAsDateTime(0);
  }
  L->FieldByName("OstatniaModyfik")->SetAsDateTime(Now());
}

void TdmImpExpKontr::CopyKontrahFromCentrala(bool copyPrintCopies) {
  TOraQuery* C = oqKontrahC;
  TOraQuery* L = oqKontrahL;
  try {
    CopyInt(L, "Aktywny", C, "Aktywny");
    CopyStr(L, "Nazwa", C, "Nazwa");
    // A missing short name becomes a dot, so the column is filled in any case.
    SetStr(L, "NazwaSkr", C->FieldByName("NazwaSkr")->IsNull() ? "." : Str(C, "NazwaSkr"));
    for (const char* f : {"Logo", "NIP", "Regon", "Miejscowosc", "KodPoczt", "UlicaNumer"}) CopyStr(L, f, C, f);
    for (const char* f : {"Rodzaj", "TypDostawcy", "TypOdbiorcy"}) CopyInt(L, f, C, f);
    CopyStr(L, "Konto", C, "Konto");
    CopyInt(L, "TerminPl", C, "TerminPl");
    // Identifiers of the head office mean nothing at the station, so these references are
    // translated through the CentralaID links. A payer the station does not have at this moment
    // gives 0.
    SetInt(L, "FormaPl", GetFormaPlID(Int(C, "FormaPl")));
    SetInt(L, "PlatnikID", GetKontrahID(Int(C, "PlatnikID")));
    CopyInt(L, "TypDokWy", C, "DefTypDok");
    CopyInt(L, "TypKontrah", C, "TypKontrah");
    SetInt(L, "GK_ID", GetGrupaKontrahID(Int(C, "GrupaID")));
    CopyStr(L, "Poczta", C, "Poczta");
    CopyInt(L, "CentralaID", C, "KontrahentID");
    // This time is what PobierzKontrah compares on the next pass to recognise an unchanged row, so
    // it has to be the head office's DataH and not the moment of copying. The same value goes into
    // Data, the column by which the upload picks changed rows.
    CopyValue(L, "OstatniaModyfik", C, "DataH");
    CopyValue(L, "Data", C, "DataH");
    CopyStr(L, "Email", C, "Email");
    CopyStr(L, "NrTel1", C, "Telefon");
    CopyStr(L, "Info", C, "Info");
    // A blank code from the head office does not erase one entered at the station; a filled one
    // replaces it.
    for (const char* f : {"ExternalCode1", "ExternalCode2"}) {
      if (!Trim(Str(C, f)).empty()) CopyStr(L, f, C, f);
    }
    // Opcje is shared: the bits of kOpcjeZCentrali come from the head office and the rest stay
    // with the station. If that mask were 0x0C, a station value of 0x05 and a head-office value of
    // 0x0A would give 0x01 | 0x08 = 0x09. The unsigned types keep the sign bit out of the mask
    // arithmetic.
    const auto stacja = static_cast<uint32_t>(Int(L, "Opcje"));
    const auto centrala = static_cast<uint32_t>(Int(C, "Opcje"));
    SetInt(L, "Opcje", static_cast<int32_t>((stacja & ~kOpcjeZCentrali) | (centrala & kOpcjeZCentrali)));
    for (const char* f : {"FIRMA", "KODKRAJU"}) {
      if (L->FindField(f) == nullptr || C->FindField(f) == nullptr) continue;
      try {
        CopyValue(L, f, C, f);
      } catch (const Exception&) {
        // Columns of newer schemas: a station that cannot take them goes without.
      }
    }
    if (copyPrintCopies) {
      for (const char* f : {"IloscKopiiWydrukuRW", "IloscKopiiWydrukuWZ"}) {
        // The caller tested the head-office side for the first of these columns and not for the
        // second, so a missing field is possible here. Both a missing field and a null are stored
        // as -1, which stays apart from a real count of 0.
        TField* src = C->FindField(f);
        SetInt(L, f, src == nullptr || src->IsNull() ? -1 : src->AsInteger());
      }
    }
  } catch (const Exception&) {
    MakeLog("SID:" + Str(L, "ID") + "  CID:" + Str(C, "KontrahentID") + " NIP:" + Str(C, "NIP") +
                " CENTRALA-DATAH: " + Str(C, "DataH") + "  STACJA-DATAH:" + Str(L, "OstatniaModyfik"),
            true);
    // A half-copied counterparty is never posted: the caller cancels it.
    throw;
  }
}

void TdmImpExpKontr::PobierzKontrah(int32_t CentralaKontrahentID) {
  // Shows the filters as digits in the start line, so the log tells why new counterparties were
  // passed over in this run.
  auto bit = [](bool b) { return std::string(b ? "1" : "0"); };
  StepTexts texts;
  texts.notConnected = "BLAD PobierzKontrah. Brak połączenia z bazą danych";
  texts.start = "START Pobieram z Centrali kontrahentów (TylkoFlota: " + bit(TylkoFlota) + ", " +
                "TylkoKredyt: " + bit(TylkoKredyt) + ", " + "Wszyscy: " + bit(!TylkoFlota && !TylkoKredyt) + ")";
  texts.startStamp = true;
  texts.errorPrefix = "BLAD Pobieram z centrali Kontrahentow: ";
  texts.errorStamp = true;
  int counter = 0;
  auto progress = [&] { return "Pobieram z centrali kontrahentow " + Num(counter); };
  RunStep(texts, [&](StepTexts& done) {
    TOraQuery* C = oqKontrahC;
    TOraQuery* L = oqKontrahL;
    CloseOnExit closeC(C), closeL(L);
    oqFlotaKeltoC->Close();
    BindChanged(C, CentralaKontrahentID, "KontrahentID = :KontrahentID");
    C->Open();
    try {
      bool copyPrintCopies = false;
      // The station query is opened with KID = 0 to look at its columns. Copying the print counts
      // depends on both databases having them, and this is settled once for the whole loop.
      if (!C->IsEmpty()) {
        L->Prepare();
        OpenById(L, "KID", 0);
        copyPrintCopies = L->FindField("IloscKopiiWydrukuRW") != nullptr &&
                          L->FindField("IloscKopiiWydrukuWZ") != nullptr &&
                          C->FindField("IloscKopiiWydrukuRW") != nullptr;
      }
      // The watchdog call sits in the loop header, so it also runs for rows left with continue. A
      // long stretch of unchanged rows thus still shows the program to be alive.
      for (; !C->Eof(); C->Next(), NotifyWatchDog()) {
        if (++counter % 1000 == 0) MakeLog(progress(), true);
        const int32_t cid = Int(C, "KontrahentID");
        int32_t kid = 0;
        if (MatchKontrah(kid)) OpenById(L, "KID", kid);
        // kid is the reliable sign of a match: without one the station query still holds the row
        // of the previous round. The emptiness test covers a row that disappeared between the
        // search and the opening.
        if (kid != 0 && !L->IsEmpty()) {
          const int32_t linked = Int(L, "CentralaID");
          // An unlinked row is adopted whatever its time. A linked one is written when the two
          // times differ, in either direction, so a row set back to an older time at the head
          // office is copied too. A negative link keeps the row out of the exchange.
          const bool update = linked == 0 || (linked > 0 && !SameTime(C->FieldByName("DataH")->AsDateTime(),
                                                                       L->FieldByName("OstatniaModyfik")->AsDateTime()));
          if (!update) continue;
          try {
            WriteRow(L, true, nullptr, [&] {
              CopyKontrahFromCentrala(copyPrintCopies);
              // Comes after the copy because the copy has just rebuilt Opcje from both sides. The
              // fleet bit is then set or cleared by the fleet account found at the head office,
              // whatever the merged value held.
              const auto opcje = static_cast<uint32_t>(Int(L, "Opcje"));
              SetInt(L, "Opcje",
                     static_cast<int32_t>(IsFleetCustomer(cid) ? opcje | kOpcjeFlota : opcje & ~kOpcjeFlota));
            });
          } catch (const Exception& e) {
            MakeLog("BLAD - edytuj " + e.Message(), false);
            throw;
          }
          PobierzObceID(1, cid);
          continue;
        }

        // A new counterparty: only those the station's filter takes.
        const bool fleet = IsFleetCustomer(cid);
        const int32_t rodzaj = Int(C, "Rodzaj");
        const int32_t typOdbiorcy = Int(C, "TypOdbiorcy");
        const int32_t typKontrah = Int(C, "TypKontrah");
        // This filter applies to new counterparties; those already at the station go on being
        // updated above. With TylkoKredyt alone, rodzaj 2 and typOdbiorcy 2 are taken, while
        // rodzaj 2, typOdbiorcy 0 and typKontrah 0 meet none of the conditions and are skipped.
        // With both switches off everything is taken.
        const bool take = (rodzaj & 1) != 0 || (TylkoFlota && fleet && (rodzaj & 2) != 0) ||
                          (TylkoKredyt && (typOdbiorcy & 2) != 0 && (rodzaj & 2) != 0) ||
                          (!TylkoFlota && !TylkoKredyt) || (typKontrah & (8 | 16 | 32)) != 0 ||
                          (rodzaj & (4 | 8)) != 0;
        if (!take) {
          MakeLog("Pomijam CID: " + Num(cid), false);
          continue;
        }
        try {
          OpenById(L, "KID", 0);
          // The defaults come first, then the copy, then the fleet bit, each building on the step
          // before. The head-office fleet lookup was already made for the filter, so its result is
          // used again.
          WriteRow(L, false, nullptr, [&] {
            SetNewKontrahDefaults();
            CopyKontrahFromCentrala(copyPrintCopies);
            const auto opcje = static_cast<uint32_t>(Int(L, "Opcje"));
            SetInt(L, "Opcje", static_cast<int32_t>(fleet ? opcje | kOpcjeFlota : opcje & ~kOpcjeFlota));
          });
        } catch (const Exception& e) {
          MakeLog("BLAD - dodaj " + e.Message(), false);
          throw;
        }
        PobierzObceID(1, cid);
      }
    } catch (...) {
      // Records how many rows had been read when the step failed, which narrows down the row at
      // fault. The exception then goes on unchanged.
      MakeLog(progress(), true);
      throw;
    }
    L->Close();
    L->Unprepare();
    MakeLog(progress(), true);
    // The commit lines are filled in here and not with the other texts, because the count is final
    // just now.
    done.commitStart = "Commit start";
    done.commitOk = "Commit ok - " + progress();
  });
}

// Copies the foreign identifiers under which other systems know this record. It runs for a
// counterparty that has just been written, so unchanged ones are passed by. Station rows the head
// office no longer lists are left in place.
void TdmImpExpKontr::PobierzObceID(int32_t aIDTypWlasny, int32_t aIDRecWlasny) {
  TOraQuery* C = oqImportC;
  TOraQuery* L = oqImportL;
  CloseOnExit closeC(C), closeL(L);
  C->Close();
  C->ParamByName("IDTypWlasny")->SetAsInteger(aIDTypWlasny);
  C->ParamByName("IDRecWlasny")->SetAsInteger(aIDRecWlasny);
  C->Open();
  if (C->IsEmpty()) return;
  L->Close();
  L->Open();
  const char* const keys[] = {"IDSourceObcy", "IDTypObcy", "IDRecObcy"};
  for (; !C->Eof(); C->Next(), NotifyWatchDog()) {
    try {
      const bool found = L->Locate("IDSOURCEOBCY;IDTYPOBCY;IDRECOBCY",
                                   {C->FieldByName(keys[0])->Value(), C->FieldByName(keys[1])->Value(),
                                    C->FieldByName(keys[2])->Value()});
      // The three foreign columns are the key and are set on insert only. Our own type and record
      // are written in both cases, so a foreign identifier that moved to another counterparty at
      // the head office is pointed at the new one.
      WriteRow(L, found, nullptr, [&] {
        if (!found) {
          for (const char* k : keys) CopyValue(L, k, C, k);
        }
        SetInt(L, "IDTypWlasny", aIDTypWlasny);
        SetInt(L, "IDRecWlasny", aIDRecWlasny);
      });
      // Reads the table afresh, so that the next Locate also sees the row just written.
      L->Refresh();
    } catch (const Exception& e) {
      // The row is lost for this pass: say so instead of moving on silently.
      CancelRow(L);
      NoteRowError("BLAD PobierzObceID " + Num(aIDRecWlasny) + ": " + e.Message());
    }
  }
}

// --------------------------------------------------------------- dictionaries

void TdmImpExpKontr::PobierzSlownik(const DictSpec& spec) {
  // One routine serves four dictionaries. The spec supplies the pair of queries as pointers to
  // members, the key and name columns, the list of columns to copy and the rule for when to write,
  // so a new dictionary needs an entry in the table and no new loop.
  RunStep(spec.texts, [&](StepTexts&) {
    TOraQuery* C = this->*spec.C;
    TOraQuery* L = this->*spec.L;
    CloseOnExit closeC(C), closeL(L);
    BindChanged(C, 0, "");
    C->Open();
    L->Close();
    L->Open();
    const TLocateOptions nameOptions =
        spec.ignoreCase ? TLocateOptions{loCaseInsensitive} : TLocateOptions{};
    for (; !C->Eof(); C->Next(), NotifyWatchDog()) {
      // The link decides first. Failing that, a row of the same cleaned name is accepted if its
      // link is 0: a row already tied to another head-office entry is left to that entry even when
      // the names agree, and a new row is inserted.
      const bool byKey = L->Locate("CentralaID", Int(C, spec.hoKey));
      const bool found = byKey || L->Locate(std::string("nvlCentralaID;") + spec.localName,
                                            {0, C->FieldByName("repNazwa")->Value()}, nameOptions);
      // Decides before anything is written. FoundOrActive keeps switched-off entries the station
      // does not know from being created. ChangedWhenLinked skips an unchanged row found by its
      // link, while a row found by name is written even at equal times, because it still lacks the
      // link.
      switch (spec.write) {
        case DictSpec::Write::Always:
          break;
        case DictSpec::Write::FoundOrActive:
          if (!found && Int(C, "Aktywny") <= 0) continue;
          break;
        case DictSpec::Write::ChangedWhenLinked:
          if (byKey && SameTime(C->FieldByName("DataH")->AsDateTime(), L->FieldByName("Data")->AsDateTime())) {
            continue;
          }
          break;
      }
      WriteRow(L, found, spec.localKey, [&] {
        for (const DictSpec::Copy& c : spec.copies) {
          if (c.kind == DictSpec::Copy::Kind::Int) {
            // A copy entry without a source column resets the station's value to 0, or to an empty
            // text in the branch below.
            SetInt(L, c.to, c.from != nullptr ? Int(C, c.from) : 0);
          } else {
            SetStr(L, c.to, c.from != nullptr ? Str(C, c.from) : std::string());
          }
        }
        // Link and change time are written for every dictionary, so they are not repeated in the
        // specs. The link is what makes the next pass find the row by key even after it has been
        // renamed.
        CopyInt(L, "CentralaID", C, spec.hoKey);
        CopyValue(L, "Data", C, "DataH");
      });
      // Needed for the search by name: the computed nvlCentralaID has to show the new link.
      // Otherwise a second head-office entry of the same name would find this row as still
      // unlinked and take it over.
      L->Refresh();
    }
  });
}

// The position in this array matters: the four methods below it pick their entry by a constant
// index, so entries have to stay in the order of those constants.
const TdmImpExpKontr::DictSpec TdmImpExpKontr::kSlowniki[] = {
    {{"BLAD PobierzFormaPl. Brak połączenia z bazą danych", "START Pobieram z centrali formy platnosci", true, "", "",
      "BLAD Pobieram z centrali formy platnosci: ", false},
     &TdmImpExpKontr::oqFormPlatC, &TdmImpExpKontr::oqFormPlatL, "FormaPlID", "ID", "repNazwa", true,
     DictSpec::Write::FoundOrActive,
     // The station's own till settings of a form are reset by the head office.
     {{"Aktywny", "Aktywny", DictSpec::Copy::Kind::Int},
      {"Typ", "Typ", DictSpec::Copy::Kind::Int},
      {"TypPar", "TypPar", DictSpec::Copy::Kind::Int},
      {"Operator", "Operator", DictSpec::Copy::Kind::Int},
      {"Nazwa", "Nazwa", DictSpec::Copy::Kind::Str},
      {"KodPlat", nullptr, DictSpec::Copy::Kind::Str},
      {"Fiskalizowac", nullptr, DictSpec::Copy::Kind::Int}}},
    // Groups are written back by GK_ID and matched by name with letter case.
    {{"BLAD PobierzGrKontrah. Brak połączenia z bazą danych", "START Pobieram z centrali grupy kontrahentow", false, "",
      "", "BLAD Pobieram z centrali grupy kontrahentow ", false},
     &TdmImpExpKontr::oqGrKontrahC, &TdmImpExpKontr::oqGrKontrahL, "KontrahentGrupaID", "GK_ID", "repGK_Nazwa", false,
     DictSpec::Write::ChangedWhenLinked,
     {{"GK_Aktywny", "Aktywny", DictSpec::Copy::Kind::Int},
      {"GK_Nazwa", "Nazwa", DictSpec::Copy::Kind::Str},
      {"GK_Nr", "Nr", DictSpec::Copy::Kind::Int}}},
    {{"BLAD PobierzMarka. Brak połączenia z bazą danych", "START Pobieram z centrali marki", true, "", "",
      "BLAD Pobieram z centrali marki ", false},
     &TdmImpExpKontr::oqMarkaC, &TdmImpExpKontr::oqMarkaL, "MarkaID", "ID", "repMarkaNazwa", true,
     DictSpec::Write::Always,
     {{"Aktywny", "Aktywny", DictSpec::Copy::Kind::Int},
      {"MarkaNazwa", "Nazwa", DictSpec::Copy::Kind::Str},
      {"Limity_Defn_ID", "LimitDefID", DictSpec::Copy::Kind::Int}}},
    {{"BLAD PobierzDzial. Brak połączenia z bazą danych", "START Pobieram z centrali działy", true, "", "",
      "BLAD Pobieram z centrali działy ", false},
     &TdmImpExpKontr::oqDzialC, &TdmImpExpKontr::oqDzialL, "DzialID", "ID", "repNazwa", true,
     DictSpec::Write::Always,
     {{"Aktywny", "Aktywny", DictSpec::Copy::Kind::Int},
      {"Nazwa", "Nazwa", DictSpec::Copy::Kind::Str},
      {"Nr", "Nr", DictSpec::Copy::Kind::Int}}},
};

void TdmImpExpKontr::PobierzFormaPl() { PobierzSlownik(kSlowniki[kFormaPl]); }
void TdmImpExpKontr::PobierzGrKontrah() { PobierzSlownik(kSlowniki[kGrKontrah]); }
void TdmImpExpKontr::PobierzMarka() { PobierzSlownik(kSlowniki[kMarka]); }
void TdmImpExpKontr::PobierzDzial() { PobierzSlownik(kSlowniki[kDzial]); }

// ------------------------------------------------------------------ drivers

void TdmImpExpKontr::PobierzKierowca(int32_t CentralaKontrahentID) {
  const StepTexts texts{"BLAD PobierzKierowca. Brak połączenia z bazą danych", "START Pobieram z centrali kierowcow",
                        true, "Commit start", "Commit ok", "BLAD Pobieram z centrali kierowców ", false};
  RunStep(texts, [&](StepTexts&) {
    TOraQuery* C = oqKierowcaC;
    TOraQuery* L = oqKierowcaL;
    CloseOnExit closeC(C), closeL(L);
    BindChanged(C, CentralaKontrahentID, "KontrahentID=:KontrahentID");
    // Data is bound to 0 once, so the searches cover all station drivers with a real change time
    // and not just recent ones. The later calls set the identifier or the names and leave this
    // value in place.
    for (TOraQuery* q : {L, oqKierowcaCIDL, oqKierowcaNazwaL}) {
      q->ParamByName("Data")->SetAsDateTime(0);
      q->Prepare();
    }
    C->Open();
    for (; !C->Eof(); C->Next(), NotifyWatchDog()) {
      int32_t lid = FirstID(oqKierowcaCIDL, {{"CentralaID", Int(C, "KierowcaID")}});
      // The name search is tried after the link has failed. It sees unlinked drivers alone, so a
      // namesake already tied to another head-office driver is not taken over.
      if (lid == 0) {
        lid = FirstID(oqKierowcaNazwaL,
                      {{"repNazwisko", C->FieldByName("repNazwisko")->Value()}, {"repImie", C->FieldByName("repImie")->Value()}});
      }
      // With lid = 0 the query comes back empty, and the emptiness test in the next line turns the
      // write into an insert.
      OpenById(L, "ID", lid);
      WriteRow(L, !L->IsEmpty(), "ID", [&] {
        CopyInt(L, "Aktywny", C, "Aktywny");
        // Both references are translated to station keys. A department of 0 is noted as an error
        // by the lookup and stored as 0, but the driver is still written; a missing counterparty
        // makes the function return false at its end.
        SetInt(L, "KontrahID", GetKontrahID(Int(C, "KontrahentID")));
        SetInt(L, "DzialID", GetBODzialID(Int(C, "DzialID")));
        for (const char* f : {"NrEwid", "Nazwisko", "Imie"}) CopyStr(L, f, C, f);
        CopyInt(L, "JednaKarta", C, "JednaKarta");
        SetInt(L, "Stan", 0);
        SetInt(L, "VIP", 0);
        // With the import of PINs switched off the station's PIN is emptied and not kept, also for
        // a driver who already had one.
        SetStr(L, "PIN", ImportPINKierowca ? Str(C, "PIN") : "");
        CopyStr(L, "MPK", C, "MPK");
        CopyInt(L, "CentralaID", C, "KierowcaID");
        CopyValue(L, "Data", C, "DataH");
        // A driver whose counterparty the station lacks is not written.
        return Int(L, "KontrahID") != 0;
      });
    }
    for (TOraQuery* q : {L, oqKierowcaCIDL, oqKierowcaNazwaL}) {
      q->Close();
      q->Unprepare();
    }
  });
}

// ----------------------------------------------------------------- vehicles

bool TdmImpExpKontr::SameOwnerInBothDBs(int32_t StationAutoID, int32_t HoKontrahentID) {
  CloseOnExit closer(oqKontrahRejL);
  OpenById(oqKontrahRejL, "ID", StationAutoID);
  const int32_t stationOwner = oqKontrahRejL->IsEmpty() ? 0 : Int(oqKontrahRejL, "CentID_Kontrah");
  // Two missing owners do not count as the same owner. Without the tests for 0 an unlinked station
  // owner and an unset head-office owner would look equal, and a shared plate would be adopted by
  // the wrong vehicle.
  return stationOwner != 0 && HoKontrahentID != 0 && stationOwner == HoKontrahentID;
}

bool TdmImpExpKontr::GetAutoL(int32_t aCentralaID, bool search, bool byNrRej, const std::string& NrRej,
                              int32_t HoKontrahentID, int32_t& ID) {
  ID = 0;
  if (!search) return false;
  bool found = false;
  std::string where;
  // The link identifies the vehicle by itself, so neither the dictionary nor the owner is looked
  // at in this branch. The plate branch is called with aCentralaID = 0 and therefore sees unlinked
  // vehicles.
  if (!byNrRej) {
    CloseOnExit closer(oqACentralaIDL);
    OpenById(oqACentralaIDL, "CentralaID", aCentralaID);
    found = !oqACentralaIDL->IsEmpty();
    if (found) ID = Int(oqACentralaIDL, "ID");
    where = " GetAutoL(poCentralaID) - CentralaID: ";
  } else {
    CloseOnExit closePlate(oqANrRejCentL), closeDict(oqCzyWSlownikuL);
    oqANrRejCentL->Close();
    oqANrRejCentL->ParamByName("CentralaID")->SetAsInteger(aCentralaID);
    oqANrRejCentL->ParamByName("NrRej")->SetAsString(NrRej);
    oqANrRejCentL->Open();
    oqCzyWSlownikuL->Close();
    // The dictionary entry is compared as it stands, with no cleaning or upper-casing. PobierzAuto
    // passes the plate with its separators removed, so an entry takes effect when it is stored in
    // that form.
    oqCzyWSlownikuL->ParamByName("NrRejN")->SetAsString(NrRej);
    oqCzyWSlownikuL->Open();
    if (!oqANrRejCentL->IsEmpty()) {
      const int32_t candidate = Int(oqANrRejCentL, "ID");
      // A plate of a dictionary is shared by several owners: it is adopted
      // only by a vehicle of the same counterparty.
      found = oqCzyWSlownikuL->IsEmpty() || SameOwnerInBothDBs(candidate, HoKontrahentID);
      if (found) ID = candidate;
    }
    where = " GetAutoL(poCentralaIDiNrRej) - CentralaID: ";
  }
  MakeLog(std::string(found ? "Res: TRUE ID:" : "Res: FALSE ID:") + Num(ID) + where + Num(aCentralaID) +
              " NrRej: " + NrRej,
          false);
  return found;
}

void TdmImpExpKontr::PobierzAuto(int32_t CentralaKontrahentID) {
  const StepTexts texts{"BLAD PobierzAuto. Brak połączenia z bazą danych", "START Pobieram z centrali auta", true,
                        "Commit start", "Commit ok", "BLAD Pobieram z centrali auta ", false};
  RunStep(texts, [&](StepTexts&) {
    TOraQuery* C = oqAutoC;
    TOraQuery* L = oqAutoL;
    CloseOnExit closeC(C), closeL(L);
    BindChanged(C, CentralaKontrahentID, "KontrahentID=:KontrahentID");
    L->Prepare();
    C->Open();
    for (; !C->Eof(); C->Next(), NotifyWatchDog()) {
      const int32_t autoID = Int(C, "AutoID");
      const std::string nrRej = Str(C, "NrRej");
      MakeLog("---Pobierz kolejne auto na stacje CAutoHID:" + Str(C, "AutoHID") + " CNrRej: " + nrRej +
                  " CAutoID: " + Num(autoID),
              false);
      int32_t lid = 0;
      // The owner is passed as 0 because the search by link does not use it. The plate is passed
      // for the log line alone.
      bool found = GetAutoL(autoID, true, false, nrRej, 0, lid);
      const std::string repNrRej = Str(C, "repNrRej");
      // A blank plate is not searched for: vehicles without a plate would otherwise be taken for
      // one another. The owner matters here for plates shared between counterparties.
      if (!found && !Trim(repNrRej).empty()) found = GetAutoL(0, true, true, repNrRej, Int(C, "KontrahentID"), lid);
      // Opening with 0 clears away the row of the previous vehicle and leaves an empty set to
      // insert into. The match is then confirmed against what was really read.
      OpenById(L, "ID", found ? lid : 0);
      found = found && !L->IsEmpty();
      if (found) {
        // An unlinked vehicle found by plate goes on to be written, whatever its time. A linked
        // one is skipped when the times agree, and a negative link is left alone.
        const int32_t linked = Int(L, "CentralaID");
        if (linked != 0 &&
            (linked < 0 || SameTime(L->FieldByName("Data")->AsDateTime(), C->FieldByName("DataH")->AsDateTime()))) {
          continue;
        }
      }
      if (found) {
        MakeLog("Stacja - Edit Auto LNrRej: " + Str(L, "NrRej") + " LCentralaID: " + Str(L, "CentralaID") +
                    " CNrRej: " + nrRej + " CAutoID: " + Num(autoID),
                false);
      } else {
        MakeLog("Stacja - Insert Auto CNrRej: " + nrRej + " CAutoID: " + Num(autoID), false);
      }
      WriteRow(L, found, "ID", [&] {
        CopyInt(L, "Aktywny", C, "Aktywny");
        CopyStr(L, "NrRej", C, "NrRej");
        CopyStr(L, "NrInw", C, "NrInw");
        CopyInt(L, "JednaKarta", C, "JednaKarta");
        // The lookups for department and brand note an error when the head office holds 0 there,
        // and 0 is stored. Such a vehicle is still written, but the pass is reported with the
        // message.
        SetInt(L, "DzialID", GetBODzialID(Int(C, "DzialID")));
        SetInt(L, "MarkaID", GetMarkaID(Int(C, "MarkaID")));
        SetInt(L, "KontrahID", GetKontrahID(Int(C, "KontrahentID")));
        CopyStr(L, "PIN", C, "PIN");
        CopyStr(L, "MPK", C, "MPK");
        CopyInt(L, "CentralaID", C, "AutoID");
        CopyValue(L, "Data", C, "DataH");
        // A vehicle whose counterparty is not at the station is not posted. This happens, for
        // instance, when the filters of PobierzKontrah have passed the owner over.
        return Int(L, "KontrahID") != 0;
      });
      // After an insert that was not posted there is no current row to read an ID from, so the
      // line then ends without one.
      MakeLog("Stacja Post Auto LID: " + (L->IsEmpty() ? std::string() : Str(L, "ID")), false);
    }
    L->Close();
    L->Unprepare();
  });
}

// -------------------------------------------------------------------- codes

bool TdmImpExpKontr::FindKodKreskL(int32_t aCentralaID, bool search, bool byKod, const std::string& Kod,
                                   int32_t& ID) {
  ID = 0;
  if (!search) return false;
  // Both queries take the link as a parameter. The search by code is called with 0, which confines
  // it to cards the station created itself and has not linked yet.
  TOraQuery* q = byKod ? oqKodKodCentL : oqKodCentralaIDL;
  CloseOnExit closer(q);
  q->Close();
  q->ParamByName("CentralaID")->SetAsInteger(aCentralaID);
  if (byKod) q->ParamByName("Kod")->SetAsString(Kod);
  q->Open();
  if (q->IsEmpty()) return false;
  ID = Int(q, "ID");
  return true;
}

void TdmImpExpKontr::PobierzKierowcaKod(int32_t CentralaKontrahentID) { PobierzKod(CodeKind::Kierowca, CentralaKontrahentID); }
void TdmImpExpKontr::PobierzAutoKod(int32_t CentralaKontrahentID) { PobierzKod(CodeKind::Auto, CentralaKontrahentID); }
void TdmImpExpKontr::PobierzKontrahKod(int32_t CentralaKontrahentID) {
  PobierzKod(CodeKind::Kontrahent, CentralaKontrahentID);
}

// Codes of drivers, vehicles and counterparties share one table at each side, told apart by
// TableID. The switch collects what differs between the three kinds, and the loop below is common
// to them. All three go through oqKodC and oqKodL, so the kinds have to be downloaded one after
// another.
void TdmImpExpKontr::PobierzKod(CodeKind kind, int32_t CentralaKontrahentID) {
  StepTexts texts;
  int32_t tableID = 0;
  std::string oneCondition;
  std::string ownerSql;
  switch (kind) {
    case CodeKind::Kierowca:
      texts = {"BLAD PobierzKierowcaKod. Brak połączenia z bazą danych", "START Pobieram z centrali kody kierowców",
               true, "Commit start", "Commit ok", "BLAD Pobieram z centrali kody kierowców ", false};
      tableID = kKodKierowcy;
      // Names the table number again, because BindChanged removes the where clause that otherwise
      // holds it. The conditions of the other two kinds do the same.
      oneCondition = " TableID=80 and RecID in ( select KierowcaID from KierowcaAkt where KontrahentID=:KontrahentID ) ";
      ownerSql = "select KiA.KontrahentID from KierowcaAkt KiA, KodKreskowyAkt KA where KiA.KIEROWCAID = KA.RecID and "
                 "KA.TableID = 80 and KIA.KierowcaID = :KierowcaID";
      break;
    case CodeKind::Auto:
      texts = {"BLAD PobierzAutoKod. Brak połączenia z bazą danych", "START Pobieram z centrali kody aut", true, "", "",
               "BLAD Pobieram z centrali kody aut ", false};
      tableID = kKodAuta;
      oneCondition = " TableID=81 and RecID in ( select AutoID from AutoAkt where KontrahentID=:KontrahentID ) ";
      ownerSql = "select AA.KontrahentID from AutoAkt AA, KodKreskowyAkt KA where AA.AutoID = KA.RecID and "
                 "KA.TableID = 81 and AA.AutoID = :AutoID";
      break;
    case CodeKind::Kontrahent:
      texts = {"BLAD PobierzKontrahKod. Brak połączenia z bazą danych",
               "START Pobieram z centrali kody kreskowe kontrahentow ", false, "", "",
               "BLAD Pobieram z centrali kody kreskowe kontrahentow ", false};
      tableID = kKodKontrahenta;
      oneCondition = " TableID=1 and RecID = :KontrahentID";
      break;
  }
  // A counterparty's code names its counterparty directly. The code of a driver or vehicle leads
  // there through its owner, so that owner has to be looked up at the head office first.
  const bool ownerChecked = kind != CodeKind::Kontrahent;
  RunStep(texts, [&](StepTexts&) {
    TOraQuery* C = oqKodC;
    TOraQuery* L = oqKodL;
    CloseOnExit closeC(C), closeL(L), closeOwner(oqPobKontrahID);
    BindChanged(C, CentralaKontrahentID, oneCondition);
    // Bound in the full pass alone: for one counterparty the clause with this parameter has been
    // replaced and the number is written into the condition itself.
    if (CentralaKontrahentID < 1) C->ParamByName("TableID")->SetAsInteger(tableID);
    if (ownerChecked) {
      oqPobKontrahID->SQL = ownerSql;
      oqPobKontrahID->Prepare();
    }
    L->Prepare();
    C->Open();
    for (; !C->Eof(); C->Next(), NotifyWatchDog()) {
      const int32_t recID = Int(C, "RecID");
      int32_t hoOwner = 0;
      if (ownerChecked) {
        oqPobKontrahID->Close();
        // Bound by position, because the parameter is called KierowcaID in one text and AutoID in
        // the other.
        oqPobKontrahID->Params()[0]->SetAsInteger(recID);
        oqPobKontrahID->Open();
        hoOwner = oqPobKontrahID->IsEmpty() ? 0 : Int(oqPobKontrahID, "KontrahentID");
        oqPobKontrahID->Close();
      }
      int32_t lid = 0;
      // The link is tried first, then the code among unlinked cards. The two results are kept
      // apart because the deletion below may act on a card found by its link and not on one that
      // merely has the same code.
      const bool byKey = FindKodKreskL(Int(C, "KodKreskowyID"), true, false, "", lid);
      const bool found = byKey || FindKodKreskL(0, true, true, Str(C, "Kod"), lid);
      OpenById(L, "ID", found ? lid : 0);
      const int32_t aktywny = Int(C, "Aktywny");
      // Only a twin found by its link goes with its head-office code: a
      // station's own card that merely reads the same stays.
      if (byKey && aktywny == 0 && !L->IsEmpty()) L->Delete();
      // A code that is switched off ends here: its linked twin has been removed above, and nothing
      // is created for it.
      if (aktywny != 1) continue;
      // Skips unchanged codes of drivers and vehicles. Counterparty codes are left out of this
      // test, so an active one that the query returns is written again even at equal times.
      if (ownerChecked && found && !L->IsEmpty()) {
        const int32_t linked = Int(L, "CentralaID");
        if (linked != 0 &&
            (linked < 0 || SameTime(L->FieldByName("Data")->AsDateTime(), C->FieldByName("DataH")->AsDateTime()))) {
          continue;
        }
      }
      const int32_t owner = kind == CodeKind::Kierowca ? GetKierowcaID(recID)
                            : kind == CodeKind::Auto   ? GetAutoID(recID)
                                                       : GetKontrahID(recID);
      // The owner is not at the station, so the code would point at nothing. It is passed over
      // without a message, unless the head office itself had 0 as the owner of a driver's or
      // vehicle's code, which the lookup notes.
      if (owner <= 0) continue;
      try {
        WriteRow(L, found && !L->IsEmpty(), "ID", [&] {
          SetInt(L, "TableID", tableID);
          SetInt(L, "RecID", owner);
          CopyStr(L, "KodKresk", C, "Kod");
          // The kinds differ in what they carry: vehicle codes leave the station's Opcje as it is,
          // and counterparty codes leave Kod_EMB as it is.
          if (kind != CodeKind::Auto) CopyInt(L, "Opcje", C, "Opcje");
          if (kind != CodeKind::Kontrahent) CopyStr(L, "Kod_EMB", C, "Kod_EMB");
          const int32_t dodID = Int(C, "DodID");
          // A counterparty's card may be tied to one vehicle, whose station key is stored here.
          // The test for at least 1 comes before the lookup, because GetAutoID would report an
          // error for a card that simply has no vehicle.
          SetInt(L, "DodID", kind == CodeKind::Kontrahent && dodID >= 1 ? GetAutoID(dodID) : 0);
          CopyInt(L, "CentralaID", C, "KodKreskowyID");
          CopyValue(L, "Data", C, "DataH");
          // The last condition before posting: for drivers and vehicles the counterparty behind
          // the owner must also be linked at the station. The search is made for its yes or no,
          // and the identifier it finds is not used.
          int32_t stationOwner = 0;
          return !ownerChecked ||
                 FindKontrahLocal(hoOwner, true, false, "", false, "", false, "", stationOwner);
        });
      } catch (const Exception& e) {
        // One card is lost for this pass: say so instead of moving on silently.
        NoteRowError(texts.errorPrefix + Str(C, "Kod") + ": " + e.Message());
      }
    }
    L->Close();
    L->Unprepare();
    // The next kind puts a different text into this query and prepares it again, so the prepared
    // form is released here.
    if (ownerChecked) oqPobKontrahID->Unprepare();
  });
}

