/*
 * Prints one delivery note through numbered fields. SetParams must run before OpenData, which
 * builds the data module and loads the note by Params.DokID. GetStringForToken then reads
 * whichever line is current, while NextRecord moves the line cursor and keeps the ordinal Lp in
 * step with it. CloseData releases the module, so fields and blocks can be served only between
 * OpenData and CloseData.
 */
#include "station/printouts/dmAkcyzaZwol.h"

#include "common/AppGlobals.h"
#include "common/RegAccess.h"
#include "common/dmMainODAC.h"
#include "station/print/PrinTemp.h"
#include "station/print/PrintEngine.h"
#include "station/print/PrintTempList.h"
#include "station/print/TempImg.h"
#include "station/printouts/PrintoutSupport.h"

namespace {

std::string Setting(const char* section, const char* ident, bool upper = false) {
  return AppGlobalRegAccess != nullptr ? AppGlobalRegAccess->ReadString(section, ident, "", upper) : std::string();
}

}  // namespace

TdmZwolAkcyza::TdmZwolAkcyza(TComponent* AOwner) : TDataModule(AOwner) {
  TOraSession* session = dmMainODAC != nullptr ? dmMainODAC->OraSession : nullptr;
  qWybNaglDokRozch = Create<TSmartQuery>(this);
  qWybNaglDokRozch->SetName("qWybNaglDokRozch");
  // The type test belongs to the lookup: an ID of a document of another type finds no header, and
  // GetDane then returns false.
  qWybNaglDokRozch->SQL = "select * from NaglDokRozch where ID = :ID and TypDok = 3";
  qWybPozDokRozch = Create<TSmartQuery>(this);
  qWybPozDokRozch->SetName("qWybPozDokRozch");
  // A line whose unit is missing is kept with an empty JednSprz, while a line whose product is
  // missing drops out through the inner join. Ordering by ID after LP gives lines with equal LP a
  // fixed order.
  qWybPozDokRozch->SQL =
      "select PDR.ILOSC, PDR.POZTOWNAZWA, PT.TYPPOZTOW, PT.INDTOW, M.NAZWASKR JednSprz "
      "from PozDokRozch PDR JOIN PozTow PT ON PT.ID = PDR.PozTowID LEFT JOIN Miary M ON M.ID = PT.JedSprzedID "
      "where PDR.NaglDokRozchID = :NaglDokRozchID order by PDR.LP, PDR.ID";
  qWybKontrah = Create<TSmartQuery>(this);
  qWybKontrah->SetName("qWybKontrah");
  qWybKontrah->SQL = "select * from Kontrahent where ID = :ID";
  for (TSmartQuery* q : {qWybNaglDokRozch, qWybPozDokRozch, qWybKontrah}) q->Session = session;
}

bool TdmZwolAkcyza::GetDane(int32_t aDokID) {
  return OpenNoteWithLines(qWybNaglDokRozch, qWybPozDokRozch, qWybKontrah, aDokID);
}

void TdmZwolAkcyza::ClsDane() {
  qWybNaglDokRozch->Close();
  qWybPozDokRozch->Close();
  qWybKontrah->Close();
}

bool TZwolAkcyzaTemplate::SetParams(void* Data) {
  // Null is refused before the cast. Otherwise the structure is copied, so the caller's data need
  // not outlive this call.
  if (Data == nullptr) return false;
  Params = *static_cast<TZwolAkcyzaParams*>(Data);
  return true;
}

void TZwolAkcyzaTemplate::OpenData() {
  DaneOdczytane = false;
  Lp = 1;
  Dm = CreateOwnerless<TdmZwolAkcyza>();
  DaneOdczytane = Dm->GetDane(Params.DokID);
}

// Closing the queries and releasing the module have separate try blocks, so a failure in the first
// does not keep the module alive, and neither error leaves this method.
void TZwolAkcyzaTemplate::CloseData() {
  try {
    if (Dm) Dm->ClsDane();
  } catch (...) {
  }
  try {
    Dm.reset();
  } catch (...) {
  }
}

