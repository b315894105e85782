/*
 * Books foreign cash into and out of a till for one document, working from positions held in an
 * in-memory table. The caller sets the document, type, till and date, fills the positions and then
 * writes them as a receipt or as an issue. A receipt turns each position into a batch, while an
 * issue walks the till's batches, lowers them, and records issue rows and links to the batches
 * used. An issue works on the positions without changing them until it has succeeded, which is
 * what lets it be repeated when a batch is locked. Loading goes the other way, from stored rows
 * back to positions.
 */
#include "station/business/Waluta.h"

#include <algorithm>

#include "common/AppGlobals.h"
#include "platform/win/Clock.h"

namespace {

constexpr const char* kSavepoint = "TdmWalutaObca_ZapiszRozchod";
// With the pause below, a busy batch is waited for about 10 seconds in total (40 x 250 ms) before
// the issue gives up.
constexpr int kBusyRetries = 40;
constexpr uint32_t kBatchBusyWaitMs = 250;

std::string MessageOf(const std::exception& e) {
  if (auto* ex = dynamic_cast<const Exception*>(&e)) return ex->Message();
  return e.what();
}

// a x b of two four-decimal values, to four decimals with halves to even,
// as the FPU rounds the product of two Currency values.
Currency Multiply(Currency a, Currency b) {
  // b split into whole units and ten-thousandths keeps every step in 64 bits.
  const int64_t whole = b.Raw() / 10000, part = b.Raw() % 10000;
  // For 0.0015 x 0.5 the raw values are 15 and 5000: low is 75000, q is 7 and r is 5000, an exact
  // half, so the odd q goes up to 8 (0.0008). For 0.0005 x 0.5, q is 2 with the same half and
  // stays 2, as it is already even.
  const int64_t low = a.Raw() * part;
  int64_t q = a.Raw() * whole + low / 10000;
  const int64_t r = low % 10000;
  const int64_t twice = (r < 0 ? -r : r) * 2;
  // The remainder has the sign of the product, so negative amounts are rounded away from zero by
  // the same rule as positive ones.
  if (twice > 10000 || (twice == 10000 && (q % 2) != 0)) q += r < 0 ? -1 : 1;
  return Currency::FromRaw(q);
}

// A row filter for the rows of one use of a query; the query is closed and
// its filter cleared on the way out.
class FilterScope {
 public:
  FilterScope(TOraQuery* q, const char* filter) : q_(q) {
    // Closed first so that the next Open runs with the new filter and not on rows fetched under an
    // earlier one.
    q_->Close();
    q_->FilterSQL = filter;
  }
  ~FilterScope() {
    // This can run while another exception is unwinding, and an exception leaving a destructor
    // would end the program.
    try {
      q_->Close();
      q_->FilterSQL.Clear();
    } catch (...) {
    }
  }
  FilterScope(const FilterScope&) = delete;
  FilterScope& operator=(const FilterScope&) = delete;

 private:
  TOraQuery* q_;
};

TOraQuery* MakeQuery(TComponent* owner, const char* name, const char* sql) {
  // The owner frees the component, so the module keeps plain pointers and its destructor has
  // nothing to delete.
  auto* q = new TOraQuery(owner);
  q->SetName(name);
  q->SQL = sql;
  return q;
}

TOraSQL* MakeSQL(TComponent* owner, const char* name, const char* sql) {
  auto* s = new TOraSQL(owner);
  s->SetName(name);
  s->SQL = sql;
  return s;
}

}  // namespace

