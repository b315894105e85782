/*
 * Keeps the payment forms of a document in the in-memory table vtFPl and stores them in FPLDok.
 * The adding and removing methods all end in AddFormPlat, which merges amounts by form ID;
 * removing is adding with the sign turned. ZapiszFormPl then fits amounts and VAT to the document
 * totals and replaces the stored rows. AddStored reads through sqFormPL, the query that FindTypFP
 * and GetTerminPl look at, so adding a document also changes what those two answer.
 */
#include "station/business/eFakSprzDM.h"

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "common/DISPLOG.h"
#include "common/dmMainODAC.h"

namespace {

// Owned by the load and unload steps, not by a static destructor: in a
// program linking this code statically the unload step runs after those.
TTARVlog* zapTankLog = nullptr;

// floor(n / d) for n >= 0, d > 0.
__int128 FloorDiv(__int128 n, __int128 d) { return n / d; }

}  // namespace

double round2(double x) {
  // 0.125 gives 12.5 + 0.5001 = 13.0001, truncated to 13 and returned as 0.13. The extra 0.0001
  // also lifts values that binary floating point holds just under a half.
  if (x > 0) return std::trunc(x * 100 + 0.5001) / 100;
  // Zero and negative values carry no such extra: -0.125 gives -12.5 - 0.5 = -13, so -0.13.
  return std::trunc(x * 100 - 0.5) / 100;
}

// Does round2's arithmetic in integers. A raw unit is 1/10000, so a grosz is 100 raw units. VAT
// 23.00, part 50.00 and total 123.00 give about 934.96 grosze, which round to 935, returned as
// 9.35.
Currency Round2Share(Currency Vat, Currency Part, Currency Total) {
  if (Total.Raw() == 0) return Currency();
  // In grosze the share is n / d.
  __int128 n = static_cast<__int128>(Vat.Raw()) * Part.Raw();
  // The products need 128 bits: two amounts of 1,000,000.00 are 10^10 raw units each, and 10^20
  // does not fit in 64 bits.
  __int128 d = static_cast<__int128>(Total.Raw()) * 100;
  // Moves the sign of the total to the numerator, because FloorDiv needs a positive divisor.
  if (d < 0) {
    n = -n;
    d = -d;
  }
  __int128 grosze = 0;
  if (n > 0) {
    grosze = FloorDiv(n * 10000 + 5001 * d, d * 10000);
  } else {
    // Rounds the magnitude as floor(-n / d + 0.5) and puts the sign back, so -2.5 grosze become
    // -3; n = 0 comes here and gives 0.
    grosze = -FloorDiv(-2 * n + d, 2 * d);
  }
  return Currency::FromRaw(static_cast<int64_t>(grosze * 100));
}

TdmeFakSprz::TdmeFakSprz(TComponent* AOwner) : TDataModule(AOwner) {
  SetName("dmeFakSprz");
  TOraSession* session = dmMainODAC != nullptr ? dmMainODAC->OraSession : nullptr;
  auto query = [&](auto* q, const char* name, const std::string& sql) {
    q->SetName(name);
    q->Session = session;
    q->SQL = sql;
    return q;
  };
  auto command = [&](const char* name, const std::string& sql) {
    auto* s = new TOraSQL(this);
    s->SetName(name);
    s->Session = session;
    s->SQL = sql;
    return s;
  };
  quPozDokRozch = query(new TOraQuery(this), "quPozDokRozch", "select ID from POZDOKROZCH where 1 = 0");
  sqFormPL = query(new TSmartQuery(this), "sqFormPL",
                   "SELECT FD.*, F.Typ, F.Nazwa FROM FPLDok FD, FormPlat F WHERE FD.TableDok = :TableDok AND "
                   "DokID = :DokID AND FormaPlID = F.ID ORDER BY Typ");
  vtFPl = new TVirtualTable(this);
  vtFPl->SetName("vtFPl");
  vtFPlTyp = vtFPl->AddField("Typ", TFieldType::ftInteger);
  vtFPlNazwa = vtFPl->AddField("Nazwa", TFieldType::ftString, 20);
  vtFPlTerminPl = vtFPl->AddField("TerminPl", TFieldType::ftInteger);
  vtFPlID = vtFPl->AddField("ID", TFieldType::ftInteger);
  vtFPlKwota = vtFPl->AddField("Kwota", TFieldType::ftCurrency);
  vtFPlKwotaVAT = vtFPl->AddField("KwotaVAT", TFieldType::ftCurrency);
  oqFormaPl = query(new TOraQuery(this), "oqFormaPl", "select * from FormPlat where ID = :ID");
  oqFPL = query(new TOraQuery(this), "oqFPL", "select * from FPL WHERE TypDok = :TypDok and NrTransakcji = :NrTransakcji");
  osFPLDok = command("osFPLDok",
                     "insert into FPLDok (DOKID, TABLEDOK, FORMAPLID, TERMINPL, KWOTA, KWOTAVAT) values "
                     "(:DOKID, :TABLEDOK, :FORMAPLID, :TERMINPL, :KWOTA, :KWOTAVAT)");
  oqKorekty = query(new TOraQuery(this), "oqKorekty",
                    "select ID from NaglDokRozch where DotyczyDokID = :ID and TypDok = :TypDok order by Data");
  // Deletes by the table it is given: a save under another table number
  // replaces that table's forms, never those of the sales documents.
  osFPLDokDel = command("osFPLDokDel", "delete from FPLDok where DokID = :DokID and TableDok = :TableDok");
}

