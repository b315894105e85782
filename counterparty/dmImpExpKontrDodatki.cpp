// The worker's download of card holders, messages, links, limits, discounts,
// tags, payment terms and suppliers.
#include "counterparty/dmImpExpKontr.h"

#include "counterparty/dmImpExpKontrShared.h"

using namespace impexpkontr;

// ------------------------------------------------------------ card holders

bool TdmImpExpKontr::GetOdbiorcaL(int32_t aCentralaID, bool search, bool byKodPoczt, const std::string& KodPoczt,
                                  bool byNazwisko, const std::string& Nazwisko, bool byImie, const std::string& Imie,
                                  int32_t& ID) {
  // ID is cleared before anything else, so a caller can pass the same variable to a second lookup
  // and read 0 as "no match", whether the cause is a lost connection, search being off or an empty
  // result.
  ID = 0;
  if (!ConnectedToDB()) {
    IsOK = false;
    AddErrorMsg("BLAD GetOdbiorcaL Brak połączenia z bazą danych");
    return false;
  }
  if (!search) return false;
  // The name query runs only when all three switches are on; with fewer of them the lookup falls
  // back to the head-office key. Both queries take CentralaID, which is why the name search is
  // called with 0: it must find only holders not yet linked.
  const bool byName = byKodPoczt && byNazwisko && byImie;
  TOraQuery* q = byName ? oqOdImieNazwKodPocztCIDL : oqOdCIDL;
  CloseOnExit closer(q);
  q->Close();
  q->ParamByName("CentralaID")->SetAsInteger(aCentralaID);
  if (byName) {
    q->ParamByName("KodPoczt")->SetAsString(KodPoczt);
    q->ParamByName("Nazwisko")->SetAsString(Nazwisko);
    q->ParamByName("Imie")->SetAsString(Imie);
  }
  q->Open();
  if (q->IsEmpty()) return false;
  ID = Int(q, "ID");
  return true;
}

// Matches each head-office holder by key first, then by postcode, surname and first name among
// unlinked station rows. For example, holder 57 has no station row with that key, but unlinked row
// 9 has the same name and postcode: lid becomes 9, row 9 is updated and its CID set to 57, so the
// next pass finds it by key.
void TdmImpExpKontr::PobierzOdbiorca(int32_t CentralaKontrahentID) {
  const StepTexts texts{"BLAD PobierzOdbiorca. Brak połączenia z bazą danych", "START Pobieram z centrali odbiorcow ",
                        true, "", "", "BLAD Pobieram z centrali odbiorcow ", false};
  RunStep(texts, [&](StepTexts&) {
    TOraQuery* C = oqOdbiorcaC;
    TOraQuery* L = oqOdbiorcaL;
    CloseOnExit closeC(C), closeL(L);
    C->Close();
    // The query object is shared between calls, and a call for one counterparty rewrites its WHERE
    // clause. Without restoring the text first, that restriction would carry over into the next
    // full pass. Removing the clause also removes the date filter, which is why the Data parameter
    // is bound only in the other branch.
    C->RestoreSQL();
    if (CentralaKontrahentID >= 1) {
      C->DeleteWhere();
      C->AddWhere(" KK.TableID=1 and O.KodKreskID = KK.KodKreskowyID and KK.RecID = :KontrahentID");
      C->ParamByName("KontrahentID")->SetAsInteger(CentralaKontrahentID);
    } else {
      C->ParamByName("Data")->SetAsDateTime(FImpOdDaty);
    }
    C->Open();
    for (; !C->Eof(); C->Next(), NotifyWatchDog()) {
      int32_t lid = 0;
      if (!GetOdbiorcaL(Int(C, "OdbiorcaID"), true, false, "", false, "", false, "", lid)) {
        GetOdbiorcaL(0, true, true, Str(C, "KodPoczt"), true, Str(C, "Nazwisko"), true, Str(C, "Imie"), lid);
      }
      OpenById(L, "ID", lid);
      const bool isNew = L->IsEmpty();
      // An exception caught here does not reach RunStep, so the step is not rolled back and goes
      // on to the next holder. The lookups above stand outside the try: an error in them fails the
      // whole step.
      try {
        WriteRow(L, !isNew, "ID", [&] {
          // The card reference is translated to the station's own identifier, so the card codes
          // have to be downloaded before the holders.
          SetInt(L, "KodKreskID", GetKodKreskID(Int(C, "KodKreskID")));
          for (const char* f : {"Imie", "Nazwisko", "Miasto", "KodPoczt", "UlicaNr", "Poczta", "Email", "Telefon",
                                "Plec", "DataUrodzenia", "Miejsce"}) {
            CopyValue(L, f, C, f);
          }
          CopyValue(L, "Data", C, "DataH");
          CopyInt(L, "CID", C, "OdbiorcaID");
        });
      } catch (const Exception& e) {
        // One holder is lost for this pass: say so instead of moving on silently.
        NoteRowError(texts.errorPrefix + Str(C, "OdbiorcaID") + ": " + e.Message());
        continue;
      }
      // KontrahentCentralaID is not among the fields written above, so the row is read again from
      // the database to obtain it. Messages are fetched here only for new holders, because their
      // messages may be older than the watermark. The call joins this step's open transaction and
      // does not commit it.
      if (isNew) {
        L->RefreshRecord();
        PobierzKomunikaty(Int(L, "KontrahentCentralaID"));
      }
    }
  });
}