TdmWalutaObca::TdmWalutaObca(TComponent* AOwner) : TDataModule(AOwner) {
  SetName("dmWalutaObca");

  vtPozWaluty = new TVirtualTable(this);
  vtPozWaluty->SetName("vtPozWaluty");
  vtPozWaluty->AddField("PozDokID", TFieldType::ftInteger);
  vtPozWaluty->AddField("WalutaID", TFieldType::ftInteger);
  vtPozWaluty->AddField("Ilosc", TFieldType::ftCurrency);
  vtPozWaluty->AddField("Kurs", TFieldType::ftFloat);
  vtPozWaluty->AddField("Nazwa", TFieldType::ftString, 20);
  vtPozWaluty->AddField("Wartosc", TFieldType::ftCurrency);

  squWalutaRozch = MakeQuery(this, "squWalutaRozch", "SELECT * FROM WalutaRozch");
  squWalutaRozch->LockMode = lmPessimistic;

  squWalutaPrzychRozch = MakeQuery(this, "squWalutaPrzychRozch",
                                   "SELECT PR.* FROM WalutaPrzychRozch PR, WalutaPrzych P "
                                   "where P.WalutaPrzychID = PR.WalutaPrzychID and P.DokID = :DokID "
                                   "and P.TypDokID = :TypDokID");
  squWalutaPrzychRozch->ReadOnly = true;

  // The order by Data is what makes issues first in, first out; RozchodAttempt simply takes the
  // rows as they come.
  squWalutaPrzych = MakeQuery(this, "squWalutaPrzych", "SELECT * FROM WalutaPrzych ORDER BY Data");
  // Edit locks the row at once, so a batch held by another session shows up before anything is
  // written to it.
  squWalutaPrzych->LockMode = lmPessimistic;
  // The lock also finds the batch as it was read: one that another till
  // drew on since is not written back with its old Zostalo.
  squWalutaPrzych->SQLLock =
      "SELECT * FROM WalutaPrzych WHERE WalutaPrzychID = :OLD_WalutaPrzychID and Zostalo = :OLD_Zostalo "
      "FOR UPDATE NOWAIT";

  // Collects, during one issue, the rates and quantities actually taken for positions entered with
  // rate 0.
  vtPozWalutyTmp = new TVirtualTable(this);
  vtPozWalutyTmp->SetName("vtPozWalutyTmp");
  vtPozWalutyTmp->AddField("PozDokID", TFieldType::ftInteger);
  vtPozWalutyTmp->AddField("WalutaID", TFieldType::ftInteger);
  vtPozWalutyTmp->AddField("Kurs", TFieldType::ftFloat);
  vtPozWalutyTmp->AddField("Ilosc", TFieldType::ftCurrency);

  squFindPozWalutaRozch =
      MakeQuery(this, "squFindPozWalutaRozch",
                "SELECT * FROM WalutaRozch where DokID=:DokID and WalutaID=:WalutaID and PozDokID=:PozDokID and "
                "Kurs =:Kurs");

  // The id goes in as 0 and the stored one comes back through the returning clause.
  osInsWalutaPrzych = MakeSQL(this, "osInsWalutaPrzych",
                              "insert into WalutaPrzych (WalutaPrzychID, WalutaID, Kurs, Ilosc, Zostalo, DokID, "
                              "TypDokID, PozDokID, KasaID, Data, UserID) values (0, :WalutaID, :Kurs, :Ilosc, "
                              ":Zostalo, :DokID, :TypDokID, :PozDokID, :KasaID, :Data, :UserID) "
                              "returning WalutaPrzychID into :WalutaPrzychID");
  osInsWalutaPrzychRozch = MakeSQL(this, "osInsWalutaPrzychRozch",
                                   "insert into WalutaPrzychRozch (WalutaPrzychRozchID, WalutaPrzychID, "
                                   "WalutaRozchID, Ilosc) values (0, :WalutaPrzychID, :WalutaRozchID, :Ilosc) "
                                   "returning WalutaPrzychRozchID into :WalutaPrzychRozchID");
  osDelWalutaPrzych =
      MakeSQL(this, "osDelWalutaPrzych", "delete from WalutaPrzych where DokID = :DokID and TypDokID = :TypDokID");

  squWaluty = MakeQuery(this, "squWaluty", "SELECT * FROM Waluta");
  squWaluty->ReadOnly = true;
}

