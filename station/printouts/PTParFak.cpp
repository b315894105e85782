/*
 * Prints the receipts an invoice was issued for, in one loop over receipt lines and a second over
 * totals per NrRej, product and unit. SetParams stores the invoice ID and OpenData opens three
 * queries for it. BeginBlock starts the running sums from a loop's first row and NextRecord adds
 * the later rows. Both loops use the same gross sum and row counter, so a loop's total has to be
 * printed before the next loop begins.
 */
#include "station/printouts/PTParFak.h"

#include "common/dmMainODAC.h"
#include "platform/win/Clock.h"
#include "station/print/DocumentTexts.h"
#include "station/print/PrinTemp.h"
#include "station/print/PrintEngine.h"
#include "station/print/PrintFields.h"
#include "station/print/PrintTempList.h"
#include "station/print/TempImg.h"

namespace {

// Receipt lines reached from the invoice's links to receipt numbers.
constexpr const char* kReceiptLines =
    "FROM RefDok RD JOIN PozTrSprz PTS ON PTS.Numer = RD.ID_RecDotyczy AND PTS.TypDok IN (12, 31) "
    "JOIN PozDokRozch PDR ON PDR.PozTransakcID = PTS.ID JOIN PozTow PT ON PT.ID = PDR.PozTowID "
    "LEFT JOIN NaglTr NT ON NT.NaglTrID = PTS.NaglTrID ";
// Kept apart from the joins because oqPalPar has to place one more join between them and the
// WHERE.
constexpr const char* kOfInvoice = "WHERE RD.ID_Typ = 18 AND RD.ID_Rec = :ID AND RD.ID_TypDotyczy = 103";

// The flagged delivery-note invoices are issued to a fleet.
constexpr int64_t kFlotaBit = 0x20000;

}  // namespace

TdmParFak::TdmParFak(TComponent* AOwner) : TDataModule(AOwner) {
  // Without the host main module the queries are still created, but with a null session.
  TOraSession* session = dmMainODAC != nullptr ? dmMainODAC->OraSession : nullptr;
  oqDokPar = Create<TOraQuery>(this);
  oqDokPar->SetName("oqDokPar");
  // For TypPozTow 1 the quantity is stored in hundredths, so 4250 becomes 42.50; other products
  // keep the stored number. Price and amount are divided by 100 for every product.
  oqDokPar->SQL = std::string(
                      "SELECT PTS.Numer NrPar, PTS.Data, PDR.PozTowNazwa, "
                      "decode(PT.TypPozTow,1,PDR.Ilosc/100,PDR.Ilosc) Ilosc, PDR.CenaJed/100 CenaSprz, "
                      "PDR.Kwota/100 Brutto, NT.NrRej ") +
                  kReceiptLines + kOfInvoice + " ORDER BY PTS.Data, PDR.ID";
  oqPalPar = Create<TOraQuery>(this);
  oqPalPar->SetName("oqPalPar");
  // Only TypPozTow 1 is selected, so every quantity can be divided by 100 without a decode. VAT is
  // taken out of the gross amount and rounded line by line before summing, with the rate in
  // hundredths of a percent: Kwota 12300 at VATWartProc 2300 is 123 / 1.23 * 0.23 = 23.00.
  oqPalPar->SQL = std::string(
                      "SELECT NT.NrRej, PDR.PozTowNazwa, M.NazwaSkr JM, SUM(PDR.Ilosc/100) Ilosc, "
                      "SUM(PDR.Kwota/100) Brutto, "
                      "SUM(round(PDR.Kwota/100/(1+PDR.VATWartProc/10000)*PDR.VATWartProc/10000,2)) VAT ") +
                  kReceiptLines + "LEFT JOIN Miary M ON M.ID = PT.JedSprzedID " + kOfInvoice +
                  " AND PT.TypPozTow = 1 GROUP BY NT.NrRej, PDR.PozTowNazwa, M.NazwaSkr";
  oqFV = Create<TOraQuery>(this);
  oqFV->SetName("oqFV");
  oqFV->SQL = "select * from NaglDokRozch where ID = :ID";
  for (TOraQuery* q : {oqDokPar, oqPalPar, oqFV}) q->Session = session;
}

