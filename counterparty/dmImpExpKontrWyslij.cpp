// The worker's upload pass: what the station created or changed goes to the
// head office and is linked back.
#include "counterparty/dmImpExpKontr.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <variant>

#include "counterparty/dmImpExpKontrShared.h"

using namespace impexpkontr;


// Gives the upload steps one common set of texts. Writes::Both makes RunStep open a transaction on
// each session and commit the head office before the station. If the run ends between the two
// commits, the link records Powiaz left at the head office let PrzywrocPowiazania finish the
// station's side next time.
TdmImpExpKontr::StepTexts TdmImpExpKontr::UploadTexts(const char* name, const std::string& start,
                                                      const std::string& errorPrefix) {
  StepTexts texts;
  texts.notConnected = std::string("BLAD ") + name + ". Brak połączenia z bazą danych";
  texts.start = start;
  texts.commitStart = "Commit start";
  texts.commitOk = "Commit ok";
  texts.errorPrefix = errorPrefix;
  texts.writes = StepTexts::Writes::Both;
  return texts;
}

// Runs one upload pass. The steps go in order of dependence: groups, counterparties, vehicles,
// codes, holders, since each later selection reads head-office identifiers that earlier steps
// linked. A step that throws ends the pass before ZapiszExpData, so the saved export date does not
// move, and the report is written either way. ExpData is set once and stamped on both sides, which
// lets later comparisons see the two rows as the same version.
void TdmImpExpKontr::WyslijWszystko() {
  // StacjaID stays as the download pass of the same run read it.
  FErrorMsg.clear();
  // RunStep sets this when it finds no connection. Left over from an earlier pass, it would keep
  // ZapiszExpData from saving the date.
  FStepSkipped = false;
  const bool connected = ConnectedToDB();
  // Recorded before any work, so a pass that stops early leaves the unfinished state standing;
  // ZapiszExpData replaces it at the end.
  AddSyncState(connected ? "Wysyłanie. Synchronizacja nie zakończona" : "Wysyłanie. Brak połączenie z bazą danych", 1);
  auto report = [this] { ZapiszRaport(kModulExp); };
  try {
    if (connected) {
      MakeLog("***START Wysyłam do centrali wszystko***", false);
      // Must come before the steps select their rows: a record that reached the head office but
      // was never linked at the station still looks new and would be inserted there a second time.
      PrzywrocPowiazania();
      ExpData = PobierzCzasZCentrali();
      PobierzDate();
      MakeLog("DATA-OD:" + DataCzas(FExpOdDaty) + "    " + "DATA-DO:" + DataCzas(ExpData), false);
      MakeLog("WyslijGrKontrah", false);
      WyslijGrKontrah();
      WyslijKontrah();
      WyslijAuto();
      WyslijKodKontrah();
      if (KartyOdbiorcy) WyslijOdbiorca();
      // Reached only when no step threw, so the station has committed its links and the
      // head-office copies are no longer needed.
      UsunPowiazania();
      ZapiszExpData();
      MakeLog("***KONIEC Wysyłam do centrali wszystko***", false);
      NotifyWatchDog();
    }
  } catch (...) {
    report();
    throw;
  }
  report();
}

// Saves ExpData as the date of the last export, then closes the sync state: 0 when IsOK still
// holds, 1 when something in the run failed. Without a connection neither is written.
void TdmImpExpKontr::ZapiszExpData() {
  if (!ConnectedToDB()) {
    IsOK = false;
    AddErrorMsg("BLAD ZapiszExpData. Brak połączenia z bazą danych");
    return;
  }
  // A skipped step's rows were not sent: the next pass must select them again.
  if (!FStepSkipped && !RegLocal.Glob->WriteDateTime(kDoCentrali, "ExpOstatniKontrah", ExpData)) {
    IsOK = false;
    AddErrorMsg("BLAD ZapiszExpData. Nie zapisano daty eksportu");
  }
  AddSyncState("", IsOK ? 0 : 1);
}

// ------------------------------------------------- links the upload wrote

void TdmImpExpKontr::Powiaz(TOraQuery* link, const char* tabela, TDataSet* L, const char* key, int32_t centralaID) {
  // Writes the link twice. The station row gets the head-office identifier and ExpData as its
  // change time; then the same link is recorded at the head office, in the transaction that
  // carries the sent record. Either both the record and its link survive there or neither does.
  // Call it only inside a step that writes both databases, with L on the row just sent.
  link->ParamByName("ID")->SetAsInteger(Int(L, key));
  link->ParamByName("CentralaID")->SetAsInteger(centralaID);
  link->ParamByName("Data")->SetAsDateTime(ExpData);
  link->ExecSQL();
  TOraQuery* q = osInsPowiazanieC;
  SetParamInt(q, "StacjaID", StacjaID);
  SetParamStr(q, "Tabela", tabela);
  SetParamInt(q, "StacjaRecID", Int(L, key));
  SetParamInt(q, "CentralaID", centralaID);
  // L was read before the update above, so this is the change time the row was sent with, NULL
  // included. PrzywrocPowiazania compares it with the station's row to see whether that has
  // changed since.
  SetParamValue(q, "DataStacji", L, "Data");
  q->ParamByName("DataH")->SetAsDateTime(ExpData);
  q->ExecSQL();
}

