/*
 * Fills the withdrawal confirmation from the caller's parameter record and from four lookups by
 * ID, each expected to give one row. SetParams stores the record's address, OpenData runs the
 * lookups with the IDs found in it, GetStringForToken answers one numeric field code at a time
 * from the record or an open query, and CloseData closes the queries. SetParams has to succeed
 * before OpenData, which dereferences Params without a test. Both layouts use the same report
 * class and the same process-wide data module, so a field code means the same in either template.
 */
#include "station/printouts/PTPotwPobrPal.h"

#include "common/dmMainODAC.h"
#include "platform/vcl/controls/Forms.h"
#include "station/print/DocumentTexts.h"
#include "station/print/PrinTemp.h"
#include "station/print/PrintEngine.h"
#include "station/print/PrintFields.h"
#include "station/print/PrintTempList.h"
#include "station/printouts/PrintoutSupport.h"

TdmPTPotwPobrPal* dmPTPotwPobrPal = nullptr;

namespace {

// Both stay 0 until the unit's load step draws them, and the unload step sets them back to 0.
uint16_t idPotwPobrPal = 0;
uint16_t idPotwPobrPalF = 0;

ObjectPtr<TPrintTemplate> NewReport(uint16_t id) {
  return ObjectPtr<TPrintTemplate>(new TPotwPobrPalTemplate(id, PrintEngine));
}

// The two builders differ only in the template pair they name; the report object is told the ID it
// was asked for.
uint16_t BuildPotwPobrPal(uint16_t PrintTemplateID, ObjectPtr<TPrintTemplate>& nPrintTemplate,
               ObjectPtr<TTemplateImage>& nTemplateImage, ObjectPtr<TTokensFactory>& nTemplateControl) {
  return BuildPrintTemplate(NewReport(PrintTemplateID), "BOPtwPbr.IMA", "BOPtwPbr.TOK", nPrintTemplate,
                            nTemplateImage, nTemplateControl);
}

uint16_t BuildPotwPobrPalF(uint16_t PrintTemplateID, ObjectPtr<TPrintTemplate>& nPrintTemplate,
                ObjectPtr<TTemplateImage>& nTemplateImage, ObjectPtr<TTokensFactory>& nTemplateControl) {
  return BuildPrintTemplate(NewReport(PrintTemplateID), "BOPtwPbrF.IMA", "BOPtwPbrF.TOK", nPrintTemplate,
                            nTemplateImage, nTemplateControl);
}

// Closes first, so that a query still open from an earlier printout is run again with the new ID
// instead of keeping its old row.
void OpenByID(TOraQuery* q, int32_t ID) {
  q->Close();
  q->ParamByName("ID")->SetAsInteger(ID);
  q->Open();
}

}  // namespace

TdmPTPotwPobrPal::TdmPTPotwPobrPal(TComponent* AOwner) : TDataModule(AOwner) {
  SetName("dmPTPotwPobrPal");
  // OpenByID looks for a parameter called "ID" in all four statements, so each must keep exactly
  // that one parameter; the lookup ignores case, which is why ":id" works as well.
  quAuto = NewHostQuery(this, "quAuto", "select nrrej, nrinw from auto where id = :id");
  quKierowca = NewHostQuery(this, "quKierowca", "select nazwisko, imie, nrewid from BOKierowca where id = :id");
  quPozTow = NewHostQuery(this, "quPozTow", "select nazwa, cenasprzedazy from Poztow where id = :id");
  quDok = NewHostQuery(this, "quDok", "SELECT * FROM NaglDokRozch WHERE ID = :ID");
}

// The global is cleared only when it points at this very module, so destroying another instance
// leaves it alone. Each Close has its own try block: one failing query does not keep the others
// open, and no exception leaves the destructor, which would end the process.
TdmPTPotwPobrPal::~TdmPTPotwPobrPal() {
  if (dmPTPotwPobrPal == this) dmPTPotwPobrPal = nullptr;
  for (TOraQuery* q : {quAuto, quKierowca, quPozTow, quDok}) {
    try {
      q->Close();
    } catch (...) {
    }
  }
}

void TdmPTPotwPobrPal::OpenAuto(int32_t ID) { OpenByID(quAuto, ID); }
void TdmPTPotwPobrPal::OpenKier(int32_t ID) { OpenByID(quKierowca, ID); }
void TdmPTPotwPobrPal::OpenPozTow(int32_t ID) { OpenByID(quPozTow, ID); }
void TdmPTPotwPobrPal::OpenDok(int32_t ID) { OpenByID(quDok, ID); }
void TdmPTPotwPobrPal::CloseAuto() { quAuto->Close(); }
void TdmPTPotwPobrPal::CloseKier() { quKierowca->Close(); }
void TdmPTPotwPobrPal::ClosePozTow() { quPozTow->Close(); }
void TdmPTPotwPobrPal::CloseDok() { quDok->Close(); }

