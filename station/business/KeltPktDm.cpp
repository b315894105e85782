/*
 * Grants loyalty points for sale lines, keeps card balances and issues or cancels prize documents
 * paid for in points. AddToPKt looks up rules through FindPkt, level by level, and gathers the
 * result in FSumaPkt, which the caller then books on a card with UpdatePktNaKarcie.
 * ZapiszDokWydania stores a document and takes its cost off the card in one transaction, and
 * AnulujDokWydania reverses both by calling UpdatePktNaKarcie inside its own transaction. The
 * datasets share one session and are reused between methods, so a method that opens one closes it
 * again before another method needs it.
 */
#include "station/business/KeltPktDm.h"

#include "common/AppGlobals.h"
#include "common/DebugUt.h"
#include "common/RegAccess.h"
#include "common/TarvConst.h"
#include "common/dmMainODAC.h"
#include "platform/vcl/controls/Forms.h"
#include "platform/win/Clock.h"
#include "station/business/DokNrGen.h"

std::string rsKeltPktWylaczone = "Wyłączone";
std::string rsKeltPktBezterminowo = "Bezterminowo";
std::string rsKeltPktZaMaloPkt = "Nie można wystawić dokumentu. Zbyt mała ilość punktów.";
std::string rsKeltPktUwaga = "Uwaga";
std::string rsKeltPktBrakKarty = "Nie można wystawić dokumentu. Nie znaleziono karty odbiorcy.";
std::string rsKeltPktProblemZapis = "Wystąpił problem z zapisem dokumentu !";
std::string rsKeltPktOpis = "Opis :";
std::string rsKeltPktNr = "Nr";
std::string rsKeltPkt1PktZa = "1 pkt za";
std::string rsKeltPktPkt = "pkt";
std::string rsKeltPktWaluta = "zł";

namespace {

constexpr const char* kLogName = "KeltPKT.log";
constexpr int32_t kLogDays = 30;
constexpr const char* kSettingsKey = "Sprzedaz\\KonfKeltPunkty";
// The document type under which TDokNrGen numbers prize issues.
constexpr int32_t kDokTypWydanieNagrody = 36;
constexpr int kUpdateAttempts = 5;
constexpr int kIssueAttempts = 6;
// Any value at or above kIssueAttempts ends the loop in ZapiszDokWydania; 255 is far enough above
// 6 that it cannot be mistaken for a real count.
constexpr int kGiveUp = 255;
constexpr uint32_t kBusyWaitMs = 1000;
// Oracle's "resource busy" error, raised at once when a NOWAIT lock meets a row that another
// session holds. It is the one error worth waiting for and trying again.
constexpr int kRowBusy = 54;
// A bit in STANDOKWYD, not a whole value: test it with & and set it with |, so that other bits in
// the column survive.
constexpr int32_t kCancelled = 1;

// Logging is best effort. A log that cannot be written must not break a points booking halfway, so
// the exception ends here.
void PrizeLog(const std::string& line) {
  try {
    WriteLogMode(kLogName, "| " + line, 0, kLogDays);
  } catch (...) {
  }
}

void Stop(const std::string& text) { MessageBox(text, rsKeltPktUwaga, MB_OK | MB_ICONERROR); }

// Used in cleanup paths and destructors, where a second exception would hide the first or end the
// program. An edit that was not posted is dropped, not saved.
void CloseQuietly(TDataSet* ds) noexcept {
  try {
    if (ds->State() == dsEdit || ds->State() == dsInsert) ds->Cancel();
    ds->Close();
  } catch (...) {
  }
}

// Whole units of a quantity or amount, as Trunc gives them.
int64_t Whole(Currency value) { return value.Raw() / 10000; }

// The rule list: one TABLEID, names by kind; otherName for any other kind.
std::string PktViewSQL(const char* productTable, const char* productKey, const char* groupTable,
                       const char* groupKey, const char* otherName) {
  // The TABLEID tests sit in the join conditions because a product and a group may share a number:
  // a rule for group 7 must not pick up product 7. The left joins keep rules whose product or
  // group row is gone, with an empty name. otherName is pasted in as SQL text, so a literal has to
  // bring its own quotes, as '-' does.
  return std::string(
             "SELECT K.KELTPKTID, K.KELTPKTAKT, K.TABLEID, K.RECID, K.PUNKTY, K.TYPPKT, K.DATAOD, K.DATADO, "
             "K.DATAH, DECODE(K.TABLEID, 2, P.nazwa, 3, G.nazwa, 102, DECODE(K.RECID, 1, :Paliwo, 2, :Artykul, "
             "4, :PPN, 8, :Usluga, 16, :Procedura, ") +
         otherName + "), " + otherName + ") NAZWA FROM KELTPKT K LEFT JOIN " + productTable + " P ON P." +
         productKey + " = K.RECID AND K.TABLEID = 2 LEFT JOIN " + groupTable + " G ON G." + groupKey +
         " = K.RECID AND K.TABLEID = 3 WHERE K.TABLEID = :TableID ORDER BY NAZWA";
}

}  // namespace

