/*
 * Stores, loads, changes and prints one transfer of an amount from KASAIDOD to KASAIDDO, together
 * with its foreign-currency rows. GetByID and the setters fill the same fields that Insert and
 * Update write through BindRow. Insert also draws the document number and has FWaluta write the
 * outgoing and incoming currency rows, so DataModuleCreate must have run before it. Insert and
 * Update join a transaction that is already open and otherwise run their own.
 */
#include "station/business/PrzesMK.h"

#include "common/dmMainODAC.h"
#include "station/business/DokNrGen.h"
#include "station/print/PrintEngine.h"
#include "station/print/PrintEntry.h"

TePrzesMK::TePrzesMK(TComponent* AOwner) : TDataModule(AOwner) {
  SetName("ePrzesMK");
  oqPrzesMK = new TOraQuery(this);
  oqPrzesMK->SetName("oqPrzesMK");
  oqPrzesMK->SQL = "select * from PrzesMK";
  oqPrzesMK->ReadOnly = true;

  osInsert = new TOraSQL(this);
  osInsert->SetName("osInsert");
  osInsert->SQL =
      "insert into PrzesMK (ID, DATA, NRDOK, UZYTKOWNIKID, KASAIDOD, KASAIDDO, KWOTA) values (0, :DATA, :NRDOK, "
      ":UZYTKOWNIKID, :KASAIDOD, :KASAIDDO, :KWOTA) returning ID into :ID";

  osUpdate = new TOraSQL(this);
  osUpdate->SetName("osUpdate");
  osUpdate->SQL =
      "update PrzesMK set DATA = :DATA, NRDOK = :NRDOK, UZYTKOWNIKID = :UZYTKOWNIKID, KASAIDOD = :KASAIDOD, "
      "KASAIDDO = :KASAIDDO, KWOTA = :KWOTA where ID = :ID";

  // Comes last because SetSession touches all three statements created above.
  SetSession(dmMainODAC ? dmMainODAC->OraSession : nullptr);
}

TePrzesMK::~TePrzesMK() = default;

// The currency helper gets the session here, since it did not exist yet when the constructor
// assigned one. Later changes reach it through SetSession.
void TePrzesMK::DataModuleCreate() {
  FWaluta = Create<TdmWalutaObca>(this);
  FWaluta->SetOraSession(GetSession());
  FWaluta->Nowy();
}

TOraSession* TePrzesMK::GetSession() const { return oqPrzesMK->Session; }

// The query is closed before its session changes. Query, both statements and currency helper must
// stay on one session, or Insert could not undo them together.
void TePrzesMK::SetSession(TOraSession* aSession) {
  oqPrzesMK->Close();
  oqPrzesMK->Session = aSession;
  osInsert->Session = aSession;
  osUpdate->Session = aSession;
  if (FWaluta) FWaluta->SetOraSession(aSession);
}

// When no row matches, the fields keep their earlier values, so check the result before using
// them. Currency rows are not loaded.
bool TePrzesMK::GetByID(int32_t aID) {
  tarv::ora::CloseOnExit close(oqPrzesMK);
  oqPrzesMK->Close();
  oqPrzesMK->FilterSQL = "ID=:ID";
  oqPrzesMK->ParamByName("ID")->SetAsInteger(aID);
  oqPrzesMK->Open();
  if (oqPrzesMK->IsEmpty()) return false;
  FID = oqPrzesMK->FieldByName("ID")->AsInteger();
  FData = oqPrzesMK->FieldByName("DATA")->AsDateTime();
  FNrDok = oqPrzesMK->FieldByName("NRDOK")->AsString();
  FUzytkownikID = oqPrzesMK->FieldByName("UZYTKOWNIKID")->AsInteger();
  FKasaIDOd = oqPrzesMK->FieldByName("KASAIDOD")->AsInteger();
  FKasaIDDo = oqPrzesMK->FieldByName("KASAIDDO")->AsInteger();
  FKwota = oqPrzesMK->FieldByName("KWOTA")->AsCurrency();
  return true;
}

// Binds the columns that both statements share. ID is left out because the insert returns it while
// the update takes it as input.
void TePrzesMK::BindRow(TOraSQL* s) {
  s->ParamByName("DATA")->SetAsDateTime(FData);
  s->ParamByName("NRDOK")->SetAsString(FNrDok);
  s->ParamByName("UZYTKOWNIKID")->SetAsInteger(FUzytkownikID);
  s->ParamByName("KASAIDOD")->SetAsInteger(FKasaIDOd);
  s->ParamByName("KASAIDDO")->SetAsInteger(FKasaIDDo);
  s->ParamByName("KWOTA")->SetAsCurrency(FKwota);
}

int32_t TePrzesMK::Insert() {
  TOraSession* session = GetSession();
  if (session == nullptr) throw Exception("ePrzesMK: no session assigned");
  // Only the code that opened the transaction may end it; inside a caller's transaction an error
  // is just passed on.
  const bool own = !session->InTransaction();
  if (own) session->StartTransaction();
  try {
    // The number the counter actually stored: other stations may have
    // taken the proposed one in between.
    std::string nr;
    {
      TDokNrGen gen(session);
      int32_t counter = 0;
      gen.GetDokNr(kDokTypPrzesMK, 0, nr, counter, 0);
      gen.ReleaseOK(nr, counter);
    }
    BindRow(osInsert);
    // Replaces the FNrDok value that BindRow has just set. FNrDok and FID change only after the
    // commit, so a failed insert leaves both as they were.
    osInsert->ParamByName("NRDOK")->SetAsString(nr);
    osInsert->Execute();
    const int32_t id = osInsert->ParamByName("ID")->AsInteger();

    // The currency rows belong to this transfer.
    FWaluta->SetDokID(id);
    FWaluta->SetData(FData);
    FWaluta->SetTypDokID(kTypDokPrzesMK);
    // One helper writes both sides, so the register has to be switched before each call: the
    // outflow belongs to the source, the inflow to the target.
    FWaluta->SetKasaID(FKasaIDOd);
    FWaluta->ZapiszRozchod();
    FWaluta->SetKasaID(FKasaIDDo);
    FWaluta->ZapiszPrzychod();

    if (own) session->Commit();
    FNrDok = nr;
    FID = id;
    return FID;
  } catch (...) {
    if (own) session->Rollback();
    throw;
  }
}

// Rewrites the row whose key is FID, so load or insert the transfer first. The document number is
// written as it stands in FNrDok, and the currency rows are left alone.
void TePrzesMK::Update() {
  TOraSession* session = GetSession();
  if (session == nullptr) throw Exception("ePrzesMK: no session assigned");
  const bool own = !session->InTransaction();
  if (own) session->StartTransaction();
  try {
    BindRow(osUpdate);
    osUpdate->ParamByName("ID")->SetAsInteger(FID);
    osUpdate->Execute();
    if (own) session->Commit();
  } catch (...) {
    if (own) session->Rollback();
    throw;
  }
}

bool TePrzesMK::Drukuj(const std::string& aDrukarka) {
  // The template receives the id through a pointer, hence the local copy, which lives until
  // PrintTemplate returns.
  int32_t data = FID;
  const std::string printer = aDrukarka.empty() ? DefaultPrinterSettings.Name : aDrukarka;
  // A print no job took (no such printer, or none can print now) is not
  // reported as printed.
  bool started = false;
  return PrintTemplate(PrintEngine, kPrintPrzesMK, &data, "", printer, 1, &started) == 0 && started;
}