// Repairs a pass whose head-office commit went through while the station's did not. It reads this
// station's link records into memory, puts them back in a station-only step and then deletes them
// at the head office. Repeating it does no harm, because the updates set the same values again.
void TdmImpExpKontr::PrzywrocPowiazania() {
  if (!ConnectedToDB()) return;  // the steps report it
  struct Link {
    const LinkBack* table;
    int32_t id, centralaID;
    // Kept as the raw value, so that NULL stays distinct from a date.
    OraValue dataStacji;
    TDateTime dataH;
  };
  std::vector<Link> links;
  {
    CloseOnExit closer(oqPowiazaniaC);
    OpenById(oqPowiazaniaC, "StacjaID", StacjaID);
    for (; !oqPowiazaniaC->Eof(); oqPowiazaniaC->Next()) {
      const std::string tabela = Str(oqPowiazaniaC, "Tabela");
      // The name read from the head office only selects an entry of kLinkBacks. The table and
      // column names joined into the SQL below come from those constants.
      const auto* table = std::find_if(std::begin(kLinkBacks), std::end(kLinkBacks),
                                       [&](const LinkBack* t) { return tabela == t->tabela; });
      if (table == std::end(kLinkBacks)) continue;  // a table this version does not send
      // Dereferencing the iterator gives a pointer to a constant that outlives this call, so
      // storing the pointer is enough.
      links.push_back({*table, Int(oqPowiazaniaC, "StacjaRecID"), Int(oqPowiazaniaC, "CentralaID"),
                       oqPowiazaniaC->FieldByName("DataStacji")->Value(),
                       oqPowiazaniaC->FieldByName("DataH")->AsDateTime()});
    }
  }
  // The usual case after a completed pass, which deletes its own records. No step is started and
  // nothing is deleted.
  if (links.empty()) return;
  MakeLog("Przywracam powiązania z centralą niezapisane na stacji: " + Num(static_cast<int64_t>(links.size())), false);
  // A date may arrive as a floating-point number or, for a whole day, as an integer; anything
  // else, NULL among them, becomes no date.
  auto date = [](const OraValue& v) -> std::optional<TDateTime> {
    if (const auto* d = std::get_if<double>(&v.v)) return *d;
    if (const auto* i = std::get_if<int64_t>(&v.v)) return static_cast<TDateTime>(*i);
    return std::nullopt;
  };
  // The station commits first: ended between the two commits, the next run
  // finds the record again and puts back the same links.
  StepTexts texts;
  texts.notConnected = "BLAD PrzywrocPowiazania. Brak połączenia z bazą danych";
  texts.errorPrefix = "BLAD Przywracam powiązania z centralą ";
  RunStep(texts, [&](StepTexts&) {
    for (const Link& link : links) {
      const LinkBack& t = *link.table;
      const OraValue id = OraValue::Int(link.id);
      const OraValue centralaID = OraValue::Int(link.centralaID);
      auto st = OraSessionLocal->Prepare(std::string("select Data from ") + t.tabela + " where " + t.key + " = :ID");
      st->Bind("ID", id);
      st->Execute();
      // Kept apart from the date, because a missing row and a row whose Data is NULL are treated
      // differently: the first is skipped, the second is still linked.
      const bool found = st->Next();
      const std::optional<TDateTime> data = found ? date(st->Column(0)) : std::nullopt;
      st->Close();
      if (!found) continue;  // deleted at the station since
      // A row changed since it was sent keeps its change time, so that the
      // change goes up to the record it is now linked to. One without a
      // change time was sent with none, or with the far-future mark the
      // upload gave it in the transaction the station never committed.
      const std::optional<TDateTime> sent = date(link.dataStacji);
      // With a change time at the station, the sent one must exist and fall in the same second:
      // sent 12:00:05 and now 12:00:05 is unchanged, now 12:07:00 is changed. With none at the
      // station, the row is unchanged if it was sent with none or with kDaleko; if it was sent
      // with an ordinary date, it counts as changed.
      const bool unchanged =
          data ? sent && SameTime(*data, *sent) : !sent || SameTime(*sent, kDaleko);
      if (unchanged) {
        // Finishes the link as the lost commit would have, with the time the head-office record
        // was given, so the next comparison finds both sides equal.
        OraSessionLocal->ExecSQL(t.sql, {{"CentralaID", centralaID}, {"Data", tarv::ora::DateValue(link.dataH)},
                                         {"ID", id}});
      } else {
        // Sets the identifier alone and leaves Data as it is. The column comes from the table's
        // entry, since Odbiorca keeps it in CID and the others in CentralaID.
        OraSessionLocal->ExecSQL(std::string("update ") + t.tabela + " set " + t.column + " = :CentralaID where " +
                                     t.key + " = :ID",
                                 {{"CentralaID", centralaID}, {"ID", id}});
      }
    }
  });
  // A failure in the step above throws past this call, so the records stay for the next run to try
  // again.
  UsunPowiazania();
}