// Without a main module the session is null. The object can still be built, but UpdatePktNaKarcie
// then logs the call and returns upnkeError.
TdmKeltPkt::TdmKeltPkt(TComponent* AOwner) : TdmKeltPkt(AOwner, dmMainODAC ? dmMainODAC->OraSession : nullptr) {}

TdmKeltPkt::TdmKeltPkt(TComponent* AOwner, TOraSession* aSession) : TDataModule(AOwner), FSession(aSession) {
  SetName("dmKeltPkt");

  sqNagroda = new TSmartQuery(this);
  sqNagroda->SetName("sqNagroda");
  // &OrderBy is a macro, replaced in the SQL text before it is sent, so the sort order can be
  // changed without rewriting the query.
  sqNagroda->SQL = "SELECT KELTPKTNAGRODAID, NAGRODAAKT, NAZWANAGRODY, PUNKTY FROM KeltPktNagroda &OrderBy";
  sqNagroda->MacroByName("OrderBy")->Value = "order by nazwanagrody";
  sqNagroda->KeyFields = "KELTPKTNAGRODAID";

  sqPkt = new TSmartQuery(this);
  sqPkt->SetName("sqPkt");
  sqPkt->SQL = "SELECT KELTPKTID, KELTPKTAKT, TABLEID, RECID, PUNKTY, TYPPKT, DATAOD, DATADO, DATAH FROM KELTPKT";
  sqPkt->KeyFields = "KELTPKTID";

  sqPktView = new TOraQuery(this);
  sqPktView->SetName("sqPktView");
  sqPktView->ReadOnly = true;
  // Both views share column names and parameters, so DataModuleCreate and PktViewText can treat
  // them alike. They differ in the tables that supply the names and in the text for an unknown
  // kind.
  sqPktView->SQL = PktViewSQL("POZTOW", "ID", "GRUPYPOZTOW", "ID", "'-'");

  sqPktViewCentrala = new TOraQuery(this);
  sqPktViewCentrala->SetName("sqPktViewCentrala");
  sqPktViewCentrala->ReadOnly = true;
  sqPktViewCentrala->SQL = PktViewSQL("POZTOWAkt", "PozTowID", "POZTOWGRUPA", "PozTowGrupaID", "NULL");

  oqGetPkt = new TOraQuery(this);
  oqGetPkt->SetName("oqGetPkt");
  oqGetPkt->ReadOnly = true;
  oqGetPkt->SQL =
      "SELECT KELTPKTID, KELTPKTAKT, TABLEID, RECID, PUNKTY, TYPPKT, DATAOD, DATADO FROM KELTPKT "
      "WHERE TABLEID = :TableID AND RECID = :RecID";

  oqPozTow = new TOraQuery(this);
  oqPozTow->SetName("oqPozTow");
  oqPozTow->ReadOnly = true;
  oqPozTow->SQL = "SELECT * FROM PozTow WHERE ID = :ID";

  sqKarty = new TSmartQuery(this);
  sqKarty->SetName("sqKarty");
  sqKarty->SQL = "SELECT KELTPKTKARTAID, KONTRAHID, NRKARTY, PUNKTY FROM KeltPktKarta";
  sqKarty->KeyFields = "KELTPKTKARTAID";
  // NOWAIT makes a held row fail at once with error 54 instead of hanging the station. The retry
  // loops in UpdatePktNaKarcie and ZapiszDokWydania depend on that.
  sqKarty->SQLLock = "SELECT * FROM KeltPktKarta WHERE KELTPKTKARTAID = :KELTPKTKARTAID FOR UPDATE NOWAIT";

  oqGetKarte = new TOraQuery(this);
  oqGetKarte->SetName("oqGetKarte");
  oqGetKarte->ReadOnly = true;
  oqGetKarte->SQL = "SELECT KELTPKTKARTAID, KONTRAHID, NRKARTY, PUNKTY FROM KeltPktKarta WHERE NRKARTY = :NRKARTY";

  oqNaglTr = new TOraQuery(this);
  oqNaglTr->SetName("oqNaglTr");
  oqNaglTr->SQL = "SELECT NAGLTRID, KeltPunkty FROM NAGLTR WHERE NAGLTRID = :NAGLTRID";
  oqNaglTr->KeyFields = "NAGLTRID";

  sqWydanie = new TSmartQuery(this);
  sqWydanie->SetName("sqWydanie");
  sqWydanie->SQL =
      "SELECT KELTPKTWYDANIEID, NRDOK, STANDOKWYD, DATAWYD, KONTRAHID, NRKARTY, UZYTKOWNIKID, NAGRODAID, "
      "NAZWANAGRODY, ODBIORCADOK, ILOSC, PUNKTY FROM KeltPktWydanie";
  sqWydanie->KeyFields = "KELTPKTWYDANIEID";

  // One session for all the datasets puts their changes into the same transaction, which lets a
  // document and its card balance be committed or rolled back together. A dataset added to this
  // module belongs in this list too.
  for (TOraDataSet* ds : std::initializer_list<TOraDataSet*>{sqNagroda, sqPkt, sqPktView, sqPktViewCentrala,
                                                             oqGetPkt, oqPozTow, sqKarty, oqGetKarte, oqNaglTr,
                                                             sqWydanie})
    ds->Session = aSession;

  // The three in-memory tables have the same columns; this module as the owner frees them.
  auto memTable = [this](const char* name) {
    auto* vt = new TVirtualTable(this);
    vt->SetName(name);
    vt->AddField("ID", TFieldType::ftInteger);
    vt->AddField("ilosc", TFieldType::ftCurrency);
    vt->AddField("kwota", TFieldType::ftCurrency);
    vt->AddField("Pkt", TFieldType::ftInteger);
    vt->AddField("Typ", TFieldType::ftInteger);
    return vt;
  };
  vtPozTow = memTable("vtPozTow");
  vtTypPozTow = memTable("vtTypPozTow");
  vtGrupy = memTable("vtGrupy");
}

