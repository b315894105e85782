/*
 * Looks up payment forms, items and documents by running three parameterised queries owned by one
 * data module. The free functions at the end call Init, which makes the module if needed and gives
 * a session to queries lacking one, and then forward to the matching method. Each method sets the
 * parameters, opens the query, reads at most one row and falls back to a default when there is
 * none. The methods share the query objects, so a query is in use by one look-up at a time.
 */
#include "counterparty/dmObliczenia.h"

#include "common/dmMainODAC.h"

TdmObliczenia* dmObliczenia = nullptr;

namespace {

// The owner sits in a function-local static, built on the first call; the global dmObliczenia is
// only a plain pointer to what it holds.
ComponentPtr<TdmObliczenia>& Instance() {
  static ComponentPtr<TdmObliczenia> instance;
  return instance;
}

}  // namespace

TdmObliczenia::TdmObliczenia(TComponent* AOwner) : TDataModule(AOwner) {
  SetName("dmObliczenia");
  TOraSession* session = dmMainODAC ? dmMainODAC->OraSession : nullptr;
  // Passing this as owner ties each query's lifetime to the module. The session may still be null
  // here, in which case Init fills it in later.
  auto query = [&](const char* name, const char* sql) {
    auto* q = new TOraQuery(this);
    q->SetName(name);
    q->Session = session;
    q->SQL = sql;
    return q;
  };
  quFormPlat = query("quFormPlat", "select * from FormPlat where ID = :ID");
  quPozTow = query("quPozTow", "select * from PozTow where ID = :ID");
  // Receipts from NAGLTR get the constant type 12, while NAGLDOKROZCH rows bring their own TYPDOK.
  // DokID 5 with TypDok 12 therefore finds the receipt whose NAGLTRID is 5. The column names come
  // from the first select, so the aliases NrDok and Data there must match the FieldByName calls
  // below.
  quDokRozch = query("quDokRozch",
                     "select * from (select nvl(NRPARAGONU, 'Niezafiskalowany') NrDok, KONTRAHID KontrahentID, "
                     "DATAFISK Data, NAGLTRID DokID, 12 TypDok from NAGLTR "
                     "union all select NRDOK, KONTRAHID, DATA, ID, TYPDOK from NAGLDOKROZCH) "
                     "where DokID = :DokID and TypDok = :TypDok limit 1");
  quDokRozch->ReadOnly = true;
}

TdmObliczenia::~TdmObliczenia() {
  // Clears the global only when it points at this object, so destroying a separately created
  // module leaves the shared one reachable.
  if (dmObliczenia == this) dmObliczenia = nullptr;
}

void TdmObliczenia::GetFormPlatTypNazwa(int32_t aFormPlatID, int32_t& Typ, std::string& Nazwa, int32_t& IndPlat) {
  tarv::ora::CloseOnExit close(quFormPlat);
  quFormPlat->ParamByName("ID")->SetAsInteger(aFormPlatID);
  quFormPlat->Open();
  if (quFormPlat->IsEmpty()) {
    Typ = 0;
    Nazwa.clear();
    return;
  }
  // Masks off bit 0x80 and keeps the rest: a stored 0x83 comes back as 0x03.
  Typ = quFormPlat->FieldByName("Typ")->AsInteger() & ~0x80;
  Nazwa = quFormPlat->FieldByName("Nazwa")->AsString();
  IndPlat = quFormPlat->FieldByName("IndPlat")->AsInteger();
}

uint16_t TdmObliczenia::GetTypFormPlat(int32_t aFormPlatID) {
  tarv::ora::CloseOnExit close(quFormPlat);
  quFormPlat->ParamByName("ID")->SetAsInteger(aFormPlatID);
  quFormPlat->Open();
  if (quFormPlat->IsEmpty()) return 0;
  return static_cast<uint16_t>(quFormPlat->FieldByName("Typ")->AsInteger() & ~0x80);
}

bool TdmObliczenia::TestPaliwo(int32_t aPozTowID) {
  tarv::ora::CloseOnExit close(quPozTow);
  quPozTow->ParamByName("ID")->SetAsInteger(aPozTowID);
  quPozTow->Open();
  // IsEmpty is tested first, so the field is never read without a row and an unknown item gives
  // false.
  return !quPozTow->IsEmpty() && quPozTow->FieldByName("TypPozTow")->AsInteger() == 1;
}

std::string TdmObliczenia::GetNrDok(int32_t aDokID, int32_t aTypDok) {
  tarv::ora::CloseOnExit close(quDokRozch);
  quDokRozch->ParamByName("DokID")->SetAsInteger(aDokID);
  quDokRozch->ParamByName("TypDok")->SetAsInteger(aTypDok);
  quDokRozch->Open();
  return quDokRozch->IsEmpty() ? std::string() : quDokRozch->FieldByName("NrDok")->AsString();
}

TDateTime TdmObliczenia::GetDataDokumentu(int32_t aDokID, int32_t aTypDok) {
  tarv::ora::CloseOnExit close(quDokRozch);
  quDokRozch->ParamByName("DokID")->SetAsInteger(aDokID);
  quDokRozch->ParamByName("TypDok")->SetAsInteger(aTypDok);
  quDokRozch->Open();
  return quDokRozch->IsEmpty() ? 0 : quDokRozch->FieldByName("Data")->AsDateTime();
}

void TdmObliczenia::Init(TOraSession* session) {
  if (!dmObliczenia) {
    Instance().reset(Create<TdmObliczenia>(nullptr));
    dmObliczenia = Instance().get();
  }
  if (session) {
    // Only queries without a session are bound, so a later caller's session does not replace the
    // first one.
    for (TOraQuery* q : {dmObliczenia->quFormPlat, dmObliczenia->quPozTow, dmObliczenia->quDokRozch})
      if (!q->Session) q->Session = session;
  }
}

// The destructor resets dmObliczenia, so a later Init builds a new instance.
void TdmObliczenia::Release() { Instance().reset(); }

void ObliczGetFormPlatTypNazwa(int32_t aFormPlatID, int32_t& Typ, std::string& Nazwa, int32_t& IndPlat,
                               TOraSession* session) {
  TdmObliczenia::Init(session);
  dmObliczenia->GetFormPlatTypNazwa(aFormPlatID, Typ, Nazwa, IndPlat);
}

std::string ObliczGetNrDok(int32_t aDokID, int32_t aTypDok, TOraSession* session) {
  TdmObliczenia::Init(session);
  return dmObliczenia->GetNrDok(aDokID, aTypDok);
}

TDateTime ObliczGetDataDokumentu(int32_t aDokID, int32_t aTypDok, TOraSession* session) {
  TdmObliczenia::Init(session);
  return dmObliczenia->GetDataDokumentu(aDokID, aTypDok);
}