// Data must point to a TPotwPobrPalParams, since the cast can't check it. The record has to live
// until the last field is printed, because only its address is stored.
bool TPotwPobrPalTemplate::SetParams(void* Data) {
  if (!Data) return false;
  Params = static_cast<TPotwPobrPalParams*>(Data);
  return true;
}

void TPotwPobrPalTemplate::OpenData() {
  if (!dmPTPotwPobrPal) dmPTPotwPobrPal = Create<TdmPTPotwPobrPal>(Application());
  dmPTPotwPobrPal->OpenAuto(Params->AutoID);
  dmPTPotwPobrPal->OpenKier(Params->KierowcaID);
  dmPTPotwPobrPal->OpenPozTow(Params->PozTowID);
  dmPTPotwPobrPal->OpenDok(Params->DokID);
  KontrahID = Params->KontrahID;
}

// Closes the queries but keeps the module for the next printout. The test covers a run in which
// the module could not be created.
void TPotwPobrPalTemplate::CloseData() {
  if (!dmPTPotwPobrPal) return;
  dmPTPotwPobrPal->CloseAuto();
  dmPTPotwPobrPal->CloseKier();
  dmPTPotwPobrPal->ClosePozTow();
  dmPTPotwPobrPal->CloseDok();
}

// True ends a block after one pass: the form has no repeating rows.
bool TPotwPobrPalTemplate::NextRecord(TBlockToken* /*Token*/) { return true; }

void TPotwPobrPalTemplate::GetStringForToken(TFieldToken* Token) {
  std::string value;
  try {
    TdmPTPotwPobrPal* dm = dmPTPotwPobrPal;
    const TPotwPobrPalParams& p = *Params;
    auto cena = [dm] { return dm->quPozTow->FieldByName("cenasprzedazy")->AsCurrency(); };
    switch (TokenCode(Token->Name)) {
      case 10: value = FormatDateTime("ddddd", p.Data1); break;
      case 11: value = FmtCzas(p.Data1); break;
      case 20: value = FormatDateTime("ddddd", p.Data2); break;
      case 21: value = FmtCzas(p.Data2); break;
      case 30:
        value = dm->quKierowca->FieldByName("Nazwisko")->AsString() + " " +
                dm->quKierowca->FieldByName("Imie")->AsString();
        break;
      case 31: value = p.Tekst1; break;
      case 35: value = dm->quKierowca->FieldByName("NrEwid")->AsString(); break;
      case 40: value = dm->quAuto->FieldByName("NrRej")->AsString(); break;
      case 41: value = p.Tekst2; break;
      case 45: value = dm->quAuto->FieldByName("NrInw")->AsString(); break;
      case 50: value = dm->quPozTow->FieldByName("Nazwa")->AsString(); break;
      case 60: value = FmtKwotaBezSep(p.Ilosc); break;
      case 70: value = FormatFloat("0", p.Numer); break;
      case 71: value = dm->quDok->FieldByName("NrDok")->AsString(); break;
      // The price is held in grosze, so dividing the raw value by 100 gives złoty: 599 grosze is
      // raw 5990000, which becomes 59900, or 5.99.
      case 80: value = FmtKwotaBezSep(Currency::FromRaw(cena().Raw() / 100)); break;
      // Dividing by 10000 removes the second factor's four decimals and dividing by 100 turns
      // grosze into złoty. For 599 grosze times 10.5 the raw values 5990000 and 105000 give
      // 628950000000, then 62895000, then 628950, which is 62.895. The product is kept in 128 bits
      // because it carries eight decimals and can pass the 64-bit range before it is divided.
      case 85: {
        // Price (grosze) times quantity, in złoty: both kept to four decimals.
        const __int128 raw = static_cast<__int128>(cena().Raw()) * p.Ilosc.Raw() / 10000 / 100;
        value = FmtKwotaBezSep(Currency::FromRaw(static_cast<int64_t>(raw)));
        break;
      }
      // A contractor ID of 0 means there is none, and the field stays empty without a lookup.
      case 90: value = KontrahID != 0 ? GetDostawcaDane(KontrahID) : std::string(); break;
      case 100: value = p.Tekst3; break;
      case 110: value = p.Tekst4; break;
      case 120: value = GetAjentDane(0); break;
      default: break;
    }
  } catch (...) {
    value.clear();
  }
  Token->SetString(value);
}

uint16_t PotwPobrPalID() { return idPotwPobrPal; }
uint16_t PotwPobrPalFID() { return idPotwPobrPalF; }

void PTPotwPobrPalFinalization() {
  FreeComponent(dmPTPotwPobrPal);
  dmPTPotwPobrPal = nullptr;
  idPotwPobrPal = idPotwPobrPalF = 0;
}

// The IDs are drawn before they are registered, and the order of the two draws decides which
// layout gets the lower place in the sequence.
void PTPotwPobrPalInitialization() {
  NextPrintTempID(idPotwPobrPal);
  NextPrintTempID(idPotwPobrPalF);
  RegisterPrintTemp(idPotwPobrPal, BuildPotwPobrPal);
  RegisterPrintTemp(idPotwPobrPalF, BuildPotwPobrPalF);
}
