/*
 * Prints a fleet delivery note in two layouts, 158 and 215, that share one template class.
 * SetParams stores the document's identifier, OpenData creates a data module and loads the note,
 * its lines and the contractor through it, and the tokens then read straight from those open
 * queries. The line query's cursor and the counter Lp advance together in NextRecord. CloseData
 * destroys the module, so tokens can be filled only between OpenData and CloseData.
 */
#include "station/printouts/dmWzFlotaTorbk.h"

#include "common/AppGlobals.h"
#include "common/RegAccess.h"
#include "common/Types_.h"
#include "common/dmMainODAC.h"
#include "station/print/DocumentTexts.h"
#include "station/print/PrinTemp.h"
#include "station/print/PrintEngine.h"
#include "station/print/PrintEntry.h"
#include "station/print/PrintFields.h"
#include "station/print/PrintTempList.h"
#include "station/print/TempImg.h"
#include "station/printouts/PrintoutSupport.h"

namespace {

// Gives null when the main module does not exist. The data module's constructor takes the session
// from here, so each OpenData picks up the one current at that moment.
TOraSession* HostSession() { return dmMainODAC != nullptr ? dmMainODAC->OraSession : nullptr; }

bool GodzinaNaDokumentach() {
  return AppGlobalRegAccess != nullptr && AppGlobalRegAccess->ReadBool("Dokumenty", "GodzinaNaDokumentach", false);
}

// Missing, the setting is created switched off so that it can be found.
bool NrDystrNaWz() {
  if (AppGlobalRegAccess == nullptr) return false;
  if (!AppGlobalRegAccess->ValueExists("Sprzedaz", "NrDystrNaWz")) {
    AppGlobalRegAccess->WriteBool("Sprzedaz", "NrDystrNaWz", false);
    return false;
  }
  return AppGlobalRegAccess->ReadBool("Sprzedaz", "NrDystrNaWz", false);
}

// The time is added only when the setting is on; without a settings store it counts as off.
std::string DataZGodzina(TDateTime value) {
  std::string s = FmtDataPL(value);
  if (GodzinaNaDokumentach()) s += " " + FmtCzas(value);
  return s;
}

}  // namespace

TdmTorbiskWzFlota::TdmTorbiskWzFlota(TComponent* AOwner) : TDataModule(AOwner) {
  qWybNaglDokRozch = Create<TSmartQuery>(this);
  qWybNaglDokRozch->SetName("qWybNaglDokRozch");
  // TypDok = 3 is part of the condition, so the identifier of another kind of document finds no
  // header. The left joins keep the note even when its user or additional data is missing.
  qWybNaglDokRozch->SQL =
      "select * from NaglDokRozch NDR LEFT JOIN Uzytkownik U ON NDR.UZYTKOWNIKID = U.ID "
      "LEFT JOIN DODNAGROZCH DNR ON NDR.ID = DNR.ID where NDR.ID = :ID and NDR.TypDok = 3";
  qWybPozDokRozch = Create<TSmartQuery>(this);
  qWybPozDokRozch->SetName("qWybPozDokRozch");
  qWybPozDokRozch->SQL =
      "select PDR.ILOSC, PDR.POZTOWNAZWA, PT.TYPPOZTOW, PT.INDTOW, M.NAZWASKR JednSprz, PTS.HALANR, "
      "PDR.PoztransakcID from PozDokRozch PDR JOIN PozTow PT ON PT.ID = PDR.PozTowID "
      "LEFT JOIN Miary M ON M.ID = PT.JedSprzedID LEFT JOIN PozTrSprz PTS ON PTS.ID = PDR.POZTRANSAKCID "
      "where PDR.NaglDokRozchID = :NaglDokRozchID order by PDR.LP, PDR.ID";
  qWybKontrah = Create<TSmartQuery>(this);
  qWybKontrah->SetName("qWybKontrah");
  qWybKontrah->SQL = "select * from Kontrahent where ID = :ID";
  oqGetDystrWaz = Create<TOraQuery>(this);
  oqGetDystrWaz->SetName("oqGetDystrWaz");
  // Run from token 90 for one line at a time, keyed by that line's PoztransakcID. GetDane does not
  // open it and ClsDane does not close it; it is released together with the module.
  oqGetDystrWaz->SQL = "SELECT NrDystr, WazID FROM TankArch WHERE PozTrSprzID = :PozTrSprzID";
  for (TOraQuery* q : {static_cast<TOraQuery*>(qWybNaglDokRozch), static_cast<TOraQuery*>(qWybPozDokRozch),
                       static_cast<TOraQuery*>(qWybKontrah), oqGetDystrWaz})
    q->Session = HostSession();
}