// ---------------------------------------------------------------- messages

void TdmImpExpKontr::PobierzKomunikaty(int32_t CentralaKontrahentID) {
  // The setting is read again on each call, since this method may run on its own, without a
  // download pass having set StacjaID.
  if (RegLocal.Glob) StacjaID = RegLocal.Glob->ReadInteger(kDoCentrali, "StacjaID", 0);
  const bool connected = ConnectedToDB();
  AddSyncState(connected ? "Pobieranie. Synchronizacja nie zakończona" : "Pobieranie. Brak połączenia z bazą danych",
               1);
  // The execution report has to be written on each way out: no connection, an exception, and
  // normal completion. A new early return needs its own call.
  auto report = [this] { ZapiszRaport(kModul); };
  if (!connected) {
    report();
    return;
  }
  try {
    MakeLog("---START eksportuję komunikaty na stacje---", true);
    // Outside a caller's transaction the expired messages go at once.
    osDelOldKomL->ParamByName("Data")->SetAsDateTime(PobierzCzasZCentrali());
    osDelOldKomL->ExecSQL();
    // Only the code that opened the transaction may end it. When PobierzOdbiorca calls this method
    // its step is still in progress, and a commit here would make half of that step permanent. In
    // that case an error is just rethrown and the caller's step does the rollback.
    const bool ownTransaction = !OraSessionLocal->InTransaction();
    if (ownTransaction) OraSessionLocal->StartTransaction();
    try {
      const bool one = CentralaKontrahentID > 0;
      // Both queries must select by the same condition, because the first decides which station
      // rows are deleted and the second which are inserted again. With 0 the date condition is on;
      // with a positive identifier the counterparty condition is on. Only the parameter of the
      // active condition is bound.
      for (TOraQuery* q : {oqOdbKomModC, oqOdbKomC}) {
        q->Close();
        q->MacroByName("Kontrahent")->Active = one;
        q->MacroByName("Data")->Active = CentralaKontrahentID == 0;
        if (one) {
          q->ParamByName("KontrahentID")->SetAsInteger(CentralaKontrahentID);
        } else {
          q->ParamByName("Data")->SetAsDateTime(FImpOdDaty);
        }
      }
      {
        CloseOnExit closeMod(oqOdbKomModC);
        oqOdbKomModC->Open();
        // Changed messages are replaced rather than updated: their station rows go first and the
        // loop below inserts the current ones, which avoids duplicates. In the mode for one
        // counterparty only the rows on its cards may go. If message 12 is on cards of
        // counterparties 5 and 8, a call for 5 inserts only the rows for 5 again, so deleting all
        // of them would lose those of 8.
        for (; !oqOdbKomModC->Eof(); oqOdbKomModC->Next(), NotifyWatchDog()) {
          const int32_t cid = Int(oqOdbKomModC, "OdbiorcaKomunikatID");
          TOraQuery* del = one ? osDelKomKontrahL : osDelOdbKomCIDL;
          del->ParamByName("CentralaID")->SetAsInteger(cid);
          if (one) del->ParamByName("KontrahentID")->SetAsInteger(CentralaKontrahentID);
          del->ExecSQL();
        }
      }
      CloseOnExit closeKom(oqOdbKomC);
      oqOdbKomC->ParamByName("StacjaID")->SetAsInteger(StacjaID);
      oqOdbKomC->ParamByName("Pusta")->SetAsDateTime(0);
      oqOdbKomC->Open();
      for (; !oqOdbKomC->Eof(); oqOdbKomC->Next(), NotifyWatchDog()) {
        // An inactive message is not inserted, so one whose rows were deleted by the loop above
        // stays gone from the station.
        if (Int(oqOdbKomC, "Aktywny") != 1) continue;
        // A failing message undoes its own rows only, never the caller's.
        OraSessionLocal->Savepoint("ODBKOM");
        try {
          osInsOdbKomL->ParamByName("KOMUNIKAT")->SetValue(oqOdbKomC->FieldByName("Komunikat")->Value());
          osInsOdbKomL->ParamByName("CENTRALAID")->SetAsInteger(Int(oqOdbKomC, "OdbiorcaKomunikatID"));
          osInsOdbKomL->ParamByName("DATAOD")->SetValue(oqOdbKomC->FieldByName("DataOd")->Value());
          osInsOdbKomL->ParamByName("DATADO")->SetValue(oqOdbKomC->FieldByName("DataDo")->Value());
          // A message without a card is stored with 0; otherwise the head-office card identifier
          // is translated to the station's.
          const int32_t card = Int(oqOdbKomC, "KodKreskowyID");
          osInsOdbKomL->ParamByName("KODKRESKOWYID")->SetAsInteger(card > 0 ? GetKodKreskID(card) : 0);
          osInsOdbKomL->ExecSQL();
        } catch (const Exception& e) {
          // One savepoint name is enough for the whole loop, since Oracle moves a savepoint to the
          // current position when the same name is set again. Messages inserted before this one
          // are kept, and the loop goes on with IsOK set to false.
          OraSessionLocal->RollbackToSavepoint("ODBKOM");
          IsOK = false;
          MakeLog("OdbKom: " + Str(oqOdbKomC, "OdbiorcaKomunikatID") + " " + e.Message(), false);
          AddErrorMsg("OdbKom: " + Str(oqOdbKomC, "OdbiorcaKomunikatID") + " " + e.Message());
        }
      }
      MakeLog("Commit start", true);
      if (ownTransaction) OraSessionLocal->Commit();
      MakeLog("---KONIEC eksportuję komunikaty na stacje---", false);
      NotifyWatchDog();
    } catch (...) {
      // A failing rollback is swallowed so that the exception rethrown below is the original error
      // and not the one from the rollback.
      if (ownTransaction) {
        try {
          OraSessionLocal->Rollback();
        } catch (...) {
        }
      }
      throw;
    }
  } catch (...) {
    report();
    throw;
  }
  report();
}