TdmWalutaObca::~TdmWalutaObca() = default;

TOraSession* TdmWalutaObca::OraSession() const { return squWalutaRozch->Session; }

void TdmWalutaObca::SetOraSession(TOraSession* value) {
  for (int i = 0; i < ComponentCount(); ++i) {
    TComponent* c = Components(i);
    // Queries are closed because their rows belong to the old session. The in-memory tables stay
    // open, so positions already entered survive the change of session.
    if (auto* ds = dynamic_cast<TDataSet*>(c); ds && !dynamic_cast<TVirtualTable*>(c)) ds->Close();
    // Components that have no session give a null slot and are passed over.
    if (TOraSession** slot = tarv::ora::SessionSlot(c)) *slot = value;
  }
}

// The date is not touched here; the caller sets it with SetData before writing.
void TdmWalutaObca::Nowy() {
  FDokID = 0;
  FTypDokID = 0;
  FKasaID = 0;
  vtPozWaluty->Open();
  vtPozWaluty->Clear();
}

std::string TdmWalutaObca::NazwaWaluty(int32_t aWalutaID) {
  // The currency list is opened once and kept open, so later names are looked up in the rows
  // already fetched. An unknown ID gives an empty name.
  if (!squWaluty->Active()) squWaluty->Open();
  return squWaluty->Locate("WalutaID", aWalutaID) ? squWaluty->FieldByName("Skrot")->AsString() : std::string();
}

// Finds the position by currency, rate and line together, so the same currency at two rates makes
// two positions. With 5 already there and aIlosc 3, add gives 8 and otherwise the quantity becomes
// 3.
void TdmWalutaObca::SetPozycja(int32_t aWalutaID, Currency aIlosc, double aKurs, int32_t aPozDokID, bool aGetNazwa,
                               bool add) {
  if (!vtPozWaluty->Active()) vtPozWaluty->Open();
  try {
    if (vtPozWaluty->Locate("WalutaID;Kurs;PozDokID", {aWalutaID, aKurs, aPozDokID})) {
      vtPozWaluty->Edit();
      TField* ilosc = vtPozWaluty->FieldByName("Ilosc");
      ilosc->SetAsCurrency(add ? ilosc->AsCurrency() + aIlosc : aIlosc);
    } else {
      vtPozWaluty->Append();
      vtPozWaluty->FieldByName("PozDokID")->SetAsInteger(aPozDokID);
      vtPozWaluty->FieldByName("WalutaID")->SetAsInteger(aWalutaID);
      vtPozWaluty->FieldByName("Ilosc")->SetAsCurrency(aIlosc);
      vtPozWaluty->FieldByName("Kurs")->SetAsFloat(aKurs);
      // The name is filled in only when a position is appended; changing an existing one leaves
      // its name alone.
      if (aGetNazwa) vtPozWaluty->FieldByName("Nazwa")->SetAsString(NazwaWaluty(aWalutaID));
    }
    vtPozWaluty->Post();
  } catch (const std::exception&) {
    // Takes the table out of its edit state, so that the next call starts from a settled row.
    if (vtPozWaluty->State() == dsEdit || vtPozWaluty->State() == dsInsert) vtPozWaluty->Cancel();
  }
}

void TdmWalutaObca::DodajPozycje(int32_t aWalutaID, Currency aIlosc, double aKurs, int32_t aPozDokID,
                                 bool aGetNazwa) {
  SetPozycja(aWalutaID, aIlosc, aKurs, aPozDokID, aGetNazwa, true);
}

void TdmWalutaObca::EdytujPozycje(int32_t aWalutaID, Currency aIlosc, double aKurs, int32_t aPozDokID,
                                  bool aGetNazwa) {
  SetPozycja(aWalutaID, aIlosc, aKurs, aPozDokID, aGetNazwa, false);
}