TdmKeltPkt::~TdmKeltPkt() = default;

// Fills in the names shown for the product kinds. TableID is left unset here, so it has to be
// given before either view is opened.
void TdmKeltPkt::DataModuleCreate() {
  for (TDataSet* ds : std::initializer_list<TDataSet*>{oqGetPkt, oqGetKarte, oqPozTow, oqNaglTr, sqWydanie,
                                                       sqPktView, sqPktViewCentrala})
    ds->Close();
  for (TOraQuery* view : {sqPktView, sqPktViewCentrala}) {
    view->ParamByName("Paliwo")->SetAsString(kTowarPaliwo);
    view->ParamByName("Artykul")->SetAsString(kTowarArtykul);
    view->ParamByName("PPN")->SetAsString(kTowarPPN);
    view->ParamByName("Usluga")->SetAsString(kTowarUsluga);
    view->ParamByName("Procedura")->SetAsString(kTowarKomplet);
  }
}

void TdmKeltPkt::DataModuleDestroy() {
  for (TDataSet* ds : std::initializer_list<TDataSet*>{oqGetPkt, oqGetKarte, oqPozTow, oqNaglTr, sqWydanie})
    CloseQuietly(ds);
}

// Matches without regard to case; an unknown field comes back exactly as it was passed.
std::string TdmKeltPkt::NagrodaLabel(std::string_view FieldName) {
  const std::string name = UpperCase(std::string(FieldName));
  if (name == "NAGRODAAKT") return "Akt.";
  if (name == "NAZWANAGRODY") return "Nazwa Nagrody";
  if (name == "PUNKTY") return "Punkty";
  return std::string(FieldName);
}

void TdmKeltPkt::OpenNagroda() {
  sqNagroda->Open();
  sqNagrodaKELTPKTNAGRODAID = sqNagroda->FieldByName("KELTPKTNAGRODAID");
  sqNagrodaNAGRODAAKT = sqNagroda->FieldByName("NAGRODAAKT");
  sqNagrodaNAZWANAGRODY = sqNagroda->FieldByName("NAZWANAGRODY");
  sqNagrodaPUNKTY = sqNagroda->FieldByName("PUNKTY");
}

// Sets the order in which AddToPKt tries the rules. Without a registry object or stored settings
// it is product, then group, then product kind, with no adding up: a product rule that grants
// points then shuts out the other two. The flag of the first level is fixed at true because
// nothing can have been granted before it.
void TdmKeltPkt::ReadParams() {
  TRegAccess* reg = AppGlobalRegAccess;
  auto readInt = [reg](const char* ident, int32_t def) { return reg ? reg->ReadInteger(kSettingsKey, ident, def) : def; };
  auto readBool = [reg](const char* ident) { return reg ? reg->ReadBool(kSettingsKey, ident, false) : false; };
  FPriorSumPkt[0] = {readInt("KeltPktPrior1", kKeltPktTowar), true};
  FPriorSumPkt[1] = {readInt("KeltPktPrior2", kKeltPktGrupa), readBool("KeltPktPrior2sum")};
  FPriorSumPkt[2] = {readInt("KeltPktPrior3", kKeltPktTypTowaru), readBool("KeltPktPrior3Sum")};
}

// AddToPKt only ever adds to FSumaPkt, so a sale started without this call would carry on from the
// points of the one before.
void TdmKeltPkt::ClearPkt() {
  FSumaPkt = 0;
  FNumerKarty.clear();
  FKontrahID = 0;
  vtTypPozTow->Clear();
  vtGrupy->Clear();
}