// ------------------------------------------------------------------- links

void TdmImpExpKontr::PobierzPowiazaniaAutoKierowca(int32_t CentralaKontrahentID) {
  const StepTexts texts{"BLAD PobierzPowiazaniaAutoKierowca. Brak połączenia z bazą danych", "", false, "", "",
                        "BLAD Pobieram z centrali powiazania auto-kierowca ", false};
  RunStep(texts, [&](StepTexts&) {
    TOraQuery* C = oqAutoKierowcaC;
    TOraQuery* L = oqAutoKierowcaL;
    CloseOnExit closeC(C), closeL(L);
    // For one counterparty the links are selected by the driver's counterparty; who owns the
    // vehicle plays no part.
    BindChanged(C, CentralaKontrahentID,
                " KierowcaID in (select KierowcaID from KierowcaAkt where KontrahentID = :KontrahentID )");
    C->Open();
    if (!C->IsEmpty()) L->Prepare();
    for (; !C->Eof(); C->Next(), NotifyWatchDog()) {
      // A link has no head-office key of its own here: the pair of station vehicle and station
      // driver identifies it. Both identifiers must therefore be translated before the station row
      // can be looked for.
      const int32_t kierowca = GetKierowcaID(Int(C, "KierowcaID"));
      const int32_t autoID = GetAutoID(Int(C, "AutoID"));
      L->Close();
      L->ParamByName("AUTOID")->SetAsInteger(autoID);
      L->ParamByName("KIEROWCAID")->SetAsInteger(kierowca);
      L->Open();
      const bool aktywny = Int(C, "Aktywny") != 0;
      // An existing link has nothing to update, so it is either deleted, when the head office has
      // deactivated it, or left alone. An inactive link that the station does not have needs no
      // action either.
      if (!L->IsEmpty()) {
        if (!aktywny) L->Delete();
        continue;
      }
      // A link of a vehicle or driver the station lacks would bind nothing.
      if (!aktywny || autoID <= 0 || kierowca <= 0) continue;
      WriteRow(L, false, nullptr, [&] {
        SetInt(L, "AutoID", autoID);
        SetInt(L, "KierowcaID", kierowca);
      });
    }
    if (L->Prepared()) L->Unprepare();
  });
}

// ------------------------------------------------------------------ limits