// Deletes this station's link records in a transaction of the head office alone. Call it only
// after the station has committed its links, because these records are the only means of restoring
// them.
void TdmImpExpKontr::UsunPowiazania() {
  StepTexts texts;
  texts.notConnected = "BLAD UsunPowiazania. Brak połączenia z bazą danych";
  texts.errorPrefix = "BLAD Usuwam zapis powiązań w centrali ";
  texts.writes = StepTexts::Writes::Centrala;
  RunStep(texts, [&](StepTexts&) {
    osDelPowiazaniaC->ParamByName("StacjaID")->SetAsInteger(StacjaID);
    osDelPowiazaniaC->ExecSQL();
  });
}

// ------------------------------------------------------------------ groups

void TdmImpExpKontr::WyslijGrKontrah() {
  // Sends groups changed since FExpOdDaty. Each is compared with its head-office row, written if
  // the times differ, and linked with the key of the row written.
  const StepTexts texts =
      UploadTexts("WyslijGrKontrah", "START Wysyłam do centrali grupy kontrahentów", "BLAD WyslijGrKontrah ");
  RunStep(texts, [&](StepTexts&) {
    TOraQuery* L = oqGrKontrahLNowy;
    TOraQuery* C = oqGrKontrahCImp;
    CloseOnExit closeL(L), closeC(C);
    L->Close();
    L->ParamByName("Data")->SetAsDateTime(FExpOdDaty);
    L->Open();
    for (; !L->Eof(); L->Next(), NotifyWatchDog()) {
      const int32_t cid = Int(L, "nvlCentralaID");
      if (cid < 0) continue;
      // An unlinked group has cid 0, which matches no head-office row, so it takes the insert path
      // below.
      OpenById(C, "ID", cid);
      const bool there = !C->IsEmpty();
      // Equal times mean the head office already holds this version, for instance one uploaded
      // earlier and stamped with the same ExpData on both sides.
      if (there && SameTime(L->FieldByName("Data")->AsDateTime(), C->FieldByName("DataH")->AsDateTime())) continue;
      WriteRow(C, there, "KontrahentGrupaID", [&] {
        CopyInt(C, "Aktywny", L, "GK_Aktywny");
        CopyStr(C, "Nazwa", L, "GK_Nazwa");
        CopyInt(C, "Nr", L, "GK_Nr");
      });
      // Read after the post: for an inserted group the field must by then hold the number the
      // database gave in place of 0.
      Powiaz(osqUpdateGrKontrahL, kLinkGrupy.tabela, L, "GK_ID", Int(C, "KontrahentGrupaID"));
    }
  });
}

// ---------------------------------------------------------- counterparties

bool TdmImpExpKontr::LoadCentralaKontrah(int32_t ID, int32_t& KontrahentHID) {
  // The query is left open on purpose, because WstawHistorieKontrah reads the head office's own
  // values from it. Loading ID 0 empties it, so that nothing of the previous counterparty remains.
  OpenById(oqKontrahC1, "ID", ID);
  KontrahentHID = oqKontrahC1->IsEmpty() ? 0 : Int(oqKontrahC1, "KontrahentHID");
  return !oqKontrahC1->IsEmpty();
}

// Looks for a head-office counterparty by the chosen criteria and accepts it only if no station
// row is linked to it. The postal code counts only together with the NIP: asked for with the name
// alone it is ignored, and asked for by itself the method returns false. DataH may have been set
// even when the result is false, so use it only after true.
bool TdmImpExpKontr::FindKontrahInCentrala(bool byNazwa, const std::string& Nazwa, bool byKodPoczt,
                                           const std::string& KodPoczt, bool byNIP, const std::string& NIP,
                                           int32_t& ID, TDateTime& DataH) {
  ID = 0;
  TOraQuery* q = nullptr;
  if (byNIP && byKodPoczt) {
    q = byNazwa ? oqKtNIPKodPocztNazwaC : oqKtNIPKodPocztC;
  } else if (byNIP) {
    q = byNazwa ? oqKtNIPNazwaC : oqKtNIPC;
  } else if (byNazwa) {
    q = oqKtNazwaC;
  } else {
    return false;
  }
  CloseOnExit closer(q);
  q->Close();
  if (byNazwa) q->ParamByName("Nazwa")->SetAsString(Nazwa);
  // The condition mirrors the choice of query above: the queries without a NIP are not given a
  // postal code.
  if (byKodPoczt && byNIP) q->ParamByName("KodPoczt")->SetAsString(KodPoczt);
  if (byNIP) q->ParamByName("NIP")->SetAsString(NIP);
  q->Open();
  if (q->IsEmpty()) return false;
  // Only the first row is considered. If it turns out to be taken, the search fails without trying
  // the others, and MatchKontrahInCentrala moves on to its next query.
  ID = q->Fields()[0]->AsInteger();
  DataH = q->FieldByName("DataH")->AsDateTime();
  // A head-office counterparty another station row is linked to is taken.
  int32_t local = 0;
  if (FindKontrahLocal(ID, true, false, "", false, "", false, "", local)) {
    ID = 0;
    return false;
  }
  return true;
}