// The card number is kept as passed; blanks are trimmed where it is looked up or stored.
// UpdatePktNaKarcie takes its own arguments and uses only FNumerKarty from here, for its log line.
void TdmKeltPkt::SetDaneDoNaliczeniaPkt(const std::string& NumerKarty, int32_t KontrahID, int32_t NaglTrID) {
  FNumerKarty = NumerKarty;
  FKontrahID = KontrahID;
  FNaglTrID = NaglTrID;
}

// On true, oqGetPkt stays open on the rule found, and AddToPKt reads PUNKTY and TYPPKT from it.
// The next call closes it, so those values have to be read before another rule is looked up.
bool TdmKeltPkt::FindPkt(int32_t TableID, int32_t RecID) {
  if (oqGetPkt->Active()) oqGetPkt->Close();
  oqGetPkt->Prepare();
  oqGetPkt->ParamByName("TableID")->SetAsInteger(TableID);
  oqGetPkt->ParamByName("RecID")->SetAsInteger(RecID);
  oqGetPkt->Open();
  if (oqGetPkt->IsEmpty() || oqGetPkt->FieldByName("KELTPKTAKT")->AsInteger() != 1) return false;
  const TDateTime od = oqGetPkt->FieldByName("DATAOD")->AsDateTime();
  const TDateTime doo = oqGetPkt->FieldByName("DATADO")->AsDateTime();
  // A rule with either end of its period missing is not limited in time. With both set, the two
  // days themselves count as inside.
  if (od == 0 || doo == 0) return true;
  const TDateTime today = Date();
  return od <= today && today <= doo;
}

// Adds the points of one sale line to FSumaPkt. Levels are tried in the order of FPriorSumPkt;
// once one has granted points, a later level counts only if its AddToEarlier is set. Before
// ReadParams has run the levels hold TableID 0, which matches no case below, so no points are
// given.
void TdmKeltPkt::AddToPKt(int32_t PozTowID, Currency Ilosc, Currency Kwota) {
  // Closes both queries on each way out, including the early return for an unknown product and an
  // exception from a lookup.
  struct Closer {
    TdmKeltPkt* dm;
    ~Closer() {
      CloseQuietly(dm->oqPozTow);
      CloseQuietly(dm->oqGetPkt);
    }
  } closer{this};

  oqPozTow->Close();
  oqPozTow->ParamByName("ID")->SetAsInteger(PozTowID);
  oqPozTow->Open();
  if (oqPozTow->IsEmpty()) return;
  const int32_t grupa = oqPozTow->FieldByName("GrupaID")->AsInteger();
  const int32_t typ = oqPozTow->FieldByName("TypPozTow")->AsInteger();

  bool granted = false;
  for (const TPriorSumPkt& level : FPriorSumPkt) {
    if (!level.AddToEarlier && granted) continue;
    bool found = false;
    switch (level.TableID) {
      case kKeltPktTowar: found = FindPkt(kKeltPktTowar, PozTowID); break;
      case kKeltPktGrupa: found = FindPkt(kKeltPktGrupa, grupa); break;
      case kKeltPktTypTowaru: found = FindPkt(kKeltPktTypTowaru, typ); break;
      default: break;
    }
    if (!found) continue;
    const int64_t n = oqGetPkt->FieldByName("PUNKTY")->AsLargeInt();
    // n is a divisor for kinds 1 and 2, so zero has to be turned away before the switch. Such a
    // rule does not block later levels.
    if (n <= 0) continue;
    int64_t points = 0;
    bool counts = true;
    switch (oqGetPkt->FieldByName("TYPPKT")->AsInteger()) {
      // One point for each full n units: quantity 7.5 with n = 3 gives 7 / 3 = 2 points. Quantity
      // 2 gives 0, and counts stays false, so the next level may still grant something.
      case 1:
        points = Whole(Ilosc) / n;
        counts = points > 0;
        break;
      // The same division on the amount: 129.99 with n = 50 gives 129 / 50 = 2 points.
      case 2:
        points = Whole(Kwota) / n;
        counts = points > 0;
        break;
      // n points for each whole unit: n = 5 and quantity 2.75 give 5 * 2 = 10. This kind counts as
      // granted even when the product is 0, as for quantity 0.5, and then shuts out later levels
      // that do not add up.
      default: points = n * Whole(Ilosc); break;
    }
    FSumaPkt += static_cast<int32_t>(points);
    if (counts) granted = true;
  }
}