void TdmeFakSprz::DataModuleCreate() { vtFPl->Open(); }

void TdmeFakSprz::OpenForms(int32_t dokID, int32_t tableDok) {
  sqFormPL->Close();
  sqFormPL->ParamByName("TableDok")->SetAsInteger(tableDok);
  sqFormPL->ParamByName("DokID")->SetAsInteger(dokID);
  sqFormPL->Open();
}

void TdmeFakSprz::OpenformPlat_dokRozch(int32_t dokID) { OpenForms(dokID, kTableDokRozch); }
void TdmeFakSprz::OpenformPlat_Paragon(int32_t dokID) { OpenForms(dokID, kTableDokParagon); }

int32_t TdmeFakSprz::FindTypFP(int32_t TypformPlat) {
  if (!sqFormPL->Active()) return 0;
  return sqFormPL->Locate("TYP", OraArg(static_cast<int64_t>(TypformPlat))) ? TypformPlat : 0;
}

int32_t TdmeFakSprz::GetTerminPl() {
  // Starting at 0 means a negative term is never returned. The walk leaves sqFormPL past its last
  // row.
  int32_t term = 0;
  if (!sqFormPL->Active()) return term;
  for (sqFormPL->First(); !sqFormPL->Eof(); sqFormPL->Next())
    term = std::max(term, sqFormPL->FieldByName("TERMINPL")->AsInteger());
  return term;
}

void TdmeFakSprz::AddFormPlat(int32_t aFPlID, Currency aKwota, int32_t aTerminPl) {
  oqFormaPl->Close();
  oqFormaPl->ParamByName("ID")->SetAsInteger(aFPlID);
  oqFormaPl->Open();
  const bool found = !oqFormaPl->IsEmpty();
  const int32_t typ = found ? oqFormaPl->FieldByName("Typ")->AsInteger() : 0;
  const std::string nazwa = found ? oqFormaPl->FieldByName("Nazwa")->AsString() : "";
  oqFormaPl->Close();
  // One row per form ID: a repeated form adds to the amount and keeps the first term. A row of
  // 100.00 with -40.00 becomes 60.00; with -100.00 the sum is 0 and the row is deleted.
  if (vtFPl->Locate("ID", OraArg(static_cast<int64_t>(aFPlID)))) {
    const Currency sum = vtFPlKwota->AsCurrency() + aKwota;
    if (sum <= Currency()) {
      vtFPl->Delete();
    } else {
      vtFPl->Edit();
      vtFPlKwota->SetAsCurrency(sum);
      vtFPl->Post();
    }
    return;
  }
  vtFPl->Append();
  vtFPlID->SetAsInteger(aFPlID);
  vtFPlTerminPl->SetAsInteger(aTerminPl);
  vtFPlKwota->SetAsCurrency(aKwota);
  vtFPlKwotaVAT->SetAsCurrency(Currency());
  vtFPlNazwa->SetAsString(nazwa);
  vtFPlTyp->SetAsInteger(typ);
  vtFPl->Post();
}