bool TParFakTemplate::SetParams(void* Data) {
  if (Data == nullptr) return false;
  FakturaID = *static_cast<int32_t*>(Data);
  return true;
}

void TParFakTemplate::OpenData() {
  Dm = CreateOwnerless<TdmParFak>();
  for (TOraQuery* q : {Dm->oqDokPar, Dm->oqPalPar, Dm->oqFV}) {
    q->ParamByName("ID")->SetAsInteger(FakturaID);
    q->Open();
  }
  Lp = 1;
}

void TParFakTemplate::CloseData() {
  // Errors raised while the module is released stop here and do not reach the caller.
  try {
    Dm.reset();
  } catch (...) {
  }
}

bool TParFakTemplate::BeginBlock(TBlockToken* Token) {
  switch (TokenCode(Token->Name)) {
    // Assigned, not added, so the sum restarts with the first row of each loop and NextRecord adds
    // only the rows after it.
    case 1: Suma = Dm->oqDokPar->FieldByName("Brutto")->AsCurrency(); break;
    case 2:
      Suma = Dm->oqPalPar->FieldByName("Brutto")->AsCurrency();
      SumaVAT = Dm->oqPalPar->FieldByName("VAT")->AsCurrency();
      break;
    default: break;
  }
  // Neither block is ever skipped; with no rows, the row tokens print a space instead.
  return false;
}

bool TParFakTemplate::NextRecord(TBlockToken* Token) {
  switch (TokenCode(Token->Name)) {
    case 1:
      Lp += 1;
      Dm->oqDokPar->Next();
      if (Dm->oqDokPar->Eof()) {
        // The counter is shared, so it goes back to 1 for the next loop to number its rows from
        // the start.
        Lp = 1;
        return true;
      }
      Suma += Dm->oqDokPar->FieldByName("Brutto")->AsCurrency();
      return false;
    case 2:
      Lp += 1;
      Dm->oqPalPar->Next();
      // The end is tested before adding, because past the end the dataset still shows its last row
      // and would count it twice.
      if (Dm->oqPalPar->Eof()) return true;
      Suma += Dm->oqPalPar->FieldByName("Brutto")->AsCurrency();
      SumaVAT += Dm->oqPalPar->FieldByName("VAT")->AsCurrency();
      return false;
    default:
      return true;
  }
}

namespace {

// Blank text and a lone "0" both count as a missing number, so the buyer's text omits the label as
// well.
bool Filled(const std::string& s) {
  const std::string t = Trim(s);
  return !t.empty() && t != "0";
}

std::string Odbiorca(TOraQuery* fv) {
  auto f = [fv](const char* name) { return fv->FieldByName(name)->AsString(); };
  const std::string ulica = f("UlicaNumer");
  // A single dot in the street field stands for no street.
  const bool zUlica = !ulica.empty() && ulica != ".";
  std::string s = f("KontrahNazwa") + "@";
  // With a post office given, street and place share one part, and the postal code goes with the
  // post office in the next. Without it, the street stands alone and the code is joined to the
  // place. The @ sign separates the parts.
  if (!f("Poczta").empty()) {
    if (zUlica) s += GetUlicaPrefix(ulica) + ulica + "," + " ";
    s += f("Miejscowosc") + "@" + f("KodPoczt") + " " + GetPocztaText(f("Poczta")) + "@";
  } else {
    if (zUlica) s += GetUlicaPrefix(ulica) + ulica + "@";
    s += f("KodPoczt") + " " + f("Miejscowosc") + "@";
  }
  if (Filled(f("NIP"))) s += "NIP " + f("NIP");
  if (Filled(f("Regon"))) s += " REGON " + f("Regon");
  return s;
}

}  // namespace

