/*
 * Prints a stock receipt from three queries held by one global data module: the header, the lines
 * and the VAT groups. OpenData opens them for the stored ID and starts the running sums with the
 * first row. NextRecord then moves a query on and adds the new row, while GetStringForToken
 * formats whatever row is current. A total is therefore complete only after its loop has ended.
 * All template objects share the module pointer, so only one of these printouts can be open at a
 * time.
 */
#include "station/printouts/PTPZSur.h"

#include "common/AppGlobals.h"
#include "common/TarvConst.h"
#include "common/dmMainODAC.h"
#include "platform/win/Clock.h"
#include "station/print/DocumentTexts.h"
#include "station/print/PrinTemp.h"
#include "station/print/PrintEngine.h"
#include "station/print/PrintFields.h"
#include "station/print/PrintTempList.h"
#include "station/printouts/PrintoutSupport.h"

// Set by OpenData and cleared by CloseData, by the module's destructor or at unit unload. The
// block and token methods read it without a null check.
TdmPZSur* dmPZSur = nullptr;

namespace {

uint16_t BuildPZSur(uint16_t PrintTemplateID, ObjectPtr<TPrintTemplate>& nPrintTemplate,
               ObjectPtr<TTemplateImage>& nTemplateImage, ObjectPtr<TTokensFactory>& nTemplateControl) {
  return BuildPrintTemplate(ObjectPtr<TPrintTemplate>(new TPZSurTemplate(PrintTemplateID, PrintEngine)), "PZSur.IMA",
                            "PZSur.TOK", nPrintTemplate, nTemplateImage, nTemplateControl);
}

// To the grosz, halves away from zero.
Currency Rounded(Currency c) {
  const int64_t r = c.Raw();
  // Raw values count ten-thousandths, so 100 of them make one grosz. Integer division cuts toward
  // zero, which is why the half is added in the direction of the sign: 12.3450 is 123450, (123450
  // + 50) / 100 = 1235, giving 12.35, and -12.3450 gives -12.35.
  const int64_t q = (r >= 0 ? r + 50 : r - 50) / 100;
  return Currency::FromRaw(q * 100);
}

std::string TypDokOpis(int32_t typ) {
  switch (typ) {
    case 44: return "Dostawa surowców";
    case 46: return "Korekta stanów magazynowych surowców - przychód";
    case 63: return "Przesunięcie międzymagazynowe surowców - przychód";
    default: return "Przychód surowców";
  }
}

}  // namespace

TdmPZSur::TdmPZSur(TComponent* AOwner) : TDataModule(AOwner) {
  SetName("dmPZSur");
  // The outer joins keep the header row even when the counterparty or the additional data is
  // absent.
  oqNDPS = NewHostQuery(
      this, "oqNDPS",
      "SELECT N.ID NaglDokPrzychSID, N.NrDok, N.DataWyst, N.TypDok, N.KontrahentID, DN.Uwagi Opis, "
      "NVL(K.Nazwa, '') KontrahNazwa, NVL(K.NIP, '') NIP, NVL(K.KodPoczt, '') KodPoczt, "
      "NVL(K.Miejscowosc, '') Miejscowosc, NVL(K.UlicaNumer, '') UlicaNumer, DN.NrFV, DN.DataWystDokZak DataFV "
      "FROM NaglDokPrzychS N LEFT JOIN Kontrahent K ON K.ID = N.KontrahentID "
      "LEFT JOIN DodNaglDokPrzychS DN ON DN.NaglDokPrzychSID = N.ID WHERE N.ID = :ID");
  // Outer joins again, so a line without a matching product, unit or VAT rate still prints and
  // still counts in the quantity sums.
  oqPDPS = NewHostQuery(
      this, "oqPDPS",
      "SELECT P.ID PozDokPrzychSID, T.Nazwa, T.IndTow, JZ.NazwaSkr NazwaSkrZ, JS.NazwaSkr NazwaSkrS, V.VATSymbol, "
      "V.VATProcent, P.Ilosc, P.IloscSprz, P.CenaZak, P.WartZak, P.VATZak "
      "FROM PozDokPrzychS P LEFT JOIN PozTow T ON T.ID = P.PozTowID LEFT JOIN Jm JZ ON JZ.ID = P.JmZakID "
      "LEFT JOIN Jm JS ON JS.ID = P.JmSprzID LEFT JOIN VAT V ON V.ID = P.VATID "
      "WHERE P.NaglDokPrzychSID = :ID ORDER BY P.ID");
  // Built from the same lines as oqPDPS, with one row for each VAT rate. The symbol and percentage
  // are in the GROUP BY because they are selected beside the sums.
  oqPDPSVAT = NewHostQuery(
      this, "oqPDPSVAT",
      "SELECT P.VATID, V.VATSymbol, V.VATProcent, SUM(P.WartZak) ZakupNetto, SUM(P.VATZak) ZakupVAT "
      "FROM PozDokPrzychS P LEFT JOIN VAT V ON V.ID = P.VATID WHERE P.NaglDokPrzychSID = :ID "
      "GROUP BY P.VATID, V.VATSymbol, V.VATProcent ORDER BY V.VATSymbol");
}