void TdmImpExpKontr::PobierzLimity(int32_t CentralaKontrahentID) {
  StepTexts texts{"BLAD PobierzLimity. Brak połączenia z bazą danych", "START Pobieram z centrali limity",
                  false, "", "", "BLAD Pobieram z centrali limity ", false};
  texts.errorLine = "BLAD Pobieram z centrali limity";
  RunStep(texts, [&](StepTexts&) {
    TOraQuery* C = oqLimityC;
    TOraQuery* L = oqLimityL;
    CloseOnExit closeC(C), closeL(L);
    BindChanged(C, CentralaKontrahentID, "KontrahID = :KontrahentID");
    C->Open();
    for (; !C->Eof(); C->Next(), NotifyWatchDog()) {
      // All references are translated before the match, because the fallback search compares
      // station identifiers and the written row stores the same values. TypPozTow is used as it
      // comes.
      const int32_t kontrah = GetKontrahID(Int(C, "KontrahID"));
      const int32_t autoID = GetAutoID(Int(C, "AutoID"));
      const int32_t kierowca = GetKierowcaID(Int(C, "KierowcaID"));
      const int32_t grupa = GetGrupaPozTowID(Int(C, "GrupaPozTowID"));
      const int32_t towar = GetPozTowID(Int(C, "PozTowID"));
      // The head-office key decides first. Only without such a row is an unlinked limit with the
      // same six values adopted; writing CentralaID to it below makes the next pass find it by
      // key.
      int32_t lid = FirstID(oqLimityCIDL, {{"CentralaID", Int(C, "LimityID")}});
      if (lid == 0) {
        lid = FirstID(oqLimityFindL, {{"KontrahID", kontrah},
                                      {"AutoID", autoID},
                                      {"KierowcaID", kierowca},
                                      {"TypPozTow", Int(C, "TypPozTow")},
                                      {"GrupaPozTowID", grupa},
                                      {"PozTowID", towar}});
      }
      OpenById(L, "ID", lid);
      // A deactivated limit removes the station row whichever of the two searches found it, and it
      // never creates one.
      if (Int(C, "Aktywny") != 1) {
        if (!L->IsEmpty()) L->Delete();
        continue;
      }
      WriteRow(L, !L->IsEmpty(), "ID", [&] {
        CopyInt(L, "CentralaID", C, "LimityID");
        for (const char* f : {"Typ_Jedn_Odn", "Typ_Il_War", "Limit_Jedn_Pocz", "Limit_Jedn_Pozostaly", "Limit_Mies",
                              "Limit_Tyg", "Limit_Dzienny", "Limit_Jednorazowy", "TypPozTow"}) {
          CopyValue(L, f, C, f);
        }
        SetInt(L, "KontrahID", kontrah);
        SetInt(L, "AutoID", autoID);
        SetInt(L, "KierowcaID", kierowca);
        SetInt(L, "GrupaPozTowID", grupa);
        SetInt(L, "PozTowID", towar);
        // Both dates take the head office's change time, on an update as well as on an insert.
        CopyValue(L, "Data_UTW", C, "DataH");
        CopyValue(L, "Data_Mod", C, "DataH");
      });
    }
  });
}

// --------------------------------------------------------------- discounts