void TParFakTemplate::GetStringForToken(TFieldToken* Token) {
  TOraQuery* fv = Dm->oqFV;
  TOraQuery* par = Dm->oqDokPar;
  TOraQuery* pal = Dm->oqPalPar;
  // The formatter runs only while the query is on a row. An empty query is at its end at once, so
  // its tokens give a single space.
  auto parText = [par](auto format) { return par->Eof() ? std::string(" ") : format(); };
  auto palText = [pal](auto format) { return pal->Eof() ? std::string(" ") : format(); };
  auto cur = [](TOraQuery* q, const char* f) { return q->FieldByName(f)->AsCurrency(); };
  std::string s;
  switch (TokenCode(Token->Name)) {
    case 1:
    case 2: s = FormatFloat("0", Lp); break;
    case 10: {
      const int32_t kontrah = fv->FieldByName("KontrahID")->AsInteger();
      const bool flota =
          fv->FieldByName("TypDok")->AsInteger() == 3 && (fv->FieldByName("StanDokumentu")->AsLargeInt() & kFlotaBit);
      s = flota ? GetFlotaDane(kontrah) : GetAjentDane(kontrah);
      break;
    }
    case 13: s = GetDokumentyMiasto(); break;
    case 14: s = FmtData(Now()); break;
    case 20: s = Odbiorca(fv); break;
    case 30:
      s = "Faktury VAT z paragonów nr " + fv->FieldByName("NrDok")->AsString() + " z dnia " +
          FmtData(fv->FieldByName("Data")->AsDateTime());
      break;
    case 99: s = GetUzytkownikNazwa(fv->FieldByName("UzytkownikID")->AsInteger()); break;
    case 100: s = parText([&] { return FormatFloat(",0", par->FieldByName("NrPar")->AsFloat()); }); break;
    case 120: s = parText([&] { return FmtData(par->FieldByName("Data")->AsDateTime()); }); break;
    case 130: s = parText([&] { return par->FieldByName("PozTowNazwa")->AsString(); }); break;
    case 140: s = parText([&] { return FmtKwota(cur(par, "Ilosc")); }); break;
    case 150: s = parText([&] { return FmtKwota(cur(par, "CenaSprz")); }); break;
    case 160: s = parText([&] { return FmtKwota(cur(par, "Brutto")); }); break;
    case 170: s = parText([&] { return par->FieldByName("NrRej")->AsString(); }); break;
    // Holds the receipt total only until block 2 begins and restarts the same sum; code 460 reads
    // that field for the second loop.
    case 260: s = FmtKwota(Suma); break;
    case 300: s = palText([&] { return pal->FieldByName("NrRej")->AsString(); }); break;
    case 310: s = palText([&] { return pal->FieldByName("PozTowNazwa")->AsString(); }); break;
    case 320: s = palText([&] { return pal->FieldByName("JM")->AsString(); }); break;
    case 330: s = palText([&] { return FmtKwota(cur(pal, "Ilosc")); }); break;
    // Net is derived from the other two columns, so the three agree in each row: 123.00 - 23.00 =
    // 100.00.
    case 340: s = palText([&] { return FmtKwota(cur(pal, "Brutto") - cur(pal, "VAT")); }); break;
    case 350: s = palText([&] { return FmtKwota(cur(pal, "VAT")); }); break;
    case 360: s = palText([&] { return FmtKwota(cur(pal, "Brutto")); }); break;
    case 440: s = FmtKwota(Suma - SumaVAT); break;
    case 450: s = FmtKwota(SumaVAT); break;
    case 460: s = FmtKwota(Suma); break;
    default: break;
  }
  Token->SetString(s);
}

namespace {

uint16_t BuildParFak(uint16_t ID, ObjectPtr<TPrintTemplate>& nPrintTemplate, ObjectPtr<TTemplateImage>& nTemplateImage,
                     ObjectPtr<TTokensFactory>& nTemplateControl) {
  return BuildPrintTemplate(ObjectPtr<TPrintTemplate>(new TParFakTemplate(ID, PrintEngine)), "ParFak.IMA",
                            "ParFak.TOK", nPrintTemplate, nTemplateImage, nTemplateControl);
}

}  // namespace

// Only the builder function is registered here; a template object is created each time that
// function is called.
void PTParFakInitialization() { RegisterPrintTemp(188, BuildParFak); }