// Adds the amounts for sign 1 and takes them away for -1. sqFormPL is left open on this document's
// forms.
void TdmeFakSprz::AddStored(int32_t dokID, int sign) {
  OpenformPlat_dokRozch(dokID);
  struct Form {
    int32_t id, term;
    Currency amount;
  };
  std::vector<Form> forms;
  for (sqFormPL->First(); !sqFormPL->Eof(); sqFormPL->Next()) {
    forms.push_back({sqFormPL->FieldByName("FORMAPLID")->AsInteger(), sqFormPL->FieldByName("TERMINPL")->AsInteger(),
                     sqFormPL->FieldByName("KWOTA")->AsCurrency()});
  }
  for (const Form& f : forms) AddFormPlat(f.id, sign < 0 ? -f.amount : f.amount, f.term);
}

void TdmeFakSprz::AddReceipt(int32_t numer, int sign) {
  oqFPL->Close();
  oqFPL->ParamByName("TypDok")->SetAsInteger(12);
  oqFPL->ParamByName("NrTransakcji")->SetAsInteger(numer);
  oqFPL->Open();
  struct Form {
    int32_t id, term;
    Currency amount;
  };
  std::vector<Form> forms;
  for (oqFPL->First(); !oqFPL->Eof(); oqFPL->Next()) {
    forms.push_back({oqFPL->FieldByName("FormaPLID")->AsInteger(), oqFPL->FieldByName("TerminPL")->AsInteger(),
                     oqFPL->FieldByName("Kwota")->AsCurrency()});
  }
  oqFPL->Close();
  for (const Form& f : forms) AddFormPlat(f.id, sign < 0 ? -f.amount : f.amount, f.term);
}

void TdmeFakSprz::AddWithCorrections(int32_t dokID, int32_t typDokKor, int sign) {
  // The document goes in before its corrections: when adding, a form of 100.00 with a stored
  // correction of -20.00 becomes 100.00, then 80.00 in the same row.
  AddStored(dokID, sign);
  oqKorekty->Close();
  oqKorekty->ParamByName("ID")->SetAsInteger(dokID);
  oqKorekty->ParamByName("TypDok")->SetAsInteger(typDokKor);
  oqKorekty->Open();
  std::vector<int32_t> ids;
  for (oqKorekty->First(); !oqKorekty->Eof(); oqKorekty->Next()) ids.push_back(oqKorekty->FieldByName("ID")->AsInteger());
  oqKorekty->Close();
  for (int32_t id : ids) AddStored(id, sign);
}

void TdmeFakSprz::AddFormPlDok(int32_t aDokID) { AddStored(aDokID, 1); }
void TdmeFakSprz::UsunFormPlDok(int32_t aDokID) { AddStored(aDokID, -1); }
void TdmeFakSprz::AddFormPlParagon(int32_t aNumer) { AddReceipt(aNumer, 1); }
void TdmeFakSprz::UsunFormPlParagon(int32_t aNumer) { AddReceipt(aNumer, -1); }
void TdmeFakSprz::AddFormPlDokWithKor(int32_t aDokID, int32_t aTypDokKor) { AddWithCorrections(aDokID, aTypDokKor, 1); }
void TdmeFakSprz::UsunFormPlDokWithKor(int32_t aDokID, int32_t aTypDokKor) {
  AddWithCorrections(aDokID, aTypDokKor, -1);
}

void TdmeFakSprz::ClearFormPlat() {
  vtFPl->Clear();
  // AddFormPlat appends without testing for an open table, so the list must be open when this
  // returns.
  if (!vtFPl->Active()) vtFPl->Open();
}