// Finds the card by its number alone; the counterparty is not used. An unknown card reads as 0
// points. No lock is taken, so the figure suits display, while ZapiszDokWydania reads the balance
// again before spending.
int32_t TdmKeltPkt::GetSumePktNaKarcie(const std::string& NumerKarty, int32_t /*KontrahID*/) {
  oqGetKarte->Close();
  oqGetKarte->ParamByName("NRKARTY")->SetAsString(Trim(NumerKarty));
  oqGetKarte->Open();
  const int32_t points = oqGetKarte->IsEmpty() ? 0 : oqGetKarte->FieldByName("PUNKTY")->AsInteger();
  oqGetKarte->Close();
  return points;
}

// Card number and counterparty must both match, so a card held by someone else looks the same as
// no card. Callers test IsEmpty afterwards.
void TdmKeltPkt::OpenKarta(const std::string& NumerKarty, int32_t KontrahID) {
  sqKarty->Close();
  sqKarty->FilterSQL = "KONTRAHID = :KontrahID AND NRKARTY = :NrKarty";
  sqKarty->ParamByName("KontrahID")->SetAsInteger(KontrahID);
  sqKarty->ParamByName("NrKarty")->SetAsString(Trim(NumerKarty));
  sqKarty->Open();
}

// RestoreSQL drops the condition added by the previous call. Without it the conditions would pile
// up, and the search by id in AnulujDokWydania would still carry the date condition from
// ZapiszDokWydania.
void TdmKeltPkt::OpenWydanie(const std::string& Condition, const std::string& Param, const OraValue& Value) {
  sqWydanie->Close();
  sqWydanie->RestoreSQL();
  sqWydanie->AddWhere(Condition);
  sqWydanie->Prepare();
  sqWydanie->ParamByName(Param)->SetValue(Value);
  sqWydanie->Open();
}

// Work already pending on the session is committed here, so a later rollback undoes only what
// follows this call. Do not call it in the middle of changes that must still be undone as one.
void TdmKeltPkt::RestartTransaction() {
  if (FSession->InTransaction()) FSession->Commit();
  FSession->StartTransaction();
}

// Called from catch blocks, where a failed rollback must not replace the error being handled.
void TdmKeltPkt::RollbackQuietly() noexcept {
  try {
    if (FSession) FSession->Rollback();
  } catch (...) {
  }
}

// Adds IleDodacPKT to the card, creating the card if this counterparty has none with that number,
// and notes the points on the sale when aNaglTrID is above 0. If a transaction is already open it
// joins it and leaves commit or rollback to the caller; AnulujDokWydania relies on this. A blank
// card number or a KontrahID of 0 or less changes nothing and gives upnkeError.
TUpdatePktNaKarcieError TdmKeltPkt::UpdatePktNaKarcie(const std::string& NumerKarty, int32_t KontrahID,
                                                      int32_t IleDodacPKT, int32_t aNaglTrID) {
  TUpdatePktNaKarcieError result = upnkeError;
  bool started = false;
  try {
    const bool inTransaction = FSession && FSession->InTransaction();
    PrizeLog("Zapis pkt dla [" + FNumerKarty + "] pkt:" + std::to_string(IleDodacPKT));
    if (!inTransaction) {
      if (!FSession) throw Exception("dmKeltPkt: no session assigned");
      FSession->StartTransaction();
      started = true;
    }
    if (!Trim(NumerKarty).empty() && KontrahID > 0) {
      try {
        OpenKarta(NumerKarty, KontrahID);
        if (!sqKarty->IsEmpty()) {
          // Only a busy row leads to another attempt, after a one-second wait. Other errors leave
          // the loop with result still at upnkeError.
          for (int attempt = 0; attempt < kUpdateAttempts && result != upnkeOK; ++attempt) {
            try {
              sqKarty->RefreshRecord();
              sqKarty->Lock();
              sqKarty->Edit();
              TField* punkty = sqKarty->FieldByName("PUNKTY");
              punkty->SetAsInteger(punkty->AsLargeInt() + IleDodacPKT);
              sqKarty->Post();
              PrizeLog("Zapis OK");
              result = upnkeOK;
            } catch (const EOraError& e) {
              // The dataset has to be back in browse state before the next attempt can refresh and
              // lock the row.
              if (sqKarty->State() != dsBrowse) sqKarty->Cancel();
              PrizeLog("  Except Edit " + std::string(e.what()) + " Errorcode:" + std::to_string(e.ErrorCode()));
              if (e.ErrorCode() != kRowBusy) break;
              Sleep(kBusyWaitMs);
            } catch (const std::exception& e) {
              if (sqKarty->State() != dsBrowse) sqKarty->Cancel();
              PrizeLog("  Except Edit " + std::string(e.what()));
              break;
            }
          }
        } else {
          try {
            // A first booking opens the card with these points as its balance.
            sqKarty->Append();
            sqKarty->FieldByName("KELTPKTKARTAID")->SetAsInteger(0);
            sqKarty->FieldByName("KONTRAHID")->SetAsInteger(KontrahID);
            sqKarty->FieldByName("NRKARTY")->SetAsString(Trim(NumerKarty));
            sqKarty->FieldByName("PUNKTY")->SetAsInteger(IleDodacPKT);
            sqKarty->Post();
            result = upnkeOK;
          } catch (...) {
            if (sqKarty->State() != dsBrowse) sqKarty->Cancel();
          }
        }
        if (result == upnkeOK && aNaglTrID > 0) {
          oqNaglTr->Close();
          oqNaglTr->ParamByName("NAGLTRID")->SetAsInteger(aNaglTrID);
          oqNaglTr->Open();
          // Points are noted only on a sale that has none yet: a sale already showing 12 keeps 12
          // when a later call brings 5.
          if (!oqNaglTr->IsEmpty() && oqNaglTr->FieldByName("KeltPunkty")->AsInteger() == 0) {
            oqNaglTr->Edit();
            oqNaglTr->FieldByName("KeltPunkty")->SetAsInteger(IleDodacPKT);
            oqNaglTr->Post();
          }
          oqNaglTr->Close();
        }
      } catch (const EOraError& e) {
        if (e.ErrorCode() == 14063 || e.ErrorCode() == 1) result = upnkeIndexExist;
        PrizeLog("  Except " + std::string(e.what()) + " Errorcode:" + std::to_string(e.ErrorCode()));
      } catch (const std::exception& e) {
        PrizeLog("  Except " + std::string(e.what()));
      }
      CloseQuietly(oqNaglTr);
      CloseQuietly(sqKarty);
    }
    // Only a transaction started in this call is ended here; one opened by the caller stays open.
    if (started) FSession->Commit();
  } catch (...) {
    if (started) RollbackQuietly();
  }
  return result;
}