// Tries the criteria from narrowest to widest and stops at the first free match. With a NIP, a
// name and no postal code the order is NIP with name, NIP alone, name alone. A blank NIP or "0"
// identifies no one, so only the name is tried.
bool TdmImpExpKontr::MatchKontrahInCentrala(const std::string& Nazwa, const std::string& NIP,
                                            const std::string& KodPoczt, int32_t& ID, TDateTime& DataH) {
  ID = 0;
  // The trimmed copies only decide which criteria are filled in; the queries get the values as the
  // station stores them.
  const std::string nip = Trim(NIP), kod = Trim(KodPoczt), nazwa = Trim(Nazwa);
  if (!nip.empty() && nip != "0") {
    if (!kod.empty() && !nazwa.empty() && FindKontrahInCentrala(true, Nazwa, true, KodPoczt, true, NIP, ID, DataH)) {
      return true;
    }
    if (!kod.empty() && FindKontrahInCentrala(false, "", true, KodPoczt, true, NIP, ID, DataH)) return true;
    if (!nazwa.empty() && FindKontrahInCentrala(true, Nazwa, false, "", true, NIP, ID, DataH)) return true;
    if (FindKontrahInCentrala(false, "", false, "", true, NIP, ID, DataH)) return true;
  }
  return !nazwa.empty() && FindKontrahInCentrala(true, Nazwa, false, "", false, "", ID, DataH);
}

// Adds a new history row for the station's current counterparty, merging in what the head office
// decides. The caller must have loaded oqKontrahC1 for this CID first, and hoRow says whether it
// holds a row. Afterwards KONTRAHENTID carries the identifier the row was stored under, which the
// caller reads for linking.
void TdmImpExpKontr::WstawHistorieKontrah(int32_t CID, bool hoRow) {
  TOraQuery* L = oqKontrahLNowy;
  TOraQuery* H = oqKontrahC1;
  TOraQuery* q = osqInsKontrahC;
  SetParamInt(q, "KONTRAHENTHID", 0);
  SetParamInt(q, "AKTYWNY", Int(L, "Aktywny"));
  SetParamInt(q, "KONTRAHENTID", CID >= 1 ? CID : Int(L, "nvlCentralaID"));
  for (const char* f : {"NAZWA", "NAZWASKR", "LOGO", "NIP", "REGON", "MIEJSCOWOSC", "KODPOCZT", "ULICANUMER", "KONTO"}) {
    SetParamStr(q, f, Str(L, f));
  }
  for (const char* f : {"RODZAJ", "TYPDOSTAWCY", "TYPODBIORCY", "TERMINPL", "TYPKONTRAH"}) SetParamInt(q, f, Int(L, f));
  SetParamInt(q, "FORMAPL", Int(L, "FPCentralaID"));
  // The head office's PLATNIKID wins when it has one; otherwise the station's is used. A
  // counterparty that has an identifier but no head-office row gets 0.
  int32_t platnik = 0;
  if (hoRow) {
    platnik = Int(H, "PlatnikID") >= 1 ? Int(H, "PlatnikID") : Int(L, "PlatnikCentralaID");
  } else if (CID == 0) {
    platnik = Int(L, "PlatnikCentralaID");
  }
  SetParamInt(q, "PLATNIKID", platnik);
  SetParamInt(q, "DEFTYPDOK", Int(L, "TypDokWy"));
  SetParamStr(q, "POCZTA", Str(L, "Poczta"));
  SetParamInt(q, "GRUPAID", Int(L, "GKCentralaID"));
  q->ParamByName("DATAH")->SetAsDateTime(ExpData);
  // With a head-office row, the bits in kOpcjeZeStacji come from the station and the rest from the
  // head office. For example, head office 0x8003 and station 0x10005 give 0x0003 | 0x10000 =
  // 0x10003. Without such a row the station's value goes up whole.
  const auto stOpcje = static_cast<uint32_t>(Int(L, "Opcje"));
  const auto hoOpcje = hoRow ? static_cast<uint32_t>(Int(H, "Opcje")) : 0u;
  SetParamInt(q, "OPCJE",
              static_cast<int32_t>(hoRow ? (hoOpcje & ~kOpcjeZeStacji) | (stOpcje & kOpcjeZeStacji) : stOpcje));
  // These values are carried over from the current head-office row, because the new history row
  // would otherwise replace them with blanks and zeros.
  SetParamStr(q, "KOD", hoRow ? Str(H, "Kod") : "");
  SetParamInt(q, "GRUPAFAKTUROWANIAID", hoRow ? Int(H, "GrupaFakturowaniaID") : 0);
  SetParamInt(q, "HANDLOWIECID", hoRow ? Int(H, "handlowiecid") : 0);
  SetParamInt(q, "TYPPLATNOSCIFLOTOWEJ", hoRow ? Int(H, "TypPlatnosciFlotowej") : 0);
  if (CID > 0 && hoRow) {
    SetParamValue(q, "KONTOID", H, "KontoID");
  } else {
    // The statement is reused from row to row, so the previous counterparty's value has to be
    // cleared.
    q->ParamByName("KONTOID")->Clear();
  }
  SetParamStr(q, "INFO", Str(L, "Info"));
  SetParamStr(q, "EMAIL", Str(L, "Email"));
  SetParamStr(q, "TELEFON", Str(L, "NrTel1"));
  try {
    // A station without these columns is given the defaults 1 and "PL"; FindField is asked first
    // because it reports a missing column as null.
    SetParamInt(q, "FIRMA", L->FindField("Firma") != nullptr ? Int(L, "Firma") : 1);
    SetParamStr(q, "KODKRAJU", L->FindField("KodKraju") != nullptr ? Str(L, "KodKraju") : "PL");
  } catch (const Exception&) {
    // Columns of newer stations: an older one sends what it has.
  }
  // An empty code at the station does not erase the head office's: station "" and head office "A7"
  // send "A7", while station "B2" sends "B2".
  for (const char* f : {"EXTERNALCODE1", "EXTERNALCODE2"}) {
    std::string v = Str(L, f);
    if (v.empty() && hoRow && !Str(H, f).empty()) v = Str(H, f);
    SetParamStr(q, f, v);
  }
  q->ExecSQL();
}