TdmPZSur::~TdmPZSur() {
  // The global is cleared only if it still points to this object, so destroying another instance
  // leaves the current one in place.
  if (dmPZSur == this) dmPZSur = nullptr;
}

bool TPZSurTemplate::SetParams(void* Data) {
  if (!Data) return false;
  DokID = *static_cast<int32_t*>(Data);
  return DokID > 0;
}

void TPZSurTemplate::OpenData() {
  dmPZSur = Create<TdmPZSur>(nullptr);
  for (TOraQuery* q : {dmPZSur->oqNDPS, dmPZSur->oqPDPS, dmPZSur->oqPDPSVAT}) {
    q->ParamByName("ID")->SetAsInteger(DokID);
    q->Open();
  }
  Lp = 1;
  TOraQuery* lines = dmPZSur->oqPDPS;
  // NextRecord adds a row only after moving to it, so the first row has to be counted here.
  // Quantities 10, 5 and 2 start the sum at 10, then take it to 15 and 17. An empty query starts
  // at zero.
  SumaIlosc = lines->IsEmpty() ? Currency() : lines->FieldByName("Ilosc")->AsCurrency();
  SumaIloscSprz = lines->IsEmpty() ? Currency() : lines->FieldByName("IloscSprz")->AsCurrency();
  TOraQuery* vat = dmPZSur->oqPDPSVAT;
  SumaNetto = vat->IsEmpty() ? Currency() : vat->FieldByName("ZakupNetto")->AsCurrency();
  SumaVAT = vat->IsEmpty() ? Currency() : vat->FieldByName("ZakupVAT")->AsCurrency();
}

void TPZSurTemplate::CloseData() {
  // A second call, or a call without OpenData, finds no module and does nothing.
  if (!dmPZSur) return;
  for (TOraQuery* q : {dmPZSur->oqNDPS, dmPZSur->oqPDPS, dmPZSur->oqPDPSVAT}) q->Close();
  FreeComponent(dmPZSur);
  dmPZSur = nullptr;
}

bool TPZSurTemplate::BeginBlock(TBlockToken* Token) {
  // True skips the block, so a note that is empty or only blanks is left out. Other blocks are
  // entered even when their query has no rows.
  if (TokenCode(Token->Name) == 6) return Trim(dmPZSur->oqNDPS->FieldByName("Opis")->AsString()).empty();
  return false;
}

bool TPZSurTemplate::NextRecord(TBlockToken* Token) {
  switch (TokenCode(Token->Name)) {
    case 1: {
      TOraQuery* q = dmPZSur->oqPDPS;
      q->Next();
      // True ends the loop. The test must come before the additions: past the end the dataset
      // still shows its last row, which would be added twice.
      if (q->Eof()) return true;
      SumaIloscSprz += q->FieldByName("IloscSprz")->AsCurrency();
      SumaIlosc += q->FieldByName("Ilosc")->AsCurrency();
      return false;
    }
    case 2: {
      TOraQuery* q = dmPZSur->oqPDPSVAT;
      q->Next();
      if (q->Eof()) return true;
      // The VAT loop follows the same pattern with its own query and sums, independent of the line
      // loop.
      SumaNetto += q->FieldByName("ZakupNetto")->AsCurrency();
      SumaVAT += q->FieldByName("ZakupVAT")->AsCurrency();
      return false;
    }
    default: return true;
  }
}