// Removes the card row together with its balance. A card that does not exist counts as success,
// since the wanted state is already there; false means that an exception was logged.
bool TdmKeltPkt::KasujKarte(const std::string& NumerKarty, int32_t KontrahID) {
  PrizeLog("Kasuj karte [" + NumerKarty + "]");
  bool ok = true;
  try {
    OpenKarta(NumerKarty, KontrahID);
    if (!sqKarty->IsEmpty()) sqKarty->Delete();
  } catch (const std::exception& e) {
    PrizeLog("  Except [" + NumerKarty + "] " + e.what());
    ok = false;
  }
  CloseQuietly(sqKarty);
  return ok;
}

// Punkty is the price of one prize, so the card pays Punkty * Ilosc. Each attempt opens the card,
// locks it, draws a number, adds the document and lowers the balance, then commits or undoes it
// all. A busy row leads to another attempt; other failures are shown to the user and end the loop.
int32_t TdmKeltPkt::ZapiszDokWydania(int32_t KontrahentID, const std::string& Odbierajacy, const std::string& NrKarty,
                                     int32_t NagrodaID, const std::string& NazwaNagrody, int32_t Ilosc,
                                     int32_t Punkty) {
  PrizeLog("Zapisz dok. wydania nagrody [" + NrKarty + "] - " + NazwaNagrody + " Odb:" + Odbierajacy +
      " KID:" + std::to_string(KontrahentID) + " ilosc:" + std::to_string(Ilosc) + " pkt:" + std::to_string(Punkty));
  int32_t result = 0;
  int attempts = 0;
  // Logs, tells the user and stops further attempts. It opens a message box, so the catch blocks
  // below roll back first and no row stays locked while the box waits for an answer.
  auto fail = [&](const std::string& text, const std::string& logLine) {
    PrizeLog(logLine);
    Stop(text);
    attempts = kGiveUp;
  };
  try {
    // Opens the dataset that the new document is appended to; today's date keeps the fetched rows
    // few. It stays open across retries, while the card is opened anew each time. If this fails,
    // attempts is already 255 and the loop is not entered.
    OpenWydanie("DATAWyd = :Data", "Data", tarv::ora::DateValue(Date()));
  } catch (const std::exception& e) {
    const std::string text = rsKeltPktProblemZapis + " \r\n " + rsKeltPktOpis + " " + e.what();
    fail(text, "  " + text);
  }
  while (result == 0 && attempts < kIssueAttempts) {
    try {
      OpenKarta(NrKarty, KontrahentID);
      if (sqKarty->IsEmpty()) {
        fail(rsKeltPktBrakKarty, "Nie można wystawić dokumentu. Nie znaleziono karty odbiorcy");
        continue;
      }
      // A row lock lasts until the transaction ends, so the transaction has to begin before Lock
      // and stay open until the new balance is stored.
      RestartTransaction();
      sqKarty->Lock();
      // The balance may have changed since the card was read: spend from
      // the one read under the lock.
      sqKarty->RefreshRecord();
      // The card may have been deleted between the first read and the lock.
      if (sqKarty->IsEmpty()) throw Exception(rsKeltPktBrakKarty);

      std::string nr;
      int32_t counter = 0;
      TDokNrGen gen(FSession);
      gen.GetDokNr(kDokTypWydanieNagrody, 0, nr, counter, 0);
      // ReleaseOK may change nr when another station has taken the proposed number, so nr goes
      // into the document only after this call.
      gen.ReleaseOK(nr, counter);

      sqWydanie->Append();
      // Zero stands in for the key. The id read back after the commit is the return value, where 0
      // would mean failure.
      sqWydanie->FieldByName("KELTPKTWYDANIEID")->SetAsInteger(0);
      sqWydanie->FieldByName("NRDOK")->SetAsString(nr);
      sqWydanie->FieldByName("STANDOKWYD")->SetAsInteger(0);
      sqWydanie->FieldByName("DATAWYD")->SetAsDateTime(Now());
      sqWydanie->FieldByName("KONTRAHID")->SetAsInteger(KontrahentID);
      sqWydanie->FieldByName("NRKARTY")->SetAsString(Trim(NrKarty));
      sqWydanie->FieldByName("UZYTKOWNIKID")->SetAsInteger(CurrentUserDesc.ID);
      sqWydanie->FieldByName("NAGRODAID")->SetAsInteger(NagrodaID);
      sqWydanie->FieldByName("NAZWANAGRODY")->SetAsString(NazwaNagrody);
      sqWydanie->FieldByName("ODBIORCADOK")->SetAsString(Odbierajacy);
      sqWydanie->FieldByName("ILOSC")->SetAsInteger(Ilosc);
      sqWydanie->FieldByName("PUNKTY")->SetAsInteger(Punkty);
      sqWydanie->Post();

      sqKarty->Edit();
      TField* saldo = sqKarty->FieldByName("PUNKTY");
      // The product is formed in 64 bits, so a large price times a large count does not overflow
      // before the subtraction.
      saldo->SetAsInteger(saldo->AsLargeInt() - static_cast<int64_t>(Punkty) * Ilosc);
      sqKarty->Post();

      // Tested after both posts, because the rollback removes document and deduction together.
      // With 100 points, 4 prizes at 30 leave -20 and are refused; 4 at 25 leave exactly 0 and go
      // through.
      if (saldo->AsLargeInt() < 0) {
        PrizeLog("  Ilość pkt. na karcie < 0 ; Anuluje zapis dok.");
        RollbackQuietly();
        attempts = kGiveUp;
        Stop(rsKeltPktZaMaloPkt);
      } else {
        FSession->Commit();
        result = sqWydanie->FieldByName("KELTPKTWYDANIEID")->AsInteger();
        attempts = 0;
        PrizeLog("Zapisz OK");
      }
    } catch (const EOraError& e) {
      CloseQuietly(sqKarty);
      // Drops a half-filled document row, so that the next attempt can append a new one to the
      // same open dataset.
      if (sqWydanie->State() != dsBrowse) sqWydanie->Cancel();
      RollbackQuietly();
      ++attempts;
      // Waits only after the rollback, so this station holds no locks of its own during the pause.
      // After six busy attempts the loop ends with result 0.
      if (e.ErrorCode() == kRowBusy) {
        Sleep(kBusyWaitMs);
      } else {
        const std::string text = rsKeltPktProblemZapis + " \r\n " + rsKeltPktOpis + " " + e.what() + " " +
                                 rsKeltPktNr + " " + std::to_string(e.ErrorCode());
        fail(text, " " + text);
      }
    } catch (const std::exception& e) {
      CloseQuietly(sqKarty);
      if (sqWydanie->State() != dsBrowse) sqWydanie->Cancel();
      RollbackQuietly();
      const std::string text = rsKeltPktProblemZapis + " \r\n " + rsKeltPktOpis + " " + e.what();
      fail(text, "  " + text);
    }
  }
  CloseQuietly(sqKarty);
  CloseQuietly(sqWydanie);
  return result;
}