// Sends counterparties. Each selected row first settles which head-office record it belongs to
// (cid), whether that record was loaded (hoRow) and whether the station's version goes up (send).
// Sending adds a history row and links through Powiaz. A row that is matched but not newer is only
// linked, and one left alone just loses its far-future mark.
void TdmImpExpKontr::WyslijKontrah() {
  const StepTexts texts = UploadTexts("WyslijKontrah", "START Wysyłam do centrali kontrahentów",
                                      "BLAD Wysyłam do centrali kontrahentów ");
  RunStep(texts, [&](StepTexts&) {
    // Rows without a change time are marked so that they are selected.
    for (const char* sql : {"update Auto set Data = :Daleko where KontrahID in (select ID from Kontrahent where Data "
                            "is null)",
                            "update Kontrahent set Data = :Daleko where Data is null"}) {
      // The vehicles have to be marked first: their statement finds its owners by the empty Data
      // that the second statement fills in.
      try {
        OraSessionLocal->ExecSQL(sql, {{"Daleko", tarv::ora::DateValue(kDaleko)}});
      } catch (const Exception&) {
        // A station that cannot mark them sends them when they next change.
      }
    }
    TOraQuery* L = oqKontrahLNowy;
    CloseOnExit closeL(L), closeC(oqKontrahC1), closeF(oqFlotaKeltoC);
    L->Close();
    L->ParamByName("Data")->SetAsDateTime(FExpOdDaty);
    L->ParamByName("Daleko")->SetAsDateTime(kDaleko);
    L->Open();
    // The query is reopened for nearly every row, so it is prepared once and released on both ways
    // out of the loop.
    oqKontrahC1->Prepare();
    int counter = 0;
    auto progress = [&] {
      MakeLog("Wysyłam do centrali kontrahentów: " + Num(counter) + " [" + Num(L->RecNo()) + " / " +
                  Num(L->RecordCount()) + "]",
              false);
    };
    // Links the station row without a record at the head office. Nothing was created there, so if
    // this update is lost the next pass can simply match the row again.
    auto link = [&](int32_t id, int32_t centralaID) {
      osqUpdateKontrahL->ParamByName("ID")->SetAsInteger(id);
      osqUpdateKontrahL->ParamByName("CentralaID")->SetAsInteger(centralaID);
      osqUpdateKontrahL->ParamByName("Data")->SetAsDateTime(ExpData);
      osqUpdateKontrahL->ExecSQL();
    };
    try {
      for (; !L->Eof(); L->Next(), NotifyWatchDog()) {
        const int32_t id = Int(L, "ID");
        const int32_t centralaID = Int(L, "nvlCentralaID");
        const auto opcje = static_cast<uint32_t>(Int(L, "Opcje"));
        const int32_t typ = Int(L, "TypKontrah");
        const TDateTime zmiana = L->FieldByName("OstatniaModyfik")->AsDateTime();
        int32_t cid = 0;
        int32_t hid = 0;
        bool linked = false;
        bool send = false;
        bool hoRow = false;
        // Such a row can still carry the far-future mark, which the check near the end of the loop
        // takes off while keeping its identifier.
        if ((opcje & kOpcjeFlota) != 0 || typ == 8 || typ == 16 || centralaID < 0) {
          send = false;  // fleet accounts and rows taken out of the exchange stay here
        } else if (centralaID >= 1) {
          cid = centralaID;
          const bool fleet = IsFleetCustomer(cid);
          hoRow = LoadCentralaKontrah(cid, hid);
          // Half a second of tolerance absorbs rounding of whole-second times: against 10:00:00 at
          // the head office, 10:00:00.3 is not newer and 10:00:01 is. An older station row is not
          // sent, unless it is a fleet customer's. The missing row is tested first, so DataH is
          // not read from an empty query.
          send = fleet || !hoRow || zmiana > oqKontrahC1->FieldByName("DataH")->AsDateTime() + 0.5 / 86400.0;
        } else if (TylkoFlota || TylkoKredyt) {
          // No match is looked for in these modes, so an unlinked row goes up as a new record.
          // Loading ID 0 clears the previous row's values.
          hoRow = LoadCentralaKontrah(0, hid);
          send = true;
        } else {
          TDateTime dataH = 0;
          if (MatchKontrahInCentrala(Str(L, "Nazwa"), Str(L, "NIP"), Str(L, "KodPoczt"), cid, dataH)) {
            hoRow = LoadCentralaKontrah(cid, hid);
            send = zmiana > dataH + 0.5 / 86400.0;
            // Linked even when nothing is sent, because the vehicles and codes that follow need
            // their owner's head-office identifier. If the row is also sent, Powiaz writes the
            // same link again and records it.
            link(id, cid);
            NotifyWatchDog();
            linked = true;
          } else {
            hoRow = LoadCentralaKontrah(0, hid);
            send = true;
          }
        }
        if (send) {
          MakeLog(Str(L, "Nazwa"), false);
          WstawHistorieKontrah(cid, hoRow);
          // For a new counterparty cid was 0, so the identifier has to be read back from the
          // statement.
          const int32_t sentAs = osqInsKontrahC->ParamByName("KONTRAHENTID")->AsInteger();
          Powiaz(osqUpdateKontrahL, kLinkKontrah.tabela, L, "ID", sentAs);
          linked = true;
        }
        // A marked row that was neither sent nor matched gets ExpData as its change time. With the
        // 2080 date left in place it would be selected again on every pass.
        if (!linked && L->FieldByName("Data")->AsDateTime() >= kDaleko - 0.5 / 86400.0) {
          link(id, centralaID);
          MakeLog("Update Kontrahent dla Data = 2080.01.01 CentralaID = " + Num(centralaID), false);
        }
        // Counts the rows gone through, sent or not.
        if (++counter % 50 == 0) progress();
      }
    } catch (...) {
      // Logs how far the loop got, then lets RunStep roll back both databases.
      if (counter > 0) progress();
      oqKontrahC1->Unprepare();
      throw;
    }
    if (counter > 0) progress();
    oqKontrahC1->Unprepare();
  });
}