bool TdmTorbiskWzFlota::GetDane(int32_t aDokID) {
  return OpenNoteWithLines(qWybNaglDokRozch, qWybPozDokRozch, qWybKontrah, aDokID);
}

void TdmTorbiskWzFlota::ClsDane() {
  qWybNaglDokRozch->Close();
  qWybPozDokRozch->Close();
  qWybKontrah->Close();
}

TWzFlotaTemplate::~TWzFlotaTemplate() = default;

// Data must point to an int32_t holding the document's identifier, not to a parameter structure.
// The value is copied, so the pointer is not needed afterwards.
bool TWzFlotaTemplate::SetParams(void* Data) {
  if (Data == nullptr) return false;
  DokID = *static_cast<int32_t*>(Data);
  return true;
}

// The flag is cleared first, so if creating the module or loading raises, NextRecord does not walk
// the lines. Lp starts at 1 because the line query's first row is printed before NextRecord is
// called.
void TWzFlotaTemplate::OpenData() {
  DaneOdczytane = false;
  Lp = 1;
  Dm = CreateOwnerless<TdmTorbiskWzFlota>();
  DaneOdczytane = Dm->GetDane(DokID);
  if (!DaneOdczytane && Owner != nullptr) Owner->SetStatus(3);
}

// The two steps are guarded separately so that a failure while closing the queries does not
// prevent the module from being released, and no exception leaves this method.
void TWzFlotaTemplate::CloseData() {
  try {
    if (Dm) Dm->ClsDane();
  } catch (...) {
  }
  try {
    Dm.reset();
  } catch (...) {
  }
}

bool TWzFlotaTemplate::NextRecord(TBlockToken* Token) {
  // Only block 1 is a loop; other blocks, or a note that was not loaded, end at once.
  if (TokenCode(Token->Name) != 1 || !DaneOdczytane) return true;
  Dm->qWybPozDokRozch->Next();
  Lp += 1;
  return Dm->qWybPozDokRozch->Eof();
}