void TdmWalutaObca::UsunPozycje(int32_t aWalutaID, double aKurs, int32_t aPozDokID) {
  if (!vtPozWaluty->Active()) return;
  if (vtPozWaluty->Locate("WalutaID;Kurs;PozDokID", {aWalutaID, aKurs, aPozDokID})) vtPozWaluty->Delete();
}

// Writes nothing while the positions are closed. There is no savepoint here, so undoing rows
// already inserted when a later one fails is left to the caller's rollback.
void TdmWalutaObca::ZapiszPrzychod() {
  if (!vtPozWaluty->Active()) return;
  try {
    for (vtPozWaluty->First(); !vtPozWaluty->Eof(); vtPozWaluty->Next()) {
      osInsWalutaPrzych->ParamByName("WalutaID")->SetAsInteger(vtPozWaluty->FieldByName("WalutaID")->AsInteger());
      osInsWalutaPrzych->ParamByName("Kurs")->SetAsFloat(vtPozWaluty->FieldByName("Kurs")->AsFloat());
      const Currency ilosc = vtPozWaluty->FieldByName("Ilosc")->AsCurrency();
      osInsWalutaPrzych->ParamByName("Ilosc")->SetAsCurrency(ilosc);
      // A new batch is untouched, so what is left equals what came in. Issues lower Zostalo later,
      // while Ilosc keeps the original quantity.
      osInsWalutaPrzych->ParamByName("Zostalo")->SetAsCurrency(ilosc);
      osInsWalutaPrzych->ParamByName("DokID")->SetAsInteger(FDokID);
      osInsWalutaPrzych->ParamByName("TypDokID")->SetAsInteger(FTypDokID);
      osInsWalutaPrzych->ParamByName("PozDokID")->SetAsInteger(vtPozWaluty->FieldByName("PozDokID")->AsInteger());
      osInsWalutaPrzych->ParamByName("KasaID")->SetAsInteger(FKasaID);
      osInsWalutaPrzych->ParamByName("Data")->SetAsDateTime(FData);
      osInsWalutaPrzych->ParamByName("UserID")->SetAsInteger(CurrentUserDesc.ID);
      osInsWalutaPrzych->Execute();
    }
  } catch (const std::exception& e) {
    throw EWaluta("WalutaObca.ZapiszPrzychód " + MessageOf(e));
  }
}

void TdmWalutaObca::UsunZapiszPrzychod() {
  {
    // The inner block closes the link query before the batches it joins to are deleted.
    tarv::ora::CloseOnExit close(squWalutaPrzychRozch);
    squWalutaPrzychRozch->ParamByName("DokID")->SetAsInteger(FDokID);
    squWalutaPrzychRozch->ParamByName("TypDokID")->SetAsInteger(FTypDokID);
    squWalutaPrzychRozch->Open();
    // A single link is enough to refuse, and the check has to come before the delete.
    if (!squWalutaPrzychRozch->IsEmpty())
      throw EWaluta("WalutaObca.UsunZapiszPrzychód Waluta z tego dokumentu została już rozchodowana");
  }
  // The delete and the rewrite belong in one transaction of the caller's, so that a failed rewrite
  // brings the old batches back on rollback.
  osDelWalutaPrzych->ParamByName("DokID")->SetAsInteger(FDokID);
  osDelWalutaPrzych->ParamByName("TypDokID")->SetAsInteger(FTypDokID);
  osDelWalutaPrzych->Execute();
  ZapiszPrzychod();
}