// Returns the first counterparty oqPodobne finds for these details at the given minimum
// similarity, or 0 when there is none.
int32_t TdmImpExpKontr::SprawdzDopasowanie(const std::string& aNIP, const std::string& aNazwa,
                                           const std::string& aKodPoczt, const std::string& aMiejscowosc,
                                           int32_t MinDopasowanie) {
  CloseOnExit closer(oqPodobne);
  oqPodobne->Close();
  oqPodobne->ParamByName("NIP")->SetAsString(aNIP);
  oqPodobne->ParamByName("Nazwa")->SetAsString(aNazwa);
  oqPodobne->ParamByName("KodPoczt")->SetAsString(aKodPoczt);
  oqPodobne->ParamByName("Miejscowosc")->SetAsString(aMiejscowosc);
  oqPodobne->ParamByName("MinPodobienstwo")->SetAsInteger(MinDopasowanie);
  oqPodobne->Open();
  return oqPodobne->IsEmpty() ? 0 : Int(oqPodobne, "KontrahentID");
}

// ---------------------------------------------------------------- vehicles

void TdmImpExpKontr::WyslijAuto() {
  // Sends changed vehicles as new history rows. A linked vehicle whose change time equals the head
  // office's is passed over; an unlinked one goes straight to the insert.
  const StepTexts texts = UploadTexts("WyslijAuto", "START Wysyłam do centrali auta", "BLAD Wysyłam do centrali auta ");
  RunStep(texts, [&](StepTexts&) {
    TOraQuery* L = oqAutoLNowy;
    CloseOnExit closeL(L), closeC(oqAutoCFind);
    L->Close();
    L->ParamByName("Data")->SetAsDateTime(FExpOdDaty);
    L->Open();
    for (; !L->Eof(); L->Next(), NotifyWatchDog()) {
      const int32_t cid = Int(L, "nvlCentralaID");
      MakeLog("---Wysyłam auto do centrali Stacja: LCentralaID: " + Str(L, "CentralaID") + " LNrRej : " +
                  Str(L, "NrRej") + " LID: " + Str(L, "ID"),
              false);
      if (cid < 0) continue;
      if (cid >= 1) {
        oqAutoCFind->Close();
        // The lookup is by AutoID, so the date parameter gets zero, which is 30 December 1899, and
        // not the start of this pass.
        oqAutoCFind->ParamByName("Data")->SetAsDateTime(0);
        oqAutoCFind->ParamByName("AutoID")->SetAsInteger(cid);
        oqAutoCFind->Open();
        if (!oqAutoCFind->IsEmpty() &&
            SameTime(L->FieldByName("Data")->AsDateTime(), oqAutoCFind->FieldByName("DataH")->AsDateTime())) {
          continue;
        }
      }
      TOraQuery* q = oqInsAutoC;
      SetParamInt(q, "AUTOHID", 0);
      SetParamInt(q, "AKTYWNY", Int(L, "Aktywny"));
      SetParamStr(q, "NRREJ", Str(L, "NrRej"));
      SetParamStr(q, "NRINW", Str(L, "NrInw"));
      SetParamInt(q, "JEDNAKARTA", Int(L, "JednaKarta"));
      SetParamStr(q, "PIN", Str(L, "PIN"));
      SetParamStr(q, "MPK", Str(L, "MPK"));
      SetParamInt(q, "AUTOID", cid);
      SetParamInt(q, "DZIALID", Int(L, "CDzialID"));
      SetParamInt(q, "MARKAID", Int(L, "CMarkaID"));
      // This selection was opened after WyslijKontrah committed, so it sees the owners linked in
      // the same pass.
      SetParamInt(q, "KONTRAHENTID", Int(L, "CKontrahID"));
      SetParamInt(q, "DokKas", 0);
      q->ParamByName("DATAH")->SetAsDateTime(ExpData);
      q->ExecSQL();
      // Holds the new number when cid was 0, and otherwise identifies the vehicle already linked.
      const int32_t autoID = q->ParamByName("AUTOID")->AsInteger();
      Powiaz(osqUpdateAutoL, kLinkAuto.tabela, L, "ID", autoID);
      MakeLog("Dodalem do centrali CCentralaID: " + Num(autoID) + " CNrRej : " + Str(L, "NrRej") +
                  " CHID: " + Num(q->ParamByName("AUTOHID")->AsInteger()),
              false);
    }
  });
}