// Requires the module created by OpenData, since Dm is used without a check. A number without a
// case prints a single space.
void TWzFlotaTemplate::GetStringForToken(TFieldToken* Token) {
  TSmartQuery* h = Dm->qWybNaglDokRozch;
  TSmartQuery* l = Dm->qWybPozDokRozch;
  auto hs = [h](const char* f) { return h->FieldByName(f)->AsString(); };
  auto ls = [l](const char* f) { return l->FieldByName(f)->AsString(); };
  std::string s = " ";
  switch (TokenCode(Token->Name)) {
    case 10: s = GetFlotaDane(h->FieldByName("KontrahID")->AsInteger()); break;
    case 13: {
      TData today{};
      PackedToday(today);
      std::string d;
      FormatPackedDate("DDMMYYYY", today, d);
      s = GetDokumentyMiasto() + ": " + d;
      break;
    }
    case 20: {
      s = hs("KontrahNazwa") + "@" + hs("UlicaNumer") + ", " + hs("KodPoczt") + " " + hs("Miejscowosc") + "@" +
          "NIP " + hs("Nip") + ", " + "Nr rej. " + hs("NumerRej");
      const double licznik = h->FieldByName("LicznikKM")->AsFloat();
      // Readings below 1 count as not given, so 0 prints the notice while 1 prints "@Licznik : 1".
      s += licznik < 1 ? std::string("@Licznik niepodany") : "@Licznik : " + FormatFloat("0", licznik);
      break;
    }
    case 30: s = "POTW. WYDANIA FLOTOWEGO NR " + hs("NRDOK"); break;
    case 50: s = DataZGodzina(h->FieldByName("DataSprzedazy")->AsDateTime()); break;
    case 60: s = DataZGodzina(h->FieldByName("Data")->AsDateTime()); break;
    case 85: s = std::to_string(Lp); break;
    case 90: {
      s = ls("PozTowNazwa");
      // The product name is set before the setting is checked, so it prints alone when the setting
      // is off or no row is found. With NrDystr 2 and WazID 3, " (D2W3)" follows the name. If the
      // lookup fails, the line falls back to the name alone instead of stopping the printout.
      if (!NrDystrNaWz()) break;
      try {
        TOraQuery* q = Dm->oqGetDystrWaz;
        // The same query serves each line, so it is closed before the next line's key is bound.
        q->Close();
        q->ParamByName("PozTrSprzID")->SetAsInteger(l->FieldByName("PoztransakcID")->AsInteger());
        q->Open();
        if (!q->Eof()) s += " (D" + q->FieldByName("NrDystr")->AsString() + "W" + q->FieldByName("WazID")->AsString() + ")";
      } catch (const Exception&) {
        s = ls("PozTowNazwa");
      }
      break;
    }
    case 95:
      s = ls("IndTow");
      if (!ls("HALANR").empty()) s += " (" + ls("HALANR") + ")";
      break;
    case 100:
      // For TypPozTow 1 the quantity is stored in hundredths, so 4550 prints as 45.5 with two
      // decimals. Other quantities are whole numbers and print unchanged.
      s = l->FieldByName("TypPozTow")->AsInteger() == 1 ? FormatFloat("0.00", l->FieldByName("Ilosc")->AsFloat() / 100)
                                                         : std::to_string(l->FieldByName("Ilosc")->AsLargeInt());
      break;
    case 160: s = ls("JednSprz"); break;
    case 400: s = hs("Imie") + " " + hs("Nazwisko"); break;
    case 410: s = hs("OdbiorcaDok"); break;
    case 901:
      // NrKartaKierowca takes precedence over NrKartaAuto. With neither, the field is emptied
      // rather than left with the default space.
      if (!h->FieldByName("NrKartaKierowca")->IsNull()) {
        s = hs("NrKartaKierowca");
      } else if (!h->FieldByName("NrKartaAuto")->IsNull()) {
        s = hs("NrKartaAuto");
      } else {
        s.clear();
      }
      break;
    case 910: s = hs("UWAGI1") + " " + hs("UWAGI2"); break;
    case 1100: s = GodzinaNaDokumentach() ? FormatDateTime("hh:nn:ss", h->FieldByName("Data")->AsDateTime()) : ""; break;
    case 1101:
      s = GodzinaNaDokumentach() ? FormatDateTime("hh:nn:ss", h->FieldByName("DataSprzedazy")->AsDateTime()) : "";
      break;
    default: break;
  }
  Token->SetString(s);
}

namespace {

uint16_t BuildWzFlota(uint16_t ID, ObjectPtr<TPrintTemplate>& nPrintTemplate, ObjectPtr<TTemplateImage>& nTemplateImage,
                      ObjectPtr<TTokensFactory>& nTemplateControl) {
  // The number passed in selects the layout: 215 uses the fiscal name plus FiscalTemplateSuffix,
  // and 158 the plain name. The image and token files share one base name, so they have to exist
  // as a pair.
  const std::string name = ID == 215 ? "WzFlotaTorbkNaFiskalnej" + FiscalTemplateSuffix : "WzFlotaTorbk";
  return BuildPrintTemplate(ObjectPtr<TPrintTemplate>(new TWzFlotaTemplate(ID, PrintEngine)), name + ".ima",
                            name + ".tok", nPrintTemplate, nTemplateImage, nTemplateControl);
}

}  // namespace

void dmWzFlotaTorbkInitialization() {
  RegisterPrintTemp(158, BuildWzFlota);
  RegisterPrintTemp(215, BuildWzFlota);
}