// Batches with the same rate are merged: 30 and then 20 taken at 4.10 for one line become a single
// entry of 50. ZapiszRozchod turns these entries into positions at the end.
void TdmWalutaObca::AddSplit(int32_t walutaID, double kurs, int32_t pozDokID, Currency taken) {
  if (vtPozWalutyTmp->Locate("WalutaID;Kurs;PozDokID", {walutaID, kurs, pozDokID})) {
    vtPozWalutyTmp->Edit();
    TField* ilosc = vtPozWalutyTmp->FieldByName("Ilosc");
    ilosc->SetAsCurrency(ilosc->AsCurrency() + taken);
  } else {
    vtPozWalutyTmp->Append();
    vtPozWalutyTmp->FieldByName("PozDokID")->SetAsInteger(pozDokID);
    vtPozWalutyTmp->FieldByName("WalutaID")->SetAsInteger(walutaID);
    vtPozWalutyTmp->FieldByName("Kurs")->SetAsFloat(kurs);
    vtPozWalutyTmp->FieldByName("Ilosc")->SetAsCurrency(taken);
  }
  vtPozWalutyTmp->Post();
}

// Looks the row up afresh on each call, so it also finds the one posted for the previous batch.
// Two batches drawn at one rate therefore grow one issue row, while each still gets its own link.
int32_t TdmWalutaObca::IssueRow(int32_t walutaID, double kurs, int32_t pozDokID, Currency taken) {
  TOraQuery* q = squFindPozWalutaRozch;
  q->Close();
  q->ParamByName("DokID")->SetAsInteger(FDokID);
  q->ParamByName("WalutaID")->SetAsInteger(walutaID);
  q->ParamByName("PozDokID")->SetAsInteger(pozDokID);
  q->ParamByName("Kurs")->SetAsFloat(kurs);
  q->Open();
  tarv::ora::CloseOnExit close(q);
  if (!q->IsEmpty()) {
    q->Edit();
    TField* ilosc = q->FieldByName("Ilosc");
    ilosc->SetAsCurrency(ilosc->AsCurrency() + taken);
  } else {
    q->Append();
    q->FieldByName("WalutaRozchID")->SetAsInteger(0);
    q->FieldByName("WalutaID")->SetAsInteger(walutaID);
    q->FieldByName("Kurs")->SetAsFloat(kurs);
    q->FieldByName("Ilosc")->SetAsCurrency(taken);
    q->FieldByName("DokID")->SetAsInteger(FDokID);
    q->FieldByName("TypDokID")->SetAsInteger(FTypDokID);
    q->FieldByName("PozDokID")->SetAsInteger(pozDokID);
    q->FieldByName("Data")->SetAsDateTime(FData);
    q->FieldByName("UserID")->SetAsInteger(CurrentUserDesc.ID);
    q->FieldByName("KasaID")->SetAsInteger(FKasaID);
  }
  q->Post();
  // Read after Post, when the row has been stored, and before the scope guard closes the query.
  return q->FieldByName("WalutaRozchID")->AsInteger();
}