// ------------------------------------------------------------------- codes

void TdmImpExpKontr::WyslijKodKontrah() {
  // Sends counterparty codes one by one. Unlike the other steps, a code that fails is undone and
  // noted by itself, and the rest still go up in the same transaction.
  const StepTexts texts = UploadTexts("WyslijKodKontrah", "START Wysylam do centrali kody kontrahentow",
                                      "BLAD Wysylam do centrali kody kontrahentow: ");
  RunStep(texts, [&](StepTexts&) {
    TOraQuery* L = oqKodLNowy;
    CloseOnExit closeL(L), closeC(oqKodC);
    L->Close();
    L->ParamByName("Data")->SetAsDateTime(FExpOdDaty);
    L->ParamByName("TableID")->SetAsInteger(kKodKontrahenta);
    L->Open();
    // Looked up one code at a time by its key, not read whole and searched.
    oqKodC->Close();
    // Drops the condition added by an earlier pass; otherwise AddWhere would pile up a further one
    // on each call. The parameters are set after the text is final.
    oqKodC->RestoreSQL();
    oqKodC->AddWhere("K.KodKreskowyID = :KodKreskowyID");
    oqKodC->ParamByName("Data")->SetAsDateTime(0);
    oqKodC->ParamByName("TableID")->SetAsInteger(kKodKontrahenta);
    for (; !L->Eof(); L->Next(), NotifyWatchDog()) {
      const int32_t cid = Int(L, "nvlCentralaID");
      // A code waits until its owner is linked: sent now it would belong to no one.
      if (cid < 0 || Int(L, "CKontrahID") <= 0) continue;
      // An unlinked code skips the lookup. FoundById leaves oqKodC on the row found, which is
      // where DataH is then read.
      if (cid >= 1 && FoundById(oqKodC, "KodKreskowyID", cid) &&
          SameTime(L->FieldByName("Data")->AsDateTime(), oqKodC->FieldByName("DataH")->AsDateTime())) {
        continue;
      }
      // Both sessions get a savepoint, because Powiaz writes to both. Undoing one side only would
      // leave a station link to a code the head office lacks, or the reverse.
      OraSessionCentrala->Savepoint("KOD");
      OraSessionLocal->Savepoint("KOD");
      try {
        TOraQuery* q = osqInsKodC;
        SetParamInt(q, "KODKRESKOWYHID", 0);
        SetParamInt(q, "KODKRESKOWYID", cid);
        SetParamInt(q, "AKTYWNY", 1);
        SetParamInt(q, "TABLEID", kKodKontrahenta);
        SetParamInt(q, "RECID", Int(L, "CKontrahID"));
        SetParamStr(q, "KOD", Str(L, "KodKresk"));
        SetParamStr(q, "KOD_EMB", Str(L, "Kod_EMB"));
        SetParamInt(q, "STACJAID", 0);
        SetParamInt(q, "UZYTKOWNIKID", 0);
        q->ParamByName("DATAH")->SetAsDateTime(ExpData);
        SetParamInt(q, "DODID", Int(L, "CAutoID"));
        q->ExecSQL();
        Powiaz(osqUpdateKodL, kLinkKod.tabela, L, "ID", q->ParamByName("KODKRESKOWYID")->AsInteger());
      } catch (const Exception& e) {
        // Returns both transactions to where they stood before this code, so earlier codes are
        // kept and the loop goes on. Errors of types other than Exception are not caught here and
        // end the step.
        OraSessionCentrala->RollbackToSavepoint("KOD");
        OraSessionLocal->RollbackToSavepoint("KOD");
        NoteRowError("BLAD Wstawianie kodu: ID Centralne: " + Str(L, "CentralaID") + ", ID Lokalne: " + Str(L, "ID") +
                     ", Kod Kreskowy: " + Str(L, "KodKresk") + " - " + e.Message());
      }
    }
  });
}