void TdmImpExpKontr::PobierzRabaty(int32_t CentralaKontrahentID) {
  if (StacjaID == 0 && RegLocal.Glob) StacjaID = RegLocal.Glob->ReadInteger(kDoCentrali, "StacjaID", 0);
  const StepTexts texts{"BLAD PobierzRabaty. Brak połączenia z bazą danych", "START Pobieram z centrali rabaty", false,
                        "", "", "BLAD Pobieram z centrali rabaty ", false};
  // When the station has changed its group, the step must ignore the watermark, because discounts
  // of the new group can be older than it. With a watermark of 10 May, a discount of the new group
  // last changed on 2 March would be missed by the date filter.
  bool groupChanged = false;
  if (ConnectedToDB()) {
    int32_t grupa = 0;
    {
      CloseOnExit closer(oqStacjaC);
      OpenById(oqStacjaC, "StacjaID", StacjaID);
      if (!oqStacjaC->IsEmpty()) grupa = Int(oqStacjaC, "GrStacjaID");
    }
    // The parameter named StacjaID carries the group's identifier here, not the station's; the
    // same holds for the delete and for the second check below.
    if (FirstID(oqRabatGrStacjaL, {{"StacjaID", grupa}}) != 0) {
      osDelRabatGrupyStacji->ParamByName("StacjaID")->SetAsInteger(grupa);
      osDelRabatGrupyStacji->ExecSQL();
      groupChanged = true;
    }
    // A station that moved to a group before it held any group discount
    // has nothing of the old group to show the move.
    if (grupa != 0 && FirstID(oqRabatGrupyL, {{"StacjaID", grupa}}) == 0) groupChanged = true;
  }
  RunStep(texts, [&](StepTexts&) {
    TOraQuery* C = oqRabatyC;
    TOraQuery* L = oqRabatyL;
    CloseOnExit closeC(C), closeL(L);
    C->Close();
    C->RestoreSQL();
    const bool one = CentralaKontrahentID >= 1;
    // The date condition is dropped in two cases, for one counterparty and after a change of
    // group. The Data parameter is bound only when neither applies, in step with this switch.
    C->MacroByName("Data")->Active = !one && !groupChanged;
    if (one) {
      C->DeleteWhere();
      C->AddWhere(" KontrahID = :KontrahentID");
      C->ParamByName("KontrahentID")->SetAsInteger(CentralaKontrahentID);
    } else if (!groupChanged) {
      C->ParamByName("Data")->SetAsDateTime(FImpOdDaty);
    }
    C->ParamByName("StacjaID")->SetAsInteger(StacjaID);
    C->Open();
    if (!C->IsEmpty()) L->Prepare();
    for (; !C->Eof(); C->Next()) {
      const int32_t kontrahTyp = Int(C, "KontrahTyp");
      const int32_t typ = Int(C, "Typ");
      const int32_t rabatyID = Int(C, "RabatyID");
      // KontrahTyp tells which table KontrahID refers to: 101 is a counterparty group and 1 a
      // single counterparty. For other values no lookup is made and 0 is stored.
      const int32_t kontrah = kontrahTyp == 101 ? GetGrupaKontrahID(Int(C, "KontrahID"))
                              : kontrahTyp == 1 ? GetKontrahID(Int(C, "KontrahID"))
                                                : 0;
      // Typ decides what PozTowID means. With Typ 3, a value of 40 is looked up as product group
      // 40; with 2 it is product 40; with 102 the 40 is stored unchanged. Other types are treated
      // as products.
      const int32_t towar = typ == 2     ? GetPozTowID(Int(C, "PozTowID"))
                            : typ == 3   ? GetGrupaPozTowID(Int(C, "PozTowID"))
                            : typ == 102 ? Int(C, "PozTowID")
                                         : GetPozTowID(Int(C, "PozTowID"));
      int32_t lid = FirstID(oqRabatyCIDL, {{"CentralaID", rabatyID}});
      // A discount with KontrahTyp 0 names no counterparty to compare, so it is matched by its
      // head-office key alone.
      if (lid == 0 && kontrahTyp != 0) {
        lid = FirstID(oqRabatyFindL, {{"KontrahID", kontrah}, {"PozTowID", towar}, {"Typ", typ}, {"KontrahTyp", kontrahTyp}});
      }
      OpenById(L, "ID", lid);
      const bool found = !L->IsEmpty();
      if (Int(C, "Aktywny") != 1) {
        // The row may have been found by its identifiers and not by its key, so it is deleted only
        // when it is linked to this very discount. Otherwise deactivating one discount could
        // remove another that applies to the same counterparty and product.
        if (found && Int(L, "CentralaID") == rabatyID) L->Delete();
        continue;
      }
      // A discount of the station itself outranks one of its group.
      if (found && Int(L, "StacjaTyp") < Int(C, "StacjaTyp")) continue;
      WriteRow(L, found, "ID", [&] {
        SetInt(L, "CentralaID", rabatyID);
        SetInt(L, "KontrahID", kontrah);
        SetInt(L, "PozTowID", towar);
        for (const char* f : {"RabatProcentowy", "Typ", "KontrahTyp", "RabatStalyOn", "RabatZmiennyOn", "SumowacRabaty",
                              "RabatZmiennyProcentowy", "ObrotyIloscOn", "ObrotyOkres", "Dni", "StacjaTyp", "StacjaID"}) {
          CopyInt(L, f, C, f);
        }
        // The station keeps the value discount in hundredths.
        L->FieldByName("RabatWartosc")
            ->SetAsCurrency(Currency::FromRaw(C->FieldByName("RabatWartosc")->AsCurrency().Raw() * 100));
        // These amounts are copied unscaled; only RabatWartosc above is multiplied. Currency holds
        // four decimal places in an integer, so 1.25 has the raw value 12500, which becomes
        // 1250000, or 125.00, without rounding.
        for (const char* f : {"RabatZmiennyWartosc", "RabatWartoscMax", "ObrotyStart", "ObrotyDelta", "DataOd", "DataDo",
                              "GodzOd", "GodzDo"}) {
          CopyValue(L, f, C, f);
        }
        // The result is false only for a discount of a single counterparty that the station does
        // not know. For the other types a KontrahID of 0 is acceptable.
        return kontrahTyp != 1 || kontrah != 0;
      });
    }
    if (L->Prepared()) L->Unprepare();
  });
}