void TPZSurTemplate::GetStringForToken(TFieldToken* Token) {
  TOraQuery* h = dmPZSur->oqNDPS;
  TOraQuery* l = dmPZSur->oqPDPS;
  TOraQuery* v = dmPZSur->oqPDPSVAT;
  auto text = [](TOraQuery* q, const char* name) { return q->FieldByName(name)->AsString(); };
  auto money = [](TOraQuery* q, const char* name) { return q->FieldByName(name)->AsCurrency(); };
  auto q4 = FmtKurs;
  auto q2 = FmtKwota;
  std::string value;
  switch (TokenCode(Token->Name)) {
    case 10:
      value = text(h, "KontrahNazwa") + "@" + "ul. " + text(h, "UlicaNumer") + "," + " " + text(h, "KodPoczt") + " " +
              text(h, "Miejscowosc") + "@" + "NIP " + text(h, "NIP");
      break;
    case 13: value = GetDokumentyMiasto() + ": " + FmtDataPL(Now()); break;
    case 20: value = GetAjentDane(h->FieldByName("KontrahentID")->AsInteger()); break;
    case 30:
      value = GetDokTytul(static_cast<uint16_t>(h->FieldByName("TypDok")->AsInteger()),
                          h->FieldByName("DataWyst")->AsDateTime()) +
              " nr " + text(h, "NrDok");
      break;
    case 40: value = FmtData(h->FieldByName("DataWyst")->AsDateTime()); break;
    case 50: value = TypDokOpis(h->FieldByName("TypDok")->AsInteger()); break;
    case 60: value = text(h, "Opis"); break;
    case 70: value = text(h, "NrFV"); break;
    case 80: value = FmtData(h->FieldByName("DataFV")->AsDateTime()); break;
    // Printing this token advances the counter, so the template should use it once per line; a
    // second use would skip a number.
    case 90: value = std::to_string(Lp++); break;
    case 100: value = text(l, "Nazwa"); break;
    case 110: value = text(l, "IndTow"); break;
    case 120: value = q4(money(l, "Ilosc")); break;
    case 125: value = q4(SumaIlosc); break;
    case 130: value = text(l, "NazwaSkrZ"); break;
    case 140: value = q4(money(l, "CenaZak")); break;
    case 150: value = q4(money(l, "IloscSprz")); break;
    case 155: value = q4(SumaIloscSprz); break;
    case 160: value = text(l, "NazwaSkrS"); break;
    case 200: value = q4(money(l, "WartZak")); break;
    case 210: value = q2(money(l, "VATZak")); break;
    // The net value has up to four decimals and is rounded before the VAT is added: net 10.4550
    // becomes 10.46, and with VAT 2.40 the gross is 12.86.
    case 220: value = q2(Rounded(money(l, "WartZak")) + money(l, "VATZak")); break;
    case 300: value = q4(money(v, "ZakupNetto")); break;
    case 301:
      value = GetVatSymbol(v->FieldByName("VATSymbol")->AsInteger(), h->FieldByName("DataWyst")->AsDateTime());
      break;
    case 302: value = FormatFloat(",0.## %", v->FieldByName("VATProcent")->AsFloat()); break;
    case 310: value = q2(money(v, "ZakupVAT")); break;
    // Here rounding follows the summing, so this figure can differ by a grosz from the sum of the
    // line values. Two net values of 1.0040 round to 1.00 each, but their group sum 2.0080 rounds
    // to 2.01.
    case 320: value = q2(Rounded(money(v, "ZakupNetto")) + money(v, "ZakupVAT")); break;
    case 400: value = q4(SumaNetto); break;
    case 410: value = q2(SumaVAT); break;
    case 420: value = q2(SumaNetto + SumaVAT); break;
    case 500: value = GetUzytkownikNazwa(CurrentUserDesc.ID); break;
    default: break;
  }
  Token->SetString(value);
}

void PTPZSurInitialization() { RegisterPrintTemp(kPrintPZSur, BuildPZSur); }

void PTPZSurFinalization() {
  FreeComponent(dmPZSur);
  dmPZSur = nullptr;
}