// Marks the document as cancelled and returns its points to the card in one transaction. True
// means that this call did both; a missing document, one already cancelled and a failed refund
// give false, without a message box.
bool TdmKeltPkt::AnulujDokWydania(int32_t KeltPktWydanieID) {
  bool ok = false;
  try {
    PrizeLog("Anuluj dok. wydania nagrody");
    OpenWydanie(" KELTPKTWYDANIEID = :KELTPKTWYDANIEID", "KELTPKTWYDANIEID", OraValue::Int(KeltPktWydanieID));
    PrizeLog("  Nr. " + (sqWydanie->IsEmpty() ? std::string() : sqWydanie->FieldByName("NRDOK")->AsString()));
    // Reads the current row at each call, so the same test serves before the lock and again after
    // the refresh.
    auto cancelled = [this] { return (sqWydanie->FieldByName("STANDOKWYD")->AsLargeInt() & kCancelled) != 0; };
    if (!sqWydanie->IsEmpty() && !cancelled()) {
      try {
        RestartTransaction();
        // Another station may have cancelled it since it was read: look
        // again under the row lock, or the points would go back twice.
        sqWydanie->Lock();
        sqWydanie->RefreshRecord();
        if (sqWydanie->IsEmpty() || cancelled()) {
          RollbackQuietly();
        } else {
          sqWydanie->Edit();
          TField* stan = sqWydanie->FieldByName("STANDOKWYD");
          // Sets the bit and keeps the rest: a state of 4 becomes 5.
          stan->SetAsInteger(stan->AsLargeInt() | kCancelled);
          sqWydanie->Post();
          const std::string karta = sqWydanie->FieldByName("NRKARTY")->AsString();
          const int32_t kontrah = sqWydanie->FieldByName("KONTRAHID")->AsInteger();
          // The same product that ZapiszDokWydania took off, read from the stored document: 4
          // prizes at 25 points give 100 back, whatever the prize costs today.
          const int64_t zwrot = sqWydanie->FieldByName("ILOSC")->AsLargeInt() *
                                sqWydanie->FieldByName("PUNKTY")->AsLargeInt();
          // UpdatePktNaKarcie logs the card number from FNumerKarty, so it is set first. This
          // overwrites the data of a sale in progress on this module.
          SetDaneDoNaliczeniaPkt(karta, kontrah, 0);
          // Runs inside the transaction opened above, so the refund is not yet final on return. A
          // card deleted in the meantime is created again with the refunded points. The last 0
          // keeps it away from any sale row.
          const TUpdatePktNaKarcieError refund = UpdatePktNaKarcie(karta, kontrah, static_cast<int32_t>(zwrot), 0);
          if (refund != upnkeOK) {
            // A cancellation whose points did not go back is no cancellation.
            RollbackQuietly();
            PrizeLog("  Except zwrot pkt: " + std::to_string(static_cast<int>(refund)));
          } else {
            FSession->Commit();
            PrizeLog("  Anulowano");
            ok = true;
          }
        }
      } catch (const std::exception& e) {
        if (sqWydanie->State() != dsBrowse) sqWydanie->Cancel();
        RollbackQuietly();
        PrizeLog("  Except " + std::string(e.what()));
        ok = false;
      }
    }
  } catch (const std::exception& e) {
    PrizeLog("  Except " + std::string(e.what()));
    ok = false;
  }
  CloseQuietly(sqWydanie);
  return ok;
}