// For a position of 100 with rate 0 and batches of 60 at 4.10 and 70 at 4.20, it takes 60 and then
// 40, leaving 0 and 30. That gives two issue rows, 60 at 4.10 and 40 at 4.20. Had the position
// carried rate 4.50, there would be one issue row of 100 at 4.50, still with two links.
void TdmWalutaObca::RozchodAttempt() {
  TOraQuery* batches = squWalutaPrzych;
  FilterScope filter(batches, "Zostalo > 0 and KasaID = :KasaID and WalutaID = :WalutaID");
  for (vtPozWaluty->First(); !vtPozWaluty->Eof(); vtPozWaluty->Next()) {
    const int32_t walutaID = vtPozWaluty->FieldByName("WalutaID")->AsInteger();
    const int32_t pozDokID = vtPozWaluty->FieldByName("PozDokID")->AsInteger();
    const double kurs = vtPozWaluty->FieldByName("Kurs")->AsFloat();
    Currency remaining = vtPozWaluty->FieldByName("Ilosc")->AsCurrency();

    // Reopened for each position, so that a second position in the same currency sees the Zostalo
    // left by the first.
    batches->Close();
    batches->ParamByName("KasaID")->SetAsInteger(FKasaID);
    batches->ParamByName("WalutaID")->SetAsInteger(walutaID);
    batches->Open();
    while (remaining > Currency() && !batches->Eof()) {
      // Locks the batch before its Zostalo is used. If another session holds it, error 54 is
      // raised here and ZapiszRozchod starts the attempt again.
      batches->Edit();
      TField* zostaloField = batches->FieldByName("Zostalo");
      Currency zostalo = zostaloField->AsCurrency();
      // Never more than the batch holds, so Zostalo cannot fall below zero.
      const Currency taken = std::min(remaining, zostalo);
      remaining -= taken;
      zostalo -= taken;
      zostaloField->SetAsCurrency(zostalo);
      const double kursPartii = batches->FieldByName("Kurs")->AsFloat();
      if (kurs == 0) AddSplit(walutaID, kursPartii, pozDokID, taken);
      // A rate given on the position wins over the batch's rate; rate 0 takes over the rate of the
      // batch.
      const int32_t rozchID = IssueRow(walutaID, kurs == 0 ? kursPartii : kurs, pozDokID, taken);
      const int32_t przychID = batches->FieldByName("WalutaPrzychID")->AsInteger();
      batches->Post();
      // Moves on only from an emptied batch. If something is left in it, remaining has reached
      // zero and the loop ends.
      if (zostalo == Currency()) batches->Next();
      // The link needs the issue row's id, so it comes after IssueRow. Its quantity is the same
      // one that was taken off Zostalo, which keeps the batch in balance.
      osInsWalutaPrzychRozch->ParamByName("WalutaPrzychID")->SetAsInteger(przychID);
      osInsWalutaPrzychRozch->ParamByName("WalutaRozchID")->SetAsInteger(rozchID);
      osInsWalutaPrzychRozch->ParamByName("Ilosc")->SetAsCurrency(taken);
      osInsWalutaPrzychRozch->Execute();
    }
    // The batches ran out first: 100 wanted against 60 and 30 leaves 10. The error makes
    // ZapiszRozchod undo the quantities already taken.
    if (remaining > Currency()) throw EWaluta("Brak Waluty do rozchodowania");
  }
}

void TdmWalutaObca::ZapiszRozchod() {
  if (!vtPozWaluty->Active() || vtPozWaluty->IsEmpty()) return;
  vtPozWalutyTmp->Open();
  vtPozWalutyTmp->Clear();
  TOraSession* session = OraSession();
  // Checked before the savepoint, which cannot be set without a session.
  if (session == nullptr) throw EWaluta("WalutaObca.ZapiszRozchód brak sesji");
  session->Savepoint(kSavepoint);
  // Nothing of a failed issue stays in the caller's transaction: the
  // batches already taken go back before the error is raised.
  auto fail = [&](const std::exception& e) {
    // An error from the rollback itself is dropped, so the caller gets the one that stopped the
    // issue.
    try {
      session->RollbackToSavepoint(kSavepoint);
    } catch (...) {
    }
    vtPozWalutyTmp->Clear();
    return EWaluta("WalutaObca.ZapiszRozchód " + MessageOf(e));
  };
  for (int attempt = 0;; ++attempt) {
    try {
      RozchodAttempt();
      break;
    } catch (const EOraError& e) {
      // Only a locked row is worth waiting for; other database errors end the issue at once.
      // Attempts count from 0, so 40 waits are followed by one last try.
      if (e.ErrorCode() != 54 || attempt >= kBusyRetries) throw fail(e);
      // Rolling back before the pause also releases the batches this attempt had locked, so two
      // tills that need each other's batches do not block one another while waiting.
      session->RollbackToSavepoint(kSavepoint);
      tarv::win::CurrentClock().SleepMs(kBatchBusyWaitMs);
      // The next attempt collects its splits from the start; leftovers would be added to them and
      // counted twice.
      vtPozWalutyTmp->Clear();
    } catch (const std::exception& e) {
      throw fail(e);
    }
  }

  // The rate-0 positions give way to the rates actually taken.
  for (vtPozWaluty->First(); !vtPozWaluty->Eof();) {
    // Delete already brings the following row into place, so Next is called only for a row that
    // stays.
    if (vtPozWaluty->FieldByName("Kurs")->AsFloat() == 0)
      vtPozWaluty->Delete();
    else
      vtPozWaluty->Next();
  }
  // Goes through DodajPozycje, so a rate that is already present as a position of the same line is
  // added to it and not duplicated. These positions get no name.
  for (vtPozWalutyTmp->First(); !vtPozWalutyTmp->Eof(); vtPozWalutyTmp->Next())
    DodajPozycje(vtPozWalutyTmp->FieldByName("WalutaID")->AsInteger(),
                 vtPozWalutyTmp->FieldByName("Ilosc")->AsCurrency(), vtPozWalutyTmp->FieldByName("Kurs")->AsFloat(),
                 vtPozWalutyTmp->FieldByName("PozDokID")->AsInteger(), false);
}