// -------------------------------------------------------------------- tags

int32_t TdmImpExpKontr::PobierzCechaLID(int32_t CechaCID) {
  CloseOnExit closer(oqCechaLCID);
  OpenById(oqCechaLCID, "ID", CechaCID);
  return oqCechaLCID->IsEmpty() ? 0 : Int(oqCechaLCID, "CechaID");
}

int32_t TdmImpExpKontr::PobierzSlownikLID(int32_t SlownikCID, const std::string& SlownikNazwa,
                                          const std::string& SlownikKod, int32_t SlownikAktywny, int32_t CechaCID,
                                          int32_t Opcje) {
  {
    // An entry already linked is returned as it is; its name, code and flags are not refreshed
    // from the arguments. The inner block closes the query before the insert path starts.
    CloseOnExit closer(oqSlownikLCID);
    OpenById(oqSlownikLCID, "ID", SlownikCID);
    if (!oqSlownikLCID->IsEmpty()) return Int(oqSlownikLCID, "SlownikID");
  }
  const int32_t cecha = PobierzCechaLID(CechaCID);
  // An entry cannot be created without its parent feature on the station. The 0 returned makes
  // PobierzTagiKontrahenta skip the tag.
  if (cecha <= 0) return 0;
  TOraQuery* q = oqInsSlownikL;
  q->ParamByName("NAZWA")->SetAsString(SlownikNazwa);
  q->ParamByName("CECHAID")->SetAsInteger(cecha);
  q->ParamByName("KOD")->SetAsString(SlownikKod);
  q->ParamByName("CENTRALAID")->SetAsInteger(SlownikCID);
  q->ParamByName("AKTYWNY")->SetAsInteger(SlownikAktywny);
  q->ParamByName("OPCJE")->SetAsInteger(Opcje);
  q->ExecSQL();
  // The key of the new entry comes back in this parameter, so it can be read only after the
  // statement has run.
  return q->ParamByName("SLOWNIKID")->AsInteger();
}

int32_t TdmImpExpKontr::PobierzTagRecLID(int32_t RecCID, int32_t TableID) {
  // The numbers match KontrahTyp of the discounts: 1 for a counterparty, 101 for a group. Tags on
  // other tables get 0, which the caller skips.
  if (TableID == 1) return GetKontrahID(RecCID);
  if (TableID == 101) return GetGrupaKontrahID(RecCID);
  return 0;
}