// ------------------------------------------------------------ card holders

void TdmImpExpKontr::WyslijOdbiorca() {
  // Sends card holders. A holder already at the head office is updated in place, and one missing
  // there is inserted. Runs after the codes, since a holder needs the head-office identifier of
  // its code and of its counterparty.
  const StepTexts texts =
      UploadTexts("WyslijOdbiorca", "START Wysylam do centrali odbiorcow", "BLAD Wysylam do centrali odbiorcow: ");
  RunStep(texts, [&](StepTexts&) {
    TOraQuery* L = oqOdbiorcaLNowy;
    CloseOnExit closeL(L), closeC(oqOdbiorcaC);
    L->Close();
    L->ParamByName("Data")->SetAsDateTime(FExpOdDaty);
    L->Open();
    // Looked up one holder at a time by its key, not read whole and searched.
    oqOdbiorcaC->Close();
    oqOdbiorcaC->RestoreSQL();
    oqOdbiorcaC->AddWhere("O.OdbiorcaID = :OdbiorcaID");
    oqOdbiorcaC->ParamByName("Data")->SetAsDateTime(0);
    for (; !L->Eof(); L->Next(), NotifyWatchDog()) {
      const int32_t cid = Int(L, "nvlCentralaID");
      const int32_t kod = Int(L, "CKodKreskID");
      const int32_t kontrah = Int(L, "CKontrahentID");
      if (cid < 0) continue;
      if (kod <= 0 || kontrah <= 0) {
        // Its card is not at the head office yet: try again next pass.
        osUpdOdbiorcaL->ParamByName("ID")->SetAsInteger(Int(L, "ID"));
        osUpdOdbiorcaL->ParamByName("CentralaID")->SetAsInteger(cid);
        // One second past ExpData puts the row after the date ZapiszExpData saves: with ExpData
        // 12:00:00 the row gets 12:00:01. The identifier is written back unchanged.
        osUpdOdbiorcaL->ParamByName("Data")->SetAsDateTime(ExpData + 1.0 / 86400.0);
        osUpdOdbiorcaL->ExecSQL();
        MakeLog("Wymuszenie następnej synchronizacji odbiorcy ID na stacji " + Str(L, "ID") + " " + Str(L, "Imie") +
                    " " + Str(L, "Nazwisko"),
                false);
        continue;
      }
      const bool there = cid >= 1 && FoundById(oqOdbiorcaC, "OdbiorcaID", cid);
      const bool changed =
          there && !SameTime(L->FieldByName("Data")->AsDateTime(), oqOdbiorcaC->FieldByName("DataH")->AsDateTime());
      if (!there || changed) {
        TOraQuery* q = there ? osUpdOdbiorcaC : osInsOdbiorcaC;
        // If the holder was linked but its head-office record is gone, 0 asks for a new number,
        // and the link below replaces the old one.
        SetParamInt(q, "ODBIORCAID", there ? cid : 0);
        SetParamInt(q, "KODKRESKID", kod);
        for (const char* f : {"IMIE", "NAZWISKO", "MIASTO", "KODPOCZT", "ULICANR", "POCZTA", "EMAIL", "TELEFON", "PLEC",
                              "DATAURODZENIA", "MIEJSCE"}) {
          // Copied as raw values, so dates and NULL arrive as they stand.
          SetParamValue(q, f, L, f);
        }
        q->ParamByName("DATAH")->SetAsDateTime(ExpData);
        q->ExecSQL();
        Powiaz(osUpdOdbiorcaL, kLinkOdbiorca.tabela, L, "ID",
               there ? cid : q->ParamByName("ODBIORCAID")->AsInteger());
      }
      // Runs for unchanged holders too; those without a code or counterparty have left the loop
      // body earlier, so kontrah is above 0 here.
      PobierzKomunikaty(kontrah);
    }
  });
}