// Serves receipts and issues alike, since it reads by name only columns that both tables have.
// With no rows found, the positions end up empty and the till stays as it was.
void TdmWalutaObca::Wczytaj(TOraQuery* q, bool aGetNazwa) {
  vtPozWaluty->Open();
  vtPozWaluty->Clear();
  // The query's own text selects the whole table, so this filter is what limits it to the
  // document; it is cleared again afterwards for the query's other uses.
  FilterScope filter(q, "DokID = :DokID and TypDokID = :TypDokID");
  q->ParamByName("DokID")->SetAsInteger(FDokID);
  q->ParamByName("TypDokID")->SetAsInteger(FTypDokID);
  q->Open();
  if (!q->IsEmpty()) FKasaID = q->FieldByName("KasaID")->AsInteger();
  for (; !q->Eof(); q->Next()) {
    try {
      vtPozWaluty->Append();
      vtPozWaluty->FieldByName("PozDokID")->SetAsInteger(q->FieldByName("PozDokID")->AsInteger());
      vtPozWaluty->FieldByName("WalutaID")->SetAsInteger(q->FieldByName("WalutaID")->AsInteger());
      vtPozWaluty->FieldByName("Kurs")->SetAsFloat(q->FieldByName("Kurs")->AsFloat());
      vtPozWaluty->FieldByName("Ilosc")->SetAsCurrency(q->FieldByName("Ilosc")->AsCurrency());
      if (aGetNazwa)
        vtPozWaluty->FieldByName("Nazwa")->SetAsString(NazwaWaluty(q->FieldByName("WalutaID")->AsInteger()));
      vtPozWaluty->Post();
    } catch (const std::exception&) {
      // A row that could not be added is dropped and loading goes on with the next one.
      if (vtPozWaluty->State() == dsInsert) vtPozWaluty->Cancel();
    }
  }
}

void TdmWalutaObca::WczytajWalutePrzych(bool aGetNazwa) { Wczytaj(squWalutaPrzych, aGetNazwa); }

void TdmWalutaObca::WczytajWaluteRozch(bool aGetNazwa) { Wczytaj(squWalutaRozch, aGetNazwa); }

// Moves the cursor of the positions and leaves it past the last one. A position still at rate 0
// adds nothing, so an issue has its full value only after ZapiszRozchod has put in the real rates.
Currency TdmWalutaObca::GetWartoscWaluty() {
  if (!vtPozWaluty->Active()) return Currency();
  Currency sum;
  for (vtPozWaluty->First(); !vtPozWaluty->Eof(); vtPozWaluty->Next()) {
    const Currency kurs = Currency::FromDouble(vtPozWaluty->FieldByName("Kurs")->AsFloat());
    // For 100 at 4.1234, Multiply adds 400 for the whole units and 12.34 for the fraction, giving
    // 412.34.
    sum += Multiply(vtPozWaluty->FieldByName("Ilosc")->AsCurrency(), kurs);
  }
  return sum;
}