void TdmImpExpKontr::PobierzTagiKontrahenta(int32_t CentralaKontrahentID) {
  const StepTexts texts{"BLAD PobierzTagiKontrahentow. Brak połączenia z bazą danych",
                        "START Pobieram z centrali TagiKontrahentow", true, "", "",
                        "BLAD Pobieram z centrali TagiKontrahentow ", false};
  RunStep(texts, [&](StepTexts&) {
    TOraQuery* C = oqKontrahTagC;
    CloseOnExit closeC(C);
    C->Close();
    const bool one = CentralaKontrahentID != 0;
    // The date macro and the three counterparty macros exclude each other, and only the parameter
    // belonging to the active side is bound.
    C->MacroByName("Data")->Active = !one;
    for (const char* m : {"Kontrahent", "KontrahentAktTable", "KontrahentGrupa"}) C->MacroByName(m)->Active = one;
    if (one) {
      C->ParamByName("KontrahentID")->SetAsInteger(CentralaKontrahentID);
    } else {
      C->ParamByName("Data")->SetAsDateTime(FImpOdDaty);
    }
    C->Open();
    for (; !C->Eof(); C->Next(), NotifyWatchDog()) {
      // This call may insert the dictionary entry, and it runs before the tagged record is looked
      // up. An entry can therefore be created even if the tag itself is then skipped.
      const int32_t slownik = PobierzSlownikLID(Int(C, "SlownikiID"), Str(C, "SlownikNazwa"), Str(C, "SlownikKod"),
                                                Int(C, "Aktywny"), Int(C, "CechaCID"), Int(C, "Opcje"));
      const int32_t rec = PobierzTagRecLID(Int(C, "RecID"), Int(C, "TableID"));
      if (slownik <= 0 || rec <= 0) continue;
      const int32_t cid = Int(C, "SlownikiPowiazaniaID");
      int32_t lid = 0;
      {
        CloseOnExit closer(oqSlownikiPowiazaniaCIDL);
        OpenById(oqSlownikiPowiazaniaCIDL, "CentralaID", cid);
        if (!oqSlownikiPowiazaniaCIDL->IsEmpty()) lid = Int(oqSlownikiPowiazaniaCIDL, "SlownikiPowiazaniaID");
      }
      // Without a linked row, an existing tag with the same record, table and dictionary entry is
      // taken over. The update then writes CENTRALAID to it, which prevents a duplicate and lets
      // the next pass match by key.
      if (lid == 0) {
        TOraQuery* q = oqSlownikiPowiazaniaSlownikIDRecIDL;
        CloseOnExit closer(q);
        q->Close();
        q->ParamByName("RecID")->SetAsInteger(rec);
        q->ParamByName("TableID")->SetAsInteger(Int(C, "TableID"));
        q->ParamByName("SlownikID")->SetAsInteger(slownik);
        q->Open();
        if (!q->IsEmpty()) lid = Int(q, "SlownikiPowiazaniaID");
      }
      // Both statements share their parameters except the station key, which only the update has.
      // An inactive tag is kept with AKTYWNY as received, unlike links and limits, which are
      // deleted.
      TOraQuery* w = lid != 0 ? osUpdSlownikiPowiazaniaL : osInsSlownikiPowiazaniaL;
      if (lid != 0) w->ParamByName("SLOWNIKIPOWIAZANIAID")->SetAsInteger(lid);
      w->ParamByName("SLOWNIKIID")->SetAsInteger(slownik);
      w->ParamByName("TABLEID")->SetAsInteger(Int(C, "TableID"));
      w->ParamByName("RECID")->SetAsInteger(rec);
      w->ParamByName("AKTYWNY")->SetAsInteger(Int(C, "Aktywny"));
      w->ParamByName("CENTRALAID")->SetAsInteger(cid);
      w->ParamByName("OPCJE")->SetAsInteger(Int(C, "Opcje"));
      w->ExecSQL();
    }
  });
}

// ----------------------------------------------------------- payment terms

void TdmImpExpKontr::PobierzTermPlat() {
  const StepTexts texts{"BLAD PobierzTermPlat. Brak połączenia z bazą danych",
                        "START Pobieram z centrali terminy płatności", false, "", "",
                        "BLAD Pobieram z centrali terminy płatności ", false};
  RunStep(texts, [&](StepTexts&) {
    CloseOnExit closeC(oqTermPlatC), closeL(oqTermPlatL);
    oqTermPlatC->Close();
    // There is no watermark here: the whole list is read each time and only missing terms are
    // added. If the station has 7 and 14 days and the head office 7, 14 and 30, just 30 is
    // inserted. Terms that the head office no longer has remain on the station.
    oqTermPlatC->Open();
    oqTermPlatL->Close();
    oqTermPlatL->Open();
    for (; !oqTermPlatC->Eof(); oqTermPlatC->Next(), NotifyWatchDog()) {
      const int32_t termin = Int(oqTermPlatC, "Termin");
      if (oqTermPlatL->Locate("Termin", termin, {})) continue;
      oqTermPlatL->Insert();
      SetInt(oqTermPlatL, "Termin", termin);
      oqTermPlatL->Post();
    }
  });
}

// --------------------------------------------------------------- suppliers

int32_t TdmImpExpKontr::GetLocalIdByGlobalId(int32_t GlobalId, TOraQuery* q) {
  CloseOnExit closer(q);
  OpenById(q, "GlobalId", GlobalId);
  return q->IsEmpty() ? 0 : Int(q, "Id");
}

