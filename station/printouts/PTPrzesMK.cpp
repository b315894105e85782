/*
 * Prints the document for money moved from one till to another. SetParams takes the transfer's ID,
 * OpenData loads the transfer and puts a till lookup on the same database session, and
 * GetStringForToken combines the two with the shared document texts. CloseData releases both
 * objects, so no field can be asked for after it.
 */
#include "station/printouts/PTPrzesMK.h"

#include <cstring>

#include "platform/win/Clock.h"
#include "station/print/DocumentTexts.h"
#include "station/print/PrinTemp.h"
#include "station/print/PrintEngine.h"
#include "station/print/PrintFields.h"
#include "station/print/PrintTempList.h"

TdmPrzesMK::TdmPrzesMK(TComponent* AOwner, TOraSession* aSession) : TDataModule(AOwner) {
  SetName("dmPrzesMK");
  oqKasa = new TOraQuery(this);
  oqKasa->SetName("oqKasa");
  oqKasa->SQL = "select Nazwa from Kasa where id = :ID";
  oqKasa->ReadOnly = true;
  oqKasa->Session = aSession;
}

// Runs once for the source till and once for the target, so the query is closed before each new ID
// is set. The guard closes it on every way out, errors included, and only after the returned name
// has been built.
std::string TdmPrzesMK::NazwaKasy(int32_t aID) {
  tarv::ora::CloseOnExit close(oqKasa);
  oqKasa->Close();
  oqKasa->ParamByName("ID")->SetAsInteger(aID);
  oqKasa->Open();
  return oqKasa->IsEmpty() ? std::string() : oqKasa->FieldByName("Nazwa")->AsString();
}

bool TPrzesMKTemplate::SetParams(void* Data) {
  if (Data == nullptr) return false;
  // Copies just the leading four bytes, which makes no demand on the alignment or full type of the
  // caller's record.
  std::memcpy(&PrzesMKID, Data, sizeof PrzesMKID);
  return true;
}

void TPrzesMKTemplate::OpenData() {
  // The transfer has to come first, because the lookup module takes its session from it.
  ePrzesMK = CreateOwnerless<TePrzesMK>();
  ePrzesMK->GetByID(PrzesMKID);
  dmPrzesMK = CreateOwnerless<TdmPrzesMK>(ePrzesMK->GetSession());
}

void TPrzesMKTemplate::CloseData() {
  // The reverse of the order in OpenData: the query goes before the transfer object that supplied
  // its session.
  dmPrzesMK.reset();
  ePrzesMK.reset();
}

bool TPrzesMKTemplate::BeginBlock(TBlockToken*) { return false; }

bool TPrzesMKTemplate::NextRecord(TBlockToken*) { return true; }

void TPrzesMKTemplate::GetStringForToken(TFieldToken* Token) {
  std::string value(1, ' ');
  switch (TokenCode(Token->Name)) {
    case 10: value = GetAjentDane(0); break;
    case 13: value = GetDokumentyMiasto(); break;
    case 14: value = FmtData(Now()); break;
    case 20: value = FmtData(ePrzesMK->Data()); break;
    case 30: value = dmPrzesMK->NazwaKasy(ePrzesMK->KasaIDOd()); break;
    case 40: value = dmPrzesMK->NazwaKasy(ePrzesMK->KasaIDDo()); break;
    // The title is asked for with the transfer's own date, not today's, so a reprint uses the same
    // date as the first print.
    case 50: value = GetDokTytul(kDokTypPrzesMK, ePrzesMK->Data()) + " NR " + ePrzesMK->NrDok(); break;
    case 60: value = FmtKwota(ePrzesMK->Kwota()) + " zł"; break;
    case 70: value = KwotaSlownie(ePrzesMK->Kwota()); break;
    case 80: value = GetUzytkownikNazwa(ePrzesMK->UzytkownikID()); break;
    default: break;
  }
  Token->SetString(value);
}

uint16_t BuildPrzesMK(uint16_t PrintTemplateID, ObjectPtr<TPrintTemplate>& nPrintTemplate,
                      ObjectPtr<TTemplateImage>& nTemplateImage, ObjectPtr<TTokensFactory>& nTemplateControl) {
  return BuildPrintTemplate(ObjectPtr<TPrintTemplate>(new TPrzesMKTemplate(PrintTemplateID, PrintEngine)),
                            "PrzesMK.IMA", "PrzesMK.TOK", nPrintTemplate, nTemplateImage, nTemplateControl);
}

void PTPrzesMKInitialization() { RegisterPrintTemp(kPrintPrzesMK, BuildPrzesMK); }

void PTPrzesMKFinalization() {}