void TdmeFakSprz::ZapiszFormPl(int32_t aDokID, int32_t aTableID, Currency RazemWart, Currency RazemVAT) {
  if (!vtFPl->Active()) return;
  Currency sumKwota, sumVat;
  const int rows = vtFPl->RecordCount();
  for (vtFPl->First(); !vtFPl->Eof(); vtFPl->Next()) {
    vtFPl->Edit();
    if (rows == 1) {
      vtFPlKwotaVAT->SetAsCurrency(RazemVAT);
      vtFPlKwota->SetAsCurrency(RazemWart);
    } else {
      // A zero total gives every row 0 here; the difference below then
      // books the whole VAT to the first cash row.
      vtFPlKwotaVAT->SetAsCurrency(Round2Share(RazemVAT, vtFPlKwota->AsCurrency(), RazemWart));
    }
    vtFPl->Post();
    sumKwota += vtFPlKwota->AsCurrency();
    sumVat += vtFPlKwotaVAT->AsCurrency();
  }
  // Rounded shares can miss the total: 123.00 with VAT 23.00 over three forms of 41.00 gives 7.67
  // three times, 23.01 in all. The -0.01 goes to one row, which ends at 7.66. Amounts that do not
  // add up to RazemWart are evened out on the same row.
  if (rows > 0 && (sumVat != RazemVAT || sumKwota != RazemWart)) {
    if (!vtFPl->Locate("Typ", OraArg(int64_t{1}))) vtFPl->First();
    vtFPl->Edit();
    vtFPlKwotaVAT->SetAsCurrency(vtFPlKwotaVAT->AsCurrency() + (RazemVAT - sumVat));
    vtFPlKwota->SetAsCurrency(vtFPlKwota->AsCurrency() + (RazemWart - sumKwota));
    vtFPl->Post();
  }

  TOraSession* session = GetSession();
  // A transaction already begun by the caller is joined, and its commit or rollback is left to the
  // caller.
  const bool own = session != nullptr && !session->InTransaction();
  if (own) session->StartTransaction();
  try {
    // Old rows go before new ones are inserted, since the delete would match both by document and
    // table. With an empty list this just clears the stored forms.
    osFPLDokDel->ParamByName("DokID")->SetAsInteger(aDokID);
    osFPLDokDel->ParamByName("TableDok")->SetAsInteger(aTableID);
    osFPLDokDel->Execute();
    for (vtFPl->First(); !vtFPl->Eof(); vtFPl->Next()) {
      osFPLDok->ParamByName("DOKID")->SetAsInteger(aDokID);
      osFPLDok->ParamByName("TABLEDOK")->SetAsInteger(aTableID);
      osFPLDok->ParamByName("FORMAPLID")->SetAsInteger(vtFPlID->AsInteger());
      osFPLDok->ParamByName("TERMINPL")->SetAsInteger(vtFPlTerminPl->AsInteger());
      osFPLDok->ParamByName("KWOTA")->SetAsCurrency(vtFPlKwota->AsCurrency());
      osFPLDok->ParamByName("KWOTAVAT")->SetAsCurrency(vtFPlKwotaVAT->AsCurrency());
      osFPLDok->Execute();
    }
    if (own) session->Commit();
  } catch (...) {
    // Brings the old stored forms back. The list in memory keeps the amounts fitted above, as the
    // transaction does not cover it.
    if (own) session->Rollback();
    throw;
  }
}

void TdmeFakSprz::SelectLines(const char* table, int32_t id) {
  quPozDokRozch->Close();
  // A table name cannot be a bound parameter, so it is joined into the text; SetQuery and
  // SetQueryQMV pass fixed names.
  quPozDokRozch->SQL = std::string("select ID from ") + table + " where NAGLDOKROZCHID = :ID order by ID";
  quPozDokRozch->ParamByName("ID")->SetAsInteger(id);
  quPozDokRozch->Open();
}

void TdmeFakSprz::SetQuery(int32_t aID) { SelectLines("POZDOKROZCH", aID); }
void TdmeFakSprz::SetQueryQMV(int32_t aID) { SelectLines("POZDOKROZCHQMV", aID); }

void TdmeFakSprz::SetSession(TOraSession* aOraSession) {
  if (aOraSession == nullptr) return;
  for (TOraQuery* q : {static_cast<TOraQuery*>(quPozDokRozch), static_cast<TOraQuery*>(sqFormPL), oqFormaPl, oqFPL,
                       oqKorekty})
    q->Session = aOraSession;
  osFPLDok->Session = aOraSession;
  osFPLDokDel->Session = aOraSession;
}

// The constructor and SetSession give all statements the same session, so one of them can answer
// for the rest.
TOraSession* TdmeFakSprz::GetSession() { return quPozDokRozch->Session; }

void eFakSprzDMInitialization() {
  zapTankLog = TTARVlog::New("Zap_tank.log").release();
  zapTankLog->SetMaxFileCount(61);
}

void eFakSprzDMFinalization() {
  try {
    // The pointer is cleared before the delete, so a second call deletes nullptr, which does
    // nothing.
    delete std::exchange(zapTankLog, nullptr);
  } catch (...) {
  }
}