bool TdmImpExpKontr::ZapiszSupplierProduct(TOraQuery* q, bool deleteInactive) {
  const int32_t product = GetLocalIdByGlobalId(Int(q, "PRODUCT_ID"), oq_GetProductLocalId);
  const int32_t supplier = GetLocalIdByGlobalId(Int(q, "SUPPLIER_ID"), oq_GetSupplierLocalId);
  TOraQuery* L = oqL_SupplierProduct;
  OpenById(L, "GLOBAL_ID", Int(q, "ID"));
  const bool active = Int(q, "ACTIVE") != 0;
  // An inactive product counts as handled even when there is nothing to delete, so it does not
  // hold back the watermark. It also returns before the check for a missing product or supplier,
  // which matters only for rows to be written.
  if (!active) {
    if (deleteInactive && !L->IsEmpty()) L->Delete();
    return true;
  }
  // A product the station lacks is skipped, not allowed to block every later run.
  std::string missing;
  if (product == 0) {
    missing = "Produkt o globalnym ID = " + Num(Int(q, "PRODUCT_ID")) + " nie istnieje.";
  } else if (supplier == 0) {
    missing = "Kontrahent o globalnym ID = " + Num(Int(q, "SUPPLIER_ID")) + " nie istnieje.";
  }
  if (!missing.empty()) {
    // The error is noted and the transaction goes on. The false result is what makes
    // PobierzDostawce keep its old watermark.
    NoteRowError("Błąd przy pobieraniu dostawcy: " + missing);
    return false;
  }
  const bool isNew = L->IsEmpty();
  WriteRow(L, !isNew, "ID", [&] {
    // GLOBAL_ID is the key by which later runs find the row, so it is set once, together with the
    // creation date, and left out of updates.
    if (isNew) {
      CopyInt(L, "GLOBAL_ID", q, "ID");
      CopyValue(L, "CREATION_DATE", q, "CREATION_DATE");
    }
    SetInt(L, "PRODUCT_ID", product);
    SetInt(L, "SUPPLIER_ID", supplier);
    CopyValue(L, "MAIN", q, "MAIN");
    CopyValue(L, "MINIMUM_QUANTITY", q, "MINIMUM_QUANTITY");
    CopyValue(L, "VERSION_DATE", q, "VERSION_DATE");
  });
  return true;
}

void TdmImpExpKontr::PobierzDostawce() {
  if (StacjaID == 0) StacjaID = RegLocal.Glob->ReadInteger(kDoCentrali, "StacjaID", 0);
  FImpOdDatyDostawca = RegLocal.Glob->ReadDateTime(kDoCentrali, "OstatniDostawca", 0);
  // The clock is read before the first query. If a run starts at 10:00 and a product changes at
  // 10:02, after its row was read, the stored 10:00 makes the next run fetch it again.
  const TDateTime nowa = GetCentralaTime();
  CloseOnExit closeS(oqC_Supplier), closeP(oqC_SupplierProduct), closeC(oqC_CheckSupplierProduct),
      closeL(oqL_SupplierProduct);
  // A skipped row is fetched again next time, once its product is here.
  bool skipped = false;
  OraSessionLocal->StartTransaction();
  try {
    oqC_Supplier->Close();
    oqC_Supplier->ParamByName("station_id")->SetAsInteger(StacjaID);
    oqC_Supplier->ParamByName("LastDate")->SetAsDateTime(FImpOdDatyDostawca);
    oqC_Supplier->Open();
    // A supplier newly assigned to the station brings all its products.
    for (; !oqC_Supplier->Eof(); oqC_Supplier->Next(), NotifyWatchDog()) {
      oqC_SupplierProduct->Close();
      // With the time condition off, products older than the watermark are included. Inactive ones
      // are passed over here, because the call below does not ask for deletion.
      oqC_SupplierProduct->MacroByName("time")->Active = false;
      oqC_SupplierProduct->ParamByName("SUPPLIER_ID")->SetAsInteger(Int(oqC_Supplier, "SUPPLIER_ID"));
      oqC_SupplierProduct->Open();
      for (; !oqC_SupplierProduct->Eof(); oqC_SupplierProduct->Next())
        if (!ZapiszSupplierProduct(oqC_SupplierProduct, false)) skipped = true;
    }
    // This second query brings the products changed since the watermark, including deactivated
    // ones, which are deleted. A row already written by the loop above may come again; it is found
    // by GLOBAL_ID and updated, not duplicated.
    oqC_CheckSupplierProduct->Close();
    oqC_CheckSupplierProduct->ParamByName("stationID")->SetAsInteger(StacjaID);
    oqC_CheckSupplierProduct->ParamByName("version_date")->SetAsDateTime(FImpOdDatyDostawca);
    oqC_CheckSupplierProduct->Open();
    for (; !oqC_CheckSupplierProduct->Eof(); oqC_CheckSupplierProduct->Next(), NotifyWatchDog()) {
      if (!ZapiszSupplierProduct(oqC_CheckSupplierProduct, true)) skipped = true;
    }
    OraSessionLocal->Commit();
  } catch (...) {
    try {
      OraSessionLocal->Rollback();
    } catch (...) {
    }
    throw;
  }
  // The watermark moves only after the commit, and an exception leaves the method before this
  // line. Rows fetched again because it stayed behind are matched by GLOBAL_ID, so repeating them
  // adds no duplicates.
  if (!skipped) ZapiszCzasZCentrali(kDoCentrali, "OstatniDostawca", nowa);
}