// True ends the repetition of a block, so blocks other than the four line blocks print once. With
// three lines, Lp goes 1, 2, 3; the third Next reaches the end, and block 100 then returns to the
// first line with Lp back at 1.
bool TZwolAkcyzaTemplate::NextRecord(TBlockToken* Token) {
  const int32_t code = TokenCode(Token->Name);
  if (code != 100 && code != 200 && code != 300 && code != 400) return true;
  TSmartQuery* l = Dm->qWybPozDokRozch;
  if (!l->Active()) return true;
  l->Next();
  Lp += 1;
  if (!l->Eof()) return false;
  // The lines are listed again further down the form.
  if (code == 100) {
    l->First();
    Lp = 1;
  }
  return true;
}

void TZwolAkcyzaTemplate::GetStringForToken(TFieldToken* Token) {
  TSmartQuery* h = Dm->qWybNaglDokRozch;
  TSmartQuery* l = Dm->qWybPozDokRozch;
  TSmartQuery* k = Dm->qWybKontrah;
  auto hs = [h](const char* f) { return h->FieldByName(f)->AsString(); };
  auto ls = [l](const char* f) { return l->FieldByName(f)->AsString(); };
  const bool d = DaneOdczytane;
  // A single space is what an unknown code prints, as does a field guarded by d when the note was
  // not loaded. Setting fields replace it, even with an empty string when the setting is missing.
  std::string s = " ";
  switch (TokenCode(Token->Name)) {
    case 11: s = Setting("AJENT", "Nazwa", true); break;
    case 12: s = Setting("AJENT", "Adres", true); break;
    case 13: if (d) s = hs("KontrahNazwa"); break;
    case 14: if (d) s = hs("UlicaNumer") + ", " + hs("KodPoczt") + " " + hs("Miejscowosc"); break;
    case 15:
    case 17: s = Setting("AkcyzaDane", "AdrWysOdbWyrobow"); break;
    case 16: s = Setting("AJENT", "NIP", true); break;
    case 18: s = hs("NIP"); break;
    case 19: s = hs("NumerRej"); break;
    case 20: if (d) s = FormatDateTime("YYYY-MM-DD", h->FieldByName("DATA")->AsDateTime()); break;
    case 21: s = Setting("AJENT", "NrAkcyzowy"); break;
    case 22: if (d) s = k->FieldByName("Logo")->AsString(); break;
    case 23: if (d) s = FormatDateTime("hh:nn", h->FieldByName("DATA")->AsDateTime()); break;
    case 30: s = Params.Tekst; break;
    case 31: s = std::to_string(Lp); break;
    case 32: s = ls("PozTowNazwa"); break;
    case 33: s = ls("IndTow"); break;
    case 34: s = ls("JednSprz"); break;
    // Quantities of products of type 1 are held in hundredths, so 1250 is printed as twelve and a
    // half with two decimals. For other types the stored number is already the quantity, and 3
    // prints as 3.
    case 35:
      s = l->FieldByName("TypPozTow")->AsInteger() == 1 ? FormatFloat("0.00", l->FieldByName("Ilosc")->AsFloat() / 100)
                                                         : std::to_string(l->FieldByName("Ilosc")->AsLargeInt());
      break;
    case 40: s = "DOKUMENT DOSTAWY WYROBÓW OBJĘTYCH ZWOLNIENIEM OD AKCYZY (DDWOZOA)"; break;
    case 50: s = "POTWIERDZAM ODBIÓR WYROBÓW WYMIENIONYCH W POLU 11 (" + hs("ODBIORCADOK") + ")"; break;
    case 60: s = std::string(160, '.'); break;
    case 70: s = hs("ODBIORCADOK"); break;
    default: break;
  }
  Token->SetString(s);
}

namespace {

uint16_t BuildZwolAkcyza(uint16_t ID, ObjectPtr<TPrintTemplate>& nPrintTemplate,
                         ObjectPtr<TTemplateImage>& nTemplateImage, ObjectPtr<TTokensFactory>& nTemplateControl) {
  return BuildPrintTemplate(ObjectPtr<TPrintTemplate>(new TZwolAkcyzaTemplate(ID, PrintEngine)), "ZwolAkcyza.ima",
                            "ZwolAkcyza.TOK", nPrintTemplate, nTemplateImage, nTemplateControl);
}

}  // namespace

void dmAkcyzaZwolInitialization() { RegisterPrintTemp(147, BuildZwolAkcyza); }