// Field names match without regard to case. Names not handled here go to FieldByName, so they have
// to be columns of the view.
std::string TdmKeltPkt::PktViewText(TDataSet* View, std::string_view FieldName) {
  const std::string name = UpperCase(std::string(FieldName));
  auto field = [View](const char* n) { return View->FieldByName(n); };
  auto dateText = [](TField* f) { return f->AsDateTime() == 0 ? std::string("-") : FormatDateTime("yyyy-mm-dd", f->AsDateTime()); };
  if (name == "KELTPKTAKT") return field("KELTPKTAKT")->AsInteger() == 1 ? "*" : " ";
  if (name == "DATAOD" || name == "DATADO") return dateText(field(name.c_str()));
  // The kind gets no text of its own because the PUNKTY text already expresses it.
  if (name == "TYPPKT") return {};
  if (name == "PUNKTY") {
    // PUNKTY is a divisor for kinds 1 and 2 but a number of points otherwise: 50 reads as one
    // point per 50 units, one point per 50 of currency, or simply 50 points.
    const std::string number = FormatFloat(",0.00", field("PUNKTY")->AsFloat());
    // Kind 1 divides the quantity and kind 2 the amount, and says so.
    switch (field("TYPPKT")->AsInteger()) {
      case 1: return rsKeltPkt1PktZa + " " + number + " jm";
      case 2: return rsKeltPkt1PktZa + " " + number + " " + rsKeltPktWaluta;
      default: return field("PUNKTY")->AsString() + " " + rsKeltPktPkt;
    }
  }
  // WAZNOSC is computed and not a column of the query, so it must be answered before the general
  // lookup at the end. A null KELTPKTAKT, as on an empty list, shows as a blank instead of as
  // switched off.
  if (name == "WAZNOSC") {
    TField* akt = field("KELTPKTAKT");
    if (akt->IsNull()) return " ";
    if (akt->AsInteger() == 0) return rsKeltPktWylaczone;
    const TDateTime od = field("DATAOD")->AsDateTime();
    const TDateTime doo = field("DATADO")->AsDateTime();
    if (od == 0 && doo == 0) return rsKeltPktBezterminowo;
    if (od != 0 && doo != 0) return FormatDateTime("yyy-mm-dd", od) + " " + FormatDateTime("yyy-mm-dd", doo);
    return "-";
  }
  return field(name.c_str())->AsString();
}
